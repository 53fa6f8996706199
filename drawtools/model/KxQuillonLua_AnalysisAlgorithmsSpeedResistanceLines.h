#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QList>

// Speed-resistance lines: the box spanned by the anchors in quarters, with rays
// from the first anchor through the quarter marks; the diagonal is continued.
class KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

    static const QList<int> divisions;

    struct Mark
    {
        QPoint through; // the ray passes here
        QPoint tickEnd; // the tick runs from through to here
    };
    // The rays' quarter marks: on the second anchor's row, then its column.
    QList<Mark> marks() const;

private:
    static int s_counter;
};
