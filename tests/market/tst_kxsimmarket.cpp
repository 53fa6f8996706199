// The local exchange's market as the client reads it: the quote's day
// statistics across a day change on a test clock, and history requested late
// against the live walk, through the pool's merge and the scripts' bar
// iterator.

#include "PoolFixture.h"

#include "market/KxQuillon_Merp.h"
#include "tools/kxsim/KxSim_Market.h"
#include "tools/kxsim/KxSim_QuoteServer.h"

#include <QRandomGenerator>

using namespace PoolFixture;

namespace {

qint64 serverSeconds(const QString& localTime)
{
    // The exchange's clock is UTC+8 counted as if it were UTC; tests run at UTC+8.
    return local(localTime).toSecsSinceEpoch() + 8 * 3600;
}

QVariantList tradingTimes(const QString& open)
{
    QVariantList list;
    for (int day = 1; day <= 7; ++day)
        list << QVariantMap{{"index", day}, {"week", day}, {"OT", open}, {"CT", open}};
    return list;
}

// A walk of one product on a test clock, trade by trade, its quotes as the
// quote server sends them.
struct Walk
{
    KxSim_Market market;
    KxSim_QuoteServer quotes;
    QRandomGenerator random{20261218};

    Walk(qint64 start, const QString& open = QStringLiteral("00:00"))
    {
        market.setNow(start);
        market.setTradingTimes(tradingTimes(open));
        quotes.setMarket(&market);
    }
    int add(quint16 marketId, const QByteArray& code, double price)
    {
        quotes.addProduct(marketId, quint16(quotes.products().size() + 1), code, price);
        return quotes.products().size() - 1;
    }
    const KxSim_QuoteServer::Product& product(int i) const { return quotes.products().at(i); }
    // One trade at t; returns the lots.
    qint32 trade(int i, qint64 t)
    {
        market.setNow(t);
        const qint32 lots = 1 + qint32(random.bounded(20));
        market.trade(product(i).market, t, (random.generateDouble() - 0.5) * 0.004, lots);
        return lots;
    }
    tQuoteBlock quote(int i, qint64 t) const { return quotes.quoteOf(product(i), t); }
};

// A pool series bar as the chart-data link makes one from a server bar.
QSharedPointer<tBarData> poolBar(const KxSim_Market::Bar& b)
{
    return bar(serverTimeToDateTime(b.serverSeconds), b.open, b.close, b.high, b.low, b.volume);
}

} // namespace

