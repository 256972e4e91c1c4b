// The journal window on a folder of log files, shown on the offscreen platform: the time from
// opening to the first screen of rows painted, the index in the background, the window's memory
// per record beyond what the program held before it opened, and the repaint of the rows after a
// jump of the scroll bar to a random position.
//
//   build/bench_log_journal 10000000 FOLDER      (writes the journal and keeps it)
//   QT_QPA_PLATFORM=offscreen build/bench_gui_journal FOLDER

#include "../engine/harness.h"

#include "gui/log/journaltablemodel.h"
#include "gui/log/journalwindow.h"
#include "settings/commset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace quellmar;

namespace {} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_gui_journal FOLDER\n");
        return 2;
    }
    CommSet display;
    const long baseline = bench::statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    JournalWindow window({QString::fromLocal8Bit(argv[1])}, display);
    window.show();
    QSignalSpy indexed(&window, &JournalWindow::indexFinished);
    if (!window.start()) return 1;
    QTableView* view = window.view();
    const int screen = 40;
    if (!QTest::qWaitFor([&] { return window.model()->rowCount() >= screen; }, 10000)) return 1;
    view->viewport()->repaint();
    const double firstRows = double(timer.nsecsElapsed()) / 1e6;
    if (!indexed.wait(600000)) return 1;
    const double indexSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("first rows painted %.1f ms after opening (goal 500 ms); index of %lld records "
                "complete after %.2f s\n",
                firstRows, static_cast<long long>(window.journal().recordCount()), indexSeconds);
    std::printf("memory: %.1f bytes per record beyond the program before the window opened "
                "(goal 24)\n",
                double(bench::statusKiB("VmRSS:") - baseline) * 1024 /
                    double(std::max<qint64>(1, window.journal().recordCount())));

    std::mt19937 random(5);
    std::vector<double> times;
    QScrollBar* bar = view->verticalScrollBar();
    // The first jumps fill the font's glyph caches; they are not counted.
    for (int jump = -20; jump < 200; ++jump) {
        const int value = int(random() % std::uint32_t(std::max(1, bar->maximum())));
        timer.restart();
        bar->setValue(value);
        view->viewport()->repaint();
        if (jump >= 0) times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("repaint after a jump to a random position: median %.2f ms, p99 %.2f ms, max "
                "%.2f ms (goal 16 ms)\n",
                times[times.size() / 2], times[times.size() * 99 / 100], times.back());
    return 0;
}
