/*
 * Checks how a settings file becomes Settings and how the command line is laid over it.
 * parseSettingsFile gives either a SettingsFile, holding the settings and the key of each line
 * given, or a QString error that begins with the file name and line; readSettingsFile first
 * refuses anything that is not a small regular file. settingTable lists every setting once, and
 * the tests hold the installed commented file, the help text and the defaults to that table.
 * ServeOptions reads a --config file first and then lets options given on the command line replace
 * its values.
 */
#include "server/service/serve_options.h"
#include "server/service/settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace tessel::server;

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void aGoodFileSaysEverything();
    void faultsNameTheirLine_data();
    void faultsNameTheirLine();
    void onlyABoundedRegularFileIsRead_data();
    void onlyABoundedRegularFileIsRead();
    void theInstalledFileNamesEverySettingAtItsDefault();
    void everyOptionIsInTheHelpAndWinsOverTheFile();
};

void SettingsTest::aGoodFileSaysEverything() {
    // A comment line ending in CRLF and a blank line are accepted; repeated bind and rooms lines
    // add to their lists in order.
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
    const auto read = parseSettingsFile(text, "office.conf");
    QVERIFY2(std::holds_alternative<SettingsFile>(read),
             qPrintable(std::get_if<QString>(&read) ? *std::get_if<QString>(&read) : QString()));
    const auto& config = std::get<SettingsFile>(read).settings;
    QCOMPARE(config.port, quint16(7000));
    QCOMPARE(config.binds,
             (std::vector<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("::1")}));
    QCOMPARE(config.rooms, (std::vector<std::string>{"Games", "Coffee Corner"}));
    QCOMPARE(config.welcome, std::string("Be nice, this is the office."));
    QCOMPARE(config.maxPerAddress, 3);
    QCOMPARE(config.messageSpacingMs, 50);
    QCOMPARE(config.stateDirectory, QString("/var/lib/tesselserver"));
    QCOMPARE(config.tlsPort, std::optional<quint16>(7443));
    QCOMPARE(config.tlsCertificate, QString("/etc/tesselserver/certificate.pem"));
    QCOMPARE(config.tlsKey, QString("/etc/tesselserver/key.pem"));
    QCOMPARE(config.requireTls, true);
    QCOMPARE(config.name, QString("The office chat"));
    QCOMPARE(config.announce, false);
    // 15 key lines are given, two of them bind and two rooms, so given holds one entry per line,
    // not per distinct key.
    QCOMPARE(std::get<SettingsFile>(read).given.size(), std::size_t{15});

    // Nothing said, nothing changed; an empty welcome is no welcome.
    const auto empty = std::get<SettingsFile>(parseSettingsFile("welcome =\n", "a.conf"));
    // An empty welcome leaves the settings at their defaults, yet the key is still listed as
    // given.
    QCOMPARE(empty.settings, Settings());
    QCOMPARE(empty.given, std::vector<std::string>{"welcome"});
}

void SettingsTest::faultsNameTheirLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    // Errors read file:line: message, with lines counted from 1 including blank and comment lines,
    // as the third line in "no equals sign".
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
        << "t.conf:1: bind needs an IPv4 address (192.168.1.5) or an IPv6 address "
           "(2001:db8::5), not \"office\"";
    QTest::newRow("a room that breaks the lists")
        << QByteArray("rooms = a;b\n")
        << "t.conf:1: the room \"a;b\" is not allowed: a room name must be 1 to 40 bytes long, "
           "cannot begin or end with a blank and cannot hold <, >, :, ;, =, //, control "
           "characters or invisible characters";
    // The Lobby is recognised whatever its case.
    QTest::newRow("the Lobby") << QByteArray("rooms = the lobby\n")
                               << "t.conf:1: The Lobby is always there; it needs no rooms line";
    QTest::newRow("a room twice, looking alike") << QByteArray("rooms = Games\nrooms = GAMES\n")
                                                 << "t.conf:2: the room \"GAMES\" is there already";
    QTest::newRow("a welcome with an escape")
        << QByteArray("welcome = hi \x1b[2J\n")
        << "t.conf:1: the welcome line holds a control character";
    // The error names the tag found after the opening <.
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
    // 64 bytes is one past the 63 allowed, and the whole value is quoted back.
    QTest::newRow("a name too long")
        << QByteArray("name = " + QByteArray(64, 'x') + "\n")
        << "t.conf:1: name needs 1 to 63 bytes, not \"" + QString(64, 'x') + "\"";
    QTest::newRow("a name with an escape") << QByteArray("name = Chat\x1b[2J\n")
                                           << "t.conf:1: name holds a control or invisible "
                                              "character";
}

// Each row must fail, with exactly that message.
void SettingsTest::faultsNameTheirLine() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const auto read = parseSettingsFile(text, "t.conf");
    QVERIFY(std::holds_alternative<QString>(read));
    QCOMPARE(std::get<QString>(read), error);
}

