// Quote application: one quote brings a product's intraday lists, current quote
// and the last bar of all ten periods up to date. A quote touches only the last
// point of each list and the last bar of each series (plus one append at most),
// so its cost does not grow with the series. The bounds of those last bars are
// kept too, so that most quotes compute no bar start at all.

#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_Merp.h"

#include <algorithm>
#include <cmath>

namespace {

bool flatBar(const tBarData& bar)
{
    const double high = bar.values[tBarData::High];
    const double low = bar.values[tBarData::Low];
    return std::fabs(high - low) <= 1e-12 * std::min(std::fabs(high), std::fabs(low));
}

// A week or month bar spans several trading days while a quote's volume runs
// over one: at the first quote of a new day the bar's volume so far (a history
// bar's earlier days, or the days live quotes brought) is set aside, and the
// day's running volume is added to it from then on.
void addDayVolume(tBarData& bar, qint64 tradingDay, qint32 dayVolume)
{
    if (bar.liveDay != tradingDay) {
        // A late quote of a day already folded in would count that day twice.
        if (tradingDay < bar.liveDay)
            return;
        bar.earlierVolume = bar.values[tBarData::Volume];
        bar.liveDay = tradingDay;
    }
    bar.values[tBarData::Volume] = bar.earlierVolume + dayVolume;
}

// Quote times of the usual range: seconds since 1970 up to the last the
// calendar holds. Others take the general conversion (which holds them at the
// calendar's ends) on every quote.
bool plainServerTime(qint64 serverSeconds)
{
    return serverSeconds >= 0 && serverSeconds <= kMaxServerSeconds;
}

// The server counts its UTC+8 wall clock as if it were UTC.
constexpr qint64 kServerClockAhead = 8 * 3600;

// The quote's time for the intraday lists. They only hand it on as
// milliseconds, so it is made in UTC: a local date-time asks the C library's
// time zone code on every quote.
QDateTime intradayTime(qint64 serverSeconds)
{
    if (!plainServerTime(serverSeconds))
        return serverTimeToDateTime(serverSeconds);
    return QDateTime::fromMSecsSinceEpoch((serverSeconds - kServerClockAhead) * 1000, Qt::UTC);
}

void updateBar(tBarData& bar, int period, float price, qint32 volume, qint64 tradingDay)
{
    bar.values[tBarData::Close] = price;
    if (period == PeriodW1 || period == PeriodMN)
        addDayVolume(bar, tradingDay, volume);
    else
        bar.values[tBarData::Volume] = volume;
    bar.values[tBarData::High] = qMax(float(bar.values[tBarData::High]), price);
    bar.values[tBarData::Low] = qMin(float(bar.values[tBarData::Low]), price);
}

} // namespace

void KxQuillon_Merp::updateIntraday(tIntradayList& list, const tQuoteBlock& q)
{
    updateIntraday(list, q, intradayTime(q.serverSeconds()));
}

void KxQuillon_Merp::updateIntraday(tIntradayList& list, const tQuoteBlock& q, const QDateTime& time)
{
    const double price = q.real(QuoteLastPrice);
    const double volume = q.integer(QuoteVolume);

    QList<tIntradayPoint*>& points = list.points;
    const bool wasEmpty = points.isEmpty();
    const QDateTime lastTime = wasEmpty ? QDateTime() : points.last()->time;
    if (!wasEmpty && points.last()->volume == volume)
        return;

    const double change = wasEmpty ? 0.0 : price - points.last()->price;
    const auto append = [&points](const tIntradayPoint& value) {
        // A full list hands its oldest point over to the new one.
        tIntradayPoint* point = nullptr;
        if (points.size() >= tIntradayList::kMaxPoints) {
            point = points.takeFirst();
            *point = value;
        } else {
            point = new tIntradayPoint(value);
        }
        points.append(point);
    };
    if (list.mergeSamePrice == 0) {
        append(tIntradayPoint{time, price, volume, change, false});
    } else {
        if (wasEmpty || points.last()->price != price)
            append(tIntradayPoint{time, price, volume, change, wasEmpty && volume == 0});
        tIntradayPoint* last = points.last();
        last->price = price;
        last->volume = volume;
        last->time = time;
    }
    // Points of one second keep their order 1 ms apart.
    tIntradayPoint* last = points.last();
    if (lastTime.isValid() && localSecsSinceEpoch(last->time) == localSecsSinceEpoch(lastTime))
        last->time = lastTime.addMSecs(1);
    while (points.size() > tIntradayList::kMaxPoints)
        delete points.takeFirst();
}

