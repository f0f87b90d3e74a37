// The headless server's operator console: command lines on standard input, the
// answers on standard output and what the users receive, against a real server.

#include "tests/support/raw_peer.h"
#include "tests/support/server_program.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// Milliseconds that any wait on the server, a user or tesselctl may take.
constexpr int kWait = 10000;

} // namespace

// Each test function gets its own headless server, started by init and stopped by cleanup. Its
// console is driven over standard input, and users are played by raw peers.
class OperatorConsoleTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandsDoWhatTheySay_data();
    void commandsDoWhatTheySay();
    void stopSaysGoodbyeAndEnds();
    void aBannedUserStaysOutUntilLifted();
    void roomsAndBansLastAcrossARestart();
    void aBrokenStateFileIsMovedAsideAndTheChatGoesOn();
    void tesselctlRunsTheSameCommands();
    void tesselctlSaysWhyNoServerAnswers_data();
    void tesselctlSaysWhyNoServerAnswers();
    void operatorTextsThatClientsWouldObeyAreRefused_data();
    void operatorTextsThatClientsWouldObeyAreRefused();
    void helpListsTheCommands();
    void eventLinesComeOutInOrderAndBeforeAnAnswer();
    void aLogNobodyReadsHoldsNothingUp();

private:
    // Lines the server wrote that are not timed event lines: the console's answers.
    QStringList answers();
    // Connects to the fixture's server and sends a login with the given tag. It does not wait for
    // the echo; callers wait for "U<n>=<tag>" themselves.
    std::unique_ptr<RawPeer> signOn(const QByteArray& tag);

    // Fresh temporary directory used as XDG state and runtime home. Replacing it in init removes
    // the previous test's directory with its contents.
    std::unique_ptr<QTemporaryDir> state_;
    // The server under test. Its standard input is the console, and its standard output carries
    // both answers and timed event lines.
    std::unique_ptr<QProcess> server_;
    // Everything read from the server's standard output since it started. answers() re-splits all
    // of it, so the answers pile up over a test.
    QByteArray output_;
    // The plain port the server reported it was listening on, or 0 while not yet known.
    quint16 port_ = 0;
};

// QTest runs this before each test function, so every test starts with a new process, a new state
// directory and an empty output_.
void OperatorConsoleTest::init() {
    server_ = std::make_unique<QProcess>();
    output_.clear();
    // Every test starts with no rooms or bans kept from another.
    state_ = std::make_unique<QTemporaryDir>();
    // The server keeps its state file and control socket under these paths. Pointing both at the
    // fresh directory is why the tests find the control socket at state_/tesselserver/control.
    qputenv("XDG_STATE_HOME", state_->path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", state_->path().toUtf8());
    server_->start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
    QVERIFY(server_->waitForStarted(kWait));
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    // The lambda appends new output on each poll and returns true once the listening line yields a
    // port.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            output_ += server_->readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(output_));
            port_ = match.hasMatch() ? match.captured(1).toUShort() : 0;
            return port_ != 0;
        }(),
        kWait);
}

void OperatorConsoleTest::cleanup() {
    // QTest runs this after each test function. Tests that already stopped the server leave
    // nothing for terminate to end.
    server_->terminate();
    server_->waitForFinished(kWait);
    server_.reset();
}

QStringList OperatorConsoleTest::answers() {
    // Reads what is new, then splits the whole of output_. So each call returns every answer since
    // start, not only the latest ones.
    output_ += server_->readAllStandardOutput();
    // Event lines start with a clock time such as "12:00:01 ". Those lines are dropped, and a line
    // such as "said to everyone" is kept.
    static const QRegularExpression timed("^\\d\\d:\\d\\d:\\d\\d ");
    QStringList lines;
    for (const QString& line : QString::fromUtf8(output_).split('\n', Qt::SkipEmptyParts)) {
        if (!timed.match(line).hasMatch()) {
            lines << line;
        }
    }
    return lines;
}

std::unique_ptr<RawPeer> OperatorConsoleTest::signOn(const QByteArray& tag) {
    // Uses port_, so after a restart it reaches the new server.
    auto peer = std::make_unique<RawPeer>(port_);
    // A failed connect sends nothing, and the returned peer stays unconnected.
    if (peer->waitConnected()) {
        peer->send("<LOGIN> " + tag);
    }
    return peer;
}

