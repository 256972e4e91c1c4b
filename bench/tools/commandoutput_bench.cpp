// A command that prints a flood of output: how long until all of it is shown, and the longest
// time the event loop went without serving a 5 ms timer meanwhile. Once through the command
// issue model alone, once through its window (offscreen).
//
// Run: QT_QPA_PLATFORM=offscreen build/bench_tools [megabytes]

#include "gui/tools/commandissuedialog.h"
#include "tools/commandissue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using quellmar::CommandIssueDialog;
using quellmar::CommandIssueModel;
using quellmar::ToolCommand;

std::vector<ToolCommand> flood(long megabytes)
{
    return {{QStringLiteral("yes"), ToolCommand::Kind::ParameterOnly,
             QStringLiteral("0123456789abcdef | head -c ") + QString::number(megabytes << 20),
             QStringLiteral("true")}};
}

struct Figures
{
    qint64 totalMs = 0;
    qint64 longestGapMs = 0;
};

// Starts the run with `start` and serves the event loop until `model` finishes.
template <typename Start> Figures measure(CommandIssueModel& model, Start start)
{
    QElapsedTimer clock;
    qint64 lastTick = 0;
    Figures figures;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        figures.longestGapMs = std::max(figures.longestGapMs, now - lastTick);
        lastTick = now;
    });
    QEventLoop loop;
    QObject::connect(&model, &CommandIssueModel::finished, &loop, &QEventLoop::quit);
    clock.start();
    ticker.start(5);
    start();
    loop.exec();
    figures.totalMs = clock.elapsed();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const long megabytes = argc > 1 ? std::max(1L, std::atol(argv[1])) : 10;

    CommandIssueModel model(flood(megabytes));
    const Figures alone = measure(model, [&] { model.execute(); });
    std::printf(
        "model only:  %ld MB shown in %lld ms, longest event-loop gap %lld ms (%lld chars)\n",
        megabytes, static_cast<long long>(alone.totalMs),
        static_cast<long long>(alone.longestGapMs),
        static_cast<long long>(model.outputText().size()));

    CommandIssueDialog dialog(nullptr, flood(megabytes));
    dialog.show();
    auto* execute = dialog.findChild<QPushButton*>(QStringLiteral("executeButton"));
    const Figures window = measure(dialog.model(), [&] { execute->click(); });
    const auto* output = dialog.findChild<QPlainTextEdit*>(QStringLiteral("outputBox"));
    std::printf("with window: %ld MB shown in %lld ms, longest event-loop gap %lld ms (%d lines)\n",
                megabytes, static_cast<long long>(window.totalMs),
                static_cast<long long>(window.longestGapMs), output->document()->blockCount());
    return 0;
}
