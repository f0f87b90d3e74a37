#include "server/service/headless_runner.h"

#include "platform/descriptor_limit.h"
#include "platform/service_manager.h"
#include "server/core/room_edit_errors.h"
#include "tessel/version.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTextStream>
#include <QTimer>

namespace tessel::server {

namespace {

// Time the closing notices get to leave before the program ends.
constexpr int kGoodbyeMs = 200;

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
    connect(&listener_, &ChatListener::eventLogged, this, &HeadlessRunner::print);
    connect(&listener_, &ChatListener::tablesChanged, this, &HeadlessRunner::tellStatus);
    connect(&signals_, &platform::TerminationSignals::terminationRequested, this,
            &HeadlessRunner::shutDown);
    // When the input ends, the server goes on serving.
    connect(&input_, &platform::StandardInput::lineReceived, this, &HeadlessRunner::runCommand);
    printTimer_.setSingleShot(true);
    printTimer_.setInterval(kPrintDelayMs);
    connect(&printTimer_, &QTimer::timeout, this, &HeadlessRunner::flushPrinted);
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
    listener_.setMaxPerAddress(options.maxPerAddress);
    maxPerAddressFromCommandLine_ = options.maxPerAddressGiven;
    listener_.setMessageSpacing(std::chrono::milliseconds(options.messageSpacingMs));
    messageSpacingFromCommandLine_ = options.messageSpacingGiven;
    configPath_ = options.configPath;
    controlPath_ = options.controlPath;
    config_ = options.config;
    kept_.emplace(listener_, bans_, options.stateDirectory);
    stateDirectory_ = options.stateDirectory;
    tls_ = options.tls;
    tlsPort_ = options.tlsPort;
    tlsCertificate_ = options.tlsCertificate;
    tlsKey_ = options.tlsKey;
    requireTls_ = options.requireTls;
    announce_ = options.announce;
    name_ = options.name;
    listener_.setWelcome(config_.welcome.value_or(std::string()));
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

bool HeadlessRunner::start(const std::vector<QHostAddress>& addresses, quint16 port) {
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
    if (tls_) {
        auto read = tlsCertificate_.isEmpty()
                        ? keptTlsIdentity(stateDirectory_, QSysInfo::machineHostName())
                        : readTlsIdentity(tlsCertificate_, tlsKey_);
        if (const auto* error = std::get_if<QString>(&read)) {
            return fail(*error);
        }
        identity = std::get<TlsIdentity>(std::move(read));
    }
    listener_.setPlainPortOpen(!requireTls_);
    if (!listener_.start(addresses, port)) {
        return fail(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(where.join(QStringLiteral(", ")))
                        .arg(port)
                        .arg(listener_.errorString()));
    }
    if (identity && !listener_.startTls(addresses, tlsPort_, *identity)) {
        listener_.stop();
        return fail(QStringLiteral("cannot listen for TLS on %1 port %2: %3")
                        .arg(where.join(QStringLiteral(", ")))
                        .arg(tlsPort_)
                        .arg(listener_.errorString()));
    }
    for (const auto& address : addresses) {
        if (!requireTls_) {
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
    for (const QString& line : addStandingRooms(config_.rooms)) {
        if (line.startsWith(QLatin1String("did not"))) {
            print(line, EventLevel::Warning);
        }
    }
    restoreState();
    if (QString error; !control_.listen(controlPath_, error)) {
        print(QStringLiteral("the control socket %1 could not be opened: %2; tesselctl cannot "
                             "reach this server")
                  .arg(controlPath_, error),
              EventLevel::Error);
    } else {
        print(QStringLiteral("tesselctl reaches this server at %1").arg(controlPath_));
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

QString HeadlessRunner::servingPorts() const {
    QStringList ports;
    if (!requireTls_) {
        ports << QString::number(listener_.port());
    }
    if (listener_.tlsPort() != 0) {
        ports << QStringLiteral("%1 (TLS)").arg(listener_.tlsPort());
    }
    return ports.join(QStringLiteral(" and "));
}

void HeadlessRunner::restoreState() {
    for (const QString& warning : kept_->restore()) {
        print(warning, EventLevel::Error);
    }
    print(QStringLiteral("rooms and bans are kept in %1").arg(kept_->filePath()));
}

QString HeadlessRunner::saveState() {
    const QString error = kept_->save();
    if (!error.isEmpty()) {
        print(error, EventLevel::Error);
    }
    return error;
}

QStringList HeadlessRunner::addStandingRooms(const std::vector<std::string>& rooms) {
    QStringList added;
    QStringList notAdded;
    for (const auto& room : rooms) {
        if (listener_.state().roomNamed(room) >= 0) {
            continue;
        }
        const QString name = QString::fromStdString(room);
        const auto outcome = listener_.addRoom(name);
        if (outcome == ChatRouter::RoomEdit::Done) {
            added << name;
        } else {
            notAdded << QStringLiteral("%1 (%2)").arg(
                name, QString::fromStdString(roomEditError(outcome)));
        }
    }
    QStringList said;
    if (!added.isEmpty()) {
        said << QStringLiteral("added the rooms ") + added.join(QStringLiteral(", "));
    }
    if (!notAdded.isEmpty()) {
        said << QStringLiteral("did not add ") + notAdded.join(QStringLiteral(", "));
    }
    return said;
}

OperatorConsole::Answer HeadlessRunner::reload() {
    if (configPath_.isEmpty()) {
        return {{QStringLiteral("error: the server was started without --config; there is "
                                "nothing to read again")},
                true};
    }
    auto read = readServerConfig(configPath_);
    if (const auto* error = std::get_if<QString>(&read)) {
        const QString said = QStringLiteral("reload refused, nothing changed: ") + *error;
        print(said, EventLevel::Error);
        return {{QStringLiteral("error: ") + said}, true};
    }
    const ServerConfig fresh = std::get<ServerConfig>(std::move(read));
    QStringList applied;
    QStringList needRestart;
    if (fresh.welcome != config_.welcome) {
        listener_.setWelcome(fresh.welcome.value_or(std::string()));
        applied << QStringLiteral("welcome line");
    }
    if (fresh.maxPerAddress != config_.maxPerAddress && !maxPerAddressFromCommandLine_) {
        listener_.setMaxPerAddress(fresh.maxPerAddress.value_or(ChatRouter::kDefaultMaxPerAddress));
        applied << QStringLiteral("max-per-address");
    }
    if (fresh.messageSpacingMs != config_.messageSpacingMs && !messageSpacingFromCommandLine_) {
        listener_.setMessageSpacing(fresh.messageSpacingMs
                                        ? std::chrono::milliseconds(*fresh.messageSpacingMs)
                                        : ChatListener::kDefaultMessageSpacing);
        applied << QStringLiteral("message-spacing");
    }
    QStringList roomsSaid;
    if (fresh.rooms != config_.rooms) {
        roomsSaid = addStandingRooms(fresh.rooms);
        applied << QStringLiteral("rooms");
    }
    if (fresh.port != config_.port) {
        needRestart << QStringLiteral("port");
    }
    if (fresh.binds != config_.binds) {
        needRestart << QStringLiteral("bind");
    }
    if (fresh.stateDirectory != config_.stateDirectory) {
        needRestart << QStringLiteral("state-directory");
    }
    if (fresh.tlsPort != config_.tlsPort || fresh.tlsCertificate != config_.tlsCertificate ||
        fresh.tlsKey != config_.tlsKey || fresh.requireTls != config_.requireTls) {
        needRestart << QStringLiteral("TLS");
    }
    if (fresh.name != config_.name || fresh.announce != config_.announce) {
        needRestart << QStringLiteral("announcing");
    }
    config_ = fresh;
    const QString said =
        QStringLiteral("reloaded %1: applied %2; needs a restart: %3")
            .arg(configPath_,
                 applied.isEmpty() ? QStringLiteral("nothing") : applied.join(QStringLiteral(", ")),
                 needRestart.isEmpty() ? QStringLiteral("nothing")
                                       : needRestart.join(QStringLiteral(", "))) +
        (roomsSaid.isEmpty() ? QString()
                             : QStringLiteral("; ") + roomsSaid.join(QStringLiteral("; ")));
    print(said, EventLevel::Notice);
    return {{said}};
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
    if (!announce_) {
        return;
    }
    announcer_ = std::make_unique<platform::AvahiAnnouncer>();
    connect(announcer_.get(), &platform::ServiceAnnouncer::announced, this,
            [this](const QString& name) {
                print(QStringLiteral("announced on the local network as \"%1\" (_tessel._tcp)")
                          .arg(name));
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
    platform::ServiceAnnouncement service{
        name_,
        QStringLiteral("_tessel._tcp"),
        requireTls_ ? listener_.tlsPort() : listener_.port(),
        {"version=" + QByteArray(version::kVersion),
         "users=" + QByteArray::number(listener_.state().signedOnCount())}};
    if (listener_.tlsPort() != 0) {
        service.txt.push_back("tls=" + QByteArray::number(listener_.tlsPort()));
    }
    if (requireTls_) {
        service.txt.push_back("plain=no");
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
    listener_.stop();
    QTimer::singleShot(kGoodbyeMs, qApp, [] { QCoreApplication::exit(0); });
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
    if (!runner.start(options.addresses, options.port)) {
        return 1;
    }
    return QCoreApplication::exec();
}

} // namespace tessel::server
