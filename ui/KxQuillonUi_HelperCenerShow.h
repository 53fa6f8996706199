#pragma once

#include <QObject>

class QWidget;

// Centres a window on the main window (or on the first screen while the main
// window is hidden) when it is first shown, then goes away.
class KxQuillonUi_HelperCenerShow : public QObject
{
    Q_OBJECT
public:
    explicit KxQuillonUi_HelperCenerShow(QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    bool m_done = false;
};