// Each row holds the console commands, all answers expected in order, and a text Bobby must
// receive. An empty text means Bobby is not checked.
void OperatorConsoleTest::commandsDoWhatTheySay_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QByteArray>("bobbyReceives"); // empty: nothing in particular
    // who lists one line per user: slot, address, nickname tag and room. Bobby is in slot 1
    // because he signs on first.
    QTest::newRow("who") << QStringList{"who"}
                         << QStringList{"slot 1  127.0.0.1  Bobby(3 )  in The Lobby",
                                        "slot 2  127.0.0.1  Annie(5 )  in The Lobby"}
                         << QByteArray();
    // rooms lists each room with its members in sign-on order, or (empty). Games comes after The
    // Lobby.
    QTest::newRow("rooms") << QStringList{"room add Games", "rooms"}
                           << QStringList{"added the room Games", "The Lobby: Bobby, Annie",
                                          "Games: (empty)"}
                           << QByteArray();
    // The extra blanks after say do not reach Bobby: his text follows "message: " directly and
    // ends in two blanks.
    QTest::newRow("say") << QStringList{"say   hello everyone"} << QStringList{"said to everyone"}
                         << QByteArray("<vexhost> message: hello everyone  ");
    QTest::newRow("say nothing") << QStringList{"say"} << QStringList{"error: say what? (say TEXT)"}
                                 << QByteArray();
    // "annie" matches Annie despite the case. After the kick, who shows only Bobby's line.
    QTest::newRow("kick by whole name, letter case ignored")
        << QStringList{"kick annie", "who"}
        << QStringList{"kicked Annie", "slot 1  127.0.0.1  Bobby(3 )  in The Lobby"}
        << QByteArray("<vexhost> Annie has been kicked.");
    // The answer spells the name as signed on, not as typed.
    QTest::newRow("choke") << QStringList{"choke ANNIE"}
                           << QStringList{"choked Annie until unchoked"}
                           << QByteArray(
                                  "<CURROOM:The Lobby><vexhost> Annie has been choked. <END>");
    QTest::newRow("unchoke") << QStringList{"unchoke annie"} << QStringList{"unchoked Annie"}
                             << QByteArray(
                                    "<CURROOM:The Lobby><vexhost> Annie has been unchoked. <END>");
    // Once Annie is kicked, the first unchoke answers with the name as typed. The second finds
    // nothing left to lift and is an error.
    QTest::newRow("unchoke one who has gone")
        << QStringList{"choke annie 10m", "kick annie", "unchoke annie", "unchoke annie"}
        << QStringList{"choked Annie for 10m", "kicked Annie", "lifted the choke on annie",
                       "error: nobody called annie is signed on or choked"}
        << QByteArray();
    QTest::newRow("choke nobody") << QStringList{"choke"}
                                  << QStringList{"error: choke whom? (choke NAME [TIME] [REASON])"}
                                  << QByteArray();
    // A time and a reason after the name both show up in the answer, as "for 10m: too loud".
    QTest::newRow("choke for a time, with a reason")
        << QStringList{"choke annie 10m too loud"} << QStringList{"choked Annie for 10m: too loud"}
        << QByteArray("<CURROOM:The Lobby><vexhost> Annie has been choked. <END>");
    // The 0x01 byte in the reason is refused, and no choke is answered.
    QTest::newRow("choke with a reason that breaks a line")
        << QStringList{"choke annie 10m a\x01b"}
        << QStringList{"error: the reason holds a control character"} << QByteArray();
    // "the lobby" in lower case names The Lobby. whispers on without a room applies everywhere.
    QTest::newRow("whispers off in a room")
        << QStringList{"whispers off the lobby", "whispers on"}
        << QStringList{"private messages are turned off in The Lobby",
                       "private messages are turned on everywhere"}
        << QByteArray();
    QTest::newRow("whispers neither off nor on")
        << QStringList{"whispers maybe"}
        << QStringList{"error: whispers off [ROOM] or whispers on [ROOM]"} << QByteArray();
    // An announcement goes out like say and is also kept for users who join a room later.
    QTest::newRow("announce") << QStringList{"announce Exams start at nine"}
                              << QStringList{"announced to everyone, and kept for whoever joins a "
                                             "room"}
                              << QByteArray("<vexhost> message: Exams start at nine  ");
    QTest::newRow("announce clear") << QStringList{"announce clear"}
                                    << QStringList{"the announcement is cleared"} << QByteArray();
    // With no room the command clears every room's history, with a name just that room, and an
    // unknown name is an error. The three answers come in order.
    QTest::newRow("history clear")
        << QStringList{"history clear", "history clear The Lobby", "history clear Nowhere"}
        << QStringList{"the history of every room is cleared",
                       "the history of The Lobby is cleared",
                       "error: there is no room called Nowhere"}
        << QByteArray();
    // Names match only whole, so "Ann" finds nobody even though Annie is signed on.
    QTest::newRow("kick part of a name")
        << QStringList{"kick Ann"} << QStringList{"error: nobody called Ann is signed on"}
        << QByteArray();
    // The semicolon is one of the characters the answer lists as refused.
    QTest::newRow("a room name that breaks the lists")
        << QStringList{"room add a;b"}
        << QStringList{"error: a room name must be 1 to 40 bytes long, cannot begin or end with a "
                       "blank and cannot hold <, >, :, ;, =, //, control characters or invisible "
                       "characters."}
        << QByteArray();
    QTest::newRow("remove a room with people")
        << QStringList{"room remove the lobby"}
        << QStringList{"error: you cannot delete a room with members in it"} << QByteArray();
    QTest::newRow("remove a room that is not there")
        << QStringList{"room remove Nowhere"}
        << QStringList{"error: there is no room called Nowhere"} << QByteArray();
    // Removing "games" matches Games despite the case, and rooms then lists The Lobby alone.
    QTest::newRow("add and remove")
        << QStringList{"room add Games", "room remove games", "rooms"}
        << QStringList{"added the room Games", "removed the room games", "The Lobby: Bobby, Annie"}
        << QByteArray();
    QTest::newRow("unknown") << QStringList{"dance"}
                             << QStringList{"error: unknown command \"dance\"; type help for the "
                                            "commands"}
                             << QByteArray();
}

