#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QList>

// The Gann fan: rays from the first anchor through whole multiples of the
// anchors' horizontal and vertical distances; the 1 x 1 line is continued.
class KxQuillonLua_AnalysisAlgorithmsGannLine : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsGannLine(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

    static const QList<int> factors;

    // The eight points the rays pass through: on the second anchor's row at
    // k * dx, then on its column at k * dy.
    QList<QPoint> rayPoints() const;

private:
    static int s_counter;
};
