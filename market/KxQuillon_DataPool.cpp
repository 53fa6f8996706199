/*
 * Holds markets and their products in maps keyed by uuid and, when a script state exists, mirrors
 * them in Lua tables under the global "datapool". The order is reset(), addMarket(), then
 * addMerp() with the uuid addMarket() returned. Lookups by market id or code go through a second
 * map to the uuid and from there to the record. The script pushers resolve uuids anew on each
 * call, because reset() drops the records while scripts may still hold their numbers.
 */
#include "market/KxQuillon_DataPool.h"

#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptMerpIterator.h"

#include <QDebug>

namespace {

// Null without a script host; the pool then keeps its C++ records and skips the Lua side.
lua_State* scriptState()
{
    KxQuillonLua_Host* host = KxQuillonLua_Host::instance();
    return host ? host->luaState() : nullptr;
}

// 1: the new "datapool" table.
int setDatapoolGlobal(lua_State* L)
{
    lua_setglobal(L, "datapool");
    return 0;
}

// 1: market table, 2: market id.
int attachMarketTable(lua_State* L)
{
    luaL_getmetatable(L, "market.meta");
    lua_setmetatable(L, 1);
    // Has to exist before the first product is added, since attachMerpTable writes into it.
    lua_newtable(L);
    lua_setfield(L, 1, "merps");
    lua_getglobal(L, "datapool");
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 1);
    // The key is the market id, not the uuid, so a later market with the same id takes over the
    // entry.
    lua_settable(L, -3);
    return 0;
}

// 1: market table, 2: product table, 3: place in the market's "merps".
int attachMerpTable(lua_State* L)
{
    luaL_getmetatable(L, "merp.meta");
    lua_setmetatable(L, 2);
    lua_getfield(L, 1, "merps");
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 2);
    lua_settable(L, -3);
    return 0;
}

// Runs fn on the nargs values on top of the stack in protected mode: writing into
// script tables can run metamethods, and an error outside a protected call would
// end the program. The arguments are consumed; an error is reported and dropped.
void protectedRun(lua_State* L, lua_CFunction fn, int nargs)
{
    lua_pushcfunction(L, fn);
    // Lua wants the function below its arguments: with nargs 2, [a, b, fn] becomes [fn, a, b].
    lua_insert(L, -nargs - 1);
    KxQuillonLua_Host::protectedCall(L, nargs, 0);
}

} // namespace

KxQuillon_DataPool::KxQuillon_DataPool(QObject* parent) : QObject(parent) {}

KxQuillon_DataPool::~KxQuillon_DataPool() = default;

void KxQuillon_DataPool::reset()
{
    markets.clear();
    marketUuids.clear();
    selfSelect.clear();

    lua_State* L = scriptState();
    if (!L)
        return;
    const int top = lua_gettop(L);
    if (!lua_checkstack(L, 8))
        return;
    const bool made = callLuaFunction(L, QStringLiteral("DataPoolMeta.new"), 0, 1);
    if (!made || !lua_istable(L, -1)) {
        // The start scripts must define the class; without it the scripts still
        // get a table to look markets up in.
        qDebug() << "DataPoolMeta.new gave no table; \"datapool\" is a plain table";
        // Drops whatever the call left, so that the plain table is the one argument passed on.
        lua_settop(L, top);
        lua_newtable(L);
    }
    protectedRun(L, setDatapoolGlobal, 1);
    lua_settop(L, top);
}

int KxQuillon_DataPool::addMarket(const QString& name, const QString& marketIdText, int type,
                                  const QDateTime& expireTime)
{
    bool ok = false;
    // Text that is no decimal number, such as "12a", or that overflows an int gives id 0.
    int id = marketIdText.toInt(&ok, 10);
    if (!ok)
        id = 0;

    auto market = QSharedPointer<KxQuillon_Market>::create();
    market->name = name;
    market->id = id;
    market->type = type;
    market->expireTime = expireTime;
    const int uuid = market->uuid();
    markets.insert(uuid, market);
    // An equal id overwrites the earlier entry; the earlier market stays in markets but is then
    // found by its uuid, no longer by its id.
    marketUuids.insert(id, uuid);

    if (lua_State* L = scriptState()) {
        const int top = lua_gettop(L);
        // The Lua API does not grow the stack on a push, so room is reserved first.
        if (lua_checkstack(L, 8)) {
            market->pushTable(L);
            lua_pushinteger(L, id);
            protectedRun(L, attachMarketTable, 2);
        }
        lua_settop(L, top);
    }
    return uuid;
}