// Signs on Bobby, then Annie, waiting after each until Bobby sees the new slot tag. This fixes the
// slots at 1 and 2, as the who rows expect.
void OperatorConsoleTest::commandsDoWhatTheySay() {
    QFETCH(QStringList, commands);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, bobbyReceives);
    auto bobby = signOn("Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains("U1=Bobby(3 )"), kWait);
    auto annie = signOn("Annie(5 )");
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains("U2=Annie(5 )"), kWait);
    for (const QString& command : commands) {
        // Every command is written before any answer is read, and the expected list relies on the
        // answers coming in the order written.
        server_->write(command.toUtf8() + "\n");
    }
    if (!bobbyReceives.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains(bobbyReceives), kWait);
    }
    if (!answers.isEmpty()) {
        // Waits until there are as many answers as expected, then compares the whole list, so an
        // extra, missing or reordered answer fails.
        QTRY_COMPARE_WITH_TIMEOUT(this->answers().size(), answers.size(), kWait);
    } else {
        QTest::qWait(300);
    }
    QCOMPARE(this->answers(), answers);
}

// stop over the console must tell the users goodbye, close them, and end the process with exit
// code 0.
void OperatorConsoleTest::stopSaysGoodbyeAndEnds() {
    auto bobby = signOn("Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains("U1=Bobby(3 )"), kWait);
    server_->write("stop\n");
    // endsWith requires the closing notice to be the last thing Bobby receives.
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().endsWith("<Vorovaz> connection closed.  "), kWait);
    QVERIFY(server_->waitForFinished(kWait));
    QCOMPARE(server_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(server_->exitCode(), 0);
}

void OperatorConsoleTest::aBannedUserStaysOutUntilLifted() {
    auto troll = signOn("Troll(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(troll->received().contains("U1=Troll(3 )"), kWait);
    // A timed ban kicks the user and bans both the nickname and the address it came from.
    server_->write("ban troll 1d\n");
    QTRY_VERIFY_WITH_TIMEOUT(troll->received().contains("<vexhost> Troll has been kicked."), kWait);
    // After the kick, the server closes the connection.
    QTRY_COMPARE_WITH_TIMEOUT(troll->socket().state(), QAbstractSocket::UnconnectedState, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!answers().filter("banned Troll and 127.0.0.1 until ").isEmpty(),
                             kWait);

    // Back at once, under its name or another: told in words before anything is read.
    RawPeer again(port_);
    QVERIFY(again.waitConnected());
    QTRY_COMPARE_WITH_TIMEOUT(again.received(),
                              QByteArray("<vexhost> message: You are banned from this server.  "
                                         "<Vorovaz> connection closed.  "),
                              kWait);

    // bans lists the nickname and the address as separate entries, one each.
    server_->write("bans\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        answers().filter(QRegularExpression("^Troll \\(nickname\\) until ")).size() == 1, kWait);
    QVERIFY(answers().filter(QRegularExpression("^127\\.0\\.0\\.1 \\(address\\) until ")).size() ==
            1);

    // With the address lifted, the nickname stays banned, in any letter case.
    server_->write("unban 127.0.0.1\n");
    QTRY_VERIFY_WITH_TIMEOUT(answers().contains("lifted the ban on 127.0.0.1"), kWait);
    // Upper case TROLL is still refused, because the nickname ban ignores letter case.
    auto back = signOn("TROLL(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(
        back->received().contains("<vexhost> message: You are banned from this server.  "), kWait);
    // Both lines go at once. Because answers come in order, the error for Nobody only appears
    // after the Troll ban has been lifted.
    server_->write("unban Troll\nunban Nobody\n");
    QTRY_VERIFY_WITH_TIMEOUT(answers().contains("error: nothing called Nobody is banned"), kWait);
    auto forgiven = signOn("Troll(3 )");
    // With both bans gone, Troll signs on again in slot 1.
    QTRY_VERIFY_WITH_TIMEOUT(forgiven->received().contains("U1=Troll(3 )"), kWait);
}

// Stops the fixture's server, does what is asked meanwhile, and starts another
// on the same state; its port.
quint16 restart(std::unique_ptr<QProcess>& server, QByteArray& output,
                const std::function<void()>& meanwhile = {}) {
    // stop is sent over the console, so the old server saves its state and exits before anything
    // else happens.
    server->write("stop\n");
    server->waitForFinished(kWait);
    // meanwhile runs while no server is up, so it can change the state file untouched.
    if (meanwhile) {
        meanwhile();
    }
    // The new process inherits the XDG variables init set, so it reads the same state directory.
    server = std::make_unique<QProcess>();
    // Clearing the output keeps the old server's listening line from matching.
    output.clear();
    server->start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0"});
    server->waitForStarted(kWait);
    QDeadlineTimer deadline(kWait);
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    // Polls in 100 ms steps. Returning 0 on timeout lets the caller's check fail.
    while (!deadline.hasExpired()) {
        server->waitForReadyRead(100);
        output += server->readAllStandardOutput();
        if (const auto match = listening.match(QString::fromUtf8(output)); match.hasMatch()) {
            return match.captured(1).toUShort();
        }
    }
    return 0;
}

void OperatorConsoleTest::roomsAndBansLastAcrossARestart() {
    // All five commands go in one write. The wait below is on the answer to the last one.
    server_->write("room add Coffee Corner\nroom add Games\nroom remove games\nban Troll 1d\n"
                   "ban 10.9.0.0/16\n");
    QTRY_VERIFY_WITH_TIMEOUT(answers().contains("banned 10.9.0.0/16 until lifted"), kWait);
    port_ = restart(server_, output_);
    QVERIFY(port_ != 0);
    server_->write("rooms\nbans\n");
    // After the restart, the kept network ban is listed as a network.
    QTRY_VERIFY_WITH_TIMEOUT(answers().contains("10.9.0.0/16 (network) until lifted"), kWait);
    QVERIFY(answers().contains("Coffee Corner: (empty)"));
    // The removed room must not come back after a restart.
    QVERIFY(!answers().filter("Games").size());
    QCOMPARE(answers().filter(QRegularExpression("^Troll \\(nickname\\) until 20")).size(), 1);
    // The kept nickname ban still ignores letter case after the restart.
    auto troll = signOn("troll(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(
        troll->received().contains("<vexhost> message: You are banned from this server.  "), kWait);
}

void OperatorConsoleTest::aBrokenStateFileIsMovedAsideAndTheChatGoesOn() {
    server_->write("room add Games\n");
    // Waits for the command's answer or its event line, so the room exists before the state file
    // is looked for.
    QTRY_VERIFY_WITH_TIMEOUT(!answers().isEmpty() || output_.contains("room Games added"), kWait);
    // The state file lives under XDG_STATE_HOME, which init pointed at state_.
    const QString file = state_->path() + "/tesselserver/tesselserver.state";
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), kWait);
    // A line that is not part of the state is appended while no server runs. The new server must
    // move the file aside to a ".broken-" name and keep serving.
    port_ = restart(server_, output_, [&] {
        QFile state(file);
        if (state.open(QIODevice::Append)) {
            state.write("this line is no line of the state\n");
        }
    });
    QVERIFY(port_ != 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            output_ += server_->readAllStandardOutput();
            return output_.contains("could not be read whole; it was moved to " + file.toUtf8() +
                                    ".broken-");
        }(),
        kWait);
    server_->write("rooms\n");
    // The test expects Games still listed after the file was moved aside.
    QTRY_VERIFY_WITH_TIMEOUT(answers().contains("Games: (empty)"), kWait);
    auto bobby = signOn("Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains("U1=Bobby(3 )"), kWait);
}

// Runs tesselctl with arguments (and input); its exit status and standard output.
std::pair<int, QString> tesselctl(const QStringList& arguments, const QByteArray& input = {}) {
    // Standard input is closed after the given input, so tesselctl sees its end. Only the exit
    // code and standard output are returned; standard error is dropped.
    QProcess program;
    program.start(QStringLiteral(TESSELCTL_PATH), arguments);
    program.waitForStarted(kWait);
    program.write(input);
    program.closeWriteChannel();
    program.waitForFinished(kWait);
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput())};
}

