#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

// Holds calls until a window has painted. Work that arrives while a window is
// being shown (answers of a fast peer, say) would otherwise run before the
// window's first paint and keep it off the screen; held, it runs in order
// right after that paint pass. A window that paints nothing (hidden,
// minimised, gone) does not hold calls for long: they run once the first of
// them has waited the fallback time.
//
// GUI thread only.
class KxPaintGate : public QObject
{
    Q_OBJECT
public:
    explicit KxPaintGate(QObject* parent = nullptr);
    ~KxPaintGate() override;

    // Calls from now on wait for the window's next paint (none when the
    // window is null).
    void holdUntilPainted(QWidget* window, int fallbackMs = 100);
    // Runs the call at once when nothing is held, else after the held ones.
    void run(std::function<void()> call);
    bool holding() const { return m_holding; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void stopWatching();

    QPointer<QWidget> m_window;
    QList<std::function<void()>> m_held;
    QTimer m_fallback;
    bool m_holding = false;
};