int KxQuillon_DataPool::addMerp(int marketUuid, const QString& code, const QString& name, double diff,
                                int mpackid, const QDateTime& initiationTime)
{
    const auto found = markets.constFind(marketUuid);
    if (found == markets.constEnd())
        return -1;
    KxQuillon_Market& market = **found;

    auto merp = QSharedPointer<KxQuillon_Merp>::create(this);
    const int uuid = merp->uuid();
    market.products.insert(uuid, merp);
    market.productUuids.insert(code, uuid);
    merp->code = code;
    merp->name = name;
    merp->diff = diff;
    merp->mpackid = mpackid;
    merp->initiationTime = initiationTime;
    // The market id, not the uuid: findMerp() and marketOfMerp() start from it.
    merp->marketId = market.id;

    if (lua_State* L = scriptState()) {
        const int top = lua_gettop(L);
        if (lua_checkstack(L, 8)) {
            market.pushTable(L);
            merp->pushTable(L);
            // The product is already inserted, so the size is its 1-based place: the first goes to
            // merps[1], the second to merps[2].
            lua_pushinteger(L, market.products.size());
            protectedRun(L, attachMerpTable, 3);
        }
        lua_settop(L, top);
    }
    return uuid;
}

// Goes from market id to market uuid, then from code to product uuid; where ids or codes repeat,
// the later one added is found.
KxQuillon_Merp* KxQuillon_DataPool::findMerp(int marketId, const QString& code) const
{
    const auto uuid = marketUuids.constFind(marketId);
    if (uuid == marketUuids.constEnd())
        return nullptr;
    const KxQuillon_Market* market = marketByUuid(*uuid);
    if (!market)
        return nullptr;
    const auto merpUuid = market->productUuids.constFind(code);
    if (merpUuid == market->productUuids.constEnd())
        return nullptr;
    return market->product(*merpUuid);
}

KxQuillon_Merp* KxQuillon_DataPool::findMerpByCode(const QString& code) const
{
    if (code.isEmpty())
        return nullptr;
    // Markets and products are walked in ascending uuid order, and the first match wins when
    // several markets list the code.
    for (const auto& market : markets) {
        for (const auto& merp : market->products) {
            if (merp->code == code)
                return merp.data();
        }
    }
    return nullptr;
}

KxQuillon_Merp* KxQuillon_DataPool::firstMerp() const
{
    if (markets.isEmpty())
        return nullptr;
    // Looks at the market with the lowest uuid alone: if that one is empty the result is null,
    // whatever the others hold.
    const KxQuillon_Market& first = *markets.constBegin().value();
    if (first.products.isEmpty())
        return nullptr;
    return first.products.constBegin().value().data();
}

KxQuillon_Market* KxQuillon_DataPool::marketByMerpUuid(int uuid) const
{
    // Spares the scan for a number no object carries. Market uuids are live too, so a live number
    // can still miss below.
    if (!KxQuillonLua_UuidObject::liveUuids.contains(uuid))
        return nullptr;
    for (const auto& market : markets) {
        if (market->products.contains(uuid))
            return market.data();
    }
    return nullptr;
}

KxQuillon_Merp* KxQuillon_DataPool::merpByUuid(int uuid) const
{
    const KxQuillon_Market* market = marketByMerpUuid(uuid);
    return market ? market->product(uuid) : nullptr;
}

KxQuillon_Market* KxQuillon_DataPool::marketOfMerp(const KxQuillon_Merp* merp) const
{
    if (!merp)
        return nullptr;
    // Resolves the id stored in the product, whereas marketByMerpUuid() searches for the market
    // that holds it.
    const auto uuid = marketUuids.constFind(merp->marketId);
    return uuid == marketUuids.constEnd() ? nullptr : marketByUuid(*uuid);
}

KxQuillon_Market* KxQuillon_DataPool::marketByUuid(int uuid) const
{
    const auto found = markets.constFind(uuid);
    return found == markets.constEnd() ? nullptr : found->data();
}

QString KxQuillon_DataPool::nameByUuid(int uuid) const
{
    if (!KxQuillonLua_UuidObject::liveUuids.contains(uuid))
        return QString();
    for (const auto& market : markets) {
        // Markets and products draw on the same uuids, so one number can be tested against both.
        if (market->uuid() == uuid)
            return market->name;
        const auto merp = market->products.constFind(uuid);
        if (merp != market->products.constEnd())
            return (*merp)->name;
    }
    return QString();
}

