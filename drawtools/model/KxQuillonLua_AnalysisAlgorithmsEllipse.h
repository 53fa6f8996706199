/*
 * Declares the ellipse figure, which adds its own shape, copying and numbering to the box figure's
 * hit test and painting.
 */
#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsBoxFigure.h"

// The ellipse in the anchors' box, filled only (no outline).
class KxQuillonLua_AnalysisAlgorithmsEllipse : public KxQuillonLua_AnalysisAlgorithmsBoxFigure
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsEllipse(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    // The first ellipse gets 0; counter() then tells the next number.
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

protected:
    void paintShape(QPainter* painter, const QRect& box) override;

private:
    static int s_counter;
};
