#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class KxQuillonLua_WidgetObjectAnalysisAlgorithm;

// The tool palette beside a chart: one push button per figure tool and the
// settings new figures take. Its buttons are wired to the chart script by the
// "aa.meta" widget object that owns the panel.
class KxQuillonLua_AnalysisAlgorithm : public QWidget
{
    Q_OBJECT
public:
    explicit KxQuillonLua_AnalysisAlgorithm(QWidget* parent = nullptr);

    KxQuillonLua_WidgetObjectAnalysisAlgorithm* owner() const { return m_owner; }
    void setOwner(KxQuillonLua_WidgetObjectAnalysisAlgorithm* owner) { m_owner = owner; }

    QList<QColor> colors;

private:
    KxQuillonLua_WidgetObjectAnalysisAlgorithm* m_owner = nullptr;
};
