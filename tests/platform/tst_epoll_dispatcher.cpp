// The daemon's event loop: timers, sockets, posted events and wake-ups from other
// threads behave as under Qt's own loop. The test's main thread runs on it.

#include "platform/linux/epoll_dispatcher.h"
#include "platform/server_tuning.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using tessel::platform::EpollDispatcher;

namespace {

// Both ends of a connected pair of local sockets, closed at the end.
struct SocketPair {
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends); }
    ~SocketPair() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void send(const char* bytes) const { QCOMPARE_GE(::write(ends[1], bytes, strlen(bytes)), 0); }
    int ends[2] = {-1, -1};
};

// Runs a nested loop on the main thread while the object's timer fires, and
// counts how often the timer gets in.
class NestingTimer : public QObject {
public:
    int entered = 0;
    int maxDepth = 0;

protected:
    void timerEvent(QTimerEvent*) override {
        ++entered;
        ++depth_;
        maxDepth = std::max(maxDepth, depth_);
        if (entered == 1) {
            QEventLoop inner;
            QTimer::singleShot(60, &inner, &QEventLoop::quit);
            inner.exec();
        }
        --depth_;
    }

private:
    int depth_ = 0;
};

} // namespace

class TestEpollDispatcher : public QObject {
    Q_OBJECT

private slots:
    void isTheMainThreadsLoop();
    void timersFireInTheirOrderAndNotEarly();
    void aRepeatingTimerStopsFromItsOwnHandlerAndIsNotReentered();
    void timersAreListedWithWhatIsLeft();
    void socketDataAndHangUpReachTheirNotifiers();
    void aNotifierDeletedByAnotherIsNotTold();
    void otherThreadsWakeTheLoop();
    void aFileIsAlwaysReady();
    void aNotifierSwitchedOnAndOffInOnePassIsNotTold();
    void aDescriptorNumberTakenAgainInOnePassIsWatched();
};

void TestEpollDispatcher::isTheMainThreadsLoop() {
    QVERIFY(qobject_cast<EpollDispatcher*>(QAbstractEventDispatcher::instance()) != nullptr);
}

void TestEpollDispatcher::timersFireInTheirOrderAndNotEarly() {
    QList<int> fired;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> at;
    for (const int ms : {45, 15, 30, 0}) {
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [&, ms] {
            fired.append(ms);
            at.append(clock.elapsed());
        });
    }
    QTRY_COMPARE(fired.size(), 4);
    QCOMPARE(fired, (QList<int>{0, 15, 30, 45}));
    for (int i = 0; i < fired.size(); ++i) {
        QVERIFY2(
            at[i] >= fired[i],
            qPrintable(QStringLiteral("%1 ms timer fired after %2 ms").arg(fired[i]).arg(at[i])));
    }
}

void TestEpollDispatcher::aRepeatingTimerStopsFromItsOwnHandlerAndIsNotReentered() {
    QTimer repeating;
    repeating.setInterval(5);
    int ticks = 0;
    connect(&repeating, &QTimer::timeout, this, [&] {
        if (++ticks == 3) {
            repeating.stop();
        }
    });
    repeating.start();
    QTRY_COMPARE(ticks, 3);
    QTest::qWait(30);
    QCOMPARE(ticks, 3);

    // A timer whose handler runs a loop of its own keeps firing around it, not
    // inside it.
    NestingTimer nesting;
    const int id = nesting.startTimer(5);
    QTRY_VERIFY(nesting.entered >= 3);
    nesting.killTimer(id);
    QCOMPARE(nesting.maxDepth, 1);
}

void TestEpollDispatcher::timersAreListedWithWhatIsLeft() {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QObject owner;
    const int id = owner.startTimer(500, Qt::CoarseTimer);
    const auto timers = dispatcher->registeredTimers(&owner);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.front().timerId, id);
    QCOMPARE(timers.front().interval, 500);
    const int left = dispatcher->remainingTime(id);
    QVERIFY2(left > 400 && left <= 500, qPrintable(QString::number(left)));
    owner.killTimer(id);
    QCOMPARE(dispatcher->remainingTime(id), -1);
    QVERIFY(dispatcher->registeredTimers(&owner).isEmpty());
}

void TestEpollDispatcher::socketDataAndHangUpReachTheirNotifiers() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTRY_VERIFY(server.hasPendingConnections());
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

    QByteArray received;
    connect(accepted.get(), &QTcpSocket::readyRead, this, [&] { received += accepted->readAll(); });
    // More than a socket takes at once, so the writer has to wait for room.
    const QByteArray big(4 * 1024 * 1024, 'x');
    client.write(big);
    QTRY_COMPARE(received.size(), big.size());

    bool gone = false;
    connect(accepted.get(), &QTcpSocket::disconnected, this, [&] { gone = true; });
    client.disconnectFromHost();
    QTRY_VERIFY(gone);
}

