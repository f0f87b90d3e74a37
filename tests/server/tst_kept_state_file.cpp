#include "server/admin/kept_state_file.h"
#include "server/net/tls_identity.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace tessel::server;

namespace {

// The permission bits of path, as ls shows them in octal.
int modeOf(const QString& path) {
    struct stat status {};
    if (::stat(path.toLocal8Bit().constData(), &status) != 0) {
        return -1;
    }
    return static_cast<int>(status.st_mode & 07777);
}

} // namespace

// What the server keeps of its own across restarts: the bans name people's
// addresses and the key is the server's identity, so only the server reads them.
class KeptStateFileTest : public QObject {
    Q_OBJECT

private slots:
    void keptFilesArePrivateWhateverTheUmask();
    void aBanOnAnIpv4MappedAddressComesBackAsIpv4();
    void tenThousandBansLoadAndEachHolds();
};

void KeptStateFileTest::keptFilesArePrivateWhateverTheUmask() {
    QTemporaryDir home;
    const mode_t before = ::umask(0);
    const QString folder = home.filePath("state/tesselserver");
    KeptStateFile store(folder);
    QString error;
    const bool saved =
        store.save({{"Games"}, {{Ban::Kind::Address, "10.0.0.7", std::nullopt}}}, error);
    const auto identity = keptTlsIdentity(home.filePath("tls"), "localhost");
    ::umask(before);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(store.filePath()), 0600);
    QVERIFY(std::holds_alternative<TlsIdentity>(identity));
    QCOMPARE(modeOf(home.filePath("tls")), 0700);
}

void KeptStateFileTest::aBanOnAnIpv4MappedAddressComesBackAsIpv4() {
    QTemporaryDir home;
    KeptStateFile store(home.path());
    QFile file(store.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("ban address ::ffff:127.0.0.57 -\n");
    file.close();
    const auto loaded = store.load();
    QCOMPARE(loaded.warnings, QStringList{});
    QCOMPARE(loaded.state.bans.size(), std::size_t{1});
    QCOMPARE(loaded.state.bans[0].what, QString("127.0.0.57"));
}

void KeptStateFileTest::tenThousandBansLoadAndEachHolds() {
    QTemporaryDir home;
    KeptStateFile store(home.path());
    QFile file(store.filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    constexpr int kBans = 10000;
    for (int i = 0; i < kBans; ++i) {
        file.write(QStringLiteral("ban nickname Troll%1 -\nban address 10.%2.%3.%4 -\n")
                       .arg(i)
                       .arg(i / 65536)
                       .arg(i / 256 % 256)
                       .arg(i % 256)
                       .toUtf8());
    }
    file.close();
    const auto loaded = store.load();
    BanList bans;
    for (const auto& ban : loaded.state.bans) {
        bans.add(ban);
    }
    QCOMPARE(bans.bans().size(), std::size_t{2 * kBans});
    QVERIFY(bans.bansNickname("TROLL9999"));
    QVERIFY(!bans.bansNickname("Troll10000"));
    QVERIFY(bans.bansAddress(QHostAddress("10.0.39.15")));
}

QTEST_GUILESS_MAIN(KeptStateFileTest)
#include "tst_kept_state_file.moc"
