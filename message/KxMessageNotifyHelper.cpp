/*
 * Announces new messages and owns the windows that do it. A getter's signal makes one pop-up; a
 * click on it comes back through showItem(), which fills the single message window, made on first
 * use and then kept. Pop-ups leave the set from their own destructors through forgetPopup(),
 * except while m_clearing is up.
 */
#include "message/KxMessageNotifyHelper.h"

#include <QScopedValueRollback>

#include "message/ItemGetter.h"
#include "message/KxMessageForm.h"
#include "message/KxMessageNotifyRightBottomWidget.h"
#include "message/KxMessageNotifyWidget.h"

KxMessageNotifyHelper::KxMessageNotifyHelper(KxMessageForm* form) : QObject(form) {}

KxMessageNotifyHelper::~KxMessageNotifyHelper()
{
    // With the flag up, the pop-ups' destructors do not call back into m_popups while qDeleteAll()
    // runs.
    QScopedValueRollback<bool> clearing(m_clearing, true);
    delete m_window;
    m_window = nullptr;
    const QSet<KxMessageNotifyRightBottomWidget*> popups = m_popups;
    m_popups.clear();
    qDeleteAll(popups);
}

void KxMessageNotifyHelper::slot_FrontItemGetted(QList<int> ids)
{
    // The getter is known only through sender(), so a direct call that no getter's signal made
    // does nothing.
    auto* getter = qobject_cast<ItemGetter*>(sender());
    if (ids.isEmpty() || !getter)
        return;
    const KxMessageItemPtr item = getter->item(ids.first());
    if (!item)
        return;
    auto* popup = new KxMessageNotifyRightBottomWidget(this);
    popup->setItem(item);
    popup->show();
    m_popups.insert(popup);
}

void KxMessageNotifyHelper::showItem(const KxMessageItemPtr& item)
{
    if (!m_window)
        m_window = new KxMessageNotifyWidget;
    m_window->updateContent(item);
    raiseMessageWindow(m_window);
}

void KxMessageNotifyHelper::removeItem(const KxMessageItemPtr& item)
{
    const QSet<KxMessageNotifyRightBottomWidget*> popups = m_popups;
    for (KxMessageNotifyRightBottomWidget* popup : popups)
        if (popup->item() == item)
            popup->deleteLater();
}

void KxMessageNotifyHelper::clear()
{
    if (m_window)
        m_window->deleteLater();
    m_window = nullptr;
    QScopedValueRollback<bool> clearing(m_clearing, true);
    const QSet<KxMessageNotifyRightBottomWidget*> popups = m_popups;
    m_popups.clear();
    qDeleteAll(popups);
}

void KxMessageNotifyHelper::forgetPopup(KxMessageNotifyRightBottomWidget* popup)
{
    m_popups.remove(popup);
}
