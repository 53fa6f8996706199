#include "script/KxQuillonLua_IdcDrawer.h"

#include "script/ScriptNumbers.h"
#include "script/ScriptVector.h"

#include <QDebug>
#include <QPaintEngine>
#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

using ScriptNumbers::toPixel;

namespace {

constexpr double kTiny = 1e-12;

// Points first..last (inclusive) a drawer covers; empty when first > last.
struct BarRange
{
    int first;
    int last;
};

// Every point but the last, or only the last one.
BarRange barRange(int n, bool lastOnly)
{
    if (lastOnly)
        return n >= 1 ? BarRange{n - 1, n - 1} : BarRange{0, -1};
    return BarRange{0, n - 2};
}

// The series' length, bounded by every other vector of the call so that a
// shorter one is never read past its end.
int seriesLength(std::initializer_list<const ScriptVector*> vectors)
{
    int n = -1;
    for (const ScriptVector* v : vectors)
        n = n < 0 ? v->count() : std::min(n, v->count());
    return std::max(n, 0);
}

// Whether the painter paints opaque shapes as plain pixel sets: the raster
// engine without a transform, antialiasing, opacity or blending, so a pixel
// painted twice looks the same as once and shapes that do not overlap may be
// painted in any order.
bool paintsPlainPixels(const QPainter* painter, std::initializer_list<const QColor*> colors)
{
    const QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster ||
        painter->testRenderHint(QPainter::Antialiasing) ||
        painter->deviceTransform().type() != QTransform::TxNone ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return false;
    for (const QColor* color : colors) {
        if (color->alpha() != 255)
            return false;
    }
    return true;
}

// Candles and pillars painted as filled rectangles, one colour at a time.
// On the raster engine a rectangle fill is a plain span fill, while every line
// or outline goes through the stroker one pixel at a time; a one-pixel
// horizontal or vertical line of the drawers' pen, and the outline of a
// rectangle, cover exactly the pixels of the rectangles given for them here.
//
// Shapes are gathered by colour. The shapes of one bar share a colour; bars
// whose columns lie apart (each right of every bar gathered before it, as a
// chart's bars are) cannot cover each other's pixels, so their colours are
// painted one after the other at the end. A bar reaching into the columns of
// bars gathered before it paints those first, so overlapping bars still reach
// the picture in their order.
class RectBatch
{
public:
    // Whether the painter paints these shapes exactly as its pen and fills
    // would: plain pixels (see paintsPlainPixels) and no brush of its own.
    static bool suits(const QPainter* painter, std::initializer_list<const QColor*> colors)
    {
        return paintsPlainPixels(painter, colors) && painter->brush().style() == Qt::NoBrush;
    }

    explicit RectBatch(QPainter* painter) : m_painter(painter), m_pen(painter->pen())
    {
        m_painter->setPen(Qt::NoPen);
    }
    // Leaves the painter as drawing with the pens one by one did: the last
    // shape's pen, no brush.
    ~RectBatch()
    {
        flush();
        m_painter->setBrush(Qt::NoBrush);
        m_painter->setPen(m_pen);
    }

    // Starts the next bar: the colour of its shapes, and `pen`, what the
    // painter would hold after drawing them with their pen.
    void startBar(const QBrush& brush, const QPen& pen)
    {
        m_reachBefore = std::max(m_reachBefore, m_reachCurrent);
        m_reachCurrent = std::numeric_limits<int>::min();
        m_pen = pen;
        for (m_group = 0; m_group < m_groups; ++m_group) {
            if (m_brushes[m_group].color() == brush.color())
                return;
        }
        if (m_groups == kGroups) {
            flush();
            m_groups = 0;
        }
        m_group = m_groups++;
        m_brushes[m_group] = brush;
    }
    // QPainter::drawLine of a horizontal or vertical line with a one-pixel pen.
    void line(int x1, int y1, int x2, int y2)
    {
        add(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))));
    }
    // QPainter::drawRects(&r, 1) with a one-pixel pen: the rectangle's path
    // runs from (x, y) to (x + width, y + height).
    void outline(const QRect& r)
    {
        if (r.width() == 0 && r.height() == 0) {
            // The stroker's own answer for an empty path.
            flush();
            m_painter->setPen(m_pen);
            m_painter->drawRects(&r, 1);
            m_painter->setPen(Qt::NoPen);
            return;
        }
        const int x0 = std::min(r.x(), r.x() + r.width());
        const int x1 = std::max(r.x(), r.x() + r.width());
        const int y0 = std::min(r.y(), r.y() + r.height());
        const int y1 = std::max(r.y(), r.y() + r.height());
        line(x0, y0, x1, y0);
        line(x0, y1, x1, y1);
        line(x0, y0, x0, y1);
        line(x1, y0, x1, y1);
    }
    // QPainter::fillRect(r, colour): a negative extent fills the cells on the
    // other side of the start.
    void fill(const QRect& r)
    {
        int x = r.x(), y = r.y(), w = r.width(), h = r.height();
        if (w == 0 || h == 0)
            return;
        if (w < 0) {
            x += w;
            w = -w;
        }
        if (h < 0) {
            y += h;
            h = -h;
        }
        add(QRect(x, y, w, h));
    }

