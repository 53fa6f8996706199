#pragma once

class QPainter;
class QFont;
class QWidget;
struct lua_State;

// The block of a "paint.meta" userdata: what a script paints with inside
// onPaint or between a pixmap's __startpaint and __endpaint.
//
// painter is cleared when that painting ends (endScriptPainter), so a paint
// object a script kept does nothing afterwards instead of touching a painter
// that no longer exists; paintUserdata gives null for such an object.
struct ScriptPainter
{
    QPainter* painter;
    QWidget* widget; // null for a pixmap
};

// Ends every paint object made for painter. Whoever called pushScriptPainter
// calls this before the painter goes away (ScriptPaintScope does it).
void endScriptPainter(QPainter* painter);

// Pushes a paint object for painter (as pushScriptPainter) and ends it when the
// scope is left:
//   ScriptPaintScope paint(L, &painter, widget);  // the paint object is on top
//   ... call the script's onPaint with it ...
class ScriptPaintScope
{
public:
    ScriptPaintScope(lua_State* L, QPainter* painter, QWidget* widget);
    ~ScriptPaintScope();
    ScriptPaintScope(const ScriptPaintScope&) = delete;
    ScriptPaintScope& operator=(const ScriptPaintScope&) = delete;

private:
    QPainter* m_painter;
};

// The one font of the program's font table (index 1).
const QFont& scriptBuiltinFont();
