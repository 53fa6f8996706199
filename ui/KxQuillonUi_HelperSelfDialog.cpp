/*
 * Dresses the target from outside: the constructor adds the close button, style sheet and mover
 * and replaces the window flags, while the event filter draws the frame on Paint and keeps the
 * button in the top right corner on Resize. The filter consumes neither event, so the target's own
 * paintEvent still runs afterwards, on top of the frame.
 */
#include "ui/KxQuillonUi_HelperSelfDialog.h"

#include <QDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include "ui/KxQuillonUi_HelperMover.h"
#include "ui/KxStyleSheet.h"

KxQuillonUi_HelperSelfDialog::KxQuillonUi_HelperSelfDialog(QWidget* target)
    : QObject(target), m_target(target)
{
    m_header.load(":/res/head_bg.png");
    m_title.load(":/selfconf/title.png");
    target->installEventFilter(this);

    m_closeBtn = new QPushButton(target);
    m_closeBtn->setFixedSize(QPixmap(":/res/sd_close_n.png").size());
    m_closeBtn->setFocusPolicy(Qt::NoFocus);
    m_closeBtn->setFlat(true);
    m_closeBtn->setObjectName("mCloseBtn");
    // A widget's own sheet wins over an inherited one, so these pictures hold against conflicting
    // button rules in the sheet set on the target.
    m_closeBtn->setStyleSheet(
        "QPushButton#mCloseBtn{border-image:url(:/res/sd_close_n.png);}"
        "QPushButton#mCloseBtn:pressed{border-image:url(:/res/sd_close_p.png);}"
        "QPushButton#mCloseBtn:hover:!pressed{border-image:url(:/res/sd_close_h.png);}");

    KxStyleSheet::apply(target, ":/res/selfdialog.qss");

    connect(m_closeBtn, &QPushButton::clicked, target, &QWidget::close);
    // The drag band is as high as the header picture; a height of 0 would make the whole target
    // drag.
    new KxQuillonUi_HelperMover(target, m_header.height());

    if (qobject_cast<QDialog*>(target))
        target->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    else
        target->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
}

bool KxQuillonUi_HelperSelfDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        if (event->type() == QEvent::Paint) {
            QPainter painter(m_target);
            const int w = m_target->width();
            const int h = m_target->height();
            const int headerHeight = m_header.height();
            painter.drawPixmap(QRect(0, 0, w, headerHeight), m_header);
            painter.drawPixmap(0, 1, m_title);
            // The gradient spans the full height, not just the body: below a 30 pixel header in a
            // 300 pixel window it starts a tenth of the way to grey.
            QLinearGradient gradient(0, 0, 0, h);
            gradient.setColorAt(0, Qt::white);
            gradient.setColorAt(1, QColor(202, 202, 202));
            painter.fillRect(QRect(QPoint(0, headerHeight), QPoint(w - 1, h - 1)), gradient);
            painter.setPen(Qt::black);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(0, 0, w - 1, h - 1);
        } else if (event->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            m_closeBtn->move(size.width() - m_closeBtn->width(), 0);
        }
    }
    return QObject::eventFilter(watched, event);
}
