// Quote application: one quote brings a product's intraday lists, current quote
// and the last bar of all ten periods up to date. A quote touches only the last
// point of each list and the last bar of each series (plus one append at most),
// so its cost does not grow with the series.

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

} // namespace

void KxQuillon_Merp::updateIntraday(tIntradayList& list, const tQuoteBlock& q)
{
    updateIntraday(list, q, serverTimeToDateTime(q.serverSeconds()));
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
    if (list.mergeSamePrice == 0) {
        points.append(new tIntradayPoint{time, price, volume, change, false});
    } else {
        if (wasEmpty || points.last()->price != price)
            points.append(new tIntradayPoint{time, price, volume, change, wasEmpty && volume == 0});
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
    const QDateTime time = serverTimeToDateTime(q.serverSeconds());
    updateIntraday(volumeStepList, q, time);
    updateIntraday(priceRunList, q, time);

    quote->block = q;
    quote->receiveTime = QDateTime::currentDateTime();
    if (owner) {
        const KxQuillon_Market* market = owner->marketOfMerp(this);
        if (market && market->type == 2 && !(quote->block.real(QuoteSecondPrice) > 0))
            quote->block.setReal(QuoteSecondPrice, q.real(QuoteLastPrice) + float(diff));
    }

    // Bar starts are compared in seconds: making a local date-time asks the
    // C library's time zone code, several times per quote otherwise. Bar
    // times are whole seconds (they all come from barStart).
    // The time-sharing series holds one trading day only.
    auto sharing = bars.find(PeriodS1);
    if (sharing != bars.end() && !sharing->isEmpty() &&
        barStartSeconds(this, time, PeriodD1, true) !=
            barStartSeconds(this, sharing->constLast()->time, PeriodD1, true)) {
        sharing->clear();
        dataStates[PeriodS1] = DataNone;
    }

    const float price = q.real(QuoteLastPrice);
    const qint32 volume = q.integer(QuoteVolume);
    qint64 tradingDay = 0; // the day bar start, met before week and month
    for (int period = 0; period < kPeriodCount; ++period) {
        tBarSeries& series = bars[period];
        const qint64 start = barStartSeconds(this, time, period, true);
        if (period == PeriodD1)
            tradingDay = start;
        if (series.isEmpty() || localSecsSinceEpoch(series.constLast()->time) != start) {
            auto bar = QSharedPointer<tBarData>::create();
            bar->time = QDateTime::fromSecsSinceEpoch(start);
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
            tBarData& bar = *series.last();
            bar.values[tBarData::Close] = price;
            if (period == PeriodW1 || period == PeriodMN)
                addDayVolume(bar, tradingDay, volume);
            else
                bar.values[tBarData::Volume] = volume;
            bar.values[tBarData::High] = qMax(float(bar.values[tBarData::High]), price);
            bar.values[tBarData::Low] = qMin(float(bar.values[tBarData::Low]), price);
        }
    }
    if (owner)
        emit owner->signal_PriceDataChanged(marketId, uuid());
}
