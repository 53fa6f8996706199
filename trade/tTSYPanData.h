#pragma once

#include <QSet>

// Second base of every trading data panel (the first is QWidget): whether the
// panel's data is current, the session of its last request and the pushes
// that make it stale. The registry of live panels lets one push mark them all
// stale and reload at once the ones on the current tabs; the others reload
// when next shown. GUI thread only.
class tTSYPanData
{
public:
    // Bits of `pushMask`: the order push and the deal push.
    enum PushBit { OrderPush = 1, DealPush = 2 };

    explicit tTSYPanData(int pushMask);
    virtual ~tTSYPanData();
    tTSYPanData(const tTSYPanData&) = delete;
    tTSYPanData& operator=(const tTSYPanData&) = delete;

    // Does nothing while `loaded`; otherwise sends the panel's load request
    // and keeps its session. The answer sets `loaded` when it succeeds.
    virtual void requestData() = 0;

    // Marks the panels whose mask shares a bit with `mask` stale, then asks
    // the current tab of each of the trading area's two tab widgets to load
    // (the hidden page's too; a loaded one does nothing).
    static void refreshAll(int mask);

    // Every live panel; owns nothing.
    static QSet<tTSYPanData*> allPanels;

    // Empties what the panel shows of its answers (rows, page, figures) back
    // to how it looked before its first load. Sends nothing.
    virtual void clearShownData() {}

    // When the data on show came over an earlier login's link, it belongs to
    // that login's member: it is cleared, so that neither a reload still
    // running nor a failed one leaves it on screen. True when it was.
    bool dropEarlierLoginData();

    bool loaded = false;
    int session = 0;
    int pushMask = 0;
    // The session of the answer whose data is on show; 0 while none is.
    int shownSession = 0;
};
