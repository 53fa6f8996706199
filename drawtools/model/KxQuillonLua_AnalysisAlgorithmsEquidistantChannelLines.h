#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsBase.h"
#include "drawtools/model/KxQuillonLua_Node.h"

// The equidistant channel: the main line through the first and second anchors,
// a parallel through the third, and that parallel mirrored across the main
// line, all across the plot. The creating drag moves the first anchor; the
// second and third stay at the press point until dragged. The lines last
// painted are kept for the hit test.
class KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines : public KxQuillonLua_AnalysisAlgorithmsBase
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void pixelToValue() override;
    void valueToPixel() override;
    void moveBy(const QPoint& delta) override;
    void draw(QPainter* painter) override;
    void toggleSelected() override;
    void setPool(DrawingAxes* pool) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

    KxQuillonLua_Node* firstNode() const { return m_firstNode.get(); }
    KxQuillonLua_Node* secondNode() const { return m_secondNode.get(); }
    KxQuillonLua_Node* thirdNode() const { return m_thirdNode.get(); }

    struct Segment
    {
        QPoint a, b;
    };
    Segment mainLine, parallelLine, mirrorLine;

private:
    bool firstAndSecondApart() const;
    // The line of the main line's slope through q, from the top row to the row
    // below the plot (across it when the main line is level).
    Segment parallelThrough(const QPoint& q, double k, bool level) const;
    void setGrabbed(bool first, bool second, bool third);

    std::unique_ptr<KxQuillonLua_Node> m_firstNode;
    std::unique_ptr<KxQuillonLua_Node> m_secondNode;
    std::unique_ptr<KxQuillonLua_Node> m_thirdNode;

    static int s_counter;
};
