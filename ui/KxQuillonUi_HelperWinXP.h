#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Old Windows kept a maximised window maximised while it was dragged; this
// puts it back to normal size at the place it was moved to. The main window
// creates it only on such systems.
class KxQuillonUi_HelperWinXP : public QObject
{
    Q_OBJECT
public:
    explicit KxQuillonUi_HelperWinXP(QWidget* target);

public slots:
    void slot_Redistribute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    QPoint m_position;
};
