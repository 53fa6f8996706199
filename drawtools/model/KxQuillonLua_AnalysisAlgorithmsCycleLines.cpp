/*
 * Repeats the horizontal distance between two anchors as vertical lines across the plot. The
 * columns are worked out anew from the anchors' pixels at each paint, while hits are tested
 * against the anchors and their two columns only.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsCycleLines.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>

int KxQuillonLua_AnalysisAlgorithmsCycleLines::s_counter = 0;

KxQuillonLua_AnalysisAlgorithmsCycleLines::KxQuillonLua_AnalysisAlgorithmsCycleLines(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("等距周期");
    m_record.type = int(DrawingToolType::CycleLines);
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsCycleLines::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsCycleLines>(p);
    figure->setPool(m_pool);
    return figure;
}

QList<int> KxQuillonLua_AnalysisAlgorithmsCycleLines::columns() const
{
    QList<int> out;
    // Widened to 64 bits so that the difference of two far columns cannot overflow.
    const qint64 d = std::llabs(qint64(m_endNode->pixel().x()) - m_startNode->pixel().x());
    const double bars = space();
    // Equal columns would mean a remainder by zero below; the negated comparison also turns away a
    // NaN spacing.
    if (d == 0 || !(bars > 0))
        return out;
    const QRect plot = plotRect();
    const qint64 left = plot.left();
    const qint64 edge = qint64(plot.right()) + 1;
    // C++ remainder: negative left of the plot, which then shows no line.
    const qint64 x0 = left + (m_startNode->pixel().x() - left) % d;
    // Caps the number of lines by the bars that fit: a width of 100 at spacing 30 gives 3, so at
    // most 4 lines, as k starts at 0.
    const double maxCount = std::trunc(double(edge - left) / bars);
    if (x0 < left || x0 > edge || maxCount < 0)
        return out;
    // With left 10 and anchors at 57 and 77, d is 20 and x0 is 10 + 47 % 20 = 17, so the lines at
    // 17, 37, 57, 77 pass through both anchors.
    for (qint64 k = 0, x = x0; x <= edge && k <= maxCount; ++k, x += d)
        out << int(x);
    return out;
}

void KxQuillonLua_AnalysisAlgorithmsCycleLines::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    m_startNode->draw(painter);
    m_endNode->draw(painter);
    const QRect plot = plotRect();
    painter->save();
    painter->setPen(m_record.pen);
    for (int x : columns())
        painter->drawLine(QPoint(x, plot.top()), QPoint(x, plot.bottom() + 1));
    painter->restore();
}

bool KxQuillonLua_AnalysisAlgorithmsCycleLines::hitTest(const QPoint& p, double* dist)
{
    if (hitAnchorsMovingAll(p, dist))
        return true;
    const QRect plot = plotRect();
    double best = *dist;
    for (const KxQuillonLua_Node* node : {m_startNode.get(), m_endNode.get()}) {
        const int x = node->pixel().x();
        best = qMin(best, distanceToSegment(QPoint(x, plot.top()), QPoint(x, plot.bottom() + 1), p));
    }
    *dist = best;
    // Grabbing both anchors makes the drag move the whole figure and keeps the period.
    if (best <= 5.0)
        setGrabbed(true, true);
    return true;
}