void TestEpollDispatcher::aNotifierDeletedByAnotherIsNotTold() {
    SocketPair first;
    SocketPair second;
    std::unique_ptr<QSocketNotifier> one =
        std::make_unique<QSocketNotifier>(first.ends[0], QSocketNotifier::Read);
    std::unique_ptr<QSocketNotifier> two =
        std::make_unique<QSocketNotifier>(second.ends[0], QSocketNotifier::Read);
    int told = 0;
    // Whichever is told first reads its byte and deletes the other.
    const auto tell = [&](const SocketPair& pair, std::unique_ptr<QSocketNotifier>& other) {
        ++told;
        char byte = 0;
        QCOMPARE(::read(pair.ends[0], &byte, 1), 1);
        other.reset();
    };
    connect(one.get(), &QSocketNotifier::activated, this, [&] { tell(first, two); });
    connect(two.get(), &QSocketNotifier::activated, this, [&] { tell(second, one); });
    // Both are ready before the loop looks, so both come out of the same wait.
    first.send("a");
    second.send("b");
    QTRY_VERIFY(told >= 1);
    QTest::qWait(20);
    QCOMPARE(told, 1);
}

void TestEpollDispatcher::otherThreadsWakeTheLoop() {
    // The only timer is far off: a post from another thread must end the wait.
    QEventLoop loop;
    QObject receiver;
    bool timedOut = false;
    QTimer::singleShot(5000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    std::unique_ptr<QThread> poster(QThread::create([&] {
        QThread::msleep(50);
        QMetaObject::invokeMethod(
            &receiver, [&] { loop.quit(); }, Qt::QueuedConnection);
    }));
    poster->start();
    loop.exec();
    poster->wait();
    QVERIFY2(!timedOut, "the post from another thread waited for the timer");

    // And quitting a loop from another thread ends its wait at once.
    QEventLoop waiting;
    timedOut = false;
    QTimer::singleShot(5000, &waiting, [&] {
        timedOut = true;
        waiting.quit();
    });
    std::unique_ptr<QThread> quitter(QThread::create([&] {
        QThread::msleep(50);
        waiting.quit();
    }));
    quitter->start();
    waiting.exec();
    quitter->wait();
    QVERIFY2(!timedOut, "the loop did not hear of the quit");
}

void TestEpollDispatcher::aFileIsAlwaysReady() {
    // epoll refuses a file; a notifier on one is told at once, as under poll(),
    // and again each pass until it is switched off.
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("line\n");
    file.flush();
    QSocketNotifier notifier(file.handle(), QSocketNotifier::Read);
    int told = 0;
    connect(&notifier, &QSocketNotifier::activated, this, [&] {
        if (++told == 3) {
            notifier.setEnabled(false);
        }
    });
    QTRY_COMPARE(told, 3);
    QTest::qWait(20);
    QCOMPARE(told, 3);
}

void TestEpollDispatcher::aNotifierSwitchedOnAndOffInOnePassIsNotTold() {
    // A socket that writes what it can at once switches its write notifier on
    // and off again before the loop waits: the loop must not tell it later.
    SocketPair pair;
    QSocketNotifier notifier(pair.ends[0], QSocketNotifier::Write);
    int told = 0;
    connect(&notifier, &QSocketNotifier::activated, this, [&] { ++told; });
    notifier.setEnabled(false);
    QTest::qWait(20);
    QCOMPARE(told, 0);
    notifier.setEnabled(true);
    QTRY_VERIFY(told > 0);
}

void TestEpollDispatcher::aDescriptorNumberTakenAgainInOnePassIsWatched() {
    // One connection closes and the next one gets its descriptor's number before
    // the loop waits again: the system forgot the old one, and must hear of the new.
    int told = 0;
    auto first = std::make_unique<SocketPair>();
    auto firstNotifier = std::make_unique<QSocketNotifier>(first->ends[0], QSocketNotifier::Read);
    QTest::qWait(10);
    const int number = first->ends[0];
    firstNotifier.reset();
    first.reset();
    SocketPair second;
    QCOMPARE(std::min(second.ends[0], second.ends[1]), number);
    const int reused = second.ends[0] == number ? 0 : 1;
    QSocketNotifier notifier(second.ends[reused], QSocketNotifier::Read);
    connect(&notifier, &QSocketNotifier::activated, this, [&] {
        char byte = 0;
        QCOMPARE(::read(second.ends[reused], &byte, 1), 1);
        ++told;
    });
    QCOMPARE_GE(::write(second.ends[1 - reused], "x", 1), 0);
    QTRY_COMPARE(told, 1);
}

int main(int argc, char** argv) {
    if (!tessel::platform::useScalableLoopForMainThread()) {
        return 1; // the tests below would run on Qt's own loop
    }
    QCoreApplication app(argc, argv);
    TestEpollDispatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_epoll_dispatcher.moc"
