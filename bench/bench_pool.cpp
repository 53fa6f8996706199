// Chart scripts reading the pool: finding a bar by time in a long series, and
// walking a series bar by bar.
//
// Targets: __iterator(p, t) on 100,000 bars in 50 us or less; a full
// __next + __data walk over 10,000 bars in 10 ms or less.

#include "market/KxQuillon_DataPool.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const char kSetup[] = R"(
DataPoolMeta = {}
DataPoolMeta.__index = DataPoolMeta
function DataPoolMeta.new() return setmetatable({}, DataPoolMeta) end
)";

const char kProbes[] = R"(
local p = datapool[12].merps[1]
findBar = function(t) return p:__iterator(0, t, 1) end
walk = function()
    local it = p:__iterator(0)
    it:__setpos(1)
    local n = 0
    repeat
        local d = it:__data()
        n = n + d[5]
    until not it:__next()
    return n
end
)";

// A host with one product holding `bars` one-minute bars from 2024-03-04 09:00.
struct Fixture
{
    std::unique_ptr<KxQuillonLua_Host> host;
    lua_State* L = nullptr;
    qint64 firstSecond = 0;

    explicit Fixture(int bars)
    {
        host = std::make_unique<KxQuillonLua_Host>();
        L = host->luaState();
        luaL_dostring(L, kSetup);
        KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
        pool->reset();
        const int market = pool->addMarket(QStringLiteral("M"), QStringLiteral("12"), 0, QDateTime());
        pool->addMerp(market, QStringLiteral("C1"), QStringLiteral("P1"), 0.01, 1, QDateTime());
        KxQuillon_Merp* merp = pool->findMerp(12, QStringLiteral("C1"));
        const QDateTime start = QDateTime::fromString(QStringLiteral("2024-03-04 09:00:00"),
                                                      QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        firstSecond = start.toSecsSinceEpoch();
        tBarSeries& series = merp->bars[0];
        series.reserve(bars);
        for (int i = 0; i < bars; ++i) {
            auto bar = QSharedPointer<tBarData>::create();
            bar->values[0] = bar->values[1] = bar->values[2] = bar->values[3] = 10 + i % 7;
            bar->values[4] = 100.0 * (i % 240 + 1);
            bar->time = start.addSecs(qint64(i) * 60);
            series.append(bar);
        }
        lua_settop(L, 0);
        luaL_dostring(L, kProbes);
        lua_settop(L, 0);
    }
};

void BM_IteratorByTime(benchmark::State& state)
{
    const int bars = int(state.range(0));
    Fixture f(bars);
    qint64 step = 0;
    for (auto _ : state) {
        // Spread the probes over the whole series.
        const qint64 minute = (step++ * 7919) % bars;
        lua_getglobal(f.L, "findBar");
        lua_pushnumber(f.L, double(f.firstSecond + minute * 60 + 30));
        lua_pcall(f.L, 1, 1, 0);
        if (!lua_isuserdata(f.L, -1))
            state.SkipWithError("no bar found");
        lua_settop(f.L, 0);
    }
}
BENCHMARK(BM_IteratorByTime)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_WalkNextAndData(benchmark::State& state)
{
    const int bars = int(state.range(0));
    Fixture f(bars);
    for (auto _ : state) {
        lua_getglobal(f.L, "walk");
        lua_pcall(f.L, 0, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(f.L, -1));
        lua_settop(f.L, 0);
    }
    state.SetItemsProcessed(state.iterations() * bars);
}
BENCHMARK(BM_WalkNextAndData)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The figures only: the script host's debug lines would break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
