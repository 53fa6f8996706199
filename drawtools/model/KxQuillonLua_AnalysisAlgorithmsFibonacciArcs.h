/*
 * Extends the two-anchor segment with ratio circles, overriding only creation, numbering, painting
 * and hit testing. Moves, conversions, selection and pool binding are inherited, and the class
 * adds no state per figure beyond its anchors and record.
 */
#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QList>

// Circles around the first anchor at Fibonacci ratios of the anchors' distance.
class KxQuillonLua_AnalysisAlgorithmsFibonacciArcs : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsFibonacciArcs(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

private:
    static int s_counter;
};
