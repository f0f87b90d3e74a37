// A real server with people in two rooms on every door: each hears its own
// room's lines only, and everything else as before.

#include "tests/support/daemon.h"
#include "tests/support/raw_peer.h"
#include "tests/support/web_socket_peer.h"

#include <QTest>
#include <memory>

namespace {

constexpr int kWait = 10000;

// One user of each door: a plain peer, a TLS peer and a page.
struct Trio {
    std::unique_ptr<RawPeer> plain;
    std::unique_ptr<RawPeer> tls;
    std::unique_ptr<RawWebSocket> page;
};

std::unique_ptr<RawPeer> rawPeer(quint16 port, RawPeer::Security security, const QByteArray& tag) {
    auto peer = std::make_unique<RawPeer>(port, QHostAddress::LocalHost, security);
    if (peer->waitConnected()) {
        peer->send("<LOGIN> " + tag);
    }
    return peer;
}

std::unique_ptr<RawWebSocket> page(quint16 port, const QByteArray& nickname) {
    auto socket = std::make_unique<RawWebSocket>(port);
    if (socket->waitOpen()) {
        socket->sendText(R"({"type":"signOn","nickname":")" + nickname + R"(","character":3})");
    }
    return socket;
}

} // namespace

class RoomsAndChokesTest : public QObject {
    Q_OBJECT

private slots:
    void eachHearsItsOwnRoomOnly();
};

void RoomsAndChokesTest::eachHearsItsOwnRoomOnly() {
    Daemon server;
    QVERIFY(server.plain != 0 && server.tls != 0 && server.web != 0);
    Trio lobby{rawPeer(server.plain, RawPeer::Security::Plain, "LobbyPlain(3 )"),
               rawPeer(server.tls, RawPeer::Security::Tls, "LobbyTls(3 )"),
               page(server.web, "LobbyPage")};
    Trio games{rawPeer(server.plain, RawPeer::Security::Plain, "GamesPlain(3 )"),
               rawPeer(server.tls, RawPeer::Security::Tls, "GamesTls(3 )"),
               page(server.web, "GamesPage")};
    QTRY_VERIFY2_WITH_TIMEOUT(lobby.plain->received().contains("U6=GamesPage(3 )"),
                              lobby.plain->received().constData(), kWait);
    games.plain->send("<NEWROOM:Games>GamesPlain(3 )");
    games.tls->send("<NEWROOM:Games>GamesTls(3 )");
    games.page->sendText(R"({"type":"enter","room":"Games"})");
    const QByteArray gamesList = "<CURROOM:Games><ADDN><3 >";
    QTRY_VERIFY_WITH_TIMEOUT(lobby.plain->received().contains(gamesList), kWait);
    // Everyone heard every room change: the member lists reach all as before.
    for (Trio* trio : {&lobby, &games}) {
        QTRY_VERIFY_WITH_TIMEOUT(trio->tls->received().contains(gamesList), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(trio->page->got("people", "room", "Games") &&
                                     trio->page->receivedOf("people").back()["room"] == "Games",
                                 kWait);
    }

    // Each says something in its room, and does something there.
    lobby.plain->send("<CURROOM:The Lobby><LobbyPlain> lobby plain  <END>");
    lobby.tls->send("<CURROOM:The Lobby><LobbyTls> lobby tls  <END>");
    lobby.page->sendText(R"({"type":"say","text":"lobby page"})");
    games.plain->send("<CURROOM:Games><GamesPlain> games plain  <END>");
    games.tls->send("<CURROOM:Games><GamesTls> games tls  <END>");
    games.page->sendText(R"({"type":"action","text":"games page dances"})");
    games.page->sendText(R"({"type":"away","text":"games page is away"})");

    const QStringList lobbyLines{"lobby plain", "lobby tls", "lobby page"};
    const QStringList gamesLines{"games plain", "games tls", "games page dances",
                                 "games page is away"};
    for (auto [trio, own, other] :
         {std::tuple{&lobby, lobbyLines, gamesLines}, std::tuple{&games, gamesLines, lobbyLines}}) {
        for (const QString& line : own) {
            QTRY_VERIFY2_WITH_TIMEOUT(trio->plain->received().contains(line.toUtf8()),
                                      qPrintable(line), kWait);
            QTRY_VERIFY2_WITH_TIMEOUT(trio->tls->received().contains(line.toUtf8()),
                                      qPrintable(line), kWait);
            QTRY_VERIFY2_WITH_TIMEOUT(trio->page->got("line", "text", line) ||
                                          trio->page->got("notice", "text", line) ||
                                          trio->page->got("away", "text", line),
                                      qPrintable(line), kWait);
        }
    }
    // A last line in each room, heard by its own, marks that the others had their time.
    lobby.plain->send("<CURROOM:The Lobby><LobbyPlain> lobby last  <END>");
    games.plain->send("<CURROOM:Games><GamesPlain> games last  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(lobby.page->got("line", "text", "lobby last"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(games.page->got("line", "text", "games last"), kWait);
    for (auto [trio, other] : {std::pair{&lobby, gamesLines + QStringList{"games last"}},
                               std::pair{&games, lobbyLines + QStringList{"lobby last"}}}) {
        for (const QString& line : other) {
            QVERIFY2(!trio->plain->received().contains(line.toUtf8()), qPrintable(line));
            QVERIFY2(!trio->tls->received().contains(line.toUtf8()), qPrintable(line));
            for (const auto& event : trio->page->received()) {
                QVERIFY2(!event["text"].toString().contains(line), qPrintable(line));
            }
        }
    }
    // A host message still reaches every room.
    server.command("say one for all");
    for (Trio* trio : {&lobby, &games}) {
        QTRY_VERIFY_WITH_TIMEOUT(trio->plain->received().contains("one for all"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(trio->page->got("host", "text", "one for all"), kWait);
    }
}

QTEST_GUILESS_MAIN(RoomsAndChokesTest)
#include "tst_rooms_and_chokes.moc"
