/*
 * Supplies the defaults of a drawing element and the conversions between pixels and chart values
 * that figures share. The axes come from the pool and the pixel geometry from DrawingGeometry;
 * without a pool the conversions report false and leave their output alone.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsBase.h"

#include "drawtools/model/DrawingAxes.h"
#include "drawtools/model/DrawingGeometry.h"

#include <cmath>

KxQuillonLua_AnalysisAlgorithmsBase::KxQuillonLua_AnalysisAlgorithmsBase(const AlgorithmProperties& record)
    : m_record(record)
{
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsBase::create(const QPoint&)
{
    // A class that does not override this cannot be drawn by the user: createElement takes null as
    // nothing made.
    return nullptr;
}

bool KxQuillonLua_AnalysisAlgorithmsBase::hitTest(const QPoint&, double* dist)
{
    // Exactly the limit that hitSearch rejects, so an element without its own test is not hit.
    if (dist)
        *dist = 5.0;
    return true;
}

void KxQuillonLua_AnalysisAlgorithmsBase::setPool(DrawingAxes* pool)
{
    // Null is ignored and an earlier binding stays.
    if (pool)
        m_pool = pool;
}

QRect KxQuillonLua_AnalysisAlgorithmsBase::plotRect() const
{
    return m_pool ? m_pool->plotRect : QRect();
}

double KxQuillonLua_AnalysisAlgorithmsBase::space() const
{
    return m_pool ? m_pool->space : 0.0;
}

bool KxQuillonLua_AnalysisAlgorithmsBase::priceAtY(int y, double& price) const
{
    if (!m_pool)
        return false;
    // Prices fall as rows go down: with 105.05 at row 0 and 0.01 per pixel, row 21 is 104.84.
    price = m_pool->priceAtY0 - y * m_pool->pricePerPix;
    return true;
}

bool KxQuillonLua_AnalysisAlgorithmsBase::timeAtX(int x, int& time) const
{
    return m_pool && m_pool->timeFromX(x, time);
}

bool KxQuillonLua_AnalysisAlgorithmsBase::xAtTime(int time, int& x) const
{
    return m_pool && m_pool->xFromTime(time, x);
}

bool KxQuillonLua_AnalysisAlgorithmsBase::yAtPrice(double price, int& y) const
{
    if (!m_pool || m_pool->pricePerPix == 0)
        return false;
    // A price taken from a row must lead back to that row, but the division
    // often lands a hair below the whole number (105.05 - 21 * 0.01 gives
    // 20.9999...), and the floor would lift the figure one row at every
    // conversion. A millionth of a row from a whole one counts as that row.
    const double rows = (m_pool->priceAtY0 - price) / m_pool->pricePerPix;
    const double whole = std::round(rows);
    // 20.9999999 rows give 21, while 20.7 gives 20 and -0.3 gives -1, as floor rounds down on both
    // sides of zero.
    y = DrawingGeometry::clampToPixel(std::abs(rows - whole) < 1e-6 ? whole : std::floor(rows));
    return true;
}

double KxQuillonLua_AnalysisAlgorithmsBase::distance(const QPoint& a, const QPoint& b)
{
    return DrawingGeometry::distance(a, b);
}

double KxQuillonLua_AnalysisAlgorithmsBase::distanceToSegment(const QPoint& a, const QPoint& b,
                                                              const QPoint& p)
{
    return DrawingGeometry::distanceToSegment(a, b, p);
}

void KxQuillonLua_AnalysisAlgorithmsBase::angle(const QPoint& a, const QPoint& b, double& degrees)
{
    degrees = DrawingGeometry::angle(a, b);
}

bool KxQuillonLua_AnalysisAlgorithmsBase::extendToEdges(const QPoint& a, const QPoint& b, QPoint& beyondA,
                                                        QPoint& beyondB) const
{
    DrawingGeometry::extendToEdges(plotRect(), a, b, beyondA, beyondB);
    return true;
}

QString KxQuillonLua_AnalysisAlgorithmsBase::displayName()
{
    return m_record.displayName();
}
