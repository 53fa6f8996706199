// The message window. It is frameless, so it resizes itself from its edges:
// the hit-test codes say which edges a press grabbed. The edges are strips of
// their own above the content, so the scroll area, which reaches to within a
// pixel of the window's border, does not swallow the presses there.
#include "message/KxMessageNotifyWidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "message/ItemGetter.h"
#include "message/KxMessageContent.h"
#include "message/KxMessageForm.h"
#include "message/KxMessageWidget.h"
#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui/QProgressIndicator.h"
#include "ui_KxMessageNotifyWidget.h"

namespace {

// Codes that hitTestCode() returns as plain int. HitClient means no edge is grabbed and is also
// the resting value of a strip; HitNowhere stands for opposite edges hit at once. Neither starts a
// resize.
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

Qt::CursorShape cursorOf(int code)
{
    switch (code) {
    case HitLeft:
    case HitRight:
        return Qt::SizeHorCursor;
    case HitTop:
    case HitBottom:
        return Qt::SizeVerCursor;
    case HitTopLeft:
    case HitBottomRight:
        return Qt::SizeFDiagCursor;
    case HitTopRight:
    case HitBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The geometry after the pointer moved by delta from a press that grabbed the
// edges of code; the grabbed edge stops where the window would become smaller
// than its minimum.
QRect resized(const QRect& from, int code, const QPoint& delta, const QSize& minimum)
{
    // With left 100, right 499 and a minimum width of 300, dragging the left edge by 150 asks for
    // 250 but stops at 199. Without the stop the right edge would be pushed along once the minimum
    // is reached.
    QRect g = from;
    if (code == HitLeft || code == HitTopLeft || code == HitBottomLeft)
        g.setLeft(qMin(g.left() + delta.x(), g.right() - minimum.width()));
    // No stop is needed here: the left edge stays put, and QWidget::setGeometry() itself holds the
    // size to the minimum.
    if (code == HitRight || code == HitTopRight || code == HitBottomRight)
        g.setRight(g.right() + delta.x());
    if (code == HitTop || code == HitTopLeft || code == HitTopRight)
        g.setTop(qMin(g.top() + delta.y(), g.bottom() - minimum.height()));
    if (code == HitBottom || code == HitBottomLeft || code == HitBottomRight)
        g.setBottom(g.bottom() + delta.y());
    return g;
}

// One strip along an edge of the window. A press it takes never reaches the
// window, so the window's drag helper stays still while the edge resizes.
class EdgeStrip : public QWidget
{
public:
    // Mouse tracking delivers moves with no button down, which mouseMoveEvent() needs to change
    // the cursor on hovering.
    explicit EdgeStrip(QWidget* window) : QWidget(window), m_window(window) { setMouseTracking(true); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_code = codeAt(event->pos());
        // A press that starts no resize is ignored, so Qt passes it on to the window. Pressing
        // another button during a drag also lands here and ends the drag.
        if (event->button() != Qt::LeftButton || !isResize(m_code)) {
            m_code = HitClient;
            event->ignore();
            return;
        }
        // Each move is worked out from the press, not from the previous move, so the edge follows
        // the pointer again after being stopped at the minimum. Global positions are used because
        // the strip moves with the window, which would shift local ones.
        m_pressGlobal = event->globalPos();
        m_pressGeometry = m_window->geometry();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton)) {
            setCursor(cursorOf(codeAt(event->pos())));
            return;
        }
        if (!isResize(m_code)) {
            event->ignore();
            return;
        }
        m_window->setGeometry(
            resized(m_pressGeometry, m_code, event->globalPos() - m_pressGlobal, m_window->minimumSize()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!isResize(m_code))
            event->ignore();
        m_code = HitClient;
    }

private:
    static bool isResize(int code) { return code != HitClient && code != HitNowhere; }
    int codeAt(const QPoint& pos) const
    {
        // The strip's own coordinates start at its corner, so the point is mapped to the window
        // before the edges are tested. A maximised window yields HitClient and so cannot be
        // resized.
        return hitTestCode(mapTo(m_window, pos), m_window->size(), m_window->isMaximized());
    }

    QWidget* m_window;
    // Set by a press and back to HitClient on release; moves with the left button down resize only
    // while it names an edge.
    int m_code = HitClient;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
};

} // namespace

int hitTestCode(const QPoint& p, const QSize& size, bool maximized)
{
    const int w = size.width();
    const int h = size.height();
    if (maximized || (p.x() >= 4 && p.y() >= 4 && p.x() <= w - 5 && p.y() <= h - 5))
        return HitClient;
    // One bit per edge within 3 pixels: 1 bottom, 2 right, 4 top, 8 left; the sum indexes the
    // table below. In an 800 by 600 window the point 798,2 gives 2 + 4 = 6, HitTopRight. Sums with
    // two opposite edges arise only when the window is at most 7 pixels wide or high.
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
    // Relative to the screen's corner: a work area at 1920,30 on a screen at 1920,0 gives 0,30.
    // The caller has to add the screen's corner back.
    return QRect(workArea.topLeft() - screen.topLeft(), workArea.size());
}

void raiseMessageWindow(QWidget* window)
{
    if (!window)
        return;
    window->show();
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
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
    // Made last, so that they lie above everything else.
    for (int i = 0; i < 4; ++i)
        m_edges.append(new EdgeStrip(this));
}

KxMessageNotifyWidget::~KxMessageNotifyWidget() = default;

// Shows item, or with a null item refreshes the message already shown. The shared pointer in
// m_current keeps that record alive even after its getter drops it.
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
    // Only a call that names an item asks the getter for the content; a refresh just reads the
    // stored status. The same stored status serves when the panel is gone.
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
        // The file is read for a newly chosen message or when a wait ends; repeated refreshes of a
        // ready message leave the label alone. The spinner has to be tested before
        // setWaitingState(false) takes it away.
        if (changed || m_spinner) {
            QString text;
            if (readMessageContent(m_current->localFile, &text))
                ui->content->setText(inertMessageText(text));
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
    // Noted before setLabelWaiting() changes m_spinner. updateContent() fills title and time
    // before it gets here, so they are blanked only when a wait starts, and the next
    // updateContent() fills them again.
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
    // A message no longer in the map has no neighbours, but step() still finds a target in either
    // direction, so both buttons stay on.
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
    // The map is sorted by id, and a lower id counts as older. With ids 3, 5 and 9 and 5 shown,
    // older picks 3 and newer picks 9. At either end target stays null and only the buttons are
    // updated.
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
    // Closing only hides the window: the helper keeps a plain pointer to it and shows the same
    // window again for the next message.
    hide();
    event->ignore();
}

void KxMessageNotifyWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resize events may come before the constructor has made all four strips, and the indexing
    // below needs each of them.
    if (m_edges.size() != 4)
        return;
    const int w = width();
    const int h = height();
    // Matches the 3 pixel reach of hitTestCode(), which covers 4 pixel rows. The top and bottom
    // strips take the corners and the side strips fit between them: at 800 by 600 the left one is
    // 4 wide and 592 high, starting at y 4.
    const int b = 4;
    m_edges.at(0)->setGeometry(0, 0, w, b);
    m_edges.at(1)->setGeometry(0, h - b, w, b);
    m_edges.at(2)->setGeometry(0, b, b, h - 2 * b);
    m_edges.at(3)->setGeometry(w - b, b, b, h - 2 * b);
    for (QWidget* edge : qAsConst(m_edges))
        edge->raise();
}

void KxMessageNotifyWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool maximised = isMaximized();
    // Hidden while maximised, so that presses at the border reach the content beneath; shown again
    // when the state ends.
    for (QWidget* edge : qAsConst(m_edges))
        edge->setVisible(!maximised);
    QScreen* where = screen();
    QWindow* handle = windowHandle();
    if (!maximised || !where || !handle)
        return;
    // The window manager leaves this frameless window's size alone: it takes
    // the work area itself, or the whole screen where nothing is reserved.
    // Through its native window, because the widget's own setGeometry() would
    // end the maximised state.
    const QRect whole = where->geometry();
    const std::optional<QRect> limit = maximizedRect(whole, where->availableGeometry());
    // maximizedRect() answers relative to the screen, while the native window wants desktop
    // coordinates, hence the shift by the screen's corner.
    handle->setGeometry(limit ? limit->translated(whole.topLeft()) : whole);
}
