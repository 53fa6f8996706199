#pragma once

#include <QWidget>

// The widget of the chart kind ("gw.meta"). It paints nothing itself: its
// script's onPaint does, and covers the whole widget (nothing is painted
// under it). It repaints when the data behind it changes.
class KxQuillonLua_GraphWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KxQuillonLua_GraphWidget(QWidget* parent = nullptr);

    int marketId() const { return m_marketId; }
    int merpUuid() const { return m_merpUuid; }
    void setMerp(int marketId, int merpUuid);

public slots:
    void slot_newPrice(int marketId, int merpUuid);

private:
    int m_marketId = -1;
    int m_merpUuid = -1;
};