bool KxQuillon_DataPool::pushInfo(lua_State* L, int merpUuid) const
{
    const KxQuillon_Market* market = marketByMerpUuid(merpUuid);
    const KxQuillon_Merp* merp = market ? market->product(merpUuid) : nullptr;
    // Every check comes before the first push, so a false return leaves the stack as it was.
    if (!merp || !lua_checkstack(L, 4))
        return false;
    pushStringTriple(L, market->name, merp->name, merp->code);
    return true;
}

bool KxQuillon_DataPool::pushMerpInfo(lua_State* L, const ScriptMerpIterator* it) const
{
    if (!it)
        return false;
    // Uses the iterator's uuids alone, so it still answers after the iterator has lost its series.
    const KxQuillon_Market* market = marketByUuid(it->marketUuid);
    const KxQuillon_Merp* merp = market ? market->product(it->merpUuid) : nullptr;
    if (!merp || !lua_checkstack(L, 4))
        return false;
    pushStringTriple(L, market->name, merp->name, merp->code);
    return true;
}

bool KxQuillon_DataPool::pushMerpDetail(lua_State* L, const KxQuillon_Merp* merp) const
{
    if (!merp || !merp->quote || !lua_checkstack(L, 4))
        return false;
    const tQuoteBlock& q = merp->quote->block;
    // Keys 11..22: the three levels of both sides, price before quantity.
    static const int levelFields[12] = {9, 8, 15, 14, 11, 10, 17, 16, 13, 12, 19, 18};
    // Layout: 1 code, 2 name, from 3 on the block's fields from 0 to QuoteTurnover, 11 to 22 the
    // price levels, 23 allpacknum.
    lua_createtable(L, 23, 0);
    pushString(L, merp->code);
    lua_rawseti(L, -2, 1);
    pushString(L, merp->name);
    lua_rawseti(L, -2, 2);
    for (int field = 0; field <= QuoteTurnover; ++field) {
        lua_pushnumber(L, q.value(field));
        lua_rawseti(L, -2, 3 + field);
    }
    // The table maps keys to block fields: i = 0 puts field 9 at key 11, i = 1 puts field 8 at key
    // 12.
    for (int i = 0; i < 12; ++i) {
        lua_pushnumber(L, q.value(levelFields[i]));
        lua_rawseti(L, -2, 11 + i);
    }
    lua_pushinteger(L, merp->allpacknum);
    lua_rawseti(L, -2, 23);
    return true;
}

bool KxQuillon_DataPool::detailByUuid(lua_State* L, int merpUuid) const
{
    const KxQuillon_Merp* merp = merpByUuid(merpUuid);
    return merp && pushMerpDetail(L, merp);
}

bool KxQuillon_DataPool::pushApv(lua_State* L, int merpUuid) const
{
    const KxQuillon_Merp* merp = merpByUuid(merpUuid);
    if (!merp || !lua_checkstack(L, 2))
        return false;
    lua_pushnumber(L, merp->quote->block.value(QuoteTurnover));
    lua_pushnumber(L, merp->quote->block.value(QuoteVolume));
    return true;
}

tBarSeries* KxQuillon_DataPool::iteratorLiveSeries(ScriptMerpIterator* it) const
{
    if (!it || !it->series)
        return nullptr;
    const KxQuillon_Market* market = marketByUuid(it->marketUuid);
    const KxQuillon_Merp* merp = market ? market->product(it->merpUuid) : nullptr;
    // The iterator's pointer may outlive its series, so it is compared with the address held now
    // and not read through before they match.
    const tBarSeries* held = nullptr;
    if (merp) {
        const auto found = merp->bars.constFind(it->period);
        if (found != merp->bars.constEnd())
            held = &found.value();
    }
    if (held != it->series) {
        // Uuids are never reused, so a series found under the iterator's
        // numbers at its address is the one it was made on.
        it->series = nullptr;
        return nullptr;
    }
    return it->series;
}

bool KxQuillon_DataPool::iteratorSeries(ScriptMerpIterator* it) const
{
    // A failed check empties the iterator for good, a position past either end
    // included: a script that saw it invalid must not find it walking again.
    const tBarSeries* series = iteratorLiveSeries(it);
    if (!series)
        return false;
    // With 3 bars the positions 0 to 2 pass; -1 and 3 empty the iterator.
    if (it->position < 0 || it->position >= series->size()) {
        it->series = nullptr;
        return false;
    }
    return true;
}
