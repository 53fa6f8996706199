#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QList>

// Fibonacci time-cycle lines: vertical lines at the first anchor (0), the
// second (1), and at Fibonacci multiples 2, 3, 5, 8 ... of the anchors'
// horizontal distance from the first, while they lie in the plot and the
// number does not exceed the bars that fit across it. The numbers painted are
// kept for the hit test, so before the first paint only the anchors hit.
class KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

    QList<int> cycleNumbers;

private:
    int columnOf(qint64 number) const;

    static int s_counter;
};
