#include "server/service/server_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace tessel::server;

class ServerConfigTest : public QObject {
    Q_OBJECT

private slots:
    void aGoodFileSaysEverything();
    void faultsNameTheirLine_data();
    void faultsNameTheirLine();
    void onlyABoundedRegularFileIsRead_data();
    void onlyABoundedRegularFileIsRead();
};

void ServerConfigTest::aGoodFileSaysEverything() {
    const QByteArray text = "# the office chat\r\n"
                            "port = 7000\n"
                            "\n"
                            "bind = 127.0.0.1\n"
                            "bind = ::1\n"
                            "rooms = Games\n"
                            "rooms = Coffee Corner\n"
                            "welcome = Be nice, this is the office.\n"
                            "max-per-address = 3\n"
                            "message-spacing = 50\n"
                            "state-directory = /var/lib/tesselserver\n"
                            "tls-port = 7443\n"
                            "tls-certificate = /etc/tesselserver/certificate.pem\n"
                            "tls-key = /etc/tesselserver/key.pem\n"
                            "require-tls = yes\n"
                            "name = The office chat\n"
                            "announce = no\n";
    const auto read = parseServerConfig(text, "office.conf");
    QVERIFY2(std::holds_alternative<ServerConfig>(read),
             qPrintable(std::get_if<QString>(&read) ? *std::get_if<QString>(&read) : QString()));
    const auto& config = std::get<ServerConfig>(read);
    QCOMPARE(config.port, std::optional<quint16>(7000));
    QCOMPARE(config.binds,
             (std::vector<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("::1")}));
    QCOMPARE(config.rooms, (std::vector<std::string>{"Games", "Coffee Corner"}));
    QCOMPARE(config.welcome, std::optional<std::string>("Be nice, this is the office."));
    QCOMPARE(config.maxPerAddress, std::optional<int>(3));
    QCOMPARE(config.messageSpacingMs, std::optional<int>(50));
    QCOMPARE(config.stateDirectory, std::optional<QString>("/var/lib/tesselserver"));
    QCOMPARE(config.tlsPort, std::optional<quint16>(7443));
    QCOMPARE(config.tlsCertificate, std::optional<QString>("/etc/tesselserver/certificate.pem"));
    QCOMPARE(config.tlsKey, std::optional<QString>("/etc/tesselserver/key.pem"));
    QCOMPARE(config.requireTls, std::optional<bool>(true));
    QCOMPARE(config.name, std::optional<QString>("The office chat"));
    QCOMPARE(config.announce, std::optional<bool>(false));

    // Nothing said, nothing changed; an empty welcome is no welcome.
    const auto empty = std::get<ServerConfig>(parseServerConfig("welcome =\n", "a.conf"));
    QVERIFY(!empty.port && empty.binds.empty() && empty.rooms.empty());
    QCOMPARE(empty.welcome, std::optional<std::string>(""));
}

