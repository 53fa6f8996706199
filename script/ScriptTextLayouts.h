#pragma once

#include <QByteArray>

class QPainter;
class QRect;

// Text drawn in a rectangle by the paint binding. A quote list draws the same
// few hundred short texts on every repaint and every quote tick; laying each
// out again (breaking, shaping) cost more than drawing its glyphs. Texts that
// QPainter lays out as one plain line are therefore kept laid out, keyed by
// their GBK bytes, the painter's font and its device resolution, and drawn
// where and as QPainter::drawText(rect, flags, text) draws them, to the
// pixel. Everything else (wrapping, mnemonics, tabs, line breaks, decorated
// fonts, right-to-left painters, devices other than raster images) goes to
// QPainter itself.
//
// The kept layouts are bounded (least recently drawn go first) and dropped
// when the font database changes or the script host ends.
namespace ScriptTextLayouts {

// Draws the GBK text as painter->drawText(rect, flags, text).
void drawInRect(QPainter* painter, const QRect& rect, int flags, const QByteArray& gbk);

void clear();
// How many layouts are kept.
int count();
// Off: every text goes to QPainter as it is (the comparison tests use it).
void setEnabled(bool enabled);

} // namespace ScriptTextLayouts
