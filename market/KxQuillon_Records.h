#pragma once

// Records that carry market data from the quote and chart-data links to the data
// pool, and from the pool to the scripts, the totals strip and the trading area.

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <algorithm>

// Bar periods. Anything outside 0..9 has no bars, no name and no data state.
enum KxPeriod {
    PeriodM1 = 0,
    PeriodM5 = 1,
    PeriodM15 = 2,
    PeriodM30 = 3,
    PeriodH1 = 4,
    PeriodH4 = 5,
    PeriodD1 = 6,
    PeriodW1 = 7,
    PeriodMN = 8,
    PeriodS1 = 9, // time-sharing: 1-minute bars of the trading day, value[0] = average price
};
constexpr int kPeriodCount = 10;
inline bool isValidPeriod(int period)
{
    return period >= 0 && period < kPeriodCount;
}

// The "time" key of history requests, indexed by period.
extern const char* const periodNames[kPeriodCount];

// Quote field numbers of tQuoteBlock.
enum KxQuoteField {
    QuoteLastPrice = 0,
    QuoteSecondPrice = 1,
    QuoteHigh = 2,
    QuoteLow = 3,
    QuoteListingPrice = 4,
    QuotePreviousClose = 5,
    QuoteVolume = 6,   // integer, cumulative within the trading day
    QuoteTurnover = 7, // cumulative within the trading day
    // 8..19: three levels of both sides, quantity (integer) then price
    QuoteTime = 20, // fields 20-21: 64-bit server seconds
};

// The 88 bytes of one quote exactly as the quote frame carries them (22 fields of
// 4 bytes, little-endian). Kept as bytes so the quote link can copy a frame's
// block as it arrives on any host; the accessors decode one field at a time.
struct tQuoteBlock
{
    static constexpr int kSize = 88;
    static constexpr int kFieldCount = 22;

    unsigned char bytes[kSize] = {};

    static tQuoteBlock fromBytes(const char* data); // copies kSize bytes
    static bool isIntegerField(int field);          // 6, 8, 10, ..., 18

    float real(int field) const;
    qint32 integer(int field) const;
    // The field as a number: integers for the integer fields, floats otherwise
    // (20 and 21 read as halves of the time are not numbers: 0).
    double value(int field) const;
    qint64 serverSeconds() const;

    void setReal(int field, float v);
    void setInteger(int field, qint32 v);
    void setServerSeconds(qint64 seconds);
};
static_assert(sizeof(tQuoteBlock) == tQuoteBlock::kSize, "a quote block is exactly the frame's 88 bytes");

// One quote as received; made on the quote link's thread, read on the GUI thread.
struct tPriceData
{
    quint16 marketId = 0;
    QString code;
    tQuoteBlock block;
};

// A product's current quote. Every product has one from its creation.
struct tMerpQuote
{
    tQuoteBlock block;
    QDateTime receiveTime; // local time the block was applied (creation time before that)
};

// One bar. valueArray always points at the record's own values, also in copies.
struct tBarData
{
    enum { Open = 0, Close = 1, High = 2, Low = 3, Volume = 4 };

    double values[5] = {0, 0, 0, 0, 0};
    double* valueArray = values;
    QDateTime time; // start of the bar
    // Week and month bars hold their whole volume once live quotes touched
    // them. Quotes carry the running volume of one trading day only, so such a
    // bar keeps the volume of its days before liveDay (the day bar start, in
    // seconds since 1970, of the trading day the quotes count) beside it.
    // liveDay 0: no quote touched the bar (a history bar, whose volume covers
    // the days before today).
    qint64 liveDay = 0;
    double earlierVolume = 0;

    tBarData() = default;
    tBarData(const tBarData& other)
        : time(other.time), liveDay(other.liveDay), earlierVolume(other.earlierVolume)
    {
        std::copy(other.values, other.values + 5, values);
    }
    tBarData& operator=(const tBarData& other)
    {
        std::copy(other.values, other.values + 5, values);
        time = other.time;
        liveDay = other.liveDay;
        earlierVolume = other.earlierVolume;
        return *this;
    }
};

// A product's bars of one period, oldest first. Quote application touches only
// the last bar and appends, so holders must keep it unshared (never copy it) to
// keep a quote constant time; a new series is assigned into the same object so
// that an iterator's identity check stays meaningful.
using tBarSeries = QVector<QSharedPointer<tBarData>>;

// One history answer; made on the chart-data link's thread, merged on the GUI thread.
struct tGraphData
{
    quint16 marketId = 0; // the answer's 32-bit number modulo 65536
    QString code;
    qint32 period = 0;
    tBarSeries bars; // as received, oldest first; may be empty
};

// One point of an intraday list.
struct tIntradayPoint
{
    QDateTime time;
    double price = 0;
    double volume = 0; // cumulative volume of the day
    double change = 0; // price minus the previous point's price
    bool firstPoint = false;
};

// An intraday list owns its points (oldest first).
struct tIntradayList
{
    static constexpr int kMaxPoints = 100;

    QList<tIntradayPoint*> points;
    int mergeSamePrice = 0; // 1: quotes at an unchanged price update the last point

    explicit tIntradayList(int merge = 0) : mergeSamePrice(merge) {}
    ~tIntradayList() { qDeleteAll(points); }
    tIntradayList(const tIntradayList&) = delete;
    tIntradayList& operator=(const tIntradayList&) = delete;
};

// Server seconds are a wall clock of UTC+8; the result is local time. Seconds
// outside 0001-01-01 00:00:00 .. 9999-12-31 23:59:59 (on that clock) are taken
// as the nearer of the two.
constexpr qint64 kMinServerSeconds = -62135596800;
constexpr qint64 kMaxServerSeconds = 253402300799;
QDateTime serverTimeToDateTime(qint64 serverSeconds);

// Registers the queued-signal types under "QSharedPointer<tPriceData>" and
// "QSharedPointer<tGraphData>" (once at start-up, before the first link).
void registerMarketRecordMetaTypes();

Q_DECLARE_METATYPE(QSharedPointer<tPriceData>)
Q_DECLARE_METATYPE(QSharedPointer<tGraphData>)