void SettingsTest::onlyABoundedRegularFileIsRead_data() {
    QTest::addColumn<QString>("kind");
    // Each kind names what is placed at the path; "/dev/zero" is used as the path itself, and
    // "missing" leaves nothing there.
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
    // 2 MiB of # characters is over the 1048576-byte limit, even though its lines would parse.
    QTest::newRow("a 2 MB file") << "big"
                                 << ": is larger than 1048576 bytes";
}

void SettingsTest::onlyABoundedRegularFileIsRead() {
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir folder;
    QString path = folder.filePath("t.conf");
    if (kind == "file" || kind == "big") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kind == "big" ? QByteArray(2 * 1024 * 1024, '#') : QByteArray("port = 7000\n"));
    } else if (kind == "fifo") {
        // No one opens the FIFO for writing, so a plain read would block; it must be refused
        // before it is read.
        QVERIFY(::mkfifo(path.toLocal8Bit().constData(), 0600) == 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("t.conf"));
    } else if (kind.startsWith('/')) {
        path = kind;
    }
    const auto read = readSettingsFile(path);
    if (error.isEmpty()) {
        QVERIFY(std::holds_alternative<SettingsFile>(read));
        QCOMPARE(std::get<SettingsFile>(read).settings.port, quint16(7000));
    } else {
        QVERIFY(std::holds_alternative<QString>(read));
        // The message is the path followed by the row's text.
        QCOMPARE(std::get<QString>(read), path + error);
    }
}

void SettingsTest::theInstalledFileNamesEverySettingAtItsDefault() {
    // The commented file is generated from the setting table, and the installed copy at
    // SETTINGS_FILE_PATH must match it exactly.
    const QString text = commentedSettingsFile();
    // The package installs the file the build wrote from the table.
    QFile installed(QStringLiteral(SETTINGS_FILE_PATH));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(installed.readAll()), text);

    // Every key stands in it, commented out, and nothing else does.
    QStringList keys;
    QByteArray uncommented;
    QByteArray atDefaults;
    // Matches "# key = value" lines, the value possibly empty, and ignores all other comment text.
    const QRegularExpression setting("^# ([a-z-]+) = ?(.*)$");
    for (const QString& line : text.split('\n')) {
        const auto match = setting.match(line);
        if (match.hasMatch()) {
            keys << match.captured(1);
            // mid(2) drops the leading "# ", leaving a plain key = value line.
            uncommented += line.mid(2).toUtf8() + '\n';
        }
    }
    QStringList tableKeys;
    for (const Setting& entry : settingTable()) {
        // Table entries without a key have no line in the file and are skipped.
        if (entry.key != nullptr) {
            tableKeys << entry.key;
            // Only entries without an example show their default; their shown values, possibly
            // several for one key, become lines whose parse must give default Settings.
            if (entry.example == nullptr) {
                for (const QString& value : entry.show(Settings())) {
                    atDefaults += QByteArray(entry.key) + " = " + value.toUtf8() + '\n';
                }
            }
        }
    }
    // The file must name every keyed table entry, in table order, and no other.
    QCOMPARE(keys, tableKeys);
    // With every # taken away it is a file the server starts with.
    const auto read = parseSettingsFile(uncommented, "tesselserver.conf");
    QVERIFY2(std::holds_alternative<SettingsFile>(read),
             qPrintable(std::get_if<QString>(&read) ? *std::get_if<QString>(&read) : QString()));
    // What it shows as a default is the default.
    const auto defaults = parseSettingsFile(atDefaults, "defaults.conf");
    QVERIFY(std::holds_alternative<SettingsFile>(defaults));
    QCOMPARE(std::get<SettingsFile>(defaults).settings, Settings());
}

void SettingsTest::everyOptionIsInTheHelpAndWinsOverTheFile() {
    QTemporaryDir folder;
    const QString path = folder.filePath("t.conf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file sets four keys; the command line below changes three of them and leaves
    // max-per-address alone.
    file.write("port = 7000\nbind = 10.0.0.1\nannounce = yes\nmax-per-address = 3\n");
    file.close();

    ServeOptions options;
    QCommandLineParser parser;
    options.addTo(parser);
    const QString help = parser.helpText();
    for (const Setting& entry : settingTable()) {
        // Each table entry with an option must appear as --option in the help text.
        if (entry.option != nullptr) {
            QVERIFY2(help.contains(QStringLiteral("--") + entry.option), entry.option);
        }
    }
    QVERIFY(parser.parse({"tesselserverd", "--config", path, "--bind", "127.0.0.1", "--bind", "::1",
                          "--no-announce", "--port", "7001"}));
    QVERIFY(options.read(parser));
    // The command-line port wins over the file's 7000.
    QCOMPARE(options.settings.port, quint16(7001));
    QCOMPARE(options.settings.binds,
             (std::vector<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("::1")}));
    QCOMPARE(options.settings.announce, false);
    // A key not given on the command line keeps the file's value.
    QCOMPARE(options.settings.maxPerAddress, 3);
    // Each key given on the command line is listed once, even bind given twice, and not in the
    // order typed.
    QCOMPARE(options.fromCommandLine, (std::vector<std::string>{"port", "bind", "announce"}));
}

// Builds a QCoreApplication only; nothing here needs widgets.
QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
