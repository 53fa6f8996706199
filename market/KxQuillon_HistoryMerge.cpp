// History answers merged into a product's series.

#include "market/KxQuillon_DataPool.h"

namespace {

bool sameBar(const tBarData& a, const tBarData& b)
{
    return std::equal(a.values, a.values + 5, b.values) && a.time == b.time && a.liveDay == b.liveDay &&
           a.earlierVolume == b.earlierVolume;
}

// True when an answer replacing the held bars before keepFrom leaves the
// series as it was, the newest bar's values aside (its time the same). Charts
// keep what they read of a series until its revision moves; answers often
// repeat the bars held (a request sent again after a lost link, a period
// asked for again), and a change of the newest bar alone reaches a chart like
// a quote's.
bool keepsBarsButNewest(const tBarSeries& held, const tBarSeries& answer, int keepFrom)
{
    const int n = held.size();
    if (answer.size() != keepFrom || n == 0)
        return false;
    const int compared = keepFrom == n ? n - 1 : keepFrom; // the newest: its time only
    for (int i = 0; i < compared; ++i) {
        if (!sameBar(*held.at(i), *answer.at(i)))
            return false;
    }
    return keepFrom < n || held.at(n - 1)->time == answer.at(n - 1)->time;
}

} // namespace

void KxQuillon_DataPool::applyGraphData(KxQuillon_Merp* merp, int period, tBarSeries& answer)
{
    if (!merp || !isValidPeriod(period))
        return;
    // History bars are dated on the plain grid; only live quotes use the
    // trading day's opening slot. The server's bars lie on it already: only a
    // bar off the grid gets a new time.
    for (const QSharedPointer<tBarData>& bar : qAsConst(answer)) {
        const qint64 start = barStartSeconds(merp, bar->time, period, false);
        if (start != localSecsSinceEpoch(bar->time) || bar->time.time().msec() != 0)
            bar->time = localDateTime(start);
    }

    if (answer.isEmpty()) {
        ++merp->historyRevisions[period];
        merp->dataStates[period] = DataEmpty;
        emit signal_GraphDataChanged();
        return;
    }
    merp->dataStates[period] = DataBars;

    // The answer covers everything up to its last bar: held bars up to it are
    // replaced, newer ones (live bars) stay after it. One pass over the held
    // bars and one new array; the held bars move over. The series object is
    // kept, so iterators on it stay bound to it.
    tBarSeries& held = merp->bars[period];
    const qint64 last = localSecsSinceEpoch(answer.constLast()->time);
    int keepFrom = held.size();
    for (int i = 0; i < held.size(); ++i) {
        if (localSecsSinceEpoch(held.at(i)->time) > last) {
            keepFrom = i;
            break;
        }
    }
    if (!keepsBarsButNewest(held, answer, keepFrom))
        ++merp->historyRevisions[period];
    tBarSeries merged;
    merged.reserve(answer.size() + held.size() - keepFrom);
    merged += answer;
    QSharedPointer<tBarData>* kept = held.data(); // unshared: a series is never copied
    for (int i = keepFrom; i < held.size(); ++i)
        merged.append(std::move(kept[i]));
    held = std::move(merged);
    emit signal_GraphDataChanged();
}

void KxQuillon_DataPool::resetPendingRequests()
{
    for (const QSharedPointer<KxQuillon_Market>& market : qAsConst(markets)) {
        for (const QSharedPointer<KxQuillon_Merp>& merp : qAsConst(market->products)) {
            for (int& state : merp->dataStates) {
                if (state == DataRequested)
                    state = DataNone;
            }
        }
    }
}
