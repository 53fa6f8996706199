#pragma once

// The login form's spinner is the program's QProgressIndicator. Until that
// widget is part of the build, a small spinner of the same interface (as far
// as the login dialog uses it) stands in for it.
#if __has_include("app/QProgressIndicator.h")
#include "app/QProgressIndicator.h"
#elif __has_include("script/QProgressIndicator.h")
#include "script/QProgressIndicator.h"
#else
#include <QPainter>
#include <QTimerEvent>
#include <QWidget>

#include "app/KxQuillonUi_HelperPi.h"

class QProgressIndicator : public QWidget
{
public:
    explicit QProgressIndicator(QWidget* parent = nullptr) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
    }
    void start()
    {
        if (m_timerId == -1) {
            m_angle = 0;
            m_timerId = startTimer(40);
        }
    }
    void stop()
    {
        if (m_timerId != -1)
            killTimer(m_timerId);
        m_timerId = -1;
        update();
    }
    bool isRunning() const { return m_timerId != -1; }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void timerEvent(QTimerEvent*) override
    {
        m_angle = (m_angle + 30) % 360;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!isRunning())
            return;
        QPainter p(this);
        KxQuillonUi_HelperPi::paintSpinner(p, width(), height(), m_angle, m_color, 0.7);
    }

private:
    int m_angle = 0;
    int m_timerId = -1;
    QColor m_color = Qt::white;
};
#endif
