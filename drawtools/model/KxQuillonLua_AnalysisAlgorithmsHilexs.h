#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QList>

// One painted quarter of the golden spiral.
struct KxQuillon_HilexsArc
{
    QPoint center;
    double radius = 0;
    double startAngle = 0; // degrees, as angle() gives them
};

// The golden spiral: quarter circles around the first anchor, the first with
// the anchors' distance as radius starting at the second anchor, each next one
// 1.618 times larger, until one reaches past the farthest plot corner. The
// creating drag moves the second anchor (radius and direction); the first
// stays at the press point as the centre. The quarters painted are kept for
// the hit test, each counting with its whole circle.
class KxQuillonLua_AnalysisAlgorithmsHilexs : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsHilexs(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

    QList<KxQuillon_HilexsArc> arcs;

private:
    static int s_counter;
};
