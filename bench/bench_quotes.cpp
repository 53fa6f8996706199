// Live quote speed: parsing quote bursts, applying a quote to a product with
// long series, parsing and merging a history answer, and quotes from the local
// exchange through the link's thread into the pool.

#include "market/KxQuillon_DataPool.h"
#include "net/KxQuillon_GraphInterface.h"
#include "net/KxQuillon_PriceInterface.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "tools/kxsim/KxSim_MarketFrames.h"
#include "tools/kxsim/KxSim_QuoteServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QLoggingCategory>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace KxSimFrames;

const qint64 kMonday = 1709514000; // 2024-03-04 09:00 on the exchange's clock

bool smoke()
{
    return !qEnvironmentVariableIsEmpty("QUILLON_BENCH_SMOKE");
}

// A script host whose pool holds one market (12) with one product (C1).
struct Market
{
    QTemporaryDir scripts;
    std::unique_ptr<KxQuillonLua_Host> host;
    KxQuillon_DataPool* pool = nullptr;
    KxQuillon_Merp* merp = nullptr;

    Market()
    {
        host = std::make_unique<KxQuillonLua_Host>(QStringList{"bench", "--script=" + scripts.path()});
        luaL_dostring(host->luaState(), "DataPoolMeta = {} function DataPoolMeta.new() return {} end");
        pool = KxQuillon_DataPool::instance();
        pool->reset();
        const int market = pool->addMarket(QStringLiteral("M12"), QStringLiteral("12"), 0, QDateTime());
        pool->addMerp(market, QStringLiteral("C1"), QStringLiteral("P1"), 0.01, 1, QDateTime());
        merp = pool->findMerp(12, QStringLiteral("C1"));
    }
};

// Ten series of `count` bars each, one a minute, ending before the first quote,
// with room for `more` bars.
void fillSeries(KxQuillon_Merp* merp, int count, int more = 4096)
{
    const QDateTime first = serverTimeToDateTime(kMonday - qint64(count) * 60);
    for (int p = 0; p < kPeriodCount; ++p) {
        tBarSeries& series = merp->bars[p];
        series.clear();
        series.reserve(count + more);
        for (int i = 0; i < count; ++i) {
            auto bar = QSharedPointer<tBarData>::create();
            bar->values[0] = bar->values[1] = 100 + i % 7;
            bar->values[2] = 101 + i % 7;
            bar->values[3] = 99 + i % 7;
            bar->values[4] = i;
            bar->time = first.addSecs(qint64(i) * 60);
            series.append(bar);
        }
    }
}

QByteArray quoteBurst(int bytes)
{
    QByteArray burst = productFrame(1, "C1");
    int i = 0;
    while (burst.size() + 96 <= bytes) {
        burst +=
            quoteFrame(12, 1, quoteBlock(100.0f + float(i % 50) / 100, i, float(i) * 100, kMonday + i / 4));
        ++i;
    }
    return burst;
}

