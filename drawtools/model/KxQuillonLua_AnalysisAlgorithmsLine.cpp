/*
 * Holds two anchors and the line between them, and the shared behaviour that other two-anchor
 * figures build on. A hit test first releases both anchors, then grabs those that a drag from that
 * point should move; an anchor takes precedence over the line. Painting and hit testing work in
 * pixels, and pixelToValue and valueToPixel pass the conversion on to both anchors. The pool has
 * to reach the anchors as well as the figure, which setPool sees to.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

#include "drawtools/model/DrawingGeometry.h"

#include <QPainter>

int KxQuillonLua_AnalysisAlgorithmsLine::s_counter = 0;

KxQuillonLua_AnalysisAlgorithmsLine::KxQuillonLua_AnalysisAlgorithmsLine(const QPoint& p)
{
    m_record.baseName = QString::fromUtf8("线段");
    m_record.type = int(DrawingToolType::Segment);
    // Named with its class because virtual dispatch would stop at this class during construction
    // anyway; derived constructors call their own version later.
    KxQuillonLua_AnalysisAlgorithmsLine::assignId();
    m_record.selected = true;
    // Both anchors start on the same pixel, so the figure does not count as apart until a drag
    // separates them.
    m_startNode = std::make_unique<KxQuillonLua_Node>(p);
    m_endNode = std::make_unique<KxQuillonLua_Node>(p);
    m_startNode->setGrabbed(true);
    m_endNode->setGrabbed(false);
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsLine::create(const QPoint& p)
{
    auto line = std::make_unique<KxQuillonLua_AnalysisAlgorithmsLine>(p);
    line->setPool(m_pool);
    return line;
}

bool KxQuillonLua_AnalysisAlgorithmsLine::anchorsApart() const
{
    return !m_startNode->isNear(m_endNode->pixel());
}

void KxQuillonLua_AnalysisAlgorithmsLine::setGrabbed(bool start, bool end)
{
    m_startNode->setGrabbed(start);
    m_endNode->setGrabbed(end);
}

KxQuillonLua_AnalysisAlgorithmsLine::AnchorHit KxQuillonLua_AnalysisAlgorithmsLine::hitAnchor(const QPoint& p,
                                                                                              double* dist)
{
    setGrabbed(false, false);
    const bool endHit = m_endNode->isNear(p);
    *dist = m_endNode->lastDistance();
    if (endHit) {
        *dist = 0;
        m_endNode->setGrabbed(true);
        return AnchorHit::End;
    }
    if (anchorsApart()) {
        const bool startHit = m_startNode->isNear(p);
        *dist = m_startNode->lastDistance();
        if (startHit)
            return AnchorHit::Start;
    }
    return AnchorHit::None;
}

bool KxQuillonLua_AnalysisAlgorithmsLine::hitAnchors(const QPoint& p, double* dist)
{
    const AnchorHit hit = hitAnchor(p, dist);
    // A first anchor hit from 3 pixels away is reported as 0 here, while hitAnchorsMovingAll and
    // hitBox leave the 3 in place.
    if (hit == AnchorHit::Start) {
        *dist = 0;
        m_startNode->setGrabbed(true);
    }
    return hit != AnchorHit::None;
}

bool KxQuillonLua_AnalysisAlgorithmsLine::hitAnchorsMovingAll(const QPoint& p, double* dist)
{
    const AnchorHit hit = hitAnchor(p, dist);
    if (hit == AnchorHit::Start)
        setGrabbed(true, true);
    return hit != AnchorHit::None;
}

bool KxQuillonLua_AnalysisAlgorithmsLine::hitBox(const QPoint& p, double* dist)
{
    const AnchorHit hit = hitAnchor(p, dist);
    if (hit == AnchorHit::Start)
        m_startNode->setGrabbed(true);
    if (hit != AnchorHit::None)
        return true;
    // The anchors may lie in any order, so the box is taken from the smaller and larger
    // coordinates, edges included. Outside it dist keeps the last anchor distance and nothing is
    // grabbed.
    const QPoint a = m_startNode->pixel();
    const QPoint b = m_endNode->pixel();
    if (p.x() >= qMin(a.x(), b.x()) && p.x() <= qMax(a.x(), b.x()) && p.y() >= qMin(a.y(), b.y()) &&
        p.y() <= qMax(a.y(), b.y())) {
        *dist = 0;
        setGrabbed(true, true);
    }
    return true;
}

int KxQuillonLua_AnalysisAlgorithmsLine::clampedPixel(qint64 value)
{
    // Callers form multiples of pixel distances in 64 bits, and this brings them back into the
    // pixel range.
    return DrawingGeometry::clampToPixel(double(value));
}

QPoint KxQuillonLua_AnalysisAlgorithmsLine::rayEnd(const QPoint& through) const
{
    QPoint beyondA, beyondB;
    extendToEdges(m_startNode->pixel(), through, beyondA, beyondB);
    // The line is extended both ways; beyondA lies behind the first anchor and is dropped.
    return beyondB;
}

bool KxQuillonLua_AnalysisAlgorithmsLine::hitTest(const QPoint& p, double* dist)
{
    if (hitAnchors(p, dist))
        return true;
    *dist = distanceToSegment(m_startNode->pixel(), m_endNode->pixel(), p);
    // True is returned at any distance, so callers must read dist. From 5 pixels on, both anchors
    // stay released.
    if (*dist < 5.0)
        setGrabbed(true, true);
    return true;
}

void KxQuillonLua_AnalysisAlgorithmsLine::pixelToValue()
{
    m_startNode->pixelToValue();
    m_endNode->pixelToValue();
}

void KxQuillonLua_AnalysisAlgorithmsLine::valueToPixel()
{
    m_startNode->valueToPixel();
    m_endNode->valueToPixel();
}

void KxQuillonLua_AnalysisAlgorithmsLine::moveBy(const QPoint& delta)
{
    QPoint d = delta;
    // A blocked direction is zeroed rather than refusing the move: with moveX off, (5, 3) becomes
    // (0, 3).
    if (!m_record.moveX)
        d.setX(0);
    if (!m_record.moveY)
        d.setY(0);
    if (!m_record.selected)
        return;
    m_startNode->moveBy(d);
    m_endNode->moveBy(d);
}

void KxQuillonLua_AnalysisAlgorithmsLine::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    m_startNode->draw(painter);
    m_endNode->draw(painter);
    const QPoint a = m_startNode->pixel();
    const QPoint b = m_endNode->pixel();
    // Anchors on one pixel give no direction to extend, so only the anchors are painted.
    if (a == b)
        return;
    painter->save();
    painter->setPen(m_record.pen);
    painter->drawLine(a, b);
    if (m_record.extendStart || m_record.extendEnd) {
        QPoint beyondA, beyondB;
        extendToEdges(a, b, beyondA, beyondB);
        if (m_record.extendStart)
            painter->drawLine(a, beyondA);
        if (m_record.extendEnd)
            painter->drawLine(b, beyondB);
    }
    painter->restore();
}

void KxQuillonLua_AnalysisAlgorithmsLine::toggleSelected()
{
    // Anchors show only while the figure is selected. With the anchors still together the figure
    // is kept selected instead of toggled, and moveBy ignores a figure that is not.
    if (anchorsApart()) {
        m_record.selected = !m_record.selected;
        m_startNode->setVisible(m_record.selected);
        m_endNode->setVisible(m_record.selected);
    } else {
        m_record.selected = true;
    }
}

void KxQuillonLua_AnalysisAlgorithmsLine::setPool(DrawingAxes* pool)
{
    // A null pool leaves the earlier binding of the figure and its anchors unchanged.
    if (!pool)
        return;
    m_pool = pool;
    m_startNode->setPool(pool);
    m_endNode->setPool(pool);
}
