/*
 * Draws a channel of three parallel lines from three anchors: the first two give the main line,
 * the third the place of one parallel, and the other parallel mirrors it across the main line.
 * draw computes the three segments and keeps them as members, and hitTest measures against them,
 * so hits on the lines follow the last paint. Moving, converting and pool changes are passed on to
 * the anchors.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines.h"

#include "drawtools/model/DrawingGeometry.h"

#include <QPainter>

#include <cmath>

int KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::s_counter = 0;

namespace {
constexpr double kPi = 3.141592653589793;
} // namespace

KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::
    KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines(const QPoint& p)
{
    m_firstNode = std::make_unique<KxQuillonLua_Node>(p);
    m_secondNode = std::make_unique<KxQuillonLua_Node>(p);
    m_thirdNode = std::make_unique<KxQuillonLua_Node>(p);
    m_record.baseName = QString::fromUtf8("等距平行线");
    m_record.type = int(DrawingToolType::EquidistantChannelLines);
    m_record.brush.setColor(Qt::blue);
    // Selected from the start, because moveBy ignores an unselected figure and the drag that
    // follows the creating press would do nothing.
    m_record.selected = true;
    assignId();
    setGrabbed(true, false, false);
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines>(p);
    figure->setPool(m_pool);
    return figure;
}

void KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::setGrabbed(bool first, bool second, bool third)
{
    m_firstNode->setGrabbed(first);
    m_secondNode->setGrabbed(second);
    m_thirdNode->setGrabbed(third);
}

bool KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::firstAndSecondApart() const
{
    // While this is false the main line has no usable direction: draw paints the anchors only and
    // toggleSelected keeps the figure selected.
    return !m_firstNode->isNear(m_secondNode->pixel());
}

bool KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::hitTest(const QPoint& p, double* dist)
{
    setGrabbed(false, false, false);
    // Where anchors overlap, the order of the tests decides: the second is taken before the third,
    // and the third before the first.
    if (m_secondNode->isNear(p)) {
        *dist = 0;
        m_secondNode->setGrabbed(true);
        return true;
    }
    for (KxQuillonLua_Node* node : {m_thirdNode.get(), m_firstNode.get()}) {
        if (node->isNear(p)) {
            *dist = node->lastDistance();
            node->setGrabbed(true);
            return true;
        }
    }
    double best = distanceToSegment(parallelLine.a, parallelLine.b, p);
    best = qMin(best, distanceToSegment(mirrorLine.a, mirrorLine.b, p));
    best = qMin(best, distanceToSegment(mainLine.a, mainLine.b, p));
    *dist = best;
    // A press on a line grabs the three anchors together, so the channel moves without changing
    // shape.
    if (best < 5.0)
        setGrabbed(true, true, true);
    return true;
}

void KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::pixelToValue()
{
    m_firstNode->pixelToValue();
    m_secondNode->pixelToValue();
    m_thirdNode->pixelToValue();
}

void KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::valueToPixel()
{
    m_firstNode->valueToPixel();
    m_secondNode->valueToPixel();
    m_thirdNode->valueToPixel();
}

void KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::moveBy(const QPoint& delta)
{
    if (!m_record.selected)
        return;
    m_firstNode->moveBy(delta);
    m_secondNode->moveBy(delta);
    m_thirdNode->moveBy(delta);
}

void KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::toggleSelected()
{
    if (!firstAndSecondApart()) {
        m_record.selected = true;
        return;
    }
    m_record.selected = !m_record.selected;
    // The anchors show only while the figure is selected.
    m_firstNode->setVisible(m_record.selected);
    m_secondNode->setVisible(m_record.selected);
    m_thirdNode->setVisible(m_record.selected);
}

void KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::setPool(DrawingAxes* pool)
{
    if (!pool)
        return;
    m_pool = pool;
    // The anchors do their own conversions, so each needs the axes as well.
    m_firstNode->setPool(pool);
    m_secondNode->setPool(pool);
    m_thirdNode->setPool(pool);
}

KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::Segment
KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::parallelThrough(const QPoint& q, double k,
                                                                        bool level) const
{
    const QRect plot = plotRect();
    // A flag rather than a test of k for zero, because the tangent of 180 degrees in doubles is
    // tiny but not 0, and dividing by it would throw the ends far out.
    if (level)
        return {QPoint(plot.left(), q.y()), QPoint(plot.right() + 1, q.y())};
    const double c = q.y() - k * q.x();
    const int top = plot.top();
    const int bottom = plot.bottom() + 1;
    // Solves y = k * x + c for the top and bottom rows. With k = 1 and q = (30, 50), c is 20, so
    // rows 0 and 100 are met at x = -20 and 80; the ends may lie beside the plot.
    return {QPoint(DrawingGeometry::clampToPixel((top - c) / k), top),
            QPoint(DrawingGeometry::clampToPixel((bottom - c) / k), bottom)};
}

void KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    m_firstNode->draw(painter);
    m_secondNode->draw(painter);
    m_thirdNode->draw(painter);
    if (!firstAndSecondApart())
        return;
    const QPoint first = m_firstNode->pixel();
    const QPoint third = m_thirdNode->pixel();
    extendToEdges(first, m_secondNode->pixel(), mainLine.a, mainLine.b);
    double a = 0;
    angle(first, m_secondNode->pixel(), a);
    // Measured to the extended line, not to the stretch between the anchors, so mainLine has to be
    // set first.
    const double d = distanceToSegment(mainLine.a, mainLine.b, third);
    // Negated because angles count upwards while rows grow downwards: from (0, 0) to (10, 10) the
    // angle is -45 and k is 1.
    const double k = -std::tan(a * kPi / 180);
    // A level main line has no crossing with the rows: its parallels run
    // across the plot instead.
    const bool level = first.y() == m_secondNode->pixel().y();
    parallelLine = parallelThrough(third, k, level);

    const double b = (90 - a) * kPi / 180;
    const double c1 = first.y() - k * first.x();
    // The two unit vectors at right angles to the main line, one for each side.
    const QPointF u1(std::cos(b), std::sin(b));
    const QPointF u2(std::cos(b + kPi), std::sin(b + kPi));
    auto offset = [&](const QPointF& u) {
        // Goes d pixels from the third anchor along u and returns how far, in rows, that point is
        // from the main line; the right side ends close to 0.
        const double px = std::trunc(third.x() + u.x() * d);
        const double py = std::trunc(third.y() + u.y() * d);
        return std::trunc(std::fabs(py - k * px - c1));
    };
    // The direction from the third anchor towards the main line.
    const QPointF u = offset(u1) < offset(u2) ? u1 : u2;
    // Twice the distance crosses the main line and goes as far beyond it. With a level main line
    // at row 50 and the third anchor at (30, 20), d is 30, the offsets are 0 downwards and 60
    // upwards, and q becomes (30, 80).
    const QPoint q(DrawingGeometry::clampToPixel(third.x() + u.x() * 2 * d),
                   DrawingGeometry::clampToPixel(third.y() + u.y() * 2 * d));
    mirrorLine = parallelThrough(q, k, level);

    painter->save();
    painter->setPen(m_record.pen);
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    painter->drawLine(parallelLine.a, parallelLine.b);
    painter->drawLine(mirrorLine.a, mirrorLine.b);
    painter->drawLine(mainLine.a, mainLine.b);
    painter->restore();
}
