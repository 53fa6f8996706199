#include "market/KxQuillon_Merp.h"

#include "market/KxQuillon_DataPool.h"
#include "platform/KxText.h"
#include "script/KxLua.h"

#include <cmath>
#include <limits>

KxQuillon_Merp::KxQuillon_Merp(KxQuillon_DataPool* pool)
    : quote(QSharedPointer<tMerpQuote>::create()), dataStates(kPeriodCount, DataNone),
      historyRevisions(kPeriodCount, 0), owner(pool)
{
    quote->receiveTime = QDateTime::currentDateTime();
}

bool KxQuillon_Merp::requestHistory(int period)
{
    if (!isValidPeriod(period))
        return false;
    const int state = dataStates.at(period);
    if (state != DataNone && state != DataBars)
        return false;
    if (!owner || !owner->hooks.sendHistoryRequest)
        return false;

    QString text;
    const auto series = bars.constFind(period);
    if (state == DataBars && series != bars.constEnd() && !series->isEmpty()) {
        // The 300 bars before the earliest one held.
        text = QStringLiteral("{\"cmdCode\":\"7002\",\"marketID\":%1,\"mpCode\":\"%2\",\"mpName\":\"mpName\","
                              "\"time\":\"%3\",\"EndTime\":\"%4\",\"Count\":\"300\"}\r\n\r\n")
                   .arg(QString::number(marketId), code, QLatin1String(periodNames[period]),
                        series->constFirst()->time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    } else {
        text = QStringLiteral("{\"cmdCode\":\"7002\",\"marketID\":%1,\"mpCode\":\"%2\",\"mpName\":\"mpName\","
                              "\"time\":\"%3\"}\r\n\r\n")
                   .arg(QString::number(marketId), code, QLatin1String(periodNames[period]));
    }
    if (!owner->hooks.sendHistoryRequest(KxText::toGbk(text)))
        return false;
    dataStates[period] = DataRequested;
    return true;
}

namespace {
int clampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}
} // namespace

