// The product and market functions and the bar iterator, probed from Lua over a
// pool filled in C++.

#include "PoolFixture.h"

#include <QFile>

using namespace PoolFixture;

namespace {

// Minutes from 2024-03-04 09:00 (a Monday), one bar each.
tBarSeries minuteBars(int count, int firstMinute = 0, int step = 1)
{
    tBarSeries series;
    series.reserve(count);
    const QDateTime start = local("2024-03-04 09:00:00");
    // The values encode the index, so a test can tell which bar it read: bar 2 has open 2, close
    // 12, high 22, low 2 and volume 300. The volumes rise by 100 per bar like a day's running
    // total. With firstMinute 7 and step 1 the bars start at 09:07, 09:08 and so on.
    for (int i = 0; i < count; ++i)
        series.append(
            bar(start.addSecs(qint64(firstMinute + i * step) * 60), i, 10 + i, 20 + i, i, 100 * (i + 1)));
    return series;
}

// A quote of price and cumulative volume at a local wall-clock time.
tQuoteBlock quoteAt(const QString& localTime, float price, qint32 volume)
{
    tQuoteBlock q;
    q.setReal(QuoteLastPrice, price);
    q.setInteger(QuoteVolume, volume);
    // The server's clock is UTC+8 counted as if it were UTC.
    q.setServerSeconds(local(localTime).toSecsSinceEpoch() + 8 * 3600);
    return q;
}

struct Product
{
    Env env;
    // Product C1, borrowed from the pool. Tests that reset the pool do not use it afterwards.
    KxQuillon_Merp* merp = nullptr;
    // The history requests the hook accepted, in order; a refused one is not recorded.
    QList<QByteArray> sent;
    // False makes the hook refuse, as when the link is down. It is read at each request, so a test
    // can set it after construction.
    bool connected = true;

    Product()
    {
        env.addMarket(12, 3);
        merp = env.pool->findMerp(12, "C1");
        env.pool->hooks.sendHistoryRequest = [this](const QByteArray& request) {
            if (!connected)
                return false;
            sent << request;
            return true;
        };
    }
    // Puts p (C1, since Lua counts from 1) and mk in front of the body as locals. They are looked
    // up afresh in each call and end with the chunk, so a table or iterator that must outlive a
    // call has to be kept in a Lua global. Tests with kept tables from before a reset call env.run
    // instead, because p here would be the new product.
    QVariantList run(const QByteArray& body, QString* error = nullptr)
    {
        return env.run("local p = datapool[12].merps[1] local mk = datapool[12]\n" + body, error);
    }
};

} // namespace

// Each test builds its own Product, fills bars, quotes or states directly in C++ and reads them
// back through a Lua chunk. Lua numbers arrive as doubles and nil as an invalid variant, which is
// why expected lists hold 0.0 rather than 0. Where "returns nothing" must be told from "returns
// nil", the scripts count the results with select('#', ...).
class TestMerpScript : public QObject
{
    Q_OBJECT
private slots:
    // --- product and market functions -----------------------------------------
    void beforeFirstQuote()
    {
        Product t;
        t.merp->precision = 2;
        t.merp->name = QString::fromUtf8("金币");
        // The name is compared inside Lua because the fixture decodes result strings as UTF-8,
        // which would garble GBK bytes. The decimal escapes are the four GBK bytes of the name set
        // above; the raw string literal passes them to Lua unchanged. Only the boolean crosses
        // back to C++.
        const QVariantList r = t.run(R"(
            local turnover, volume = p:__apv()
            return p:__lastprice(), p:__closeprice(), turnover, volume, p:__precision(), p:__updatetime(),
                   p:__code(), p:__name() == "\189\240\177\210", p:__type(), p:__market(), p:__expired(),
                   table.concat(p:__info(), "|") == "M12|\189\240\177\210|C1", #p:__detail(), tostring(p), tostring(mk), mk:__name(),
                   mk:__count(), mk:__expired())");
        // Checked first, so that the indexing below stays within the list even when the script
        // failed and returned nothing.
        QCOMPARE(r.size(), 18);
        QCOMPARE(r[0].toDouble(), 0.0);
        QCOMPARE(r[1].toDouble(), 0.0);
        QCOMPARE(r[2].toDouble(), 0.0);
        QCOMPARE(r[3].toDouble(), 0.0);
        QCOMPARE(r[4].toInt(), 2);
        // The update time is in milliseconds and comes from the quote's receive time, which is
        // there before any price has arrived. A double holds such a count exactly.
        QCOMPARE(qint64(r[5].toDouble()), t.merp->quote->receiveTime.toMSecsSinceEpoch());
        QCOMPARE(r[6].toString(), QString("C1"));
        QCOMPARE(r[7].toBool(), true); // GBK
        QCOMPARE(r[8].toInt(), 0);
        QCOMPARE(r[9].toInt(), 12);
        QCOMPARE(r[10].toBool(), false);
        QCOMPARE(r[11].toBool(), true);
        QCOMPARE(r[12].toInt(), 23);
        QCOMPARE(r[13].toString(), QString("Kxware userdata"));
        QCOMPARE(r[14].toString(), QString("Kxware userdata"));
        QCOMPARE(r[15].toString(), QString("M12"));
        QCOMPARE(r[16].toInt(), 3);
        QCOMPARE(r[17].toBool(), false);
    }

