#pragma once

#include <QPoint>
#include <QRect>

// The pixel geometry of the drawing tools, as pure functions of points and the
// plot rectangle. Distances used for hits are whole pixels (truncated), so
// every hit tolerance compares integers in effect.
namespace DrawingGeometry {

// Truncates towards zero into the int range; NaN gives 0. Every double that
// becomes a pixel or a time goes through here (far prices, huge script values).
int clampToInt(double value);
// The same, limited to a pixel range that painting and QPoint sums stay far
// inside of.
int clampToPixel(double value);

// Truncated Euclidean distance; computed in doubles, so far points do not
// overflow.
double distance(const QPoint& a, const QPoint& b);
// Exact distance of p to the segment a-b (the projection clamped to the
// segment), truncated to whole pixels. A point on the segment gives 0 and a
// point beyond an end its distance to that end.
double distanceToSegment(const QPoint& a, const QPoint& b, const QPoint& p);
// Direction from a to b in degrees with y pointing down: 0 right, 90 up,
// 180 left, 270 down; the result lies in -90 .. 270.
double angle(const QPoint& a, const QPoint& b);
// Where the line through a and b leaves the plot: beyondB in the direction
// a -> b, beyondA in the other. The plot counts to the column right of it and
// the row below it (right + 1, bottom + 1). Both anchors at one point count as
// a vertical line; a line that misses the plot gives a and b themselves.
void extendToEdges(const QRect& plot, const QPoint& a, const QPoint& b, QPoint& beyondA, QPoint& beyondB);

} // namespace DrawingGeometry
