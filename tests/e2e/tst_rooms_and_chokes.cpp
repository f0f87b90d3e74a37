// A real server with people in two rooms on every door: each hears its own
// room's lines only, and everything else as before; a choked user is refused
// on every door, under the name and its look-alikes, until the choke ends.

#include "tests/support/daemon.h"
#include "tests/support/raw_peer.h"
#include "tests/support/web_socket_peer.h"

#include <QTest>
#include <memory>

namespace {

// Upper bound in milliseconds for each QTRY wait below; a wait returns as soon as its condition
// holds, so the bound only costs time when a check fails.
constexpr int kWait = 20000;

// One user of each door: a plain peer, a TLS peer and a page.
struct Trio {
    std::unique_ptr<RawPeer> plain;
    std::unique_ptr<RawPeer> tls;
    std::unique_ptr<RawWebSocket> page;
};

// Sends the login line only if the connection came up, with tag as name and character, such as
// "LobbyPlain(3 )". The peer is returned either way, so a failed connection shows up later as a
// wait that times out.
std::unique_ptr<RawPeer> rawPeer(quint16 port, RawPeer::Security security, const QByteArray& tag) {
    auto peer = std::make_unique<RawPeer>(port, QHostAddress::LocalHost, security);
    if (peer->waitConnected()) {
        peer->send("<LOGIN> " + tag);
    }
    return peer;
}

// Signs on only once the socket is open, always with character 3. The nickname bytes go into the
// JSON text as they stand, so a look-alike name reaches the server as its UTF-8 bytes.
std::unique_ptr<RawWebSocket> page(quint16 port, const QByteArray& nickname) {
    auto socket = std::make_unique<RawWebSocket>(port);
    if (socket->waitOpen()) {
        socket->sendText(R"({"type":"signOn","nickname":")" + nickname + R"(","character":3})");
    }
    return socket;
}

// A user on one of the doors, who can sign off and on again.
class Subject {
public:
    enum class Door { Plain, Tls, Web };

    // The server is held by reference, so a Subject must be destroyed before its Daemon, which the
    // test does by declaring it after the Daemon.
    Subject(const Daemon& server, Door door) : server_(server), door_(door) {}

    // Assigning the new peer or page destroys the connection of any earlier sign-on, so signing on
    // again uses a fresh socket. nickname_ is set first so that signOff and say use the latest
    // name, such as "DAVE" in the letter-case row.
    void signOn(const QString& nickname) {
        nickname_ = nickname;
        if (door_ == Door::Web) {
            page_ = page(server_.web, nickname.toUtf8());
        } else {
            peer_ = rawPeer(door_ == Door::Tls ? server_.tls : server_.plain,
                            door_ == Door::Tls ? RawPeer::Security::Tls : RawPeer::Security::Plain,
                            nickname.toUtf8() + "(3 )");
        }
    }
    // Sends the door's sign-off message but keeps the socket; a following signOn replaces it.
    // Needs a prior signOn, since it dereferences the peer or page.
    void signOff() {
        if (door_ == Door::Web) {
            page_->sendText(R"({"type":"signOff"})");
        } else {
            peer_->send("<EXIT> " + nickname_.toUtf8() + "(3 )");
        }
    }
    void say(const QString& text) {
        if (door_ == Door::Web) {
            page_->sendText(R"({"type":"say","text":")" + text.toUtf8() + R"("})");
        } else {
            peer_->send("<CURROOM:The Lobby><" + nickname_.toUtf8() + "> " + text.toUtf8() +
                        "  <END>");
        }
    }
    // Whether a room line or host message holding text reached the user.
    bool heard(const QString& text) {
        // A page counts only line and host events, while a raw peer matches the bytes anywhere in
        // all it has read, whatever message carried them.
        if (door_ == Door::Web) {
            return page_->got("line", "text", text) || page_->got("host", "text", text);
        }
        return peer_->received().contains(text.toUtf8());
    }

private:
    const Daemon& server_;
    Door door_;
    QString nickname_;
    std::unique_ptr<RawPeer> peer_;
    std::unique_ptr<RawWebSocket> page_;
};

} // namespace

Q_DECLARE_METATYPE(Subject::Door)

class RoomsAndChokesTest : public QObject {
    Q_OBJECT

private slots:
    void eachHearsItsOwnRoomOnly();
    void aChokeHoldsOnEveryDoor_data();
    void aChokeHoldsOnEveryDoor();
};

