#include "trade/tTSYPanData.h"

#include <QList>
#include <QTabWidget>

#include "trade/KxQuillonTessaryUi.h"

QSet<tTSYPanData*> tTSYPanData::allPanels;

tTSYPanData::tTSYPanData(int mask) : pushMask(mask)
{
    allPanels.insert(this);
}

tTSYPanData::~tTSYPanData()
{
    allPanels.remove(this);
}

bool tTSYPanData::dropEarlierLoginData()
{
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    if (shownSession == 0 || !trading || trading->sentOnCurrentLink(shownSession))
        return false;
    shownSession = 0;
    clearShownData();
    return true;
}

void tTSYPanData::refreshAll(int mask)
{
    // A panel's load may run a nested event loop (an information box) in
    // which other panels are destroyed: walk a copy and skip every entry that
    // has left the registry since.
    const QList<tTSYPanData*> snapshot = allPanels.values();
    for (tTSYPanData* panel : snapshot) {
        if (!allPanels.contains(panel))
            continue;
        if (mask & panel->pushMask)
            panel->loaded = false;
        KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
        auto* widget = dynamic_cast<QWidget*>(panel);
        if (!trading || !widget)
            continue;
        if (widget == trading->tabWidget()->currentWidget() ||
            widget == trading->tabWidget_2()->currentWidget())
            panel->requestData();
    }
}
