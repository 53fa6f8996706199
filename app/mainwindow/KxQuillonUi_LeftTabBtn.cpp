/*
 * Draws a button's caption as a vertical column by giving every button one shared proxy style that
 * replaces only the text drawing and leaves the rest to the Windows style.
 */
#include "app/mainwindow/KxQuillonUi_LeftTabBtn.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>

namespace {
// Turns null when the application deletes the style, so sharedStyle() never returns a dangling
// pointer.
QPointer<KxQuillonUi_LeftTabBtn::Style> s_style;
}

KxQuillonUi_LeftTabBtn::Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

KxQuillonUi_LeftTabBtn::Style::~Style() = default;

void KxQuillonUi_LeftTabBtn::Style::drawItemText(QPainter* painter, const QRect& /*rect*/, int /*flags*/,
                                                 const QPalette& pal, bool /*enabled*/, const QString& text,
                                                 QPalette::ColorRole textRole) const
{
    if (text.isEmpty())
        return;
    const QPen oldPen = painter->pen();
    // With NoRole the caption keeps the painter's current pen.
    if (textRole != QPalette::NoRole)
        painter->setPen(pal.brush(pal.currentColorGroup(), textRole).color());

    const int lineHeight = painter->fontMetrics().height();
    const QRect area = painter->window();
    // Four characters of height 16 in a height of 100 start at 18; a caption too tall gives a
    // negative top and overflows both ends equally.
    const int top = (area.height() - text.size() * lineHeight) / 2;
    for (int k = 0; k < text.size(); ++k) {
        const QRect cell(area.x(), top + k * lineHeight, area.width(), lineHeight);
        painter->drawText(cell, Qt::AlignCenter, QString(text.at(k)));
    }
    painter->setPen(oldPen);
}

KxQuillonUi_LeftTabBtn::Style* KxQuillonUi_LeftTabBtn::sharedStyle()
{
    if (!s_style) {
        s_style = new Style;
        // Owned by the application so it outlives every button but not Qt.
        s_style->setParent(qApp);
    }
    return s_style;
}

KxQuillonUi_LeftTabBtn::KxQuillonUi_LeftTabBtn(QWidget* parent) : QPushButton(parent)
{
    // setStyle() takes no ownership, so a dying button leaves the shared style alone.
    setStyle(sharedStyle());
}