void OperatorConsoleTest::tesselctlSaysWhyNoServerAnswers_data() {
    // stale chooses between no file at the path and a socket file with no listener behind it.
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("told");
    QTest::newRow("no socket") << false << "there is no socket there; is the server running?";
    QTest::newRow("a socket left behind") << true << "the socket is there but nothing answers";
}

void OperatorConsoleTest::tesselctlSaysWhyNoServerAnswers() {
    QFETCH(bool, stale);
    QFETCH(QString, told);
    const QString path = state_->path() + "/gone";
    if (stale) {
        // Bound and closed: the file stays, nobody listens.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // The zeroed address supplies the terminating NUL after the copied name.
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(socket);
    }
    QProcess program;
    program.start(QStringLiteral(TESSELCTL_PATH), {"--socket", path, "who"});
    QVERIFY(program.waitForFinished(kWait));
    // Exit code 2 means no server could be reached, apart from 1, which
    // tesselctlRunsTheSameCommands gets for a refused command.
    QCOMPARE(program.exitCode(), 2);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    // The message must say why nothing answered and point at --socket.
    QVERIFY2(said.contains(told) && said.contains("--socket"), qPrintable(said));
}

void OperatorConsoleTest::tesselctlRunsTheSameCommands() {
    const QString socket = state_->path() + "/tesselserver/control";
    auto bobby = signOn("Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains("U1=Bobby(3 )"), kWait);
    const QStringList at = {"--socket", socket};
    // Arguments after the socket form one command. Its answer comes back as a line on standard
    // output with exit 0.
    QCOMPARE(tesselctl(at + QStringList{"who"}),
             std::make_pair(0, QString("slot 1  127.0.0.1  Bobby(3 )  in The Lobby\n")));
    QCOMPARE(tesselctl(at + QStringList{"say", "hello", "from", "the", "shell"}),
             std::make_pair(0, QString("said to everyone\n")));
    QTRY_VERIFY_WITH_TIMEOUT(
        bobby->received().contains("<vexhost> message: hello from the shell  "), kWait);
    const auto refused = tesselctl(at + QStringList{"kick", "Nobody"});
    // A refused command exits 1, with the error on standard output.
    QCOMPARE(refused, std::make_pair(1, QString("error: nobody called Nobody is signed on\n")));
    QCOMPARE(tesselctl(at + QStringList{"dance"}).first, 1);
    // A ban target written wrong bans nothing and says why.
    QCOMPARE(tesselctl(at + QStringList{"ban", "1.2.3"}),
             std::make_pair(1, QString("error: not banned: 1.2.3 is not an address: an IPv4 "
                                       "address has four numbers of 0 to 255 (10.0.0.7)\n")));
    // A ban that could not be kept says so and fails, though it holds until a restart.
    QVERIFY(QDir(state_->path()).mkpath("tesselserver/tesselserver.state"));
    const auto unkept = tesselctl(at + QStringList{"ban", "10.9.8.7"});
    QCOMPARE(unkept.first, 1);
    QVERIFY2(unkept.second.contains("error: the rooms, bans and controls were not kept: "),
             qPrintable(unkept.second));
    // Removing the directory again lets later saves succeed.
    QVERIFY(QDir(state_->path()).rmdir("tesselserver/tesselserver.state"));
    // A name holding a terminal's commands reaches the terminal escaped.
    QCOMPARE(tesselctl(at + QStringList{"ban", "Bad\x1b[2Jguy\x07"}).first, 0);
    const auto listed = tesselctl(at + QStringList{"bans"});
    QVERIFY2(listed.second.contains("Bad\\x1b[2Jguy\\x07 (nickname)"), qPrintable(listed.second));
    QVERIFY(!listed.second.contains(QChar(0x1b)) && !listed.second.contains(QChar(0x07)));
    // Commands on standard input, one a line; the worst status counts.
    const auto many = tesselctl({"--socket=" + socket}, "room add Games\nrooms\n");
    QCOMPARE(many, std::make_pair(0, QString("added the room Games\nThe Lobby: Bobby\nGames: "
                                             "(empty)\n")));
    // Exit code 2 for an unreachable socket also holds for commands read from standard input.
    QCOMPARE(tesselctl({"--socket", state_->path() + "/nowhere"}, "who\n").first, 2);
    // stop through tesselctl answers first, then ends the server the same way the console does.
    QCOMPARE(tesselctl(at + QStringList{"stop"}),
             std::make_pair(0, QString("stopping: everyone is told goodbye\n")));
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().endsWith("<Vorovaz> connection closed.  "), kWait);
    QVERIFY(server_->waitForFinished(kWait));
    QCOMPARE(server_->exitCode(), 0);
}

