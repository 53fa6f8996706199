#include "app/mainwindow/KxQuillonUi_TitleBtn.h"

#include <QCursor>
#include <QPainter>
#include <QVariant>

KxQuillonUi_TitleBtn::KxQuillonUi_TitleBtn(QWidget* parent) : QPushButton(parent) {}

KxQuillonUi_TitleBtn::~KxQuillonUi_TitleBtn() = default;

void KxQuillonUi_TitleBtn::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);

    // Read once: the message centre sets the properties right after creating
    // the button, before it is ever shown.
    if (!m_ico) {
        m_ico = std::make_unique<QPixmap>(property("ico").value<QPixmap>());
        m_icoHover = std::make_unique<QPixmap>(property("icoh").value<QPixmap>());
    }

    // The cursor itself, not the hover state: a button that was just shown
    // under a resting mouse gets no enter event.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const bool hover = cursor.x() >= 0 && cursor.y() >= 0 && cursor.x() <= width() && cursor.y() <= height();
    const QPixmap& picture = hover ? *m_icoHover : *m_ico;
    if (picture.isNull())
        return;

    QPainter painter(this);
    painter.drawPixmap((width() - picture.width()) / 2, (height() - picture.height()) / 2 - 6, picture);
}