// Three users on each door sign on, one trio moves to Games, and each says or does something in
// its room; each room's lines must reach only that room, while member lists and a host message
// reach everyone.
void RoomsAndChokesTest::eachHearsItsOwnRoomOnly() {
    Daemon server;
    QVERIFY(server.plain != 0 && server.tls != 0 && server.web != 0);
    Trio lobby{rawPeer(server.plain, RawPeer::Security::Plain, "LobbyPlain(3 )"),
               rawPeer(server.tls, RawPeer::Security::Tls, "LobbyTls(3 )"),
               page(server.web, "LobbyPage")};
    // Both trios are made before any wait, so the six sign-ons race and only the count of six is
    // awaited.
    Trio games{rawPeer(server.plain, RawPeer::Security::Plain, "GamesPlain(3 )"),
               rawPeer(server.tls, RawPeer::Security::Tls, "GamesTls(3 )"),
               page(server.web, "GamesPage")};
    // All six in the Lobby, in whatever slots the doors handed out.
    QTRY_VERIFY_WITH_TIMEOUT(lobby.plain->received().contains("<ADDN><6 >"), kWait);
    // Raw peers change room with a NEWROOM line naming themselves; the page sends an enter event
    // instead.
    games.plain->send("<NEWROOM:Games>GamesPlain(3 )");
    games.tls->send("<NEWROOM:Games>GamesTls(3 )");
    games.page->sendText(R"({"type":"enter","room":"Games"})");
    // The Games member list with a count of three, which can only come once all three have moved.
    const QByteArray gamesList = "<CURROOM:Games><ADDN><3 >";
    QTRY_VERIFY_WITH_TIMEOUT(lobby.plain->received().contains(gamesList), kWait);
    // Everyone heard every room change: the member lists reach all as before.
    for (Trio* trio : {&lobby, &games}) {
        QTRY_VERIFY_WITH_TIMEOUT(trio->tls->received().contains(gamesList), kWait);
        // got finds any people event for Games, and the back check asks that the latest people
        // event is also for Games, so a Lobby list arriving after it would fail the wait.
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
    // Pages may receive these as other events than line, so the checks below accept line, notice
    // and away.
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
    // Absence is checked only now, after the last lines arrived, and without waiting. A raw peer
    // fails on the bytes anywhere in what it read; a page fails if any event's text field holds
    // the line, whatever the event's type.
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

// Each row chokes Dave by an operator command, may have him sign off and on again under another
// spelling, may lift the choke under that spelling, and gives the notice he should get in place of
// his line being relayed.
void RoomsAndChokesTest::aChokeHoldsOnEveryDoor_data() {
    QTest::addColumn<Subject::Door>("door");
    QTest::addColumn<QString>("choke");          // the operator's command
    QTest::addColumn<QString>("signsOnAgainAs"); // empty: stays on
    QTest::addColumn<bool>("unchoked");
    QTest::addColumn<QString>("told"); // empty: the line is relayed
    using Door = Subject::Door;
    QTest::newRow("plain, until lifted") << Door::Plain << "choke Dave"
                                         << "" << false << "you are choked by the operator";
    // A timed choke's notice gives the time left, 10m giving "10 more minutes" and 2h "2 more
    // hours", and a reason follows after a colon.
    QTest::newRow("TLS, for a time, with a reason")
        << Door::Tls << "choke Dave 10m spam"
        << "" << false << "you are choked by the operator for 10 more minutes: spam";
    QTest::newRow("page, for a time")
        << Door::Web << "choke Dave 2h"
        << "" << false << "you are choked by the operator for 2 more hours";
    QTest::newRow("plain, signing on again as the same name")
        << Door::Plain << "choke Dave"
        << "Dave" << false << "you are choked by the operator";
    QTest::newRow("TLS, signing on again in other letter case")
        << Door::Tls << "choke Dave 10m"
        << "DAVE" << false << "you are choked by the operator for 10 more minutes";
    // The second letter is a different code point from a that looks like it, so the choke must
    // hold for a name that only looks the same.
    QTest::newRow("page, signing on again as a look-alike")
        << Door::Web << "choke Dave"
        << "D\u0430ve" << false << "you are choked by the operator";
    QTest::newRow("plain, unchoked") << Door::Plain << "choke Dave 10m"
                                     << "" << true << "";
    QTest::newRow("page, unchoked after signing on again") << Door::Web << "choke Dave"
                                                           << "dave" << true << "";
}

// Signs Dave on at the given door, chokes him from the console, may have him return under another
// name and may unchoke him, then checks whether his line is relayed or he is told why not.
void RoomsAndChokesTest::aChokeHoldsOnEveryDoor() {
    QFETCH(Subject::Door, door);
    QFETCH(QString, choke);
    QFETCH(QString, signsOnAgainAs);
    QFETCH(bool, unchoked);
    QFETCH(QString, told);
    Daemon server;
    QVERIFY(server.plain != 0 && server.tls != 0 && server.web != 0);
    auto watcher = rawPeer(server.plain, RawPeer::Security::Plain, "Watcher(3 )");
    Subject dave(server, door);
    dave.signOn("Dave");
    // Whichever slot the doors handed out first.
    QTRY_VERIFY_WITH_TIMEOUT(watcher->received().contains("=Dave(3 );"), kWait);
    // The choke names Dave in every row, also where he later signs on again as another spelling.
    server.command(choke.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(watcher->received().contains("Dave has been choked."), kWait);
    QString name = "Dave";
    if (!signsOnAgainAs.isEmpty()) {
        name = signsOnAgainAs;
        // Awaiting the disconnect first makes the later sign-on a new arrival, announced under its
        // new name.
        dave.signOff();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->received().contains("Dave has disconnected."), kWait);
        dave.signOn(name);
        QTRY_VERIFY_WITH_TIMEOUT(watcher->received().contains("=" + name.toUtf8() + "(3 );"),
                                 kWait);
    }
    if (unchoked) {
        // The unchoke uses the name he returned as, such as dave after a choke on Dave.
        server.command("unchoke " + name.toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(
            watcher->received().contains(name.toUtf8() + " has been unchoked."), kWait);
    }
    dave.say("let me speak");
    // The watcher's next line reaches Dave after whatever Dave's line led to.
    watcher->send("<CURROOM:The Lobby><Watcher> go on  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(dave.heard("go on"), kWait);
    if (told.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(watcher->received().contains("let me speak"), kWait);
    } else {
        QVERIFY(!watcher->received().contains("let me speak"));
        QVERIFY2(dave.heard(told), qPrintable(told));
    }
}

QTEST_GUILESS_MAIN(RoomsAndChokesTest)
#include "tst_rooms_and_chokes.moc"