int KxQuillon_Merp::pushHistoryList(lua_State* L, const tIntradayList& list, int count) const
{
    const int size = list.points.size();
    if (size == 0 || !lua_checkstack(L, 4))
        return 0;
    lua_newtable(L);
    const int from = count <= 0 ? size : qMax(0, size - count);
    int n = 0;
    for (int i = from; i < size; ++i) {
        const tIntradayPoint& point = *list.points.at(i);
        // Volume of this point alone; the previous point may lie before the
        // returned part. A fall of the cumulative volume means a new day.
        int delta = 0;
        if (i > 0) {
            delta = clampToInt(point.volume - list.points.at(i - 1)->volume);
            if (delta < 0)
                delta = clampToInt(point.volume);
        } else if (list.mergeSamePrice == 1 && point.firstPoint) {
            delta = clampToInt(point.volume);
        }
        lua_createtable(L, 4, 0);
        lua_pushnumber(L, double(point.time.toMSecsSinceEpoch()));
        lua_rawseti(L, -2, 1);
        lua_pushnumber(L, point.price);
        lua_rawseti(L, -2, 2);
        lua_pushinteger(L, delta);
        lua_rawseti(L, -2, 3);
        lua_pushnumber(L, point.change);
        lua_rawseti(L, -2, 4);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

namespace {

constexpr qint64 kJulian1970 = 2440588; // 1970-01-01

// Local-time offset of a whole local day, cached: converting every bar time
// through the C library's time zone code costs microseconds per bar. A day
// whose offset changes (a daylight-saving switch) is not cached. The cache
// holds years of distinct days, so a chart of day bars drawn again walks over
// days it has seen instead of evicting each one before its next use.
bool dayOffset(qint64 julianDay, int& offset)
{
    struct Slot
    {
        qint64 day = std::numeric_limits<qint64>::min();
        int offset = 0;
        bool steady = false;
    };
    constexpr quint64 kSlots = 2048;
    thread_local Slot cache[kSlots];
    Slot& slot = cache[quint64(julianDay) % kSlots];
    if (slot.day != julianDay) {
        const QDate date = QDate::fromJulianDay(julianDay);
        const int first = QDateTime(date, QTime(0, 0)).offsetFromUtc();
        const int last = QDateTime(date, QTime(23, 59, 59, 999)).offsetFromUtc();
        slot.day = julianDay;
        slot.offset = first;
        slot.steady = first == last;
    }
    offset = slot.offset;
    return slot.steady;
}

// Seconds since 1970 of local midnight of that day plus msecsOfDay.
qint64 localPartsToSecs(qint64 julianDay, qint64 msecsOfDay, const QDateTime& fallback)
{
    int offset = 0;
    if (!dayOffset(julianDay, offset))
        return fallback.toSecsSinceEpoch();
    return ((julianDay - kJulian1970) * 86400000 + msecsOfDay - qint64(offset) * 1000) / 1000;
}

qint64 baseSecs()
{
    // Bars are cut on the local-time grid counted from 1970-01-01 00:00 local.
    static const qint64 base =
        QDateTime::fromString(QStringLiteral("1970-01-01"), QStringLiteral("yyyy-MM-dd")).toSecsSinceEpoch();
    return base;
}

qint64 localMidnight(const QDate& day)
{
    // The date-time object is made only for a day whose offset changes: made
    // for every call, it was most of a new bar's cost (a time-zone lookup).
    int offset = 0;
    const qint64 julianDay = day.toJulianDay();
    if (dayOffset(julianDay, offset))
        return (julianDay - kJulian1970) * 86400 - offset;
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// The local date of the moment secs (whole seconds since 1970).
QDate localDate(qint64 secs)
{
    return localDateTime(secs).date();
}

// Opening slot (half hours) of the product's trading on that weekday; 0 without an entry.
qint64 openingSlot(const KxQuillon_Merp* m, int dayOfWeek)
{
    const auto entry = m->tradingTimes.constFind(dayOfWeek);
    return entry == m->tradingTimes.constEnd() ? 0 : entry->openSlot;
}

} // namespace

QDateTime localDateTime(qint64 secs)
{
    const auto floorDiv = [](qint64 a, qint64 b) {
        return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
    };
    // The day is found from the offset of the day met last, then checked.
    thread_local int lastOffset = 0;
    qint64 julianDay = floorDiv(secs + lastOffset, 86400) + kJulian1970;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int offset = 0;
        if (!dayOffset(julianDay, offset))
            break;
        const qint64 day = floorDiv(secs + offset, 86400) + kJulian1970;
        if (day == julianDay) {
            lastOffset = offset;
            return QDateTime::fromMSecsSinceEpoch(secs * 1000, Qt::OffsetFromUTC, offset);
        }
        julianDay = day;
    }
    return QDateTime::fromSecsSinceEpoch(secs);
}

qint64 localSecsSinceEpoch(const QDateTime& t)
{
    if (!t.isValid() || t.timeSpec() != Qt::LocalTime)
        return t.toSecsSinceEpoch();
    return localPartsToSecs(t.date().toJulianDay(), t.time().msecsSinceStartOfDay(), t);
}

qint64 barStartSeconds(const KxQuillon_Merp* m, const QDateTime& t, int period, bool openingShift)
{
    const qint64 secs = localSecsSinceEpoch(t);
    if (!m)
        return secs;
    const qint64 base = baseSecs();
    const qint64 minutes = (secs - base) / 60;
    const qint64 shift = openingShift ? openingSlot(m, t.date().dayOfWeek()) : 0;
    switch (period) {
    case PeriodM1:
    case PeriodS1:
        return base + minutes * 60;
    case PeriodM5:
        return base + (minutes / 5) * 300;
    case PeriodM15:
        return base + (minutes / 15) * 900;
    case PeriodM30:
        return base + (minutes / 30) * 1800;
    case PeriodH1:
        return base + (minutes / 60) * 3600;
    case PeriodH4:
        return base + (minutes / 240) * 14400;
    case PeriodD1:
        return base + ((minutes - 30 * shift) / 1440) * 86400;
    case PeriodW1: {
        const qint64 sunday = base + 3 * 86400; // 1970-01-04
        const qint64 sinceSunday = (secs - sunday) / 60;
        return sunday + ((sinceSunday - 30 * shift) / 10080) * 604800;
    }
    case PeriodMN: {
        const QDate day = localDate(secs - 1800 * shift);
        return localMidnight(QDate(day.year(), day.month(), 1));
    }
    default:
        return 0;
    }
}

tLiveBar liveBarSpan(const KxQuillon_Merp* m, const QDateTime& t, int period)
{
    tLiveBar span;
    span.start = barStartSeconds(m, t, period, true);
    const qint64 secs = localSecsSinceEpoch(t);
    // Far enough from the base that every division below works on positive
    // numbers, whatever the opening slot.
    if (!m || !isValidPeriod(period) || secs - baseSecs() < 40 * 86400)
        return span;
    static const qint64 kLengths[] = {60, 300, 900, 1800, 3600, 14400};
    if (period <= PeriodH4 || period == PeriodS1) {
        // Periods on the plain grid: the bar is the whole span.
        span.from = span.start;
        span.to = span.start + (period == PeriodS1 ? 60 : kLengths[period]);
        return span;
    }
    // A shifted bar holds the times from its start plus the opening slot on;
    // the slot is the one of t's weekday, so the span ends with t's day.
    const QDate day = t.date();
    const qint64 shift = 1800 * openingSlot(m, day.dayOfWeek());
    span.from = span.start + shift;
    if (period == PeriodD1) {
        span.to = span.from + 86400;
    } else if (period == PeriodW1) {
        span.to = span.from + 604800;
    } else {
        const QDate shifted = localDate(secs - shift);
        span.to = localMidnight(QDate(shifted.year(), shifted.month(), 1).addMonths(1)) + shift;
    }
    span.from = qMax(span.from, localMidnight(day));
    span.to = qMin(span.to, localMidnight(day.addDays(1)));
    if (secs < span.from || secs >= span.to)
        span.from = span.to = 0; // a day without a usable midnight: ask again next time
    return span;
}

QDateTime barStart(const KxQuillon_Merp* m, const QDateTime& t, int period, bool openingShift)
{
    if (!m)
        return t;
    if (!isValidPeriod(period))
        return QDateTime();
    return localDateTime(barStartSeconds(m, t, period, openingShift));
}

int barDistance(const KxQuillon_Merp* m, const QDateTime& a, const QDateTime& b, int period,
                bool openingShift)
{
    if (m && !isValidPeriod(period))
        return 0;
    const qint64 startA = barStartSeconds(m, a, period, openingShift);
    const qint64 startB = barStartSeconds(m, b, period, openingShift);
    // Differences of 32-bit times, as the scripts have always seen them.
    return int(qint32(quint32(startA) - quint32(startB)));
}
