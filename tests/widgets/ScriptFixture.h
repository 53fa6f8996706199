/*
 * Gives a widget test its own Lua state, a small script prelude and helpers to drive both from
 * C++. The constructor makes the host, borrows its state and defines the classes, the log and
 * make() as globals; a test then runs chunks with run(), reads results through value() or
 * widget(), and collects handler notes with takeLog(). The helpers work on that one state and put
 * the stack top back where they found it, so tests can compare the top around an event.
 */
#pragma once

// A script host for widget tests, with the script classes every chart script
// defines (Size, Point, Rect) and a log the handlers write to.

#include <QtTest>

#include "market/KxQuillon_DataPool.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_Values.h"
#include "script/KxQuillonLua_WidgetObject.h"
#include "script/ScriptBindings.h"

class ScriptFixture
{
public:
    explicit ScriptFixture(const QStringList& arguments = {})
    {
        host = new KxQuillonLua_Host(arguments);
        L = host->luaState();
        run(R"(
            local function class(n)
                local c = {}
                c.__index = c
                c.new = function(t)
                    local o = setmetatable({}, c)
                    if t then for i = 1, n do o[i] = t[i] end end
                    return o
                end
                return c
            end
            Size, Point, Rect = class(2), class(2), class(4)
            DataPoolMeta = {new = function() return {} end}
            log = {}
            function note(...)
                local parts = {}
                for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
                log[#log + 1] = table.concat(parts, ' ')
            end
            -- noting(name): a method that notes its name and arguments
            function noting(name)
                return function(self, ...) note(name, ...) end
            end
            function fmt(v)
                if type(v) == 'table' and getmetatable(v) == Point then return 'P(' .. v[1] .. ',' .. v[2] .. ')' end
                if type(v) == 'table' and getmetatable(v) == Size then return 'S(' .. v[1] .. ',' .. v[2] .. ')' end
                if type(v) == 'table' and getmetatable(v) == Rect then
                    return 'R(' .. v[1] .. ',' .. v[2] .. ',' .. v[3] .. ',' .. v[4] .. ')'
                end
                return tostring(v)
            end
            -- make('lab.meta', parent, hidden, handlers): a script object of that kind
            function make(kind, parent, hidden, handlers)
                local o = setmetatable(handlers or {}, {__index = _G[kind]})
                return _G[kind].new(o, parent, hidden)
            end
        )");
    }

    ~ScriptFixture()
    {
        // Widgets go first: their onEnd handlers run script code, which needs the state the host
        // is about to close.
        KxQuillonLua_WidgetObject::endAll();
        delete host;
    }

    // The host's pool, emptied once as a login start empties it.
    KxQuillon_DataPool* pool()
    {
        KxQuillon_DataPool* p = KxQuillon_DataPool::instance();
        // The reset happens once per fixture; a second one would wipe the products that
        // addProduct() put in before.
        if (p && !poolReset) {
            p->reset();
            poolReset = true;
        }
        return p;
    }

    // A product in a new market of that id; returns the product's uuid.
    int addProduct(int marketId, const QString& code)
    {
        // Needs an existing pool. Each call adds a market, even for an id used before.
        KxQuillon_DataPool* p = pool();
        const int market = p->addMarket("market", QString::number(marketId), 1, QDateTime());
        return p->addMerp(market, code, "name " + code, 0.01, 1, QDateTime());
    }

    // Runs a chunk; fails the test on a script error.
    bool run(const QByteArray& code)
    {
        // An error is warned about and returned as false; the caller's QVERIFY is what fails the
        // test.
        const int top = lua_gettop(L);
        if (luaL_dostring(L, code.constData()) != LUA_OK) {
            qWarning("script error: %s", lua_tostring(L, -1));
            lua_settop(L, top);
            return false;
        }
        lua_settop(L, top);
        return true;
    }

    // The error text of a chunk that must fail ("" when it did not).
    QByteArray runError(const QByteArray& code)
    {
        const int top = lua_gettop(L);
        QByteArray message;
        if (luaL_dostring(L, code.constData()) != LUA_OK)
            message = lua_tostring(L, -1);
        lua_settop(L, top);
        return message;
    }

    QVariant value(const QByteArray& expression)
    {
        // Numbers, booleans and strings come back; nil, a table or a failing expression gives an
        // invalid QVariant, which toInt() reads as 0. lua_type keeps a string such as '5' a
        // string.
        const int top = lua_gettop(L);
        QVariant result;
        if (luaL_dostring(L, "return " + expression) == LUA_OK) {
            if (lua_type(L, -1) == LUA_TNUMBER)
                result = lua_tonumber(L, -1);
            else if (lua_type(L, -1) == LUA_TBOOLEAN)
                result = bool(lua_toboolean(L, -1));
            else if (lua_type(L, -1) == LUA_TSTRING)
                result = QByteArray(lua_tostring(L, -1));
        }
        lua_settop(L, top);
        return result;
    }

    QStringList takeLog()
    {
        QStringList lines;
        const int top = lua_gettop(L);
        lua_getglobal(L, "log");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            // note() leaves no gaps, so the first entry that is no string is the end of the list.
            if (!lua_isstring(L, -1))
                break;
            lines << QString::fromLatin1(lua_tostring(L, -1)); // bytes as they are (GBK)
            lua_pop(L, 1);
        }
        lua_settop(L, top);
        // A new table makes the next call return later notes only.
        run("log = {}");
        return lines;
    }

    QWidget* widget(const char* global)
    {
        // The result is null when the global names no living widget, as after its deletion.
        lua_getglobal(L, global);
        QWidget* w = widgetFromTable(L, -1);
        lua_pop(L, 1);
        return w;
    }

    KxQuillonLua_Host* host = nullptr;
    bool poolReset = false;
    lua_State* L = nullptr;
};
