#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "trade/tTSYPanData.h"

// A trading data panel that only notes its loads: tests put it on the
// trading area's tabs and watch which panels go stale and which reload.
class FakePanel : public QWidget, public tTSYPanData
{
public:
    explicit FakePanel(const QString& name, QStringList* log, int mask = 3) : tTSYPanData(mask), m_log(log)
    {
        setObjectName(name);
    }

    void requestData() override
    {
        if (onRequest)
            onRequest();
        if (loaded)
            return;
        if (m_log)
            m_log->append(objectName());
        loaded = true;
    }

    std::function<void()> onRequest;

private:
    QStringList* m_log;
};
