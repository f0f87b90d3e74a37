/*
 * Keeps the operator's bans of addresses, networks and nicknames, and parses and prints the forms
 * they are written in. add, remove, bans, bansAddress and bansNickname each call expire first,
 * which drops every ban whose until time is at or before now_(). A ban with no until stays.
 * Nickname bans match through looksAlike. Address bans match as the exact text parseBanTarget
 * produced, or as a subnet containing the peer's plainAddress, so add, remove and matching all see
 * the same normalised text.
 */
#include "server/net/ban_list.h"

#include "protocol/name_key.h"

#include <algorithm>

namespace tessel::server {

void BanList::expire() {
    const QDateTime now = now_();
    std::erase_if(bans_, [&](const Ban& ban) { return ban.until && *ban.until <= now; });
}

// The kind is not checked here, and a nickname ban can match text that an address ban would also
// hold.
std::vector<Ban>::iterator BanList::find(const QString& what) {
    return std::find_if(bans_.begin(), bans_.end(), [&](const Ban& ban) {
        return ban.kind == Ban::Kind::Nickname
                   ? protocol::looksAlike(ban.what.toStdString(), what.toStdString())
                   : ban.what == what;
    });
}

void BanList::add(Ban ban) {
    expire();
    // Banning the same target again replaces the entry, for example to change its until time,
    // rather than adding a second entry. A first match of another kind leads to an append instead.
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
    // Normalised so that an IPv4 peer arriving on a dual-stack socket matches an IPv4 ban.
    const QHostAddress plain = plainAddress(address);
    return std::any_of(bans_.begin(), bans_.end(), [&](const Ban& ban) {
        if (ban.kind != Ban::Kind::Address) {
            return false;
        }
        // A single address matches as written, with the scope of a link-local one.
        if (!ban.what.contains(QLatin1Char('/'))) {
            return QHostAddress(ban.what) == plain;
        }
        return plain.isInSubnet(QHostAddress::parseSubnet(ban.what));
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
    // A link-local host cannot pick its address from a /64 the way a routed one
    // can, and a whole LAN shares fe80::/64: each counts as itself.
    if (plain.protocol() != QAbstractSocket::IPv6Protocol || plain.isLinkLocal()) {
        return plain.toString();
    }
    Q_IPV6ADDR bytes = plain.toIPv6Address();
    // Clears the low 8 bytes, keeping the /64 prefix: 2001:db8:1:2::5 becomes "2001:db8:1:2::/64".
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8{0});
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

// Expects a count followed by one unit letter among s, m, h and d, in lower case, with a count
// from 1 to 100000. "90m" gives 5400 s and "2d" gives 172800 s. "h", "0s" and "1.5h" give nullopt.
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

namespace {

// An IPv4 address as people write one: four numbers of 0 to 255, nothing left out.
bool isDottedQuad(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
               bool ok = false;
               const uint value = part.toUInt(&ok);
               return ok && !part.isEmpty() && part.size() <= 3 &&
                      std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); }) &&
                      value <= 255;
           });
}

} // namespace

BanTarget parseBanTarget(const QString& text) {
    // Nicknames hold neither dots nor colons, and every written address does.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(':'))) {
        // An empty result with no address tells the caller to treat the text as a nickname.
        return {};
    }
    const auto wrong = [&](const QString& why) {
        return BanTarget{std::nullopt, QStringLiteral("%1 %2").arg(text, why)};
    };
    const QString written = text.section(QLatin1Char('/'), 0, 0);
    const bool hasPrefix = text.contains(QLatin1Char('/'));
    const QString prefixText = text.section(QLatin1Char('/'), 1);
    QHostAddress address;
    if (written.contains(QLatin1Char(':'))) {
        address = QHostAddress(written);
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv6Protocol) {
            return wrong(QStringLiteral("is not an IPv6 address"));
        }
    } else if (isDottedQuad(written)) {
        address = QHostAddress(written);
    } else {
        return wrong(QStringLiteral("is not an address: an IPv4 address has four numbers of 0 "
                                    "to 255 (10.0.0.7)"));
    }
    int prefix = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    if (hasPrefix) {
        bool ok = !prefixText.isEmpty() && std::all_of(prefixText.begin(), prefixText.end(),
                                                       [](QChar c) { return c.isDigit(); });
        const int given = prefixText.toInt(&ok);
        // The allowed prefix is 0 to 32 for IPv4 and 0 to 128 for IPv6.
        if (!ok || given < 0 || given > prefix) {
            return wrong(QStringLiteral("has no prefix length from 0 to %1").arg(prefix));
        }
        prefix = given;
    }
    // An IPv4 peer on a dual-stack socket is matched as its IPv4 address.
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const bool mapped = address.protocol() == QAbstractSocket::IPv6Protocol &&
                        std::all_of(bytes.c, bytes.c + 10, [](quint8 b) { return b == 0; }) &&
                        bytes.c[10] == 0xff && bytes.c[11] == 0xff;
    if (mapped) {
        const quint32 ipv4 = address.toIPv4Address();
        if (prefix < 96) {
            return wrong(QStringLiteral("reaches past the IPv4 addresses it maps"));
        }
        address = QHostAddress(ipv4);
        prefix -= 96;
    }
    if (!hasPrefix && (address == QHostAddress(QHostAddress::AnyIPv4) ||
                       address == QHostAddress(QHostAddress::AnyIPv6))) {
        return wrong(QStringLiteral("names no host"));
    }
    const bool whole = prefix == (address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128);
    if (whole) {
        return {address.toString(), {}};
    }
    const auto network = QHostAddress::parseSubnet(address.toString() + QStringLiteral("/") +
                                                   QString::number(prefix));
    return {network.first.toString() + QStringLiteral("/") + QString::number(network.second), {}};
}

std::optional<QString> addressBanTarget(const QString& text) {
    return parseBanTarget(text).address;
}

QString describeBan(const Ban& ban) {
    // Any text with a '/' is shown as a network. A ban with no until time reads "until lifted".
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
