#include "protocol/message_split.h"
#include "server/net/chat_listener.h"
#include "server/net/tls_identity.h"
#include "tests/support/raw_peer.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tessel::server;

namespace {

constexpr int kWait = 5000;

// The chat messages of one read of a peer, as a peer that takes each read whole sees them.
int messagesIn(const QByteArray& read) {
    return static_cast<int>(read.count("<END>") + read.count("<vexhost> message:"));
}

} // namespace

// What each kind of peer reads: an older peer, which takes one read of 512
// bytes as one message, on the plain port; our own client on the TLS port.
class WhatPeersReadTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void linesSaidTogetherReachAPlainPeerOneReadEach();
    void aLongLineReachesOlderPeersInPiecesAndOurOwnWhole();
    void aBurstReachesOurClientAsEveryMessageInOrder();
    void theWelcomeLineComesInAReadOfItsOwn();
    void aKickedOlderPeerReadsEveryLastMessageAlone();
    void aRefusedTlsConnectionIsToldWhyAndLetGo();
    void aTlsPeerThatNeverReadsIsClosed();
    void aRefusedLineIsToldToItsSender_data();
    void aRefusedLineIsToldToItsSender();
    void whatFollowsABadStartIsStillRead_data();
    void whatFollowsABadStartIsStillRead();

private:
    std::unique_ptr<RawPeer> signOn(const QByteArray& tag,
                                    RawPeer::Security security = RawPeer::Security::Plain);

    QTemporaryDir home_;
    std::unique_ptr<ChatListener> listener_;
};

void WhatPeersReadTest::init() {
    listener_ = std::make_unique<ChatListener>();
    QVERIFY(listener_->start(QHostAddress::LocalHost, 0));
    const auto identity = keptTlsIdentity(home_.path(), "localhost");
    QVERIFY(std::holds_alternative<TlsIdentity>(identity));
    QVERIFY(listener_->startTls({QHostAddress::LocalHost}, 0, std::get<TlsIdentity>(identity)));
}

void WhatPeersReadTest::cleanup() {
    listener_.reset();
}

std::unique_ptr<RawPeer> WhatPeersReadTest::signOn(const QByteArray& tag,
                                                   RawPeer::Security security) {
    const quint16 port =
        security == RawPeer::Security::Tls ? listener_->tlsPort() : listener_->port();
    auto peer = std::make_unique<RawPeer>(port, QHostAddress::LocalHost, security);
    // The server runs on this thread: its side of the handshake needs the event loop.
    (void)QTest::qWaitFor(
        [&] {
            return security == RawPeer::Security::Tls
                       ? peer->socket().isEncrypted()
                       : peer->socket().state() == QAbstractSocket::ConnectedState;
        },
        kWait);
    peer->send("<LOGIN> " + tag);
    const QByteArray nickname = tag.left(tag.indexOf('('));
    (void)QTest::qWaitFor(
        [&] { return listener_->state().slotOfNickname(nickname.toStdString()) != 0; }, kWait);
    return peer;
}