private:
    static constexpr int kGroups = 4;

    void add(const QRect& r)
    {
        if (r.left() <= m_reachBefore)
            flush();
        m_reachCurrent = std::max(m_reachCurrent, r.right());
        m_rects[m_group].append(r);
    }
    void flush()
    {
        for (int g = 0; g < m_groups; ++g) {
            if (m_rects[g].isEmpty())
                continue;
            m_painter->setBrush(m_brushes[g]);
            m_painter->drawRects(m_rects[g].constData(), m_rects[g].size());
            m_rects[g].clear();
        }
        m_reachBefore = std::numeric_limits<int>::min();
    }

    QPainter* m_painter;
    QPen m_pen;
    QBrush m_brushes[kGroups];
    QVarLengthArray<QRect, 256> m_rects[kGroups];
    int m_groups = 0;
    int m_group = 0;
    // The right-most column of the shapes gathered for earlier bars, and of
    // the current bar's.
    int m_reachBefore = std::numeric_limits<int>::min();
    int m_reachCurrent = std::numeric_limits<int>::min();
};

} // namespace

KxQuillonLua_IdcDrawer::KxQuillonLua_IdcDrawer(double priceAtY0, double dataPerPix, int halfWidth,
                                               int penWidth)
    : m_priceAtY0(priceAtY0), m_dataPerPix(dataPerPix), m_halfWidth(halfWidth), m_penWidth(penWidth)
{
    // Keeps x - w and x + 2w inside int for every pixel position.
    const int limit = static_cast<int>(ScriptNumbers::kPixelLimit);
    m_halfWidth = std::max(-limit, std::min(m_halfWidth, limit));
}

bool KxQuillonLua_IdcDrawer::scaleIsZero() const
{
    return std::fabs(m_dataPerPix) <= kTiny;
}

int KxQuillonLua_IdcDrawer::row(double value) const
{
    return toPixel((m_priceAtY0 - value) / m_dataPerPix);
}

void KxQuillonLua_IdcDrawer::drawLine(QPainter* painter, const ScriptVector* xs, const ScriptVector* values,
                                      bool lastOnly) const
{
    if (scaleIsZero())
        return;
    const int n = seriesLength({xs, values});
    const BarRange range = barRange(n, lastOnly);
    const double* x = xs->values();
    const double* v = values->values();
    const bool* xValid = xs->valid();
    const bool* vValid = values->valid();
    const QPen& pen = painter->pen();
    const QColor penColor = pen.color();
    // A solid opaque pen of one pixel paints each segment alone: they may go
    // to the engine in one call (a dash pattern or blending would run on
    // across segments).
    const bool together = pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern &&
                          pen.widthF() <= 1 && paintsPlainPixels(painter, {&penColor});
    QVarLengthArray<QLine, 512> lines;
    for (int i = std::max(range.first, 1); i <= range.last; ++i) {
        if (!xValid[i - 1] || !xValid[i] || !vValid[i - 1] || !vValid[i])
            continue;
        const QLine line(toPixel(x[i - 1]), row(v[i - 1]), toPixel(x[i]), row(v[i]));
        if (together)
            lines.append(line);
        else
            painter->drawLine(line);
    }
    if (!lines.isEmpty())
        painter->drawLines(lines.constData(), lines.size());
}

