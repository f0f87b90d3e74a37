/*
 * Runs the avahi browser against a private D-Bus daemon and an avahi-daemon limited to loopback,
 * then starts the server program and checks two things: its announcement is found with the right
 * ports and TXT entries, and it is lost when the server stops. initTestCase writes both
 * configuration files into a temporary folder and starts the bus. It then points
 * DBUS_SYSTEM_BUS_ADDRESS at that bus, and only after that starts avahi-daemon, so the daemon
 * registers on the private bus. cleanupTestCase stops avahi before the bus. The whole case is
 * skipped when either daemon is missing, the process is not root, or avahi-daemon does not report
 * a finished startup.
 */
#include "platform/avahi_browser.h"
#include "tests/support/raw_peer.h"
#include "tests/support/server_program.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Milliseconds allowed for every wait here: process starts, output lines and the browser's
// signals.
constexpr int kWait = 15000;

// A bus of the test's own standing in for the system bus: anyone may own any
// name and call anything on it.
constexpr char kBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>system</type>\n"
    "  <listen>unix:path=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow user=\"*\"/>\n"
    "    <allow own=\"*\"/>\n"
    "    <allow send_type=\"method_call\"/>\n"
    "    <allow send_type=\"signal\"/>\n"
    "    <allow send_type=\"method_return\"/>\n"
    "    <allow send_type=\"error\"/>\n"
    "    <allow receive_type=\"method_call\"/>\n"
    "    <allow receive_type=\"signal\"/>\n"
    "    <allow receive_type=\"method_return\"/>\n"
    "    <allow receive_type=\"error\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Only the loopback interface: the test's services never reach the real network.
constexpr char kAvahiConfig[] = "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\n"
                                "[wide-area]\nenable-wide-area=no\n[publish]\n"
                                "publish-addresses=yes\n";

// Polls the process's stdout and stderr until text appears or kWait runs out, appending everything
// read to out so the caller can parse ports from it or show it on failure; the search runs on the
// whole buffer because the text may arrive split across reads.
bool waitForOutput(QProcess& process, const QByteArray& text, QByteArray& out) {
    QDeadlineTimer deadline(kWait);
    while (!deadline.hasExpired()) {
        out += process.readAllStandardOutput() + process.readAllStandardError();
        if (out.contains(text)) {
            return true;
        }
        // Blocks at most 100 ms so the deadline is rechecked even while the process writes
        // nothing.
        process.waitForReadyRead(100);
    }
    return false;
}

} // namespace

class AvahiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aServerIsFoundWithItsPortsAndUsers();

private:
    // Holds the bus socket and both configuration files; all of them go when the folder is
    // removed.
    QTemporaryDir folder_;
    QProcess bus_;
    QProcess avahi_;
};

