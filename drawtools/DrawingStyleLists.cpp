/*
 * Fills combo boxes with colour swatches and sample lines. The style and width combos are built by
 * looping over the shared lists, so their entries follow the order of those lists.
 */
#include "drawtools/DrawingStyleLists.h"

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace DrawingStyleLists {

const QList<Qt::PenStyle>& penStyles()
{
    static const QList<Qt::PenStyle> styles = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                               Qt::DashDotDotLine};
    return styles;
}

const QList<int>& penWidths()
{
    // Widths 0 and 1 look alike here, since a zero-width pen is cosmetic and draws one pixel at
    // any scale.
    static const QList<int> widths = {0, 1, 2, 3, 4, 5};
    return widths;
}

QList<QColor> fillColorCombos(QComboBox* penColor, QComboBox* fillColor)
{
    // Both combos and this list grow in the same pass, so one index finds one colour in all three,
    // provided the combos start empty.
    QList<QColor> colors;
    const QStringList names = QColor::colorNames();
    for (const QString& name : names) {
        const QColor color(name);
        colors.append(color);
        QImage swatch(12, 12, QImage::Format_RGB32);
        swatch.fill(color);
        const QIcon icon(QPixmap::fromImage(swatch));
        penColor->addItem(icon, name);
        fillColor->addItem(icon, name);
    }
    return colors;
}

namespace {
void addLinePicture(QComboBox* combo, const QPen& pen)
{
    // The picture takes the combo's size at this moment, so size the combo first; at 100 by 20 the
    // line runs at y = 10.
    const QSize size = combo->size();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(pen);
    painter.drawLine(0, size.height() / 2, size.width(), size.height() / 2);
    painter.end();
    combo->addItem(QIcon(QPixmap::fromImage(picture)), QString());
    combo->setIconSize(size);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
}
} // namespace

void fillStyleCombo(QComboBox* combo)
{
    // Width 0 stated: Qt 5's default pen is one pixel wide.
    for (Qt::PenStyle style : penStyles())
        addLinePicture(combo, QPen(QBrush(Qt::black), 0, style));
}

void fillWidthCombo(QComboBox* combo)
{
    for (int width : penWidths())
        addLinePicture(combo, QPen(QBrush(Qt::black), width, Qt::SolidLine));
}

} // namespace DrawingStyleLists
