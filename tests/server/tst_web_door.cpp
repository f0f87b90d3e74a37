/*
 * Tests the browser-facing WebDoor by starting a fresh door on a random loopback port before each
 * test, with a 500 ms request limit, and recording every Connection it hands over. Most checks
 * send raw bytes through a plain QTcpSocket and inspect the status line and head. WebSocket checks
 * use QWebSocket with a chosen origin. Data-driven rows cover paths, origins and Host values;
 * placeholders in the rows are filled in once the port is known. Two tests build their own door or
 * their own timers, because they depend on how long the door holds a connection.
 */
#include "server/net/connection.h"
#include "server/net/web/web_door.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <memory>

using tessel::server::Connection;
using tessel::server::WebDoor;

// The browser's way in serves the page's own files and nothing else, with the
// headers that keep other sites out, opens a WebSocket only for the page's own
// origin, and holds nothing without end: a long head, a large frame, a slow
// request are refused or closed.
class WebDoorTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlyThePagesFilesAreServed_data();
    void onlyThePagesFilesAreServed();
    void aHeadAsksForNoBodyAndOtherMethodsAreRefused();
    void aLongHeadIsRefused();
    void aWebSocketOpensOnlyFromThePage_data();
    void aWebSocketOpensOnlyFromThePage();
    void aLargeFrameIsRefused();
    void aSlowRequestIsClosed();
    void fewConnectionsWaitAtOnce();
    void onlyThisServersNamesAreAnswered_data();
    void onlyThisServersNamesAreAnswered();
    void oneLimitRunsFromTheAccept();

private:
    // The whole answer to request, read until the door closes the connection.
    QByteArray ask(const QByteArray& request);
    // The page's own origin is scheme, loopback address and the port the door actually got. An
    // origin that differs only in port is a different origin and is refused.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(door_->port()); }
    QUrl chatUrl() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/chat").arg(door_->port()));
    }

    std::unique_ptr<WebDoor> door_;
    // QPointer entries turn null if the door deletes a Connection. The tests only read the size,
    // or read the first entry right after it arrives.
    QList<QPointer<Connection>> arrived_;
};

void WebDoorTest::init() {
    arrived_.clear();
    // The door has no parent because the unique_ptr owns it. The 500 ms limit is what
    // aSlowRequestIsClosed and oneLimitRunsFromTheAccept measure against.
    door_ = std::make_unique<WebDoor>(nullptr, std::chrono::milliseconds(500));
    connect(door_.get(), &WebDoor::connectionArrived, this,
            [this](Connection* connection) { arrived_.append(connection); });
    // Port 0 lets the system choose a free port; door_->port() reports it afterwards.
    QVERIFY(door_->listen(QHostAddress::LocalHost, 0));
}

void WebDoorTest::cleanup() {
    // Destroying the door after every row means each row starts with a new listener and an empty
    // arrived_ list.
    door_.reset();
}

QByteArray WebDoorTest::ask(const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, door_->port());
    // An empty answer makes every startsWith check fail.
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    socket.write(request);
    QByteArray answer;
    // qWaitFor runs the event loop between polls, so bytes are gathered while waiting. It returns
    // true only once the door has closed the connection.
    const bool closed = QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    // The sentinel starts with no status line, so the caller's check fails and shows it.
    return closed ? answer + socket.readAll() : QByteArray("(the door never closed)");
}

void WebDoorTest::onlyThePagesFilesAreServed_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("type");

    QTest::newRow("the page") << QByteArray("/") << QByteArray("200") << QByteArray("text/html");
    QTest::newRow("the page, with a query")
        << QByteArray("/index.html?x=1") << QByteArray("200") << QByteArray("text/html");
    QTest::newRow("the script") << QByteArray("/chat.js") << QByteArray("200")
                                << QByteArray("text/javascript");
    QTest::newRow("a character") << QByteArray("/characters/20.png") << QByteArray("200")
                                 << QByteArray("image/png");
    QTest::newRow("no such character")
        << QByteArray("/characters/21.png") << QByteArray("404") << QByteArray("text/plain");
    // A leading zero is a second spelling of the same number; only the one spelling is served.
    QTest::newRow("a character named twice")
        << QByteArray("/characters/020.png") << QByteArray("404") << QByteArray("text/plain");
    QTest::newRow("up the tree") << QByteArray("/../../etc/passwd") << QByteArray("404")
                                 << QByteArray("text/plain");
    // Escaped dots must not be decoded into a climb out of the served files.
    QTest::newRow("up the tree, escaped")
        << QByteArray("/%2e%2e/%2e%2e/etc/passwd") << QByteArray("404") << QByteArray("text/plain");
    QTest::newRow("the chat without an upgrade")
        << QByteArray("/chat") << QByteArray("404") << QByteArray("text/plain");
}

