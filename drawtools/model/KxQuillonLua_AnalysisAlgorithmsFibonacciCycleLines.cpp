/*
 * Paints numbered vertical lines at Fibonacci multiples of the anchors' horizontal distance and
 * finds the one nearest to a point. Painting rebuilds cycleNumbers, and the hit test turns those
 * numbers back into columns with the current anchor pixels. Anchor handling comes from the segment
 * base, but the line between the anchors is neither painted nor tested.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines.h"

#include <QPainter>

int KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines::s_counter = 0;

KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines::KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines(
    const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("黄金周期线");
    m_record.type = int(DrawingToolType::FibonacciCycleLines);
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines>(p);
    figure->setPool(m_pool);
    return figure;
}

int KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines::columnOf(qint64 number) const
{
    // Widened to 64 bits before subtracting, so neither the difference nor its multiple overflows
    // int; the result is clamped to a pixel afterwards.
    const qint64 dx = qint64(m_endNode->pixel().x()) - m_startNode->pixel().x();
    return clampedPixel(m_startNode->pixel().x() + number * dx);
}

void KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    m_startNode->draw(painter);
    m_endNode->draw(painter);
    // The two anchor lines are painted whether or not they lie in the plot, so 0 and 1 are listed
    // before the walk begins.
    cycleNumbers = {0, 1};
    const QRect plot = plotRect();
    const qint64 left = plot.left();
    const qint64 edge = qint64(plot.right()) + 1;
    const int labelY = m_startNode->pixel().y();
    painter->save();
    painter->setPen(m_record.pen);
    auto line = [&](int x, qint64 number) {
        painter->drawLine(QPoint(x, plot.top()), QPoint(x, plot.bottom() + 1));
        painter->save();
        // Moving the origin to the label's place before rotating makes the text run upwards along
        // its line, 2 pixels off it.
        painter->translate(x, labelY);
        painter->rotate(-90);
        painter->drawText(QPoint(0, -2), QString("%1").arg(number));
        painter->restore();
    };
    line(m_startNode->pixel().x(), 0);
    line(m_endNode->pixel().x(), 1);
    const qint64 dx = qint64(m_endNode->pixel().x()) - m_startNode->pixel().x();
    // With both anchors in one column every multiple is that column again:
    // the walk would never leave the plot.
    if (dx != 0) {
        const double bars = double(edge - left) / space();
        qint64 number = 2;
        qint64 previous = 1;
        qint64 x = m_startNode->pixel().x() + 2 * dx;
        // With the first anchor at 100 and dx = 20 the walk paints 2 at 140, 3 at 160 and 5 at
        // 200. It ends at the first column outside the plot; a negative dx walks to the left.
        while (x >= left && x <= edge) {
            // Written as a negation so that a bar count that is not a number also ends the walk.
            if (!(number <= bars))
                break;
            cycleNumbers << int(number);
            line(int(x), number);
            const qint64 next = number + previous;
            x = m_startNode->pixel().x() + next * dx;
            if (x < left || x > edge)
                break;
            previous = number;
            number = next;
        }
    }
    painter->restore();
}

bool KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines::hitTest(const QPoint& p, double* dist)
{
    if (hitAnchorsMovingAll(p, dist))
        return true;
    const QRect plot = plotRect();
    double best = *dist;
    for (int number : cycleNumbers) {
        const int x = columnOf(number);
        best = qMin(best, distanceToSegment(QPoint(x, plot.top()), QPoint(x, plot.bottom() + 1), p));
    }
    *dist = best;
    if (best <= 5.0)
        setGrabbed(true, true);
    return true;
}
