#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;

// A lamp in the status bar showing the state of one long link: not
// connected, connected, waiting to reconnect (with its countdown) or
// reconnecting. Hovering shows the state in words in a speech bubble.
class KxQuillonUi_NetstateIndicator : public QWidget
{
    Q_OBJECT
public:
    enum State { NotConnected = 0, Connected = 1, Waiting = 2, Reconnecting = 3 };

    class TooltipDialog : public QDialog
    {
    public:
        explicit TooltipDialog(QWidget* parent);
        void setText(const QString& text);
        QString text() const;

    private:
        QLabel* m_label = nullptr;
    };

    explicit KxQuillonUi_NetstateIndicator(QWidget* parent = nullptr);

    // Follows the link's state, reconnect and countdown signals. Earlier
    // links stay connected until they are destroyed: callers bind every new
    // link object they create.
    void bindLink(const QString& prefix, QObject* link);

    int state() const { return m_state; }
    QString prefix() const { return m_prefix; }
    void setTipText(const QString& text);

    // The one bubble open among all indicators, or null.
    static TooltipDialog* currentTooltip();

public slots:
    void slot_NetStateChange(int state);
    void slot_ReconnectTimer(int seconds);
    void slot_Reconnect();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setState(int state, const QString& words);

    QString m_prefix;
    int m_state = NotConnected;
    static QPointer<TooltipDialog> s_currentTooltip;
};
