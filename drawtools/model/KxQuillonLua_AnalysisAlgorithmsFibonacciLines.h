#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QList>

// Horizontal levels across the plot at Fibonacci ratios between the anchors' rows;
// level 0 at the second anchor (the press), level 1 at the first.
class KxQuillonLua_AnalysisAlgorithmsFibonacciLines : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsFibonacciLines(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

private:
    static int s_counter;
};
