// The shipped chart scripts at work: a 16-chart page (repainted, drawn from
// nothing, and after a login's history answers) and one 300-bar K-line chart
// rebuilt through the real scripts, the repaint of that chart after one
// quote, and a burst of quotes for the shown products with the repaints it
// causes; the quote list repainted whole.

#include "tests/scripts/ChartScriptFixture.h"

#include "market/KxQuillon_DataPool.h"
#include "script/KxQuillonLua_GraphWidget.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "script/KxQuillonUi_TrendWindow.h"
#include "script/ScriptTextLayouts.h"

#include <QApplication>
#include <QElapsedTimer>

#include <QLoggingCategory>
#include <benchmark/benchmark.h>

#include <random>

using namespace ChartScripts;

namespace {

constexpr int kMarkets = 2;
constexpr int kPerMarket = 12;
constexpr int kHistory = 300;

std::unique_ptr<Env> makeEnv()
{
    auto env = std::make_unique<Env>();
    env->fill({1, 2}, kPerMarket);
    const QDateTime now = QDateTime::currentDateTime();
    for (int m = 1; m <= kMarkets; ++m)
        for (int n = 1; n <= kPerMarket; ++n) {
            KxQuillon_Merp* merp = env->merp(m, n);
            Env::putHistory(merp, 6, dayBars(kHistory, 40 + 5 * n));
            merp->updatePrice(quote(40 + 5 * n + kHistory * 0.5, 40 + 5 * n + kHistory * 0.5 - 1, 1000, now));
        }
    return env;
}

// Marks every shown chart's picture stale, so the next paint draws it again
// from the chart's kept data (as after a selection or a figure changed).
void invalidateCharts(Env& env, KxQuillonLua_GraphWindow& window)
{
    env.eval(&window, "(function() for i = 1, win.count do win.charts[i].dirty = true end end)()");
}

// Drops every shown chart's kept data and picture, so the next paint reads
// the bars again and draws everything (as after a new bar, a scroll or a zoom).
void forgetCharts(Env& env, KxQuillonLua_GraphWindow& window)
{
    env.eval(&window,
             "(function() for i = 1, win.count do local c = win.charts[i]"
             " c.dirty = true c.data = nil if c.back then c.back:__release() c.back = nil end end end)()");
}

// Sixteen charts at the narrowest bar spacing on a page wide enough for each
// to show its 300 bars, painted once.
void openSixteenChartPage(Env& env, KxQuillonLua_GraphWindow& window)
{
    window.resize(2700, 1400);
    window.show();
    window.setMoreMerpInfo(0, 16);
    env.eval(&window, "(function() for i = 1, win.count do win.charts[i].space = 2 end end)()");
    window.grab();
}

// Repaints the sixteen-chart page, each time after making the charts draw
// again as `stale` does.
void paintSixteenChartPage(benchmark::State& state, void (*stale)(Env&, KxQuillonLua_GraphWindow&))
{
    auto env = makeEnv();
    KxQuillonLua_GraphWindow window;
    openSixteenChartPage(*env, window);
    for (auto _ : state) {
        stale(*env, window);
        benchmark::DoNotOptimize(window.grab());
    }
    state.counters["charts"] = env->eval(&window, "win.count").toInt();
    state.counters["bars_per_chart"] = env->eval(&window, "win.charts[1].view.n").toInt();
}

void BM_sixteenChartPage(benchmark::State& state)
{
    paintSixteenChartPage(state, invalidateCharts);
}
BENCHMARK(BM_sixteenChartPage)->Unit(benchmark::kMillisecond);

// The same page with every chart reading its bars and drawing its picture
// from nothing, as after a scroll or a zoom.
void BM_sixteenChartPageRedraw(benchmark::State& state)
{
    paintSixteenChartPage(state, forgetCharts);
}
BENCHMARK(BM_sixteenChartPageRedraw)->Unit(benchmark::kMillisecond);

// The sum of a per-chart counter over the shown charts.
int chartSum(Env& env, KxQuillonLua_GraphWindow& window, const char* counter)
{
    return env
        .eval(&window, QStringLiteral("(function() local n = 0 for i = 1, win.count do"
                                      " n = n + (win.charts[i].%1 or 0) end return n end)()")
                           .arg(QLatin1String(counter))
                           .toUtf8())
        .toInt();
}

// The same page after a login's history answers for its 16 products: each
// repeats the bars its product holds (new bar objects, as read off the wire)
// and is merged into the series as the chart-data link merges it; then one
// frame. Counts the pictures drawn again and the paints per chart and frame.
void BM_sixteenChartPageReread(benchmark::State& state)
{
    auto env = makeEnv();
    KxQuillonLua_GraphWindow window;
    openSixteenChartPage(*env, window);
    QVector<KxQuillon_Merp*> shown;
    for (int i = 1; i <= env->eval(&window, "win.count").toInt(); ++i)
        shown << env->pool->merpByUuid(
            env->eval(&window, QStringLiteral("win.charts[%1].merp.__uuid").arg(i).toUtf8()).toInt());
    const int rebuildsBefore = chartSum(*env, window, "rebuilds");
    const int paintsBefore = chartSum(*env, window, "paints");
    for (auto _ : state) {
        state.PauseTiming();
        QVector<tBarSeries> answers;
        for (KxQuillon_Merp* merp : qAsConst(shown)) {
            const tBarSeries& held = merp->bars[6];
            tBarSeries answer;
            for (const QSharedPointer<tBarData>& bar : held)
                answer << QSharedPointer<tBarData>::create(*bar);
            merp->dataStates[6] = DataRequested; // the request went out
            answers << answer;
        }
        state.ResumeTiming();
        for (int k = 0; k < shown.size(); ++k)
            env->pool->applyGraphData(shown[k], 6, answers[k]);
        benchmark::DoNotOptimize(window.grab());
    }
    const double frames = double(state.iterations());
    state.counters["charts"] = shown.size();
    state.counters["pictures_redrawn_per_frame"] =
        (chartSum(*env, window, "rebuilds") - rebuildsBefore) / frames;
    state.counters["paints_per_chart_and_frame"] =
        (chartSum(*env, window, "paints") - paintsBefore) / frames / std::max(1, shown.size());
}

BENCHMARK(BM_sixteenChartPageReread)->Unit(benchmark::kMillisecond);

// One K-line chart of a product's 300 bars, painted once.
void openKlineChart300(Env& env, KxQuillonLua_GraphWindow& window)
{
    window.resize(1300, 700);
    window.show();
    window.setOneGraphInfo(6, {1, Env::code(1, 1)});
    env.eval(&window, "(function() win.charts[1].space = 4 end)()");
    window.grab();
}

void BM_klineChart300(benchmark::State& state)
{
    auto env = makeEnv();
    KxQuillonLua_GraphWindow window;
    openKlineChart300(*env, window);
    for (auto _ : state) {
        invalidateCharts(*env, window);
        benchmark::DoNotOptimize(window.grab());
    }
    state.counters["bars"] = env->eval(&window, "win.charts[1].view.n").toInt();
}
BENCHMARK(BM_klineChart300)->Unit(benchmark::kMillisecond);

// The chart of BM_klineChart300 repainted after each quote of its product:
// quotes inside the current bar that move its close and volume but not the
// chart's scales, as most quotes do.
void BM_klineQuote300(benchmark::State& state)
{
    auto env = makeEnv();
    KxQuillonLua_GraphWindow window;
    openKlineChart300(*env, window);
    auto* chart = window.findChild<KxQuillonLua_GraphWidget*>();
    if (!chart) {
        state.SkipWithError("the chart scripts made no chart");
        return;
    }
    KxQuillon_Merp* merp = env->merp(1, 1);
    const double mid = merp->quote->block.real(0);
    const QDateTime now = QDateTime::currentDateTime();
    int n = 0;
    for (auto _ : state) {
        ++n;
        const double last = mid + (n % 5 - 2) * 0.1;
        merp->updatePrice(quote(last, mid - 1, 1000 + n % 2, now));
        benchmark::DoNotOptimize(chart->grab());
    }
    state.counters["bars"] = env->eval(&window, "win.charts[1].view.n").toInt();
}
BENCHMARK(BM_klineQuote300)->Unit(benchmark::kMillisecond);

// The quote list's page of all products, shown.
void showAllProducts(KxQuillonUi_TrendWindow& trend, int width)
{
    trend.setMarketsInfo();
    trend.setCurrentPage(kMarkets);
    trend.resize(width, 700);
    trend.show();
}

// 1,000 quotes for the products of a shown quote list page and a 4-chart
// page, then the events they cause: each chart repaints once, however many
// quotes arrived. The list repaints on its 500 ms timer, outside the timed
// part; its repaints are counted.
void BM_thousandQuotes(benchmark::State& state)
{
    auto env = makeEnv();
    KxQuillonUi_TrendWindow trend;
    showAllProducts(trend, 1200);
    KxQuillonLua_GraphWindow charts;
    charts.resize(1200, 700);
    charts.show();
    charts.setMoreMerpInfo(0, 4);
    QApplication::processEvents();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(1, kPerMarket);
    std::uniform_real_distribution<double> step(-0.2, 0.2);
    QDateTime now = QDateTime::currentDateTime();
    qint32 volume = 1000;
    const QByteArray chartPaints = "(function() local n = 0 for i = 1, win.count do"
                                   " n = n + (win.charts[i].paints or 0) end return n end)()";
    double listPaints = 0, chartRepaints = 0;
    for (auto _ : state) {
        const int listBefore = env->eval(&trend, "win.list.painted or 0").toInt();
        const int chartsBefore = env->eval(&charts, chartPaints).toInt();
        for (int i = 0; i < 1000; ++i) {
            KxQuillon_Merp* merp = env->merp(1 + i % kMarkets, pick(rng));
            const double last = merp->quote->block.real(0) + step(rng);
            now = now.addMSecs(5);
            merp->updatePrice(quote(last, last - 1, volume += 7, now));
        }
        QApplication::processEvents(); // the charts' coalesced repaints
        state.PauseTiming();
        // The list refreshes on its 500 ms timer: wait for that tick.
        QElapsedTimer waited;
        waited.start();
        while (env->eval(&trend, "win.list.painted or 0").toInt() == listBefore && waited.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        listPaints += env->eval(&trend, "win.list.painted or 0").toInt() - listBefore;
        chartRepaints += env->eval(&charts, chartPaints).toInt() - chartsBefore;
        state.ResumeTiming();
    }
    state.counters["quotes"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["list_repaints_per_1000"] = listPaints / state.iterations();
    state.counters["chart_repaints_per_1000"] = chartRepaints / state.iterations();
}
BENCHMARK(BM_thousandQuotes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The quote list's page of all products repainted as a whole (a window
// uncovered, a sort), every row a quote; the argument 0 draws every text
// through QPainter as the paint binding used to, 1 with its kept layouts.
void BM_quoteListRepaint(benchmark::State& state)
{
    auto env = makeEnv();
    KxQuillonUi_TrendWindow trend;
    showAllProducts(trend, 1000);
    QApplication::processEvents();
    ScriptTextLayouts::setEnabled(state.range(0) != 0);
    QWidget* list = trend.findChild<QWidget*>(QStringLiteral("quotelist"));
    if (!list) {
        state.SkipWithError("the quote list script made no list");
        return;
    }
    list->grab();
    for (auto _ : state)
        benchmark::DoNotOptimize(list->grab());
    state.counters["rows"] = env->eval(&trend, "#win.list.rows").toInt();
    ScriptTextLayouts::setEnabled(true);
}
BENCHMARK(BM_quoteListRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The figures only: the script host's debug lines would break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