void ServerConfigTest::faultsNameTheirLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown key") << QByteArray("port = 1\ncolour = red\n")
                                 << "t.conf:2: unknown key \"colour\"";
    QTest::newRow("no equals sign")
        << QByteArray("\n# x\nport 6387\n") << "t.conf:3: a line must read key = value";
    QTest::newRow("port not a number")
        << QByteArray("port = lots\n")
        << "t.conf:1: port needs a number from 0 to 65535, not \"lots\"";
    QTest::newRow("port too large")
        << QByteArray("port = 70000\n")
        << "t.conf:1: port needs a number from 0 to 65535, not \"70000\"";
    QTest::newRow("bind not an address")
        << QByteArray("bind = office\n")
        << "t.conf:1: bind needs an IPv4 or IPv6 address, not \"office\"";
    QTest::newRow("a room that breaks the lists")
        << QByteArray("rooms = a;b\n")
        << "t.conf:1: the room \"a;b\" is not allowed: a room name must be 1 to 40 bytes long, "
           "cannot begin or end with a blank and cannot hold <, >, :, ;, =, //, control "
           "characters or invisible characters";
    QTest::newRow("the Lobby") << QByteArray("rooms = the lobby\n")
                               << "t.conf:1: The Lobby is always there; it needs no rooms line";
    QTest::newRow("a room twice, looking alike") << QByteArray("rooms = Games\nrooms = GAMES\n")
                                                 << "t.conf:2: the room \"GAMES\" is there already";
    QTest::newRow("a welcome with an escape")
        << QByteArray("welcome = hi \x1b[2J\n")
        << "t.conf:1: the welcome line holds a control character";
    QTest::newRow("a welcome with a tag every client would obey")
        << QByteArray("welcome = hi <ADDN> all\n")
        << "t.conf:1: the welcome line holds the tag ADDN>";
    QTest::newRow("max-per-address zero")
        << QByteArray("max-per-address = 0\n")
        << "t.conf:1: max-per-address needs a number from 1 to 49, not \"0\"";
    QTest::newRow("message-spacing past a second")
        << QByteArray("message-spacing = 5000\n")
        << "t.conf:1: message-spacing needs milliseconds from 0 to 1000, not \"5000\"";
    QTest::newRow("state-directory relative")
        << QByteArray("state-directory = state\n")
        << "t.conf:1: state-directory needs an absolute path, not \"state\"";
    QTest::newRow("tls-port too large") << QByteArray("tls-port = 70000\n")
                                        << "t.conf:1: tls-port needs a number from 0 to 65535, "
                                           "not \"70000\"";
    QTest::newRow("tls-key relative")
        << QByteArray("tls-key = key.pem\n")
        << "t.conf:1: tls-key needs an absolute path, not \"key.pem\"";
    QTest::newRow("require-tls neither yes nor no")
        << QByteArray("require-tls = true\n")
        << "t.conf:1: require-tls needs yes or no, not \"true\"";
    QTest::newRow("a name too long")
        << QByteArray("name = " + QByteArray(64, 'x') + "\n")
        << "t.conf:1: name needs 1 to 63 bytes, not \"" + QString(64, 'x') + "\"";
    QTest::newRow("a name with an escape") << QByteArray("name = Chat\x1b[2J\n")
                                           << "t.conf:1: name holds a control or invisible "
                                              "character";
}

void ServerConfigTest::faultsNameTheirLine() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const auto read = parseServerConfig(text, "t.conf");
    QVERIFY(std::holds_alternative<QString>(read));
    QCOMPARE(std::get<QString>(read), error);
}

void ServerConfigTest::onlyABoundedRegularFileIsRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // after the path; "" when it is read
    QTest::newRow("a small file") << "file"
                                  << "";
    QTest::newRow("missing") << "missing"
                             << ": cannot be read: it does not exist";
    QTest::newRow("a FIFO, which would hang the reader") << "fifo"
                                                         << ": is not a regular file";
    QTest::newRow("an endless device") << "/dev/zero"
                                       << ": is not a regular file";
    QTest::newRow("a folder") << "folder"
                              << ": is not a regular file";
    QTest::newRow("a 2 MB file") << "big"
                                 << ": is larger than 1048576 bytes";
}

void ServerConfigTest::onlyABoundedRegularFileIsRead() {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir folder;
    QString path = folder.filePath("t.conf");
    if (kind == "file" || kind == "big") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kind == "big" ? QByteArray(2 * 1024 * 1024, '#') : QByteArray("port = 7000\n"));
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(path.toLocal8Bit().constData(), 0600) == 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("t.conf"));
    } else if (kind.startsWith('/')) {
        path = kind;
    }
    const auto read = readServerConfig(path);
    if (error.isEmpty()) {
        QVERIFY(std::holds_alternative<ServerConfig>(read));
        QCOMPARE(std::get<ServerConfig>(read).port, std::optional<quint16>(7000));
    } else {
        QVERIFY(std::holds_alternative<QString>(read));
        QCOMPARE(std::get<QString>(read), path + error);
    }
}

QTEST_APPLESS_MAIN(ServerConfigTest)
#include "tst_server_config.moc"
