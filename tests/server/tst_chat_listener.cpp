/*
 * Each test runs a real ChatListener on a loopback port and talks to it through RawPeer clients
 * that send wire-encoded text and record what arrives and when. init starts a fresh listener on a
 * port chosen by the system, and cleanup destroys it, so nothing carries over between tests. The
 * tests cover signing on, relaying and rooms, the half-second pacing of chat lines, floods and
 * junk, per-address limits, silent or non-reading peers, and shutdown. They check what peers
 * receive, the listener's state and its eventLogged lines.
 */
#include "server/net/chat_listener.h"
#include "tests/support/raw_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <memory>

using namespace tessel::server;

namespace {

// count chat lines from Flooder in the Lobby, numbered, in one block.
QByteArray floodLines(int count) {
    QByteArray flood;
    for (int i = 0; i < count; ++i) {
        // Each line is a complete chat message with its own room header and END marker, so the
        // listener sees count separate messages.
        flood += "<CURROOM:The Lobby><Flooder> flood " + QByteArray::number(i) + "  <END>";
    }
    return flood;
}

// Upper bound in milliseconds for each QTRY wait; a wait ends as soon as its condition holds.
constexpr int kWait = 5000;

// Does not wait for the server's reply; callers poll received() for the user list to know the
// login was taken. A failed connection only warns, so the caller's later check fails on its
// timeout.
std::unique_ptr<RawPeer> signOn(quint16 port, const QByteArray& tag) {
    auto peer = std::make_unique<RawPeer>(port);
    if (!peer->waitConnected()) {
        qWarning("could not connect to the server");
    }
    peer->send("<LOGIN> " + tag);
    return peer;
}

} // namespace

class ChatListenerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void peersSignOnChatChangeRoomsAndExit();
    void relaysKeepOrderAndPauseWhileRequestsAreAnsweredAtOnce();
    void twoMessagesInOneWriteAreTwoMessages();
    void aFlooderDelaysNobodyElse();
    void aLongWriteIsReadToItsEnd();
    void aPeerThatNeverReadsIsClosed();
    void aConnectionThatNeverSignsOnIsClosed();
    void fortyNinePeopleWithLongNicknamesAreAllListed();
    void aVanishedPeerCountsAsAnExit();
    void junkChangesNothing();
    void nobodyListensBeforeSigningOn();
    void aFloodOfRefusedMessagesIsLoggedAsOneRun();
    void theNinthConnectionFromOneAddressIsToldWhy();
    void keepsAcceptingAfterManyConnections_data();
    void keepsAcceptingAfterManyConnections();
    void stopSaysGoodbyeToEveryPeer();
    void aTakenPortIsReported();

private:
    std::unique_ptr<ChatListener> listener_;
    quint16 port_ = 0;
};

void ChatListenerTest::init() {
    listener_ = std::make_unique<ChatListener>();
    // Port 0 lets the system choose a free port, which port() then reports to the peers.
    QVERIFY(listener_->start(QHostAddress::LocalHost, 0));
    port_ = listener_->port();
}

void ChatListenerTest::cleanup() {
    // Resetting here gives every test its own listener, with no users or rooms left from the one
    // before.
    listener_.reset();
}

