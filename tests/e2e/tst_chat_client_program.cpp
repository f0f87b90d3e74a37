/*
 * Runs the chat client binary at TESSELCHAT_PATH as a separate process. It checks that --help
 * shows the port option with 6387, and that each invalid --port value makes the client exit with
 * status 2 and name the option on stderr.
 */
#include <QProcess>
#include <QTest>

class ChatClientProgramTest : public QObject {
    Q_OBJECT

private slots:
    void helpNamesThePortOption();
    void aBadPortIsRefused_data();
    void aBadPortIsRefused();
};

void ChatClientProgramTest::helpNamesThePortOption() {
    QProcess client;
    client.start(TESSELCHAT_PATH, {"--help"});
    QVERIFY(client.waitForFinished(10000));
    const QByteArray help = client.readAllStandardOutput();
    QVERIFY(help.contains("--port"));
    QVERIFY(help.contains("6387"));
}

void ChatClientProgramTest::aBadPortIsRefused_data() {
    QTest::addColumn<QString>("port");
    QTest::newRow("not a number") << "abc";
    QTest::newRow("zero") << "0";
    // 70000 lies beyond the 16-bit port range; zero and non-numeric text must be refused as well.
    QTest::newRow("too large") << "70000";
}

void ChatClientProgramTest::aBadPortIsRefused() {
    QFETCH(QString, port);
    QProcess client;
    client.start(TESSELCHAT_PATH, {"--port", port});
    QVERIFY(client.waitForFinished(10000));
    // Status 2 is the refusal code for a bad command line, the same one the server tests expect.
    QCOMPARE(client.exitCode(), 2);
    QVERIFY(client.readAllStandardError().contains("--port"));
}

QTEST_GUILESS_MAIN(ChatClientProgramTest)
#include "tst_chat_client_program.moc"
