#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include <QRect>

// A figure drawn in the box of its two anchors (the ellipse, the rectangle):
// the box's hit rule (a press on an anchor resizes from that corner, inside
// the box moves it all) and the painting in difference mode, so the chart
// shows through. The box is not normalised: it runs from the first anchor to
// the second less one pixel. Takes no number of its own: each figure class
// keeps its counter.
class KxQuillonLua_AnalysisAlgorithmsBoxFigure : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    bool hitTest(const QPoint& p, double* dist) override { return hitBox(p, dist); }
    void draw(QPainter* painter) final;

protected:
    // Blue fill until the pool gives the figure the panel's.
    KxQuillonLua_AnalysisAlgorithmsBoxFigure(const QPoint& p, const QString& baseName, DrawingToolType type);

    // Paints the shape into the box; the painter has the figure's pen and
    // difference mode, and is restored afterwards.
    virtual void paintShape(QPainter* painter, const QRect& box) = 0;
};
