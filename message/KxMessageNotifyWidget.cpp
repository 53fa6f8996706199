// The message window. It is frameless, so it resizes itself from its edges:
// the hit-test codes say which edges a press grabbed.
#include "message/KxMessageNotifyWidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "message/ItemGetter.h"
#include "message/KxMessageForm.h"
#include "message/KxMessageWidget.h"
#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui/QProgressIndicator.h"
#include "ui_KxMessageNotifyWidget.h"

namespace {

enum HitCode {
    HitNowhere = -1,
    HitClient = 1,
    HitLeft = 10,
    HitRight = 11,
    HitTop = 12,
    HitTopLeft = 13,
    HitTopRight = 14,
    HitBottom = 15,
    HitBottomLeft = 16,
    HitBottomRight = 17,
};

} // namespace

int hitTestCode(const QPoint& p, const QSize& size, bool maximized)
{
    const int w = size.width();
    const int h = size.height();
    if (maximized || (p.x() >= 4 && p.y() >= 4 && p.x() <= w - 5 && p.y() <= h - 5))
        return HitClient;
    const int edges = (qAbs(p.y() - (h - 1)) <= 3 ? 1 : 0) | (qAbs(p.x() - (w - 1)) <= 3 ? 2 : 0) |
                      (qAbs(p.y()) <= 3 ? 4 : 0) | (qAbs(p.x()) <= 3 ? 8 : 0);
    static const int codes[16] = {HitClient,   HitBottom,  HitRight,   HitBottomRight, HitTop,     HitNowhere,
                                  HitTopRight, HitNowhere, HitLeft,    HitBottomLeft,  HitNowhere, HitNowhere,
                                  HitTopLeft,  HitNowhere, HitNowhere, HitNowhere};
    return codes[edges];
}

std::optional<QRect> maximizedRect(const QRect& screen, const QRect& workArea)
{
    if (workArea == screen)
        return std::nullopt;
    return QRect(workArea.topLeft() - screen.topLeft(), workArea.size());
}

void raiseMessageWindow(QWidget* window)
{
    if (!window)
        return;
    window->show();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

KxMessageNotifyWidget::KxMessageNotifyWidget() : ui(std::make_unique<Ui::KxMessageNotifyWidget>())
{
    ui->setupUi(this);
    ui->content->setTextFormat(Qt::AutoText);
    ui->content->setOpenExternalLinks(false);
    new KxQuillonUi_HelperSelfDialog(this);
    setMouseTracking(true);
}

KxMessageNotifyWidget::~KxMessageNotifyWidget() = default;

void KxMessageNotifyWidget::updateContent(const KxMessageItemPtr& item)
{
    bool changed = false;
    if (item && item != m_current) {
        m_current = item;
        changed = true;
    }
    if (!m_current) {
        setNaviBtnState();
        return;
    }
    int status = m_current->status;
    if (item && m_current->panel)
        status = m_current->panel->getter()->fetchContent(m_current->id);
    ui->title->setText(m_current->title);
    ui->time->setText(m_current->dt.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    switch (status) {
    case KxMessageItemData::Failed:
        setWaitingState(false);
        ui->content->setText(QStringLiteral("文件验证错误"));
        break;
    case KxMessageItemData::Downloading:
        setWaitingState(true);
        break;
    case KxMessageItemData::Ready:
        if (changed || m_spinner) {
            QString text;
            if (readMessageContent(m_current->localFile, &text))
                ui->content->setText(text);
            setWaitingState(false);
        }
        break;
    default:
        break;
    }
    setNaviBtnState();
}

void KxMessageNotifyWidget::setWaitingState(bool waiting)
{
    const bool started = waiting && !m_spinner;
    setLabelWaiting(ui->content, m_spinner, waiting);
    if (started) {
        ui->title->clear();
        ui->time->clear();
    }
}

void KxMessageNotifyWidget::setNaviBtnState()
{
    const KxMessageWidget* panel = m_current ? m_current->panel.data() : nullptr;
    if (!panel || panel->getter()->items().isEmpty()) {
        ui->btn_prev->setEnabled(false);
        ui->btn_next->setEnabled(false);
        return;
    }
    const QMap<int, KxMessageItemPtr>& items = panel->getter()->items();
    if (!items.contains(m_current->id)) {
        ui->btn_prev->setEnabled(true);
        ui->btn_next->setEnabled(true);
        return;
    }
    ui->btn_prev->setEnabled(items.firstKey() != m_current->id);
    ui->btn_next->setEnabled(items.lastKey() != m_current->id);
}

void KxMessageNotifyWidget::step(bool older)
{
    const KxMessageWidget* panel = m_current ? m_current->panel.data() : nullptr;
    if (!panel)
        return;
    const QMap<int, KxMessageItemPtr>& items = panel->getter()->items();
    if (items.isEmpty())
        return;
    KxMessageItemPtr target;
    if (!items.contains(m_current->id)) {
        // The shown message was withdrawn: "下一篇" starts from the oldest,
        // "上一篇" from the newest.
        target = older ? items.last() : items.first();
    } else if (older) {
        auto it = items.find(m_current->id);
        if (it != items.begin())
            target = (--it).value();
    } else {
        const auto it = items.upperBound(m_current->id);
        if (it != items.end())
            target = it.value();
    }
    if (target)
        updateContent(target);
    else
        setNaviBtnState();
}

void KxMessageNotifyWidget::on_btn_prev_clicked()
{
    step(true);
}

void KxMessageNotifyWidget::on_btn_next_clicked()
{
    step(false);
}

void KxMessageNotifyWidget::closeEvent(QCloseEvent* event)
{
    hide();
    event->ignore();
}

void KxMessageNotifyWidget::mousePressEvent(QMouseEvent* event)
{
    m_resizeCode = hitTestCode(event->pos(), size(), isMaximized());
    m_pressGlobal = event->globalPos();
    m_pressGeometry = geometry();
    QWidget::mousePressEvent(event);
}

void KxMessageNotifyWidget::mouseMoveEvent(QMouseEvent* event)
{
    const bool dragging = event->buttons() & Qt::LeftButton;
    const int code = dragging ? m_resizeCode : hitTestCode(event->pos(), size(), isMaximized());
    if (!dragging) {
        switch (code) {
        case HitLeft:
        case HitRight:
            setCursor(Qt::SizeHorCursor);
            break;
        case HitTop:
        case HitBottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case HitTopLeft:
        case HitBottomRight:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case HitTopRight:
        case HitBottomLeft:
            setCursor(Qt::SizeBDiagCursor);
            break;
        default:
            unsetCursor();
        }
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (code == HitClient || code == HitNowhere) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint d = event->globalPos() - m_pressGlobal;
    QRect g = m_pressGeometry;
    if (code == HitLeft || code == HitTopLeft || code == HitBottomLeft)
        g.setLeft(qMin(g.left() + d.x(), g.right() - minimumWidth()));
    if (code == HitRight || code == HitTopRight || code == HitBottomRight)
        g.setRight(g.right() + d.x());
    if (code == HitTop || code == HitTopLeft || code == HitTopRight)
        g.setTop(qMin(g.top() + d.y(), g.bottom() - minimumHeight()));
    if (code == HitBottom || code == HitBottomLeft || code == HitBottomRight)
        g.setBottom(g.bottom() + d.y());
    setGeometry(g);
}

void KxMessageNotifyWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_resizeCode = HitClient;
    QWidget::mouseReleaseEvent(event);
}
