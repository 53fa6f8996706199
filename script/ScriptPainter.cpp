#include "script/ScriptPainter.h"

#include "platform/KxText.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_IdcDrawer.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptBindings.h"
#include "script/ScriptDisplayList.h"
#include "script/ScriptNumbers.h"
#include "script/ScriptPixmap.h"
#include "script/ScriptTextLayouts.h"
#include "script/ScriptVector.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

using ScriptNumbers::optInt;
using ScriptNumbers::toInt;
using ScriptNumbers::toPixel;

namespace {

const char kMeta[] = "paint.meta";

// Paint objects whose painting has not ended yet (and that still exist).
QSet<ScriptPainter*> s_live;

} // namespace

void pushScriptPainter(lua_State* L, QPainter* painter, QWidget* widget)
{
    auto* block = static_cast<ScriptPainter*>(lua_newuserdata(L, sizeof(ScriptPainter)));
    block->painter = painter;
    block->widget = widget;
    luaL_getmetatable(L, kMeta);
    // Only the metatable's finaliser tells when the block is freed; without the
    // registered type the object could never be found as a paint object anyway.
    const bool registered = lua_istable(L, -1);
    lua_setmetatable(L, -2);
    if (registered)
        s_live.insert(block);
    else
        block->painter = nullptr;
}

void endScriptPainter(QPainter* painter)
{
    for (auto it = s_live.begin(); it != s_live.end();) {
        ScriptPainter* block = *it;
        if (block->painter == painter) {
            block->painter = nullptr;
            block->widget = nullptr;
            it = s_live.erase(it);
        } else {
            ++it;
        }
    }
}

ScriptPainter* paintUserdata(lua_State* L, int index)
{
    auto* block = static_cast<ScriptPainter*>(luaL_testudata(L, index, kMeta));
    return block && block->painter ? block : nullptr;
}

ScriptPaintScope::ScriptPaintScope(lua_State* L, QPainter* painter, QWidget* widget) : m_painter(painter)
{
    pushScriptPainter(L, painter, widget);
}

ScriptPaintScope::~ScriptPaintScope()
{
    endScriptPainter(m_painter);
}

const QFont& scriptBuiltinFont()
{
    static const QFont font(QString::fromUtf8("微软雅黑"), 13, 75, false);
    return font;
}

namespace {

// The painter of the paint object in argument 1, null when it is none or its
// painting ended. Reading a table argument can run script code (metatables),
// which may end the painting or release a pixmap or vector; so every function
// reads its arguments first and takes the painter and the objects last.
QPainter* selfPainter(lua_State* L)
{
    ScriptPainter* block = paintUserdata(L, 1);
    return block ? block->painter : nullptr;
}

bool isNumber(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNUMBER;
}

// A colour argument: false when the value is no colour, or one whose
// components are out of range (which reads as Qt's invalid colour).
bool validColor(lua_State* L, int index, QColor* color)
{
    return colorFromValue(L, index, *color) && color->isValid();
}

// A colour argument of a drawer; its default when the value is no valid colour.
QColor colorArgument(lua_State* L, int index, const QColor& fallback)
{
    QColor color;
    return validColor(L, index, &color) ? color : fallback;
}

int paintDrawText(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    QString text;
    if (isNumber(L, 2)) {
        if (!lua_isnumber(L, 3) || !stringFromValue(L, 4, text))
            return 0;
        painter->drawText(toPixel(lua_tonumber(L, 2)), toPixel(lua_tonumber(L, 3)), text);
    } else if (lua_istable(L, 2)) {
        QRect rect;
        if (!rectFromTable(L, 2, rect))
            return 0;
        // The script's bytes as they are: a text drawn before is found by
        // them, without converting it from GBK again.
        const int type = lua_type(L, 3);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            return 0;
        size_t len = 0;
        const char* bytes = lua_tolstring(L, 3, &len);
        const int flags = alignmentFromValue(L, 4);
        if ((painter = selfPainter(L)))
            ScriptTextLayouts::drawInRect(painter, rect, flags, QByteArray::fromRawData(bytes, int(len)));
    }
    return 0;
}

// Whether a one-pixel pen paints `line` as exactly the pixels of the
// rectangle from its one end to the other, so that a span fill can stand in
// for the stroker, which blends a line pixel by pixel: a horizontal or
// vertical line of a solid, opaque, square-capped pen of width one, on the
// raster engine, moved by whole pixels only, without antialiasing, blending
// or opacity. Lines far outside any picture are left to the stroker.
bool isPlainRuleLine(const QPainter* painter, const QLine& line)
{
    constexpr int kFar = 1 << 24;
    if (line.x1() != line.x2() && line.y1() != line.y2())
        return false;
    for (int v : {line.x1(), line.y1(), line.x2(), line.y2()}) {
        if (v < -kFar || v > kFar)
            return false;
    }
    const QPen& pen = painter->pen();
    if (pen.style() != Qt::SolidLine || pen.widthF() != 1 || pen.capStyle() != Qt::SquareCap ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255)
        return false;
    const QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster ||
        painter->testRenderHint(QPainter::Antialiasing) ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return false;
    const QTransform t = painter->deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
           t.dy() == std::floor(t.dy());
}

int paintDrawLine(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    for (int i = 2; i <= 5; ++i) {
        if (!lua_isnumber(L, i))
            return 0;
    }
    const QLine line(toPixel(lua_tonumber(L, 2)), toPixel(lua_tonumber(L, 3)), toPixel(lua_tonumber(L, 4)),
                     toPixel(lua_tonumber(L, 5)));
    // The quote list and the charts rule their rows and grids this way on
    // every repaint.
    if (isPlainRuleLine(painter, line)) {
        painter->fillRect(QRect(QPoint(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2())),
                                QPoint(std::max(line.x1(), line.x2()), std::max(line.y1(), line.y2()))),
                          painter->pen().color());
        return 0;
    }
    painter->drawLine(line);
    return 0;
}