void KxQuillonLua_IdcDrawer::drawKline(QPainter* painter, const ScriptVector* xs, const ScriptVector* opens,
                                       const ScriptVector* closes, const ScriptVector* highs,
                                       const ScriptVector* lows, const QColor& upColor,
                                       const QColor& downColor, bool candles, bool lastOnly) const
{
    if (scaleIsZero())
        return;
    const int n = seriesLength({xs, opens, closes, highs, lows});
    const BarRange range = barRange(n, lastOnly);
    const QColor neutral = neutralColor();
    const QPen upPen = pen(upColor, m_penWidth);
    const QPen downPen = pen(downColor, m_penWidth);
    const QPen neutralPen = pen(neutral, m_penWidth);
    const int w = m_halfWidth;
    if (m_penWidth == 1 && range.first <= range.last &&
        RectBatch::suits(painter, {&upColor, &downColor, &neutral})) {
        const QBrush up(upColor), down(downColor), gray(neutral);
        RectBatch batch(painter);
        for (int i = range.first; i <= range.last; ++i) {
            const double xv = xs->values()[i];
            const double open = opens->values()[i];
            const double close = closes->values()[i];
            const int x = toPixel(xv);
            const int yO = row(open);
            const int yC = row(close);
            const int yH = row(highs->values()[i]);
            const int yL = row(lows->values()[i]);
            if (std::fabs(close - open) <= kTiny)
                batch.startBar(gray, neutralPen);
            else if (close > open)
                batch.startBar(up, upPen);
            else
                batch.startBar(down, downPen);

            if (w <= 0) {
                batch.line(x, yH, x, yL);
                continue;
            }
            const int left = toPixel(xv - w);
            const int right = toPixel(xv + w);
            if (!candles) {
                batch.line(x, yH, x, yL);
                batch.line(left, yO, x, yO);
                batch.line(x, yC, right, yC);
            } else if (yO == yC) {
                batch.line(left, yO, right, yO);
                batch.line(x, yH, x, yL);
            } else if (close >= open) {
                batch.outline(QRect(QPoint(left, yO), QPoint(left + 2 * w - 1, yC - 1)));
                batch.line(x, yH, x, yC);
                batch.line(x, yO, x, yL);
            } else {
                batch.fill(QRect(QPoint(left, yC), QPoint(left + 2 * w, yO - 2)));
                batch.line(x, yH, x, yO);
                batch.line(x, yC, x, yL);
            }
        }
        return;
    }
    for (int i = range.first; i <= range.last; ++i) {
        const double xv = xs->values()[i];
        const double open = opens->values()[i];
        const double close = closes->values()[i];
        const int x = toPixel(xv);
        const int yO = row(open);
        const int yC = row(close);
        const int yH = row(highs->values()[i]);
        const int yL = row(lows->values()[i]);

        const QColor* color = &downColor;
        if (std::fabs(close - open) <= kTiny) {
            color = &neutral;
            painter->setPen(neutralPen);
        } else if (close > open) {
            color = &upColor;
            painter->setPen(upPen);
        } else {
            painter->setPen(downPen);
        }

        if (w <= 0) {
            painter->drawLine(QLine(x, yH, x, yL));
            continue;
        }
        const int left = toPixel(xv - w);
        const int right = toPixel(xv + w);
        if (!candles) {
            painter->drawLine(QLine(x, yH, x, yL));
            painter->drawLine(QLine(left, yO, x, yO));
            painter->drawLine(QLine(x, yC, right, yC));
        } else if (yO == yC) {
            painter->drawLine(QLine(left, yO, right, yO));
            painter->drawLine(QLine(x, yH, x, yL));
        } else if (close >= open) {
            const QRect body(QPoint(left, yO), QPoint(left + 2 * w - 1, yC - 1));
            painter->drawRects(&body, 1);
            painter->drawLine(QLine(x, yH, x, yC));
            painter->drawLine(QLine(x, yO, x, yL));
        } else {
            painter->fillRect(QRect(QPoint(left, yC), QPoint(left + 2 * w, yO - 2)), *color);
            painter->drawLine(QLine(x, yH, x, yO));
            painter->drawLine(QLine(x, yC, x, yL));
        }
    }
}