void ChatListenerTest::peersSignOnChatChangeRoomsAndExit() {
    auto bob = signOn(port_, "Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(
        bob->received().contains("<CURROOM:The Lobby><ADDN><1 >< ;U1=Bobby(3 );><END>"), kWait);
    auto al = signOn(port_, "Alan(12)");
    const QByteArray both = "<CURROOM:The Lobby><ADDN><2 >< ;U1=Bobby(3 );U2=Alan(12);><END>";
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains(both) && al->received().contains(both),
                             kWait);

    const QByteArray line = "<CURROOM:The Lobby><Bobby> hi  <END>";
    bob->send(line);
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains(line) && al->received().contains(line),
                             kWait);
    // chatViewer keeps the relayed line without its room header.
    QCOMPARE(listener_->state().chatViewer.back(), std::string("<Bobby> hi  <END>"));

    al->send("<GETROOMS:Alan(12)>");
    QTRY_VERIFY_WITH_TIMEOUT(al->received().contains("<GETROOMS:Alan(12)><1 >< ;R1=The Lobby;>"),
                             kWait);
    al->send("<NEWROOM:Games>Alan(12)");
    // Moving to Games sends the Lobby a shorter list and sends the new room's list as well; Bob,
    // still in the Lobby, receives both.
    const QByteArray moved = "<CURROOM:The Lobby><ADDN><1 >< ;U1=Bobby(3 );><END>"
                             "<CURROOM:Games><ADDN><1 >< ;U1=Alan(12);><END>";
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains(moved), kWait);
    bob->send("<ONLINE?Alan>Bobby");
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains("<ONLINE?Alan>Bobby<YES>"), kWait);

    al->send("<EXIT> Alan(12)");
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains("<vexhost> Alan has disconnected."), kWait);
    // Exiting frees the slot but keeps its place, so the list stays two long with an empty second
    // entry.
    QCOMPARE(listener_->state().userList(), (std::vector<std::string>{"Bobby(3 )", ""}));
}