void WebDoorTest::onlyThePagesFilesAreServed() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, type);
    const QByteArray answer = ask("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(80).constData());
    // The head ends at the first blank line; the body starts 4 bytes after that.
    const qsizetype end = answer.indexOf("\r\n\r\n");
    const QByteArray head = answer.left(end);
    QVERIFY(head.contains("Content-Type: " + type));
    QVERIFY(head.contains("Content-Security-Policy: default-src 'none'; script-src 'self'"));
    QVERIFY(head.contains("X-Content-Type-Options: nosniff"));
    QVERIFY(head.contains("Cache-Control: no-store"));
    // 16 is the length of "Content-Length: ". The value runs to the next carriage return, so
    // "Content-Length: 123\r" gives 123.
    const qsizetype length =
        head.mid(head.indexOf("Content-Length: ") + 16).split('\r')[0].toLongLong();
    // The bytes after the head must equal the announced length, with nothing extra before the
    // close.
    QCOMPARE(answer.size() - end - 4, length);
}

void WebDoorTest::aHeadAsksForNoBodyAndOtherMethodsAreRefused() {
    const QByteArray head = ask("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(head.startsWith("HTTP/1.1 200"));
    // The answer stops at the blank line: a HEAD gets the head and no body.
    QVERIFY(head.endsWith("\r\n\r\n"));
    QVERIFY(ask("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").startsWith("HTTP/1.1 405"));
    QVERIFY(ask("this is no request\r\n\r\n").startsWith("HTTP/1.1 400"));
}

void WebDoorTest::aLongHeadIsRefused() {
    const QByteArray answer =
        ask("GET / HTTP/1.1\r\nX-Filler: " + QByteArray(WebDoor::kMaxHead, 'x') + "\r\n\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 431"), answer.left(80).constData());
}

void WebDoorTest::aWebSocketOpensOnlyFromThePage_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("opens");
    QTest::newRow("the page") << QStringLiteral("page") << true;
    QTest::newRow("another site") << QStringLiteral("http://elsewhere.example") << false;
    QTest::newRow("the page's host on another port")
        << QStringLiteral("http://127.0.0.1:1") << false;
    QTest::newRow("no origin") << QString() << false;
}

void WebDoorTest::aWebSocketOpensOnlyFromThePage() {
    QFETCH(QString, from);
    QFETCH(bool, opens);
    // The door's own origin depends on the port chosen in init, so the data rows carry the word
    // page instead.
    QWebSocket client(from == QStringLiteral("page") ? origin() : from);
    bool failed = false;
    // The error signal ends the wait below on a refusal as well as on an open.
    connect(&client, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [&] { failed = true; });
    client.open(chatUrl());
    QTRY_VERIFY(failed || client.state() == QAbstractSocket::ConnectedState);
    QCOMPARE(client.state() == QAbstractSocket::ConnectedState, opens);
    // QTRY waits for a hand-over that may come after the client sees the open. For a refusal, a
    // count of 0 passes at the first check.
    QTRY_COMPARE(arrived_.size(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(arrived_[0]->kind(), Connection::Kind::Web);
        QCOMPARE(arrived_[0]->peerAddress(), QHostAddress(QHostAddress::LocalHost));
    }
}

void WebDoorTest::aLargeFrameIsRefused() {
    QWebSocket client(origin());
    client.open(chatUrl());
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(arrived_.size(), 1);
    // A 20 KiB text message must end the connection with the too-much-data close code and a
    // reason.
    client.sendTextMessage(QString(20 * 1024, QLatin1Char('x')));
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QVERIFY(!client.closeReason().isEmpty());
}

void WebDoorTest::aSlowRequestIsClosed() {
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, door_->port());
    QVERIFY(silent.waitForConnected(5000));
    // The request line never ends its head, so only the 500 ms limit can close the socket. Nothing
    // is handed over.
    silent.write("GET / HTTP/1.1\r\n");
    // An upgrade that never ends its head is no different.
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(arrived_.isEmpty());
}

void WebDoorTest::fewConnectionsWaitAtOnce() {
    WebDoor door; // waits the full time for each request
    QVERIFY(door.listen(QHostAddress::LocalHost, 0));
    const auto openOne = [&door] {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, door.port());
        return socket;
    };
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    // Each socket stays connected without sending, so each one is pending from the same loopback
    // address.
    for (int i = 0; i < WebDoor::kMaxPendingPerAddress; ++i) {
        waiting.push_back(openOne());
        QVERIFY(waiting.back()->waitForConnected(5000));
    }
    // One more from the same address is closed at once, not held.
    auto oneTooMany = openOne();
    QTRY_COMPARE(oneTooMany->state(), QAbstractSocket::UnconnectedState);
    for (const auto& socket : waiting) {
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    }
    // When one of them goes, there is room again.
    waiting.front()->abort();
    // The pause gives the door time to see the abort and free the place.
    QTest::qWait(100);
    auto again = openOne();
    QVERIFY(again->waitForConnected(5000));
    again->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // readAll sits inside the condition, so each retry adds to answer until the head is complete.
    QTRY_VERIFY((answer += again->readAll()).contains("\r\n\r\n"));
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(60).constData());
}

