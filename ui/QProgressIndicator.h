/*
 * Declares a widget that holds the spinner's angle, timer and look; the drawing is shared with the
 * helper that paints over other widgets.
 */
#pragma once

#include <QColor>
#include <QWidget>

// The program's busy spinner: twelve capsules around the centre, fading from
// opaque to transparent, turning by 30 degrees per tick.
class QProgressIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int delay READ delay WRITE setDelay)
    Q_PROPERTY(bool displayedWhenStopped READ displayedWhenStopped WRITE setDisplayedWhenStopped)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit QProgressIndicator(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_timerId != -1; }

    int delay() const { return m_delay; }
    void setDelay(int delay);
    bool displayedWhenStopped() const { return m_displayedWhenStopped; }
    void setDisplayedWhenStopped(bool state);
    const QColor& color() const { return m_color; }
    void setColor(const QColor& color);
    // Requests no repaint, unlike setColor(); the new factor shows with the next one.
    void setRadiusFactor(double factor) { m_radiusFactor = factor; }

    int angle() const { return m_angle; }
    int timerId() const { return m_timerId; }

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_angle = 0;
    // -1 while stopped; isRunning() tests nothing else.
    int m_timerId = -1;
    // Milliseconds per tick: 12 ticks of 30 degrees make a full turn in about 480 ms.
    int m_delay = 40;
    bool m_displayedWhenStopped = false;
    // Part of half the shorter side that the figure reaches: at 50 x 50, (25 - 1) * 0.7 = 16.8
    // pixels from the centre.
    double m_radiusFactor = 0.7;
    QColor m_color = Qt::white;
};
