// The hex view at the sizes of a large capture: every paint must stay under 5 ms at any scroll
// position in every character code, and a keystroke under 5 ms on 1 MiB.
//   QT_QPA_PLATFORM=offscreen build/bench_hexedit
#include "gui/hexedit/hexeditview.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <functional>
#include <random>

using namespace quellmar;

namespace {

constexpr qsizetype kMiB = 1024 * 1024;

ByteBuffer randomBytes(qsizetype size)
{
    ByteBuffer bytes(size, Qt::Uninitialized);
    std::mt19937 random(1);
    for (auto& b : bytes)
        b = char(random());
    return bytes;
}

// Text in the code: what a capture of that code holds.
ByteBuffer textBytes(qsizetype size, int code)
{
    static const char* const samples[] = {
        "Hello, device 0123456789\r\n",
        "\x82\xa0\x82\xa2\x82\xa4 ABC \xb1\xb2\r\n",
        "\x1b$B$\"$$$&\x1b(B ABC\r\n",
        "\xa4\xa2\xa4\xa4\xa4\xa6 ABC \x8e\xb1\r\n",
        "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86 ABC\r\n",
    };
    const ByteBuffer sample(samples[code]);
    ByteBuffer bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes += sample;
    bytes.resize(size);
    return bytes;
}

// `prepare` gives the model its markers, search hit or selection before the paints.
void paintAtLastLine(benchmark::State& state, const ByteBuffer& data,
                     const std::function<void(CHexEdit&)>& prepare = {})
{
    HexEditView view;
    DisplayDesign design;
    design.charCode = int(state.range(0));
    view.ApplyDisplay(design);
    view.resize(900, 700);
    view.SetData(data);
    if (prepare) prepare(view.model());
    view.show();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["rows"] = view.model().visibleRows();
    state.counters["topByte"] = double(view.model().topByte());
}

void BM_PaintRandom16MiB(benchmark::State& state)
{
    static const ByteBuffer data = randomBytes(16 * kMiB);
    paintAtLastLine(state, data);
}
BENCHMARK(BM_PaintRandom16MiB)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_PaintText16MiB(benchmark::State& state)
{
    paintAtLastLine(state, textBytes(16 * kMiB, int(state.range(0))));
}
BENCHMARK(BM_PaintText16MiB)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The longest search for the state at the top: one run of Shift-JIS lead bytes (or bytes
// without an escape) over the whole buffer.
void BM_PaintLeadBytes16MiB(benchmark::State& state)
{
    static const ByteBuffer data(16 * kMiB, '\x81');
    paintAtLastLine(state, data);
}
BENCHMARK(BM_PaintLeadBytes16MiB)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

// The colours of each cell decided the long way: 1000 markers of 8 bytes, 400 spread over the
// buffer and 600 over its last 9600 bytes, so a cell of the bottom rows walks most of the list;
// a search hit over the last 256 bytes and the whole buffer selected.
void BM_PaintMarkedSelected16MiB(benchmark::State& state)
{
    static const ByteBuffer data = randomBytes(16 * kMiB);
    paintAtLastLine(state, data, [](CHexEdit& model) {
        const auto size = std::int32_t(data.size());
        for (std::int32_t i = 0; i < 400; ++i)
            model.AddMarker(i * (size / 400), 8, 0x0000FF, 0xCCCCEE, {});
        for (std::int32_t i = 0; i < 600; ++i)
            model.AddMarker(size - 600 * 16 + i * 16, 8, 0x00FF00, 0x202020, {});
        model.SetHighlight(size - 256, 256);
        model.SelectAll();
    });
}
BENCHMARK(BM_PaintMarkedSelected16MiB)->Arg(0)->Unit(benchmark::kMillisecond);

// One typed digit at the start of 1 MiB in insert mode, through the window's key handling
// (model, history, layout and scroll bars), and its paint.
void BM_KeystrokeInsertAtStart1MiB(benchmark::State& state)
{
    HexEditView view;
    view.resize(900, 700);
    view.SetData(randomBytes(kMiB));
    view.show();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
    for (auto _ : state) {
        view.model().move(-view.model().Caret(), 0); // caret to 0, nibble 0: insert
        QApplication::sendEvent(&view, &press);
        if (state.range(0)) view.viewport()->render(&image);
    }
    state.counters["size"] = double(view.model().size());
}
BENCHMARK(BM_KeystrokeInsertAtStart1MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SelectAllCopy16MiB(benchmark::State& state)
{
    HexEditView view;
    view.SetData(randomBytes(16 * kMiB));
    for (auto _ : state) {
        view.selectAll();
        view.copy();
    }
}
BENCHMARK(BM_SelectAllCopy16MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