// Each row holds the arguments given to tesselctl, its expected exit code, and its exact standard
// output.
void OperatorConsoleTest::operatorTextsThatClientsWouldObeyAreRefused_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");
    // The error names the tag it found in the text.
    QTest::newRow("say, a member list") << QStringList{"say", "hi<ADDN> Eve(3 );"} << 1
                                        << "error: not said: the text holds the tag ADDN>\n";
    QTest::newRow("say, the closing notice")
        << QStringList{"say", "<Vorovaz> connection closed."} << 1
        << "error: not said: the text holds the tag <Vorovaz>\n";
    QTest::newRow("say, a terminal's escape") << QStringList{"say", "\x1b[2Jgone"} << 1
                                              << "error: not said: the text holds a control "
                                                 "character\n";
    QTest::newRow("announce, a tag") << QStringList{"announce", "read <EXIT> Bobby(3 )"} << 1
                                     << "error: not announced: the text holds the tag <EXIT>\n";
    QTest::newRow("announce, a bell") << QStringList{"announce", "ding\x07"} << 1
                                      << "error: not announced: the text holds a control "
                                         "character\n";
    QTest::newRow("a choke reason, a tag")
        << QStringList{"choke", "Bobby", "10m", "<CURROOM:Games>"} << 1
        << "error: the reason holds the tag <CURROOM:\n";
    // Plain words that match a notice the server itself sends are refused too.
    QTest::newRow("say, a kick") << QStringList{"say", "Bobby has been kicked."} << 1
                                 << "error: not said: the text holds the server's notice \"has "
                                    "been kicked.\"\n";
    // "<3" is no tag, so this text is accepted. It is the one row where Bobby must receive a
    // message.
    QTest::newRow("say, plain words")
        << QStringList{"say", "lunch at one <3"} << 0 << "said to everyone\n";
}

