#pragma once

#include <QPair>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

#include "message/KxMessageItemData.h"
#include "message/Missivo.h"

class KxMessageNotifyHelper;
namespace Ui {
class KxMessageNotifyRightBottomWidget;
}

// Where a pop-up of this size slides from and to: from just below the work
// area's bottom edge up to 10 pixels above it, 10 pixels from its right edge.
// The work area's width and height are taken as coordinates, its offset is
// not added (on a screen whose work area does not start at 0,0 the pop-up is
// off by that offset).
MISSIVO_EXPORT QPair<QRect, QRect> popupSlide(const QRect& workArea, const QSize& size);

// The bottom-right pop-up announcing a new message: its title and "查看",
// which opens the message in the message window. Top-level, deletes itself.
class MISSIVO_EXPORT KxMessageNotifyRightBottomWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KxMessageNotifyRightBottomWidget(KxMessageNotifyHelper* helper);
    ~KxMessageNotifyRightBottomWidget() override;

    void setItem(const KxMessageItemPtr& item);
    KxMessageItemPtr item() const { return m_item; }

public slots:
    void slot_LinkClicked();

private:
    std::unique_ptr<Ui::KxMessageNotifyRightBottomWidget> ui;
    QPointer<KxMessageNotifyHelper> m_helper;
    KxMessageItemPtr m_item;
};