void WebDoorTest::onlyThisServersNamesAreAnswered_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("answered");
    // %port and %machine are replaced in the test body, because the port and machine name are
    // known only at run time.
    QTest::newRow("its address") << QByteArray("127.0.0.1:%port") << true;
    QTest::newRow("its address, no port") << QByteArray("127.0.0.1") << true;
    QTest::newRow("localhost") << QByteArray("LocalHost:%port") << true;
    QTest::newRow("localhost, rooted") << QByteArray("localhost.") << true;
    QTest::newRow("this machine's name") << QByteArray("%machine") << true;
    QTest::newRow("a name the operator added") << QByteArray("Chat.Example.org:%port") << true;
    QTest::newRow("a rebound name") << QByteArray("evil.example:%port") << false;
    // An added name matches whole, not as a suffix.
    QTest::newRow("a name that ends in an added one") << QByteArray("x.chat.example.org") << false;
    QTest::newRow("an address it does not listen on") << QByteArray("[::1]:%port") << false;
    QTest::newRow("another address") << QByteArray("10.1.2.3") << false;
    QTest::newRow("a port that is no number") << QByteArray("127.0.0.1:x") << false;
    QTest::newRow("an address with a user") << QByteArray("evil@127.0.0.1") << false;
    // An empty value sends no Host line at all.
    QTest::newRow("no host") << QByteArray() << false;
}

void WebDoorTest::onlyThisServersNamesAreAnswered() {
    QFETCH(QByteArray, host);
    QFETCH(bool, answered);
    // The rows expect case and a trailing dot to be ignored: LocalHost, localhost.,
    // Chat.Example.org.
    door_->setHostNames({QStringLiteral("chat.example.org")});
    host.replace("%port", QByteArray::number(door_->port()));
    host.replace("%machine", QHostInfo::localHostName().toUtf8());
    const QByteArray hostLine = host.isEmpty() ? QByteArray() : "Host: " + host + "\r\n";
    const QByteArray page = ask("GET / HTTP/1.1\r\n" + hostLine + "\r\n");
    QVERIFY2(page.startsWith(answered ? "HTTP/1.1 200" : "HTTP/1.1 403"), page.left(80).data());

    // The upgrade too, even when the page under that name gives its own origin.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, door_->port());
    QVERIFY(client.waitForConnected(5000));
    // The origin is built from the same host, so a refused row fails on the Host name and not on
    // an origin mismatch. The key is fixed.
    client.write(
        "GET /chat HTTP/1.1\r\n" + hostLine + "Origin: http://" + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray upgrade;
    QTRY_VERIFY((upgrade += client.readAll()).contains("\r\n\r\n"));
    if (answered) {
        QVERIFY2(upgrade.startsWith("HTTP/1.1 101"), upgrade.left(80).data());
        QTRY_COMPARE(arrived_.size(), 1);
    } else {
        QVERIFY2(upgrade.startsWith("HTTP/1.1 403"), upgrade.left(80).data());
        // The short wait gives a wrongly accepted connection time to show up in arrived_.
        QTest::qWait(50);
        QVERIFY(arrived_.isEmpty());
    }
}

void WebDoorTest::oneLimitRunsFromTheAccept() {
    // The door's limit is 500 ms: a request begun late does not get 500 ms more.
    QTcpSocket late;
    QElapsedTimer since;
    late.connectToHost(QHostAddress::LocalHost, door_->port());
    QVERIFY(late.waitForConnected(5000));
    since.start();
    // The connection sits idle for 400 ms after the accept, then sends an unfinished line. Closing
    // before 850 ms shows the 500 ms limit was counted from the accept; a restart at the first
    // bytes would close near 900 ms.
    QTest::qWait(400);
    late.write("GET / HTTP/1.1\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(late.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY2(since.elapsed() < 850, qPrintable(QString::number(since.elapsed())));

    // An upgrade whose head is done but whose WebSocket never opens is held no longer.
    QTcpSocket upgrading;
    upgrading.connectToHost(QHostAddress::LocalHost, door_->port());
    QVERIFY(upgrading.waitForConnected(5000));
    // The timer restarts at this connection's accept, so the same 850 ms bound applies to it.
    since.restart();
    upgrading.write("GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n"
                    "Upgrade: websocket\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(upgrading.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY2(since.elapsed() < 850, qPrintable(QString::number(since.elapsed())));
    QVERIFY(arrived_.isEmpty());
}

// QTEST_MAIN creates the application and runs each slot, with init and cleanup around every row.
QTEST_MAIN(WebDoorTest)
#include "tst_web_door.moc"
