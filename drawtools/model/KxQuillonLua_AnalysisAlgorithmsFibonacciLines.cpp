/*
 * Paints horizontal levels at fixed fractions of the height between two anchors and measures a
 * point's distance to them. The segment base draws the connecting line and takes the first turn at
 * hit testing. The levels follow from the anchor rows on each call, so draw and hitTest need no
 * set order.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciLines.h"

#include <QPainter>

#include <cmath>

int KxQuillonLua_AnalysisAlgorithmsFibonacciLines::s_counter = 0;

namespace {
// Single precision on purpose: the levels are truncated products of these.
const float kRatios[] = {0.0f, 0.236f, 0.382f, 0.5f, 0.618f, 1.0f};
} // namespace

KxQuillonLua_AnalysisAlgorithmsFibonacciLines::KxQuillonLua_AnalysisAlgorithmsFibonacciLines(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("黄金分割线");
    m_record.type = int(DrawingToolType::FibonacciLines);
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsFibonacciLines::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsFibonacciLines>(p);
    figure->setPool(m_pool);
    return figure;
}

void KxQuillonLua_AnalysisAlgorithmsFibonacciLines::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    KxQuillonLua_AnalysisAlgorithmsLine::draw(painter);
    const QRect plot = plotRect();
    const int from = m_endNode->pixel().y();
    // Signed, so the levels run from the second anchor towards the first whichever is higher. With
    // the rows at 300 and 100 the span is -200, and level 0.382 falls at 223.6, painted at row
    // 223.
    const int span = m_startNode->pixel().y() - from;
    painter->save();
    painter->setPen(m_record.pen);
    for (float ratio : kRatios) {
        const int y = int(from + double(ratio) * span);
        painter->drawLine(QPoint(plot.left(), y), QPoint(plot.right() + 1, y));
        painter->drawText(QPoint(plot.left() + 20, y), QString("%1").arg(double(ratio), 0, 'f', 3));
    }
    painter->restore();
}

bool KxQuillonLua_AnalysisAlgorithmsFibonacciLines::hitTest(const QPoint& p, double* dist)
{
    KxQuillonLua_AnalysisAlgorithmsLine::hitTest(p, dist);
    if (*dist < 0.0001)
        return true;
    double best = *dist;
    const int from = m_endNode->pixel().y();
    const int span = m_startNode->pixel().y() - from;
    // Only the row counts, so a level can be hit anywhere along its width. The level is not
    // truncated here and may differ from the painted row by less than a pixel.
    for (float ratio : kRatios)
        best = qMin(best, std::fabs(from + double(ratio) * span - p.y()));
    *dist = best;
    // A drag that starts on a level moves the whole figure; farther away the base has already
    // released both anchors or grabbed them for its own line.
    if (best < 5.0)
        setGrabbed(true, true);
    return true;
}