class TestKxsimMarket : public QObject
{
    Q_OBJECT
private slots:
    void dayStatisticsAcrossADayChange_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("first");     // the first trade
        QTest::addColumn<QString>("lastOfDay"); // still the same trading day
        QTest::addColumn<QString>("nextDay");   // the next trading day's first trade
        QTest::newRow("trading day from midnight") << "00:00"
                                                   << "2024-03-04 22:00:00"
                                                   << "2024-03-04 23:59:59"
                                                   << "2024-03-05 00:00:00";
        QTest::newRow("trading day from 09:30") << "09:30"
                                                << "2024-03-04 22:00:00"
                                                << "2024-03-05 09:29:59"
                                                << "2024-03-05 09:30:00";
    }

    // High, low, volume and turnover gather over the trading day; the
    // previous close stays the day before's close until the next day opens,
    // which starts them afresh at its first price.
    void dayStatisticsAcrossADayChange()
    {
        QFETCH(QString, open);
        QFETCH(QString, first);
        QFETCH(QString, lastOfDay);
        QFETCH(QString, nextDay);
        const qint64 start = serverSeconds(first);
        Walk walk(start - 1, open);
        const int p = walk.add(1, "600001", 88);
        const int id = walk.product(p).market;

        // Before the walk the quote carries the day as its history has it,
        // and the walk goes on from there.
        const QList<KxSim_Market::Bar> days = walk.market.barsUpTo(id, 6, start - 1, 2);
        QCOMPARE(days.size(), 2);
        tQuoteBlock q = walk.quote(p, start - 1);
        QCOMPARE(q.real(QuotePreviousClose), days.at(0).close);
        QCOMPARE(q.real(QuoteHigh), days.at(1).high);
        QCOMPARE(q.real(QuoteLow), days.at(1).low);
        QCOMPARE(q.integer(QuoteVolume), days.at(1).volume);
        QCOMPARE(q.real(QuoteListingPrice), 88.0f);
        const float previousClose = days.at(0).close;

        qint64 volume = q.integer(QuoteVolume);
        double turnover = q.real(QuoteTurnover);
        float high = q.real(QuoteHigh), low = q.real(QuoteLow);
        const qint64 last = serverSeconds(lastOfDay);
        const qint64 step = qMax<qint64>(1, (last - start) / 300);
        for (qint64 t = start;; t = qMin(t + step, last)) {
            const qint32 lots = walk.trade(p, t);
            q = walk.quote(p, t);
            const float price = q.real(QuoteLastPrice);
            volume += lots;
            turnover += lots * double(price);
            high = qMax(high, price);
            low = qMin(low, price);
            QCOMPARE(q.real(QuotePreviousClose), previousClose);
            QCOMPARE(q.integer(QuoteVolume), qint32(volume));
            QVERIFY(qAbs(q.real(QuoteTurnover) - turnover) <= turnover * 1e-5);
            QCOMPARE(q.real(QuoteHigh), high);
            QCOMPARE(q.real(QuoteLow), low);
            if (t == last)
                break;
        }
        QVERIFY(high > low);
        const float dayClose = q.real(QuoteLastPrice);
        const KxSim_Market::Day finished = walk.market.today(id);

        const qint64 next = serverSeconds(nextDay);
        const qint32 lots = walk.trade(p, next);
        q = walk.quote(p, next);
        const float price = q.real(QuoteLastPrice);
        QCOMPARE(q.real(QuotePreviousClose), dayClose);
        QCOMPARE(q.real(QuoteHigh), price);
        QCOMPARE(q.real(QuoteLow), price);
        QCOMPARE(q.integer(QuoteVolume), lots);
        QCOMPARE(q.real(QuoteTurnover), float(lots * double(price)));

        // The day that ended is the day bar before today's, volume and all.
        const QList<KxSim_Market::Bar> after = walk.market.barsUpTo(id, 6, next, 2);
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.at(0).serverSeconds, walk.market.tradingDay(start));
        QCOMPARE(after.at(0).close, dayClose);
        QCOMPARE(after.at(0).high, high);
        QCOMPARE(after.at(0).low, low);
        QCOMPARE(after.at(0).volume, qint32(finished.volume));
        QCOMPARE(after.at(1).open, price);
        QCOMPARE(after.at(1).volume, lots);

        // The running week and month hold the days before today: the client
        // adds today's quote volume to them.
        const QList<KxSim_Market::Bar> lastDays = walk.market.barsUpTo(id, 6, next, 40);
        for (int period : {7, 8}) {
            const QList<KxSim_Market::Bar> running = walk.market.barsUpTo(id, period, next, 1);
            QCOMPARE(running.size(), 1);
            qint64 sum = 0;
            for (const KxSim_Market::Bar& day : lastDays)
                if (day.serverSeconds >= running.last().serverSeconds &&
                    day.serverSeconds < walk.market.tradingDay(next))
                    sum += day.volume;
            QCOMPARE(qint64(running.last().volume), sum);
            QCOMPARE(running.last().close, price);
        }
    }

    void aChartOpenedLateShowsTheBarsOfOneOpenAllAlong_data()
    {
        QTest::addColumn<int>("period");
        for (int period : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
            QTest::newRow(periodNames[period]) << period;
    }

    // Two products trade busily; one chart asked for its history before the
    // walk began and took every quote since, the other asks twenty minutes
    // later. Both series then hold the bars the exchange answers now, and
    // the scripts' iterator gives every traded interval a volume.
    void aChartOpenedLateShowsTheBarsOfOneOpenAllAlong()
    {
        QFETCH(int, period);
        const qint64 walkStart = serverSeconds("2024-03-04 10:20:00");
        Walk walk(walkStart - 1);
        Env env;
        env.addMarket(12, 2);
        const int early = walk.add(12, "C1", 88);
        const int late = walk.add(12, "C2", 1260);
        KxQuillon_Merp* merps[] = {env.pool->findMerp(12, "C1"), env.pool->findMerp(12, "C2")};
        env.pool->hooks.sendHistoryRequest = [](const QByteArray&) { return true; };
        const auto loadHistory = [&](int p) {
            KxQuillon_Merp* merp = merps[p];
            QVERIFY(merp->requestHistory(period));
            tBarSeries bars;
            for (const KxSim_Market::Bar& b :
                 walk.market.barsUpTo(walk.product(p).market, period, walk.market.now(), 300))
                bars << poolBar(b);
            QVERIFY(!bars.isEmpty());
            env.pool->applyGraphData(merp, period, bars);
        };

        loadHistory(early);
        const qint64 lateAsk = walkStart + 20 * 60 + 17;
        const qint64 end = walkStart + 35 * 60 + 41;
        for (qint64 t = walkStart; t <= end; t += 1) {
            const int p = t % 2 == 0 ? early : late;
            walk.trade(p, t);
            merps[p]->updatePrice(walk.quote(p, t));
            if (t == lateAsk)
                loadHistory(late);
        }

        for (int p : {early, late}) {
            const tBarSeries& held = merps[p]->bars.value(period);
            const QList<KxSim_Market::Bar> now =
                walk.market.barsUpTo(walk.product(p).market, period, end, held.size());
            QCOMPARE(held.size(), now.size());
            for (int i = 0; i < held.size(); ++i) {
                const tBarData& h = *held.at(i);
                const KxSim_Market::Bar& b = now.at(i);
                const QString where =
                    QStringLiteral("product %1 bar %2 at %3").arg(p).arg(i).arg(h.time.toString());
                QVERIFY2(h.time == serverTimeToDateTime(b.serverSeconds), qPrintable(where));
                // The time-sharing line's first value is the day's average
                // price, which the client divides from the rounded quote.
                if (period == 9)
                    QVERIFY2(qAbs(h.values[0] - b.open) <= b.open * 1e-5, qPrintable(where));
                else
                    QVERIFY2(float(h.values[0]) == b.open, qPrintable(where));
                QVERIFY2(float(h.values[1]) == b.close, qPrintable(where));
                QVERIFY2(float(h.values[2]) == b.high, qPrintable(where));
                QVERIFY2(float(h.values[3]) == b.low, qPrintable(where));
                // The running week and month hold today's volume in the
                // client, the days before today at the exchange.
                const bool running = (period == 7 || period == 8) && i == held.size() - 1;
                const qint64 today = running ? walk.market.today(walk.product(p).market).volume : 0;
                QVERIFY2(h.values[4] == double(b.volume + today), qPrintable(where));
            }
        }
        // The newest bar closes at the last quote.
        QCOMPARE(float(merps[late]->bars.value(period).last()->values[1]),
                 merps[late]->quote->block.real(QuoteLastPrice));

        if (period == 6 || period == 7 || period == 8)
            return; // these bars hold their own volume; nothing to take apart
        // Every bar after the first (whose own volume the client cannot know
        // while older bars exist) draws the volume traded in it.
        for (int p : {1, 2}) {
            const QVariantList r =
                env.run(QByteArray(R"(
                local it = datapool[12].merps[)") +
                        QByteArray::number(p) + "]:__iterator(" + QByteArray::number(period) + R"()
                it:__setpos(2)
                local empty = 0
                repeat
                    if it:__data()[5] <= 0 then empty = empty + 1 end
                until not it:__next()
                return empty, it:__count())");
            QCOMPARE(r.size(), 2);
            QVERIFY(r.at(1).toInt() > 30);
            QCOMPARE(r.at(0).toInt(), 0);
        }
    }

    void pagingBackByEndTimeJoinsTheFirstAnswer_data()
    {
        QTest::addColumn<int>("period");
        for (int period : {6, 7, 8})
            QTest::newRow(periodNames[period]) << period;
    }

    // The client pages back with the start of its earliest bar. Day, week and
    // month bars start at a midnight before the trading day opens at 09:30,
    // so the page must still end with the bar right before that one.
    void pagingBackByEndTimeJoinsTheFirstAnswer()
    {
        QFETCH(int, period);
        Walk walk(serverSeconds("2024-03-06 11:00:00"), QStringLiteral("09:30"));
        const int id = walk.product(walk.add(12, "C1", 88)).market;
        const qint64 now = walk.market.now();
        const QList<KxSim_Market::Bar> first = walk.market.barsUpTo(id, period, now, 3);
        QCOMPARE(first.size(), 3);
        const QList<KxSim_Market::Bar> paged = walk.market.barsBefore(
            id, period, KxSim_Market::alignedStart(first.first().serverSeconds, period), 4);
        const QList<KxSim_Market::Bar> whole = walk.market.barsUpTo(id, period, now, 7);
        QCOMPARE(paged.size(), 4);
        QCOMPARE(paged.last().serverSeconds, whole.at(3).serverSeconds);
        for (int i = 0; i < whole.size(); ++i) {
            const KxSim_Market::Bar& b = i < 4 ? paged.at(i) : first.at(i - 4);
            QCOMPARE(QDateTime::fromSecsSinceEpoch(b.serverSeconds, Qt::UTC),
                     QDateTime::fromSecsSinceEpoch(whole.at(i).serverSeconds, Qt::UTC));
            QCOMPARE(b.close, whole.at(i).close);
        }
    }
};

QTEST_MAIN(TestKxsimMarket)
#include "tst_kxsimmarket.moc"
