/*
 * Checks the bridge between a web page's JSON and the chat's wire messages. readRequest takes a
 * page request, the signed-on PageUser and the dice. It turns them into either a ClientMessage,
 * which compose writes out as wire text, or a Refused carrying words for the page. toJson turns a
 * parsed server message into a JSON object for the page. PageSession joins the two directions and
 * learns a new nickname, the current room and whether history is offered from the server text
 * passed to forPage. What a request gives therefore depends on what forPage has already seen.
 */
#include "protocol/notices.h"
#include "protocol/server_messages.h"
#include "protocol/web/web_messages.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessel::protocol;
using namespace tessel::protocol::web;

namespace {

QJsonObject json(const char* text) {
    // Text that is not a JSON object gives an empty object, so such a row reads as a request with
    // no type.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// What a request stands for: the wire text of its message, or "refused: " and the words.
QByteArray outcome(const std::variant<ClientMessage, Refused>& read) {
    if (const auto* refused = std::get_if<Refused>(&read)) {
        return "refused: " + QByteArray::fromStdString(refused->text);
    }
    // "(none)" stands for a message that compose declines to write.
    return QByteArray::fromStdString(compose(std::get<ClientMessage>(read)).value_or("(none)"));
}

} // namespace

// What a page asks for is written out as the desktop client writes it, and what
// the rules refuse never reaches the chat; what the server sends reaches the
// page as plain fields, its text made safe to show.
class WebMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void messagesForThePage_data();
    void messagesForThePage();
    void theSessionFollowsWhoTheUserIs();
    void historyIsAskedForOnlyOnceOffered();
};

void WebMessagesTest::requests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("signedOn");
    QTest::addColumn<QByteArray>("expected");

    // The character number goes into the tag padded to two places, so 5 is written as "5 ".
    QTest::newRow("sign on") << QByteArray(
                                    R"j({"type":"signOn","nickname":"Webby","character":5})j")
                             << false << QByteArray("<LOGIN> Webby(5 )");
    QTest::newRow("a nickname too short")
        << QByteArray(R"j({"type":"signOn","nickname":"Web","character":5})j") << false
        << QByteArray("refused: error: nickname must be at least four(4) characters long.");
    QTest::newRow("a nickname with a tag's bracket")
        << QByteArray(R"j({"type":"signOn","nickname":"We<bby","character":5})j") << false
        << QByteArray("refused: error: nickname contains invalid characters.");
    // A character number of 21 is refused here with a prompt to choose one.
    QTest::newRow("no character") << QByteArray(
                                         R"j({"type":"signOn","nickname":"Webby","character":21})j")
                                  << false
                                  << QByteArray("refused: error: please choose a character.");
    QTest::newRow("chat before signing on") << QByteArray(R"j({"type":"say","text":"hi"})j")
                                            << false << QByteArray("refused: sign on first.");
    QTest::newRow("signing on twice")
        << QByteArray(R"j({"type":"signOn","nickname":"Other","character":5})j") << true
        << QByteArray("refused: you are signed on already.");
    // A line goes to the user's room, Games in every signed-on row, with the nickname as the
    // speaker's tag and two trailing blanks.
    QTest::newRow("a line") << QByteArray(R"j({"type":"say","text":"hi"})j") << true
                            << QByteArray("<CURROOM:Games><Webby> hi  <END>");
    // Text that looks like a request stays inside the line after the speaker's tag, so it goes out
    // as chat and not as a login.
    QTest::newRow("a line that looks like a request")
        << QByteArray(R"j({"type":"say","text":"<LOGIN> Evil(1 )"})j") << true
        << QByteArray("<CURROOM:Games><Webby> <LOGIN> Evil(1 )  <END>");
    QTest::newRow("an action") << QByteArray(R"j({"type":"action","text":"waves"})j") << true
                               << QByteArray("<CURROOM:Games><vexhost> Webby waves. <END>");
    // requests() always rolls Dice{2, 5}, which gives the 2, the 5 and the total of 7.
    QTest::newRow("a roll") << QByteArray(R"j({"type":"roll"})j") << true
                            << QByteArray("<CURROOM:Games><vexhost> Webby rolled a 2 and a 5 for a "
                                          "total of 7. <END>");
    QTest::newRow("a whisper to a name in a code page")
        << QByteArray(R"j({"type":"whisper","nickname":"Ren\u00e9e","text":"psst"})j") << true
        << QByteArray("<WHISP><TO:Ren\xe9"
                      "e><FROM: Webby>;<Webby> psst");
    // A name holding a letter that no single byte can stand for is refused with the same words as
    // an unknown request.
    QTest::newRow("a name no byte can stand for")
        << QByteArray(R"j({"type":"slap","nickname":"\u0416ack"})j") << true
        << QByteArray("refused: the page asked for something the server does not know.");
    QTest::newRow("a field of the wrong kind") << QByteArray(R"j({"type":"say","text":5})j") << true
                                               << QByteArray("refused: the page asked for "
                                                             "something the server does not know.");
    QTest::newRow("entering a room") << QByteArray(R"j({"type":"enter","room":"Quiet"})j") << true
                                     << QByteArray("<NEWROOM:Quiet>Webby(5 )");
}

