#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Lets a frameless window be dragged with the left mouse button, either by
// any point or only by a band at its top.
class KxQuillonUi_HelperMover : public QObject
{
    Q_OBJECT
public:
    // bandHeight below 1: the whole target drags.
    KxQuillonUi_HelperMover(QWidget* target, int bandHeight);

    bool isDragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    bool m_dragging = false;
    int m_bandHeight;
    QPoint m_last;
};
