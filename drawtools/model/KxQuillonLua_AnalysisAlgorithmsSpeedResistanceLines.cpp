/*
 * Draws and hit-tests a fan of rays from the first anchor on top of the inherited line. marks()
 * works the quarter points out from the two node pixels on every call, and both draw() and
 * hitTest() walk its list, so the rays and ticks measured are the ones painted.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines.h"

#include <QPainter>

int KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines::s_counter = 0;
// The size is the number of parts; the last entry only adds to that count, as marks() stops one
// short of it.
const QList<int> KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines::divisions = {1, 2, 3, 4};

KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines::KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines(
    const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("阻速线");
    m_record.type = int(DrawingToolType::SpeedResistanceLines);
    m_record.extendEnd = true;
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines>(p);
    figure->setPool(m_pool);
    return figure;
}

QList<KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines::Mark>
KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines::marks() const
{
    const QPoint s = m_startNode->pixel();
    const QPoint e = m_endNode->pixel();
    const int n = divisions.size();
    // Integer division as the quarters are counted in whole pixels.
    const qint64 sx = (qint64(e.x()) - s.x()) / n;
    // With x running from 100 to 203 the step is 103 / 4 = 25, giving marks at 125, 150 and 175;
    // the remainder stays in the last part.
    const qint64 sy = (qint64(e.y()) - s.y()) / n;
    QList<Mark> out;
    if (n < 2)
        return out;
    for (int i = 0; i < n - 1; ++i) {
        const int h = clampedPixel(s.x() + sx * divisions.at(i));
        out << Mark{QPoint(h, e.y()), QPoint(h, s.y())};
    }
    for (int i = 0; i < n - 1; ++i) {
        const int m = clampedPixel(s.y() + sy * divisions.at(i));
        out << Mark{QPoint(e.x(), m), QPoint(s.x(), m)};
    }
    return out;
}

void KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    KxQuillonLua_AnalysisAlgorithmsLine::draw(painter);
    const QPoint s = m_startNode->pixel();
    const QPoint e = m_endNode->pixel();
    // The box below ends one pixel before e because QRect counts both corners: from x 100 to 200
    // its width is 100, and drawRect puts the right edge at 200.
    painter->save();
    painter->setPen(m_record.pen);
    // The box takes whatever brush the painter has: the tool sets none.
    painter->drawRect(QRect(s, QPoint(e.x() - 1, e.y() - 1)));
    for (const Mark& mark : marks()) {
        painter->drawLine(s, rayEnd(mark.through));
        painter->drawLine(mark.through, mark.tickEnd);
    }
    painter->restore();
}

bool KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines::hitTest(const QPoint& p, double* dist)
{
    KxQuillonLua_AnalysisAlgorithmsLine::hitTest(p, dist);
    // On the diagonal itself no ray can be nearer, so the inherited result stands.
    if (*dist < 0.0001)
        return true;
    double best = *dist;
    const QPoint s = m_startNode->pixel();
    for (const Mark& mark : marks()) {
        best = qMin(best, distanceToSegment(s, rayEnd(mark.through), p));
        best = qMin(best, distanceToSegment(mark.through, mark.tickEnd, p));
    }
    *dist = best;
    if (best < 5.0)
        setGrabbed(true, true);
    // True even for a distant point; the nearness is in *dist.
    return true;
}
