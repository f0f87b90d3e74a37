#include "protocol/history_messages.h"
#include "server/core/chat_router.h"

#include <QTest>

using namespace tessel::server;
namespace history = tessel::protocol::history;

namespace {

// A router whose wall clock the test sets; lines said go out at once.
class Chat {
public:
    enum class Door { Plain, Tls, Web };

    explicit Chat(RoomHistory::Limits limits = {}) {
        router.setWallClock([this] { return wallNow; });
        router.history().setLimits(limits);
        router.start();
    }

    // Signs a user on through door; its slot.
    int signOn(const std::string& nickname, Door door) {
        const auto admission = router.connectionOpened("10.0.0." + std::to_string(++addresses), {},
                                                       door == Door::Tls, door == Door::Web);
        send(admission.slot, "<LOGIN> " + nickname + "(3 )");
        return admission.slot;
    }

    // What slot sends, with every line it relays sent on at once; what slot alone was sent.
    QStringList send(int slot, const std::string& text) {
        steady += std::chrono::seconds(2);
        last = router.readReceived(slot, text, steady);
        for (const auto& relay : std::vector(last.relays)) {
            last.append(router.relay(relay));
        }
        return to(slot, last);
    }

    static QStringList to(int slot, const RouteResult& result) {
        QStringList out;
        for (const auto& delivery : result.deliveries) {
            if (delivery.slot == slot || delivery.slot == kEverySlot) {
                out << QString::fromStdString(delivery.message);
            }
        }
        return out;
    }

    ChatRouter router;
    RouteResult last;
    ChatRouter::Time steady{};
    std::int64_t wallNow = 1'765'700'000;
    int addresses = 0;
};

QString lobbyLine(const QString& speaker, const QString& said) {
    return "<CURROOM:The Lobby><" + speaker + ">" + said + "<END>";
}

} // namespace

Q_DECLARE_METATYPE(Chat::Door)

class RoomHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void historyMessagesReadBackAsWritten_data();
    void historyMessagesReadBackAsWritten();
    void onlyTlsAndWebConnectionsAreOfferedAndAnswered_data();
    void onlyTlsAndWebConnectionsAreOfferedAndAnswered();
    void roomsKeepTheirOwnLinesInOrderWithTimes();
    void linesPastTheLimitsGo_data();
    void linesPastTheLimitsGo();
    void whispersAreNeverKept();
    void clearingEmptiesARoomOrAll();
    void whispersOffAreRefusedInWords_data();
    void whispersOffAreRefusedInWords();
    void aTimedChokeEndsByItself();
    void theServerKeepsItsChokes_data();
    void theServerKeepsItsChokes();
    void theAnnouncementReachesEveryoneAndLeadsTheHistory();
    void fortyNineFullRoomsFitTheirBound();
};

void RoomHistoryTest::historyMessagesReadBackAsWritten_data() {
    QTest::addColumn<QString>("relayed");
    QTest::addColumn<qint64>("saidAt");
    QTest::addColumn<QString>("composed");
    QTest::newRow("room line") << "<CURROOM:Games><Bobby> hi  <END>" << qint64(1765721100)
                               << "<CURROOM:Games><HISTORY:1765721100><Bobby> hi  <END>";
    QTest::newRow("action") << "<CURROOM:The Lobby><vexhost> Bobby waves. <END>" << qint64(0)
                            << "<CURROOM:The Lobby><HISTORY:0><vexhost> Bobby waves. <END>";
    QTest::newRow("not a room message") << "<vexhost> message: hi  " << qint64(5) << "";
}

void RoomHistoryTest::historyMessagesReadBackAsWritten() {
    QFETCH(QString, relayed);
    QFETCH(qint64, saidAt);
    QFETCH(QString, composed);
    const history::Line line{saidAt, relayed.toStdString()};
    const auto message = history::composeLine(line);
    QCOMPARE(QString::fromStdString(message.value_or("")), composed);
    if (message) {
        QCOMPARE(history::parseLine(*message), std::optional(line));
    }
    // A live line is never taken for history, nor a line that only mentions the tag.
    QVERIFY(!history::parseLine(relayed.toStdString()));
    QVERIFY(!history::parseLine("<CURROOM:Games><Bobby> <HISTORY:5>x<END>"));
    QVERIFY(!history::parseLine("<CURROOM:Games><HISTORY:-5><Bobby> x<END>"));
}

