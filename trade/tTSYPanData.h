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

    bool loaded = false;
    int session = 0;
    int pushMask = 0;
};
