#include "app/KxQuillonUi_HelperRaise.h"

#include <QDebug>
#include <QWidget>
#include <QWindow>

void raiseWindow(QWidget* widget)
{
    if (!widget)
        return;
    widget->setVisible(true);
    widget->activateWindow();
    QWindow* handle = widget->windowHandle();
    if (!handle) {
        qDebug() << "error when SetForegroundWindow(hwnd)";
        return;
    }
    // A minimised window comes back in the state it had before (maximised
    // stays maximised); then it goes on top and takes the focus.
    if (widget->isMinimized())
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->raise();
    handle->requestActivate();
}