void WebMessagesTest::requests() {
    QFETCH(QByteArray, request);
    QFETCH(bool, signedOn);
    QFETCH(QByteArray, expected);
    // A signed-on user is Webby, character 5, in Games; a default PageUser stands for no one
    // signed on.
    const PageUser user = signedOn ? PageUser{"Webby", "5", "Games"} : PageUser{};
    QCOMPARE(outcome(readRequest(json(request.constData()), user, Dice{2, 5})), expected);
}

void WebMessagesTest::messagesForThePage_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");

    // The page gets the room, the speaker and the whole line text, trailing blanks included.
    QTest::newRow("a line") << QByteArray("<CURROOM:The Lobby><Bob> hi  <END>")
                            << QByteArray(R"j({"room":"The Lobby","speaker":"Bob",)j"
                                          R"j("text":"<Bob> hi  ","type":"line"})j");
    QTest::newRow("markup stays text")
        << QByteArray("<CURROOM:The Lobby><Bob> <b>x</b>  <END>")
        << QByteArray(R"j({"room":"The Lobby","speaker":"Bob","text":"<Bob> <b>x</b>  ",)j"
                      R"j("type":"line"})j");
    // The zero-width space becomes the replacement character, as visibleText does with it.
    QTest::newRow("an invisible character is made visible")
        << QByteArray("<CURROOM:The Lobby><Bob> a\xe2\x80\x8b"
                      "b  <END>")
        << QByteArray("{\"room\":\"The Lobby\",\"speaker\":\"Bob\",\"text\":\"<Bob> a\xef\xbf\xbd"
                      "b  \",\"type\":\"line\"}");
    // Each person carries the nickname, the character as a number and the wire form.
    QTest::newRow("the people of a room")
        << QByteArray("<CURROOM:Games><ADDN><2 >< ;U1=Bob(3 );U2=Ann(12);><END>")
        << QByteArray(R"j({"people":[{"character":3,"nickname":"Bob","wire":"Bob"},)j"
                      R"j({"character":12,"nickname":"Ann","wire":"Ann"}],"room":"Games",)j"
                      R"j("type":"people"})j");
    QTest::newRow("a whisper") << QByteArray("<WHISP><TO:Ann><FROM: Bob>;<Bob> psst")
                               << QByteArray(R"j({"from":"Bob","fromWire":"Bob",)j"
                                             R"j("text":"<Bob> psst","to":"Ann","toWire":"Ann",)j"
                                             R"j("type":"whisper"})j");
    QTest::newRow("a kick") << QByteArray("<vexhost> Bob has been kicked.")
                            << QByteArray(R"j({"nickname":"Bob","shown":"<vexhost> Bob has been )j"
                                          R"j(kicked.","type":"kicked"})j");
    QTest::newRow("someone leaves") << QByteArray("<vexhost> Bob has disconnected.")
                                    << QByteArray(R"j({"nickname":"Bob","shown":"<vexhost> Bob )j"
                                                  R"j(has disconnected.","type":"left"})j");
    QTest::newRow("the server closes") << QByteArray("<Vorovaz> connection closed.  ")
                                       << QByteArray(R"j({"shown":"<Vorovaz> connection )j"
                                                     R"j(closed.","type":"closing"})j");
    // For a host message, both shown and text drop "message:" and the trailing blanks.
    QTest::newRow("a host message") << QByteArray("<vexhost> message: lunch at one  ")
                                    << QByteArray(R"j({"shown":"<vexhost> lunch at one",)j"
                                                  R"j("text":"lunch at one","type":"host"})j");
    QTest::newRow("a choke")
        << QByteArray("<CURROOM:The Lobby><vexhost> Bob has been choked. <END>")
        << QByteArray(R"j({"choked":true,"nickname":"Bob","room":"The Lobby",)j"
                      R"j("shown":"<vexhost> Bob has been choked. ","type":"choked"})j");
    // A duplicate-name reply tells the page that its own nickname changed, to the name the server
    // sent.
    QTest::newRow("a new nickname") << QByteArray("<ERR-DUPENAME> Bob1(3 )")
                                    << QByteArray(R"j({"nickname":"Bob1","type":"renamed",)j"
                                                  R"j("wire":"Bob1"})j");
}

void WebMessagesTest::messagesForThePage() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);
    const QJsonObject made = toJson(parseServerMessage(message.toStdString()));
    // QJsonObject keeps its keys sorted, so each expected string lists its keys in alphabetical
    // order.
    QCOMPARE(QJsonDocument(made).toJson(QJsonDocument::Compact), expected);
}

