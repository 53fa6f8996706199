#include "script/KxQuillonLua_GraphWidget.h"

#include "market/KxQuillon_DataPool.h"
#include "net/KxQuillon_DataManager.h"

KxQuillonLua_GraphWidget::KxQuillonLua_GraphWidget(QWidget* parent) : QWidget(parent)
{
    // The chart script paints every pixel of its chart (its kept picture), so
    // the window behind is not filled first at each repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // update() only marks the widget dirty, so a burst of quotes within one
    // pass of the event loop gives one repaint.
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance()) {
        connect(pool, &KxQuillon_DataPool::signal_GraphDataChanged, this, qOverload<>(&QWidget::update));
        connect(pool, &KxQuillon_DataPool::signal_PriceDataChanged, this,
                &KxQuillonLua_GraphWidget::slot_newPrice);
    }
    if (KxQuillon_DataManager* manager = KxQuillon_DataManager::instance())
        connect(manager, &KxQuillon_DataManager::signal_ConnectionStateChange, this,
                qOverload<>(&QWidget::update));
}

void KxQuillonLua_GraphWidget::setMerp(int marketId, int merpUuid)
{
    m_marketId = marketId;
    m_merpUuid = merpUuid;
}

void KxQuillonLua_GraphWidget::slot_newPrice(int marketId, int merpUuid)
{
    // Unbound (-1, -1) matches no product.
    if (m_merpUuid != -1 && marketId == m_marketId && merpUuid == m_merpUuid)
        update();
}
