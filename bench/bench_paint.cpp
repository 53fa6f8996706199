// Chart drawing speed: the native drawers over long series, and one whole
// chart painted through a script the way a chart widget's onPaint does it.

#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_IdcDrawer.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptPainter.h"
#include "script/ScriptVector.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <QLoggingCategory>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

// The chart script below has 1600 and 900 written in as numbers, so a change to these two
// constants has to be repeated there, or the script's background no longer covers the image.
constexpr int kWidth = 1600;
constexpr int kHeight = 900;

// A random walk of bars spread over the image width, prices 50..150.
struct Series
{
    explicit Series(int bars)
        : xs(bars), opens(bars), closes(bars), highs(bars), lows(bars), volumes(bars), directions(bars)
    {
        // The fixed seed gives the same bars on each run, so figures from two runs compare like
        // with like. Each bar takes four draws in a fixed order (price, high, low, volume); adding
        // or reordering one changes the whole series.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> step(-2.0, 2.0);
        double price = 100;
        for (int i = 0; i < bars; ++i) {
            const double open = price;
            // Clamped after the step: from 149.5 a step of +1.5 ends at 150, not 151. The next bar
            // opens at the clamped price.
            price = std::min(150.0, std::max(50.0, price + step(rng)));
            // With 1000 bars neighbours are about 1.6 pixels apart, with 10000 about 0.16, so some
            // six bars fall on one pixel column.
            xs.set(i, 2 + (kWidth - 4) * double(i) / bars);
            opens.set(i, open);
            closes.set(i, price);
            // The wick adds at most 2 to the body, so highs reach at most 152 and lows at least
            // 48. The 155 to 45 range given to the candle and line drawers holds both.
            highs.set(i, std::max(open, price) + std::abs(step(rng)));
            lows.set(i, std::min(open, price) - std::abs(step(rng)));
            volumes.set(i, 1000 + 500 * step(rng));
            // Above zero for a rising bar, below for a falling one; the chart script fills its own
            // direction vector the same way.
            directions.set(i, price - open);
        }
    }
    // Parallel vectors: one index is one bar in all of them. The drawers get pointers to them, so
    // the series has to outlive the timed loop.
    ScriptVector xs, opens, closes, highs, lows, volumes, directions;
};

