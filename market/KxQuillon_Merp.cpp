#include "market/KxQuillon_Merp.h"

#include "market/KxQuillon_DataPool.h"
#include "platform/KxText.h"
#include "script/KxLua.h"

#include <cmath>
#include <limits>

KxQuillon_Merp::KxQuillon_Merp(KxQuillon_DataPool* pool)
    : quote(QSharedPointer<tMerpQuote>::create()), dataStates(kPeriodCount, DataNone), owner(pool)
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

QDateTime barStart(const KxQuillon_Merp* m, const QDateTime& t, int period, bool openingShift)
{
    // Bars are cut on the local-time grid counted from 1970-01-01 00:00 local.
    static const QDateTime base =
        QDateTime::fromString(QStringLiteral("1970-01-01"), QStringLiteral("yyyy-MM-dd"));
    if (!m)
        return t;
    const qint64 minutes = base.secsTo(t) / 60;
    qint64 shift = 0;
    if (openingShift) {
        const auto entry = m->tradingTimes.constFind(t.date().dayOfWeek());
        if (entry != m->tradingTimes.constEnd())
            shift = entry->openSlot;
    }
    switch (period) {
    case PeriodM1:
    case PeriodS1:
        return base.addMSecs(minutes * 60000);
    case PeriodM5:
        return base.addMSecs((minutes / 5) * 300000);
    case PeriodM15:
        return base.addMSecs((minutes / 15) * 900000);
    case PeriodM30:
        return base.addMSecs((minutes / 30) * 1800000);
    case PeriodH1:
        return base.addMSecs((minutes / 60) * 3600000);
    case PeriodH4:
        return base.addMSecs((minutes / 240) * 14400000);
    case PeriodD1:
        return base.addMSecs(((minutes - 30 * shift) / 1440) * 86400000);
    case PeriodW1: {
        static const QDateTime sunday = base.addDays(3); // 1970-01-04
        const qint64 sinceSunday = sunday.secsTo(t) / 60;
        return sunday.addMSecs(((sinceSunday - 30 * shift) / 10080) * 604800000);
    }
    case PeriodMN: {
        const QDate day = t.addSecs(-1800 * shift).date();
        return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0));
    }
    default:
        return QDateTime();
    }
}

int barDistance(const KxQuillon_Merp* m, const QDateTime& a, const QDateTime& b, int period,
                bool openingShift)
{
    const QDateTime startA = barStart(m, a, period, openingShift);
    const QDateTime startB = barStart(m, b, period, openingShift);
    if (!startA.isValid() || !startB.isValid())
        return 0;
    return int(qint32(quint32(startA.toSecsSinceEpoch()) - quint32(startB.toSecsSinceEpoch())));
}
