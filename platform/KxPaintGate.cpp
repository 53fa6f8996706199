#include "platform/KxPaintGate.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

KxPaintGate::KxPaintGate(QObject* parent) : QObject(parent)
{
    m_fallback.setSingleShot(true);
    connect(&m_fallback, &QTimer::timeout, this, &KxPaintGate::open);
}

KxPaintGate::~KxPaintGate()
{
    stopWatching();
}

void KxPaintGate::holdUntilPainted(QWidget* window, int fallbackMs)
{
    stopWatching();
    m_fallback.setInterval(fallbackMs);
    m_window = window;
    m_holding = window != nullptr;
    if (m_holding)
        window->installEventFilter(this);
    else
        open();
}

void KxPaintGate::run(std::function<void()> call)
{
    if (!call)
        return;
    if (!m_holding) {
        call();
        return;
    }
    m_held.append(std::move(call));
    if (!m_fallback.isActive())
        m_fallback.start();
}

bool KxPaintGate::eventFilter(QObject* watched, QEvent* event)
{
    if (m_holding && watched == m_window.data()) {
        // The window's own paint event comes first in a pass that paints it
        // whole; an update request of an exposed window paints what changed.
        // Either way the pass is done when the next posted event runs.
        const QWindow* handle = m_window->windowHandle();
        const bool paints = event->type() == QEvent::Paint ||
                            (event->type() == QEvent::UpdateRequest && handle && handle->isExposed());
        if (paints) {
            stopWatching();
            QMetaObject::invokeMethod(this, &KxPaintGate::open, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KxPaintGate::open()
{
    stopWatching();
    m_holding = false;
    m_fallback.stop();
    // A held call may hold the gate again: what it holds waits behind the
    // calls still here.
    while (!m_held.isEmpty() && !m_holding)
        m_held.takeFirst()();
    if (m_holding && !m_held.isEmpty())
        m_fallback.start();
}

void KxPaintGate::stopWatching()
{
    if (m_window)
        m_window->removeEventFilter(this);
}
