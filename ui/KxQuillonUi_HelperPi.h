#pragma once

#include <QColor>
#include <QObject>

class QPainter;
class QWidget;

// Paints the busy spinner over a widget in place of the widget's own content,
// for forms whose designer left a plain widget where a spinner should turn.
class KxQuillonUi_HelperPi : public QObject
{
    Q_OBJECT
public:
    // childName empty: the target itself; otherwise its first descendant
    // widget of that object name. A name that matches nothing leaves the
    // helper without parent, watching and painting nothing.
    KxQuillonUi_HelperPi(QObject* target, const QString& childName);

    void start();
    void stop();
    bool isRunning() const { return m_timerId != -1; }
    int angle() const { return m_angle; }
    QWidget* paintedWidget() const { return m_widget; }

    // The spinner figure (twelve fading capsules) on a w x h area; shared with
    // everything that draws a spinner so that they all look the same.
    static void paintSpinner(QPainter& painter, int width, int height, int angle, const QColor& color,
                             double radiusFactor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* m_widget = nullptr;
    int m_angle = 0;
    int m_timerId = -1;
    int m_delay = 40;
    bool m_displayedWhenStopped = false;
    QColor m_color = Qt::black;
};
