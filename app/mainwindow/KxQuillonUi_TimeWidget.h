#pragma once

#include <QDateTime>
#include <QWidget>

// The exchange server's time of day in the status bar. The server sends its
// time now and then; between two such messages the clock runs on with the
// computer's own clock, so it shows server time without polling.
class KxQuillonUi_TimeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TimeWidget(QWidget* parent = nullptr);

    // GUI thread only; the login link hands the time over by a queued call.
    void setServerTime(const QDateTime& serverTime);
    QDateTime currentServerTime() const;
    QString text() const;
    QSize sizeHint() const override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QDateTime m_serverTime;
    QDateTime m_receptionTime;
};
