/*
 * Tests the server's ban list and the parsing around it. BanList holds nickname and address bans
 * with optional end times, and its clock can be injected as a function so expiry is tested without
 * waiting. parseBanDuration and addressBanTarget read what an operator types, and parseBanTarget
 * explains refused addresses in words. plainAddress and peerNetwork turn a connected peer into the
 * text a ban would take.
 */
#include "server/admin/ban_list.h"
#include "server/net/peer_address.h"

#include <QTest>

using namespace tessel::server;

class BanListTest : public QObject {
    Q_OBJECT

private slots:
    void bansCoverWhatTheyName();
    void bansEndWhenTheirTimeIsUp();
    void durationsAndTargets_data();
    void durationsAndTargets();
    void faultyTargetsAreRefusedInWords_data();
    void faultyTargetsAreRefusedInWords();
    void peersAndTheirNetworks_data();
    void peersAndTheirNetworks();
};

void BanListTest::bansCoverWhatTheyName() {
    BanList bans;
    // std::nullopt as the third member gives a ban with no end time.
    bans.add({Ban::Kind::Nickname, "Troll", std::nullopt});
    bans.add({Ban::Kind::Address, "10.1.2.3", std::nullopt});
    bans.add({Ban::Kind::Address, "192.168.0.0/16", std::nullopt});
    // Nickname bans ignore case and also catch the look-alike spelling, but they match the whole
    // name only, so "Trolley" is not banned.
    for (const char* name : {"Troll", "TROLL", "Tr\xd0\xbell"}) { // the last with a Cyrillic o
        QVERIFY2(bans.bansNickname(name), name);
    }
    QVERIFY(!bans.bansNickname("Trolley"));
    QVERIFY(bans.bansAddress(QHostAddress("10.1.2.3")));
    QVERIFY(bans.bansAddress(QHostAddress("::ffff:10.1.2.3")));
    QVERIFY(!bans.bansAddress(QHostAddress("10.1.2.4")));
    QVERIFY(bans.bansAddress(QHostAddress("192.168.77.5")));
    QVERIFY(!bans.bansAddress(QHostAddress("192.169.0.1")));

    QVERIFY(bans.remove("troll"));
    QVERIFY(!bans.bansNickname("Troll"));
    QVERIFY(bans.remove("192.168.0.0/16"));
    QVERIFY(!bans.remove("192.168.0.0/16"));
    QCOMPARE(bans.bans().size(), std::size_t{1});
}

void BanListTest::bansEndWhenTheirTimeIsUp() {
    QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);
    // The list asks this lambda for the current time, so changing now moves the list's clock.
    BanList bans([&now] { return now; });
    bans.add({Ban::Kind::Nickname, "Troll", now.addSecs(3600)});
    bans.add({Ban::Kind::Address, "10.1.2.3", std::nullopt});
    // A ban holds strictly before its end: one second before, it applies; at the end time itself,
    // it no longer does.
    now = now.addSecs(3599);
    QVERIFY(bans.bansNickname("Troll"));
    now = now.addSecs(1);
    QVERIFY(!bans.bansNickname("Troll"));
    // The expired nickname ban is gone from bans(), leaving the permanent address ban.
    QCOMPARE(bans.bans().size(), std::size_t{1});
    // Banning again renews rather than doubles.
    bans.add({Ban::Kind::Address, "10.1.2.3", now.addSecs(60)});
    // Re-adding the same address replaced the permanent ban with one ending in 60 seconds, so it
    // lapses after 61.
    QCOMPARE(bans.bans().size(), std::size_t{1});
    now = now.addSecs(61);
    QVERIFY(!bans.bansAddress(QHostAddress("10.1.2.3")));
}

