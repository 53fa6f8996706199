#pragma once

#include <QColor>
#include <QPen>

class QPainter;
class ScriptVector;

// Draws a whole chart series (lines, candles, volume pillars, vertical lines)
// from script vectors in one go. Made on the stack for one paint call.
//
// A value v lies on row (priceAtY0 - v) / dataPerPix, truncated toward zero.
// Without lastOnly the drawers cover every point but the last; with it only the
// last one, so a chart can keep the settled part and redraw the current bar.
class KxQuillonLua_IdcDrawer
{
public:
    KxQuillonLua_IdcDrawer(double priceAtY0, double dataPerPix, int halfWidth = 0, int penWidth = 1);

    // Uses the painter's current pen; skips segments touching a value that is not valid.
    void drawLine(QPainter* painter, const ScriptVector* xs, const ScriptVector* values, bool lastOnly) const;
    void drawKline(QPainter* painter, const ScriptVector* xs, const ScriptVector* opens,
                   const ScriptVector* closes, const ScriptVector* highs, const ScriptVector* lows,
                   const QColor& upColor, const QColor& downColor, bool candles, bool lastOnly) const;
    void drawPillar(QPainter* painter, const ScriptVector* xs, const ScriptVector* heights,
                    const ScriptVector* directions, const QColor& upColor, const QColor& downColor, int baseY,
                    bool lastOnly) const;
    // Scales itself so that the values span the rows top..bottom.
    void drawVline(QPainter* painter, const ScriptVector* xs, const ScriptVector* values, int top, int bottom,
                   const QColor& upColor, const QColor& downColor, bool lastOnly) const;

    static QColor defaultUpColor() { return QColor(Qt::red); }
    static QColor defaultDownColor() { return QColor(Qt::green); }
    static QColor neutralColor() { return QColor(Qt::gray); }
    // The pen of the drawers and of a script's __setpen: a solid brush of the
    // colour, square cap, bevel join.
    static QPen pen(const QColor& color, int width, Qt::PenStyle style = Qt::SolidLine)
    {
        return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
    }

private:
    bool scaleIsZero() const;
    int row(double value) const;

    double m_priceAtY0;
    double m_dataPerPix;
    int m_halfWidth;
    int m_penWidth;
};