    void quoteValues()
    {
        Product t;
        // Written straight into the block, past updatePrice, so no bars or intraday points arise.
        // The prices and the turnover are exact in binary, so the floats come back as equal
        // doubles.
        tQuoteBlock& q = t.merp->quote->block;
        q.setReal(QuoteLastPrice, 10.5f);
        q.setReal(QuotePreviousClose, 9.25f);
        q.setInteger(QuoteVolume, 1200);
        q.setReal(QuoteTurnover, 12600.5f);
        // The type belongs to the market, not to the product: p:__type() has to give the 2 set
        // here.
        t.env.pool->markets.value(t.env.pool->marketUuids.value(12))->type = 2;
        const QVariantList r = t.run("local a, b = p:__apv() return p:__lastprice(), p:__closeprice(), a, b, "
                                     "p:__type(), p:__detail()[9]");
        QCOMPARE(r, QVariantList({10.5, 9.25, 12600.5, 1200.0, 2.0, 1200.0}));
    }

    void staleTables_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("results");
        // Calls that must give no result at all on a stale table, not even nil.
        const char* const nothing[] = {
            "p:__name()",         "p:__code()",           "p:__type()",
            "p:__closeprice()",   "p:__lastprice()",      "p:__precision()",
            "p:__isselfselect()", "p:__market()",         "p:__setselfselect(true)",
            "p:__iterator(0)",    "p:__iterator(0, 5)",   "p:__datastate(0)",
            "p:__trygetdata(0)",  "p:__openclosetime(0)", "p:__histroylist(5, true)",
            "p:__info()",         "p:__expired()",        "p:__detail()",
            "p:__apv()",          "p:__updatetime()",     "mk:__name()"};
        for (const char* call : nothing)
            QTest::newRow(call) << QByteArray(call) << 0;
        // These two still answer, with a plain zero or false, so a script can ask a stale market
        // table without getting nil.
        QTest::newRow("mk:__count() is 0") << QByteArray("mk:__count()") << 1;
        QTest::newRow("mk:__expired() is false") << QByteArray("mk:__expired()") << 1;
    }
    void staleTables()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, results);
        Product t;
        // Bars and a point are held before the reset, so that a call which still reached the old
        // product would have something to return.
        t.merp->bars[0] = minuteBars(3);
        t.merp->priceRunList.points << new tIntradayPoint;
        // Kept as Lua globals, since the locals p and mk are gone when the chunk ends.
        t.run("keepP = datapool[12].merps[1] keepM = datapool[12]");
        int refreshed = 0;
        t.env.pool->hooks.refreshSelfSelect = [&] { ++refreshed; };
        t.env.pool->reset();
        // The same market id and codes come back. A kept table that was resolved by id or code
        // would find the new product; it has to find none.
        t.env.addMarket(12, 3);
        // The call runs twice, first to count its results and then to give them. With no results
        // the list holds the count 0 alone.
        const QVariantList r =
            t.env.run("local p, mk = keepP, keepM return select('#', " + call + "), " + call);
        QCOMPARE(r.value(0).toInt(), results);
        if (results)
            QVERIFY(r.value(1) == QVariant(0.0) || r.value(1) == QVariant(false));
        // __setselfselect(true) on a stale table must neither refresh the watch list nor add a
        // pair to it.
        QCOMPARE(refreshed, 0);
        QVERIFY(t.env.pool->selfSelect.isEmpty());
    }

    void argumentErrors_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("__iterator without period") << QByteArray("p:__iterator()");
        QTest::newRow("__iterator with text period") << QByteArray("p:__iterator('x')");
        QTest::newRow("__datastate without period") << QByteArray("p:__datastate()");
        QTest::newRow("__trygetdata with table") << QByteArray("p:__trygetdata({})");
        QTest::newRow("__openclosetime without time") << QByteArray("p:__openclosetime()");
        QTest::newRow("__histroylist without count") << QByteArray("p:__histroylist()");
    }
    void argumentErrors()
    {
        QFETCH(QByteArray, call);
        Product t;
        // pcall turns the raised error into the values false and message. In a colon call self is
        // not counted, so "#1" in the message means the first argument inside the brackets.
        const QVariantList r = t.run("return pcall(function() return " + call + " end)");
        QCOMPARE(r.value(0).toBool(), false);
        QVERIFY2(r.value(1).toString().contains("bad argument #1"), qPrintable(r.value(1).toString()));
    }

    void openCloseTime_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("span");
        // 03:00 on Monday at UTC+8 is still Sunday in UTC, so this row also shows that the local
        // weekday counts.
        QTest::newRow("Monday has an entry") << "2024-03-04 03:00:00" << 18 << 5;
        // The test inserts no entry for Sunday, so 14 and 42 are what a day without an entry
        // gives.
        QTest::newRow("Sunday has none") << "2024-03-03 12:00:00" << 14 << 42;
        QTest::newRow("local midnight starts Tuesday") << "2024-03-05 00:00:00" << 42 << 11;
        QTest::newRow("a second before is Monday") << "2024-03-04 23:59:59" << 18 << 5;
    }
    void openCloseTime()
    {
        QFETCH(QString, when);
        QFETCH(int, open);
        QFETCH(int, span);
        Product t;
        // The keys are weekdays with Monday as 1. The two numbers of an entry come back unchanged
        // as the two results.
        t.merp->tradingTimes.insert(1, {18, 5});
        t.merp->tradingTimes.insert(2, {42, 11});
        const QByteArray secs = QByteArray::number(local(when).toSecsSinceEpoch());
        QCOMPARE(t.run("return p:__openclosetime(" + secs + ")"), QVariantList({double(open), double(span)}));
    }

    void iteratorPlacement_data()
    {
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QVariant>("pos"); // invalid: no iterator
        // Times go to Lua as whole seconds since the epoch, built from local wall-clock time like
        // the bars themselves.
        const qint64 base = local("2024-03-04 09:00:00").toSecsSinceEpoch();
        auto at = [base](int minute, int second = 0) {
            return QByteArray::number(base + minute * 60 + second);
        };
        // Bars at minutes 0..4 and 7..11: a gap at 5 and 6.
        QTest::newRow("no time: last bar") << QByteArray("0") << QVariant(10.0);
        // Even text that Lua could convert to a number does not count as a time, so the iterator
        // starts at the last bar as if none were given.
        QTest::newRow("time as text is ignored") << QByteArray("0, '100'") << QVariant(10.0);
        // Positions count from 1 and skip the gap: minutes 0 to 4 are positions 1 to 5, minutes 7
        // to 11 are positions 6 to 10.
        QTest::newRow("exact first bar") << "0, " + at(0) << QVariant(1.0);
        // 09:03:59 lies within the bar that starts at 09:03, the fourth one. A bar covers its
        // whole interval, not just its start.
        QTest::newRow("inside a bar") << "0, " + at(3, 59) << QVariant(4.0);
        QTest::newRow("after the gap") << "0, " + at(7) + ", 1" << QVariant(6.0);
        QTest::newRow("gap, exact: nothing") << "0, " + at(5) + ", 1" << QVariant();
        // The third argument is cut to a whole number, so 0.5 is 0 and the search is not exact.
        // Minute 5 then lands on a bar beside the gap, position 6, instead of giving no iterator.
        QTest::newRow("gap, exact 0.5 counts as 0") << "0, " + at(5) + ", 0.5" << QVariant(6.0);
        QTest::newRow("gap, not exact: a neighbour") << "0, " + at(6) << QVariant(6.0);
        // Without the exact flag a time outside the series is drawn to its nearer end: the first
        // bar here, the last bar in the next row.
        QTest::newRow("before all bars") << "0, " + at(-100) << QVariant(1.0);
        QTest::newRow("after all bars") << "0, " + at(1000) << QVariant(10.0);
        QTest::newRow("after all bars, exact") << "0, " + at(1000) + ", 1" << QVariant();
        QTest::newRow("five-minute view of a minute series") << "1, " + at(9) << QVariant(8.0);
        // No series, an empty one and a period out of range all give no iterator, rather than one
        // that holds no bars.
        QTest::newRow("period without series") << QByteArray("3") << QVariant();
        QTest::newRow("empty series") << QByteArray("2") << QVariant();
        QTest::newRow("period beyond 9") << QByteArray("10") << QVariant();
        // 1/0 is infinity in Lua, a number that cannot become a time; the result is no iterator.
        QTest::newRow("infinite time") << QByteArray("0, 1/0") << QVariant();
    }
    void iteratorPlacement()
    {
        QFETCH(QByteArray, args);
        QFETCH(QVariant, pos);
        Product t;
        tBarSeries series = minuteBars(5);
        series += minuteBars(5, 7);
        t.merp->bars[0] = series;
        t.merp->bars[1] = series; // bars only need ascending times
        t.merp->bars[2] = tBarSeries();
        // "it and" lets a missing iterator through as nil, which becomes the invalid variant the
        // rows expect. Calling __pos on nil would raise an error instead.
        const QVariantList r = t.run("local it = p:__iterator(" + args + ") return it and it:__pos()");
        QCOMPARE(r.value(0), pos);
        // Asking for period 3 or 10 must not leave an empty series behind in the map, as an
        // operator[] access would.
        QCOMPARE(t.merp->bars.size(), 3); // nothing created
    }

    void iteratorSearchLongSeries()
    {
        Product t;
        // The bars are two minutes apart, so each one is followed by a minute that belongs to no
        // bar.
        t.merp->bars[0] = minuteBars(100000, 0, 2); // every other minute
        const qint64 base = local("2024-03-04 09:00:00").toSecsSinceEpoch();
        // Both ends, the middle and their neighbours, where a halving search tends to go wrong by
        // one.
        for (int i : {0, 1, 2, 12345, 49999, 50000, 99998, 99999}) {
            // Half a minute into bar i. For i = 12345 the exact search has to give position 12346,
            // since positions count from 1.
            const QByteArray secs = QByteArray::number(base + qint64(i) * 120 + 30);
            QCOMPARE(t.run("return p:__iterator(0, " + secs + ", 1):__pos()").value(0).toInt(), i + 1);
            // One minute later falls into a gap.
            const QByteArray gap = QByteArray::number(base + qint64(i) * 120 + 60);
            QVERIFY(!t.run("return p:__iterator(0, " + gap + ", 1)").value(0).isValid());
            // Without the exact flag either neighbour of the gap will do, position i + 1 or i + 2.
            const int near = t.run("return p:__iterator(0, " + gap + "):__pos()").value(0).toInt();
            QVERIFY2(near == i + 1 || near == i + 2, qPrintable(QString::number(near)));
        }
    }

    void dataStateAndHistoryRequests_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("withBars");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("stateAfter");
        QTest::addColumn<QByteArray>("request");
        // %1 becomes the name of the period. This form has no EndTime and no Count, and asks for
        // the newest bars.
        const QByteArray plain =
            "{\"cmdCode\":\"7002\",\"marketID\":12,\"mpCode\":\"C1\",\"mpName\":\"mpName\","
            "\"time\":\"%1\"}\r\n\r\n";
        QTest::newRow("nothing held: newest bars") << 1 << 0 << false << true << 1 << 1 << plain;
        // Bars built from live quotes do not count as history. While the state is 0 the request is
        // for the newest bars, without an EndTime.
        QTest::newRow("live bars but state 0: newest bars") << 1 << 0 << true << true << 1 << 1 << plain;
        // In state 2 the request pages back: EndTime is the start of the earliest bar held, here
        // the first of the two bars set below.
        QTest::newRow("bars held: the 300 before the earliest")
            << 6 << 2 << true << true << 1 << 1
            << QByteArray("{\"cmdCode\":\"7002\",\"marketID\":12,\"mpCode\":\"C1\",\"mpName\":\"mpName\","
                          "\"time\":\"%1\",\"EndTime\":\"2024-03-01 00:00:00\",\"Count\":\"300\"}\r\n\r\n");
        QTest::newRow("state 2 without bars: newest") << 9 << 2 << false << true << 1 << 1 << plain;
        // State 1 means an answer is still awaited, so a second call sends nothing and returns 0.
        QTest::newRow("already requested") << 1 << 1 << false << true << 0 << 1 << QByteArray();
        // State 3 means nothing older exists. Nothing is sent, although bars are held that could
        // be paged back from.
        QTest::newRow("answered empty") << 1 << 3 << true << true << 0 << 3 << QByteArray();
        // A refused request leaves the state at 0, so a later call can ask again. Moving to 1 here
        // would block the period, as the row "already requested" shows.
        QTest::newRow("link down: state kept") << 1 << 0 << false << false << 0 << 0 << QByteArray();
        // Outside 0 to 9 __datastate returns nothing, which the test writes as -1.
        QTest::newRow("period 10") << 10 << 0 << false << true << 0 << -1 << QByteArray();
        QTest::newRow("period -1") << -1 << 0 << false << true << 0 << -1 << QByteArray();
    }
    void dataStateAndHistoryRequests()
    {
        QFETCH(int, period);
        QFETCH(int, state);
        QFETCH(bool, withBars);
        QFETCH(bool, connected);
        QFETCH(int, result);
        QFETCH(int, stateAfter);
        QFETCH(QByteArray, request);
        Product t;
        t.connected = connected;
        // An invalid period has no slot in dataStates, so it must not be used as an index here.
        if (isValidPeriod(period)) {
            t.merp->dataStates[period] = state;
            if (withBars)
                t.merp->bars[period] = {bar(local("2024-03-01 00:00:00"), 1, 1, 1, 1, 1),
                                        bar(local("2024-03-04 00:00:00"), 1, 1, 1, 1, 1)};
        }
        const QByteArray p = QByteArray::number(period);
        // The request comes first in the list, so __datastate reports the state it left behind.
        const QVariantList r = t.run("return p:__trygetdata(" + p + "), p:__datastate(" + p + ")");
        QCOMPARE(r.value(0).toInt(), result);
        QCOMPARE(r.value(1).isValid() ? r.value(1).toInt() : -1, stateAfter);
        if (request.isEmpty()) {
            QVERIFY(t.sent.isEmpty());
        } else {
            QCOMPARE(t.sent.size(), 1);
            QCOMPARE(t.sent.first(), QString::fromLatin1(request).arg(periodNames[period]).toLatin1());
        }
    }

    void historyRequestWithoutDataLink()
    {
        Product t;
        // With no hook at all the outcome is the same as with a link that is down: 0 is returned
        // and the state stays 0.
        t.env.pool->hooks.sendHistoryRequest = nullptr;
        QCOMPARE(t.run("return p:__trygetdata(0)").value(0).toInt(), 0);
        QCOMPARE(t.merp->dataStates.at(0), 0);
    }

    void historyList_data()
    {
        QTest::addColumn<bool>("priceRuns");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected"); // "time/price/volume/change;..."
        // The stored volumes 100, 150, 120 and 200 are running totals, and the list gives the
        // steps between them. The first step is 150 - 100 = 50, taken from a point outside the
        // last three. The total then falls to 120, which counts as a fresh start and gives 120
        // itself, and 200 - 120 gives 80.
        QTest::newRow("volume steps, last 3")
            << false << 3 << "2000/10.5/50/0.5;3000/10/120/-0.5;4000/11/80/1";
        // The very first point has nothing before it to subtract, and in this list its volume
        // comes out as 0.
        QTest::newRow("volume steps, all")
            << false << 10 << "1000/10/0/0;2000/10.5/50/0.5;3000/10/120/-0.5;4000/11/80/1";
        // Here the flagged first point keeps its own 100, unlike in the volume steps; the second
        // gives 120 - 100 = 20. A count above the number of points returns them all.
        QTest::newRow("price runs: first point flagged") << true << 5 << "1000/10/100/0;5000/12/20/2";
        QTest::newRow("count 0: empty list") << false << 0 << "";
        QTest::newRow("negative count: empty list") << true << -3 << "";
    }
    void historyList()
    {
        QFETCH(bool, priceRuns);
        QFETCH(int, count);
        QFETCH(QString, expected);
        Product t;
        auto point = [](qint64 ms, double price, double volume, double change, bool first = false) {
            auto* p = new tIntradayPoint;
            p->time = QDateTime::fromMSecsSinceEpoch(ms);
            p->price = price;
            p->volume = volume;
            p->change = change;
            p->firstPoint = first;
            return p;
        };
        t.merp->volumeStepList.points << point(1000, 10, 100, 0, true) << point(2000, 10.5, 150, 0.5)
                                      << point(3000, 10, 120, -0.5) << point(4000, 11, 200, 1);
        t.merp->priceRunList.points << point(1000, 10, 100, 0, true) << point(5000, 12, 120, 2);
        // Each entry is itself a list of time in milliseconds, price, volume and change. The
        // entries are joined oldest first.
        const QVariantList r = t.run(QString(R"(
            local l = p:__histroylist(%1, %2)
            local parts = {}
            for i, e in ipairs(l) do parts[i] = table.concat(e, "/") end
            return table.concat(parts, ";"), #l)")
                                         .arg(count)
                                         .arg(priceRuns ? "true" : "false")
                                         .toLatin1());
        QCOMPARE(r.value(0).toString(), expected);
    }

    void historyListEmpty()
    {
        Product t;
        // With no points held the call returns no result, whereas a count of 0 over existing
        // points returns an empty table.
        QCOMPARE(t.run("return select('#', p:__histroylist(5, true))"), QVariantList({0.0}));
    }

    void watchListFromScripts()
    {
        Product t;
        // The watch list file is named after the user, so the id is set before anything is saved.
        currentUserId = 4321;
        // Removes what an earlier run may have left, so that the file found below was written by
        // this test.
        QFile::remove(KxQuillon_DataPool::selfSelectFileName(4321));
        int refreshed = 0;
        t.env.pool->hooks.refreshSelfSelect = [&] { ++refreshed; };
        // 1 is true in Lua. The second product is asked as well, to show that the mark belongs to
        // one product and not to its market.
        QCOMPARE(
            t.run("p:__setselfselect(1) return p:__isselfselect(), datapool[12].merps[2]:__isselfselect()"),
            QVariantList({true, false}));
        QCOMPARE(refreshed, 1);
        QVERIFY(t.env.pool->isSelfSelect(12, "C1"));
        QVERIFY(QFile::exists(KxQuillon_DataPool::selfSelectFileName(4321)));
        // nil takes the mark off again, and this change too refreshes the view, so the count goes
        // to 2.
        QCOMPARE(t.run("p:__setselfselect(nil) return p:__isselfselect()"), QVariantList({false}));
        QCOMPARE(refreshed, 2);
        // A pair whose product is gone does not disturb the others.
        t.env.pool->selfSelect.insert(qMakePair(99, QString("gone")));
        QCOMPARE(t.run("return p:__isselfselect()"), QVariantList({false}));
        // The id is global and would otherwise carry over into the tests that follow.
        currentUserId = 0;
    }

    void startTrade_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<bool>("buy");
        QTest::addColumn<bool>("found");
        QTest::newRow("buy") << QByteArray("p:__starttrade(true)") << true << true;
        QTest::newRow("sell") << QByteArray("p:__starttrade(false)") << false << true;
        // In Lua only nil and false are false, so 0 means buy.
        QTest::newRow("any value is true") << QByteArray("p:__starttrade(0)") << true << true;
        // The hook is still called for a table without a product, with a null pointer, so whoever
        // sets the hook has to expect null.
        QTest::newRow("stale table: null product")
            << QByteArray("({__uuid = -7}):__starttrade(true)") << true << false;
    }
    void startTrade()
    {
        QFETCH(QByteArray, call);
        QFETCH(bool, buy);
        QFETCH(bool, found);
        Product t;
        QList<QPair<bool, KxQuillon_Merp*>> calls;
        t.env.pool->hooks.openTradeDialog = [&](bool b, KxQuillon_Merp* m) { calls << qMakePair(b, m); };
        // A plain table has no __starttrade. The replacement gives it the metatable of p, which
        // makes it a product table whose uuid -7 belongs to no product.
        call.replace("({__uuid = -7})", "setmetatable({__uuid = -7}, getmetatable(p))");
        // The hook gets its product and direction through the call; the script itself gets no
        // result.
        QCOMPARE(t.run("return select('#', " + call + ")"), QVariantList({0.0}));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().first, buy);
        QCOMPARE(calls.first().second, found ? t.merp : nullptr);
    }

    // --- bar iterator ------------------------------------------------------------
    void walkForwardFromFirst()
    {
        Product t;
        t.merp->bars[0] = minuteBars(5);
        // __next moves onto the place behind the last bar before it reports the end, so the
        // position is 6 with five bars. From there __previous gives nothing and does not move. In
        // the return list __pos stands before __valid, because a failed validity check empties the
        // iterator and __pos would then give nothing.
        const QVariantList r = t.run(R"(
            local it = p:__iterator(0)
            it:__setpos(1)
            local seen = {}
            repeat seen[#seen + 1] = it:__pos() .. ":" .. it:__closedata() until not it:__next()
            local after = it:__pos()
            local back = it:__previous()
            return table.concat(seen, ","), after, back, it:__pos(), it:__valid(), it:__data())");
        QCOMPARE(r.value(0).toString(), QString("1:10,2:11,3:12,4:13,5:14"));
        QCOMPARE(r.value(1).toInt(), 6);
        QVERIFY(!r.value(2).isValid());
        QCOMPARE(r.value(3).toInt(), 6);
        QCOMPARE(r.value(4).toBool(), false);
        QVERIFY(!r.value(5).isValid());
    }

    void walkPastTheEndsRecovers()
    {
        Product t;
        t.merp->bars[0] = minuteBars(3);
        // From bar 1 __previous moves to position 0, and __next cannot leave it again. __setpos
        // takes 1 to 3 here, so 4 and 0 change nothing, and 3 brings the iterator back. That works
        // because no __valid runs while the position is outside; failedCheckEmptiesForGood covers
        // the other case.
        const QVariantList r = t.run(R"(
            local it = p:__iterator(0)
            it:__setpos(1)
            local before = it:__previous()
            local pos0, next0 = it:__pos(), it:__next()
            it:__setpos(4) it:__setpos(0)
            local stay = it:__pos()
            it:__setpos(3)
            return before, pos0, next0, stay, it:__valid(), it:__atend(), it:__count(), tostring(it))");
        QCOMPARE(r.size(), 8);
        QVERIFY(!r[0].isValid());
        QCOMPARE(r[1].toInt(), 0);
        QVERIFY(!r[2].isValid());
        QCOMPARE(r[3].toInt(), 0); // out-of-range __setpos leaves it
        QCOMPARE(r[4].toBool(), true);
        // __atend answers with the number 1 or 0, not a boolean. In Lua both are true, so a script
        // has to compare the value.
        QCOMPARE(r[5].toInt(), 1);
        QCOMPARE(r[6].toInt(), 3);
        QCOMPARE(r[7].toString(), QString("Kxware userdata"));
    }

    void readingFunctions()
    {
        Product t;
        t.merp->bars[0] = minuteBars(4);
        // The iterator starts at bar 4 and steps back to bar 3. __data gives open, close, high,
        // low, volume and time, in that order.
        const QVariantList r = t.run(R"(
            local it = p:__iterator(0)
            local atEnd = it:__atend()
            it:__previous()
            local beforeEnd = it:__atend()
            local d = it:__data()
            local dir = it:__dir()
            it:__setpos(1)
            return atEnd, beforeEnd, table.concat(d, ","), dir, it:__dir(), it:__closedata(), it:__date(),
                   table.concat(it:__merpinfo(), ","), #it:__merpdetail(), it:__merpdetail()[1])");
        QCOMPARE(r.size(), 10);
        QCOMPARE(r[0].toInt(), 1);
        QCOMPARE(r[1].toInt(), 0);
        const qint64 t3 = local("2024-03-04 09:02:00").toSecsSinceEpoch();
        QCOMPARE(r[2].toString(), QString("2,12,22,2,100,%1").arg(t3)); // minute volume: 300 - 200
        // Bar 3 closes at 12 and bar 2 at 11, so the direction is 1. Bar 1 has no bar before it,
        // and __dir returns nothing there.
        QCOMPARE(r[3].toDouble(), 1.0);
        QVERIFY(!r[4].isValid());
        QCOMPARE(r[5].toDouble(), 10.0);
        QCOMPARE(qint64(r[6].toDouble()), local("2024-03-04 09:00:00").toSecsSinceEpoch());
        QCOMPARE(r[7].toString(), QString("M12,P1,C1"));
        QCOMPARE(r[8].toInt(), 23);
        QCOMPARE(r[9].toString(), QString("C1"));
    }

    void notAnIterator_data()
    {
        QTest::addColumn<QByteArray>("arg");
        QTest::newRow("table") << QByteArray("{}");
        QTest::newRow("nil") << QByteArray("nil");
        QTest::newRow("product table") << QByteArray("p");
        // A file handle is userdata too, so the check has to look at the metatable and not just at
        // the Lua type.
        QTest::newRow("other userdata") << QByteArray("io.stdout");
    }
    void notAnIterator()
    {
        QFETCH(QByteArray, arg);
        Product t;
        t.merp->bars[0] = minuteBars(2);
        // __count is taken out of the metatable and called as a plain function, which is the way
        // to hand it a wrong self. Self then counts as argument #1 in the message.
        const QVariantList r =
            t.run("local f = getmetatable(p:__iterator(0)).__count return pcall(f, " + arg + ")");
        QCOMPARE(r.value(0).toBool(), false);
        QVERIFY2(r.value(1).toString().contains("bad argument #1 to '?' (getUuid error!!)") ||
                     r.value(1).toString().contains("getUuid error!!"),
                 qPrintable(r.value(1).toString()));
    }

    void volumeCorrection_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<QList<double>>("volumes");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("expected");
        const QStringList twoBars{"2024-03-04 09:00:00", "2024-03-04 09:05:00"};
        // The volumes of minute bars are the day's running total, so a bar's own volume is the
        // rise since the bar before: 160 - 100 = 60.
        QTest::newRow("running total: rise") << 1 << twoBars << QList<double>{100, 160} << 2 << 2 << 60.0;
        // A total that falls within one day gives 0, never a negative volume.
        QTest::newRow("running total falls: 0") << 1 << twoBars << QList<double>{100, 90} << 2 << 2 << 0.0;
        // The running total starts again each day, so 500 from the day before is not subtracted
        // and the bar keeps its 40.
        QTest::newRow("first bar of a new day: its own")
            << 1 << QStringList{"2024-03-04 15:00:00", "2024-03-05 09:00:00"} << QList<double>{500, 40} << 2
            << 2 << 40.0;
        // In state 2 older bars may still arrive, so how much of the 100 was traded before this
        // bar is unknown; it shows 0.
        QTest::newRow("first bar held, history still coming")
            << 1 << twoBars << QList<double>{100, 160} << 1 << 2 << 0.0;
        // State 3 says that nothing older exists, so the whole 100 belongs to the first bar.
        QTest::newRow("first bar held, nothing older exists")
            << 1 << twoBars << QList<double>{100, 160} << 1 << 3 << 100.0;
        QTest::newRow("time-sharing series like minutes")
            << 9 << twoBars << QList<double>{100, 160} << 2 << 0 << 60.0;
        // Day bars are not differenced. The second gives its 60 although the first holds 100,
        // where a minute bar would give 0.
        QTest::newRow("day bars hold their own")
            << 6 << QStringList{"2024-03-04 00:00:00", "2024-03-05 00:00:00"} << QList<double>{100, 60} << 2
            << 2 << 60.0;
        QTest::newRow("past week bar") << 7 << QStringList{"2024-02-25 00:00:00", "2024-03-03 00:00:00"}
                                       << QList<double>{700, 900} << 2 << 2 << 900.0;
    }
    void volumeCorrection()
    {
        QFETCH(int, period);
        QFETCH(QStringList, times);
        QFETCH(QList<double>, volumes);
        QFETCH(int, pos);
        QFETCH(int, state);
        QFETCH(double, expected);
        Product t;
        tBarSeries series;
        for (int i = 0; i < times.size(); ++i)
            series << bar(local(times[i]), 1, 1, 1, 1, volumes[i]);
        t.merp->bars[period] = series;
        t.merp->dataStates[period] = state;
        // 777 would stand out in a result if the quote's volume were added to a bar of a past
        // week.
        t.merp->quote->block.setInteger(QuoteVolume, 777); // only the running week or month uses it
        const QByteArray probe = QString("local it = p:__iterator(%1) it:__setpos(%2) return it:__data()[5]")
                                     .arg(period)
                                     .arg(pos)
                                     .toLatin1();
        QCOMPARE(t.run(probe).value(0).toDouble(), expected);
    }

    // The week and month still running add today's volume from the quote, once.
    void runningWeekAndMonth_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("quoteToday");
        QTest::addColumn<double>("expected");
        // 5000 held by history and 300 from today's quote make 5300.
        QTest::newRow("week from history + today") << 7 << 5000.0 << true << 5300.0;
        QTest::newRow("month from history + today") << 8 << 9000.0 << true << 9300.0;
        QTest::newRow("quote of an earlier day is not added") << 7 << 5000.0 << false << 5000.0;
        // The day bar already holds today's volume. Adding the quote would count it twice and give
        // 600.
        QTest::newRow("day bar of today: stored only") << 6 << 300.0 << true << 300.0;
    }
    void runningWeekAndMonth()
    {
        QFETCH(int, period);
        QFETCH(double, stored);
        QFETCH(bool, quoteToday);
        QFETCH(double, expected);
        Product t;
        // "Running" is judged by the real clock, so bar and quote are placed around the present
        // moment rather than on a fixed date.
        const QDateTime now = QDateTime::currentDateTime();
        t.merp->bars[period] = {bar(barStart(t.merp, now, period, true), 1, 1, 1, 1, stored)};
        tQuoteBlock& q = t.merp->quote->block;
        q.setInteger(QuoteVolume, 300);
        // Forty days is longer than any month, so the older quote lies outside both the running
        // week and the running month.
        const QDateTime quoteTime = quoteToday ? now : now.addDays(-40);
        q.setServerSeconds(quoteTime.toSecsSinceEpoch() + 28800);
        QCOMPARE(
            t.run(QString("return p:__iterator(%1):__data()[5]").arg(period).toLatin1()).value(0).toDouble(),
            expected);
    }

    // Week and month bars add up the trading days live quotes bring to what
    // history held; quotes carry each day's running volume.
    void liveWeekAndMonthVolume_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<double>("history");     // volume of a history bar of that week or month (-1: none)
        QTest::addColumn<QStringList>("quotes"); // "local time/cumulative volume of the day"
        QTest::addColumn<QList<double>>("volumes"); // __data()[5] of every bar, oldest first
        // The volumes run up within each day: the first day ends at 300, the second at 120.
        // Together they add 420, so 5000 becomes 5420 and 9000 becomes 9420. Adding up every quote
        // would count trades twice.
        const QStringList twoDays{"2024-03-04 10:00:00/100", "2024-03-04 14:00:00/300",
                                  "2024-03-05 10:00:00/50", "2024-03-05 11:00:00/120"};
        QTest::newRow("week from history, then two trading days")
            << 7 << 5000.0 << twoDays << QList<double>{5420};
        QTest::newRow("month from history, then two trading days")
            << 8 << 9000.0 << twoDays << QList<double>{9420};
        QTest::newRow("week started by live quotes") << 7 << -1.0 << twoDays << QList<double>{420};
        QTest::newRow("month started by live quotes") << 8 << -1.0 << twoDays << QList<double>{420};
        QTest::newRow("day bars: each day's own") << 6 << -1.0 << twoDays << QList<double>{300, 120};
        // Weeks start on Sunday. Friday's 70 and Saturday's 80 make 150 in one bar; Sunday the
        // 10th opens the next bar, which ends at 45.
        QTest::newRow("a new week starts from the day's volume")
            << 7 << -1.0
            << QStringList{"2024-03-08 10:00:00/70", "2024-03-09 10:00:00/80", "2024-03-10 10:00:00/30",
                           "2024-03-10 11:00:00/45"}
            << QList<double>{150, 45};
        // The third quote goes back to the 4th after the 5th has begun. Its 400 is ignored, which
        // leaves 5000 + 100 + 50 = 5150.
        QTest::newRow("a late quote of a day already counted changes nothing")
            << 7 << 5000.0
            << QStringList{"2024-03-04 10:00:00/100", "2024-03-05 10:00:00/50", "2024-03-04 15:00:00/400"}
            << QList<double>{5150};
    }
    void liveWeekAndMonthVolume()
    {
        QFETCH(int, period);
        QFETCH(double, history);
        QFETCH(QStringList, quotes);
        QFETCH(QList<double>, volumes);
        Product t;
        if (history >= 0) {
            // The history bar has to start where the live quotes place theirs, on Sunday the 3rd
            // for the week and on the 1st for the month; otherwise they would open a second bar.
            const char* start = period == PeriodW1 ? "2024-03-03 00:00:00" : "2024-03-01 00:00:00";
            tBarSeries answer{bar(local(start), 1, 1, 1, 1, history)};
            // Goes in before the quotes, through the pool's own merge, as an answer to a history
            // request would.
            t.env.pool->applyGraphData(t.merp, period, answer);
        }
        float price = 10;
        for (const QString& q : quotes) {
            const QStringList parts = q.split('/');
            t.merp->updatePrice(quoteAt(parts[0], price += 0.5f, parts[1].toInt()));
        }
        // Starts at bar 1 and reads until __next fails, so a bar too many or too few shows up in
        // the joined text as well as a wrong volume.
        const QVariantList r = t.run(QString(R"(
            local it = p:__iterator(%1)
            it:__setpos(1)
            local out = {}
            repeat out[#out + 1] = it:__data()[5] until not it:__next()
            return table.concat(out, ","))")
                                         .arg(period)
                                         .toLatin1());
        QStringList expected;
        for (double v : volumes)
            expected << QString::number(v);
        QCOMPARE(r.value(0).toString(), expected.join(','));
    }

    void seriesReplacedInPlace()
    {
        Product t;
        t.merp->bars[0] = minuteBars(5);
        // A global, because the iterator has to live on into the next chunk.
        t.run("it = datapool[12].merps[1]:__iterator(0)"); // at position 5
        t.merp->bars[0] = minuteBars(8);                   // a merge assigns into the same series
        // The iterator follows the product's series instead of keeping a copy: the count grows
        // from 5 to 8 while the position stays at 5.
        QCOMPARE(t.run("return it:__valid(), it:__count(), it:__pos()"), QVariantList({true, 8.0, 5.0}));
        t.env.run("it = nil");
    }

    // Once the validity check fails the iterator stays empty, whatever made it
    // fail: no later __setpos brings it back.
    void failedCheckEmptiesForGood_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QByteArray>("walk");  // run on the iterator `it`, made at the last bar
        QTest::addColumn<int>("shortenTo");    // the series is replaced by this many bars (-1: kept)
        QTest::addColumn<QString>("newQuote"); // a quote applied before the check (empty: none)
        // The iterator stands at position 5 and only three bars are left, so the position no
        // longer exists.
        QTest::newRow("series replaced by a shorter one") << 0 << QByteArray() << 3 << QString();
        QTest::newRow("walked past the last bar") << 0 << QByteArray("it:__next()") << -1 << QString();
        QTest::newRow("walked before the first bar")
            << 0 << QByteArray("it:__setpos(1) it:__previous()") << -1 << QString();
        // The first quote of the new day leaves a series of one bar, again too short for position
        // 5.
        QTest::newRow("time-sharing series started anew by a new day's quote")
            << 9 << QByteArray() << -1 << QString("2024-03-05 09:30:00");
    }
    void failedCheckEmptiesForGood()
    {
        QFETCH(int, period);
        QFETCH(QByteArray, walk);
        QFETCH(int, shortenTo);
        QFETCH(QString, newQuote);
        Product t;
        t.merp->bars[period] = minuteBars(5);
        // The walk runs in the same chunk that makes the iterator, before the series is touched.
        t.run(QString("it = p:__iterator(%1) %2").arg(period).arg(QString::fromLatin1(walk)).toLatin1());
        if (shortenTo >= 0)
            t.merp->bars[period] = minuteBars(shortenTo);
        if (!newQuote.isEmpty()) {
            t.merp->updatePrice(quoteAt(newQuote, 10, 100));
            QCOMPARE(t.merp->bars[period].size(), 1);
        }
        // The order matters: the first __valid fails and empties the iterator, and only then does
        // __setpos(1) try a position that exists in the series. n counts results, so a 0 means the
        // call returned nothing at all.
        const QVariantList r = t.env.run(R"(
            local function n(...) return select('#', ...) end
            local before = it:__valid()
            it:__setpos(1)
            return before, it:__valid(), n(it:__pos()), n(it:__count()), n(it:__data()), n(it:__atend()),
                   n(it:__setpos(1)), n(it:__closedata()))");
        QCOMPARE(r, QVariantList({false, false, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
        t.env.run("it = nil");
    }

    void iteratorAfterPoolReset()
    {
        Product t;
        t.merp->bars[0] = minuteBars(5);
        t.merp->bars[6] = minuteBars(5);
        // A minute and a day iterator, since the two kinds work out a bar's volume in different
        // ways and __data must cope with both.
        t.run("it = p:__iterator(0) it2 = p:__iterator(6)");
        t.env.pool->reset();
        // Market 12 exists again with the same codes but without bars. The old iterators must not
        // attach themselves to the new product.
        t.env.addMarket(12, 3);
        const QVariantList r = t.env.run(R"(
            local function n(...) return select('#', ...) end
            return it:__valid(), n(it:__count()), n(it:__pos()), n(it:__data()), n(it:__next()),
                   n(it:__previous()), n(it:__dir()), n(it:__closedata()), n(it:__date()), n(it:__atend()),
                   n(it:__merpinfo()), n(it:__merpdetail()), n(it2:__data()), it2:__valid())");
        QCOMPARE(r.size(), 14);
        QCOMPARE(r[0].toBool(), false);
        // Results 1 to 12 are counts, each 0 because the call returned nothing. Only __valid,
        // first and last in the list, still answers.
        for (int i = 1; i < 13; ++i)
            QCOMPARE(r[i].toInt(), 0);
        QCOMPARE(r[13].toBool(), false);
        t.env.run("it = nil it2 = nil");
    }
};

// The test class with its Q_OBJECT is declared in this .cpp, so the generated moc code has to be
// included below, where the class is already known.
QTEST_MAIN(TestMerpScript)
#include "tst_merpscript.moc"
