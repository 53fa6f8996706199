#pragma once

#include <QObject>

class QWidget;

// The main window's keys: F5 switches the chart between K-line and
// time-sharing (or opens the time-sharing chart from the quote list), ESC goes
// back. Each shortcut carries its number in "func" (0 F5, 1 ESC); the numbers
// are the shortcuts' own, not function codes.
class KxQuillon_ShortcutHelper : public QObject
{
    Q_OBJECT
public:
    explicit KxQuillon_ShortcutHelper(QWidget* parent);

public slots:
    void slot_ShortcutActivated();
};