void WebMessagesTest::theSessionFollowsWhoTheUserIs() {
    PageSession session;
    const auto ask = [&session](const char* request) {
        const auto read = session.request(json(request), Dice{1, 1});
        return std::holds_alternative<std::string>(read)
                   ? std::get<std::string>(read)
                   : "refused: " + std::get<Refused>(read).text;
    };
    QCOMPARE(ask(R"j({"type":"signOn","nickname":"Webby","character":5})j"),
             std::string("<LOGIN> Webby(5 )"));
    // Right after signing on, the session places the user in The Lobby before any server message
    // arrives.
    QCOMPARE(session.user().room, std::string("The Lobby"));
    // The server gave the nickname away already: the user is someone else now.
    session.forPage("<ERR-DUPENAME> Webby1(5 )");
    // Once the server hands back a different nickname, lines are sent under that name.
    QCOMPARE(ask(R"j({"type":"say","text":"hi"})j"),
             std::string("<CURROOM:The Lobby><Webby1> hi  <END>"));
    // A move counts once the server lists the user in the room, both lists in one message.
    QCOMPARE(ask(R"j({"type":"enter","room":"Games"})j"), std::string("<NEWROOM:Games>Webby1(5 )"));
    // Sending the move does not change the room: the user stays in The Lobby until the server's
    // lists arrive.
    QCOMPARE(session.user().room, std::string("The Lobby"));
    const auto objects = session.forPage("<CURROOM:The Lobby><ADDN><0 >< ;><END>"
                                         "<CURROOM:Games><ADDN><1 >< ;U1=Webby1(5 );><END>");
    // One server text holding two lists gives two page objects.
    QCOMPARE(objects.size(), std::size_t(2));
    QCOMPARE(session.user().room, std::string("Games"));
    // A refused move leaves the user where it was.
    ask(R"j({"type":"enter","room":"Full"})j");
    // The room-full notice turns down the move, so the list of Full that follows, which does not
    // hold the user, leaves the room unchanged.
    session.forPage(composeHostMessage(notice::roomFull("Full")));
    session.forPage("<CURROOM:Full><ADDN><1 >< ;U1=Other(5 );><END>");
    QCOMPARE(session.user().room, std::string("Games"));
    // A whisper to the user is told apart from the echo of its own.
    const auto mine = [&session](const std::string& whisper) {
        const auto said = session.forPage(whisper);
        // Returns the mine field of the one object made, or an invalid QVariant if the text gave
        // any other number of objects.
        return said.size() == 1 ? said[0].value("mine").toVariant() : QVariant();
    };
    QCOMPARE(mine("<WHISP><TO:Webby1><FROM: Ann>;<Ann> psst"), QVariant(false));
    QCOMPARE(mine("<WHISP><TO:Ann><FROM: Webby1>;<Webby1> psst"), QVariant(true));
    // A whisper from the user to itself also counts as mine.
    QCOMPARE(mine("<WHISP><TO:Webby1><FROM: Webby1>;<Webby1> to myself"), QVariant(true));
}

void WebMessagesTest::historyIsAskedForOnlyOnceOffered() {
    PageSession session;
    const auto ask = [&session] {
        const auto read = session.request(json(R"j({"type":"history"})j"), Dice{1, 1});
        return std::holds_alternative<std::string>(read)
                   ? std::get<std::string>(read)
                   : "refused: " + std::get<Refused>(read).text;
    };
    session.request(json(R"j({"type":"signOn","nickname":"Webby","character":5})j"), Dice{1, 1});
    // Until the server offers history, asking for it is refused.
    QCOMPARE(ask(), std::string("refused: the server keeps no history for this page."));
    // What is no JSON object at all is refused in words too.
    for (const QByteArray& text : {QByteArray("history"), QByteArray("[1]"), QByteArray("{")}) {
        // request also takes raw bytes; text that is no JSON object is refused with its own words.
        const auto read = session.request(text, Dice{1, 1});
        QVERIFY(std::holds_alternative<Refused>(read));
        QCOMPARE(std::get<Refused>(read).text, std::string("the page sent no request."));
    }
    const auto offered = session.forPage("<CURROOM:The Lobby><ADDN><1 >< ;U1=Webby(5 );><END>"
                                         "<CURROOM:><HISTORY> offered<END>");
    QCOMPARE(offered.size(), std::size_t{2});
    QCOMPARE(offered.back().value("type").toString(), QStringLiteral("historyOffered"));
    // Once history is offered, the request becomes the wire text from history::composeRequest.
    QCOMPARE(ask(), history::composeRequest());

    const auto earlier = session.forPage(
        "<CURROOM:The Lobby><HISTORY:1765700000><Bob> hi  <END>"
        "<CURROOM:The Lobby><HISTORY:1765700001><vexhost> Bob has been choked. <END>");
    // Of the two history messages, only the chat line is expected to reach the page as an object.
    QCOMPARE(earlier.size(), std::size_t{1});
    // A line from history keeps its time stamp as "at" and carries "earlier" set to true.
    QCOMPARE(QJsonDocument(earlier.front()).toJson(QJsonDocument::Compact),
             QByteArray(R"j({"at":1765700000,"earlier":true,"room":"The Lobby","speaker":"Bob",)j"
                        R"j("text":"<Bob> hi  ","type":"line"})j"));
}

QTEST_APPLESS_MAIN(WebMessagesTest)
#include "tst_web_messages.moc"