int paintSetFont(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    if (isNumber(L, 2)) {
        if (toInt(lua_tonumber(L, 2)) != 1)
            return luaL_argerror(L, 2, "font idx outof range");
        painter->setFont(scriptBuiltinFont());
        return 0;
    }
    // Argument 2 is no number here: the family is its text, or empty.
    QString family;
    stringFromValue(L, 2, family);
    const int pointSize = optInt(L, 3, -1);
    const int weight = optInt(L, 4, -1);
    const bool italic = isNumber(L, 5) && lua_tonumber(L, 5) != 0;
    painter->setFont(QFont(family, pointSize, weight, italic));
    return 0;
}

int paintSetPen(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    QColor color;
    if (!validColor(L, 2, &color) || !(painter = selfPainter(L)))
        return 0;
    const int width = optInt(L, 3, 1);
    int style = optInt(L, 4, Qt::SolidLine);
    // A number that is no line style counts as not given.
    if (style < Qt::NoPen || style > Qt::CustomDashLine)
        style = Qt::SolidLine;
    painter->setPen(KxQuillonLua_IdcDrawer::pen(color, width, Qt::PenStyle(style)));
    return 0;
}

int paintSetOffset(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    const int dx = lua_isnumber(L, 2) ? toPixel(lua_tonumber(L, 2)) : 0;
    const int dy = lua_isnumber(L, 3) ? toPixel(lua_tonumber(L, 3)) : 0;
    painter->setWorldTransform(QTransform::fromTranslate(dx, dy), lua_toboolean(L, 4));
    return 0;
}

int paintFillRect(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    QRect rect;
    QColor color;
    if (!rectFromTable(L, 2, rect) || !validColor(L, 3, &color) || !(painter = selfPainter(L)))
        return 0;
    painter->fillRect(rect, color);
    return 0;
}

int paintDrawRect(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    QRect rect;
    if (rectFromTable(L, 2, rect) && (painter = selfPainter(L)))
        painter->drawRect(rect);
    return 0;
}

QRectF floatRect(const QRect& rect)
{
    return QRectF(rect.x(), rect.y(), rect.width(), rect.height());
}

int paintDrawPixmap(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    if (isNumber(L, 2) && isNumber(L, 3)) {
        ScriptPixmap* pixmap = pixmapFromTable(L, 4);
        if (pixmap && (painter = selfPainter(L)))
            painter->drawPixmap(toPixel(lua_tonumber(L, 2)), toPixel(lua_tonumber(L, 3)), pixmap->pixmap());
        return 0;
    }
    if (!lua_istable(L, 2))
        return 0;
    QRect dst;
    lua_getfield(L, 2, "dst");
    const bool haveDst = rectFromTable(L, -1, dst);
    lua_pop(L, 1);
    QRect src;
    lua_getfield(L, 2, "src");
    const bool haveSrc = rectFromTable(L, -1, src);
    lua_pop(L, 1);
    lua_rawgeti(L, 2, 1);
    ScriptPixmap* pixmap = pixmapFromTable(L, -1);
    lua_pop(L, 1);
    if (!pixmap || !haveDst || !(painter = selfPainter(L)))
        return 0;
    const QRectF source = haveSrc ? floatRect(src) : QRectF(pixmap->pixmap().rect());
    painter->drawPixmap(floatRect(dst), pixmap->pixmap(), source);
    return 0;
}