void RoomHistoryTest::onlyTlsAndWebConnectionsAreOfferedAndAnswered_data() {
    QTest::addColumn<Chat::Door>("door");
    QTest::addColumn<bool>("offered");
    QTest::newRow("plain") << Chat::Door::Plain << false;
    QTest::newRow("TLS") << Chat::Door::Tls << true;
    QTest::newRow("web") << Chat::Door::Web << true;
}

void RoomHistoryTest::onlyTlsAndWebConnectionsAreOfferedAndAnswered() {
    QFETCH(Chat::Door, door);
    QFETCH(bool, offered);
    Chat chat;
    const int ann = chat.signOn("Anna", Chat::Door::Plain);
    chat.send(ann, lobbyLine("Anna", " hello  ").toStdString());
    const int bob = chat.signOn("Bobby", door);
    QCOMPARE(Chat::to(bob, chat.last).contains(QString::fromStdString(history::composeOffer())),
             offered);
    const QStringList answer = chat.send(bob, history::composeRequest());
    if (offered) {
        QCOMPARE(answer, QStringList{"<CURROOM:The Lobby><HISTORY:1765700000><Anna> hello  <END>"});
        return;
    }
    // A plain peer's request is a line like any other, handled exactly as by a
    // server that keeps no history.
    Chat without({0, 3600});
    const int first = without.signOn("Anna", Chat::Door::Plain);
    without.send(first, lobbyLine("Anna", " hello  ").toStdString());
    const int second = without.signOn("Bobby", door);
    QCOMPARE(answer, without.send(second, history::composeRequest()));
    QCOMPARE(chat.last.refusals.size(), without.last.refusals.size());
    QCOMPARE(chat.last.refusals.front().told, without.last.refusals.front().told);
}

void RoomHistoryTest::roomsKeepTheirOwnLinesInOrderWithTimes() {
    Chat chat;
    const int ann = chat.signOn("Anna", Chat::Door::Plain);
    const int cy = chat.signOn("Cyrus", Chat::Door::Plain);
    chat.send(cy, "<NEWROOM:Games>Cyrus(3 )");
    for (int i = 0; i < 10; ++i) {
        chat.wallNow += 60;
        chat.send(ann, lobbyLine("Anna", QString(" lobby %1").arg(i)).toStdString());
        chat.send(cy, QString("<CURROOM:Games><Cyrus> games %1<END>").arg(i).toStdString());
    }
    chat.send(ann, "<CURROOM:The Lobby><vexhost> Anna waves. <END>");
    const int bob = chat.signOn("Bobby", Chat::Door::Tls);
    QStringList answer = chat.send(bob, history::composeRequest());
    QCOMPARE(answer.size(), 11);
    QCOMPARE(answer.first(), "<CURROOM:The Lobby><HISTORY:1765700060><Anna> lobby 0<END>");
    QCOMPARE(answer.last(), "<CURROOM:The Lobby><HISTORY:1765700600><vexhost> Anna waves. <END>");
    chat.send(bob, "<NEWROOM:Games>Bobby(3 )");
    answer = chat.send(bob, history::composeRequest());
    QCOMPARE(answer.size(), 10);
    QCOMPARE(answer.at(9), "<CURROOM:Games><HISTORY:1765700600><Cyrus> games 9<END>");
}

void RoomHistoryTest::linesPastTheLimitsGo_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("said");
    QTest::addColumn<int>("minutesLater");
    QTest::addColumn<int>("answered");
    QTest::newRow("the last 100") << 100 << 24 << 150 << 0 << 100;
    QTest::newRow("none kept") << 0 << 24 << 5 << 0 << 0;
    QTest::newRow("older than the hours") << 100 << 1 << 5 << 61 << 0;
    QTest::newRow("within the hours") << 100 << 1 << 5 << 59 << 5;
}

