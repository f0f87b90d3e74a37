#include "client/session/sign_on.h"

#include "protocol/name_rules.h"
#include "tessel/version.h"

#include <QHostInfo>

namespace tessel::client {

namespace {

const QString kDialogCaption = QString::fromLatin1(version::kChatTitle);
const QString kLoginCaption = QStringLiteral("tessel chat login");

} // namespace

std::optional<SignOnError> checkSignOnInput(const QString& host, const QString& nickname) {
    const auto error = [](const QString& text) {
        return SignOnError{kDialogCaption, text};
    };
    if (host.isEmpty()) {
        return error(QStringLiteral("error: please enter your hosts ip"));
    }
    if (nickname.isEmpty()) {
        return error(QStringLiteral("error: please enter a nickname to use."));
    }
    const auto problem = protocol::nicknameProblem(nickname.toStdString());
    if (!problem) {
        return std::nullopt;
    }
    switch (*problem) {
    case protocol::NicknameProblem::TooShort:
        return error(QStringLiteral("error: nickname must be at least four(4) characters long."));
    case protocol::NicknameProblem::TooLong:
        return error(QStringLiteral("error: nickname must be at most ten(10) characters long."));
    case protocol::NicknameProblem::HoldsBlank:
        return error(QStringLiteral("error: nickname cannot contain spaces."));
    case protocol::NicknameProblem::HoldsRefusedCharacter:
        return error(QStringLiteral("error: nickname contains invalid characters."));
    case protocol::NicknameProblem::RestrictedWord:
        return error(QStringLiteral("error: the name you have entered is a restricted nickname"));
    }
    return std::nullopt;
}

SignOnAttempt::SignOnAttempt(ChatConnection& connection, quint16 port, QObject* parent)
    : QObject(parent), connection_(connection), port_(port) {
    stage_.setSingleShot(true);
}

void SignOnAttempt::start(const QString& host, const QString& nickname) {
    if (running_) {
        return;
    }
    if (const auto error = checkSignOnInput(host, nickname)) {
        emit failed(*error);
        return;
    }
    running_ = true;
    host_ = host;
    emit busyChanged(true);
    emit statusChanged(QStringLiteral("Status: Creating Sockets..."));
    after(kStagePauseMs, &SignOnAttempt::resolve);
}

void SignOnAttempt::after(int milliseconds, void (SignOnAttempt::*next)()) {
    stage_.disconnect(this);
    connect(&stage_, &QTimer::timeout, this, next);
    stage_.start(milliseconds);
}

void SignOnAttempt::resolve() {
    emit soundRequested(QStringLiteral("CONNECT"));
    emit statusChanged(QStringLiteral("Status: Resolving Host..."));
    after(kStagePauseMs, &SignOnAttempt::lookUp);
}

void SignOnAttempt::lookUp() {
    // Names and IPv4 and IPv6 addresses alike ("[::1]" as well as "::1"), without
    // holding up the window.
    QString host = host_;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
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
        fail(QStringLiteral("error: could not resolve remote host."));
        return;
    }
    emit statusChanged(QStringLiteral("Status: Connecting to Host..."));
    connectedLink_ =
        connect(&connection_, &ChatConnection::connected, this, &SignOnAttempt::connected);
    // A name with an IPv6 and an IPv4 address is reached on whichever answers.
    failedLink_ = connect(&connection_, &ChatConnection::connectFailed, this, [this] {
        if (candidates_.isEmpty()) {
            fail(QStringLiteral("error: could not connect to remote host."));
        } else {
            connection_.connectTo(candidates_.takeFirst(), port_);
        }
    });
    connection_.connectTo(candidates_.takeFirst(), port_);
}

void SignOnAttempt::connected() {
    disconnect(connectedLink_);
    disconnect(failedLink_);
    // The connection may drop during the last pauses; then the attempt is over.
    closedLink_ = connect(&connection_, &ChatConnection::closed, this, [this] {
        fail(QStringLiteral("error: the connection to the remote host was lost."));
    });
    emit statusChanged(QStringLiteral("Status: Processing Login..."));
    after(kStagePauseMs, &SignOnAttempt::processed);
}

void SignOnAttempt::processed() {
    emit statusChanged(QStringLiteral("Status: Connected"));
    after(kStagePauseMs, &SignOnAttempt::finished);
}

void SignOnAttempt::finished() {
    disconnect(closedLink_);
    running_ = false;
    emit succeeded();
}

void SignOnAttempt::fail(const QString& text) {
    stage_.stop();
    disconnect(connectedLink_);
    disconnect(failedLink_);
    disconnect(closedLink_);
    connection_.abort();
    running_ = false;
    emit busyChanged(false);
    emit statusChanged(QStringLiteral("status: login cancelled"));
    emit failed({kLoginCaption, text});
}

} // namespace tessel::client