void KxQuillon_Merp::updatePrice(const tQuoteBlock& q)
{
    const qint64 serverSeconds = q.serverSeconds();
    const QDateTime pointTime = intradayTime(serverSeconds);
    updateIntraday(volumeStepList, q, pointTime);
    updateIntraday(priceRunList, q, pointTime);

    quote->block = q;
    // Kept in UTC: the same instant, without a time zone lookup per quote.
    quote->receiveTime = QDateTime::currentDateTimeUtc();
    if (owner) {
        const KxQuillon_Market* market = owner->marketOfMerp(this);
        if (market && market->type == 2 && !(quote->block.real(QuoteSecondPrice) > 0))
            quote->block.setReal(QuoteSecondPrice, q.real(QuoteLastPrice) + float(diff));
    }

    // Most quotes fall inside the last bar of every period: those cost
    // compares and stores against the kept bounds. The local date-time of the
    // quote is made only when a bar start must be computed.
    const bool plain = plainServerTime(serverSeconds);
    const qint64 secs = plain ? serverSeconds - kServerClockAhead : 0;
    QDateTime time;
    const auto quoteTime = [&time, serverSeconds]() -> const QDateTime& {
        if (time.isNull())
            time = serverTimeToDateTime(serverSeconds);
        return time;
    };
    const auto inLiveBar = [&](int period, const tBarSeries& series) {
        const tLiveBar& live = m_live[period];
        return plain && secs >= live.from && secs < live.to && !series.isEmpty() &&
               series.constLast() == live.bar;
    };

    // The time-sharing series holds one trading day only. A quote inside the
    // minute of its last bar is in that bar's trading day.
    auto sharing = bars.find(PeriodS1);
    if (sharing != bars.end() && !sharing->isEmpty() && !inLiveBar(PeriodS1, *sharing) &&
        barStartSeconds(this, quoteTime(), PeriodD1, true) !=
            barStartSeconds(this, sharing->constLast()->time, PeriodD1, true)) {
        sharing->clear();
        dataStates[PeriodS1] = DataNone;
    }

    const float price = q.real(QuoteLastPrice);
    const qint32 volume = q.integer(QuoteVolume);
    qint64 tradingDay = 0; // the day bar start, met before week and month
    for (int period = 0; period < kPeriodCount; ++period) {
        tBarSeries& series = bars[period];
        tLiveBar& live = m_live[period];
        if (inLiveBar(period, series)) {
            if (period == PeriodD1)
                tradingDay = live.start;
            updateBar(*live.bar, period, price, volume, tradingDay);
            continue;
        }
        live = liveBarSpan(this, quoteTime(), period);
        const qint64 start = live.start;
        if (period == PeriodD1)
            tradingDay = start;
        // Bar times are whole seconds (they all come from barStart).
        if (series.isEmpty() || localSecsSinceEpoch(series.constLast()->time) != start) {
            auto bar = QSharedPointer<tBarData>::create();
            bar->time = localDateTime(start);
            bar->values[tBarData::Open] = price;
            bar->values[tBarData::Close] = price;
            bar->values[tBarData::High] = price;
            bar->values[tBarData::Low] = price;
            bar->values[tBarData::Volume] = volume;
            if (period == PeriodW1 || period == PeriodMN)
                bar->liveDay = tradingDay;
            if (period == PeriodS1) {
                // The time-sharing line opens at the average price so far.
                bar->values[tBarData::Open] = volume == 0 ? 0.0 : double(q.real(QuoteTurnover)) / volume;
            } else if (!series.isEmpty() && flatBar(*series.constLast())) {
                // A bar that never moved carries no information for the chart.
                series.removeLast();
            }
            series.append(bar);
        } else {
            updateBar(*series.last(), period, price, volume, tradingDay);
        }
        live.bar = series.constLast();
        if (!plain)
            live.from = live.to = 0;
    }
    if (owner)
        emit owner->signal_PriceDataChanged(marketId, uuid());
}