void RoomHistoryTest::linesPastTheLimitsGo() {
    QFETCH(int, lines);
    QFETCH(int, hours);
    QFETCH(int, said);
    QFETCH(int, minutesLater);
    QFETCH(int, answered);
    Chat chat({static_cast<std::size_t>(lines), hours * 3600});
    const int ann = chat.signOn("Anna", Chat::Door::Tls);
    for (int i = 0; i < said; ++i) {
        chat.send(ann, lobbyLine("Anna", QString(" %1").arg(i)).toStdString());
    }
    chat.wallNow += minutesLater * 60;
    chat.router.history().dropOld(chat.wallNow);
    const QStringList answer = chat.send(ann, history::composeRequest());
    QCOMPARE(answer.size(), answered);
    if (answered > 0) {
        QVERIFY(answer.last().endsWith(QString("<Anna> %1<END>").arg(said - 1)));
    }
}

void RoomHistoryTest::whispersAreNeverKept() {
    Chat chat;
    const int ann = chat.signOn("Anna", Chat::Door::Tls);
    chat.signOn("Bobby", Chat::Door::Tls);
    chat.send(ann, "<WHISP><TO:Bobby><FROM: Anna>;<Anna>secret");
    chat.send(ann, "<CURROOM:The Lobby><vexhost> Anna has been choked. <END>");
    QCOMPARE(chat.send(ann, history::composeRequest()), QStringList{});
    QCOMPARE(chat.router.history().bytes(), std::size_t{0});
}

void RoomHistoryTest::clearingEmptiesARoomOrAll() {
    Chat chat;
    const int ann = chat.signOn("Anna", Chat::Door::Tls);
    const int cy = chat.signOn("Cyrus", Chat::Door::Tls);
    chat.send(cy, "<NEWROOM:Games>Cyrus(3 )");
    chat.send(ann, lobbyLine("Anna", " one").toStdString());
    chat.send(cy, "<CURROOM:Games><Cyrus> two<END>");
    chat.router.history().clear("Games");
    QCOMPARE(chat.send(cy, history::composeRequest()), QStringList{});
    QCOMPARE(chat.send(ann, history::composeRequest()).size(), 1);
    chat.router.history().clearAll();
    QCOMPARE(chat.send(ann, history::composeRequest()), QStringList{});
}

void RoomHistoryTest::whispersOffAreRefusedInWords_data() {
    QTest::addColumn<QString>("offIn"); // "" everywhere
    QTest::addColumn<QString>("senderRoom");
    QTest::addColumn<QString>("addresseeRoom");
    QTest::addColumn<bool>("refused");
    QTest::newRow("off everywhere") << ""
                                    << "The Lobby"
                                    << "The Lobby" << true;
    QTest::newRow("off in the sender's room") << "Class"
                                              << "Class"
                                              << "The Lobby" << true;
    QTest::newRow("off in the addressee's room") << "Class"
                                                 << "The Lobby"
                                                 << "Class" << true;
    QTest::newRow("off in another room") << "Class"
                                         << "The Lobby"
                                         << "The Lobby" << false;
}

void RoomHistoryTest::whispersOffAreRefusedInWords() {
    QFETCH(QString, offIn);
    QFETCH(QString, senderRoom);
    QFETCH(QString, addresseeRoom);
    QFETCH(bool, refused);
    Chat chat;
    const int ann = chat.signOn("Anna", Chat::Door::Plain);
    const int bob = chat.signOn("Bobby", Chat::Door::Plain);
    chat.signOn("Cyrus", Chat::Door::Plain);
    chat.send(3, "<NEWROOM:Class>Cyrus(3 )");
    if (senderRoom != "The Lobby") {
        chat.send(ann, "<NEWROOM:" + senderRoom.toStdString() + ">Anna(3 )");
    }
    if (addresseeRoom != "The Lobby") {
        chat.send(bob, "<NEWROOM:" + addresseeRoom.toStdString() + ">Bobby(3 )");
    }
    chat.router.controls().setWhispers(false, offIn.toStdString());
    const std::string whisper = "<WHISP><TO:Bobby><FROM: Anna>;<Anna>psst";
    chat.send(ann, whisper);
    QCOMPARE(Chat::to(bob, chat.last).contains(QString::fromStdString(whisper)), !refused);
    QCOMPARE(chat.last.refusals.size(), std::size_t{refused ? 1U : 0U});
    if (refused) {
        QCOMPARE(chat.last.refusals.front().told,
                 std::string("private messages are turned off here by the operator"));
        // On again, it goes.
        chat.router.controls().setWhispers(true, offIn.toStdString());
        chat.send(ann, whisper);
        QVERIFY(Chat::to(bob, chat.last).contains(QString::fromStdString(whisper)));
    }
}

