#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QList>

// Cycle lines: vertical lines across the plot every |dx| pixels, in phase with
// the first anchor. Only the two lines through the anchors count for hits.
class KxQuillonLua_AnalysisAlgorithmsCycleLines : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsCycleLines(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

    // The columns of the lines for the plot and bar spacing as they are.
    QList<int> columns() const;

private:
    static int s_counter;
};
