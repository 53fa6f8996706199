#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>

#include "message/KxMessageItemData.h"
#include "message/Missivo.h"

#include "ui/QProgressIndicator.h"
namespace Ui {
class KxMessageNotifyWidget;
}

// The frameless window's answer to "what is under this point", in the codes
// the window manager of the original platform uses (1 client area, 10..17 the
// edges and corners, -1 for impossible combinations). Edges are 4 pixels wide;
// a maximised window is all client area.
MISSIVO_EXPORT int hitTestCode(const QPoint& p, const QSize& size, bool maximized);
// The maximised geometry (position relative to the screen) when the work area
// differs from the screen; none when they are equal.
MISSIVO_EXPORT std::optional<QRect> maximizedRect(const QRect& screen, const QRect& workArea);

// Shows a top-level window, restores it from minimised and brings it forward.
MISSIVO_EXPORT void raiseMessageWindow(QWidget* window);

// The message window opened from a pop-up: one message with its title and
// time, and "上一篇"/"下一篇" over its category's loaded messages (it never
// asks for older pages). Closing hides it so that it is reused. It is
// frameless: its outer 4 pixels resize it (not while maximised), and
// maximised it takes the work area of its screen.
class MISSIVO_EXPORT KxMessageNotifyWidget : public QWidget
{
    Q_OBJECT
public:
    KxMessageNotifyWidget();
    ~KxMessageNotifyWidget() override;

    // A message to show (its content is fetched when needed), or null to
    // refresh the current one after a download ended.
    void updateContent(const KxMessageItemPtr& item);
    void setWaitingState(bool waiting);
    void setNaviBtnState();
    KxMessageItemPtr currentItem() const { return m_current; }
    bool isWaiting() const { return m_spinner != nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void on_btn_prev_clicked();
    void on_btn_next_clicked();

private:
    void step(bool older);

    std::unique_ptr<Ui::KxMessageNotifyWidget> ui;
    KxMessageItemPtr m_current;
    QPointer<QProgressIndicator> m_spinner;
    // Top, bottom, left, right.
    QList<QWidget*> m_edges;
};