int paintDrawDisplayList(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    luaL_checkudata(L, 2, "displaylist.meta");
    ScriptDisplayList* list = displayListFromUserdata(L, 2);
    if (!list)
        return 0;
    if (isNumber(L, 3) && lua_tonumber(L, 3) != 0)
        list->draw(painter);
    else
        list->drawLastSegment(painter);
    return 0;
}

// The vectors of count table arguments from first on; false when one names no
// living vector. The uuids are read first (that may run script code), the
// vectors looked up after, so none can be released in between.
bool vectorArguments(lua_State* L, int first, int count, const ScriptVector** out)
{
    int uuids[5] = {};
    Q_ASSERT(count <= 5);
    for (int i = 0; i < count; ++i) {
        if (!lua_istable(L, first + i))
            return false;
        uuids[i] = uuidFromTable(L, first + i);
    }
    for (int i = 0; i < count; ++i) {
        out[i] = ScriptVector::fromUuid(uuids[i]);
        if (!out[i])
            return false;
    }
    return true;
}

int drawVectorLine(lua_State* L, bool lastOnly)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    const double priceAtY0 = luaL_checknumber(L, 4);
    const double dataPerPix = luaL_checknumber(L, 5);
    const ScriptVector* v[2];
    if (!vectorArguments(L, 2, 2, v) || !(painter = selfPainter(L)))
        return 0;
    KxQuillonLua_IdcDrawer(priceAtY0, dataPerPix).drawLine(painter, v[0], v[1], lastOnly);
    return 0;
}

int paintDrawOldLine(lua_State* L)
{
    return drawVectorLine(L, false);
}

int paintDrawCurLine(lua_State* L)
{
    return drawVectorLine(L, true);
}

int paintDrawKline(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    const double priceAtY0 = luaL_checknumber(L, 7);
    const double dataPerPix = luaL_checknumber(L, 8);
    const int style = optInt(L, 9, 0);
    const int halfWidth = ScriptNumbers::checkInt(L, 12);
    const int penWidth = ScriptNumbers::checkInt(L, 13);
    const bool lastOnly = lua_toboolean(L, 14);
    QColor up = KxQuillonLua_IdcDrawer::defaultUpColor();
    QColor down = KxQuillonLua_IdcDrawer::defaultDownColor();
    if (style < 2) {
        up = colorArgument(L, 10, up);
        down = colorArgument(L, 11, down);
    }
    const ScriptVector* v[5];
    if (!vectorArguments(L, 2, 5, v) || !(painter = selfPainter(L)))
        return 0;
    KxQuillonLua_IdcDrawer drawer(priceAtY0, dataPerPix, halfWidth, penWidth);
    if (style < 2) {
        drawer.drawKline(painter, v[0], v[1], v[2], v[3], v[4], up, down, style != 1, lastOnly);
    } else {
        painter->setPen(QPen(QColor(Qt::white)));
        drawer.drawLine(painter, v[0], v[2], lastOnly);
    }
    return 0;
}

int paintDrawPillar(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    const double priceAtY0 = luaL_checknumber(L, 5);
    const double dataPerPix = luaL_checknumber(L, 6);
    const int halfWidth = ScriptNumbers::checkInt(L, 7);
    const int baseY = ScriptNumbers::checkInt(L, 10);
    const bool lastOnly = lua_toboolean(L, 11);
    const QColor up = colorArgument(L, 8, KxQuillonLua_IdcDrawer::defaultUpColor());
    const QColor down = colorArgument(L, 9, KxQuillonLua_IdcDrawer::defaultDownColor());
    const ScriptVector* v[3];
    if (!vectorArguments(L, 2, 3, v) || !(painter = selfPainter(L)))
        return 0;
    KxQuillonLua_IdcDrawer(priceAtY0, dataPerPix, halfWidth, 1)
        .drawPillar(painter, v[0], v[1], v[2], up, down, baseY, lastOnly);
    return 0;
}

