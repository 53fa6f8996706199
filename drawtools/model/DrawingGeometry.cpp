/*
 * Pixel arithmetic for drawing: converts doubles to ints within limits, measures distances and
 * angles, and stretches a line to the plot's edges. The functions keep no state and can be called
 * in any order. Differences are taken in double, because subtracting far-apart int coordinates
 * could overflow.
 */
#include "drawtools/model/DrawingGeometry.h"

#include <QtGlobal>

#include <climits>
#include <cmath>

namespace DrawingGeometry {

namespace {
// Far beyond any screen; sums of a few stay ints, and the raster engine's
// fixed-point paths still accept it.
constexpr double kPixelLimit = 16777216.0;

QPoint truncatedPoint(double x, double y)
{
    return QPoint(clampToPixel(x), clampToPixel(y));
}
} // namespace

int clampToInt(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    // Otherwise 3e9 gives INT_MAX and -2.7 gives -2.
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

int clampToPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return int(qBound(-kPixelLimit, value, kPixelLimit));
}

// Whole pixels, rounded down: (0, 0) to (2, 2) is 2.83 and gives 2.
double distance(const QPoint& a, const QPoint& b)
{
    const double dx = double(b.x()) - a.x();
    const double dy = double(b.y()) - a.y();
    return std::fabs(std::trunc(std::sqrt(dx * dx + dy * dy)));
}

double distanceToSegment(const QPoint& a, const QPoint& b, const QPoint& p)
{
    const double dx = double(b.x()) - a.x();
    const double dy = double(b.y()) - a.y();
    const double length2 = dx * dx + dy * dy;
    // Both ends coincide, and the projection below would divide by zero.
    if (length2 == 0)
        return distance(a, p);
    double t = ((double(p.x()) - a.x()) * dx + (double(p.y()) - a.y()) * dy) / length2;
    // Keeps the nearest point on the segment. For (0, 0) to (10, 0) and p (13, 4), t is 1.3 and
    // becomes 1, so the distance is measured from (10, 0) and is 5.
    t = qBound(0.0, t, 1.0);
    const double ex = a.x() + t * dx - p.x();
    const double ey = a.y() + t * dy - p.y();
    return std::trunc(std::sqrt(ex * ex + ey * ey));
}

// Degrees counterclockwise, from above -90 to 270. Rows grow downwards, hence the negated slope:
// from (0, 0), (10, -10) gives 45, (10, 10) gives -45 and (-10, 10) gives 225. Equal points give
// 90.
double angle(const QPoint& a, const QPoint& b)
{
    if (b.x() == a.x())
        return b.y() > a.y() ? 270.0 : 90.0;
    const double slope = -(double(b.y()) - a.y()) / (double(b.x()) - a.x());
    double degrees = std::atan(slope) * 180.0 / 3.141592653589793;
    if (b.x() < a.x())
        degrees += 180.0;
    return degrees;
}

void extendToEdges(const QRect& plot, const QPoint& a, const QPoint& b, QPoint& beyondA, QPoint& beyondB)
{
    const int left = plot.left();
    const int top = plot.top();
    // QRect::right() is the last column inside, so one more reaches the outer edge.
    const int right = plot.right() + 1;
    const int bottom = plot.bottom() + 1;
    if (a == b) {
        beyondA = QPoint(a.x(), top);
        beyondB = QPoint(a.x(), bottom);
        return;
    }
    // Vertical and horizontal lines are settled first, since k would divide by zero for one and
    // addRow() by a zero k for the other.
    if (a.x() == b.x()) {
        const bool down = b.y() > a.y();
        beyondA = QPoint(a.x(), down ? top : bottom);
        beyondB = QPoint(a.x(), down ? bottom : top);
        return;
    }
    if (a.y() == b.y()) {
        const bool rightwards = b.x() > a.x();
        beyondA = QPoint(rightwards ? left : right, a.y());
        beyondB = QPoint(rightwards ? right : left, a.y());
        return;
    }
    // The rows are crossed as y = k x + c with k and c from a; the columns only
    // where the line leaves through a side, so steep lines keep the pixels of
    // their top and bottom crossings.
    const double k = (double(a.y()) - b.y()) / (double(a.x()) - b.x());
    const double c = a.y() - a.x() * k;
    struct Candidate
    {
        double x, y;
    } found[4];
    int count = 0;
    // A line through a corner is found by both its row and its column; four slots cover every
    // case.
    auto addRow = [&](double y) {
        const double x = (y - c) / k;
        if (x >= left && x <= right)
            found[count++] = {x, y};
    };
    auto addColumn = [&](double x) {
        const double y = k * x + c;
        if (y >= top && y <= bottom)
            found[count++] = {x, y};
    };
    addRow(top);
    addRow(bottom);
    addColumn(left);
    addColumn(right);
    // The line misses the plot, so the points are handed back unchanged.
    if (count == 0) {
        beyondA = a;
        beyondB = b;
        return;
    }
    const double dx = double(b.x()) - a.x();
    const double dy = double(b.y()) - a.y();
    int first = 0;
    int last = 0;
    for (int i = 1; i < count; ++i) {
        // Position along the direction from a to b: the smallest becomes beyondA, the largest
        // beyondB. With edges 0 to 100, a (20, 40) and b (40, 50), k is 0.5 and c is 30; only the
        // columns hit, giving (0, 30) and (100, 80).
        const double along = found[i].x * dx + found[i].y * dy;
        if (along < found[first].x * dx + found[first].y * dy)
            first = i;
        if (along > found[last].x * dx + found[last].y * dy)
            last = i;
    }
    beyondA = truncatedPoint(found[first].x, found[first].y);
    beyondB = truncatedPoint(found[last].x, found[last].y);
}

} // namespace DrawingGeometry