void WhatPeersReadTest::linesSaidTogetherReachAPlainPeerOneReadEach() {
    // Spaced widely, so the two kinds of peer differ beyond any doubt.
    listener_->setMessageSpacing(std::chrono::milliseconds(250));
    auto older = signOn("Older(1 )");
    auto ours = signOn("Ours(2 )", RawPeer::Security::Tls);
    std::vector<std::unique_ptr<RawPeer>> speakers;
    for (int i = 1; i <= 5; ++i) {
        speakers.push_back(signOn("Speaker" + QByteArray::number(i) + "(3 )"));
    }
    QTest::qWait(1500);
    older->clear();
    ours->clear();
    for (int i = 1; i <= 5; ++i) {
        speakers[static_cast<std::size_t>(i - 1)]->send("<CURROOM:The Lobby><Speaker" +
                                                        QByteArray::number(i) + "> line " +
                                                        QByteArray::number(i) + "  <END>");
    }
    QTRY_COMPARE_WITH_TIMEOUT(older->received().count("<END>"), 5, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(ours->received().count("<END>"), 5, kWait);
    for (const auto& read : older->reads()) {
        QCOMPARE(messagesIn(read.second), 1);
    }
    const auto spread = [](const RawPeer& peer) {
        return peer.arrivalOf("line 5") - peer.arrivalOf("line 1");
    };
    QVERIFY2(std::abs(spread(*older)) >= 4 * 250 - 20, qPrintable(QString::number(spread(*older))));
    QVERIFY2(std::abs(spread(*ours)) < 250, qPrintable(QString::number(spread(*ours))));
}

void WhatPeersReadTest::aBurstReachesOurClientAsEveryMessageInOrder() {
    // Everyone answers in the same instant: over TLS the lines due together go
    // out together, and our client, which splits what it reads, must find each
    // of them, in the order an older peer reads them one by one.
    // As many as one address may connect.
    constexpr int kSpeakers = 6;
    auto older = signOn("Older(1 )");
    auto ours = signOn("Ours(2 )", RawPeer::Security::Tls);
    std::vector<std::unique_ptr<RawPeer>> speakers;
    for (int i = 1; i <= kSpeakers; ++i) {
        speakers.push_back(signOn("Speaker" + QByteArray::number(i) + "(3 )"));
    }
    QTest::qWait(600);
    older->clear();
    ours->clear();
    for (int i = 1; i <= kSpeakers; ++i) {
        const QByteArray name = "Speaker" + QByteArray::number(i);
        speakers[static_cast<std::size_t>(i - 1)]->send("<CURROOM:The Lobby><" + name + "> ha " +
                                                        name + "  <END>");
    }
    QTRY_COMPARE_WITH_TIMEOUT(older->received().count("<END>"), kSpeakers, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(ours->received().count("<END>"), kSpeakers, kWait);

    // A slow test machine may read two of the older peer's messages at once, so
    // its reads are split the same way; they came a read each (the test above).
    const auto messagesOf = [](const RawPeer& peer) {
        QList<QByteArray> messages;
        tessel::protocol::MessageReader reader;
        for (const auto& [at, read] : peer.reads()) {
            for (const auto& message : reader.feed(read.toStdString())) {
                messages.append(QByteArray::fromStdString(message));
            }
        }
        return reader.hasUnfinished() ? QList<QByteArray>{} : messages;
    };
    const QList<QByteArray> heardByOurs = messagesOf(*ours);
    QCOMPARE(heardByOurs.size(), kSpeakers);
    QCOMPARE(heardByOurs, messagesOf(*older));
}

void WhatPeersReadTest::aLongLineReachesOlderPeersInPiecesAndOurOwnWhole() {
    auto older = signOn("Older(1 )");
    auto ours = signOn("Ours(2 )", RawPeer::Security::Tls);
    auto speaker = signOn("Speaker(3 )");
    QByteArray text;
    for (int i = 0; i < 100; ++i) {
        text += "word" + QByteArray::number(i % 10) + "ab ";
    }
    text = text.trimmed();
    QCOMPARE(text.size(), 799);
    const QByteArray line = "<CURROOM:The Lobby><Speaker> " + text + "  <END>";
    // Cut by the network into two writes.
    speaker->send(line.left(300));
    QTest::qWait(60);
    speaker->send(line.mid(300));

    QTRY_VERIFY_WITH_TIMEOUT(ours->received().contains(line), kWait);
    QCOMPARE(ours->received().count("<Speaker>"), 1);

    QTRY_VERIFY_WITH_TIMEOUT(older->received().contains(text.right(20) + "  <END>"), kWait);
    QByteArray joined;
    int pieces = 0;
    for (const auto& read : older->reads()) {
        if (!read.second.contains("<Speaker>")) {
            continue;
        }
        ++pieces;
        QVERIFY2(read.second.size() <= 511, read.second.constData());
        QVERIFY(read.second.startsWith("<CURROOM:The Lobby><Speaker> "));
        QVERIFY(read.second.endsWith("  <END>"));
        joined += read.second.mid(29, read.second.size() - 29 - 7) + " ";
    }
    QCOMPARE(pieces, 2);
    QCOMPARE(joined.trimmed(), text);
}

void WhatPeersReadTest::theWelcomeLineComesInAReadOfItsOwn() {
    listener_->setWelcome("Welcome to the office chat");
    auto older = signOn("Older(1 )");
    QTRY_VERIFY_WITH_TIMEOUT(older->received().contains("Welcome to the office chat"), kWait);
    QCOMPARE(older->reads().size(), std::size_t{2});
    QVERIFY(older->reads()[0].second.contains("<ADDN>"));
    QCOMPARE(older->reads()[1].second,
             QByteArray("<vexhost> message: Welcome to the office chat  "));
    QVERIFY(older->reads()[1].first - older->reads()[0].first >= 90);
}

void WhatPeersReadTest::aKickedOlderPeerReadsEveryLastMessageAlone() {
    listener_->setMessageSpacing(std::chrono::milliseconds(150));
    auto older = signOn("Older(1 )");
    QTest::qWait(500);
    older->clear();
    // Two host messages, then the kick: three messages owed at once.
    listener_->sendHostMessage("first");
    listener_->sendHostMessage("second");
    listener_->kickSlot(listener_->state().slotOfNickname("Older"));
    // The slot is free at once; the connection stays until it has said it all.
    QCOMPARE(listener_->state().slotOfNickname("Older"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(older->socket().state() == QAbstractSocket::UnconnectedState, kWait);
    QByteArrayList reads;
    for (const auto& read : older->reads()) {
        reads << read.second;
    }
    QCOMPARE(reads, (QByteArrayList{"<vexhost> message: first  ", "<vexhost> message: second  ",
                                    "<vexhost> Older has been kicked."}));
    for (std::size_t i = 1; i < older->reads().size(); ++i) {
        QVERIFY(older->reads()[i].first - older->reads()[i - 1].first >= 140);
    }
}

void WhatPeersReadTest::aRefusedTlsConnectionIsToldWhyAndLetGo() {
    listener_->setMaxPerAddress(1);
    auto first = signOn("First(1 )", RawPeer::Security::Tls);
    // One more from the same address finishes its handshake and hears why at once.
    RawPeer second(listener_->tlsPort(), QHostAddress::LocalHost, RawPeer::Security::Tls);
    QTRY_VERIFY_WITH_TIMEOUT(
        second.received().contains("<vexhost> message: Too many connections from your address."),
        2000);
    // Many that never begin their handshake are let go within seconds, not held
    // for the whole handshake limit each.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    // Fewer than the listening backlog, so the system itself holds none back.
    for (int i = 0; i < 8; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, listener_->tlsPort());
        silent.push_back(std::move(socket));
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(silent.begin(), silent.end(),
                                         [](const auto& socket) {
                                             return socket->state() ==
                                                    QAbstractSocket::UnconnectedState;
                                         }),
                             static_cast<int>(ChatListener::kRefusedHandshakeLimit.count()) + 1500);
    QCOMPARE(listener_->state().userList().size(), std::size_t{1});
}

void WhatPeersReadTest::aTlsPeerThatNeverReadsIsClosed() {
    auto reader = signOn("Reader(1 )", RawPeer::Security::Tls);
    auto older = signOn("Older(3 )");
    // Qt would read for it in the background; with a tiny buffer it stops at once.
    RawPeer stuck(listener_->tlsPort(), QHostAddress::LocalHost, RawPeer::Security::Tls);
    stuck.socket().setReadBufferSize(16);
    QTRY_VERIFY_WITH_TIMEOUT(stuck.socket().isEncrypted(), kWait);
    stuck.send("<LOGIN> Stuck(2 )");
    QTRY_VERIFY_WITH_TIMEOUT(listener_->state().slotOfNickname("Stuck") != 0, kWait);
    const QString text(70, 'x');
    for (int i = 0; i < 400000 && listener_->state().slotOfNickname("Stuck") != 0; ++i) {
        listener_->sendHostMessage(text);
        if (i % 100 == 0) {
            QCoreApplication::processEvents();
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(listener_->state().slotOfNickname("Stuck"), 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(reader->received().contains("<vexhost> Stuck has disconnected."),
                             kWait);
    // The older peer could not take the flood at its spacing: what did not fit
    // was dropped, it is told so, and every read it got holds one message.
    QTRY_VERIFY_WITH_TIMEOUT(
        older->received().contains("messages were not sent to you: too many came at once"), kWait);
    for (const auto& [at, read] : older->reads()) {
        QVERIFY(read.count("<vexhost>") <= 1);
    }
}

void WhatPeersReadTest::aRefusedLineIsToldToItsSender_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("told");
    QTest::newRow("a line break") << QByteArray("<CURROOM:The Lobby><Teller> a\nb  <END>")
                                  << QByteArray("it holds a line break");
    QTest::newRow("another room") << QByteArray("<CURROOM:Games><Teller> hi  <END>")
                                  << QByteArray(
                                         "it names the room Games, but you are in The Lobby");
    QTest::newRow("far too long") << "<CURROOM:The Lobby><Teller> " + QByteArray(5000, 'x') +
                                         "  <END>"
                                  << QByteArray("it is longer than 1023 characters");
}

void WhatPeersReadTest::aRefusedLineIsToldToItsSender() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, told);
    auto teller = signOn("Teller(1 )");
    auto other = signOn("Other(2 )");
    teller->send(sent);
    const QByteArray expected = "<vexhost> message: your line was not sent: " + told + "  ";
    QTRY_VERIFY2_WITH_TIMEOUT(teller->received().contains(expected),
                              teller->received().right(300).constData(), kWait);
    QVERIFY(!other->received().contains("your line was not sent"));
}

void WhatPeersReadTest::whatFollowsABadStartIsStillRead_data() {
    QTest::addColumn<QByteArray>("badStart");
    QTest::addColumn<QByteArray>("told");
    QTest::newRow("a zero byte") << QByteArray(1, '\0') << QByteArray("your line was not sent: ");
    QTest::newRow("a line without its end marker")
        << QByteArray::fromStdString(
               tessel::protocol::encodeWire("<CURROOM:The Lobby><Teller> cut a\nb"))
        << QByteArray("your line was not sent: ");
}

void WhatPeersReadTest::whatFollowsABadStartIsStillRead() {
    QFETCH(QByteArray, badStart);
    QFETCH(QByteArray, told);
    auto teller = signOn("Teller(1 )");
    auto other = signOn("Other(2 )");
    const QByteArray honest = QByteArray::fromStdString(
        tessel::protocol::encodeWire("<CURROOM:The Lobby><Teller> honest  <END>"));
    // In one read, and in two.
    teller->sendRaw(badStart + honest);
    QTRY_VERIFY_WITH_TIMEOUT(other->received().count("<Teller> honest  <END>") == 1, kWait);
    teller->socket().flush();
    QTest::qWait(50);
    teller->sendRaw(badStart);
    teller->socket().flush();
    QTest::qWait(50);
    teller->sendRaw(honest);
    QTRY_VERIFY_WITH_TIMEOUT(other->received().count("<Teller> honest  <END>") == 2, kWait);
    QVERIFY2(teller->received().contains(told), teller->received().right(300).constData());
    QVERIFY(!other->received().contains("cut a"));
}

QTEST_GUILESS_MAIN(WhatPeersReadTest)
#include "tst_what_peers_read.moc"
