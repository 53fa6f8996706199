/*
 * Slides a pop-up for one message up from the bottom of the first screen and passes a click on to
 * the helper. The constructor lays out and animates the widget; setItem() gives it the record,
 * without which a click merely removes it. The destructor takes it out of the helper's set, unless
 * the helper is emptying that set itself.
 */
#include "message/KxMessageNotifyRightBottomWidget.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>

#include "message/ItemGetter.h"
#include "message/KxMessageNotifyHelper.h"
#include "message/KxMessageWidget.h"
#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui_KxMessageNotifyRightBottomWidget.h"

QPair<QRect, QRect> popupSlide(const QRect& workArea, const QSize& size)
{
    // A 300 by 200 pop-up on a 1920 by 1040 work area starts at 1610,1040 and ends at 1610,830.
    const int x = workArea.width() - size.width() - 10;
    return {QRect(QPoint(x, workArea.height()), size),
            QRect(QPoint(x, workArea.height() - size.height() - 10), size)};
}

KxMessageNotifyRightBottomWidget::KxMessageNotifyRightBottomWidget(KxMessageNotifyHelper* helper)
    : QWidget(nullptr), ui(std::make_unique<Ui::KxMessageNotifyRightBottomWidget>()), m_helper(helper)
{
    ui->setupUi(this);
    connect(ui->content, &QLabel::linkActivated, this, &KxMessageNotifyRightBottomWidget::slot_LinkClicked);
    connect(ui->btn_view, &QPushButton::clicked, this, &KxMessageNotifyRightBottomWidget::slot_LinkClicked);

    QScreen* screen = QGuiApplication::screens().value(0);
    const QRect workArea = screen ? screen->availableGeometry() : QRect();
    const QPair<QRect, QRect> slide = popupSlide(workArea, size());
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(1000);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setStartValue(slide.first);
    animation->setEndValue(slide.second);
    connect(animation, &QPropertyAnimation::finished, animation, &QObject::deleteLater);
    animation->start();

    setAttribute(Qt::WA_DeleteOnClose);
    new KxQuillonUi_HelperSelfDialog(this);
    // After the helper, whose flags these replace.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->content->hide();
}

KxMessageNotifyRightBottomWidget::~KxMessageNotifyRightBottomWidget()
{
    if (m_helper && !m_helper->isClearing())
        m_helper->forgetPopup(this);
}

void KxMessageNotifyRightBottomWidget::setItem(const KxMessageItemPtr& item)
{
    m_item = item;
    if (!item)
        return;
    // The short message enters HTML: escaped, so it stays the server's text.
    ui->content->setText(QStringLiteral("<a href=\"notify\">%1</a>").arg(item->shortmsg.toHtmlEscaped()));
    ui->title->setText(item->title);
}

void KxMessageNotifyRightBottomWidget::slot_LinkClicked()
{
    qDebug() << "KxMessageNotifyRightBottomWidget::slot_LinkClicked";
    if (m_item && m_item->panel && m_helper) {
        // Looked up again by id: if the getter no longer holds the message, no window opens and
        // the pop-up just goes.
        if (const KxMessageItemPtr found = m_item->panel->getter()->item(m_item->id))
            m_helper->showItem(found);
    }
    // Deferred because this slot runs inside a signal of the pop-up's own child, which must
    // outlive the emission.
    deleteLater();
}
