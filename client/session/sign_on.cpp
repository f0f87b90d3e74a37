/*
 * Checks the host and nickname, then takes a sign-on through timed stages: each stage emits its
 * status, and the single-shot stage_ timer calls the next one after kStagePauseMs. lookUp splits
 * off any port, picks the TLS port and resolves the name without blocking. resolved keeps the
 * usable addresses and hands them to ChatConnection one at a time, and a failure handler moves on
 * to the next address, goes plain for a pinned host the judge allows, or gives up. connected
 * checks the host's identity, watches for the link closing, and two more paused stages end in
 * succeeded; any failure ends in fail, which undoes everything.
 */
#include "client/session/sign_on.h"

#include "client/session/identity_pins.h"
#include "protocol/name_rules.h"
#include "tessel/version.h"

#include <QHostInfo>

namespace tessel::client {

namespace {

const QString kDialogCaption = QString::fromLatin1(version::kChatTitle);

} // namespace

// The checks run in order (host empty, nickname empty, nickname rules), and only the first that
// fails is reported.
std::optional<SignOnError> checkSignOnInput(const QString& host, const QString& nickname) {
    const auto error = [](const QString& text) {
        return SignOnError{kDialogCaption, text};
    };
    if (host.isEmpty()) {
        return error(SignOnAttempt::tr("error: please enter your hosts ip"));
    }
    if (nickname.isEmpty()) {
        return error(SignOnAttempt::tr("error: please enter a nickname to use."));
    }
    const auto problem = protocol::nicknameProblem(nickname.toStdString());
    if (!problem) {
        return std::nullopt;
    }
    return error(SignOnAttempt::tr(std::string(protocol::nicknameProblemText(*problem)).c_str()));
}

SignOnAttempt::SignOnAttempt(ChatConnection& connection, quint16 port, QObject* parent)
    : QObject(parent), connection_(connection), port_(port) {
    stage_.setSingleShot(true);
}

void SignOnAttempt::start(const QString& host, const QString& nickname) {
    // A second start while one runs emits nothing at all.
    if (running_) {
        return;
    }
    if (const auto error = checkSignOnInput(host, nickname)) {
        emit failed(*error);
        return;
    }
    // running_ and busyChanged come only after the checks pass, so bad input never starts an
    // attempt.
    running_ = true;
    host_ = host;
    emit busyChanged(true);
    emit statusChanged(tr("Status: Creating Sockets..."));
    after(kStagePauseMs, &SignOnAttempt::resolve);
}

void SignOnAttempt::after(int milliseconds, void (SignOnAttempt::*next)()) {
    // Drops the previous stage's slot; without it one timeout would also call every earlier stage.
    stage_.disconnect(this);
    connect(&stage_, &QTimer::timeout, this, next);
    stage_.start(milliseconds);
}

void SignOnAttempt::resolve() {
    emit soundRequested(QStringLiteral("CONNECT"));
    emit statusChanged(tr("Status: Resolving Host..."));
    after(kStagePauseMs, &SignOnAttempt::lookUp);
}

// Traces: "[::1]:7000" gives {"::1", 7000}; "[::1]" has no text after "]", so no port;
// "example.org:7000" has one colon and gives {"example.org", 7000}; "::1" has two colons and stays
// whole; "host:0" is out of 1 to 65535 and stays whole, with no port.
HostAndPort splitHostAndPort(const QString& text) {
    const QString host = text.trimmed();
    // "[::1]:7000" and "[::1]"; a bare IPv6 address has more than one colon.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype end = host.indexOf(QLatin1Char(']'));
        if (end < 0) {
            return {host, std::nullopt};
        }
        const QString rest = host.mid(end + 1);
        bool ok = false;
        const uint port = rest.mid(1).toUInt(&ok);
        // The part after "]" must begin with ":", so "[::1]x7000" names no port.
        const bool hasPort = rest.startsWith(QLatin1Char(':')) && ok && port >= 1 && port <= 65535;
        return {host.mid(1, end - 1), hasPort ? std::optional(quint16(port)) : std::nullopt};
    }
    if (host.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const uint port = host.section(QLatin1Char(':'), 1).toUInt(&ok);
        if (ok && port >= 1 && port <= 65535) {
            return {host.section(QLatin1Char(':'), 0, 0), quint16(port)};
        }
    }
    return {host, std::nullopt};
}

