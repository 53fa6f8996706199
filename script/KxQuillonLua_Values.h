#pragma once

// Conversions between script values and program values, and the lookups every
// script-callable function starts with. All leave the stack as they found it
// unless they say they push.

#include <QByteArray>
#include <QList>
#include <QString>

struct lua_State;
class QColor;
class QMenu;
class QPainter;
class QPoint;
class QPushButton;
class QRect;
class QSize;
class QWidget;
class KxQuillonLua_WidgetObject;
class ScriptVector;
class ScriptPixmap;
struct ScriptPainter;
class ScriptMerpIterator;

// Widget lookups by the table's "__ref" (numeric strings count).
KxQuillonLua_WidgetObject* widgetObjectFromTable(lua_State* L, int index);
QWidget* widgetFromTable(lua_State* L, int index);
QPushButton* pushButtonFromTable(lua_State* L, int index);

// Value readers: false (or the default) and the output untouched when the value
// does not have the required shape.
// A string or number, as GBK text.
bool stringFromValue(lua_State* L, int index, QString& text);
bool rectFromTable(lua_State* L, int index, QRect& rect);
bool readRectFields(lua_State* L, int& x, int& y, int& w, int& h);
bool sizeFromTable(lua_State* L, int index, int& w, int& h);
bool colorFromValue(lua_State* L, int index, QColor& color);
int alignmentFromValue(lua_State* L, int index);
void readValueList(lua_State* L, QList<double>* numbers, QList<int>* integers = nullptr,
                   QList<QByteArray>* texts = nullptr);
void buildMenuFromTable(lua_State* L, int index, QMenu* menu);

// Mirrored objects.
int uuidFromTable(lua_State* L, int index);
ScriptVector* vectorFromTable(lua_State* L, int index);
ScriptPixmap* pixmapFromTable(lua_State* L, int index);

// Paint objects and bar iterators (userdata). A pushed paint object is ended with
// endScriptPainter (script/ScriptPainter.h) before its painter goes away.
void pushScriptPainter(lua_State* L, QPainter* painter, QWidget* widget);
ScriptPainter* paintUserdata(lua_State* L, int index);
ScriptMerpIterator* checkIteratorUserdata(lua_State* L);

// Pushers.
void pushString(lua_State* L, const QString& text); // as GBK
void pushIntPair(lua_State* L, int a, int b);
void pushIntQuad(lua_State* L, int a, int b, int c, int d);
void pushStringTriple(lua_State* L, const QString& a, const QString& b, const QString& c);
void pushStringQuad(lua_State* L, const QString& a, const QString& b, const QString& c, const QString& d);
void pushScriptSize(lua_State* L, const QSize& size);
void pushScriptPoint(lua_State* L, const QPoint& point);

// Calls the script function at a dotted path ("Size.new") in protected mode.
bool callLuaFunction(lua_State* L, const QString& path, int nargs, int nresults);