void ChatListenerTest::relaysKeepOrderAndPauseWhileRequestsAreAnsweredAtOnce() {
    auto bob = signOn(port_, "Bobby(3 )");
    auto al = signOn(port_, "Alan(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(al->received().contains("U2=Alan(5 )"), kWait);
    al->clear();

    // When each line leaves the server, on the test's own clock.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> departures;
    // Logged chat lines carry no room header, so Bobby's lines are recognised by their speaker
    // prefix.
    connect(listener_.get(), &ChatListener::eventLogged, this, [&](const QString& line) {
        if (line.startsWith("<Bobby> ")) {
            departures << clock.elapsed();
        }
    });
    // The three lines arrive 100 ms apart, faster than the pacing, so the server must hold them
    // back.
    for (const char* text : {"one", "two", "three"}) {
        bob->send(QByteArray("<CURROOM:The Lobby><Bobby> ") + text + "  <END>");
        QTest::qWait(100);
    }
    // This request is sent after the chat lines are queued, yet its answer must reach Alan before
    // the first of them.
    al->send("<GETROOMS:Alan(5)>");
    QTRY_VERIFY_WITH_TIMEOUT(al->received().contains("<Bobby> three"), kWait);

    const QByteArray& stream = al->received();
    const auto answered = stream.indexOf("<GETROOMS:Alan(5)><1 >");
    QVERIFY2(answered >= 0 && answered < stream.indexOf("<Bobby> one"),
             "the room list waits for no chat line");
    QVERIFY(stream.indexOf("<Bobby> one") < stream.indexOf("<Bobby> two"));
    QVERIFY(stream.indexOf("<Bobby> two") < stream.indexOf("<Bobby> three"));
    // Both clocks count whole milliseconds, so allow for their rounding.
    QCOMPARE(departures.size(), 3);
    // Each departure comes at least about 500 ms after the previous one, and the first about 500
    // ms after the clock started. Three lines take roughly 1500 ms, well under the 4000 ms bound.
    QVERIFY(departures[0] >= 495);
    QVERIFY(departures[1] - departures[0] >= 495);
    QVERIFY(departures[2] - departures[1] >= 495);
    QVERIFY(departures[2] < 4000);
    // Each relayed line is recorded in chatViewer once.
    QCOMPARE(listener_->state().chatViewer.size(), std::size_t{3});
}

void ChatListenerTest::twoMessagesInOneWriteAreTwoMessages() {
    auto bob = signOn(port_, "Bobby(3 )");
    auto al = signOn(port_, "Alan(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(al->received().contains("U2=Alan(5 )"), kWait);
    al->clear();
    QStringList logged;
    // scope is the connection's context object, so the lambda that writes to these locals is
    // disconnected when this function returns.
    QObject scope;
    connect(listener_.get(), &ChatListener::eventLogged, &scope, [&](const QString& line) {
        if (line.startsWith("<Bobby>")) {
            logged << line;
        }
    });

    // Three messages arrive in one write. The listener must split them, answer the ONLINE? query
    // at once and pace the two chat lines.
    bob->send("<CURROOM:The Lobby><Bobby> one  <END><CURROOM:The Lobby><Bobby> two  <END>"
              "<ONLINE?Alan>Bobby");
    QTRY_VERIFY_WITH_TIMEOUT(al->received().contains("<Bobby> two"), kWait);
    QVERIFY(bob->received().contains("<ONLINE?Alan>Bobby<YES>"));
    // Each line is relayed on its own, half a second after the one before.
    QVERIFY(al->arrivalOf("<Bobby> two") - al->arrivalOf("<Bobby> one") >= 400);
    // The two lines are logged separately and once each, with nothing merged or repeated.
    QCOMPARE(logged, (QStringList{"<Bobby> one  <END>", "<Bobby> two  <END>"}));
}

void ChatListenerTest::aLongWriteIsReadToItsEnd() {
    auto flooder = signOn(port_, "Flooder(3 )");
    auto quiet = signOn(port_, "Quiet(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(quiet->received().contains("U2=Quiet(5 )"), kWait);
    // Far more than one wake-up reads from a connection: the rest is read later.
    const QByteArray flood = floodLines(400);
    // The query is the last part of the write, so its answer proves every earlier byte was read
    // and parsed.
    QVERIFY(flood.size() > 16 * 1024);
    flooder->send(flood + "<ONLINE?Quiet>Flooder");
    QTRY_VERIFY_WITH_TIMEOUT(flooder->received().contains("<ONLINE?Quiet>Flooder<YES>"), kWait);
}

void ChatListenerTest::aFlooderDelaysNobodyElse() {
    auto flooder = signOn(port_, "Flooder(3 )");
    auto quiet = signOn(port_, "Quiet(5 )");
    auto reader = signOn(port_, "Reader(7 )");
    QTRY_VERIFY_WITH_TIMEOUT(reader->received().contains("U3=Reader(7 )"), kWait);
    const QByteArray flood = floodLines(60);
    flooder->send(flood);
    // The short wait lets the flood reach the server first, so the quiet line is queued behind it
    // in time.
    QTest::qWait(50);
    const qint64 sent = reader->now();
    quiet->send("<CURROOM:The Lobby><Quiet> hello  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(reader->arrivalOf("<Quiet> hello") >= 0, kWait);
    // Sixty flood lines are queued ahead of it, yet the quiet line arrives within a second, so the
    // flood does not hold it back.
    QVERIFY2(reader->arrivalOf("<Quiet> hello") - sent < 1000,
             "a quiet user's line waits only its own pause");
    QTRY_VERIFY_WITH_TIMEOUT(
        flooder->received().contains(
            "<vexhost> message: your line was not sent: you are sending too fast  "),
        kWait);
    // The flooder is warned exactly once, not for each dropped line, and other users are not told.
    QCOMPARE(flooder->received().count("you are sending too fast"), 1);
    QVERIFY(!reader->received().contains("you are sending too fast"));

    // Thrown out, the flooder's waiting lines go unsaid, and the log holds one line
    // for the whole burst.
    QStringList events;
    QObject scope;
    connect(listener_.get(), &ChatListener::eventLogged, &scope,
            [&](const QString& line) { events << line; });
    const int relayedBefore = reader->received().count("<Flooder> flood");
    // The flooder signed on first and so holds slot 1. Kicking it must leave its queued lines
    // unsent, as the unchanged count after 1.2 seconds shows.
    listener_->kickSlot(1);
    QTest::qWait(1200);
    QCOMPARE(reader->received().count("<Flooder> flood"), relayedBefore);
    const QStringList drops = events.filter("too fast");
    QCOMPARE(drops.size(), 1);
    // The regex accepts 10 to 59 dropped lines, because how many were relayed or dropped before
    // the kick depends on timing.
    QVERIFY2(QRegularExpression("^dropped [1-5]\\d chat lines from slot 1: it sent too fast$")
                 .match(drops.front())
                 .hasMatch(),
             qPrintable(drops.front()));
}

void ChatListenerTest::aPeerThatNeverReadsIsClosed() {
    // Unspaced, the stuck peer's buffers fill at once; spaced, only after minutes.
    listener_->setMessageSpacing(std::chrono::milliseconds(0));
    auto bobby = signOn(port_, "Bobby(3 )");
    auto alan = signOn(port_, "Alan(5 )");
    QTcpSocket stuck;
    // Qt would read for it in the background; with a tiny buffer it stops as soon
    // as the buffer is full, like a peer that does not read.
    stuck.setReadBufferSize(16);
    stuck.connectToHost(QHostAddress::LocalHost, port_);
    QVERIFY(stuck.waitForConnected(kWait));
    // A plain socket is used so its tiny read buffer stays in effect; its text is still encoded
    // with encodeWire.
    const auto send = [&](const std::string& text) {
        stuck.write(QByteArray::fromStdString(tessel::protocol::encodeWire(text)));
    };
    send("<LOGIN> Stuck(1 )");
    QTRY_COMPARE_WITH_TIMEOUT(listener_->state().userList().size(), std::size_t{3}, kWait);
    QSignalSpy closedLogged(listener_.get(), &ChatListener::eventLogged);
    // The operator talks a lot; everyone reads it but the stuck peer.
    const QString text(70, 'x');
    // The loop stops once the stuck peer's slot is cleared, with 400000 lines of 70 bytes as an
    // upper bound. Processing events every 100 lines lets the listener write and notice the full
    // buffers.
    for (int i = 0; i < 400000 && listener_->state().userList()[2] == "Stuck(1 )"; ++i) {
        listener_->sendHostMessage(text);
        if (i % 100 == 0) {
            QCoreApplication::processEvents();
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(listener_->state().userList()[2], std::string(), kWait);
    bool told = false;
    for (const auto& event : closedLogged) {
        // Each spy entry is the argument list of one eventLogged call; any line saying the peer
        // does not read is enough.
        told = told || event.first().toString().contains("does not read");
    }
    QVERIFY(told);

    // The other users can still chat, and they were told the stuck peer left.
    bobby->send("<CURROOM:The Lobby><Bobby> still here  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(alan->received().contains("<Bobby> still here"), kWait);
    QVERIFY(alan->received().contains("<vexhost> Stuck has disconnected."));
}

void ChatListenerTest::aConnectionThatNeverSignsOnIsClosed() {
    // A listener built with a 300 ms limit. The peer that never logs in must be closed with the
    // goodbye text, while the one that logs in stays connected.
    ChatListener impatient(nullptr, std::chrono::milliseconds(300));
    QVERIFY(impatient.start(QHostAddress::LocalHost, 0));
    RawPeer idle(impatient.port());
    RawPeer prompt(impatient.port());
    QVERIFY(idle.waitConnected() && prompt.waitConnected());
    prompt.send("<LOGIN> Prompt(2 )");
    QTRY_COMPARE_WITH_TIMEOUT(idle.socket().state(), QAbstractSocket::UnconnectedState, kWait);
    QVERIFY(idle.received().endsWith("<Vorovaz> connection closed.  "));
    QCOMPARE(prompt.socket().state(), QAbstractSocket::ConnectedState);
    // The closed connection's address entry is cleared, while the second slot keeps 127.0.0.1.
    QCOMPARE(impatient.state().ipList(), (std::vector<std::string>{"", "127.0.0.1"}));
}

void ChatListenerTest::fortyNinePeopleWithLongNicknamesAreAllListed() {
    // Every peer comes from this machine.
    listener_->setMaxPerAddress(kSlotCount);
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Peers sign on one at a time, each waiting to see itself listed before moving to a room.
    for (int i = 1; i <= kSlotCount; ++i) {
        const QByteArray nickname = "Nickname" + QByteArray::number(i).rightJustified(2, '0');
        peers.push_back(signOn(port_, nickname + "(12)"));
        QTRY_VERIFY_WITH_TIMEOUT(peers.back()->received().contains("=" + nickname + "(12);"),
                                 kWait);
        // Rooms follow i % 3. i % 3 is 1 for i = 1, 4, and so on up to 49, which is 17 peers, and
        // the first peer is one of them.
        const QByteArray room = "Room " + QByteArray::number(i % 3);
        peers.back()->send("<NEWROOM:" + room + ">" + nickname + "(12)");
        QTRY_VERIFY_WITH_TIMEOUT(peers.back()->received().contains("<CURROOM:" + room + "><ADDN>"),
                                 kWait);
    }
    // Every slot is taken, and each holds a non-empty tag.
    QCOMPARE(listener_->state().userList().size(), std::size_t{kSlotCount});
    for (const auto& slot : listener_->state().connectionSlots) {
        QVERIFY(!slot.userTag.empty());
    }
    // Everyone in Room 1 reads a list with all of its 17 members.
    QTRY_VERIFY_WITH_TIMEOUT(peers.front()->received().contains("<CURROOM:Room 1><ADDN><17>"),
                             kWait);
}

void ChatListenerTest::aVanishedPeerCountsAsAnExit() {
    auto bob = signOn(port_, "Bobby(3 )");
    auto al = signOn(port_, "Alan(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains("U2=Alan(5 )"), kWait);
    QSignalSpy sounds(listener_.get(), &ChatListener::soundRequested);
    // abort() drops the connection with no EXIT message, yet the server must treat it as signing
    // off.
    al->socket().abort();
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains("<vexhost> Alan has disconnected."), kWait);
    QCOMPARE(listener_->state().userList(), (std::vector<std::string>{"Bobby(3 )", ""}));
    // Only Bobby remains in the first member string; Alan's departure removed him.
    QCOMPARE(listener_->state().memberStrings().front(), std::string(" Bobby(3 );"));
    QCOMPARE(sounds.count(), 1);
    // Exactly one disconnect sound is requested for the vanished peer.
    QCOMPARE(sounds.first().first().value<ServerSound>(), ServerSound::Disconnect);
}

void ChatListenerTest::junkChangesNothing() {
    auto bob = signOn(port_, "Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains("U1=Bobby(3 )"), kWait);
    RawPeer junk(port_);
    QVERIFY(junk.waitConnected());
    QByteArray bytes;
    for (int i = 0; i < 2000; ++i) {
        // The formula gives the same 2000 bytes on every run. Because 37 shares no factor with
        // 256, the sequence covers all 256 byte values.
        bytes.append(static_cast<char>((i * 37 + 11) % 256));
    }
    junk.sendRaw(bytes);
    // A connection that never logged in cannot make Bobby exit or move rooms by naming him.
    junk.send("<EXIT> Bobby(3 )");
    junk.send("<NEWROOM:Games>Bobby(3 )");
    QTest::qWait(300);
    QCOMPARE(listener_->state().userList(), (std::vector<std::string>{"Bobby(3 )", ""}));
    QCOMPARE(listener_->state().roomList(), std::vector<std::string>{"The Lobby"});

    auto al = signOn(port_, "Alan(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(al->received().contains("U2=Alan(5 )"), kWait);
}

void ChatListenerTest::nobodyListensBeforeSigningOn() {
    RawPeer eavesdropper(port_);
    QVERIFY(eavesdropper.waitConnected());
    auto carol = signOn(port_, "Carol(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(carol->received().contains("U1=Carol(3 )"), kWait);
    carol->send("<CURROOM:The Lobby><Carol> the vault code is 1234  <END>");
    listener_->sendHostMessage("hello all");
    eavesdropper.send("<ONLINE?Carol>Eve");
    eavesdropper.send("<GETROOMS:Eve(3)>");
    eavesdropper.send("<kick> Carol");
    QTRY_VERIFY_WITH_TIMEOUT(carol->received().contains("the vault code is 1234"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(carol->received().contains("hello all"), kWait);
    QTest::qWait(200);
    // Before logging in, a connection gets no relayed chat, no host messages and no answers to
    // queries, and its kick has no effect.
    QCOMPARE(eavesdropper.received(), QByteArray());
    QVERIFY(!carol->received().contains("has been kicked"));
    // Carol holds the second slot, because the eavesdropper's connection took the first.
    QCOMPARE(listener_->state().userList(), (std::vector<std::string>{"", "Carol(3 )"}));

    // A signed-on user asking to kick is refused as well.
    carol->send("<kick> Carol");
    QTest::qWait(200);
    QVERIFY(!carol->received().contains("has been kicked"));
}

void ChatListenerTest::aFloodOfRefusedMessagesIsLoggedAsOneRun() {
    QStringList events;
    QObject scope;
    connect(listener_.get(), &ChatListener::eventLogged, &scope,
            [&](const QString& line) { events << line; });
    RawPeer flooder(port_);
    QVERIFY(flooder.waitConnected());
    QByteArray ends;
    // 20000 bare END markers make 20000 empty messages from a connection that has not logged in.
    // The log must not grow a line for each.
    for (int i = 0; i < 20000; ++i) {
        ends += "<END>";
    }
    flooder.send(ends);
    // A line break and an escape in what is logged are written as escapes.
    flooder.send("<LOGIN> Ev\nil\x1b[2J(3 )");
    // Individual refusals are capped: at most four lines mention refusing a message from slot 1,
    // and one line sums up the rest.
    QTRY_VERIFY_WITH_TIMEOUT(events.filter("more messages from slot 1").size() == 1, kWait);
    const QStringList refused = events.filter("refused").filter("slot 1");
    QVERIFY2(refused.size() <= 4, qPrintable(refused.join("\n")));
    QVERIFY(refused.first().startsWith("refused a message from slot 1: "));
    const QStringList login = events.filter("refused the login");
    QCOMPARE(login.size(), 1);
    // The logged tag shows the newline and escape as backslash sequences, and the loop below
    // checks that no raw newline or escape character reaches any log line.
    QVERIFY2(login.first().contains("Ev\\nil\\x1b[2J(3 )"), qPrintable(login.first()));
    for (const QString& line : events) {
        QVERIFY(!line.contains('\n') && !line.contains(QChar(0x1b)));
    }
}

void ChatListenerTest::theNinthConnectionFromOneAddressIsToldWhy() {
    std::vector<std::unique_ptr<RawPeer>> peers;
    // The refusal text below shows the default limit is 8 connections; all of these come from
    // 127.0.0.1.
    for (int i = 0; i < ChatRouter::kDefaultMaxPerAddress; ++i) {
        peers.push_back(std::make_unique<RawPeer>(port_));
        QVERIFY(peers.back()->waitConnected());
    }
    QStringList refusals;
    QObject scope;
    connect(listener_.get(), &ChatListener::eventLogged, &scope, [&](const QString& line) {
        if (line.startsWith("refused")) {
            refusals << line;
        }
    });
    RawPeer ninth(port_);
    QVERIFY(ninth.waitConnected());
    // The ninth peer receives the reason, then the closing text, and then its connection is
    // closed.
    QTRY_COMPARE_WITH_TIMEOUT(ninth.received(),
                              QByteArray("<vexhost> message: Too many connections from your "
                                         "address.  <Vorovaz> connection closed.  "),
                              kWait);
    QTRY_COMPARE_WITH_TIMEOUT(ninth.socket().state(), QAbstractSocket::UnconnectedState, kWait);
    // Each in a read of its own, as an older client takes one read as one message.
    QCOMPARE(ninth.reads().front().second,
             QByteArray("<vexhost> message: Too many connections from your address.  "));
    // A storm of them is one line and a count, not a line each.
    for (int i = 0; i < 5; ++i) {
        // Each extra connection is closed at once; the five refusals are logged as one summary
        // line.
        RawPeer more(port_);
        QTRY_COMPARE_WITH_TIMEOUT(more.socket().state(), QAbstractSocket::UnconnectedState, kWait);
    }
    QTRY_COMPARE_WITH_TIMEOUT(refusals.size(), 2, kWait);
    QCOMPARE(refusals, (QStringList{"refused connection from 127.0.0.1: it has 8 connections open "
                                    "already",
                                    "refused 5 more connections"}));
}

void ChatListenerTest::keepsAcceptingAfterManyConnections_data() {
    QTest::addColumn<bool>("signsOff");
    QTest::newRow("each peer goes") << false;
    // The server closes each: its slot and its count for the address come back.
    QTest::newRow("each peer signs off") << true;
}

void ChatListenerTest::keepsAcceptingAfterManyConnections() {
    QFETCH(bool, signsOff);
    // Three times kSlotCount connections, each gone before the next, would run out if any slot or
    // per-address count were not given back.
    for (int i = 0; i < 3 * kSlotCount; ++i) {
        RawPeer peer(port_);
        QVERIFY(peer.waitConnected());
        peer.send("<LOGIN> Guest(1 )");
        QTRY_VERIFY2_WITH_TIMEOUT(peer.received().contains("U1=Guest(1 )"),
                                  peer.received().constData(), kWait);
        if (signsOff) {
            peer.send("<EXIT> Guest(1 )");
            QTRY_COMPARE_WITH_TIMEOUT(peer.socket().state(), QAbstractSocket::UnconnectedState,
                                      kWait);
        } else {
            peer.socket().disconnectFromHost();
        }
        // Waiting until no connection remains makes each new peer the only one, so it always
        // appears as U1.
        QTRY_VERIFY_WITH_TIMEOUT(!listener_->hasConnections(), kWait);
    }
    auto last = signOn(port_, "Last(2 )");
    QTRY_VERIFY_WITH_TIMEOUT(last->received().contains("<ADDN><1 >< ;U1=Last(2 );>"), kWait);
    // Only the last peer's address remains held.
    QCOMPARE(listener_->state().ipList().size(), std::size_t{1});
}

void ChatListenerTest::stopSaysGoodbyeToEveryPeer() {
    auto bob = signOn(port_, "Bobby(3 )");
    RawPeer quiet(port_);
    QVERIFY(quiet.waitConnected());
    QTRY_VERIFY_WITH_TIMEOUT(listener_->state().ipList().size() == 2, kWait);
    // stop() must send every peer, logged in or not, the closing text and then close it, leaving
    // no addresses held.
    listener_->stop();
    for (RawPeer* peer : {bob.get(), &quiet}) {
        QTRY_VERIFY_WITH_TIMEOUT(peer->received().endsWith("<Vorovaz> connection closed.  "),
                                 kWait);
        QTRY_COMPARE_WITH_TIMEOUT(peer->socket().state(), QAbstractSocket::UnconnectedState, kWait);
    }
    QVERIFY(!listener_->isServing());
    QVERIFY(listener_->state().ipList().empty());
}

void ChatListenerTest::aTakenPortIsReported() {
    ChatListener second;
    // The fixture's listener already holds this port, so start fails, errorString gives a reason,
    // and nothing is served.
    QVERIFY(!second.start(QHostAddress::LocalHost, port_));
    QVERIFY(!second.errorString().isEmpty());
    QVERIFY(!second.isServing());
}

QTEST_GUILESS_MAIN(ChatListenerTest)
#include "tst_chat_listener.moc"