void RoomHistoryTest::aTimedChokeEndsByItself() {
    Chat chat;
    chat.signOn("Anna", Chat::Door::Plain);
    const int bob = chat.signOn("Bobby", Chat::Door::Plain);
    const RouteResult choked = chat.router.chokeSlotFor(bob, 600, "shouting");
    QCOMPARE(Chat::to(bob, choked),
             (QStringList{"<CURROOM:The Lobby><vexhost> Bobby has been choked. <END>",
                          "<vexhost> message: you are choked by the operator for 10 minutes: "
                          "shouting  "}));
    chat.wallNow += 599;
    QVERIFY(chat.router.endTimedChokes().deliveries.empty());
    chat.wallNow += 1;
    QCOMPARE(Chat::to(bob, chat.router.endTimedChokes()),
             QStringList{"<CURROOM:The Lobby><vexhost> Bobby has been unchoked. <END>"});
    QVERIFY(chat.router.controls().chokes().empty());

    // Signing on again does not end a choke before its time.
    chat.router.chokeSlotFor(bob, 600, "shouting");
    chat.wallNow += 17;
    chat.send(bob, "<EXIT> Bobby(3 )");
    const int again = chat.signOn("Bobby", Chat::Door::Plain);
    QVERIFY(Chat::to(again, chat.last)
                .contains("<CURROOM:The Lobby><vexhost> Bobby has been choked. <END>"));
    QVERIFY(Chat::to(again, chat.last)
                .contains("<vexhost> message: you are choked by the operator for 10 minutes: "
                          "shouting  "));
    chat.wallNow += 583;
    QCOMPARE(Chat::to(again, chat.router.endTimedChokes()),
             QStringList{"<CURROOM:The Lobby><vexhost> Bobby has been unchoked. <END>"});
    // Lifted by hand first, it does not end a second time.
    chat.router.chokeSlotFor(again, 60, {});
    chat.router.chokeSlot(again, false);
    chat.wallNow += 60;
    QVERIFY(chat.router.endTimedChokes().deliveries.empty());
}

void RoomHistoryTest::theServerKeepsItsChokes_data() {
    QTest::addColumn<int>("seconds"); // -1: until lifted, from the operator window
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("signsOnAgainAs"); // empty: stays on
    QTest::addColumn<bool>("lifted");
    QTest::addColumn<int>("waited");
    QTest::addColumn<QString>("message"); // sent by whoever holds the name then
    QTest::addColumn<QString>("told");    // empty: relayed
    const QString line = "<CURROOM:The Lobby><%1> hello  <END>";
    QTest::newRow("timed, a room line") << 600 << "spam"
                                        << "" << false << 0 << line
                                        << "you are choked by the operator for 10 more minutes: "
                                           "spam";
    QTest::newRow("timed, an action")
        << 600 << ""
        << "" << false << 120 << "<CURROOM:The Lobby><vexhost> %1 waves. <END>"
        << "you are choked by the operator for 8 more minutes";
    QTest::newRow("timed, a whisper") << 600 << ""
                                      << "" << false << 0 << "<WHISP><TO:Anna><FROM: %1>;<%1>psst"
                                      << "you are choked by the operator for 10 more minutes";
    QTest::newRow("timed, an away line")
        << 3600 << ""
        << "" << false << 0 << "<CURROOM:The Lobby><%1> is away: lunch <END>"
        << "you are choked by the operator for 1 more hour";
    QTest::newRow("until lifted, signing on again")
        << -1 << ""
        << "Bobby" << false << 0 << line << "you are choked by the operator";
    QTest::newRow("until lifted, in other letter case")
        << -1 << ""
        << "BOBBY" << false << 0 << line << "you are choked by the operator";
    QTest::newRow("timed, as a look-alike") << 600 << "spam"
                                            << "B\u043Ebby" << false << 0 << line
                                            << "you are choked by the operator for 10 more "
                                               "minutes: spam";
    QTest::newRow("unchoked") << -1 << ""
                              << "" << true << 0 << line << "";
    QTest::newRow("unchoked after signing on again") << 600 << ""
                                                     << "bobby" << true << 0 << line << "";
    QTest::newRow("its time is up") << 600 << ""
                                    << "" << false << 600 << line << "";
    QTest::newRow("another name") << -1 << ""
                                  << "Bobbie" << false << 0 << line << "";
}

