#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsBase.h"

// An anchor: one time and price and the pixel they map to. Figures are built
// of nodes; a node alone is an element of type 12 as well. Nodes are locked,
// so clicks and inversions never change their selection.
class KxQuillonLua_Node : public KxQuillonLua_AnalysisAlgorithmsBase
{
public:
    explicit KxQuillonLua_Node(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void pixelToValue() override;
    void valueToPixel() override;
    void moveBy(const QPoint& delta) override;
    void draw(QPainter* painter) override;
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

    QPoint pixel() const { return m_record.pixel; }
    bool isGrabbed() const { return m_record.grabbed; }
    void setGrabbed(bool grabbed) { m_record.grabbed = grabbed; }
    bool isVisible() const { return m_record.visible; }
    // At most 5 pixels from p (distances are whole pixels).
    bool isNear(const QPoint& p);
    // The distance to p that the last isNear measured.
    double lastDistance() const { return m_lastDistance; }

private:
    static int s_counter;
    double m_lastDistance = 0;
};
