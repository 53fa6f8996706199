/*
 * Paints a spiral from quarter circles, each starting where the previous one ended, and hit-tests
 * the circles they belong to. draw works out centre, radius and start angle quarter by quarter and
 * stores them in arcs, which hitTest reads. Anchors, moves and conversions come from the segment
 * base.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsHilexs.h"

#include "drawtools/model/DrawingGeometry.h"

#include <QPainter>

#include <cmath>

int KxQuillonLua_AnalysisAlgorithmsHilexs::s_counter = 0;

namespace {
constexpr double kPi = 3.141592653589793;
// Each quarter's radius grows by about 1.618, so this many reach far beyond
// any plot; it only guards against a radius that stops growing.
constexpr int kMaxQuarters = 64;
} // namespace

KxQuillonLua_AnalysisAlgorithmsHilexs::KxQuillonLua_AnalysisAlgorithmsHilexs(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("黄金螺线");
    m_record.type = int(DrawingToolType::Hilexs);
    assignId();
    // Reverses the grab set by the base constructor, so the creating drag stretches the radius and
    // leaves the centre in place.
    setGrabbed(false, true);
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsHilexs::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsHilexs>(p);
    figure->setPool(m_pool);
    return figure;
}

void KxQuillonLua_AnalysisAlgorithmsHilexs::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    m_startNode->draw(painter);
    m_endNode->draw(painter);
    if (!anchorsApart())
        return;
    const QRect plot = plotRect();
    QPoint c = m_startNode->pixel();
    // The distance to the farthest plot corner: a circle around the centre with a larger radius
    // encloses the whole plot.
    double maxR = 0;
    for (const QPoint& corner :
         {QPoint(plot.left(), plot.top()), QPoint(plot.left(), plot.bottom() + 1),
          QPoint(plot.right() + 1, plot.bottom() + 1), QPoint(plot.right() + 1, plot.top())})
        maxR = qMax(maxR, distance(c, corner));
    arcs.clear();
    QPoint p = m_endNode->pixel();
    painter->save();
    painter->setPen(m_record.pen);
    for (int quarter = 0; quarter < kMaxQuarters; ++quarter) {
        const double r = distance(c, p);
        double a = 0;
        angle(c, p, a);
        arcs.append({c, r, a});
        // QPainter counts angles in sixteenths of a degree, so 1440 is a quarter turn.
        painter->drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(a * 16), 1440);
        // Tested after painting and storing, so the first quarter past the limit is still part of
        // the spiral.
        if (r > maxR)
            break;
        // The quarter ends at a + 90 degrees, which becomes the next start point, while the centre
        // shifts 0.618 * r the opposite way. With r = 100 and a = 0 the point lies 100 pixels
        // above the old centre and the new centre about 62 below it, so the next radius is about
        // 162.
        const double t = (90 - a) * kPi / 180;
        const double g = r * 1.2360679774997898 * 0.5;
        const QPoint nextC(DrawingGeometry::clampToPixel(c.x() + std::cos(t) * g),
                           DrawingGeometry::clampToPixel(c.y() + std::sin(t) * g));
        const QPoint nextP(DrawingGeometry::clampToPixel(c.x() - r * std::cos(t)),
                           DrawingGeometry::clampToPixel(c.y() - r * std::sin(t)));
        c = nextC;
        p = nextP;
    }
    painter->restore();
}

bool KxQuillonLua_AnalysisAlgorithmsHilexs::hitTest(const QPoint& p, double* dist)
{
    if (hitAnchorsMovingAll(p, dist))
        return true;
    double best = *dist;
    // Truncated to whole pixels, so the limit of 5 below still accepts a true distance just under
    // 6.
    for (const KxQuillon_HilexsArc& arc : arcs)
        best = qMin(best, std::trunc(std::fabs(arc.radius - distance(arc.center, p))));
    *dist = best;
    if (best <= 5.0)
        setGrabbed(true, true);
    return true;
}
