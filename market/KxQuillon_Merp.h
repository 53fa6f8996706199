#pragma once

#include "market/KxQuillon_Records.h"
#include "script/KxQuillonLua_UuidObject.h"

#include <QDateTime>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVector>

struct lua_State;
class KxQuillon_DataPool;

// Opening half-hour slot (hour * 2 + minute / 30) and length in half-hours of
// one weekday's trading.
struct tTradingTime
{
    int openSlot = 0;
    int span = 0;
};

// Data state of one period's history.
enum KxDataState {
    DataNone = 0,      // nothing held from the server (live bars may exist)
    DataRequested = 1, // a request is out
    DataBars = 2,      // an answer with bars was merged
    DataEmpty = 3,     // the server had nothing; not asked again
};

// The bar of one period that the last quote fell into: quote seconds since 1970
// in [from, to) start their bar at `start` (as barStart gives it with the
// opening shift), and `bar` is the series' last bar, starting there. Holding
// the bar keeps its address from naming another bar.
struct tLiveBar
{
    qint64 from = 0;
    qint64 to = 0; // from == to: nothing known
    qint64 start = 0;
    QSharedPointer<tBarData> bar;
};

// A product ("merp"). Its script table carries the metatable "merp.meta".
class KxQuillon_Merp : public KxQuillonLua_UuidObject
{
public:
    explicit KxQuillon_Merp(KxQuillon_DataPool* pool = nullptr);

    // Series by period. Never copy this map or a series out of it for writing:
    // iterators hold the address of a series and check that it is still the one
    // stored here; a new series is assigned into the existing one.
    QMap<int, tBarSeries> bars;
    QSharedPointer<tMerpQuote> quote; // never null
    QVector<int> dataStates;          // one KxDataState per period
    // One count per period, raised by every history answer that changed the
    // series' bars (the newest bar's values aside, which charts follow as they
    // follow quotes): a chart that keeps what it read of a series reads it
    // again when this moves, even if the answer kept the count and times of
    // the bars.
    QVector<quint32> historyRevisions;
    KxQuillon_DataPool* owner = nullptr;
    QString name;
    QString code;
    int mpackid = 0;
    int marketId = 0;
    double diff = 0; // price step
    int precision = 0;
    int allpacknum = 0;
    QMap<int, tTradingTime> tradingTimes; // day of week (1 Monday .. 7 Sunday)
    tIntradayList priceRunList{1};
    tIntradayList volumeStepList{0};
    QDateTime initiationTime;

    // Applies one quote to the quote, the intraday lists and the last bar of
    // every period, then announces it on the pool.
    void updatePrice(const tQuoteBlock& q);
    void updateIntraday(tIntradayList& list, const tQuoteBlock& q);
    // The same with the quote's time already converted.
    void updateIntraday(tIntradayList& list, const tQuoteBlock& q, const QDateTime& time);

    // Sends a history request for the period when its state allows it and the
    // chart-data link takes it; the state becomes requested. True when sent.
    bool requestHistory(int period);

    // Pushes the script list of the last count points of one intraday list;
    // returns the number of values pushed (0 for an empty list, else 1).
    int pushHistoryList(lua_State* L, const tIntradayList& list, int count) const;

private:
    // Per period, the bar the last quote went into: a quote inside its bounds
    // costs compares and stores; bar starts are computed only when a quote
    // leaves them.
    tLiveBar m_live[kPeriodCount];
};

// Start of the bar of the period that holds t (null time for a period outside
// 0..9; t itself without a product). openingShift dates day, week and month bars
// by the trading day, which may open the evening before.
QDateTime barStart(const KxQuillon_Merp* m, const QDateTime& t, int period, bool openingShift);

// barStart in seconds since 1970 (0 for a period outside 0..9; t's own seconds
// without a product), without making date-time objects.
qint64 barStartSeconds(const KxQuillon_Merp* m, const QDateTime& t, int period, bool openingShift);

// The start of t's bar with the opening shift (as barStartSeconds) and the
// seconds around t whose bar starts there: [from, to), cut at the ends of t's
// local day for day, week and month bars (the shift may change with the
// weekday). Empty (from == to) for the days right after the 1970 base, where
// the grid's divisions truncate toward zero, and without a product.
tLiveBar liveBarSpan(const KxQuillon_Merp* m, const QDateTime& t, int period);

// t.toSecsSinceEpoch(), faster for local times (bars are local times).
qint64 localSecsSinceEpoch(const QDateTime& t);

// The local wall-clock date-time of seconds since 1970, for bar times. Making a
// local date-time asks the C library's time zone code, microseconds a call;
// this one takes the local offset of the day from a cache and carries it as a
// fixed offset: the same instant, date and time of day. Days whose offset
// changes get a plain local date-time.
QDateTime localDateTime(qint64 secs);

// Seconds from the start of b's bar to the start of a's bar.
int barDistance(const KxQuillon_Merp* m, const QDateTime& a, const QDateTime& b, int period,
                bool openingShift);
