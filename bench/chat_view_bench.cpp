// Measures what appending one line costs the chat client's view with its history
// kept: with 10 lines in it and with a full 5,000 (where the oldest line goes
// with every new one). Each line is laid out and painted before the next comes,
// as in a chat. Runs offscreen when there is no display.

#include "client/window/chat_transcript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

using tessel::client::ChatTranscript;

constexpr int kSamples = 500;

QString lineNumber(int i) {
    return QStringLiteral("<Al> line %1, with a few words and https://example.org/%1 in it").arg(i);
}

// Microseconds to append, lay out and paint one line in a view that holds `lines` lines.
double appendCost(int lines, bool times) {
    ChatTranscript view;
    view.resize(390, 200);
    view.setKeepHistory(true);
    view.setShowTimes(times);
    view.show();
    int next = 0;
    qint64 total = 0;
    QElapsedTimer clock;
    for (int sample = 0; sample < kSamples; ++sample) {
        if (view.blockCount() > lines) {
            view.clear();
        }
        while (view.blockCount() < lines) {
            view.appendLine(lineNumber(next++), true, QColor(0, 0, 255));
        }
        QApplication::processEvents();
        clock.start();
        view.appendLine(lineNumber(next++), true, QColor(0, 0, 255));
        view.viewport()->repaint();
        QApplication::processEvents();
        total += clock.nsecsElapsed();
    }
    return static_cast<double>(total) / kSamples / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    for (const bool times : {false, true}) {
        const double atTen = appendCost(10, times);
        const double atFull = appendCost(ChatTranscript::kKeptLines, times);
        std::printf("times %-3s  one line: %6.1f us with 10 lines in the view, %6.1f us with "
                    "%d (%.2fx)\n",
                    times ? "on" : "off", atTen, atFull, ChatTranscript::kKeptLines,
                    atFull / atTen);
    }
    return 0;
}
