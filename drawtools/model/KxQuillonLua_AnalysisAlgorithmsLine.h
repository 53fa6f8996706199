#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsBase.h"
#include "drawtools/model/KxQuillonLua_Node.h"

// The segment: two anchors and the line between them. It is also the base of
// every two-anchor figure (types 1 to 10): anchors, their creation, the hit
// order, moves, conversions, the selection display and the pool binding live
// here. startNode follows the drag that creates the figure; endNode stays at
// the press point.
//
// Every element of types 0 to 10 runs this constructor and so takes a number
// from the segment counter, before its own class takes one of its own.
class KxQuillonLua_AnalysisAlgorithmsLine : public KxQuillonLua_AnalysisAlgorithmsBase
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsLine(const QPoint& p);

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

    KxQuillonLua_Node* startNode() const { return m_startNode.get(); }
    KxQuillonLua_Node* endNode() const { return m_endNode.get(); }

protected:
    // The anchors are apart when they lie more than 5 pixels from each other.
    bool anchorsApart() const;
    void setGrabbed(bool start, bool end);
    enum class AnchorHit { None, Start, End };
    // The anchor under p, second before first and the first only when apart,
    // with no anchor grabbed but the second when hit (at distance 0). dist is
    // left as the last anchor distance asked; what a hit first anchor grabs
    // is the caller's rule.
    AnchorHit hitAnchor(const QPoint& p, double* dist);
    // Anchors first (second before first, the first only when apart), each
    // alone at distance 0; true when one was hit. Otherwise dist is left as the
    // last anchor distance asked.
    bool hitAnchors(const QPoint& p, double* dist);
    // The figure tools whose first anchor takes the whole figure along.
    bool hitAnchorsMovingAll(const QPoint& p, double* dist);
    // The boxes' rule: an anchor alone (the first at its distance), else
    // anywhere inside the anchors' bounding box takes both at distance 0.
    bool hitBox(const QPoint& p, double* dist);
    static int clampedPixel(qint64 value);
    // Where the ray from the first anchor through p leaves the plot.
    QPoint rayEnd(const QPoint& through) const;

    std::unique_ptr<KxQuillonLua_Node> m_startNode;
    std::unique_ptr<KxQuillonLua_Node> m_endNode;

private:
    static int s_counter;
};