void OperatorConsoleTest::operatorTextsThatClientsWouldObeyAreRefused() {
    QFETCH(QStringList, command);
    QFETCH(int, status);
    QFETCH(QString, told);
    auto bobby = signOn("Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains("U1=Bobby(3 )"), kWait);
    const QStringList at = {"--socket", state_->path() + "/tesselserver/control"};
    QCOMPARE(tesselctl(at + command), std::make_pair(status, told));
    // What was refused reached nobody; what was said did.
    QTest::qWait(300);
    // The 300 ms pause gives a refused text time to show up if it got through. Only the accepted
    // row may deliver a message.
    QCOMPARE(bobby->received().contains("<vexhost> message: "), status == 0);
}

void OperatorConsoleTest::helpListsTheCommands() {
    server_->write("help\n");
    // help answers 20 lines, none of them timed, so all of them count as answers.
    QTRY_COMPARE_WITH_TIMEOUT(answers().size(), 20, kWait);
    QVERIFY(answers().filter(QRegularExpression("^reload +reads the configuration")).size() == 1);
    QProcess help;
    help.start(serverProgram(), {"--help"});
    QVERIFY(help.waitForFinished(kWait));
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    // tesselctl lists the same commands with the same words.
    const auto ctlHelp = tesselctl({"--help"});
    QCOMPARE(ctlHelp.first, 0);
    // Each console help line must appear in the server's --help output, and also in tesselctl
    // --help indented by two blanks.
    for (const QString& line : answers()) {
        QVERIFY2(usage.contains(line), qPrintable(line));
        QVERIFY2(ctlHelp.second.contains("  " + line + "\n"), qPrintable(line));
    }
    // These command forms must also be written out in tesselctl's help.
    for (const char* missing : {"whispers off|on [ROOM]", "history clear [ROOM]",
                                "choke NAME [TIME] [REASON]", "announce TEXT"}) {
        QVERIFY2(ctlHelp.second.contains(missing), qPrintable(missing));
    }
    // With the input at its end, the server goes on serving.
    server_->closeWriteChannel();
    QTest::qWait(300);
    auto late = signOn("Latecomer(2 )");
    QTRY_VERIFY_WITH_TIMEOUT(late->received().contains("U1=Latecomer(2 )"), kWait);
}

void OperatorConsoleTest::aLogNobodyReadsHoldsNothingUp() {
    // A second server whose standard output is a pipe this test stops reading.
    int ends[2] = {-1, -1};
    QCOMPARE(::pipe(ends), 0);
    const int writeEnd = ends[1];
    QProcess server;
    // The modifier runs in the child before exec. It puts the pipe's write end in place of the
    // standard output QProcess set up.
    server.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    const QString socket = state_->path() + "/piped-control";
    server.start(serverProgram(), {"--headless", "--bind", "127.0.0.1", "--port", "0", "--tls-port",
                                   "0", "--no-announce", "--control-socket", socket,
                                   "--state-directory", state_->path() + "/piped"});
    QVERIFY(server.waitForStarted(kWait));
    ::close(writeEnd);
    // A non-blocking read end lets readLog return once the pipe is empty instead of waiting.
    QCOMPARE(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    QByteArray log;
    const auto readLog = [&] {
        char buffer[65536];
        // Reads until read() returns 0 or -1. With O_NONBLOCK, an empty pipe gives -1.
        for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
            log.append(buffer, got);
        }
    };
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    quint16 port = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            readLog();
            const auto match = listening.match(QString::fromUtf8(log));
            port = match.hasMatch() ? match.captured(1).toUShort() : 0;
            return port != 0;
        }(),
        kWait);
    // From here on nobody reads. Eight users each say ten long lines at once: the
    // server logs every relayed line, far more than the pipe holds.
    std::vector<std::unique_ptr<RawPeer>> users;
    for (int i = 0; i < 8; ++i) {
        users.push_back(std::make_unique<RawPeer>(port));
        QVERIFY(users.back()->waitConnected());
        users.back()->send("<LOGIN> User" + QByteArray::number(i) + "(3 )");
    }
    // User0 seeing slot 8 taken by User7 shows all eight users have signed on.
    QTRY_VERIFY_WITH_TIMEOUT(users.front()->received().contains("U8=User7(3 )"), kWait);
    for (int i = 0; i < 8; ++i) {
        QByteArray lines;
        for (int n = 0; n < 10; ++n) {
            // Line n is 1000 copies of one letter, from 'a' for n = 0 to 'j' for n = 9. So
            // "jjjjjjjjjj" marks each user's last line.
            lines += "<CURROOM:The Lobby><User" + QByteArray::number(i) + "> " +
                     QByteArray(1000, 'a' + static_cast<char>(n)) + "  <END>";
        }
        users[static_cast<std::size_t>(i)]->send(lines);
    }
    // Every line relayed (each user's last one last): 80 KB of event lines into a
    // pipe of 64 KB.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int i = 0; i < 8; ++i) {
                if (!users.front()->received().contains("<User" + QByteArray::number(i) +
                                                        "> jjjjjjjjjj")) {
                    return false;
                }
            }
            return true;
        }(),
        3 * kWait);
    // A new line after the burst must still reach the others while the log is blocked.
    users[1]->send("<CURROOM:The Lobby><User1> still chatting  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(users.front()->received().contains("<User1> still chatting"), kWait);
    // The control socket must still answer while the log is blocked.
    const auto who = tesselctl({"--socket", socket, "who"});
    QCOMPARE(who.first, 0);
    QVERIFY(who.second.contains("User7(3 )"));
    // The reader is back: what waited comes out, up to the chat of just now.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Reading again drains what the server held back, up to the latest chat line.
            readLog();
            return log.contains("<User1> still chatting");
        }(),
        kWait);
    server.terminate();
    QVERIFY(server.waitForFinished(kWait));
    ::close(ends[0]);
}

