#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

// The ellipse in the anchors' box, filled only (no outline) in difference mode.
// A press on an anchor resizes from that corner, inside the box moves it all.
class KxQuillonLua_AnalysisAlgorithmsEllipse : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsEllipse(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override { return hitBox(p, dist); }
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

private:
    static int s_counter;
};
