/*
 * Tests the files the server keeps across restarts: KeptStateFile for rooms, bans and operator
 * controls, and HistoryFile for recent room lines. Each test works in its own temporary folder.
 * Some tests save and load back and compare the results; others plant a hand-written file at the
 * store's filePath and check what load makes of it. The tests also check that the kept files and
 * folders are private even with umask 0, and that a symbolic link at a kept path is refused.
 */
#include "server/admin/history_file.h"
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
    // Zero-initialised, so no field holds garbage if stat fails.
    struct stat status {};
    if (::stat(path.toLocal8Bit().constData(), &status) != 0) {
        // -1 never matches an expected mode, so a missing path fails the comparison.
        return -1;
    }
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits;
    // a private folder's 040700 becomes 0700.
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
    void theOperatorsControlsComeBackAsKept();
    void keptHistoryComesBackAndOldLinesLeaveTheFile();
    void aPlantedHistoryFileLoadsNothingForeign_data();
    void aPlantedHistoryFileLoadsNothingForeign();
    void keptFilesAreNeverWrittenThroughALink();
};

void KeptStateFileTest::theOperatorsControlsComeBackAsKept() {
    QTemporaryDir home;
    KeptStateFile store(home.path());
    KeptStateFile::State state;
    state.rooms = {"Class 4b"};
    state.whispersOffEverywhere = true;
    state.whispersOffIn = {"Class 4b", "The Lobby"};
    // One choke has a time and no reason and the other has zero and a reason, so both fields must
    // survive the round trip.
    state.chokes = {{"Bobby", {1765700600, {}}}, {"Eve", {0, "shouting at people"}}};
    state.announcement =
        OperatorControls::Announcement{"Exams start at nine: be quiet", 1765700000};
    QString error;
    QVERIFY2(store.save(state, error), qPrintable(error));
    const auto loaded = store.load();
    QCOMPARE(loaded.warnings, QStringList{});
    QVERIFY(loaded.state == state);
}