void BM_drawKline(benchmark::State& state)
{
    Series series(int(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const KxQuillonLua_IdcDrawer drawer(155, 110.0 / kHeight, 2, 1);
    for (auto _ : state) {
        // The clear is part of the measured time. It comes before the painter opens, and the
        // painter ends with the iteration, so the image is never filled while being painted on.
        image.fill(Qt::black);
        QPainter p(&image);
        drawer.drawKline(&p, &series.xs, &series.opens, &series.closes, &series.highs, &series.lows, Qt::red,
                         Qt::green, true, false);
    }
    // Reports bars per second, which makes the short and the long series comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_drawKline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_drawPillar(benchmark::State& state)
{
    Series series(int(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Volumes up to 2000 in the bottom 250 rows, as a chart's volume panel.
    const double perPix = 2000.0 / 250;
    // The scale is 8 volume units a row and the top value 899 * 8 = 7192, so volume 0 lands on row
    // 899, the pillars' base line, and 2000 on row 649.
    const KxQuillonLua_IdcDrawer drawer((kHeight - 1) * perPix, perPix, 2, 1);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        drawer.drawPillar(&p, &series.xs, &series.volumes, &series.directions, Qt::red, Qt::green,
                          kHeight - 1, false);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_drawPillar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_drawLine(benchmark::State& state)
{
    Series series(int(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const KxQuillonLua_IdcDrawer drawer(155, 110.0 / kHeight);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        // A new painter starts with a black pen, which would not show on the black image, so the
        // pen is set in each iteration.
        p.setPen(QPen(Qt::yellow));
        drawer.drawLine(&p, &series.xs, &series.closes, false);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_drawLine)->Arg(10000)->Unit(benchmark::kMillisecond);

// What a chart script does on every repaint: fill its vectors from the bars,
// then candles, volume pillars, two average lines, texts and a background blit.
const char kChartScript[] = R"(
local V = _G["vector.meta"]
local PM = _G["pixmap.meta"]
local set = V.__set
local n = 300
local xs, o, c, h, l = V.new(n), V.new(n), V.new(n), V.new(n), V.new(n)
local vol, dir, ma5, ma10 = V.new(n), V.new(n), V.new(n), V.new(n)
local bars = {}
local price = 100
for i = 1, n do
    local open = price
    price = price + math.sin(i * 0.37) * 2
    bars[i] = {open, price, math.max(open, price) + 1, math.min(open, price) - 1, 800 + (i * 37) % 400}
end
local background = PM.new(1600, 900)
local q = background:__startpaint()
q:__fillrect({x = 0, y = 0, w = 1600, h = 900}, 2)
q:__setpen(4)
for y = 0, 900, 90 do q:__drawline(0, y, 1600, y) end
background:__endpaint()

function paintChart(p)
    p:__drawpixmap(0, 0, background)
    local s5, s10 = 0, 0
    for i = 1, n do
        local b = bars[i]
        set(xs, i, 4 + (i - 1) * 5.3)
        set(o, i, b[1]) set(c, i, b[2]) set(h, i, b[3]) set(l, i, b[4])
        set(vol, i, b[5]) set(dir, i, b[2] - b[1])
        s5 = s5 + b[2] - (i > 5 and bars[i - 5][2] or 0)
        s10 = s10 + b[2] - (i > 10 and bars[i - 10][2] or 0)
        set(ma5, i, i >= 5 and s5 / 5 or nil)
        set(ma10, i, i >= 10 and s10 / 10 or nil)
    end
    local top = V.__maxvalue(h)
    local bottom = V.__minvalue(l)
    local perPix = (top - bottom) / 600
    p:__drawkline(xs, o, c, h, l, top, perPix, 0, 7, 8, 2, 1, false)
    p:__drawkline(xs, o, c, h, l, top, perPix, 0, 7, 8, 2, 1, true)
    -- volumes up to 1300 in the bottom 250 rows
    p:__drawpillar(xs, vol, dir, 890 * 1300 / 250, 1300 / 250, 2, 7, 8, 890, false)
    p:__setpen(3) p:__drawoldline(xs, ma5, top, perPix) p:__drawcurline(xs, ma5, top, perPix)
    p:__setpen(12) p:__drawoldline(xs, ma10, top, perPix) p:__drawcurline(xs, ma10, top, perPix)
    p:__setfont(1)
    p:__setpen(3)
    for i = 1, 20 do
        p:__drawtext(10 + (i - 1) * 78, 20, string.format("%.2f", bars[i][2]))
    end
end
)";

void BM_luaChart300(benchmark::State& state)
{
    QTemporaryDir scripts;
    KxQuillonLua_Host host(QStringList{"bench", "--script=" + scripts.path()});
    lua_State* L = host.luaState();
    // Runs the chunk once, outside the timing: it creates the vectors, the bars and the
    // background, and defines paintChart. Only calls of that function are measured.
    if (luaL_dostring(L, kChartScript) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        return;
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // No fill here, since the script's background blit covers the whole image first.
    for (auto _ : state) {
        QPainter painter(&image);
        lua_getglobal(L, "paintChart");
        {
            // The function is already on the stack, so the painter argument that the call below
            // counts has to come on top of it; pushing them the other way round would break the
            // call.
            ScriptPaintScope paint(L, &painter, nullptr);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
                // The message is read before the pop, as Lua may free the string afterwards.
                // Skipping does not leave a range-for loop by itself, hence the break.
                state.SkipWithError(lua_tostring(L, -1));
                lua_pop(L, 1);
                break;
            }
        }
    }
}
BENCHMARK(BM_luaChart300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The figures only: the script host's debug lines would break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Has to happen before the application object is made, which picks its platform then. A value
    // set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so the benchmark flags stay in argc for the library's own
    // parsing. Qt keeps a reference to this count, so it has to outlive the application object.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
