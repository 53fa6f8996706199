// History answers merged into a product's series.

#include "market/KxQuillon_DataPool.h"

void KxQuillon_DataPool::applyGraphData(KxQuillon_Merp* merp, int period, tBarSeries& answer)
{
    if (!merp || !isValidPeriod(period))
        return;
    // History bars are dated on the plain grid; only live quotes use the
    // trading day's opening slot.
    for (const QSharedPointer<tBarData>& bar : qAsConst(answer))
        bar->time = barStart(merp, bar->time, period, false);

    if (answer.isEmpty()) {
        merp->dataStates[period] = DataEmpty;
        emit signal_GraphDataChanged();
        return;
    }
    merp->dataStates[period] = DataBars;

    // The answer covers everything up to its last bar: held bars up to it are
    // replaced, newer ones (live bars) stay after it. The series object is
    // kept, so iterators on it stay bound to it.
    tBarSeries& held = merp->bars[period];
    const qint64 last = answer.constLast()->time.toMSecsSinceEpoch();
    int keepFrom = held.size();
    for (int i = 0; i < held.size(); ++i) {
        if (held.at(i)->time.toMSecsSinceEpoch() > last) {
            keepFrom = i;
            break;
        }
    }
    tBarSeries merged;
    merged.reserve(answer.size() + held.size() - keepFrom);
    merged += answer;
    for (int i = keepFrom; i < held.size(); ++i)
        merged.append(held.at(i));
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
