// Quote application: bars of the ten periods, the intraday lists, the bar grid,
// and the merge of history answers with their data states. Times are written
// as local wall-clock texts, so the same rows hold in any zone without summer
// time on their dates.

#include "../market/PoolFixture.h"
#include "net/KxQuillon_GraphInterface.h"
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QSignalSpy>
#include <limits>

using namespace PoolFixture;

namespace {

// Builds a quote from a local wall-clock text. local() gives the moment and serverSecondsOf()
// turns it into the seconds a server would send, so updatePrice() receives server time, not local
// time.
tQuoteBlock quoteAt(const QString& localTime, float price, qint32 volume, float turnover = 0)
{
    return KxSimFrames::quoteBlock(price, volume, turnover, KxSimFrames::serverSecondsOf(local(localTime)));
}

// A pool with market 12 and its product C1 ready for quotes. The market type can be chosen because
// type 2 treats the second price differently. merp is a plain pointer that Product does not
// delete; it is used only while env lives.
struct Product
{
    Env env;
    KxQuillon_Merp* merp = nullptr;
    explicit Product(int marketType = 0)
    {
        env.addMarket(12, 2, marketType);
        merp = env.pool->findMerp(12, "C1");
    }
};

using Openings = QMap<int, int>;

QString text(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QStringLiteral("invalid");
}

// The order is open, close, high, low, volume: prices 10, 12, 11 with a last volume of 3 read "10
// 11 12 10 3". Close stands before high and low, which matters when writing expected texts.
QString values(const tBarData& bar)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(bar.values[0])
        .arg(bar.values[1])
        .arg(bar.values[2])
        .arg(bar.values[3])
        .arg(bar.values[4]);
}

// Bars of a period as "time" texts.
QStringList times(const tBarSeries& series)
{
    QStringList out;
    for (const auto& bar : series)
        out << text(bar->time);
    return out;
}

// Bar i starts i steps after the first and gets values derived from i, so bars can be told apart:
// bar 2 has open 3, close 4, high 5, low 2, volume 20. The times are used as given, not put on the
// period's grid, which lets a test pass times that still have to be normalised. The cast to qint64
// keeps the seconds from being computed in int.
tBarSeries minuteBars(const QString& first, int count, int stepMinutes)
{
    tBarSeries series;
    for (int i = 0; i < count; ++i)
        series << bar(local(first).addSecs(qint64(i) * stepMinutes * 60), 1 + i, 2 + i, 3 + i, i, 10 * i);
    return series;
}

} // namespace

