#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>

struct AlgorithmProperties;
class KxQuillonLua_WidgetObjectAnalysisAlgorithm;
namespace Ui {
class KxQuillonLua_AnalysisAlgorithm;
}

// The tool palette beside a chart: one picture button per figure tool and the
// settings new figures take (name, comment, pen colour, style and width, fill
// colour). Its buttons are wired to the chart script by the "aa.meta" widget
// object that owns the panel; a pool refers to the panel without owning it and
// copies its settings into every element it creates.
class KxQuillonLua_AnalysisAlgorithm : public QWidget
{
    Q_OBJECT
public:
    explicit KxQuillonLua_AnalysisAlgorithm(QWidget* parent = nullptr);
    ~KxQuillonLua_AnalysisAlgorithm() override;

    // Name, comment, pen colour, style and width and the brush colour; the
    // record's penColor and fillColor stay.
    void applyTo(AlgorithmProperties* record) const;

    KxQuillonLua_WidgetObjectAnalysisAlgorithm* owner() const { return m_owner; }
    void setOwner(KxQuillonLua_WidgetObjectAnalysisAlgorithm* owner) { m_owner = owner; }

    QList<QColor> colors;

private:
    std::unique_ptr<Ui::KxQuillonLua_AnalysisAlgorithm> m_ui;
    KxQuillonLua_WidgetObjectAnalysisAlgorithm* m_owner = nullptr;
};