// Builds main() to run each private slot as a test without a GUI application.
QTEST_GUILESS_MAIN(OperatorConsoleTest)
void OperatorConsoleTest::eventLinesComeOutInOrderAndBeforeAnAnswer() {
    // Bobby's sign-on produces an event line. The console answer to who must be printed after it.
    auto bobby = signOn("Bobby(3 )");
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains("U1=Bobby(3 )"), kWait);
    // Asked at once, the answer still comes after the sign-on it tells of.
    server_->write("who\n");
    const QByteArray answer = "slot 1  127.0.0.1  Bobby(3 )  in The Lobby";
    // Each poll appends to output_, so the sign-on event line can be searched for in everything
    // read.
    QTRY_VERIFY_WITH_TIMEOUT((output_ += server_->readAllStandardOutput()).contains(answer), kWait);
    const auto signedOn = output_.indexOf("slot 1 signed on as Bobby(3 )");
    // The event line must be present and come before the answer. On failure, the whole output is
    // printed.
    QVERIFY2(signedOn >= 0 && signedOn < output_.indexOf(answer), output_.constData());

    // Lines said in a burst are all written, in the order said, with nothing
    // more happening afterwards to push them out.
    for (const char* line : {"one", "two", "three"}) {
        // The 600 ms pause between lines means each is logged in a quiet moment, with no later
        // activity to push it out.
        bobby->send(QByteArray("<CURROOM:The Lobby><Bobby> ") + line + "  <END>");
        QTest::qWait(600);
    }
    QTRY_VERIFY_WITH_TIMEOUT(bobby->received().contains("three"), kWait);
    // Where the output stood once Bobby had his own third line back. The last line must be read at
    // or after this point.
    const qsizetype before = output_.size();
    QTRY_VERIFY_WITH_TIMEOUT(
        (output_ += server_->readAllStandardOutput()).indexOf("<Bobby> three", before) >= 0, kWait);
    const auto one = output_.indexOf("<Bobby> one");
    const auto two = output_.indexOf("<Bobby> two");
    // The three event lines must appear in the order they were said.
    QVERIFY2(one >= 0 && one < two && two < output_.indexOf("<Bobby> three"), output_.constData());
}

#include "tst_operator_console.moc"
