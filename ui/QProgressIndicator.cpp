/*
 * Runs the timer behind the spinner and leaves the drawing to
 * KxQuillonUi_HelperPi::paintSpinner(). A tick advances m_angle and requests a repaint, and
 * paintEvent() draws at that angle while the timer runs, or after a stop if m_displayedWhenStopped
 * is set.
 */
#include "ui/QProgressIndicator.h"

#include "ui/KxQuillonUi_HelperPi.h"

#include <QPainter>
#include <QTimerEvent>

QProgressIndicator::QProgressIndicator(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void QProgressIndicator::start()
{
    // A second start() must not begin another timer: the old id would be lost and could not be
    // killed.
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
    // A running timer keeps the interval it was started with, so it is replaced; m_angle is kept
    // and the figure does not jump.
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

    QPainter p(this);
    KxQuillonUi_HelperPi::paintSpinner(p, width(), height(), m_angle, m_color, m_radiusFactor);
}
