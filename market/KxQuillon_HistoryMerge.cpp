// History answers merged into a product's series.

#include "market/KxQuillon_DataPool.h"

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

    ++merp->historyRevisions[period];
    if (answer.isEmpty()) {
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
