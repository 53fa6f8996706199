#include "app/mainwindow/KxQuillonUi_TimeWidget.h"

#include <QPainter>

KxQuillonUi_TimeWidget::KxQuillonUi_TimeWidget(QWidget* parent)
    : QWidget(parent), m_serverTime(QDateTime::currentDateTime()), m_receptionTime(m_serverTime)
{
    startTimer(1000);
}

void KxQuillonUi_TimeWidget::setServerTime(const QDateTime& serverTime)
{
    // No smoothing: a server that steps back is shown stepping back.
    m_serverTime = serverTime;
    m_receptionTime = QDateTime::currentDateTime();
    update();
}

QDateTime KxQuillonUi_TimeWidget::currentServerTime() const
{
    return m_serverTime.addMSecs(m_receptionTime.msecsTo(QDateTime::currentDateTime()));
}

QString KxQuillonUi_TimeWidget::text() const
{
    return currentServerTime().toLocalTime().toString(QStringLiteral("hh:mm:ss"));
}

QSize KxQuillonUi_TimeWidget::sizeHint() const
{
    // Room for the widest time of day in the current font.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 6, fontMetrics().height());
}

void KxQuillonUi_TimeWidget::timerEvent(QTimerEvent*)
{
    update();
}

void KxQuillonUi_TimeWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::yellow);
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, text());
}
