/*
 * Shows one record in the dialog's controls and writes the edits back on OK. setProperties() fills
 * the controls and connects the accepted signal; changePropertySlot() then turns combo indexes
 * back into list values. The record is borrowed, so the caller passes null after the dialog
 * closes, which also drops the connection.
 */
#include "drawtools/KxQuillonLua_AnalysisAlgorithmsSettingDialog.h"

#include "drawtools/DrawingStyleLists.h"
#include "drawtools/model/AlgorithmProperties.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsInterface.h"
#include "ui_KxQuillonLua_AnalysisAlgorithmsSettingDialog.h"

namespace {
// Answers -1 for a value not in the list, which clears the combo's selection when used as its
// index.
template <typename T> int firstIndexOf(const QList<T>& list, const T& value)
{
    return list.indexOf(value);
}
} // namespace

KxQuillonLua_AnalysisAlgorithmsSettingDialog::KxQuillonLua_AnalysisAlgorithmsSettingDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::KxQuillonLua_AnalysisAlgorithmsSettingDialog>())
{
    m_ui->setupUi(this);
    // Must follow setupUi(), which gives the dialog the size being fixed.
    setFixedSize(size());
    m_ui->comboBox->resize(128, 22);
    m_ui->comboBox_2->resize(75, 22);
    m_ui->comboBox_3->resize(75, 22);
    m_ui->checkBox->hide();
    // removeTab() does not delete the page, so the m_ui pointers to widgets on it stay valid.
    m_ui->tabWidget->removeTab(1);
    colors = DrawingStyleLists::fillColorCombos(m_ui->comboBox, m_ui->comboBox_5);
    DrawingStyleLists::fillStyleCombo(m_ui->comboBox_2);
    DrawingStyleLists::fillWidthCombo(m_ui->comboBox_3);
}

KxQuillonLua_AnalysisAlgorithmsSettingDialog::~KxQuillonLua_AnalysisAlgorithmsSettingDialog() = default;

void KxQuillonLua_AnalysisAlgorithmsSettingDialog::setProperties(AlgorithmProperties* record)
{
    m_record = record;
    // Removes the connection made by an earlier call; otherwise each further record would make OK
    // run the slot once more. Signals sent by child widgets are not affected.
    disconnect(this, nullptr, this, nullptr);
    if (!record)
        return;
    m_ui->lineEdit->setText(record->displayName());
    m_ui->lineEdit_2->setText(record->comment);
    m_ui->comboBox->setCurrentIndex(firstIndexOf(colors, record->pen.color()));
    m_ui->comboBox_2->setCurrentIndex(DrawingStyleLists::penStyles().indexOf(record->pen.style()));
    m_ui->comboBox_3->setCurrentIndex(DrawingStyleLists::penWidths().indexOf(record->pen.width()));
    m_ui->comboBox_5->setCurrentIndex(firstIndexOf(colors, record->brush.color()));
    // For other types the fill combo is hidden but still holds the brush's own colour, so OK
    // writes the same colour back.
    const bool fill =
        record->type == int(DrawingToolType::Rectangle) || record->type == int(DrawingToolType::Ellipse);
    m_ui->label_4->setVisible(fill);
    m_ui->comboBox_5->setVisible(fill);
    connect(this, &QDialog::accepted, this,
            &KxQuillonLua_AnalysisAlgorithmsSettingDialog::changePropertySlot);
}

void KxQuillonLua_AnalysisAlgorithmsSettingDialog::changePropertySlot()
{
    if (!m_record)
        return;
    // A name the user cleared is stored empty; the next displayName() builds it again from base
    // name and number.
    m_record->name = m_ui->lineEdit->text();
    m_record->comment = m_ui->lineEdit_2->text();
    // A combo without a current entry (a value not in the lists) leaves its
    // field as it is.
    const int color = m_ui->comboBox->currentIndex();
    // Only the pen and the brush take the chosen colours; penColor and fillColor keep their
    // values.
    if (color >= 0 && color < colors.size())
        m_record->pen.setColor(colors.at(color));
    const int style = m_ui->comboBox_2->currentIndex();
    if (style >= 0 && style < DrawingStyleLists::penStyles().size())
        m_record->pen.setStyle(DrawingStyleLists::penStyles().at(style));
    const int width = m_ui->comboBox_3->currentIndex();
    if (width >= 0 && width < DrawingStyleLists::penWidths().size())
        m_record->pen.setWidth(DrawingStyleLists::penWidths().at(width));
    const int fill = m_ui->comboBox_5->currentIndex();
    if (fill >= 0 && fill < colors.size())
        m_record->brush.setColor(colors.at(fill));
}
