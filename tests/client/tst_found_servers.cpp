/*
 * Checks how offeredServer turns a discovered service into a host entry, or refuses it. Each data
 * row gives a service name, an address, a port and TXT strings, along with the expected label,
 * host text and TLS port. The test builds a FoundService with the fixed host name "box.local" and
 * adds each TXT string as UTF-8 bytes. It then calls offeredServer with 6387 as the usual chat
 * port and compares every field of the result. An empty label in a row means no entry should come
 * back.
 */
#include "client/session/found_servers.h"

#include <QTest>

using tessel::client::offeredServer;
using tessel::platform::FoundService;

class FoundServersTest : public QObject {
    Q_OBJECT

private slots:
    void aFoundServiceBecomesAHostEntry_data();
    void aFoundServiceBecomesAHostEntry();
};

void FoundServersTest::aFoundServiceBecomesAHostEntry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("txt");
    QTest::addColumn<QString>("label"); // "" when it is not offered
    QTest::addColumn<QString>("host");  // the chat port, where it is not the usual one
    QTest::addColumn<int>("tlsPort");   // 0: none
    QTest::newRow("encrypted on the usual ports")
        << "Tessel Chat on box"
        << "192.168.1.5" << 6387 << QStringList{"version=6.5", "users=3", "tls=6388"}
        << "Tessel Chat on box: 192.168.1.5, 3 users, encrypted"
        << "192.168.1.5" << 6388;
    QTest::newRow("one user, plain")
        << "Office"
        << "10.0.0.2" << 6387 << QStringList{"users=1"} << "Office: 10.0.0.2, 1 user, not encrypted"
        << "10.0.0.2" << 0;
    // The chat port 7000 is not the usual 6387, so the host text carries ":7000"; in the first
    // row, port 6387 leaves the bare address.
    QTest::newRow("a TLS port the client would not guess")
        << "Club"
        << "10.0.0.3" << 7000 << QStringList{"tls=7443"} << "Club: 10.0.0.3, encrypted"
        << "10.0.0.3:7000" << 7443;
    // An IPv6 address is put in brackets before its port, so the colons of the address can't be
    // read as the port separator.
    QTest::newRow("IPv6 with its TLS port")
        << "Lab"
        << "2001:db8::5" << 7000 << QStringList{"tls=7443", "users=0"}
        << "Lab: 2001:db8::5, 0 users, encrypted"
        << "[2001:db8::5]:7000" << 7443;
    // The line break must show as U+240A and the right-to-left override as U+FFFD, so the label
    // can neither split across lines nor reorder the text that follows it.
    QTest::newRow("a name with a line break and a bidi override")
        << "Evil\nchat\u202Egnp"
        << "10.0.0.4" << 6387 << QStringList{} << "Evil\u240Achat\uFFFDgnp: 10.0.0.4, not encrypted"
        << "10.0.0.4" << 0;
    // "many" is not a number and 99999 is above the 65535 limit of a port, so both keys are
    // dropped rather than shown.
    QTest::newRow("a nonsense TXT") << "Odd"
                                    << "10.0.0.5" << 6387 << QStringList{"users=many", "tls=99999"}
                                    << "Odd: 10.0.0.5, not encrypted"
                                    << "10.0.0.5" << 0;
    QTest::newRow("IPv6 link-local, not reachable as typed")
        << "Near"
        << "fe80::1" << 6387 << QStringList{} << ""
        << "" << 0;
    QTest::newRow("no address") << "None"
                                << "" << 6387 << QStringList{} << ""
                                << "" << 0;
}

void FoundServersTest::aFoundServiceBecomesAHostEntry() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QStringList, txt);
    QFETCH(QString, label);
    QFETCH(QString, host);
    QFETCH(int, tlsPort);
    // The TXT list starts empty and is filled below; the int column is narrowed to quint16 because
    // that is the type of the service's port.
    FoundService service{name, "box.local", address, static_cast<quint16>(port), {}};
    for (const QString& entry : txt) {
        service.txt.push_back(entry.toUtf8());
    }
    const auto offered = offeredServer(service, 6387);
    // An entry must exist exactly when the row expects a label, so an entry returned for the
    // link-local and no-address rows fails here.
    QCOMPARE(offered.has_value(), !label.isEmpty());
    if (offered) {
        QCOMPARE(offered->label, label);
        QCOMPARE(offered->host, host);
        QCOMPARE(offered->name, name);
        // value_or(0) matches the column's rule that 0 means no TLS port was advertised.
        QCOMPARE(offered->tlsPort.value_or(0), tlsPort);
        QCOMPARE(offered->port, port);
    }
}

// No QApplication is created, since the conversion under test touches no widgets.
QTEST_APPLESS_MAIN(FoundServersTest)
#include "tst_found_servers.moc"
