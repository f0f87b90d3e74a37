/*
 * Checks that readNotice sorts each server notice text into a NoticeKind and, for room notices,
 * picks out the room name. It also checks that stillChoked words the time left on a choke. Most
 * rows build their text with the notice:: composers, so each one reads a composed notice back. A
 * few rows use literal text (an older server's wording, trailing blanks, another letter case) to
 * show that reading accepts them. Every row also checks refusedForNow, which the test expects to
 * be true only for the lobby-full and too-many-from-address kinds.
 */
#include "protocol/notices.h"

#include <QTest>

using namespace tessel::protocol;

// Lets NoticeKind be stored in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(NoticeKind)

class NoticesTest : public QObject {
    Q_OBJECT

private slots:
    void eachNoticeReadsBackAsWhatItTells_data();
    void eachNoticeReadsBackAsWhatItTells();
    void whatIsLeftOfAChokeReadsWell_data();
    void whatIsLeftOfAChokeReadsWell();
};

void NoticesTest::eachNoticeReadsBackAsWhatItTells_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<NoticeKind>("kind");
    QTest::addColumn<QString>("room");
    // The room defaults to empty, so rows that give no room expect readNotice to leave
    // Notice::room empty.
    const auto row = [](const char* name, const std::string& text, NoticeKind kind,
                        const char* room = "") {
        QTest::newRow(name) << QString::fromStdString(text) << kind << QString(room);
    };
    row("the Lobby is full", notice::lobbyFull(), NoticeKind::LobbyFull);
    row("too many from one address", notice::tooManyFromAddress(), NoticeKind::TooManyFromAddress);
    row("banned", notice::banned(), NoticeKind::Banned);
    row("a nickname refused", notice::nicknameNotAllowed("B<b"), NoticeKind::NicknameNotAllowed);
    row("a room full", notice::roomFull("Coffee Corner"), NoticeKind::RoomFull, "Coffee Corner");
    row("a room name refused", notice::roomNameNotAllowed("a;b"), NoticeKind::RoomNameRefused,
        "a;b");
    // Even with a second name and a room passed in, the room expected back is the refused name,
    // GAMES.
    row("a room name too like another", notice::roomNameTooLike("GAMES", "Games", "The Lobby"),
        NoticeKind::RoomNameRefused, "GAMES");
    row("an older server's refused room name", "The room name Games is not allowed.",
        NoticeKind::RoomNameRefused, "Games");
    row("requests not answered", notice::requestsNotAnswered(), NoticeKind::RequestsNotAnswered);
    // Said with the blanks a host message ends with, in another letter case.
    row("blanks and case", "the lobby is FULL, please try again later.  ", NoticeKind::LobbyFull);
    // A notice composed here that has no kind of its own reads back as Other, as does free text
    // from an operator.
    row("words to show only", notice::onlyTheOperatorKicks(), NoticeKind::Other);
    row("a line not sent", notice::lineTooLong(), NoticeKind::Other);
    row("the operator's own words", "Back in five minutes", NoticeKind::Other);
}

void NoticesTest::eachNoticeReadsBackAsWhatItTells() {
    QFETCH(QString, text);
    QFETCH(NoticeKind, kind);
    QFETCH(QString, room);
    const Notice read = readNotice(text.toStdString());
    QCOMPARE(read.kind, kind);
    QCOMPARE(QString::fromStdString(read.room), room);
    QCOMPARE(refusedForNow(read.kind),
             kind == NoticeKind::LobbyFull || kind == NoticeKind::TooManyFromAddress);
}

void NoticesTest::whatIsLeftOfAChokeReadsWell_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("told");
    const QString choked = "you are choked by the operator";
    // Zero seconds is expected to mean the choke lasts until lifted, so the sentence gets no time
    // at all.
    QTest::newRow("until lifted") << qint64{0} << choked;
    QTest::newRow("seconds") << qint64{42} << choked + " for 42 more seconds";
    // 481 seconds is 8 minutes and 1 second; the expected text rounds up to 9 minutes.
    QTest::newRow("minutes, rounded up") << qint64{481} << choked + " for 9 more minutes";
    QTest::newRow("an hour") << qint64{3600} << choked + " for 1 more hour";
    // 7199 seconds is one second short of two hours and rounds up to 2 hours, while exactly 3600
    // gives the singular hour.
    QTest::newRow("just under two hours") << qint64{7199} << choked + " for 2 more hours";
    // Going by these rows, 5400 seconds is still told as 90 minutes rather than rounded up to
    // hours.
    QTest::newRow("ninety minutes") << qint64{5400} << choked + " for 90 more minutes";
    QTest::newRow("hours, rounded up") << qint64{30000} << choked + " for 9 more hours";
    // 7 * 86400 - 5 is five seconds short of seven days and is expected to round up to 7 days.
    QTest::newRow("days") << qint64{7 * 86400 - 5} << choked + " for 7 more days";
}

void NoticesTest::whatIsLeftOfAChokeReadsWell() {
    QFETCH(qint64, seconds);
    QFETCH(QString, told);
    QCOMPARE(QString::fromStdString(tessel::protocol::notice::stillChoked(seconds, "")), told);
}

QTEST_APPLESS_MAIN(NoticesTest)
#include "tst_notices.moc"