void AvahiTest::initTestCase() {
    const QString daemon = QStandardPaths::findExecutable(
        "avahi-daemon", {"/usr/sbin", "/usr/bin", "/sbin", "/usr/local/sbin"});
    const QString busDaemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty() || busDaemon.isEmpty()) {
        QSKIP("avahi-daemon or dbus-daemon is not installed (Debian packages avahi-daemon, "
              "dbus-daemon)");
    }
    if (::geteuid() != 0) {
        QSKIP("avahi-daemon runs as root only");
    }
    const QString busPath = folder_.filePath("bus");
    QFile config(folder_.filePath("bus.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QString::fromLatin1(kBusConfig).arg(busPath).toUtf8());
    config.close();
    QFile avahiConfig(folder_.filePath("avahi.conf"));
    QVERIFY(avahiConfig.open(QIODevice::WriteOnly));
    avahiConfig.write(kAvahiConfig);
    avahiConfig.close();

    bus_.start(busDaemon, {"--nofork", "--config-file=" + config.fileName()});
    QVERIFY(bus_.waitForStarted(kWait));
    // dbus-daemon creates the socket file only once it listens, and waitForStarted only proves the
    // launch, so avahi is not started before the file is there.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(busPath), kWait);
    const QByteArray address = "unix:path=" + busPath.toUtf8();
    // This process, and every program it starts, takes that bus for the system's.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // These flags keep avahi-daemon as root and out of a chroot, so it can read its configuration
    // from the temporary folder and reach the private bus socket; -f names that configuration.
    avahi_.start(daemon, {"--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title", "-f",
                          avahiConfig.fileName()});
    QVERIFY(avahi_.waitForStarted(kWait));
    QByteArray out;
    // Readiness is read from avahi's own output, since a started process may still fail, for
    // example when another avahi-daemon already holds the bus name or port.
    if (!waitForOutput(avahi_, "Server startup complete", out)) {
        // Another avahi-daemon (the machine's own) keeps a second one from starting.
        QSKIP(qPrintable("avahi-daemon did not start here: " + QString::fromUtf8(out).trimmed()));
    }
}

void AvahiTest::cleanupTestCase() {
    // Avahi is stopped first so it leaves the bus while the bus still runs; a process that never
    // started, as after a skip, is passed over.
    for (QProcess* process : {&avahi_, &bus_}) {
        if (process->state() == QProcess::Running) {
            process->terminate();
            process->waitForFinished(kWait);
        }
    }
}

void AvahiTest::aServerIsFoundWithItsPortsAndUsers() {
    // The browser starts before the server so the found signal for the server's announcement
    // cannot be missed.
    tessel::platform::AvahiBrowser browser(QStringLiteral("_tessel._tcp"));
    QSignalSpy found(&browser, &tessel::platform::ServiceFinder::found);
    QSignalSpy lost(&browser, &tessel::platform::ServiceFinder::lost);
    browser.start();

    // The process id keeps the name apart from other runs, so found and lost match only this run's
    // service.
    const QString name = QStringLiteral("Tessel Chat test %1").arg(::getpid());
    QProcess server;
    // Port 0 lets the server pick free ports, which are then read back from its output; its state
    // and control socket stay in the test folder.
    server.start(serverProgram(),
                 {"--headless", "--bind", "127.0.0.1", "--port", "0", "--state-directory",
                  folder_.path(), "--control-socket", folder_.filePath("control"), "--name", name});
    QByteArray out;
    QVERIFY(
        waitForOutput(server, "announced on the local network as \"" + name.toUtf8() + "\"", out));
    // Takes the first captured number for a pattern from the server output; when the line is
    // absent the capture is empty and the result is 0.
    const auto port = [&](const char* pattern) {
        return QRegularExpression(pattern).match(QString::fromUtf8(out)).captured(1).toUShort();
    };
    const quint16 plainPort = port("listening on 127\\.0\\.0\\.1:(\\d+)");
    const quint16 tlsPort = port("listening for TLS on 127\\.0\\.0\\.1:(\\d+)");
    // The web door, when the server is built with one, is announced beside.
    const quint16 webPort = port("page at http://127\\.0\\.0\\.1:(\\d+)/");

    // Scans every found emission so far for the service with this run's name, ignoring any other
    // service of the same type.
    const auto ours = [&] {
        for (const auto& arguments : found) {
            const auto service = arguments.first().value<tessel::platform::FoundService>();
            if (service.name == name) {
                return std::optional(service);
            }
        }
        return std::optional<tessel::platform::FoundService>();
    };
    QTRY_VERIFY_WITH_TIMEOUT(ours().has_value(), kWait);
    const auto service = *ours();
    QCOMPARE(service.port, plainPort);
    QCOMPARE(service.address, QStringLiteral("127.0.0.1"));
    // The TXT entries are sorted so their announced order does not matter; expected is already in
    // sorted order, and web= sorts after version=, so it is appended last.
    std::vector<QByteArray> txt = service.txt;
    std::sort(txt.begin(), txt.end());
    std::vector<QByteArray> expected{"tls=" + QByteArray::number(tlsPort), "users=0",
                                     "version=6.5"};
    // A zero webPort means no page line was printed, so no web entry is expected.
    if (webPort != 0) {
        expected.push_back("web=" + QByteArray::number(webPort));
    }
    QCOMPARE(txt, expected);

    server.terminate();
    QVERIFY(server.waitForFinished(kWait));
    // lost carries only the service name, so it is matched as a one-item argument list.
    QTRY_VERIFY_WITH_TIMEOUT(lost.contains(QVariantList{name}), kWait);
}

QTEST_GUILESS_MAIN(AvahiTest)
#include "tst_avahi.moc"