class TestQuoteBars : public QObject
{
    Q_OBJECT
private slots:
    // --- the bar grid -------------------------------------------------------
    void barStartGrid_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("shift");
        // Opening slots count half hours from midnight: 18 is 09:00 and 42 is 21:00. A time before
        // the slot still belongs to the day before.
        QTest::addColumn<int>("mondaySlot"); // -1: no Monday entry
        QTest::addColumn<QString>("start");
        const QString t = "2024-03-04 10:07:45"; // a Monday
        QTest::newRow("M1") << t << 0 << true << 18 << "2024-03-04 10:07:00";
        QTest::newRow("M5") << t << 1 << true << 18 << "2024-03-04 10:05:00";
        QTest::newRow("M15") << t << 2 << true << 18 << "2024-03-04 10:00:00";
        QTest::newRow("M30") << t << 3 << true << 18 << "2024-03-04 10:00:00";
        QTest::newRow("H1") << t << 4 << true << 18 << "2024-03-04 10:00:00";
        // Four-hour blocks start at 00:00, 04:00, 08:00 and so on, so 10:07:45 falls into the one
        // from 08:00.
        QTest::newRow("H4 on the grid from 1970") << t << 5 << true << 18 << "2024-03-04 08:00:00";
        QTest::newRow("S1 like M1") << t << 9 << true << 18 << "2024-03-04 10:07:00";
        QTest::newRow("D1") << t << 6 << true << 18 << "2024-03-04 00:00:00";
        // The trading day opens at 09:00, so 08:30 goes to the previous calendar day. Weekends are
        // not skipped: the start is Sunday, not Friday.
        QTest::newRow("D1 before the opening slot: Sunday's bar")
            << "2024-03-04 08:30:00" << 6 << true << 18 << "2024-03-03 00:00:00";
        QTest::newRow("D1 without a Monday entry")
            << "2024-03-04 08:30:00" << 6 << true << -1 << "2024-03-04 00:00:00";
        QTest::newRow("D1 shift off") << "2024-03-04 08:30:00" << 6 << false << 18 << "2024-03-04 00:00:00";
        QTest::newRow("D1 opening at 21:00, after it")
            << "2024-03-04 22:00:00" << 6 << true << 42 << "2024-03-04 00:00:00";
        QTest::newRow("D1 opening at 21:00, before it")
            << "2024-03-04 20:59:59" << 6 << true << 42 << "2024-03-03 00:00:00";
        // Weeks start on Sunday at 00:00 and run to the end of Saturday, so this row and the next
        // two share the start 2024-03-03.
        QTest::newRow("W1 Sunday") << "2024-03-03 00:00:00" << 7 << false << -1 << "2024-03-03 00:00:00";
        QTest::newRow("W1 Wednesday") << "2024-03-06 12:00:00" << 7 << false << -1 << "2024-03-03 00:00:00";
        QTest::newRow("W1 Saturday night")
            << "2024-03-09 23:59:59" << 7 << false << -1 << "2024-03-03 00:00:00";
        QTest::newRow("W1 Monday before the opening: last week")
            << "2024-03-04 08:00:00" << 7 << true << 18 << "2024-03-03 00:00:00";
        QTest::newRow("MN") << "2024-02-29 23:59:59" << 8 << false << -1 << "2024-02-01 00:00:00";
        // 1 January 2024 is a Monday. At 08:30 the 09:00 opening has not come, so the time first
        // moves back to Sunday 31 December, and the month is taken from that day.
        QTest::newRow("MN first Monday before the opening: last month")
            << "2024-01-01 08:30:00" << 8 << true << 18 << "2023-12-01 00:00:00";
        // Periods run from 0 to 9; a number outside gives an invalid time rather than the start of
        // some other period.
        QTest::newRow("period 10") << t << 10 << false << -1 << "invalid";
        QTest::newRow("period -1") << t << -1 << false << -1 << "invalid";
    }
    void barStartGrid()
    {
        QFETCH(QString, time);
        QFETCH(int, period);
        QFETCH(bool, shift);
        QFETCH(int, mondaySlot);
        QFETCH(QString, start);
        Product t;
        // Without an entry for the weekday there is no opening to compare with and the shift does
        // nothing, so the -1 rows must leave the map empty instead of inserting a slot.
        if (mondaySlot >= 0)
            t.merp->tradingTimes.insert(1, {mondaySlot, 10});
        QCOMPARE(text(barStart(t.merp, local(time), period, shift)), start);
        // Without a product the time is its own start.
        QCOMPARE(barStart(nullptr, local(time), period, shift), local(time));
    }

    // Bar times are made without the C library's zone code: the same instant,
    // local date and time of day as a plain local date-time, on ordinary days
    // and on days whose offset changes.
    void barTimesAreLocalWallClock_data()
    {
        QTest::addColumn<QString>("time");
        QTest::newRow("an ordinary minute") << "2024-03-04 10:07:00";
        QTest::newRow("local midnight") << "2024-03-05 00:00:00";
        QTest::newRow("just before midnight") << "2024-03-04 23:59:59";
        // Clocks jump from 02:00 to 03:00 here, so 03:00 is the first valid time after the gap;
        // the next row, 01:59, is the last minute before it. The times between do not exist on
        // that day and are not used.
        QTest::newRow("summer time starts (America)") << "2024-03-10 03:00:00";
        QTest::newRow("before summer time starts (America)") << "2024-03-10 01:59:00";
        QTest::newRow("summer time ends (America)") << "2024-11-03 03:00:00";
        QTest::newRow("summer time starts (Europe)") << "2024-03-31 03:00:00";
        // At UTC this is -14400 seconds. Dividing that by a day's length and truncating gives day
        // 0, 1970-01-01; the day has to be rounded down to get 1969-12-31.
        QTest::newRow("before 1970") << "1969-12-31 20:00:00";
    }
    void barTimesAreLocalWallClock()
    {
        QFETCH(QString, time);
        const QDateTime plain = local(time);
        for (int repeat = 0; repeat < 2; ++repeat) { // the second time from the cached day
            const QDateTime made = localDateTime(plain.toSecsSinceEpoch());
            // QDateTime's comparison looks at the instant alone, so date and time of day are
            // compared separately to catch a right instant shown with a wrong offset.
            QCOMPARE(made, plain);
            QCOMPARE(made.date(), plain.date());
            QCOMPARE(made.time(), plain.time());
            QCOMPARE(localSecsSinceEpoch(made), plain.toSecsSinceEpoch());
        }
    }

    // --- quote application ----------------------------------------------------
    void firstQuoteMakesOneBarPerPeriod()
    {
        Product t;
        QSignalSpy changed(t.env.pool, &KxQuillon_DataPool::signal_PriceDataChanged);
        t.merp->updatePrice(quoteAt("2024-03-04 10:07:45", 10.5f, 200, 2000));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 12);
        QCOMPARE(changed.at(0).at(1).toInt(), t.merp->uuid());
        QCOMPARE(t.merp->bars.size(), kPeriodCount);
        for (int p = 0; p < kPeriodCount; ++p) {
            QCOMPARE(t.merp->bars[p].size(), 1);
            const tBarData& b = *t.merp->bars[p].first();
            // Period 9 opens with the average price instead of the last price: turnover 2000 /
            // volume 200 = 10. In the other periods all four prices are 10.5.
            QCOMPARE(values(b),
                     p == 9 ? QString("10 10.5 10.5 10.5 200") : QString("10.5 10.5 10.5 10.5 200"));
            QCOMPARE(b.time, barStart(t.merp, local("2024-03-04 10:07:45"), p, true));
        }
        QCOMPARE(t.merp->quote->block.real(QuoteLastPrice), 10.5f);
        // A bar made by a quote does not count as loaded history, so all ten states stay 0.
        QVERIFY(t.merp->dataStates == QVector<int>(kPeriodCount, 0));
    }

    // A frame may carry any 64-bit time: it is held at the nearer end of the
    // calendar's range on every road a server time takes.
    void hostileServerTimes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("heldAs");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("largest 64-bit value") << max << kMaxServerSeconds;
        // max / 1000 is 9223372036854775; one more, times 1000, passes the 64-bit limit of
        // 9223372036854775807. The range therefore has to be applied to the seconds, before they
        // are turned into milliseconds; afterwards the product would already have overflowed.
        QTest::newRow("first whose milliseconds pass 2^63") << max / 1000 + 1 << kMaxServerSeconds;
        QTest::newRow("one second after year 9999") << kMaxServerSeconds + 1 << kMaxServerSeconds;
        QTest::newRow("last second of year 9999 kept") << kMaxServerSeconds << kMaxServerSeconds;
        QTest::newRow("smallest 64-bit value") << min << kMinServerSeconds;
        QTest::newRow("first whose milliseconds pass -2^63") << min / 1000 - 1 << kMinServerSeconds;
        QTest::newRow("first second of year 1 kept") << kMinServerSeconds << kMinServerSeconds;
    }
    void hostileServerTimes()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, heldAs);
        // Server seconds run eight hours ahead of UTC: 28800000 ms are taken off to get the
        // instant. heldAs is already within the calendar's range, so this product cannot overflow.
        const QDateTime expected = QDateTime::fromMSecsSinceEpoch(heldAs * 1000 - 28800000);
        QCOMPARE(serverTimeToDateTime(seconds), expected);

        // A bar record of the chart-data link.
        KxSimFrames::Bar record;
        record.open = record.close = record.high = record.low = 5;
        record.volume = 1;
        record.serverSeconds = seconds;
        QByteArray buffer = KxSimFrames::replyHeader(12, "C1", 1, 0) + KxSimFrames::barFrame(record);
        KxQuillon_GraphFrameParser parser;
        QSharedPointer<tGraphData> reply;
        // The callback runs inside parse(), so reply is set by the time it returns and capturing
        // the local by reference is enough.
        QVERIFY(parser.parse(buffer, [&](QSharedPointer<tGraphData> r) { reply = r; }));
        QVERIFY(reply);
        QCOMPARE(reply->bars.first()->time, expected);

        // A quote applied to a product: every period gets its bar.
        Product t;
        t.merp->updatePrice(KxSimFrames::quoteBlock(5, 10, 50, seconds));
        for (int p = 0; p < kPeriodCount; ++p)
            QCOMPARE(t.merp->bars[p].size(), 1);
        QCOMPARE(t.merp->volumeStepList.points.last()->time, expected);
    }

    // A quote inside the last bar of a period is applied without computing
    // its bar start: every bar a quote makes or extends still starts where
    // barStart puts the quote, across minutes, trading days whose opening
    // slot differs, weeks, months and the summer-time switches of the zones
    // this test runs in.
    void barsStartWhereBarStartSays_data()
    {
        QTest::addColumn<Openings>("openings");  // weekday -> opening slot
        QTest::addColumn<QStringList>("quotes"); // local times
        const Openings none;
        const Openings mixed{{1, 42}, {2, 18}, {5, 42}}; // Monday and Friday 21:00, Tuesday 09:00
        QTest::newRow("minutes and hours")
            << none << QStringList{"2024-03-04 10:07:59", "2024-03-04 10:08:00", "2024-03-04 10:08:01",
                                   "2024-03-04 10:59:59", "2024-03-04 11:00:00", "2024-03-04 11:59:30",
                                   "2024-03-04 12:00:00"};
        // Follows Monday's day bar. 20:59:59 is before Monday's 21:00 opening and gives 03-03;
        // from 21:00 it is 03-04, and so it stays past midnight until Tuesday's 09:00 opening. The
        // day bar can thus change at a different hour each day, and Wednesday, with no entry,
        // starts at 00:00.
        QTest::newRow("trading days of different opening slots")
            << mixed << QStringList{"2024-03-04 20:59:59", "2024-03-04 21:00:00", "2024-03-04 23:59:59",
                                    "2024-03-05 00:00:00", "2024-03-05 08:59:59", "2024-03-05 09:00:00",
                                    "2024-03-05 23:59:00", "2024-03-06 00:00:30", "2024-03-06 09:00:00"};
        QTest::newRow("week from Saturday night to Sunday")
            << none << QStringList{"2024-03-09 23:59:59", "2024-03-10 00:00:00", "2024-03-10 00:00:01"};
        // 1 April 2024 is a Monday opening at 09:00: 08:59:59 still belongs to Sunday 31 March and
        // to March's month bar, and one second later the day and month bars change together. The
        // week bar goes on, since 31 March began it.
        QTest::newRow("week and month with an opening slot")
            << Openings{{1, 18}}
            << QStringList{"2024-03-31 23:00:00", "2024-04-01 08:59:59", "2024-04-01 09:00:00",
                           "2024-04-01 09:00:01"};
        QTest::newRow("month end without a slot")
            << none << QStringList{"2024-02-29 23:59:59", "2024-03-01 00:00:00", "2024-03-01 00:00:01"};
        QTest::newRow("summer time starts (Europe, America)")
            << mixed << QStringList{"2024-03-10 01:59:00", "2024-03-10 03:00:00", "2024-03-10 23:59:59",
                                    "2024-03-31 01:59:59", "2024-03-31 03:00:00", "2024-03-31 22:00:00",
                                    "2024-04-01 00:00:00"};
        QTest::newRow("summer time ends (Europe, America)")
            << mixed << QStringList{"2024-10-27 01:59:59", "2024-10-27 03:00:00", "2024-10-28 00:00:00",
                                    "2024-11-03 00:59:59", "2024-11-03 03:00:00", "2024-11-04 00:00:00"};
        // Time may go backwards: after 10:06:50 the last M1 bar has to start at 10:06, not stay at
        // 10:07, and the next quote has to bring it back to 10:07.
        QTest::newRow("a quote back in time")
            << none
            << QStringList{"2024-03-04 10:07:10", "2024-03-04 10:06:50", "2024-03-04 10:07:20",
                           "2024-03-03 10:00:00", "2024-03-04 10:07:30"};
        QTest::newRow("days right after 1970")
            << mixed << QStringList{"1970-01-05 10:00:00", "1970-01-05 21:30:00", "1970-01-06 08:00:00"};
    }
    void barsStartWhereBarStartSays()
    {
        QFETCH(Openings, openings);
        QFETCH(QStringList, quotes);
        Product t;
        for (auto it = openings.cbegin(); it != openings.cend(); ++it)
            t.merp->tradingTimes.insert(it.key(), {it.value(), 8});
        float price = 10;
        for (const QString& time : quotes) {
            // Every quote moves the price, so no bar is dropped as flat.
            t.merp->updatePrice(quoteAt(time, price += 0.25f, 1));
            // Checked after each quote, not once at the end, since a bar placed wrongly could be
            // followed by right ones. The shift is on because live bars follow the opening slots.
            for (int p = 0; p < kPeriodCount; ++p) {
                const QDateTime expected = barStart(t.merp, local(time), p, true);
                QVERIFY2(t.merp->bars[p].constLast()->time == expected,
                         qPrintable(QString("%1, period %2: %3 instead of %4")
                                        .arg(time)
                                        .arg(p)
                                        .arg(text(t.merp->bars[p].constLast()->time), text(expected))));
            }
        }
    }

    void quotesWithinABar_data()
    {
        QTest::addColumn<QList<float>>("prices");
        QTest::addColumn<QString>("m1");
        // The bar's volume is the latest quote's figure, not a sum: quotes with volumes 1 and 2
        // give 2, not 3.
        QTest::newRow("higher price: close and high") << QList<float>{10, 12} << "10 12 12 10 2";
        QTest::newRow("lower price: close and low") << QList<float>{10, 8.5} << "10 8.5 10 8.5 2";
        QTest::newRow("up and back: high stays") << QList<float>{10, 12, 11} << "10 11 12 10 3";
    }
    void quotesWithinABar()
    {
        QFETCH(QList<float>, prices);
        QFETCH(QString, m1);
        Product t;
        for (int i = 0; i < prices.size(); ++i)
            t.merp->updatePrice(quoteAt(QString("2024-03-04 10:07:%1").arg(10 + i), prices.at(i), i + 1));
        QCOMPARE(t.merp->bars[0].size(), 1);
        QCOMPARE(values(*t.merp->bars[0].first()), m1);
    }

    void flatBarMakesWayForTheNext_data()
    {
        QTest::addColumn<QList<float>>("firstMinute");
        QTest::addColumn<QStringList>("m1");
        // A bar whose four prices are equal is removed when the next bar starts, so only 10:08
        // remains.
        QTest::newRow("one price: dropped") << QList<float>{10} << QStringList{"2024-03-04 10:08:00"};
        QTest::newRow("same price twice: dropped")
            << QList<float>{10, 10} << QStringList{"2024-03-04 10:08:00"};
        QTest::newRow("two prices: kept")
            << QList<float>{10, 11} << QStringList{"2024-03-04 10:07:00", "2024-03-04 10:08:00"};
    }
    void flatBarMakesWayForTheNext()
    {
        QFETCH(QList<float>, firstMinute);
        QFETCH(QStringList, m1);
        Product t;
        int volume = 0;
        // Volume rises with every quote, so two quotes at price 10 still give a flat bar: the
        // prices decide, not the volume.
        for (float price : firstMinute)
            t.merp->updatePrice(quoteAt("2024-03-04 10:07:10", price, ++volume));
        t.merp->updatePrice(quoteAt("2024-03-04 10:08:05", 12, ++volume));
        QCOMPARE(times(t.merp->bars[0]), m1);
        // The time-sharing series keeps every minute.
        QCOMPARE(t.merp->bars[9].size(), 2);
        // M5 goes on in the same bar.
        QCOMPARE(t.merp->bars[1].size(), 1);
    }

    // The time-sharing series is emptied by the first quote of a new trading day, which begins at
    // Tuesday's 09:00 slot, not at midnight. Its state goes back to DataNone because the bars that
    // state stood for are gone; M1's state stays as it was.
    void timeSharingStartsAnewEachTradingDay()
    {
        Product t;
        t.merp->tradingTimes.insert(2, {18, 10}); // Tuesday opens 09:00
        t.merp->updatePrice(quoteAt("2024-03-04 14:00:00", 10, 10, 100));
        t.merp->updatePrice(quoteAt("2024-03-04 14:01:00", 11, 20, 210));
        t.merp->dataStates[9] = DataBars;
        t.merp->dataStates[0] = DataBars;
        tBarSeries* sharing = &t.merp->bars[9];
        // Tuesday 08:59 still belongs to Monday's trading day.
        t.merp->updatePrice(quoteAt("2024-03-05 08:59:00", 12, 30, 330));
        QCOMPARE(t.merp->bars[9].size(), 3);
        QCOMPARE(t.merp->dataStates[9], int(DataBars));
        t.merp->updatePrice(quoteAt("2024-03-05 09:00:30", 13, 5, 65));
        // The series is cleared in place: code holding a pointer to it would otherwise be left
        // with the old one.
        QCOMPARE(&t.merp->bars[9], sharing);
        QCOMPARE(times(t.merp->bars[9]), QStringList{"2024-03-05 09:00:00"});
        QCOMPARE(t.merp->bars[9].first()->values[0], 13.0);
        QCOMPARE(t.merp->dataStates[9], int(DataNone));
        QCOMPARE(t.merp->dataStates[0], int(DataBars));
        QCOMPARE(t.merp->bars[0].size(), 1); // every earlier minute had one price
    }

    void secondPriceOfTypeTwoMarkets_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("second");
        QTest::addColumn<float>("stored");
        // In a type 2 market a second price of zero or less is replaced by the last price plus
        // 0.01: 10.5 becomes 10.51. A positive one is stored as sent, and type 0 keeps even the
        // zero.
        QTest::newRow("type 2, empty second price") << 2 << 0.0f << 10.51f;
        QTest::newRow("type 2, negative second price") << 2 << -1.0f << 10.51f;
        QTest::newRow("type 2, second price given") << 2 << 9.0f << 9.0f;
        QTest::newRow("type 0 keeps it") << 0 << 0.0f << 0.0f;
    }
    void secondPriceOfTypeTwoMarkets()
    {
        QFETCH(int, type);
        QFETCH(float, second);
        QFETCH(float, stored);
        Product t(type);
        tQuoteBlock q = quoteAt("2024-03-04 10:00:00", 10.5f, 1);
        q.setReal(QuoteSecondPrice, second);
        t.merp->updatePrice(q);
        QCOMPARE(t.merp->quote->block.real(QuoteSecondPrice), stored);
        QCOMPARE(t.merp->bars[0].first()->values[1], double(10.5f));
    }

    // --- intraday lists -----------------------------------------------------
    void sameSecondPointsStepOneMillisecond()
    {
        Product t;
        // Both quotes carry the same second, so the second point is put 1 ms after the first to
        // keep times rising. The price did not change, so there is one run, and it takes over the
        // newer point's time and volume.
        t.merp->updatePrice(quoteAt("2024-03-04 10:00:00", 10, 100));
        t.merp->updatePrice(quoteAt("2024-03-04 10:00:00", 10, 150));
        const auto& steps = t.merp->volumeStepList.points;
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps.at(1)->time, steps.at(0)->time.addMSecs(1));
        const auto& runs = t.merp->priceRunList.points;
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.at(0)->time, local("2024-03-04 10:00:00").addMSecs(1));
        QCOMPARE(runs.at(0)->volume, 150.0);
    }

    // The intraday lists follow the volume: the second quote has the same 100, so its price 11
    // reaches the quote and the bar's close but neither list.
    void unchangedVolumeLeavesTheLists()
    {
        Product t;
        t.merp->updatePrice(quoteAt("2024-03-04 10:00:00", 10, 100));
        t.merp->updatePrice(quoteAt("2024-03-04 10:00:05", 11, 100));
        QCOMPARE(t.merp->volumeStepList.points.size(), 1);
        QCOMPARE(t.merp->priceRunList.points.first()->price, 10.0);
        QCOMPARE(t.merp->quote->block.real(QuoteLastPrice), 11.0f);
        QCOMPARE(t.merp->bars[0].first()->values[1], 11.0);
    }

    void priceRunsAndChanges()
    {
        Product t;
        // Runs join neighbouring quotes of one price: 10/5 and 10/7 become one run with volume 7
        // and the change 10 from when it began. The step list keeps both, and the second has
        // change 0. The change is against the previous entry, as 12 to 11 gives -1, and only the
        // first run carries the firstPoint mark.
        const QList<QPair<float, int>> quotes{{0, 0}, {10, 5}, {10, 7}, {12, 9}, {11, 12}};
        int second = 0;
        for (const auto& q : quotes)
            t.merp->updatePrice(quoteAt(QString("2024-03-04 10:00:%1").arg(second += 2, 2, 10, QChar('0')),
                                        q.first, q.second));
        QStringList runs;
        for (const tIntradayPoint* p : t.merp->priceRunList.points)
            runs << QString("%1/%2/%3/%4").arg(p->price).arg(p->volume).arg(p->change).arg(p->firstPoint);
        QCOMPARE(runs, (QStringList{"0/0/0/1", "10/7/10/0", "12/9/2/0", "11/12/-1/0"}));
        QStringList steps;
        for (const tIntradayPoint* p : t.merp->volumeStepList.points)
            steps << QString("%1/%2/%3").arg(p->price).arg(p->volume).arg(p->change);
        QCOMPARE(steps, (QStringList{"0/0/0", "10/5/10", "10/7/0", "12/9/2", "11/12/-1"}));
    }

    void listsKeepTheirLastHundredPoints()
    {
        Product t;
        // Quote 101 pushes out the oldest, so the first remaining volume is 2. Every quote has a
        // new price, which gives each its own run and fills the second list as well.
        for (int i = 1; i <= 101; ++i)
            t.merp->updatePrice(quoteAt("2024-03-04 10:00:00", float(i), i));
        QCOMPARE(t.merp->volumeStepList.points.size(), 100);
        QCOMPARE(t.merp->volumeStepList.points.first()->volume, 2.0);
        QCOMPARE(t.merp->priceRunList.points.size(), 100);
        QCOMPARE(t.merp->priceRunList.points.last()->volume, 101.0);
    }

    // --- history merge ------------------------------------------------------
    void mergeAnswers_data()
    {
        QTest::addColumn<QStringList>("held");   // M5 bar times
        QTest::addColumn<QString>("answerFrom"); // first answer bar, then every 5 minutes
        QTest::addColumn<int>("answerCount");
        QTest::addColumn<QStringList>("merged");
        QTest::newRow("into nothing") << QStringList{} << "2024-03-04 09:50:00" << 2
                                      << QStringList{"2024-03-04 09:50:00", "2024-03-04 09:55:00"};
        // An answer takes the place of the held bars up to its own last bar, and later ones stay.
        // Answer 09:55 to 10:05 against held 10:00 to 10:10: 10:00 and 10:05 come from the answer,
        // 10:10 is kept, four bars in all.
        QTest::newRow("live bars after the answer stay")
            << QStringList{"2024-03-04 10:00:00", "2024-03-04 10:05:00", "2024-03-04 10:10:00"}
            << "2024-03-04 09:55:00" << 3
            << QStringList{"2024-03-04 09:55:00", "2024-03-04 10:00:00", "2024-03-04 10:05:00",
                           "2024-03-04 10:10:00"};
        QTest::newRow("answer ending at the earliest held bar replaces it")
            << QStringList{"2024-03-04 10:00:00", "2024-03-04 10:05:00"} << "2024-03-04 09:55:00" << 2
            << QStringList{"2024-03-04 09:55:00", "2024-03-04 10:00:00", "2024-03-04 10:05:00"};
        QTest::newRow("answer covering every held bar")
            << QStringList{"2024-03-04 10:00:00"} << "2024-03-04 09:55:00" << 4
            << QStringList{"2024-03-04 09:55:00", "2024-03-04 10:00:00", "2024-03-04 10:05:00",
                           "2024-03-04 10:10:00"};
        QTest::newRow("answer times normalised to the period")
            << QStringList{} << "2024-03-04 09:52:30" << 2
            << QStringList{"2024-03-04 09:50:00", "2024-03-04 09:55:00"};
    }
    void mergeAnswers()
    {
        QFETCH(QStringList, held);
        QFETCH(QString, answerFrom);
        QFETCH(int, answerCount);
        QFETCH(QStringList, merged);
        Product t;
        tBarSeries& series = t.merp->bars[1];
        for (const QString& time : held)
            series << bar(local(time), 100, 100, 101, 99, 1); // marked as live bars
        const tBarSeries* address = &series;
        tBarSeries answer = minuteBars(answerFrom, answerCount, 5);
        QSignalSpy changed(t.env.pool, &KxQuillon_DataPool::signal_GraphDataChanged);
        t.merp->dataStates[1] = DataRequested;
        t.env.pool->applyGraphData(t.merp, 1, answer);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(t.merp->dataStates[1], int(DataBars));
        QCOMPARE(&t.merp->bars[1], address);
        QCOMPARE(times(t.merp->bars[1]), merged);
        // The answer's records are shared into the series, not copied.
        for (int i = 0; i < answerCount; ++i)
            QCOMPARE(t.merp->bars[1].at(i).data(), answer.at(i).data());
    }

    // Charts read a series again when its revision moves: an answer that
    // changes a bar moves it, one that repeats the bars held does not (the
    // newest bar's values are followed like a quote's).
    void revisionMovesWhenBarsChange_data()
    {
        QTest::addColumn<QString>("change"); // of the answer against the bars held
        QTest::addColumn<bool>("moves");
        QTest::newRow("the same bars") << "same" << false;
        QTest::newRow("the newest bar's close") << "newest close" << false;
        QTest::newRow("a bar before the newest") << "older close" << true;
        QTest::newRow("an older bar's volume") << "older volume" << true;
        QTest::newRow("one bar more") << "more" << true;
        QTest::newRow("an older bar before them") << "earlier" << true;
        // The answer ends at 09:20 and the held 09:25 bar stays, so the merged series equals the
        // old one and the revision does not move.
        QTest::newRow("up to the newest bar, kept after it") << "live after" << false;
        // An empty answer moves the revision although the held bars stay, as
        // emptyAnswerKeepsTheBars() shows.
        QTest::newRow("nothing") << "empty" << true;
    }
    void revisionMovesWhenBarsChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, moves);
        Product t;
        // Six bars, 09:00 to 09:25: index 4, at 09:20, is the last before the newest, and index 0
        // the oldest.
        tBarSeries held = minuteBars("2024-03-04 09:00:00", 6, 5);
        t.merp->bars[1] = held;
        const quint32 before = t.merp->historyRevisions[1];
        // New records with the values held, as an answer read off the wire.
        tBarSeries answer;
        // Copying the list alone would share the bar records with the product, and the edits below
        // would change the held bars too, leaving no difference to detect.
        for (const QSharedPointer<tBarData>& b : qAsConst(held))
            answer << QSharedPointer<tBarData>::create(*b);
        if (change == "newest close")
            answer.last()->values[tBarData::Close] += 0.5;
        else if (change == "older close")
            answer[4]->values[tBarData::Close] += 0.5;
        else if (change == "older volume")
            answer[0]->values[tBarData::Volume] += 1;
        else if (change == "more")
            answer << minuteBars("2024-03-04 09:30:00", 1, 5);
        else if (change == "earlier")
            answer.prepend(minuteBars("2024-03-04 08:55:00", 1, 5).first());
        else if (change == "live after")
            answer.removeLast(); // the held newest bar stays after the answer's last
        else if (change == "empty")
            answer.clear();
        t.env.pool->applyGraphData(t.merp, 1, answer);
        QCOMPARE(t.merp->historyRevisions[1] != before, moves);
    }

    void emptyAnswerKeepsTheBars()
    {
        Product t;
        t.merp->bars[6] << bar(local("2024-03-01 00:00:00"), 1, 1, 1, 1, 1);
        t.merp->dataStates[6] = DataRequested;
        QSignalSpy changed(t.env.pool, &KxQuillon_DataPool::signal_GraphDataChanged);
        tBarSeries none;
        t.env.pool->applyGraphData(t.merp, 6, none);
        // The signal goes out even when nothing was merged, so a listener learns that the answer
        // has come.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(t.merp->dataStates[6], int(DataEmpty));
        QCOMPARE(t.merp->bars[6].size(), 1);
        // Once an answer came back empty, a further request for the period is declined.
        QVERIFY(!t.merp->requestHistory(6));
    }

    void answerOfUnknownPeriodIsDropped()
    {
        Product t;
        QSignalSpy changed(t.env.pool, &KxQuillon_DataPool::signal_GraphDataChanged);
        tBarSeries answer = minuteBars("2024-03-04 09:00:00", 2, 1);
        t.env.pool->applyGraphData(t.merp, 10, answer);
        t.env.pool->applyGraphData(t.merp, -1, answer);
        QCOMPARE(changed.size(), 0);
        // Asks by key, since reading bars[10] would itself add an entry.
        QVERIFY(!t.merp->bars.contains(10));
        QCOMPARE(answer.first()->time, local("2024-03-04 09:00:00"));
    }

    // History bars get their start with the shift off: with a 21:00 opening, a live quote on
    // Monday 08:00 would go to Sunday's bar, but the answer's day bar keeps Monday's date.
    // Time-sharing answers are cut to the minute, so 09:30:45 becomes 09:30:00.
    void historyBarsIgnoreTheOpeningSlot()
    {
        Product t;
        t.merp->tradingTimes.insert(1, {42, 12}); // Monday opens 21:00
        tBarSeries answer{bar(local("2024-03-04 08:00:00"), 1, 1, 1, 1, 1)};
        t.env.pool->applyGraphData(t.merp, 6, answer);
        QCOMPARE(times(t.merp->bars[6]), QStringList{"2024-03-04 00:00:00"});
        tBarSeries sharing{bar(local("2024-03-04 09:30:45"), 1, 1, 1, 1, 1),
                           bar(local("2024-03-04 09:31:10"), 1, 1, 1, 1, 1)};
        t.env.pool->applyGraphData(t.merp, 9, sharing);
        QCOMPARE(times(t.merp->bars[9]), (QStringList{"2024-03-04 09:30:00", "2024-03-04 09:31:00"}));
    }

    void lostLinkReleasesOnlyPendingRequests()
    {
        Product t;
        KxQuillon_Merp* other = t.env.pool->findMerp(12, "C2");
        // Each 1 is a request waiting for an answer that a lost link will not bring; those go back
        // to 0, while 2 and 3 stay. The reset covers the whole pool, so C2 is checked too.
        t.merp->dataStates = {1, 1, 0, 3, 2, 0, 0, 0, 0, 1};
        other->dataStates[6] = 1;
        t.env.pool->resetPendingRequests();
        QCOMPARE(t.merp->dataStates, (QVector<int>{0, 0, 0, 3, 2, 0, 0, 0, 0, 0}));
        QCOMPARE(other->dataStates[6], 0);
    }
};

QTEST_GUILESS_MAIN(TestQuoteBars)
#include "tst_quotebars.moc"
