#pragma once

#include "market/KxQuillon_Records.h"
#include "tools/kxsim/KxSim_MarketFrames.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QVariantList>
#include <QVector>

// The local exchange's market: one price history per product, which the
// quote server's walk continues and the chart-data server answers from, so
// that quotes and bars describe the same market at every moment.
//
// Before a product's first live trade its history is drawn from a path of
// its own (a deterministic function of seed, code and time, so overlapping
// pages agree); from the minute of that trade on, the bars are what the walk
// did. Each trading day keeps its open, high, low, volume and turnover and a
// previous close fixed for the day. Intraday bars carry the day's running
// volume, day bars the day's volume, week and month bars the sum of their
// days; the running week or month leaves today out, as the client adds
// today's quote to it.
//
// Times are server seconds (the exchange's UTC+8 wall clock counted as if it
// were UTC). A trading day is dated by its midnight and opens at the opening
// slot of that weekday (half hours, from the login answer's trading times).
class KxSim_Market
{
public:
    using Bar = KxSimFrames::Bar;

    struct Day
    {
        qint64 date = 0; // midnight of the trading day
        double open = 0, high = 0, low = 0, close = 0;
        double previousClose = 0;
        qint64 volume = 0;
        double turnover = 0;
        // The extremes of the live trades alone (0: none yet): a week or
        // month bar joins them to its drawn part before the walk began.
        double tradedHigh = 0, tradedLow = 0;
    };

    KxSim_Market();

    // Characters of products and their paths; products keep the price they
    // were anchored to.
    void setSeed(quint32 seed);
    // The exchange's clock in server seconds (0: the real clock).
    void setNow(qint64 serverSeconds) { m_now = serverSeconds; }
    qint64 now() const;
    // No bar starts before this (server seconds; 0: none before 2000-01-01).
    void setHistoryStart(qint64 serverSeconds) { m_historyStart = serverSeconds; }
    // Opening slots per weekday from entries {"week": 1..7, "OT": "hh:mm"}.
    void setTradingTimes(const QVariantList& octDic);

    // The product of that market and code (marketId 0: the first of that
    // code, or a new one outside any market), made on first use.
    int product(quint16 marketId, const QByteArray& code);
    // The path moves up to 7 % either way around a level that makes it reach
    // about this price at now() (as it is at this call).
    void setCurrentPrice(int id, double price);

    // One live trade at t: the price moves by `move` (a fraction of it) and a
    // little toward the product's path, on a grid of 0.01, and `lots` change
    // hands. Times before the product's last trade count as that time.
    void trade(int id, qint64 t, double move, qint32 lots);
    bool live(int id) const { return m_products.at(id).live; }
    double price(int id) const;
    // The product's current trading day (live products: the day of the last
    // trade; others: drawn up to now()).
    Day today(int id);
    // The day of the last trade of a live product (null for others).
    const Day* liveDay(int id) const { return m_products.at(id).live ? &m_products.at(id).day : nullptr; }
    // The trading days before today that trades reached, oldest first.
    QList<Day> finishedDays(int id) const;

    // `count` bars up to and including the one that holds lastSeconds, oldest
    // first; none before the history start, none of a minute without trades.
    QList<Bar> barsUpTo(int id, int period, qint64 lastSeconds, int count);
    // `count` bars before the one that starts at barStart, oldest first.
    QList<Bar> barsBefore(int id, int period, qint64 barStart, int count);

    // Midnight of the trading day that holds t, and the instant it opens.
    qint64 tradingDay(qint64 t) const;
    qint64 dayOpen(qint64 date) const;

    // Start of the bar of the period that holds t on the plain calendar
    // (no opening slot); the start before a bar start. Periods as the client's.
    static qint64 alignedStart(qint64 serverSeconds, int period);
    static qint64 previousStart(qint64 start, int period);

private:
    struct Minute
    {
        qint64 start = 0;
        float open = 0, close = 0, high = 0, low = 0;
        qint32 volume = 0; // the day's running volume at the minute's last trade
        float average = 0; // the day's average price at its first trade
    };
    // Running volume and turnover of a drawn trading day at each of its
    // minutes (index 0: the open).
    struct Profile
    {
        QVector<qint32> volume;
        QVector<double> turnover;
    };
    struct Product
    {
        quint16 marketId = 0;
        QByteArray code;
        bool anchored = false;
        double anchorPrice = 0;
        qint64 anchorAt = 0;
        quint32 key = 0;
        double swing = 1.0;
        double lotsPerMinute = 0;
        double level = 0;

        bool live = false;
        qint64 liveFrom = 0; // minute of the first trade
        qint64 lastTrade = 0;
        double price = 0;
        Day day;
        qint64 dayEnd = 0; // the next day's opening
        QVector<Day> days; // finished live days
        QVector<Minute> minutes;
        qint64 minuteEnd = 0;
        double target = 0; // the path's price of the current minute
        QHash<qint64, QSharedPointer<Profile>> profiles;
    };

    void characterize(Product& p) const;
    double pathPrice(const Product& p, qint64 t) const;
    const Profile& profile(Product& p, qint64 date);
    qint64 drawnDayVolume(const Product& p, qint64 date) const;
    qint32 drawnRunningVolume(Product& p, qint64 t);
    Day drawnDay(Product& p, qint64 date, qint64 until);
    void startLive(Product& p, qint64 t);
    qint64 dayVolume(Product& p, qint64 date);
    bool intradayBar(Product& p, int period, qint64 start, qint64 current, Bar* bar);
    bool calendarBar(Product& p, int period, qint64 start, qint64 current, Bar* bar);
    int weekdaySlot(qint64 t) const;

    QList<Product> m_products;
    quint32 m_seed = 1;
    qint64 m_now = 0;
    qint64 m_historyStart = 0;
    int m_slots[8] = {}; // by weekday 1..7
};
