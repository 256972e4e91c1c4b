// The script editor on a long script: loading and colouring 10,000 lines, and a keystroke at
// its end, in the model alone and with the widget's repaint (offscreen platform).

#include "gui/script/coloreditwnd.h"
#include "script/coloredit.h"
#include "script/scripttemplate.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

using namespace quellmar;

constexpr int kLines = 10000;

// The template's lines over and over, with comments, strings and a library function, cut at
// exactly kLines lines.
std::string longScript()
{
    std::string script;
    const std::string_view extra = "local s = \"a -- b\" .. 'it\\'s' -- note\n"
                                   "\tLibSum(GetEditorData(), 0x1F) -- \x82\xA0\x82\xA2\n";
    int lines = 0;
    while (lines < kLines) {
        for (const std::string_view part : {scriptTemplate(), extra}) {
            for (const char c : part) {
                if (lines >= kLines) break;
                script += c;
                lines += c == '\n';
            }
        }
    }
    return script;
}

std::shared_ptr<LuaColorizer> scriptColorizer()
{
    auto colorizer = std::make_shared<LuaColorizer>();
    addScriptKeywords(*colorizer, {"LibSum", "LibCrc"});
    return colorizer;
}

void BM_LoadAndColour(benchmark::State& state)
{
    const std::string script = longScript();
    ColorEditModel model;
    model.setColorizer(scriptColorizer());
    for (auto _ : state) {
        model.setText(script);
        benchmark::DoNotOptimize(model.lineCount());
    }
    state.counters["lines"] = model.lineCount();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(script.size()));
}
BENCHMARK(BM_LoadAndColour)->Unit(benchmark::kMillisecond);

// One typed byte at the end of the last line; every 60th is Enter. The history is emptied
// outside the timing every 20,000 keys so that it does not grow without end.
void BM_KeystrokeAtEnd(benchmark::State& state)
{
    ColorEditModel model;
    model.setColorizer(scriptColorizer());
    model.setText(longScript());
    model.setViewSize(40, 80);
    model.moveCaret(CaretMove::End, true, false);
    std::int64_t keys = 0;
    for (auto _ : state) {
        model.typeChar(++keys % 60 == 0 ? '\r' : 'x');
        if (keys % 20000 == 0) {
            state.PauseTiming();
            model.resetHistory();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(model.lineCount());
}
BENCHMARK(BM_KeystrokeAtEnd)->Unit(benchmark::kMicrosecond);

struct PaintCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// The same through the widget: key event, model, scroll bars and painting. `wholeView` repaints
// the whole view after every key (the worst case, as after a scroll); otherwise the widget paints
// what it asked to repaint, which for typing is the caret's line.
void keystrokeWithPaint(benchmark::State& state, bool wholeView)
{
    ColorEditWnd editor;
    editor.setColorizer(scriptColorizer());
    editor.resize(800, 600);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) {
        state.SkipWithError("the editor was not exposed");
        return;
    }
    const std::string script = longScript();
    editor.setText(QByteArray(script.data(), qsizetype(script.size())));
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    PaintCounter paints;
    editor.viewport()->installEventFilter(&paints);
    std::int64_t keys = 0;
    for (auto _ : state) {
        QTest::keyClick(&editor, ++keys % 60 == 0 ? Qt::Key_Return : Qt::Key_X);
        if (wholeView)
            editor.viewport()->repaint();
        else
            QCoreApplication::processEvents();
        if (keys % 5000 == 0) {
            state.PauseTiming();
            editor.resetHistory();
            state.ResumeTiming();
        }
    }
    state.counters["paints"] = double(paints.count) / double(state.iterations());
}
void BM_KeystrokeAtEndWithLinePaint(benchmark::State& state)
{
    keystrokeWithPaint(state, false);
}
void BM_KeystrokeAtEndWithWholeViewPaint(benchmark::State& state)
{
    keystrokeWithPaint(state, true);
}
BENCHMARK(BM_KeystrokeAtEndWithLinePaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeAtEndWithWholeViewPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
