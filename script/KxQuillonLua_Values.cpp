// The shared script value readers, pushers and callLuaFunction. The widget,
// painting, vector, pixmap and iterator lookups live with their own areas.
#include "script/KxQuillonLua_Values.h"

#include <QColor>
#include <QDebug>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <climits>
#include <cmath>
#include <initializer_list>

#include "platform/KxText.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/ScriptNumbers.h"

namespace {

using ScriptNumbers::toInt;

int clampToInt(qint64 v)
{
    return int(qBound<qint64>(INT_MIN, v, INT_MAX));
}

// Reads table[name] (metatables apply) as a number; numeric strings count.
bool numberField(lua_State* L, int table, const char* name, double& out)
{
    lua_getfield(L, table, name);
    const bool ok = lua_isnumber(L, -1);
    if (ok)
        out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return ok;
}

// On a missing or non-numeric field the output keeps its old value, which the callers'
// all-or-nothing reads rely on.
bool intField(lua_State* L, int table, const char* name, int& out)
{
    double v = 0;
    if (!numberField(L, table, name, v))
        return false;
    out = toInt(v);
    return true;
}

// A menu nests as deep as the script's tables; a table that contains itself
// must not recurse forever.
constexpr int kMaxMenuDepth = 32;

// Each menu entry is {kind, title, payload}: kind 0 is a submenu whose payload is its own entry
// list, kind 1 an action whose payload is a number, kind 2 a separator. So {0, "View", {{1,
// "Zoom", 7}, {2}}} adds a submenu "View" holding the action "Zoom" with data 7 and then a
// separator.
void buildMenuLevel(lua_State* L, int table, QMenu* menu, int depth)
{
    // The top menu is depth 0, so depths 0 to 32 are filled; a submenu one step deeper is still
    // added by its parent but stays empty. Every open level keeps its list and entry on the Lua
    // stack, hence the stack check at each level.
    if (depth > kMaxMenuDepth || !lua_checkstack(L, 4))
        return;
    lua_rawgeti(L, table, 3);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int list = lua_gettop(L);
    for (int i = 1;; ++i) {
        lua_rawgeti(L, list, i);
        // The first slot that is not a table ends the list, so entries after a gap are not read.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        const int entry = lua_gettop(L);
        lua_rawgeti(L, entry, 1);
        // An entry without a numeric kind counts as a submenu.
        const int kind = lua_isnumber(L, -1) ? toInt(lua_tonumber(L, -1)) : 0;
        lua_pop(L, 1);
        if (kind == 0 || kind == 1) {
            lua_rawgeti(L, entry, 2);
            QString title;
            stringFromValue(L, -1, title);
            lua_pop(L, 1);
            if (kind == 0) {
                // The entry itself is passed down, since its slot 3 is the child list that the
                // next level reads.
                buildMenuLevel(L, entry, menu->addMenu(title), depth + 1);
            } else {
                QAction* action = menu->addAction(title);
                lua_rawgeti(L, entry, 3);
                if (lua_isnumber(L, -1))
                    action->setData(toInt(lua_tonumber(L, -1)));
                lua_pop(L, 1);
            }
        } else if (kind == 2) {
            menu->addSeparator();
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Looks up the dotted path; returns the function, or nothing when a step is
// not a table or the end is not a function. Runs protected because __index
// metamethods (a "strict" global table, say) may raise.
int findFunctionByPath(lua_State* L)
{
    size_t len = 0;
    const char* text = lua_tolstring(L, 1, &len);
    // "Size.new" becomes "Size" and "new"; starting from the global table, each step replaces the
    // current table with the named field, so only one value stays on the stack.
    const QList<QByteArray> parts = QByteArray(text, int(len)).split('.');
    lua_pushglobaltable(L);
    for (const QByteArray& part : parts) {
        if (!lua_istable(L, -1))
            return 0;
        lua_getfield(L, -1, part.constData());
        lua_remove(L, -2);
    }
    // Returning no value makes the caller's one expected result nil, which is what callLuaFunction
    // tests for.
    return lua_isfunction(L, -1) ? 1 : 0;
}

// Calls Class.new() for the event values; one value is always pushed.
void pushConstructed(lua_State* L, const char* path, int first, int second, bool reportTop)
{
    const int top = lua_gettop(L);
    if (!callLuaFunction(L, QString::fromLatin1(path), 0, 1)) {
        if (reportTop)
            qDebug("stack top is %d", top);
        lua_pushnil(L);
        return;
    }
    // Slots 1 and 2 are written raw over whatever the constructor put there: a 640 by 480 size
    // ends with 640 in slot 1 and 480 in slot 2. A result that is not a table is left on the stack
    // as it is.
    if (lua_istable(L, -1)) {
        lua_pushinteger(L, first);
        lua_rawseti(L, -2, 1);
        lua_pushinteger(L, second);
        lua_rawseti(L, -2, 2);
    }
}

} // namespace

bool readRectFields(lua_State* L, int& x, int& y, int& w, int& h)
{
    if (!lua_istable(L, -1))
        return false;
    const int table = lua_gettop(L);
    // Read into locals first, so a table lacking only "h" leaves all four outputs untouched.
    int rx, ry, rw, rh;
    if (!intField(L, table, "x", rx) || !intField(L, table, "y", ry) || !intField(L, table, "w", rw) ||
        !intField(L, table, "h", rh))
        return false;
    x = rx;
    y = ry;
    w = rw;
    h = rh;
    return true;
}

// The width and height become inclusive corners, as QRect stores them: x = 10 with w = 5 gives a
// right edge of 14, and w = 0 gives 9, an empty rectangle.
bool rectFromTable(lua_State* L, int index, QRect& rect)
{
    index = lua_absindex(L, index);
    if (!lua_istable(L, index))
        return false;
    // readRectFields reads the table on top of the stack, so the one at index is copied there.
    lua_pushvalue(L, index);
    int x = 0, y = 0, w = 0, h = 0;
    const bool ok = readRectFields(L, x, y, w, h);
    lua_pop(L, 1);
    if (!ok)
        return false;
    // Corners computed wide: x + w - 1 may not fit an int.
    rect = QRect(QPoint(x, y), QPoint(clampToInt(qint64(x) + w - 1), clampToInt(qint64(y) + h - 1)));
    return true;
}

bool sizeFromTable(lua_State* L, int index, int& w, int& h)
{
    index = lua_absindex(L, index);
    if (!lua_istable(L, index))
        return false;
    int rw, rh;
    if (!intField(L, index, "w", rw) || !intField(L, index, "h", rh))
        return false;
    w = rw;
    h = rh;
    return true;
}

bool colorFromValue(lua_State* L, int index, QColor& color)
{
    index = lua_absindex(L, index);
    // The type is tested strictly, so a numeric string such as "7" is not taken as a colour number
    // and ends up refused.
    if (lua_type(L, index) == LUA_TNUMBER) {
        // The range test is written as a negation so that NaN fails it too. Fractions are cut off
        // after the test, so 7.9 picks the same colour as 7.
        const double n = lua_tonumber(L, index);
        // Qt does not range-check Qt::GlobalColor.
        if (!(n >= Qt::color0 && n < Qt::transparent + 1))
            return false;
        color = QColor(Qt::GlobalColor(int(n)));
        return true;
    }
    if (!lua_istable(L, index))
        return false;
    static const char* const names[4] = {"r", "g", "b", "a"};
    int rgba[4];
    // All four components are required. A negative or missing one fails and keeps the old colour,
    // while one above 255, say r = 300, succeeds and yields the invalid colour.
    bool inRange = true;
    for (int i = 0; i < 4; ++i) {
        double v = 0;
        if (!numberField(L, index, names[i], v) || std::isnan(v))
            return false;
        rgba[i] = toInt(v);
        if (rgba[i] < 0)
            return false;
        inRange = inRange && rgba[i] <= 255;
    }
    // Like QColor::setRgb: an out-of-range component gives the invalid colour.
    color = inRange ? QColor(rgba[0], rgba[1], rgba[2], rgba[3]) : QColor();
    return true;
}

int alignmentFromValue(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    if (lua_type(L, index) == LUA_TNUMBER)
        return toInt(lua_tonumber(L, index));
    if (!lua_istable(L, index))
        return Qt::AlignLeft;
    // Numbers in the list are joined with OR, and strings are skipped without ending it: {2, "x",
    // 128} gives 130, right-aligned and vertically centred. A list without any number falls back
    // to left, whereas {0} really returns 0.
    int flags = 0;
    bool any = false;
    for (int i = 1;; ++i) {
        lua_rawgeti(L, index, i);
        const int type = lua_type(L, -1);
        if (type == LUA_TNUMBER) {
            flags |= toInt(lua_tonumber(L, -1));
            any = true;
        }
        lua_pop(L, 1);
        if (type != LUA_TNUMBER && type != LUA_TSTRING)
            break;
    }
    return any ? flags : int(Qt::AlignLeft);
}

// Reads the table on top of the stack and appends, so lists that already hold values keep them.
// Numbers go to both numeric lists, which grow in step; strings go only to texts, even when they
// look numeric. From {1.5, "ab", 2}, numbers gets 1.5 and 2 and texts gets "ab", so positions in
// numbers and texts do not correspond.
void readValueList(lua_State* L, QList<double>* numbers, QList<int>* integers, QList<QByteArray>* texts)
{
    if (!lua_istable(L, -1) || (!numbers && !integers && !texts))
        return;
    const int table = lua_gettop(L);
    for (int i = 1;; ++i) {
        lua_rawgeti(L, table, i);
        const int type = lua_type(L, -1);
        if (type == LUA_TNUMBER) {
            const double v = lua_tonumber(L, -1);
            if (numbers)
                numbers->append(v);
            if (integers)
                integers->append(toInt(v));
        } else if (type == LUA_TSTRING) {
            if (texts) {
                size_t len = 0;
                const char* s = lua_tolstring(L, -1, &len);
                texts->append(QByteArray(s, int(len)));
            }
        }
        lua_pop(L, 1);
        if (type != LUA_TNUMBER && type != LUA_TSTRING)
            break;
    }
}

void buildMenuFromTable(lua_State* L, int index, QMenu* menu)
{
    index = lua_absindex(L, index);
    if (!menu || !lua_istable(L, index))
        return;
    const int top = lua_gettop(L);
    // The outer table is treated like a submenu entry: its items are in slot 3, and slots 1 and 2
    // are not looked at.
    buildMenuLevel(L, index, menu, 0);
    lua_settop(L, top);
}

namespace {

// The key "__uuid" as a script string, kept in each state's registry under
// this tag's address. Scripts name a vector once for every value they set
// (thousands per chart picture); fetching the interned key by address saves
// hashing and interning the C string on each of those calls.
const char kUuidKeyTag = 0;

void pushUuidKey(lua_State* L)
{
    kxPushRegistryTagged(L, &kUuidKeyTag);
    if (lua_type(L, -1) == LUA_TSTRING)
        return;
    lua_pop(L, 1);
    lua_pushliteral(L, "__uuid");
    // The caller's raw read consumes one key, so the string has to remain on top of the stack
    // after it is stored.
    kxKeepRegistryTagged(L, &kUuidKeyTag);
}

} // namespace

int uuidFromTable(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    // A table's own field first; one without it is asked as before (its
    // metatable may supply the number).
    bool found = false;
    // A value that is not a table goes straight to the ordinary field read, where a userdata's
    // "__index" can answer and a value that cannot be indexed raises a Lua error.
    if (lua_type(L, index) == LUA_TTABLE) {
        pushUuidKey(L);
        lua_rawget(L, index);
        found = !lua_isnil(L, -1);
        if (!found)
            lua_pop(L, 1);
    }
    if (!found)
        lua_getfield(L, index, "__uuid");
    int isNumber = 0;
    const lua_Number number = lua_tonumberx(L, -1, &isNumber);
    // 0 means no uuid; the counter in KxQuillonLua_UuidObject starts at 1, so it names no object.
    const int uuid = isNumber ? toInt(number) : 0;
    lua_pop(L, 1);
    return uuid;
}

bool stringFromValue(lua_State* L, int index, QString& text)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return false;
    size_t len = 0;
    // Lua turns a number into a string in its own stack slot here, so afterwards the slot at index
    // holds a string.
    const char* s = lua_tolstring(L, index, &len);
    text = KxText::fromGbk(s, int(len));
    return true;
}

void pushString(lua_State* L, const QString& text)
{
    const QByteArray bytes = KxText::toGbk(text);
    // The length is passed on, so a zero byte inside the text does not cut it short.
    lua_pushlstring(L, bytes.constData(), size_t(bytes.size()));
}

void pushIntPair(lua_State* L, int a, int b)
{
    lua_createtable(L, 2, 0);
    lua_pushinteger(L, a);
    lua_rawseti(L, -2, 1);
    lua_pushinteger(L, b);
    lua_rawseti(L, -2, 2);
}

void pushIntQuad(lua_State* L, int a, int b, int c, int d)
{
    const int values[4] = {a, b, c, d};
    lua_createtable(L, 4, 0);
    for (int i = 0; i < 4; ++i) {
        lua_pushinteger(L, values[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

namespace {
// Takes pointers to avoid copying the strings; they need to stay valid only for this call.
void pushStringList(lua_State* L, std::initializer_list<const QString*> texts)
{
    lua_createtable(L, int(texts.size()), 0);
    int i = 0;
    for (const QString* text : texts) {
        pushString(L, *text);
        lua_rawseti(L, -2, ++i);
    }
}
} // namespace

void pushStringTriple(lua_State* L, const QString& a, const QString& b, const QString& c)
{
    pushStringList(L, {&a, &b, &c});
}

void pushStringQuad(lua_State* L, const QString& a, const QString& b, const QString& c, const QString& d)
{
    pushStringList(L, {&a, &b, &c, &d});
}

void pushScriptSize(lua_State* L, const QSize& size)
{
    pushConstructed(L, "Size.new", size.width(), size.height(), false);
}

void pushScriptPoint(lua_State* L, const QPoint& point)
{
    pushConstructed(L, "Point.new", point.x(), point.y(), true);
}

// The arguments are the top nargs values. They are copied rather than consumed, so they stay below
// the results and the caller has to drop them. With a stack top of 5 and two arguments, slots 4
// and 5 are copied and the results start at slot 6.
bool callLuaFunction(lua_State* L, const QString& path, int nargs, int nresults)
{
    const int top = lua_gettop(L);
    // Checked before anything is pushed, so a refusal leaves the stack as it was.
    if (nargs < 0 || nargs > top || !lua_checkstack(L, nargs + qMax(nresults, 1) + 2))
        return false;
    const QByteArray bytes = KxText::toGbk(path);
    lua_pushcfunction(L, findFunctionByPath);
    lua_pushlstring(L, bytes.constData(), size_t(bytes.size()));
    if (!KxQuillonLua_Host::protectedCall(L, 1, 1)) {
        lua_settop(L, top);
        return false;
    }
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    // Uses absolute indexes, because the function and each copied argument move the top while the
    // loop runs.
    for (int i = top - nargs + 1; i <= top; ++i)
        lua_pushvalue(L, i);
    return KxQuillonLua_Host::protectedCall(L, nargs, nresults);
}
