// "merpiter.meta": walking a product's bars of one period.

#include "script/ScriptMerpIterator.h"

#include "market/KxQuillon_DataPool.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptBindings.h"
#include "script/ScriptNumbers.h"

#include <limits>
#include <new>

namespace {

// Gives scripts a cursor over a product's bars: they step or set a position, then read prices,
// volume or time at it. A call first checks that argument 1 is such a userdata, then goes through
// the data pool, so a series that has gone yields no value instead of a stale read. The cursor is
// changed in place and may sit outside the series, where bar reads return nothing. Positions are
// 0-based here and 1-based towards scripts.
const char kIterMeta[] = "merpiter.meta";

// The iterator's series, or null when the pool no longer holds it (after a
// relogin the products are gone: nothing may read through the old pointer).
tBarSeries* liveSeries(ScriptMerpIterator* it)
{
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    // Without a pool nothing can vouch for the stored pointer, so it is cleared rather than left
    // for a later call.
    if (!pool) {
        it->series = nullptr;
        return nullptr;
    }
    return pool->iteratorLiveSeries(it);
}

// Null for a position outside 0 to size - 1. Callers rely on this: they pass the cursor unchecked,
// and position - 1 even for the first bar.
const tBarData* barAt(const tBarSeries& series, int position)
{
    if (position < 0 || position >= series.size())
        return nullptr;
    return series.at(position).data();
}

// The stored volume of minute-to-hour and time-sharing bars is the day's running
// total; day, week and month bars hold their own volume.
double barVolume(const ScriptMerpIterator& it, const tBarSeries& series, const tBarData& bar)
{
    const KxQuillon_Merp* merp = it.merp;
    const double stored = bar.values[tBarData::Volume];
    // Day bars return their stored volume at once. Week and month bars do so too, unless they are
    // the running bar, were not built from live quotes and have a quote to add from.
    if (it.period == PeriodD1 || it.period == PeriodW1 || it.period == PeriodMN) {
        // Live quotes keep a week or month bar's whole volume in it.
        if (it.period == PeriodD1 || bar.liveDay != 0 || !merp || !merp->quote)
            return stored;
        const QDateTime now = QDateTime::currentDateTime();
        // Compares bar starts: a bar that does not start where the current week or month starts is
        // finished, and its stored volume is complete.
        if (barStartSeconds(merp, now, it.period, true) != localSecsSinceEpoch(bar.time))
            return stored;
        // A history bar of the week or month still running counts the days
        // before today: today's volume comes from today's quote.
        const tQuoteBlock& q = merp->quote->block;
        const QDateTime quoteTime = serverTimeToDateTime(q.serverSeconds());
        // A quote left from an earlier day must not be added, as its volume is not today's. With
        // 500 stored and 40 in today's quote the result is 540; with an older quote it stays 500.
        const bool quoteOfToday =
            barStartSeconds(merp, quoteTime, PeriodD1, true) == barStartSeconds(merp, now, PeriodD1, true);
        return quoteOfToday ? stored + q.value(QuoteVolume) : stored;
    }
    const tBarData* previous = barAt(series, it.position - 1);
    if (previous) {
        // The running total restarts with the day, so the first bar of a day has nothing to
        // subtract.
        if (barDistance(merp, bar.time, previous->time, PeriodD1, true) != 0)
            return stored;
        // Within one day the bar's own volume is the growth of the total: 130 after 100 gives 30.
        // A total that drops, such as 90 after 100, gives 0 instead of a negative volume.
        const double delta = stored - previous->values[tBarData::Volume];
        return delta < 0 ? 0 : delta;
    }
    // The first bar held: its own volume is known only when the server has no
    // older bars.
    if (merp && merp->dataStates.value(it.period) == DataEmpty)
        return stored;
    // The stored total may include earlier bars that are not held, so 0 is returned rather than
    // too large a volume.
    return 0;
}

// Moves first and then returns the same userdata, not a copy, so a script must read the starting
// bar before its first call. With 3 bars, stepping from position 2 leaves 3 and returns nothing. A
// cursor before the start is not moved; iterSetPos can bring it back.
int iterNext(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const tBarSeries* series = liveSeries(it);
    if (!series || it->position < 0)
        return 0;
    // Calls past the end keep counting up, so the increment stops at the int limit to avoid signed
    // overflow.
    if (it->position < std::numeric_limits<int>::max())
        ++it->position;
    if (it->position >= series->size())
        return 0;
    lua_pushvalue(L, 1);
    return 1;
}

// Mirror of iterNext: stepping back from the first bar leaves -1 and returns nothing. A cursor at
// or beyond the end is not moved, so running off the end is not undone by stepping back.
int iterPrevious(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const tBarSeries* series = liveSeries(it);
    if (!series || it->position >= series->size())
        return 0;
    if (it->position > std::numeric_limits<int>::min())
        --it->position;
    if (it->position < 0)
        return 0;
    lua_pushvalue(L, 1);
    return 1;
}

int iterCount(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const tBarSeries* series = liveSeries(it);
    if (!series)
        return 0;
    lua_pushinteger(L, series->size());
    return 1;
}

int iterPos(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    if (!liveSeries(it))
        return 0;
    // Widened before adding 1, because iterNext can leave the position at the int maximum.
    lua_pushinteger(L, lua_Integer(it->position) + 1);
    return 1;
}

int iterSetPos(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    // Raises a script error for a non-number, even when the series is gone. Fractions are cut: 2.9
    // becomes 2 and selects position 1. NaN becomes 0, which the range check below ignores.
    const int n = ScriptNumbers::checkInt(L, 2);
    const tBarSeries* series = liveSeries(it);
    if (series && n >= 1 && n <= series->size())
        it->position = n - 1;
    return 0;
}

// Returns a six-element array: values[0] to values[3] unchanged, then the volume from barVolume,
// then the bar's time in seconds. Volume is not copied from the bar because the stored figure can
// be a running total.
int iterData(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const tBarSeries* series = liveSeries(it);
    const tBarData* bar = series ? barAt(*series, it->position) : nullptr;
    if (!bar)
        return 0;
    lua_createtable(L, 6, 0);
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, bar->values[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushnumber(L, barVolume(*it, *series, *bar));
    lua_rawseti(L, -2, 5);
    lua_pushnumber(L, double(localSecsSinceEpoch(bar->time)));
    lua_rawseti(L, -2, 6);
    return 1;
}

// Close minus the previous bar's close, so 102 followed by 105 gives 3. The first bar has no
// predecessor and returns nothing, which differs from 0 for an unchanged close.
int iterDir(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const tBarSeries* series = liveSeries(it);
    const tBarData* bar = series ? barAt(*series, it->position) : nullptr;
    const tBarData* previous = bar ? barAt(*series, it->position - 1) : nullptr;
    if (!previous)
        return 0;
    lua_pushnumber(L, bar->values[tBarData::Close] - previous->values[tBarData::Close]);
    return 1;
}

int iterCloseData(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const tBarSeries* series = liveSeries(it);
    const tBarData* bar = series ? barAt(*series, it->position) : nullptr;
    if (!bar)
        return 0;
    lua_pushnumber(L, bar->values[tBarData::Close]);
    return 1;
}

int iterDate(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const tBarSeries* series = liveSeries(it);
    const tBarData* bar = series ? barAt(*series, it->position) : nullptr;
    if (!bar)
        return 0;
    lua_pushnumber(L, double(localSecsSinceEpoch(bar->time)));
    return 1;
}

int iterMerpInfo(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    return pool && pool->pushMerpInfo(L, it) ? 1 : 0;
}

int iterMerpDetail(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    // Looks the product up again by its uuids instead of using the iterator's merp pointer, so a
    // product that has gone is found missing here.
    const KxQuillon_Market* market = pool ? pool->marketByUuid(it->marketUuid) : nullptr;
    const KxQuillon_Merp* merp = market ? market->product(it->merpUuid) : nullptr;
    return merp && pool->pushMerpDetail(L, merp) ? 1 : 0;
}

// Returns a boolean even when the series is gone, where the reading functions return nothing.
int iterValid(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (!pool)
        it->series = nullptr;
    lua_pushboolean(L, pool && pool->iteratorSeries(it));
    return 1;
}

int iterAtEnd(lua_State* L)
{
    ScriptMerpIterator* it = checkIteratorUserdata(L);
    const KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (!pool || !pool->iteratorSeries(it))
        return 0;
    // Pushes the number 1 or 0, and 0 counts as true in Lua, so scripts must compare it. With 5
    // bars, position 3 gives 0, and 4 or beyond gives 1; an empty series gives 1 from position 0.
    lua_pushinteger(L, it->position >= it->series->size() - 1 ? 1 : 0);
    return 1;
}

} // namespace

namespace {

// The iterator metatable is also kept in the registry under this tag's
// address: charts call an iterator function for every bar they read, and
// finding the metatable by address saves hashing its name on each call.
const char kIterMetaTag = 0;

// Leaves one value on the stack, which the caller pops. It is not a table when the type was never
// registered, and then no userdata matches it.
void pushIteratorMetatable(lua_State* L)
{
    kxPushRegistryTagged(L, &kIterMetaTag);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    luaL_getmetatable(L, kIterMeta);
    if (lua_istable(L, -1))
        kxKeepRegistryTagged(L, &kIterMetaTag);
}

} // namespace

ScriptMerpIterator* checkIteratorUserdata(lua_State* L)
{
    void* block = lua_touserdata(L, 1);
    // lua_touserdata also accepts light userdata, so the type is checked too before the block is
    // cast. lua_getmetatable pushes nothing when it fails, so that path has nothing to pop.
    if (block && lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        pushIteratorMetatable(L);
        const bool ours = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        if (ours)
            return static_cast<ScriptMerpIterator*>(block);
    }
    // Raises a script error and does not return, which is why callers use the result without a
    // null check.
    luaL_argerror(L, 1, "getUuid error!!");
    return nullptr;
}

// Copies value into memory owned by the interpreter, so the returned pointer holds only while the
// userdata is alive. The block has just pointers and ints, so it needs no destructor call on
// collection.
ScriptMerpIterator* pushMerpIterator(lua_State* L, const ScriptMerpIterator& value)
{
    void* block = lua_newuserdata(L, sizeof(ScriptMerpIterator));
    auto* it = new (block) ScriptMerpIterator(value);
    luaL_getmetatable(L, kIterMeta);
    lua_setmetatable(L, -2);
    return it;
}

const luaL_Reg* kxMerpIterFunctions()
{
    static const luaL_Reg functions[] = {
        {"__next", iterNext},
        {"__previous", iterPrevious},
        {"__count", iterCount},
        {"__pos", iterPos},
        {"__setpos", iterSetPos},
        {"__data", iterData},
        {"__dir", iterDir},
        {"__closedata", iterCloseData},
        {"__date", iterDate},
        {"__merpinfo", iterMerpInfo},
        {"__merpdetail", iterMerpDetail},
        {"__valid", iterValid},
        {"__atend", iterAtEnd},
        {nullptr, nullptr},
    };
    return functions;
}
