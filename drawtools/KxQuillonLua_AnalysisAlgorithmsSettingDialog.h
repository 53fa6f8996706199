#pragma once

#include <QColor>
#include <QDialog>
#include <QList>

#include <memory>

struct AlgorithmProperties;
namespace Ui {
class KxQuillonLua_AnalysisAlgorithmsSettingDialog;
}

// The style dialog of one drawn element: name, comment, pen colour, style and
// width, and the fill colour for boxes and ellipses. It edits the record in
// place when OK is pressed; the pool that owns the dialog keeps the record
// alive while the dialog runs.
class KxQuillonLua_AnalysisAlgorithmsSettingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KxQuillonLua_AnalysisAlgorithmsSettingDialog(QWidget* parent = nullptr);
    ~KxQuillonLua_AnalysisAlgorithmsSettingDialog() override;

    // Shows the record (its display name is stored into an empty name, even
    // if the dialog is then cancelled) and makes OK write back into it.
    void setProperties(AlgorithmProperties* record);
    AlgorithmProperties* record() const { return m_record; }

    QList<QColor> colors;

private slots:
    void changePropertySlot();

private:
    std::unique_ptr<Ui::KxQuillonLua_AnalysisAlgorithmsSettingDialog> m_ui;
    AlgorithmProperties* m_record = nullptr;
};
