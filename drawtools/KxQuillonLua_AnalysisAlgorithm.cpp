/*
 * Fills the palette's controls once, at construction, and later copies their current values into a
 * record. The combos are read by index: applyTo() looks each index up in the list matching the
 * combo, so list order and combo order must stay the same. Nothing is written back to the
 * controls.
 */
#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"

#include "drawtools/DrawingStyleLists.h"
#include "drawtools/model/AlgorithmProperties.h"
#include "ui_KxQuillonLua_AnalysisAlgorithm.h"

KxQuillonLua_AnalysisAlgorithm::KxQuillonLua_AnalysisAlgorithm(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::KxQuillonLua_AnalysisAlgorithm>())
{
    m_ui->setupUi(this);
    m_ui->comboBox->resize(128, 22);
    m_ui->comboBox_2->resize(75, 22);
    m_ui->comboBox_3->resize(75, 22);
    m_ui->checkBox->hide();
    // One list serves both colour combos, so applyTo() can use it for the pen (comboBox) and the
    // fill (comboBox_5).
    colors = DrawingStyleLists::fillColorCombos(m_ui->comboBox, m_ui->comboBox_5);
    DrawingStyleLists::fillStyleCombo(m_ui->comboBox_2);
    DrawingStyleLists::fillWidthCombo(m_ui->comboBox_3);
}

// Defaulted here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
KxQuillonLua_AnalysisAlgorithm::~KxQuillonLua_AnalysisAlgorithm() = default;

void KxQuillonLua_AnalysisAlgorithm::applyTo(AlgorithmProperties* record) const
{
    if (!record)
        return;
    record->name = m_ui->lineEdit->text();
    record->comment = m_ui->lineEdit_2->text();
    // The combos always hold a current item; the bounds checks guard the lists.
    const int color = m_ui->comboBox->currentIndex();
    if (color >= 0 && color < colors.size())
        record->pen.setColor(colors.at(color));
    const int style = m_ui->comboBox_2->currentIndex();
    if (style >= 0 && style < DrawingStyleLists::penStyles().size())
        record->pen.setStyle(DrawingStyleLists::penStyles().at(style));
    const int width = m_ui->comboBox_3->currentIndex();
    if (width >= 0 && width < DrawingStyleLists::penWidths().size())
        record->pen.setWidth(DrawingStyleLists::penWidths().at(width));
    const int fill = m_ui->comboBox_5->currentIndex();
    if (fill >= 0 && fill < colors.size())
        record->brush.setColor(colors.at(fill));
}