void SignOnAttempt::lookUp() {
    // Names and IPv4 and IPv6 addresses alike ("[::1]" as well as "::1"), without
    // holding up the window.
    const HostAndPort where = splitHostAndPort(host_);
    name_ = where.host;
    plainPort_ = where.port.value_or(port_);
    // TLS is on the port after the chat port, unless the server said otherwise.
    const auto found = foundTlsPorts_.find({name_, plainPort_});
    // A port remembered by rememberTlsPort wins; otherwise 7000 gives 7001, and 65535 gives 0
    // because no port follows it.
    tlsPort_ =
        found != foundTlsPorts_.end() ? found->second : (plainPort_ == 65535 ? 0 : plainPort_ + 1);
    pinned_ = hasPinnedIdentity(name_);
    QHostInfo::lookupHost(name_, this, [this](const QHostInfo& info) {
        // A failed lookup passes an empty list, which resolved reports as an unresolvable host.
        resolved(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
    });
}

void SignOnAttempt::resolved(const QList<QHostAddress>& addresses) {
    // In the order the system prefers them; "every address" names no host to reach.
    candidates_.clear();
    for (const QHostAddress& address : addresses) {
        if (!address.isNull() && address != QHostAddress(QHostAddress::AnyIPv4) &&
            address != QHostAddress(QHostAddress::AnyIPv6)) {
            candidates_.push_back(address);
        }
    }
    if (candidates_.isEmpty()) {
        fail(tr("error: could not resolve remote host.") + QLatin1Char('\n') +
             tr("No address was found for %1: check how the host's name is written, or give its "
                "address.")
                 .arg(name_));
        return;
    }
    emit statusChanged(tr("Status: Connecting to Host..."));
    // The links are kept so connected and fail can cut them; left in place, a later attempt would
    // run each handler twice.
    connectedLink_ =
        connect(&connection_, &ChatConnection::connected, this, &SignOnAttempt::connected);
    // A name with an IPv6 and an IPv4 address is reached on whichever answers.
    onlyPlain_ = false;
    failedLink_ = connect(&connection_, &ChatConnection::connectFailed, this, [this] {
        onlyPlain_ = onlyPlain_ || connection_.failure() == ChatConnection::Failure::OnlyPlain;
        if (connection_.failure() == ChatConnection::Failure::PinnedUnreachable) {
            // Plain is allowed only with Encrypted Only off and a goPlain_ judge that agrees; with
            // no judge it is refused.
            const bool plainAllowed = !encryptedOnly_() && goPlain_ && goPlain_(name_);
            if (plainAllowed) {
                // Reopens the address last used, on the chat port with no TLS port; the same
                // connected and failure handlers get the outcome.
                connection_.open({name_, connection_.wayIn().address, plainPort_, 0, true, false});
                return;
            }
            candidates_.clear();
            fail(tr("error: %1 did not answer on its encrypted port, and its identity is known: "
                    "not signed on in plain text.")
                     .arg(name_));
            return;
        }
        if (!candidates_.isEmpty()) {
            tryNext();
        } else if (onlyPlain_) {
            fail(tr("error: the host offers no encrypted connection, and plain "
                    "connections are turned off (options menu, Encrypted Only)."));
        } else {
            fail(tr("error: could not connect to remote host.") + QLatin1Char('\n') +
                 whyUnreachable());
        }
    });
    tryNext();
}

void SignOnAttempt::tryNext() {
    // takeFirst needs a non-empty list; both callers check or fill it first.
    connection_.open(
        {name_, candidates_.takeFirst(), plainPort_, tlsPort_, !encryptedOnly_(), pinned_});
}

void SignOnAttempt::rememberTlsPort(const QString& host, quint16 plainPort, quint16 tlsPort) {
    foundTlsPorts_[{host, plainPort}] = tlsPort;
}

void SignOnAttempt::connected() {
    disconnect(connectedLink_);
    disconnect(failedLink_);
    // A refused identity goes through fail, which also aborts the open connection.
    if (!connectionTrusted(connection_, trustChanged_)) {
        fail(tr("error: not signed on: the identity of %1 has changed.").arg(name_));
        return;
    }
    // The connection may drop during the last pauses; then the attempt is over.
    closedLink_ = connect(&connection_, &ChatConnection::closed, this, [this] {
        fail(tr("error: the connection to the remote host was lost."));
    });
    emit statusChanged(tr("Status: Processing Login..."));
    after(kStagePauseMs, &SignOnAttempt::processed);
}

void SignOnAttempt::processed() {
    emit statusChanged(tr("Status: Connected"));
    after(kStagePauseMs, &SignOnAttempt::finished);
}

void SignOnAttempt::finished() {
    disconnect(closedLink_);
    // busyChanged(false) is emitted only by fail, not on success.
    running_ = false;
    emit succeeded();
}

QString SignOnAttempt::whyUnreachable() const {
    const QString where = tr("%1 port %2").arg(name_).arg(plainPort_);
    // For example, a refused connection to example.org on 7000 reads "example.org port 7000
    // refused the connection: …".
    switch (connection_.plainError()) {
    case QAbstractSocket::ConnectionRefusedError:
        return tr("%1 refused the connection: is the chat server running there, on that port?")
            .arg(where);
    case QAbstractSocket::SocketTimeoutError:
        return tr("%1 did not answer: check the host's name or address, and that no firewall is "
                  "in the way.")
            .arg(where);
    default:
        return tr("%1 could not be reached: check the network connection.").arg(where);
    }
}

void SignOnAttempt::fail(const QString& text) {
    // The timer stops first so no pending stage runs afterwards, and the links are cut before
    // abort so nothing abort emits reaches this attempt's handlers.
    stage_.stop();
    disconnect(connectedLink_);
    disconnect(failedLink_);
    disconnect(closedLink_);
    connection_.abort();
    running_ = false;
    emit busyChanged(false);
    emit statusChanged(tr("status: login cancelled"));
    emit failed({tr("tessel chat login"), text});
}

} // namespace tessel::client
