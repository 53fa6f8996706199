#pragma once

#include <QList>
#include <QObject>
#include <QSet>

#include "message/KxMessageItemData.h"
#include "message/Missivo.h"

class KxMessageForm;
class KxMessageNotifyRightBottomWidget;
class KxMessageNotifyWidget;

// The form's announcer of new messages: one pop-up in the screen's
// bottom-right corner per newest page that brought new messages, and the one
// message window that "查看" opens. Pop-ups live until clicked or cleared.
class MISSIVO_EXPORT KxMessageNotifyHelper : public QObject
{
    Q_OBJECT
public:
    explicit KxMessageNotifyHelper(KxMessageForm* form);
    ~KxMessageNotifyHelper() override;

    // The message window, null until a message was shown in it.
    KxMessageNotifyWidget* window() const { return m_window; }
    void showItem(const KxMessageItemPtr& item);
    // Closes (later) the pop-ups of this very record.
    void removeItem(const KxMessageItemPtr& item);
    // Deletes the window later and every pop-up now.
    void clear();

    QList<KxMessageNotifyRightBottomWidget*> popups() const { return m_popups.values(); }
    bool isClearing() const { return m_clearing; }
    // A pop-up that goes away on its own leaves the set.
    void forgetPopup(KxMessageNotifyRightBottomWidget* popup);

public slots:
    // From a category's getter: ids new on its newest page, in page order.
    void slot_FrontItemGetted(QList<int> ids);

private:
    QSet<KxMessageNotifyRightBottomWidget*> m_popups;
    KxMessageNotifyWidget* m_window = nullptr;
    bool m_clearing = false;
};
