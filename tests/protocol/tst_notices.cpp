#include "protocol/notices.h"

#include <QTest>

using namespace tessel::protocol;

Q_DECLARE_METATYPE(NoticeKind)

class NoticesTest : public QObject {
    Q_OBJECT

private slots:
    void eachNoticeReadsBackAsWhatItTells_data();
    void eachNoticeReadsBackAsWhatItTells();
};

void NoticesTest::eachNoticeReadsBackAsWhatItTells_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<NoticeKind>("kind");
    QTest::addColumn<QString>("room");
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
    row("a room name too like another", notice::roomNameTooLike("GAMES", "Games", "The Lobby"),
        NoticeKind::RoomNameRefused, "GAMES");
    row("an older server's refused room name", "The room name Games is not allowed.",
        NoticeKind::RoomNameRefused, "Games");
    row("requests not answered", notice::requestsNotAnswered(), NoticeKind::RequestsNotAnswered);
    // Said with the blanks a host message ends with, in another letter case.
    row("blanks and case", "the lobby is FULL, please try again later.  ", NoticeKind::LobbyFull);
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

QTEST_APPLESS_MAIN(NoticesTest)
#include "tst_notices.moc"
