/*
 * Waits among the target's events for the first Show, picks a reference rectangle, moves the
 * target to its middle and schedules its own deletion.
 */
#include "ui/KxQuillonUi_HelperCenerShow.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

KxQuillonUi_HelperCenerShow::KxQuillonUi_HelperCenerShow(QWidget* target) : QObject(target), m_target(target)
{
    target->installEventFilter(this);
}

bool KxQuillonUi_HelperCenerShow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target || event->type() != QEvent::Show || m_done)
        return QObject::eventFilter(watched, event);
    // Deletion is deferred, so this flag keeps a second Show from moving the window again before
    // it happens.
    m_done = true;

    QMainWindow* mainWindow = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* mw = qobject_cast<QMainWindow*>(w)) {
            mainWindow = mw;
            break;
        }
    }
    QRect ref;
    if (!mainWindow || mainWindow == m_target || !mainWindow->isVisible()) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (!screens.isEmpty())
            ref = screens.first()->availableGeometry();
    } else {
        ref = mainWindow->geometry();
    }
    // A 400 x 200 target over a 1000 x 600 rectangle at (100, 100) goes to (400, 300).
    m_target->move(ref.x() + (ref.width() - m_target->width()) / 2,
                   ref.y() + (ref.height() - m_target->height()) / 2);
    deleteLater();
    return QObject::eventFilter(watched, event);
}
