/*
 * Paints a fan of rays from the first anchor to the plot's edge and measures a point's distance to
 * them. rayPoints gives one point per ray and rayEnd continues it, and since both draw and hitTest
 * go through this pair, the tested rays match the painted ones. The segment base handles the
 * anchors and the central line.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsGannLine.h"

#include <QPainter>

int KxQuillonLua_AnalysisAlgorithmsGannLine::s_counter = 0;
const QList<int> KxQuillonLua_AnalysisAlgorithmsGannLine::factors = {2, 3, 4, 8};

KxQuillonLua_AnalysisAlgorithmsGannLine::KxQuillonLua_AnalysisAlgorithmsGannLine(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("甘氏（江恩）线");
    m_record.type = int(DrawingToolType::GannLine);
    // Makes the base's draw continue the central line past the second anchor to the edge, as the
    // other rays are.
    m_record.extendEnd = true;
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsGannLine::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsGannLine>(p);
    figure->setPool(m_pool);
    return figure;
}

QList<QPoint> KxQuillonLua_AnalysisAlgorithmsGannLine::rayPoints() const
{
    const QPoint s = m_startNode->pixel();
    const QPoint e = m_endNode->pixel();
    const qint64 dx = qint64(e.x()) - s.x();
    const qint64 dy = qint64(e.y()) - s.y();
    QList<QPoint> points;
    // From (100, 200) to (110, 190), these points have x = 120, 130, 140 and 180 on row 190; the
    // next loop gives y = 180, 170, 160 and 120 in column 110. The clamp matters because eight
    // times a distance can leave the int range.
    for (int k : factors)
        points << QPoint(clampedPixel(s.x() + k * dx), e.y());
    for (int k : factors)
        points << QPoint(e.x(), clampedPixel(s.y() + k * dy));
    return points;
}

void KxQuillonLua_AnalysisAlgorithmsGannLine::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    KxQuillonLua_AnalysisAlgorithmsLine::draw(painter);
    painter->save();
    painter->setPen(m_record.pen);
    for (const QPoint& through : rayPoints())
        painter->drawLine(m_startNode->pixel(), rayEnd(through));
    painter->restore();
}

bool KxQuillonLua_AnalysisAlgorithmsGannLine::hitTest(const QPoint& p, double* dist)
{
    KxQuillonLua_AnalysisAlgorithmsLine::hitTest(p, dist);
    if (*dist < 0.0001)
        return true;
    double best = *dist;
    for (const QPoint& through : rayPoints())
        best = qMin(best, distanceToSegment(m_startNode->pixel(), rayEnd(through), p));
    *dist = best;
    if (best < 5.0)
        setGrabbed(true, true);
    return true;
}