void BanListTest::durationsAndTargets_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds"); // -1: not a duration
    QTest::addColumn<QString>("target"); // "": not an address
    QTest::newRow("minutes") << "30m" << qint64(1800) << "";
    QTest::newRow("hours") << "2h" << qint64(7200) << "";
    QTest::newRow("days") << "7d" << qint64(604800) << "";
    QTest::newRow("no unit") << "30" << qint64(-1) << "";
    QTest::newRow("nothing") << "" << qint64(-1) << "";
    // A zero length is refused like a missing unit, so every accepted duration is positive.
    QTest::newRow("zero") << "0d" << qint64(-1) << "";
    QTest::newRow("an address") << "10.1.2.3" << qint64(-1) << "10.1.2.3";
    QTest::newRow("a network") << "10.1.2.3/8" << qint64(-1) << "10.0.0.0/8";
    QTest::newRow("an IPv6 network") << "fd00::1/64" << qint64(-1) << "fd00::/64";
    QTest::newRow("a nickname") << "Troll" << qint64(-1) << "";
    QTest::newRow("an IPv4-mapped address, kept as IPv4")
        << "::ffff:127.0.0.57" << qint64(-1) << "127.0.0.57";
    QTest::newRow("an IPv4-mapped network") << "::ffff:10.9.8.7/104" << qint64(-1) << "10.0.0.0/8";
}

void BanListTest::faultyTargetsAreRefusedInWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // Each refusal repeats the typed text and says why, so it can be shown as it stands. The
    // short-address message adds an example address.
    QTest::newRow("a prefix past 32") << "127.0.0.60/33"
                                      << "127.0.0.60/33 has no prefix length from 0 to 32";
    QTest::newRow("a negative prefix") << "127.0.0.61/-1"
                                       << "127.0.0.61/-1 has no prefix length from 0 to 32";
    QTest::newRow("a short IPv4 address")
        << "1.2.3"
        << "1.2.3 is not an address: an IPv4 address has four numbers of 0 to 255 (10.0.0.7)";
    QTest::newRow("a lone 0:0") << "0:0"
                                << "0:0 is not an IPv6 address";
    // The unspecified address is refused with its own message rather than as malformed.
    QTest::newRow("every address") << "::"
                                   << ":: names no host";
    QTest::newRow("a broken IPv6 address") << "fd00:::1"
                                           << "fd00:::1 is not an IPv6 address";
}

void BanListTest::faultyTargetsAreRefusedInWords() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const BanTarget target = parseBanTarget(text);
    QVERIFY(!target.address);
    QCOMPARE(target.error, error);
}

void BanListTest::durationsAndTargets() {
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    QFETCH(QString, target);
    const auto duration = parseBanDuration(text);
    // A missing duration is compared as -1 and a missing target as an empty string, so one row
    // type covers both outcomes.
    QCOMPARE(duration ? duration->count() : -1, seconds);
    QCOMPARE(addressBanTarget(text).value_or(QString()), target);
}

void BanListTest::peersAndTheirNetworks_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("network");
    QTest::newRow("IPv4") << "192.168.1.5"
                          << "192.168.1.5"
                          << "192.168.1.5";
    QTest::newRow("IPv4 on a dual-stack socket") << "::ffff:192.168.1.5"
                                                 << "192.168.1.5"
                                                 << "192.168.1.5";
    QTest::newRow("IPv6") << "2001:db8:1:2:aaaa:bbbb:cccc:dddd"
                          << "2001:db8:1:2:aaaa:bbbb:cccc:dddd"
                          << "2001:db8:1:2::/64";
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "::1"
                                   << "::/64";
    // A LAN on link-local addresses is many hosts, not one network.
    QTest::newRow("IPv6 link-local") << "fe80::1:2"
                                     << "fe80::1:2"
                                     << "fe80::1:2";
}

void BanListTest::peersAndTheirNetworks() {
    QFETCH(QString, peer);
    QFETCH(QString, plain);
    QFETCH(QString, network);
    QCOMPARE(plainAddress(QHostAddress(peer)).toString(), plain);
    QCOMPARE(peerNetwork(QHostAddress(peer)), network);
    // What the network names is something a ban takes, and it covers the peer.
    BanList bans;
    // peerNetwork's output must itself be accepted as a ban target. Otherwise the target would be
    // empty and the check below would fail.
    bans.add({Ban::Kind::Address, addressBanTarget(network).value_or(QString()), std::nullopt});
    QVERIFY(bans.bansAddress(QHostAddress(peer)));
}

QTEST_APPLESS_MAIN(BanListTest)
#include "tst_ban_list.moc"