void KxQuillonLua_IdcDrawer::drawPillar(QPainter* painter, const ScriptVector* xs,
                                        const ScriptVector* heights, const ScriptVector* directions,
                                        const QColor& upColor, const QColor& downColor, int baseY,
                                        bool lastOnly) const
{
    const int n = seriesLength({xs, heights, directions});
    const BarRange range = barRange(n, lastOnly);
    const int w = m_halfWidth;
    const int limit = static_cast<int>(ScriptNumbers::kPixelLimit);
    baseY = std::max(-limit, std::min(baseY, limit));
    const QColor neutral = neutralColor();

    if (scaleIsZero()) {
        // Without a scale only the base line of each pillar is marked.
        painter->setPen(pen(neutral, 1));
        for (int i = range.first; i <= range.last; ++i) {
            const double xv = xs->values()[i];
            if (w <= 0)
                painter->drawPoint(toPixel(xv), baseY);
            else
                painter->drawLine(QLine(toPixel(xv - w), baseY, toPixel(xv + w), baseY));
        }
        return;
    }

    const QPen upPen = pen(upColor, 1);
    const QPen downPen = pen(downColor, 1);
    const QPen neutralPen = pen(neutral, 1);
    if (range.first <= range.last && RectBatch::suits(painter, {&upColor, &downColor, &neutral})) {
        const QBrush up(upColor), down(downColor), gray(neutral);
        RectBatch batch(painter);
        for (int i = range.first; i <= range.last; ++i) {
            const int x = toPixel(xs->values()[i]);
            const int y = row(heights->values()[i]);
            const double d = directions->values()[i];
            if (std::fabs(d) <= kTiny)
                batch.startBar(gray, neutralPen);
            else if (d < 0)
                batch.startBar(down, downPen);
            else
                batch.startBar(up, upPen);

            if (w <= 0)
                batch.line(x, y, x, baseY);
            else if (d > 0)
                batch.fill(QRect(QPoint(x - w, y), QPoint(x + w, baseY + 1)));
            else
                batch.outline(QRect(QPoint(x - w, y), QPoint(x + w - 1, baseY - 1)));
        }
        return;
    }
    for (int i = range.first; i <= range.last; ++i) {
        const int x = toPixel(xs->values()[i]);
        const int y = row(heights->values()[i]);
        const double d = directions->values()[i];
        const QColor* color = &upColor;
        if (std::fabs(d) <= kTiny) {
            color = &neutral;
            painter->setPen(neutralPen);
        } else if (d < 0) {
            color = &downColor;
            painter->setPen(downPen);
        } else {
            painter->setPen(upPen);
        }

        if (w <= 0) {
            painter->drawLine(QLine(x, y, x, baseY));
        } else if (d > 0) {
            painter->fillRect(QRect(QPoint(x - w, y), QPoint(x + w, baseY + 1)), *color);
        } else {
            const QRect outline(QPoint(x - w, y), QPoint(x + w - 1, baseY - 1));
            painter->drawRects(&outline, 1);
        }
    }
}

void KxQuillonLua_IdcDrawer::drawVline(QPainter* painter, const ScriptVector* xs, const ScriptVector* values,
                                       int top, int bottom, const QColor& upColor, const QColor& downColor,
                                       bool lastOnly) const
{
    double max = -9999999999.0;
    double min = 9999999999.0;
    const double* v = values->values();
    for (int i = 0; i < values->count(); ++i) {
        max = std::max(max, v[i]);
        min = std::min(min, v[i]);
    }
    // top == bottom has no scale at all; an infinite or NaN one would send every
    // row to the limits.
    const double scale = top == bottom ? 0.0 : (max - min) / (double(bottom) - double(top));
    if (std::fabs(scale) <= kTiny || !std::isfinite(scale)) {
        qDebug() << "FuzzyIsNull(dataperpix) at KxQuillonLua_IdcDrawer::drawVlineIdc";
        return;
    }
    const double p0 = max + scale * top;
    const int zeroRow = toPixel(p0 / scale);

    const int n = seriesLength({values, xs});
    const BarRange range = barRange(n, lastOnly);
    const QPen upPen(upColor);
    const QPen downPen(downColor);
    painter->save();
    for (int i = range.first; i <= range.last; ++i) {
        painter->setPen(v[i] > 0 ? upPen : downPen);
        const int x = toPixel(xs->values()[i]);
        painter->drawLine(QLine(x, toPixel((p0 - v[i]) / scale), x, zeroRow));
    }
    painter->restore();
}
