#include "platform/event_log_output.h"

#include <QCoreApplication>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using tessel::platform::EventLogOutput;

// The server's log on a reader that stops reading: the server goes on, the log
// loses lines and says how many once the reader is back.
class EventLogOutputTest : public QObject {
    Q_OBJECT

private slots:
    void aLogNobodyReadsNeverHoldsTheWriterUp();
};

void EventLogOutputTest::aLogNobodyReadsNeverHoldsTheWriterUp() {
    int ends[2] = {-1, -1};
    QCOMPARE(::pipe(ends), 0);
    EventLogOutput log(ends[1]);
    const std::string line = std::string(99, 'x') + '\n';
    // 2 MB of lines into a pipe that holds 64 KB: a blocking writer would hang here.
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i) {
        log.write(line);
    }
    QVERIFY(log.waiting() <= EventLogOutput::kMaxWaiting);

    // The reader comes back and reads all there is.
    QCOMPARE(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    QByteArray read;
    char buffer[65536];
    const auto drain = [&] {
        for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
            read.append(buffer, got);
        }
        return read.contains("were lost: the log is not being read\n");
    };
    QTRY_VERIFY_WITH_TIMEOUT(drain(), 5000);
    const QByteArray tail = read.mid(read.lastIndexOf('x') + 2);
    const int kept = static_cast<int>(read.count('\n')) - 1;
    QCOMPARE(tail, QByteArray::number(kLines - kept) + " event lines were lost: the log is not "
                                                       "being read\n");
    // Lines are kept or lost whole.
    QCOMPARE(read.size() - tail.size(), qsizetype{kept} * static_cast<qsizetype>(line.size()));
    ::close(ends[0]);
    ::close(ends[1]);
}

QTEST_GUILESS_MAIN(EventLogOutputTest)
#include "tst_event_log_output.moc"