void RoomHistoryTest::theServerKeepsItsChokes() {
    QFETCH(int, seconds);
    QFETCH(QString, reason);
    QFETCH(QString, signsOnAgainAs);
    QFETCH(bool, lifted);
    QFETCH(int, waited);
    QFETCH(QString, message);
    QFETCH(QString, told);
    Chat chat;
    chat.signOn("Anna", Chat::Door::Plain);
    int bob = chat.signOn("Bobby", Chat::Door::Web);
    if (seconds < 0) {
        chat.router.chokeSlot(bob, true);
    } else {
        chat.router.chokeSlotFor(bob, seconds, reason.toStdString());
    }
    QString name = "Bobby";
    if (!signsOnAgainAs.isEmpty()) {
        name = signsOnAgainAs;
        chat.send(bob, "<EXIT> Bobby(3 )");
        bob = chat.signOn(name.toStdString(), Chat::Door::Plain);
        // Held by the name, the choke is told again to whoever signs on under it.
        QCOMPARE(Chat::to(bob, chat.last)
                     .contains("<CURROOM:The Lobby><vexhost> " + name + " has been choked. <END>"),
                 signsOnAgainAs != "Bobbie");
    }
    if (lifted) {
        chat.router.chokeSlot(bob, false);
    }
    chat.wallNow += waited;
    chat.router.endTimedChokes();
    chat.send(bob, message.arg(name).toStdString());
    if (told.isEmpty()) {
        QVERIFY(chat.last.refusals.empty());
        QCOMPARE(chat.last.relays.size(), std::size_t{1});
    } else {
        QVERIFY(chat.last.relays.empty());
        QCOMPARE(chat.last.refusals.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(chat.last.refusals[0].told), told);
    }
}

void RoomHistoryTest::theAnnouncementReachesEveryoneAndLeadsTheHistory() {
    Chat chat;
    const int ann = chat.signOn("Anna", Chat::Door::Plain);
    chat.send(ann, lobbyLine("Anna", " before").toStdString());
    const RouteResult announced = chat.router.announce("Exams start at nine");
    QCOMPARE(Chat::to(ann, announced), QStringList{"<vexhost> message: Exams start at nine  "});
    const int bob = chat.signOn("Bobby", Chat::Door::Web);
    QStringList answer = chat.send(bob, history::composeRequest());
    QCOMPARE(answer.size(), 2);
    QCOMPARE(answer.first(),
             "<CURROOM:The Lobby><HISTORY:1765700000><vexhost> announcement: Exams start at "
             "nine <END>");
    chat.router.announce(std::nullopt);
    answer = chat.send(bob, history::composeRequest());
    QCOMPARE(answer.size(), 1);
}

void RoomHistoryTest::fortyNineFullRoomsFitTheirBound() {
    // Every room at its byte bound: the most the history can ever hold.
    RoomHistory kept;
    kept.setLimits({RoomHistory::kMaxLines, 24 * 3600});
    const std::string line = "<CURROOM:Room 00><Someone> " + std::string(1000, 'x') + "<END>";
    for (int room = 0; room < 49; ++room) {
        for (int i = 0; i < 100; ++i) {
            kept.record("Room " + std::to_string(room), {i, line});
        }
    }
    QVERIFY(kept.bytes() <= 49 * RoomHistory::kMaxBytesPerRoom);
    QCOMPARE(kept.recent("Room 7", 50).size(), RoomHistory::kMaxBytesPerRoom / line.size());
}

QTEST_APPLESS_MAIN(RoomHistoryTest)
#include "tst_room_history.moc"
