/*
 * Paints and hit-tests circles whose radii are fixed fractions of the distance between two
 * anchors. The inherited segment code supplies the anchors, the line and the first pass of each
 * hit test. Both draw and hitTest work the radii out afresh from the current anchor pixels, so
 * nothing has to be kept between them.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciArcs.h"

#include <QPainter>

#include <cmath>

int KxQuillonLua_AnalysisAlgorithmsFibonacciArcs::s_counter = 0;

namespace {
// Single precision on purpose: the radii are truncated products of these.
const float kRatios[] = {0.333f, 0.382f, 0.5f, 0.618f, 0.667f};
} // namespace

KxQuillonLua_AnalysisAlgorithmsFibonacciArcs::KxQuillonLua_AnalysisAlgorithmsFibonacciArcs(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("黄金分割弧");
    m_record.type = int(DrawingToolType::FibonacciArcs);
    // Inside a constructor this call resolves to this class, so the number given by the segment
    // constructor is replaced by one from this counter.
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsFibonacciArcs::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsFibonacciArcs>(p);
    figure->setPool(m_pool);
    return figure;
}

void KxQuillonLua_AnalysisAlgorithmsFibonacciArcs::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    KxQuillonLua_AnalysisAlgorithmsLine::draw(painter);
    const QPoint c = m_startNode->pixel();
    const double r = distance(c, m_endNode->pixel());
    painter->save();
    painter->setPen(m_record.pen);
    for (float ratio : kRatios) {
        // The radius is cut to whole pixels: with r = 100 the ratio 0.618 gives 61. QRect built
        // from two corners includes both, hence the -1, which makes the box exactly 2 * a wide.
        const int a = int(r * ratio);
        painter->drawEllipse(QRect(QPoint(c.x() - a, c.y() - a), QPoint(c.x() + a - 1, c.y() + a - 1)));
        painter->drawText(QPoint(c.x(), c.y() - a), QString("%1").arg(double(ratio), 0, 'f', 3));
    }
    painter->restore();
}

bool KxQuillonLua_AnalysisAlgorithmsFibonacciArcs::hitTest(const QPoint& p, double* dist)
{
    KxQuillonLua_AnalysisAlgorithmsLine::hitTest(p, dist);
    // An anchor hit ends here, so the anchor grabbed by the base stays the only one and the drag
    // reshapes the figure.
    if (*dist < 0.0001)
        return true;
    double best = *dist;
    const double r = distance(m_startNode->pixel(), m_endNode->pixel());
    const double fromCentre = distance(p, m_startNode->pixel());
    for (float ratio : kRatios)
        best = qMin(best, std::fabs(r * ratio - fromCentre));
    *dist = best;
    if (best < 5.0)
        setGrabbed(true, true);
    return true;
}
