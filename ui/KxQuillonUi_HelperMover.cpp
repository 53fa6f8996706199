/*
 * Watches the target's mouse events and turns left-button movement into window moves. A press
 * inside the band starts the drag and grabs the mouse, a move applies the step since m_last, and a
 * release ends it. The events still reach the target.
 */
#include "ui/KxQuillonUi_HelperMover.h"

#include <QMouseEvent>
#include <QWidget>

KxQuillonUi_HelperMover::KxQuillonUi_HelperMover(QWidget* target, int bandHeight)
    : QObject(target), m_target(target), m_bandHeight(bandHeight)
{
    target->installEventFilter(this);
}

bool KxQuillonUi_HelperMover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() == Qt::LeftButton && (m_bandHeight < 1 || me->pos().y() < m_bandHeight)) {
            m_dragging = true;
            m_target->grabMouse();
            m_last = me->globalPos();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_dragging && me->buttons() == Qt::LeftButton) {
            // mapToParent() adds the window's position to the step: at (100, 50), a cursor step of
            // (10, 5) gives (110, 55).
            m_target->move(m_target->mapToParent(me->globalPos() - m_last));
            m_last = me->globalPos();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_target->releaseMouse();
        m_dragging = false;
        m_last = QPoint();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
