// Live quote speed: parsing quote bursts, applying a quote to a product with
// long series, parsing and merging a history answer, and quotes from the local
// exchange through the link's thread into the pool while the shipped scripts
// show a quote list and a chart.

#include "tests/scripts/ChartScriptFixture.h"

#include "market/KxQuillon_DataPool.h"
#include "net/KxQuillon_DataManager.h"
#include "net/KxQuillon_GraphInterface.h"
#include "net/KxQuillon_PriceInterface.h"
#include "platform/KxEventLoop.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonUi_TrendWindow.h"
#include "tools/kxsim/KxSim_MarketFrames.h"
#include "tools/kxsim/KxSim_QuoteServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QLoggingCategory>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>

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

// The local exchange's quote server on a thread of its own: in the program
// the exchange is another process, so its work must not take the GUI thread's
// time. Everything of the server runs on that thread; the benchmark reaches it
// through blocking calls.
class PeerThread
{
public:
    PeerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        call([this] { m_server = new KxSim_QuoteServer; });
    }
    ~PeerThread()
    {
        call([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }

    template <typename F> auto call(F f) -> decltype(f())
    {
        if constexpr (std::is_void_v<decltype(f())>) {
            QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
        } else {
            decltype(f()) result{};
            QMetaObject::invokeMethod(
                &m_context, [&] { result = f(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }
    KxSim_QuoteServer* server() const { return m_server; }

private:
    QThread m_thread;
    QObject m_context;
    KxSim_QuoteServer* m_server = nullptr;
};

// Counts the paint events of every widget of a window (the chart widgets the
// scripts made included).
class PaintCounter : public QObject
{
public:
    int paints = 0;
    void watch(QWidget* window)
    {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The longest a 5 ms timer of the GUI thread fired late: what a click or a
// key would have waited for.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setInterval(kInterval);
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = qMax(m_longest, m_clock.restart() - kInterval); });
    }
    void start()
    {
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    qint64 longest() const { return m_longest; }

private:
    static constexpr int kInterval = 5;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

constexpr int kEndToEndMarkets = 2;
constexpr int kEndToEndPerMarket = 12;

// Quotes from the local exchange through the quote link's thread and the data
// manager into the pool, the way the program runs: the shipped scripts show
// the quote list of the first market and a K-line chart of its first product
// with 300 day bars. The peer offers quotes faster than the goal (or as fast
// as it can make them); the figure is the rate at which the pool took all of
// them. Counted: quotes lost (sent but never applied, or applied out of
// order), repaints of both windows, and the longest wait of the GUI thread's
// event loop.
void BM_endToEnd(benchmark::State& state)
{
    using namespace ChartScripts;
    Env env;
    env.fill({1, 2}, kEndToEndPerMarket);
    PeerThread peer;
    KxSim_QuoteServer* server = peer.server();
    QDateTime now = QDateTime::currentDateTime();
    QStringList markets;
    quint16 index = 0;
    for (int m = 1; m <= kEndToEndMarkets; ++m) {
        markets << QString::number(m);
        for (int n = 1; n <= kEndToEndPerMarket; ++n) {
            KxQuillon_Merp* merp = env.merp(m, n);
            Env::putHistory(merp, 6, dayBars(300, 40 + 5 * n));
            merp->updatePrice(quote(40 + 5 * n + 150, 40 + 5 * n + 149, 0, now));
            const QByteArray code = Env::code(m, n).toLatin1();
            const double price = 40 + 5 * n + 150;
            const quint16 i = ++index;
            peer.call([=] { server->addProduct(quint16(m), i, code, price); });
        }
    }
    const quint16 port = peer.call([=] { return server->listen() ? server->port() : quint16(0); });

    KxQuillonUi_TrendWindow trend;
    trend.setMarketsInfo();
    trend.setCurrentPage(0);
    trend.resize(1200, 500);
    trend.show();
    KxQuillonLua_GraphWindow chart;
    chart.resize(1200, 700);
    chart.show();
    chart.setOneGraphInfo(6, {1, Env::code(1, 1)});
    QApplication::processEvents();
    PaintCounter paints;
    paints.watch(&trend);
    paints.watch(&chart);

    // Applied quotes, counted where the pool announces them.
    qint64 applied = 0;
    QEventLoop loop;
    qint64 target = 0;
    QObject::connect(env.pool, &KxQuillon_DataPool::signal_PriceDataChanged, &loop, [&] {
        if (++applied == target)
            loop.quit();
    });

    KxQuillon_DataManager* manager = KxQuillon_DataManager::instance();
    auto* link = new KxQuillon_PriceInterface(manager); // connects to the manager's slot_PriceData
    link->setFirstMsg(KxQuillon_PriceInterface::subscriptionText(markets));
    link->start(QStringLiteral("127.0.0.1"), short(port));
    QElapsedTimer wait;
    wait.start();
    while (peer.call([=] { return server->subscribedCount(); }) == 0 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const int perRound = smoke() ? 2000 : int(state.range(0));
    const int offered = int(state.range(1));
    qint64 received = 0, lost = 0, sent = 0;
    const int paintsBefore = paints.paints;
    StallProbe stalls;
    // How long the peer took to send a round (its own thread notes the end).
    std::atomic<qint64> sendingNs{0};
    QElapsedTimer roundClock;
    QObject::connect(
        server, &KxSim_QuoteServer::walkFinished, server, [&] { sendingNs += roundClock.nsecsElapsed(); },
        Qt::DirectConnection);
    for (auto _ : state) {
        const int sentBefore = peer.call([=] { return server->quotesSent(); });
        target = applied + perRound;
        stalls.start();
        roundClock.start();
        peer.call([=] { server->startRandomWalk(11, offered, perRound); });
        // Lost quotes never come: the round ends a while after the last one.
        QTimer giveUp;
        qint64 seen = -1;
        QObject::connect(&giveUp, &QTimer::timeout, &loop, [&] {
            if (applied == seen)
                loop.quit();
            seen = applied;
        });
        giveUp.start(5000);
        if (applied < target)
            loop.exec();
        stalls.stop();
        const int sentNow = peer.call([=] { return server->quotesSent(); });
        sent += sentNow - sentBefore;
        received += perRound - qMax<qint64>(0, target - applied);
        lost += qMax<qint64>(0, target - applied);
    }
    // Order: each product holds the last quote the exchange sent for it.
    index = 0;
    for (int m = 1; m <= kEndToEndMarkets; ++m) {
        for (int n = 1; n <= kEndToEndPerMarket; ++n) {
            const quint16 i = ++index;
            const tQuoteBlock last = peer.call([=] { return server->lastQuote(i); });
            if (memcmp(env.merp(m, n)->quote->block.bytes, last.bytes, tQuoteBlock::kSize) != 0)
                ++lost;
        }
    }
    delete link;
    if (lost > 0 || sent != received)
        state.SkipWithError("quotes lost");
    state.counters["quotes/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
    state.counters["offered/s"] = sendingNs > 0 ? double(sent) * 1e9 / double(sendingNs) : 0.0;
    state.counters["lost"] = double(lost + sent - received);
    state.counters["repaints"] = paints.paints - paintsBefore;
    state.counters["repaints/s"] =
        benchmark::Counter(paints.paints - paintsBefore, benchmark::Counter::kIsRate);
    state.counters["longest_gui_wait_ms"] = double(stalls.longest());
}
BENCHMARK(BM_endToEnd)->Args({1000000, 2000000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The figures only: the script host's debug lines would break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    // The program's own event dispatcher (what the end-to-end run measures).
    KxEventLoop::chooseQtDispatcher();
    QApplication app(qtArgc, argv);
    KxEventLoop::restore();
    registerMarketRecordMetaTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
