/*
 * Takes over a widget's painting while a timer runs. start() and stop() switch the timer, a tick
 * advances m_angle and asks for a repaint, and the event filter answers that Paint with the
 * spinner. The running state is m_timerId itself, -1 meaning stopped.
 */
#include "ui/KxQuillonUi_HelperPi.h"

#include <QEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWidget>

KxQuillonUi_HelperPi::KxQuillonUi_HelperPi(QObject* target, const QString& childName) : QObject(nullptr)
{
    if (!target)
        return;
    if (childName.isEmpty())
        m_widget = qobject_cast<QWidget*>(target);
    else
        m_widget = target->findChild<QWidget*>(childName, Qt::FindChildrenRecursively);
    if (!m_widget)
        return;
    setParent(m_widget);
    m_widget->installEventFilter(this);
}

void KxQuillonUi_HelperPi::start()
{
    if (m_timerId == -1)
        m_timerId = startTimer(m_delay);
    if (m_widget)
        m_widget->update();
}

void KxQuillonUi_HelperPi::stop()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    // This repaint is no longer taken over, so the widget's own content comes back.
    if (m_widget)
        m_widget->update();
}

void KxQuillonUi_HelperPi::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
        return QObject::timerEvent(event);
    m_angle = (m_angle + 30) % 360;
    if (m_widget)
        m_widget->update();
}

bool KxQuillonUi_HelperPi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Paint && (isRunning() || m_displayedWhenStopped)) {
        QPainter painter(m_widget);
        paintSpinner(painter, m_widget->width(), m_widget->height(), m_angle, m_color, 0.7);
        // Returning true keeps the Paint from the widget, whose own paintEvent would draw over the
        // spinner.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// For 100 x 100 and factor 0.7, side is 50, outer 34.3 and inner about 13.0, so a capsule is about
// 21.3 long and 4.9 wide.
void KxQuillonUi_HelperPi::paintSpinner(QPainter& painter, int width, int height, int angle,
                                        const QColor& color, double radiusFactor)
{
    const int side = qMin(height / 2, width / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    const double outer = (side - 1) * radiusFactor;
    const double inner = outer * 0.38;
    const double capsuleHeight = outer - inner;
    const double capsuleWidth = capsuleHeight * (side > 32 ? 0.23 : 0.35);
    const double radius = capsuleWidth * 0.5;
    for (int i = 0; i < 12; ++i) {
        QColor c = color;
        c.setAlphaF(1.0 - i / 12.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.save();
        painter.translate((width - 1) / 2, (height - 1) / 2);
        // Subtracting puts the fainter capsules behind the opaque one in the turning direction;
        // alpha falls from 1.0 at i = 0 to about 0.08 at i = 11.
        painter.rotate(angle - 30.0 * i);
        painter.drawRoundedRect(int(-capsuleWidth * 0.5), int(-(inner + capsuleHeight)), int(capsuleWidth),
                                int(capsuleHeight), radius, radius);
        painter.restore();
    }
}
