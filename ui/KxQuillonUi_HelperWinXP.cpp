/*
 * Catches a Move of the target while it is still maximised, restores the normal state and moves it
 * to the reported position a moment later.
 */
#include "ui/KxQuillonUi_HelperWinXP.h"

#include <QDebug>
#include <QMoveEvent>
#include <QTimer>
#include <QWidget>

KxQuillonUi_HelperWinXP::KxQuillonUi_HelperWinXP(QWidget* target) : QObject(target), m_target(target)
{
    target->installEventFilter(this);
}

bool KxQuillonUi_HelperWinXP::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Move) {
        const QPoint pos = static_cast<QMoveEvent*>(event)->pos();
        if (m_target->isMaximized() && pos != QPoint(0, 0)) {
            qDebug() << "showNormal XP";
            m_target->showNormal();
            qDebug() << pos;
            m_position = pos;
            // The delay lets showNormal() return first; its own change of geometry would compete
            // with an immediate move.
            QTimer::singleShot(2, this, &KxQuillonUi_HelperWinXP::slot_Redistribute);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KxQuillonUi_HelperWinXP::slot_Redistribute()
{
    m_target->move(m_position);
}
