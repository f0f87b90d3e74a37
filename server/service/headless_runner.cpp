#include "server/service/headless_runner.h"

#include "platform/chat_service.h"
#include "platform/descriptor_limit.h"
#include "platform/service_manager.h"
#include "server/core/room_edit_errors.h"
#include "tessel/version.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QSysInfo>
#include <QTextStream>
#include <QTimer>

namespace tessel::server {

namespace {

// Time the closing notices get to leave before the program ends, at least and at most.
constexpr int kGoodbyeMs = 200;
constexpr int kMostGoodbyeMs = 3000;

// A busy server logs a line for every chat line: what it logs within a tenth of
// a second goes out in one write, which costs it and the reader (the journal)
// one wake-up instead of one for each line. The batch leaves with the first
// line logged after it is this old, so a busy server needs no wake-up of its own
// for it; a quiet one's timer sends it a little later. Notices and worse
// (kicks, bans, warnings, errors) go out at once.
constexpr auto kPrintBatchAge = std::chrono::milliseconds(80);
constexpr int kPrintDelayMs = 100;
constexpr std::size_t kPrintBatchBytes = 8 * 1024;
} // namespace

HeadlessRunner::HeadlessRunner(QObject* parent)
    : QObject(parent), toJournal_(platform::standardOutputIsJournal()) {
    console_.setReload([this] { return reload(); });
    // Lines the operator cleared must not come back after a crash.
    console_.setHistoryCleared([this] { saveHistory(); });
    connect(&listener_, &ChatListener::eventLogged, this, &HeadlessRunner::print);
    connect(&listener_, &ChatListener::tablesChanged, this, &HeadlessRunner::tellStatus);
    connect(&signals_, &platform::TerminationSignals::terminationRequested, this,
            &HeadlessRunner::shutDown);
    // When the input ends, the server goes on serving.
    connect(&input_, &platform::StandardInput::lineReceived, this, &HeadlessRunner::runCommand);
    printTimer_.setSingleShot(true);
    printTimer_.setInterval(kPrintDelayMs);
    connect(&printTimer_, &QTimer::timeout, this, &HeadlessRunner::flushPrinted);
    historyTimer_.setInterval(kHistoryWriteMs);
    connect(&historyTimer_, &QTimer::timeout, this, &HeadlessRunner::saveHistory);
}

HeadlessRunner::~HeadlessRunner() {
    flushPrinted();
    log_.finish();
}

void HeadlessRunner::runCommand(const QString& line) {
    // The answer comes after what happened before the command.
    flushPrinted();
    for (const QString& text : command(line).lines) {
        log_.write((text + QLatin1Char('\n')).toStdString());
    }
}

ControlSocket::Reply HeadlessRunner::command(const QString& line) {
    const auto answer = console_.run(line);
    if (answer.stop) {
        // After the answer has gone out.
        QTimer::singleShot(0, this, &HeadlessRunner::shutDown);
    }
    ControlSocket::Reply reply{answer.lines, answer.failed};
    // Names and lines in an answer may come from peers or a state file: the
    // operator's terminal gets them escaped, never a command of theirs.
    for (QString& text : reply.lines) {
        text = QString::fromStdString(eventLogText(text.toStdString()));
    }
    // Whatever the command changed of the rooms and bans lasts, or the operator hears it did not.
    if (const QString error = saveState(); !error.isEmpty()) {
        reply.lines << QStringLiteral("error: ") + error;
        reply.failed = true;
    }
    return reply;
}

void HeadlessRunner::configure(const ServeOptions& options) {
    configPath_ = options.configPath;
    settings_ = options.settings;
    fromCommandLine_ = options.fromCommandLine;
    kept_.emplace(listener_, bans_, settings_.stateFolder());
    kept_->setKeepHistory(settings_.historyKeep);
    // Caught even without a file to read again: by default SIGHUP would end the
    // server without its goodbyes.
    signals_.catchReload();
    connect(&signals_, &platform::TerminationSignals::reloadRequested, this, [this] {
        if (configPath_.isEmpty()) {
            print(QStringLiteral("SIGHUP ignored: the server was started without --config, so "
                                 "there is nothing to read again"),
                  EventLevel::Warning);
            return;
        }
        reload();
    });
}

bool HeadlessRunner::start() {
    const std::vector<QHostAddress> addresses = settings_.addresses();
    const quint16 port = settings_.port;
    // A few hosts that open connections and say nothing must not run the server
    // out of descriptors at the usual soft limit of 1,024.
    platform::raiseDescriptorLimit();
    QStringList where;
    for (const auto& address : addresses) {
        where << address.toString();
    }
    const auto fail = [this](const QString& why) {
        QTextStream(stderr) << (toJournal_ ? "<3>" : "") << "tesselserver: " << why << Qt::endl;
        return false;
    };
    std::optional<TlsIdentity> identity;
    if (settings_.tls()) {
        auto read = settings_.tlsCertificate.isEmpty()
                        ? keptTlsIdentity(settings_.stateFolder(), QSysInfo::machineHostName())
                        : readTlsIdentity(settings_.tlsCertificate, settings_.tlsKey);
        if (const auto* error = std::get_if<QString>(&read)) {
            return fail(*error);
        }
        identity = std::get<TlsIdentity>(std::move(read));
    }
    listener_.setPlainPortOpen(!settings_.requireTls);
    if (!listener_.start(addresses, port)) {
        return fail(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(where.join(QStringLiteral(", ")))
                        .arg(port)
                        .arg(listener_.errorString()));
    }
    if (identity && !listener_.startTls(addresses, settings_.tlsPortToOpen(), *identity)) {
        listener_.stop();
        return fail(QStringLiteral("cannot listen for TLS on %1 port %2: %3")
                        .arg(where.join(QStringLiteral(", ")))
                        .arg(settings_.tlsPortToOpen())
                        .arg(listener_.errorString()));
    }
    if (!WebDoors::isBuiltIn()) {
        if (settings_.webPort.value_or(0) != 0) {
            print(QStringLiteral("This server is built without the web door: web-port is ignored"));
        }
    } else if (settings_.web() && !listener_.startWeb(addresses, settings_.webPortToOpen(),
                                                      identity ? &*identity : nullptr)) {
        const QString why = QStringLiteral("cannot open the web door on %1 port %2: %3")
                                .arg(where.join(QStringLiteral(", ")))
                                .arg(settings_.webPortToOpen())
                                .arg(listener_.errorString());
        // A port the operator asked for stops the start, as any set port does;
        // the one picked beside the chat port only leaves the page out.
        if (settings_.webPort) {
            listener_.stop();
            return fail(why);
        }
        print(why + QStringLiteral("; serving the chat without the page for browsers (set "
                                   "web-port to choose another port)"),
              EventLevel::Error);
    }
    for (const auto& address : addresses) {
        if (listener_.webPort() != 0) {
            print(QStringLiteral("Tessel Chat page at %1").arg(pageAddress(address)));
        }
        if (!settings_.requireTls) {
            print(QStringLiteral("Tessel Chat Server listening on %1")
                      .arg(listeningPlace(address, listener_.port())));
        }
        if (identity) {
            print(QStringLiteral("Tessel Chat Server listening for TLS on %1")
                      .arg(listeningPlace(address, listener_.tlsPort())));
        }
    }
    if (identity) {
        print(QStringLiteral("TLS certificate fingerprint %1").arg(listener_.tlsFingerprint()));
    }
    // What a reload can change is applied the same way at the start.
    for (const Setting& setting : settingTable()) {
        if (setting.apply) {
            for (const QString& line : setting.apply(settings_, listener_).notDone) {
                print(line, EventLevel::Warning);
            }
        }
    }
    restoreState();
    const QString controlPath = settings_.controlPath();
    if (QString error; !control_.listen(controlPath, error)) {
        print(QStringLiteral("the control socket %1 could not be opened: %2; tesselctl cannot "
                             "reach this server")
                  .arg(controlPath, error),
              EventLevel::Error);
    } else {
        print(QStringLiteral("tesselctl reaches this server at %1").arg(controlPath));
    }
    // Where it serves is said before it is ready, all at once.
    flushPrinted();
    // Only now does `systemctl start` return: the server takes connections.
    platform::notifyServiceManager(
        QStringLiteral("READY=1\nSTATUS=serving on port %1").arg(servingPorts()).toUtf8());
    ready_ = true;
    usersTold_ = 0;
    announce();
    return true;
}

QString HeadlessRunner::listeningPlace(const QHostAddress& address, quint16 portNumber) {
    const QString port = QString::number(portNumber);
    if (address == QHostAddress(QHostAddress::Any)) {
        return QStringLiteral("every IPv4 and IPv6 address, port ") + port;
    }
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QStringLiteral("[%1]:%2").arg(address.toString(), port)
               : QStringLiteral("%1:%2").arg(address.toString(), port);
}

QString HeadlessRunner::pageAddress(const QHostAddress& address) const {
    const quint16 port = listener_.webPort();
    if (address == QHostAddress(QHostAddress::Any)) {
        return QStringLiteral("http://%1:%2/ (on every address)")
            .arg(QHostInfo::localHostName())
            .arg(port);
    }
    return QStringLiteral("http://%1/").arg(listeningPlace(address, port));
}

QString HeadlessRunner::servingPorts() const {
    QStringList ports;
    if (!settings_.requireTls) {
        ports << QString::number(listener_.port());
    }
    if (listener_.tlsPort() != 0) {
        ports << QStringLiteral("%1 (TLS)").arg(listener_.tlsPort());
    }
    if (listener_.webPort() != 0) {
        ports << QStringLiteral("%1 (web)").arg(listener_.webPort());
    }
    return ports.join(QStringLiteral(" and "));
}

void HeadlessRunner::restoreState() {
    for (const QString& warning : kept_->restore()) {
        print(warning, EventLevel::Error);
    }
    print(QStringLiteral("rooms, bans and the operator's controls are kept in %1")
              .arg(kept_->filePath()));
    if (settings_.historyKeep) {
        print(QStringLiteral("the rooms' recent lines are kept in %1").arg(kept_->historyPath()));
        historyTimer_.start();
    }
}

void HeadlessRunner::saveHistory() {
    if (const QString error = kept_->saveHistory(); !error.isEmpty()) {
        print(error, EventLevel::Error);
    }
}

QString HeadlessRunner::saveState() {
    const QString error = kept_->save();
    if (!error.isEmpty()) {
        print(error, EventLevel::Error);
    }
    return error;
}

OperatorConsole::Answer HeadlessRunner::reload() {
    if (configPath_.isEmpty()) {
        return {{QStringLiteral("error: the server was started without --config; there is "
                                "nothing to read again")},
                true};
    }
    auto read = readSettingsFile(configPath_);
    if (const auto* error = std::get_if<QString>(&read)) {
        const QString said = QStringLiteral("reload refused, nothing changed: ") + *error;
        print(said, EventLevel::Error);
        return {{QStringLiteral("error: ") + said}, true};
    }
    Settings fresh = std::get<SettingsFile>(std::move(read)).settings;
    QStringList applied;
    QStringList needRestart;
    QStringList said;
    for (const Setting& setting : settingTable()) {
        const char* name = setting.key != nullptr ? setting.key : setting.option;
        // What the command line gave stays; a file only says what it does not.
        if (std::find(fromCommandLine_.begin(), fromCommandLine_.end(), name) !=
            fromCommandLine_.end()) {
            setting.take(fresh, settings_);
            continue;
        }
        if (setting.show(fresh) == setting.show(settings_)) {
            continue;
        }
        if (!setting.apply) {
            needRestart << QString::fromLatin1(name);
            // Until the restart the server runs as it started.
            setting.take(fresh, settings_);
            continue;
        }
        const Applied done = setting.apply(fresh, listener_);
        applied << QString::fromLatin1(name);
        said << done.done << done.notDone;
    }
    settings_ = std::move(fresh);
    const QString reloaded =
        QStringLiteral("reloaded %1: applied %2; needs a restart: %3")
            .arg(configPath_,
                 applied.isEmpty() ? QStringLiteral("nothing") : applied.join(QStringLiteral(", ")),
                 needRestart.isEmpty() ? QStringLiteral("nothing")
                                       : needRestart.join(QStringLiteral(", "))) +
        (said.isEmpty() ? QString() : QStringLiteral("; ") + said.join(QStringLiteral("; ")));
    print(reloaded, EventLevel::Notice);
    return {{reloaded}};
}

void HeadlessRunner::print(const QString& line, EventLevel level) {
    // The journal keeps its own clock and files the line under the priority it
    // reads from the front.
    const std::string front =
        toJournal_ ? '<' + std::to_string(static_cast<int>(level)) + '>' : clock_.now();
    const auto now = std::chrono::steady_clock::now();
    if (unprinted_.empty()) {
        unprintedSince_ = now;
    }
    unprinted_ += front;
    unprinted_ += line.toStdString();
    unprinted_ += '\n';
    if (level < EventLevel::Info || unprinted_.size() >= kPrintBatchBytes ||
        now - unprintedSince_ >= kPrintBatchAge) {
        flushPrinted();
    } else if (!printTimer_.isActive()) {
        printTimer_.start();
    }
}

void HeadlessRunner::flushPrinted() {
    printTimer_.stop();
    if (!unprinted_.empty()) {
        log_.write(unprinted_);
        unprinted_.clear();
    }
}

void HeadlessRunner::announce() {
    if (!settings_.announce) {
        return;
    }
    announcer_ = std::make_unique<platform::AvahiAnnouncer>();
    connect(announcer_.get(), &platform::ServiceAnnouncer::announced, this,
            [this](const QString& name) {
                print(QStringLiteral("announced on the local network as \"%1\" (%2)")
                          .arg(name, platform::chat_service::kType));
            });
    connect(announcer_.get(), &platform::ServiceAnnouncer::unavailable, this,
            [this](const QString& why) {
                print(QStringLiteral("not announced on the local network: %1").arg(why),
                      EventLevel::Notice);
            });
    keeper_ = std::make_unique<AnnouncementKeeper>(*announcer_, [this] { return announcement(); });
    connect(&listener_, &ChatListener::tablesChanged, keeper_.get(), &AnnouncementKeeper::changed);
    keeper_->start();
}

platform::ServiceAnnouncement HeadlessRunner::announcement() const {
    namespace chat_service = platform::chat_service;
    platform::ServiceAnnouncement service{
        settings_.announcedName(),
        chat_service::kType,
        settings_.requireTls ? listener_.tlsPort() : listener_.port(),
        {chat_service::txtEntry(chat_service::kVersionKey, version::kVersion),
         chat_service::txtEntry(chat_service::kUsersKey,
                                QByteArray::number(listener_.state().signedOnCount()))}};
    if (listener_.tlsPort() != 0) {
        service.txt.push_back(
            chat_service::txtEntry(chat_service::kTlsKey, QByteArray::number(listener_.tlsPort())));
    }
    if (listener_.webPort() != 0) {
        service.txt.push_back(
            chat_service::txtEntry(chat_service::kWebKey, QByteArray::number(listener_.webPort())));
    }
    if (settings_.requireTls) {
        service.txt.push_back(chat_service::txtEntry(chat_service::kPlainKey, chat_service::kNo));
    }
    return service;
}

void HeadlessRunner::tellStatus() {
    const int users = listener_.state().signedOnCount();
    if (!ready_ || users == usersTold_ || shuttingDown_) {
        return;
    }
    usersTold_ = users;
    platform::notifyServiceManager(
        QStringLiteral("STATUS=serving on port %1, %2 signed on")
            .arg(servingPorts())
            .arg(users == 1 ? QStringLiteral("1 user") : QStringLiteral("%1 users").arg(users))
            .toUtf8());
}

void HeadlessRunner::shutDown() {
    if (shuttingDown_) {
        return;
    }
    shuttingDown_ = true;
    platform::notifyServiceManager("STOPPING=1");
    if (keeper_) {
        keeper_->stop();
    }
    input_.close();
    print(QStringLiteral("shutting down"));
    historyTimer_.stop();
    saveHistory();
    // What the operator set that ended by itself (a choke) is not kept past its time.
    saveState();
    listener_.stop();
    // Each connection is closed once its closing notice has left, spaced from
    // what it was sent before; the program ends when all are gone.
    auto* waiting = new QTimer(this);
    QElapsedTimer since;
    since.start();
    connect(waiting, &QTimer::timeout, this, [this, since] {
        if (since.elapsed() >= kMostGoodbyeMs ||
            (since.elapsed() >= kGoodbyeMs && !listener_.hasConnections())) {
            QCoreApplication::exit(0);
        }
    });
    waiting->start(kGoodbyeMs / 4);
}

QString headlessDescription() {
    return QStringLiteral(
               "Serving headless, it writes one line per event to standard output; "
               "SIGINT or\nSIGTERM send every connection the closing notice and end it.\n\n"
               "Operator commands, one per line on standard input, when headless:\n  ") +
           OperatorConsole::commands().join(QStringLiteral("\n  "));
}

int serveHeadless(const ServeOptions& options) {
    HeadlessRunner runner;
    runner.configure(options);
    if (!runner.start()) {
        return 1;
    }
    return QCoreApplication::exec();
}

} // namespace tessel::server
