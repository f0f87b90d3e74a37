#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessel::server {

// Who may not sign on: nicknames (compared as the server compares names:
// whole, letter case ignored, look-alikes equal), addresses and networks, each
// until a moment or until lifted.
struct Ban {
    enum class Kind { Nickname, Address };
    Kind kind = Kind::Nickname;
    QString what;                   // a nickname, an address, or a network "10.0.0.0/8"
    std::optional<QDateTime> until; // nothing: until lifted
    bool operator==(const Ban&) const = default;
};

class BanList {
public:
    using Clock = std::function<QDateTime()>;

    explicit BanList(Clock now = [] { return QDateTime::currentDateTimeUtc(); })
        : now_(std::move(now)) {}

    // Adds a ban, or renews the one on the same nickname or address.
    void add(Ban ban);
    // Lifts the ban on a nickname, address or network; false when there is none.
    bool remove(const QString& what);
    // The bans in force, oldest first; those whose time is up are gone.
    std::vector<Ban> bans();

    bool bansAddress(const QHostAddress& address);
    bool bansNickname(const std::string& nickname);

private:
    void expire();
    void reindex();
    void index(std::size_t i);
    // The ban on what (an address as kept, or a nickname or its look-alike).
    std::optional<std::size_t> find(const QString& what) const;
    std::optional<std::size_t> findNickname(const std::vector<std::string>& keys) const;

    Clock now_;
    std::vector<Ban> bans_;
    // What each nickname ban is found by, worked out once: thousands of bans load
    // and are looked up without a name's key being made again for each pair.
    std::vector<std::vector<std::string>> keys_;
    std::unordered_map<std::string, std::size_t> byKey_;
    std::map<QString, std::size_t> byAddress_;
};

// "30m", "2h", "7d" (or "45s"): how long; nothing for anything else.
std::optional<std::chrono::seconds> parseBanDuration(const QString& text);

// What a ban covers and until when, in words: "Troll (nickname) until lifted".
QString describeBan(const Ban& ban);
QStringList describeBans(const std::vector<Ban>& bans);

// What the target of a ban names: an address or network, as a ban keeps it
// ("10.0.0.0/8", an IPv4-mapped address as its IPv4 address); a nickname
// (neither set: text has no dot or colon); or an address written wrong (error,
// in words: "1.2.3 is not an address ...").
struct BanTarget {
    std::optional<QString> address;
    QString error;
};
BanTarget parseBanTarget(const QString& text);

// The address or network text names as a ban keeps it; nothing for anything else.
std::optional<QString> addressBanTarget(const QString& text);

} // namespace tessel::server