int paintDrawVline(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    const int top = ScriptNumbers::checkInt(L, 4);
    const int bottom = ScriptNumbers::checkInt(L, 5);
    const bool lastOnly = lua_toboolean(L, 8);
    const QColor up = colorArgument(L, 6, KxQuillonLua_IdcDrawer::defaultUpColor());
    const QColor down = colorArgument(L, 7, KxQuillonLua_IdcDrawer::defaultDownColor());
    const ScriptVector* v[2];
    if (!vectorArguments(L, 2, 2, v) || !(painter = selfPainter(L)))
        return 0;
    KxQuillonLua_IdcDrawer(0, 0).drawVline(painter, v[0], v[1], top, bottom, up, down, lastOnly);
    return 0;
}

int paintSave(lua_State* L)
{
    if (QPainter* painter = selfPainter(L))
        painter->save();
    return 0;
}

int paintRestore(lua_State* L)
{
    if (QPainter* painter = selfPainter(L))
        painter->restore();
    return 0;
}

int paintSetCompositionMode(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    int mode = optInt(L, 2, QPainter::CompositionMode_Source);
    // A number that is no composition mode counts as not given.
    if (mode < QPainter::CompositionMode_SourceOver || mode > QPainter::RasterOp_NotDestination)
        mode = QPainter::CompositionMode_Source;
    painter->setCompositionMode(QPainter::CompositionMode(mode));
    return 0;
}

int paintSetClipRect(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    QRect rect;
    if (!rectFromTable(L, 2, rect) || !(painter = selfPainter(L)))
        return 0;
    int operation = optInt(L, 3, Qt::ReplaceClip);
    if (operation < Qt::NoClip || operation > Qt::IntersectClip)
        operation = Qt::ReplaceClip;
    painter->setClipRect(rect, Qt::ClipOperation(operation));
    return 0;
}

int paintSetRenderHint(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter || !lua_isnumber(L, 2))
        return 0;
    // Only the number 0 switches a hint off; false and nil leave it on.
    const bool on = !(isNumber(L, 3) && lua_tonumber(L, 3) == 0);
    painter->setRenderHints(QPainter::RenderHints(QFlag(toInt(lua_tonumber(L, 2)))), on);
    return 0;
}

// The collector's finaliser, so that an object it frees is never touched again.
// Reachable by scripts through "__index"; called by hand it just ends the object.
int paintGc(lua_State* L)
{
    auto* block = static_cast<ScriptPainter*>(luaL_testudata(L, 1, kMeta));
    if (block) {
        s_live.remove(block);
        block->painter = nullptr;
        block->widget = nullptr;
    }
    return 0;
}

int paintStrWidth(lua_State* L)
{
    QPainter* painter = selfPainter(L);
    if (!painter)
        return 0;
    size_t len = 0;
    const char* bytes = luaL_checklstring(L, 2, &len);
    lua_pushinteger(L, painter->fontMetrics().horizontalAdvance(KxText::fromGbk(bytes, int(len))));
    return 1;
}

} // namespace

const luaL_Reg* kxPaintFunctions()
{
    static const luaL_Reg functions[] = {{"__drawtext", paintDrawText},
                                         {"__drawline", paintDrawLine},
                                         {"__setfont", paintSetFont},
                                         {"__setpen", paintSetPen},
                                         {"__setoffset", paintSetOffset},
                                         {"__fillrect", paintFillRect},
                                         {"__drawrect", paintDrawRect},
                                         {"__drawpixmap", paintDrawPixmap},
                                         {"__drawDisplayList", paintDrawDisplayList},
                                         {"__drawkline", paintDrawKline},
                                         {"__drawpillar", paintDrawPillar},
                                         {"__drawvline", paintDrawVline},
                                         {"__drawcurline", paintDrawCurLine},
                                         {"__drawoldline", paintDrawOldLine},
                                         {"__save", paintSave},
                                         {"__restore", paintRestore},
                                         {"__setcompositionmode", paintSetCompositionMode},
                                         {"__setcliprect", paintSetClipRect},
                                         {"__setrenderhint", paintSetRenderHint},
                                         {"__strwidth", paintStrWidth},
                                         {"__gc", paintGc},
                                         {nullptr, nullptr}};
    return functions;
}
