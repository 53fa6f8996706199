#pragma once

#include <QColor>
#include <QList>
#include <Qt>

class QComboBox;

// The choices the tool panel and the style dialog offer, shared by both: the
// named colours of Qt, five pen styles and six pen widths. An entry's index in
// its combo box is its index in these lists.
namespace DrawingStyleLists {

const QList<Qt::PenStyle>& penStyles();
const QList<int>& penWidths();

// Fills the two colour combos with one swatch and name per named colour and
// returns the colours in that order.
QList<QColor> fillColorCombos(QComboBox* penColor, QComboBox* fillColor);
// One line picture per style / width, in an image the size of the combo box.
void fillStyleCombo(QComboBox* combo);
void fillWidthCombo(QComboBox* combo);

} // namespace DrawingStyleLists