void KeptStateFileTest::keptHistoryComesBackAndOldLinesLeaveTheFile() {
    QTemporaryDir home;
    const HistoryFile file(home.path());
    RoomHistory said;
    said.record("The Lobby", {1000, "<CURROOM:The Lobby><Anna> old<END>"});
    said.record("The Lobby", {90000, "<CURROOM:The Lobby><Anna> tab\there<END>"});
    // The literal is split because a hex escape takes every hex digit that follows, so "\xe8au"
    // would read the 'a' as part of the escape.
    said.record("Games", {90001, "<CURROOM:Games><Bobby> \xe8"
                                 "au<END>"});
    QCOMPARE(file.save(said), QString());
    // Neither the group nor others may read the history file.
    QCOMPARE(QFileInfo(file.filePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());

    // After a restart: back as they were, in order, code-page bytes and all.
    RoomHistory restarted;
    QCOMPARE(file.load(restarted), QString());
    QVERIFY(restarted.rooms() == said.rooms());
    // A day later the oldest line is past the retention, in memory and on disk.
    restarted.dropOld(1000 + 24 * 3600);
    QCOMPARE(file.save(restarted), QString());
    QFile written(file.filePath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(!text.contains("old"));
    QVERIFY(text.contains("tab\there"));
    RoomHistory again;
    QCOMPARE(file.load(again), QString());
    QCOMPARE(again.recent("The Lobby", 90000).size(), std::size_t{1});
    QCOMPARE(again.recent("Games", 90001).size(), std::size_t{1});
}

void KeptStateFileTest::aPlantedHistoryFileLoadsNothingForeign_data() {
    // Each planted line is a time, a room and the text, separated by tabs. Only the first row's
    // text carries the room's own tag and stops at its end marker.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("a line of the room")
        << QByteArray("90000\tThe Lobby\t<CURROOM:The Lobby><Anna> hi  <END>") << true;
    QTest::newRow("another room's line")
        << QByteArray("90000\tThe Lobby\t<CURROOM:Games><Anna> hi  <END>") << false;
    QTest::newRow("a closing notice after the end")
        << QByteArray(
               "90000\tThe Lobby\t<CURROOM:The Lobby><Anna> hi  <END><Vorovaz> connection closed.")
        << false;
    QTest::newRow("a member list after the end")
        << QByteArray("90000\tThe Lobby\t<CURROOM:The Lobby><Anna> hi  <END><ADDN> Eve(3 );")
        << false;
    QTest::newRow("a whisper") << QByteArray(
                                      "90000\tThe Lobby\t<WHISP><TO:Bob><FROM: Anna>;<Anna>psst")
                               << false;
    QTest::newRow("the host's order")
        << QByteArray("90000\tThe Lobby\t<vexhost> Anna has been kicked.") << false;
}

void KeptStateFileTest::aPlantedHistoryFileLoadsNothingForeign() {
    QFETCH(QByteArray, line);
    QFETCH(bool, loaded);
    QTemporaryDir home;
    const HistoryFile file(home.path());
    QFile planted(file.filePath());
    QVERIFY(planted.open(QIODevice::WriteOnly));
    // One line, ended by a newline as load reads it.
    planted.write(line + "\n");
    planted.close();
    RoomHistory history;
    const QString said = file.load(history);
    QCOMPARE(history.recent("The Lobby", 90000).size(), std::size_t{loaded ? 1u : 0u});
    QCOMPARE(history.rooms().size(), std::size_t{loaded ? 1u : 0u});
    // What was skipped is counted for the log.
    QCOMPARE(said.contains("1 lines of the history file"), !loaded);
}

void KeptStateFileTest::keptFilesAreNeverWrittenThroughALink() {
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    const HistoryFile file(home.path());
    const QString target = elsewhere.filePath("victim");
    QFile victim(target);
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("<CURROOM:The Lobby><Anna> planted  <END>\n");
    victim.close();
    // The history path becomes a symbolic link to a file in another folder.
    QVERIFY(QFile::link(target, file.filePath()));
    RoomHistory history;
    QVERIFY(file.load(history).contains("is a symbolic link"));
    QVERIFY(history.rooms().empty());
    history.record("The Lobby", {90000, "<CURROOM:The Lobby><Anna> hi  <END>"});
    QVERIFY(file.save(history).contains("is a symbolic link"));
    QVERIFY(victim.open(QIODevice::ReadOnly));
    // The linked-to file is left exactly as it was planted.
    QCOMPARE(victim.readAll(), QByteArray("<CURROOM:The Lobby><Anna> planted  <END>\n"));
}

void KeptStateFileTest::keptFilesArePrivateWhateverTheUmask() {
    QTemporaryDir home;
    // With umask 0, nothing narrows the permissions except what the store itself sets.
    const mode_t before = ::umask(0);
    // The nested folder does not exist yet, so save has to create it.
    const QString folder = home.filePath("state/tesselserver");
    KeptStateFile store(folder);
    QString error;
    KeptStateFile::State state;
    state.rooms = {"Games"};
    state.bans = {{Ban::Kind::Address, "10.0.0.7", std::nullopt}};
    const bool saved = store.save(state, error);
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
    // An IPv4-mapped IPv6 address, written the way the file stores address bans.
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
    // 10000 nickname bans plus 10000 address bans.
    QCOMPARE(bans.bans().size(), std::size_t{2 * kBans});
    // Upper case still matches, so the nickname check ignores case; Troll10000 is out of range
    // because i stops at 9999.
    QVERIFY(bans.bansNickname("TROLL9999"));
    QVERIFY(!bans.bansNickname("Troll10000"));
    QVERIFY(bans.bansAddress(QHostAddress("10.0.39.15")));
}

QTEST_GUILESS_MAIN(KeptStateFileTest)
#include "tst_kept_state_file.moc"
