#pragma once

// A script host with the market metatables and a data pool whose "datapool"
// table comes from a small DataPoolMeta, plus helpers to run Lua probes.

#include "market/KxQuillon_DataPool.h"
#include "platform/KxPaths.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/ScriptBindings.h"

#include <QDir>
#include <QVariant>
#include <QVariantList>
#include <QtTest>
#include <memory>

namespace PoolFixture {

inline const char* kDataPoolMeta = R"(
DataPoolMeta = {}
DataPoolMeta.__index = DataPoolMeta
function DataPoolMeta.new() return setmetatable({}, DataPoolMeta) end
)";

// Registers a metatable the way the host does, when the host has not already.
inline void ensureMetatable(lua_State* L, const char* name, const luaL_Reg* functions)
{
    if (luaL_newmetatable(L, name)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, functions, 0);
    }
    lua_pop(L, 1);
}

class Env
{
public:
    Env()
    {
        QDir().mkpath(KxPaths::dirBase());
        host = std::make_unique<KxQuillonLua_Host>();
        L = host->luaState();
        ensureMetatable(L, "merp.meta", kxMerpFunctions());
        ensureMetatable(L, "market.meta", kxMarketFunctions());
        ensureMetatable(L, "merpiter.meta", kxMerpIterFunctions());
        pool = KxQuillon_DataPool::instance();
        if (!pool) {
            ownPool = std::make_unique<KxQuillon_DataPool>();
            pool = ownPool.get();
        }
        run(kDataPoolMeta);
        pool->reset();
    }
    ~Env()
    {
        ownPool.reset();
        host.reset();
    }

    // Runs a chunk and returns its results as variants (numbers as double,
    // strings as GBK-decoded text, booleans, nil as an invalid variant, tables
    // as "table", userdata as "userdata"). A load or run error fails the test
    // through the error text returned in `error`.
    QVariantList run(const QByteArray& chunk, QString* error = nullptr)
    {
        const int top = lua_gettop(L);
        QVariantList out;
        if (luaL_loadbuffer(L, chunk.constData(), size_t(chunk.size()), "probe") != LUA_OK ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            const QString text = QString::fromUtf8(lua_tostring(L, -1));
            if (error)
                *error = text;
            else
                qWarning("script error: %s", qPrintable(text));
            lua_settop(L, top);
            return out;
        }
        for (int i = top + 1; i <= lua_gettop(L); ++i)
            out << toVariant(i);
        lua_settop(L, top);
        return out;
    }

    QVariant toVariant(int index)
    {
        switch (lua_type(L, index)) {
        case LUA_TNUMBER:
            return lua_tonumber(L, index);
        case LUA_TBOOLEAN:
            return bool(lua_toboolean(L, index));
        case LUA_TSTRING:
            return QString::fromUtf8(lua_tostring(L, index));
        case LUA_TTABLE:
            return QStringLiteral("table");
        case LUA_TUSERDATA:
            return QStringLiteral("userdata");
        default:
            return QVariant();
        }
    }

    // A market with `count` products named P1.., codes C1..; returns the market uuid.
    int addMarket(int id, int count, int type = 0)
    {
        const int uuid =
            pool->addMarket(QStringLiteral("M%1").arg(id), QString::number(id), type, QDateTime());
        for (int i = 1; i <= count; ++i)
            pool->addMerp(uuid, QStringLiteral("C%1").arg(i), QStringLiteral("P%1").arg(i), 0.01, i,
                          QDateTime());
        return uuid;
    }

    std::unique_ptr<KxQuillonLua_Host> host;
    std::unique_ptr<KxQuillon_DataPool> ownPool;
    KxQuillon_DataPool* pool = nullptr;
    lua_State* L = nullptr;
};

inline QSharedPointer<tBarData> bar(const QDateTime& time, double open, double close, double high, double low,
                                    double volume)
{
    auto b = QSharedPointer<tBarData>::create();
    b->values[0] = open;
    b->values[1] = close;
    b->values[2] = high;
    b->values[3] = low;
    b->values[4] = volume;
    b->time = time;
    return b;
}

inline QDateTime local(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace PoolFixture
