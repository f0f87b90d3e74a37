#include "server/net/ban_list.h"

#include "protocol/name_key.h"

#include <algorithm>

namespace tessel::server {

void BanList::expire() {
    const QDateTime now = now_();
    std::erase_if(bans_, [&](const Ban& ban) { return ban.until && *ban.until <= now; });
}

std::vector<Ban>::iterator BanList::find(const QString& what) {
    return std::find_if(bans_.begin(), bans_.end(), [&](const Ban& ban) {
        return ban.kind == Ban::Kind::Nickname
                   ? protocol::looksAlike(ban.what.toStdString(), what.toStdString())
                   : ban.what == what;
    });
}

void BanList::add(Ban ban) {
    expire();
    if (const auto same = find(ban.what); same != bans_.end() && same->kind == ban.kind) {
        *same = std::move(ban);
        return;
    }
    bans_.push_back(std::move(ban));
}

bool BanList::remove(const QString& what) {
    expire();
    const QString target = addressBanTarget(what).value_or(what);
    const auto found = find(target);
    if (found == bans_.end()) {
        return false;
    }
    bans_.erase(found);
    return true;
}

std::vector<Ban> BanList::bans() {
    expire();
    return bans_;
}

bool BanList::bansAddress(const QHostAddress& address) {
    expire();
    const QHostAddress plain = plainAddress(address);
    const bool isIpv4 = plain.protocol() == QAbstractSocket::IPv4Protocol;
    return std::any_of(bans_.begin(), bans_.end(), [&](const Ban& ban) {
        return ban.kind == Ban::Kind::Address &&
               plain.isInSubnet(QHostAddress::parseSubnet(
                   ban.what.contains(QLatin1Char('/'))
                       ? ban.what
                       : ban.what + QStringLiteral("/") + QString::number(isIpv4 ? 32 : 128)));
    });
}

bool BanList::bansNickname(const std::string& nickname) {
    expire();
    return std::any_of(bans_.begin(), bans_.end(), [&](const Ban& ban) {
        return ban.kind == Ban::Kind::Nickname &&
               protocol::looksAlike(ban.what.toStdString(), nickname);
    });
}

QHostAddress plainAddress(const QHostAddress& address) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

QString peerNetwork(const QHostAddress& address) {
    const QHostAddress plain = plainAddress(address);
    if (plain.protocol() != QAbstractSocket::IPv6Protocol) {
        return plain.toString();
    }
    Q_IPV6ADDR bytes = plain.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8{0});
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

std::optional<std::chrono::seconds> parseBanDuration(const QString& text) {
    if (text.size() < 2) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 count = text.left(text.size() - 1).toLongLong(&ok);
    if (!ok || count <= 0 || count > 100000) {
        return std::nullopt;
    }
    switch (text.back().toLatin1()) {
    case 's':
        return std::chrono::seconds(count);
    case 'm':
        return std::chrono::minutes(count);
    case 'h':
        return std::chrono::hours(count);
    case 'd':
        return std::chrono::hours(24 * count);
    default:
        return std::nullopt;
    }
}

std::optional<QString> addressBanTarget(const QString& text) {
    // Nicknames hold neither dots nor colons, and every written address does.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(':'))) {
        return std::nullopt;
    }
    if (text.contains(QLatin1Char('/'))) {
        const auto subnet = QHostAddress::parseSubnet(text);
        if (subnet.first.isNull()) {
            return std::nullopt;
        }
        return subnet.first.toString() + QStringLiteral("/") + QString::number(subnet.second);
    }
    const QHostAddress address(text);
    return address.isNull() ? std::nullopt : std::optional(address.toString());
}

QString describeBan(const Ban& ban) {
    const QString kind = ban.kind == Ban::Kind::Nickname       ? QStringLiteral("nickname")
                         : ban.what.contains(QLatin1Char('/')) ? QStringLiteral("network")
                                                               : QStringLiteral("address");
    return QStringLiteral("%1 (%2) until %3")
        .arg(ban.what, kind,
             ban.until ? ban.until->toString(Qt::ISODate) : QStringLiteral("lifted"));
}

QStringList describeBans(const std::vector<Ban>& bans) {
    QStringList lines;
    for (const Ban& ban : bans) {
        lines << describeBan(ban);
    }
    return lines;
}

} // namespace tessel::server
