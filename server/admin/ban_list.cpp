/*
 * Keeps the operator's bans in a vector, with a parallel vector of nickname lookup keys and two
 * indices from keys and address strings to positions in that vector. Every public query and change
 * first drops bans whose end time has passed, so expired bans are never reported or matched.
 * Because the indices hold positions, each erase is followed by a full reindex, while an append
 * indexes only the new entry. Free functions parse durations, turn written addresses into the
 * canonical address or network text that address bans are stored and found under, and format bans
 * for display.
 */
#include "server/admin/ban_list.h"

#include "protocol/name_key.h"
#include "server/net/peer_address.h"

#include <algorithm>

namespace tessel::server {

namespace {

// Every key a nickname is found by: each of its readings, folded and shaped.
std::vector<std::string> lookupKeys(const QString& nickname) {
    const protocol::NameKey key = protocol::nameKey(nickname.toStdString());
    // The "f" and "s" prefixes keep folded and shaped keys apart, so one kind cannot match the
    // other.
    std::vector<std::string> keys{"f" + key.folded, "s" + key.shaped};
    for (const auto& reading : key.otherReadings) {
        keys.push_back("f" + reading.folded);
        keys.push_back("s" + reading.shaped);
    }
    return keys;
}

} // namespace

void BanList::expire() {
    const QDateTime now = now_();
    bool expired = false;
    // Walking backwards keeps the positions not yet visited valid after an erase; a ban without an
    // end time never expires.
    for (std::size_t i = bans_.size(); i-- > 0;) {
        if (bans_[i].until && *bans_[i].until <= now) {
            bans_.erase(bans_.begin() + static_cast<std::ptrdiff_t>(i));
            // keys_ is erased at the same position, so both vectors stay aligned.
            keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
            expired = true;
        }
    }
    if (expired) {
        reindex();
    }
}

void BanList::reindex() {
    byKey_.clear();
    byAddress_.clear();
    for (std::size_t i = 0; i < bans_.size(); ++i) {
        // Address bans are indexed in byAddress_ under their text, and nickname bans under each of
        // their keys.
        index(i);
    }
}

void BanList::index(std::size_t i) {
    if (bans_[i].kind == Ban::Kind::Address) {
        byAddress_.emplace(bans_[i].what, i);
        return;
    }
    for (const auto& key : keys_[i]) {
        byKey_.emplace(key, i);
    }
}

std::optional<std::size_t> BanList::find(const QString& what) const {
    // Address text is matched exactly as stored, so it must be in the canonical form that
    // parseBanTarget produces.
    if (const auto address = byAddress_.find(what); address != byAddress_.end()) {
        return address->second;
    }
    return findNickname(lookupKeys(what));
}

std::optional<std::size_t> BanList::findNickname(const std::vector<std::string>& keys) const {
    // The first key with an entry wins, so a nickname matches a ban made under any of its
    // readings.
    for (const auto& key : keys) {
        if (const auto found = byKey_.find(key); found != byKey_.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

void BanList::add(Ban ban) {
    expire();
    std::vector<std::string> keys;
    if (ban.kind == Ban::Kind::Nickname) {
        keys = lookupKeys(ban.what);
    }
    // Address bans are looked up by their text and nickname bans by their keys; a hit of the other
    // kind does not count.
    const auto same = ban.kind == Ban::Kind::Address ? find(ban.what) : findNickname(keys);
    if (same && bans_[*same].kind == ban.kind) {
        // Banning the same target again replaces the ban and updates its end time, and the reindex
        // picks up any changed keys.
        bans_[*same] = std::move(ban);
        keys_[*same] = std::move(keys);
        reindex();
        return;
    }
    bans_.push_back(std::move(ban));
    keys_.push_back(std::move(keys));
    index(bans_.size() - 1);
}

bool BanList::remove(const QString& what) {
    expire();
    const QString target = addressBanTarget(what).value_or(what);
    const auto found = find(target);
    if (!found) {
        return false;
    }
    bans_.erase(bans_.begin() + static_cast<std::ptrdiff_t>(*found));
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(*found));
    reindex();
    return true;
}

std::vector<Ban> BanList::bans() {
    expire();
    // Returns a copy, taken after expired bans are dropped.
    return bans_;
}

bool BanList::bansAddress(const QHostAddress& address) {
    expire();
    const QHostAddress plain = plainAddress(address);
    return std::any_of(bans_.begin(), bans_.end(), [&](const Ban& ban) {
        if (ban.kind != Ban::Kind::Address) {
            return false;
        }
        // A single address matches as written, with the scope of a link-local one.
        if (!ban.what.contains(QLatin1Char('/'))) {
            // Without a slash, the ban names one host and is compared as an address, not as text.
            return QHostAddress(ban.what) == plain;
        }
        return plain.isInSubnet(QHostAddress::parseSubnet(ban.what));
    });
}

bool BanList::bansNickname(const std::string& nickname) {
    expire();
    return findNickname(lookupKeys(QString::fromStdString(nickname))).has_value();
}

std::optional<std::chrono::seconds> parseBanDuration(const QString& text) {
    if (text.size() < 2) {
        return std::nullopt;
    }
    bool ok = false;
    // Everything but the last character must be a count from 1 to 100000; the last character is
    // the unit.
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
        // "90m" gives 5400 seconds and "2d" gives 172800, while "m", "0h" and "5w" give nothing.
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
               // Rejects "10.0.7", "1.2.3.4.5", empty parts, signs, and parts such as "0255" that
               // are longer than three digits.
               return ok && !part.isEmpty() && part.size() <= 3 &&
                      std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); }) &&
                      value <= 255;
           });
}

} // namespace

BanTarget parseBanTarget(const QString& text) {
    // Nicknames hold neither dots nor colons, and every written address does.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(':'))) {
        // The text is taken as a nickname: no address and no error.
        return {};
    }
    const auto wrong = [&](const QString& why) {
        return BanTarget{std::nullopt, QStringLiteral("%1 %2").arg(text, why)};
    };
    // written is the part before the first slash, and prefixText is everything after it.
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
    // Without a slash, the prefix is the full length, 32 or 128 bits.
    int prefix = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    if (hasPrefix) {
        bool ok = !prefixText.isEmpty() && std::all_of(prefixText.begin(), prefixText.end(),
                                                       [](QChar c) { return c.isDigit(); });
        const int given = prefixText.toInt(&ok);
        if (!ok || given < 0 || given > prefix) {
            return wrong(QStringLiteral("has no prefix length from 0 to %1").arg(prefix));
        }
        prefix = given;
    }
    // An IPv4 peer on a dual-stack socket is matched as its IPv4 address.
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    // An IPv6 address whose first ten bytes are zero and whose next two are 0xff is an IPv4-mapped
    // address.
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
    // A slash in an address ban's text marks it as a network.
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