void BM_parseQuoteBurst(benchmark::State& state)
{
    const QByteArray burst = quoteBurst(int(state.range(0)));
    const int frames = (burst.size() - 32) / 96;
    qint64 parsed = 0;
    for (auto _ : state) {
        KxQuillon_PriceFrameParser parser;
        QByteArray buffer = burst;
        parser.parse(buffer, [&](QSharedPointer<tPriceData> quote) {
            benchmark::DoNotOptimize(quote.data());
            ++parsed;
        });
    }
    if (parsed != qint64(frames) * state.iterations())
        state.SkipWithError("frames lost");
    state.SetBytesProcessed(qint64(burst.size()) * state.iterations());
    state.counters["frames/s"] =
        benchmark::Counter(double(frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_parseQuoteBurst)
    ->Arg(256 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(4 * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);

// Quotes every quarter second with a moving price, applied to a product with
// `bars` bars in each of its ten series. The series are filled anew (outside
// the timed part) only after every quote of the list was applied once.
void runQuotes(benchmark::State& state, const QVector<tQuoteBlock>& quotes)
{
    Market market;
    const int bars = int(state.range(0));
    fillSeries(market.merp, bars, quotes.size());
    int next = 0;
    for (auto _ : state) {
        market.merp->updatePrice(quotes.at(next));
        if (++next == quotes.size()) {
            state.PauseTiming();
            fillSeries(market.merp, bars, quotes.size());
            next = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr int kQuoteList = 1 << 16;

// Most quotes extend the last bars, one in 240 starts new minute bars.
void BM_updatePrice(benchmark::State& state)
{
    QVector<tQuoteBlock> quotes;
    for (int i = 0; i < kQuoteList; ++i)
        quotes << quoteBlock(100.0f + float((i * 37) % 200) / 100, i + 1, float(i) * 100, kMonday + i / 4);
    runQuotes(state, quotes);
}
BENCHMARK(BM_updatePrice)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Every quote inside the last bar of every period: the common case.
void BM_updatePriceInsideBar(benchmark::State& state)
{
    QVector<tQuoteBlock> quotes;
    for (int i = 0; i < kQuoteList; ++i)
        quotes << quoteBlock(100.0f + float((i * 37) % 200) / 100, i + 1, float(i) * 100,
                             kMonday + (i % 240) / 4);
    runQuotes(state, quotes);
}
BENCHMARK(BM_updatePriceInsideBar)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Every quote starts new minute bars (and every fifth a new five-minute bar...).
void BM_updatePriceNewBar(benchmark::State& state)
{
    QVector<tQuoteBlock> quotes;
    for (int i = 0; i < kQuoteList; ++i)
        quotes << quoteBlock(100.0f + float((i * 37) % 200) / 100, i + 1, float(i) * 100, kMonday + i * 60);
    runQuotes(state, quotes);
}
BENCHMARK(BM_updatePriceNewBar)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Header and 300 bar records ending the minute before the first held bar.
QByteArray answerBytes(qint64 firstHeld)
{
    QByteArray bytes = replyHeader(12, "C1", 300, 0);
    for (int i = 0; i < 300; ++i) {
        Bar bar;
        bar.open = bar.close = 90 + float(i % 9);
        bar.high = bar.open + 1;
        bar.low = bar.open - 1;
        bar.volume = 10 + i;
        bar.serverSeconds = firstHeld - qint64(300 - i) * 60;
        bytes += barFrame(bar);
    }
    return bytes;
}

void BM_parseAndMerge300(benchmark::State& state)
{
    Market market;
    const int held = int(state.range(0));
    fillSeries(market.merp, held);
    const tBarSeries original = market.merp->bars[0];
    const QByteArray bytes = answerBytes(kMonday - qint64(held) * 60);
    for (auto _ : state) {
        KxQuillon_GraphFrameParser parser;
        QByteArray buffer = bytes;
        QSharedPointer<tGraphData> answer;
        parser.parse(buffer, [&](QSharedPointer<tGraphData> reply) { answer = reply; });
        market.pool->applyGraphData(market.merp, answer->period, answer->bars);
        state.PauseTiming();
        if (market.merp->bars[0].size() != held + 300)
            state.SkipWithError("merge lost bars");
        market.merp->bars[0] = original;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_parseAndMerge300)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Receives the link's quotes the way the data manager does.
class Desk : public QObject
{
    Q_OBJECT
public:
    KxQuillon_DataPool* pool = nullptr;
    qint64 quotes = 0;
public slots:
    void slot_PriceData(QSharedPointer<tPriceData> p)
    {
        ++quotes;
        if (KxQuillon_Merp* merp = pool->findMerp(p->marketId, p->code))
            merp->updatePrice(p->block);
    }
};

void BM_endToEnd(benchmark::State& state)
{
    Market market;
    KxSim_QuoteServer server;
    for (int i = 0; i < 20; ++i) {
        const QByteArray code = "C" + QByteArray::number(i + 1);
        server.addProduct(12, quint16(i + 1), code, 100 + i);
        if (i > 0)
            market.pool->addMerp(market.pool->marketUuids.value(12), QString::fromLatin1(code), "P", 0.01, 1,
                                 QDateTime());
    }
    server.listen();
    Desk desk;
    desk.pool = market.pool;
    auto* link = new KxQuillon_PriceInterface(&desk);
    link->setFirstMsg(KxQuillon_PriceInterface::subscriptionText({"12"}));
    link->start(QStringLiteral("127.0.0.1"), short(server.port()));
    QElapsedTimer wait;
    wait.start();
    while (server.subscribedCount() == 0 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    const int perRound = smoke() ? 2000 : int(state.range(0));
    qint64 received = 0;
    for (auto _ : state) {
        const qint64 target = desk.quotes + perRound;
        // Offered well above the target rate: what the pool takes is the figure.
        server.startRandomWalk(11, int(state.range(1)), perRound);
        QElapsedTimer round;
        round.start();
        while (desk.quotes < target && round.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        received += perRound;
        if (desk.quotes < target)
            state.SkipWithError("quotes lost");
    }
    delete link;
    state.counters["quotes/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_endToEnd)->Args({200000, 1000000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The figures only: the script host's debug lines would break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    registerMarketRecordMetaTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "bench_quotes.moc"
