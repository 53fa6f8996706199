/*
 * Draws a spinner of twelve fading capsules turned by a widget timer. m_timerId doubles as the
 * running state, with -1 meaning stopped. Each tick advances m_angle and asks for a repaint, and
 * paintEvent() draws the whole picture from the members.
 */
#include "app/QProgressIndicator.h"

#include <QPainter>
#include <QTimerEvent>

QProgressIndicator::QProgressIndicator(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void QProgressIndicator::start()
{
    // A second start() keeps the running timer and angle; another timer would leave the first
    // one's id lost.
    if (m_timerId != -1)
        return;
    m_angle = 0;
    m_timerId = startTimer(m_delay);
}

void QProgressIndicator::stop()
{
    if (m_timerId != -1)
        killTimer(m_timerId);
    m_timerId = -1;
    update();
}

void QProgressIndicator::setDelay(int delay)
{
    // A running timer's interval is fixed, so it is restarted; m_angle is kept and the picture
    // does not jump.
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_delay = delay;
        m_timerId = startTimer(m_delay);
    } else {
        m_delay = delay;
    }
}

void QProgressIndicator::setDisplayedWhenStopped(bool state)
{
    m_displayedWhenStopped = state;
    update();
}

void QProgressIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize QProgressIndicator::sizeHint() const
{
    return QSize(50, 50);
}

int QProgressIndicator::heightForWidth(int w) const
{
    return w;
}

void QProgressIndicator::timerEvent(QTimerEvent* event)
{
    // Script widgets also run timers on a spinner; only our own one turns it.
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    m_angle = (m_angle + 30) % 360;
    update();
}

void QProgressIndicator::paintEvent(QPaintEvent*)
{
    if (!m_displayedWhenStopped && !isRunning())
        return;

    const int side = qMin(height() / 2, width() / 2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const double outerRadius = (side - 1) * m_radiusFactor;
    const double innerRadius = outerRadius * 0.38;
    const double capsuleHeight = outerRadius - innerRadius;
    // Small spinners get relatively thicker capsules: a 50 by 50 widget has side 25 and uses 0.35.
    const double capsuleWidth = capsuleHeight * (side > 32 ? 0.23 : 0.35);
    const double capsuleRadius = capsuleWidth * 0.5;

    for (int i = 0; i < 12; ++i) {
        QColor color = m_color;
        // Opacity falls from 1.0 at i = 0 through 0.5 at 6 to about 0.08 at 11.
        color.setAlphaF(1.0 - i / 12.0);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Without save() and restore() the shifts and turns would add up from capsule to capsule.
        p.save();
        p.translate((width() - 1) / 2, (height() - 1) / 2);
        // Capsule i trails the brightest by i * 30 degrees. As a tick also turns by 30, each
        // capsule lands where its brighter neighbour was.
        p.rotate(m_angle - i * 30.0);
        p.drawRoundedRect(int(-capsuleWidth * 0.5), int(-(innerRadius + capsuleHeight)), int(capsuleWidth),
                          int(capsuleHeight), capsuleRadius, capsuleRadius);
        p.restore();
    }
}
