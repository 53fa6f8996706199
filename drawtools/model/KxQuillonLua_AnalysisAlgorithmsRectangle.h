#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

// The box: a rectangle from the first anchor to the second, outlined and filled
// in difference mode so the chart shows through it. It is not normalised: its
// corners are the first anchor and the second less one pixel.
// A press on an anchor resizes from that corner, inside the box moves it all.
class KxQuillonLua_AnalysisAlgorithmsRectangle : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsRectangle(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override { return hitBox(p, dist); }
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

private:
    static int s_counter;
};
