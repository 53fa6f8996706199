/*
 * Shows and activates a widget, then has the platform layer bring it forward, provided the widget
 * has a native window handle.
 */
#include "ui/KxQuillonUi_HelperRaise.h"

#include <QDebug>
#include <QWidget>
#include <QWindow>

#include "platform/KxWindowsServices.h"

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
    KxWindowsServices::current()->bringToFront(widget);
}
