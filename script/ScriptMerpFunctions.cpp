// "merp.meta" and "market.meta": what the chart scripts read and do through the
// tables the data pool gives every product and market.

#include "market/KxQuillon_DataPool.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptBindings.h"
#include "script/ScriptMerpIterator.h"
#include "script/ScriptNumbers.h"

#include <cmath>

namespace {

using ScriptNumbers::checkInt;

// Looked up on each use and possibly null, so callers test it unless they already hold a product
// that came from it.
KxQuillon_DataPool* pool()
{
    return KxQuillon_DataPool::instance();
}

// Resolves the table in argument 1 to its product through the uuid. Null means no pool or no such
// product; except for merpStartTrade, callers then return no values, which a script reads as nil.
KxQuillon_Merp* selfMerp(lua_State* L)
{
    const int uuid = uuidFromTable(L, 1);
    return pool() ? pool()->merpByUuid(uuid) : nullptr;
}

int pushQuoteField(lua_State* L, int field)
{
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    lua_pushnumber(L, merp->quote->block.value(field));
    return 1;
}

// Shared by products and markets: the uuid is looked up among both.
int anyName(lua_State* L)
{
    const int uuid = uuidFromTable(L, 1);
    const QString name = pool() ? pool()->nameByUuid(uuid) : QString();
    // An empty name counts as unknown, so the script gets nil and not an empty string.
    if (name.isEmpty())
        return 0;
    pushString(L, name);
    return 1;
}

int merpCode(lua_State* L)
{
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    pushString(L, merp->code);
    return 1;
}

int merpType(lua_State* L)
{
    const int uuid = uuidFromTable(L, 1);
    // The type belongs to the market, which is found here from the uuid of one of its products.
    const KxQuillon_Market* market = pool() ? pool()->marketByMerpUuid(uuid) : nullptr;
    if (!market)
        return 0;
    lua_pushinteger(L, market->type);
    return 1;
}

int merpClosePrice(lua_State* L)
{
    return pushQuoteField(L, QuotePreviousClose);
}

int merpLastPrice(lua_State* L)
{
    return pushQuoteField(L, QuoteLastPrice);
}

int merpPrecision(lua_State* L)
{
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    lua_pushinteger(L, merp->precision);
    return 1;
}

int merpIsSelfSelect(lua_State* L)
{
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    // pool() needs no test here: selfMerp returns a product only when the pool exists.
    lua_pushboolean(L, pool()->isSelfSelect(merp->marketId, merp->code));
    return 1;
}

int merpStartTrade(lua_State* L)
{
    const bool buy = lua_toboolean(L, 2);
    // A null product is passed on deliberately, so this function must not return early as its
    // neighbours do. A missing second argument reads as false, meaning not a buy.
    KxQuillon_Merp* merp = selfMerp(L);
    // The order dialog answers a missing product with its own message box.
    if (pool() && pool()->hooks.openTradeDialog)
        pool()->hooks.openTradeDialog(buy, merp);
    return 0;
}

int merpMarket(lua_State* L)
{
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    lua_pushinteger(L, merp->marketId);
    return 1;
}

int merpSetSelfSelect(lua_State* L)
{
    const bool on = lua_toboolean(L, 2);
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    // The change is stored before the hook runs, so that a page refreshing itself from the pool
    // finds the new state. The hook is empty when no quote-list page is there to listen.
    pool()->setSelfSelect(merp->marketId, merp->code, on);
    if (pool()->hooks.refreshSelfSelect)
        pool()->hooks.refreshSelfSelect();
    return 0;
}

// Position of the bar whose period holds the requested time, by binary search
// over the series (ascending in time). Without an exact match: the last probe
// (a bar next to the requested time), or -1 when exact is asked for.
int searchBar(const KxQuillon_Merp* merp, const tBarSeries& series, int period, const QDateTime& requested,
              bool exact)
{
    // Both sides of the comparison are reduced to the start of their period, so a requested time
    // anywhere inside a bar matches that bar.
    const qint64 wanted = barStartSeconds(merp, requested, period, false);
    int lo = 0;
    int hi = series.size() - 1;
    int mid = 0;
    while (lo <= hi) {
        mid = lo + (hi - lo) / 2;
        const tBarData* bar = series.at(mid).data();
        const qint64 start = barStartSeconds(merp, bar ? bar->time : QDateTime(), period, false);
        // Subtracting as unsigned wraps instead of overflowing, and the result is then read as
        // signed. Its sign gives the right direction as long as the two starts lie less than 2^31
        // seconds apart, about 68 years.
        const int d = int(qint32(quint32(wanted) - quint32(start)));
        if (d == 0)
            return mid;
        if (d < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // The inexact result may lie on either side of a gap. With 60-second bars starting at 0, 60
    // and 240, a search for 120 probes 60, then 240, and returns position 2, the later bar. With
    // starts 0, 180 and 240, a search for 60 probes 180, then 0, and returns position 0, the
    // earlier one.
    return exact ? -1 : mid;
}

int merpIterator(lua_State* L)
{
    const int period = checkInt(L, 2);
    const int uuid = uuidFromTable(L, 1);
    // Goes through the market instead of selfMerp because the iterator also records the market's
    // uuid.
    KxQuillon_Market* market = pool() ? pool()->marketByMerpUuid(uuid) : nullptr;
    KxQuillon_Merp* merp = market ? market->product(uuid) : nullptr;
    if (!merp)
        return 0;
    // Non-const find: the iterator must point into the product's own map.
    const auto found = merp->bars.find(period);
    if (found == merp->bars.end() || found->isEmpty())
        return 0;
    tBarSeries& series = found.value();

    // Without a time argument the iterator starts at the newest bar: a series of 5 bars gives
    // position 4.
    int position = series.size() - 1;
    if (lua_type(L, 3) == LUA_TNUMBER) {
        const double seconds = lua_tonumber(L, 3);
        // Only a number can ask for an exact match. The boolean true counts as 0, and so does 0.5
        // once truncated; 1 turns exact matching on.
        const double exactArg = lua_type(L, 4) == LUA_TNUMBER ? lua_tonumber(L, 4) : 0;
        const bool exact = std::isfinite(exactArg) && std::trunc(exactArg) != 0;
        if (!std::isfinite(seconds))
            return 0;
        // Far outside any bar; kept in range so the date arithmetic stays defined.
        const double bounded = qBound(-1e12, std::trunc(seconds), 1e12);
        position = searchBar(merp, series, period, QDateTime::fromSecsSinceEpoch(qint64(bounded)), exact);
        // Reached only in exact mode, when no bar covers the requested time.
        if (position < 0)
            return 0;
    }
    ScriptMerpIterator it;
    // The iterator gets the address of the product's live series, not a copy, and position is a
    // 0-based index into it.
    it.series = &series;
    it.position = position;
    it.marketUuid = market->uuid();
    it.merpUuid = merp->uuid();
    it.period = period;
    it.merp = merp;
    pushMerpIterator(L, it);
    return 1;
}

int merpDataState(lua_State* L)
{
    const int period = checkInt(L, 2);
    const KxQuillon_Merp* merp = selfMerp(L);
    // The period is checked before the lookup, so an invalid one yields nil and cannot be mistaken
    // for a real state.
    if (!merp || !isValidPeriod(period))
        return 0;
    lua_pushinteger(L, merp->dataStates.value(period));
    return 1;
}

// How many history answers the period's series has taken: what a chart keeps
// of the series is stale once this moves.
int merpRevision(lua_State* L)
{
    const int period = checkInt(L, 2);
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp || !isValidPeriod(period))
        return 0;
    lua_pushinteger(L, lua_Integer(merp->historyRevisions.value(period)));
    return 1;
}

int merpTryGetData(lua_State* L)
{
    const int period = checkInt(L, 2);
    KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    // The answer is the number 1 or 0, not a boolean. Lua treats 0 as true, so a script has to
    // compare the value instead of testing it directly.
    lua_pushinteger(L, merp->requestHistory(period) ? 1 : 0);
    return 1;
}

int merpOpenCloseTime(lua_State* L)
{
    // A missing or non-numeric time raises a script error here, before the product is looked up.
    const double seconds = luaL_checknumber(L, 2);
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    // Far outside any trading day; kept in range so the date arithmetic stays defined.
    const double bounded = std::isnan(seconds) ? 0 : qBound(-1e12, std::trunc(seconds), 1e12);
    // Qt numbers the days from 1 for Monday to 7 for Sunday, and tradingTimes is keyed the same
    // way. The date is taken in local time, so the same second can fall on different days in
    // different time zones. NaN was turned into 0 above and selects the day of the epoch.
    const int day = QDateTime::fromSecsSinceEpoch(qint64(bounded)).date().dayOfWeek();
    const auto entry = merp->tradingTimes.constFind(day);
    // A day without its own entry trades 07:00 for 21 hours.
    const tTradingTime times = entry != merp->tradingTimes.constEnd() ? *entry : tTradingTime{14, 42};
    // Both values count half hours: in the default entry, slot 14 is 14 x 30 minutes = 07:00, and
    // a span of 42 is 21 hours. Scripts receive them in this order, opening slot first.
    lua_pushinteger(L, times.openSlot);
    lua_pushinteger(L, times.span);
    return 2;
}

int merpHistoryList(lua_State* L)
{
    const int count = checkInt(L, 2);
    const bool priceRuns = lua_toboolean(L, 3);
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    // The flag picks which of the product's two lists is read; pushHistoryList supplies the number
    // of values returned to the script.
    return merp->pushHistoryList(L, priceRuns ? merp->priceRunList : merp->volumeStepList, count);
}

int merpInfo(lua_State* L)
{
    const int uuid = uuidFromTable(L, 1);
    // The result count must match what pushInfo left on the stack: one value when it succeeds,
    // none otherwise.
    return pool() && pool()->pushInfo(L, uuid) ? 1 : 0;
}

int merpExpired(lua_State* L)
{
    const int uuid = uuidFromTable(L, 1);
    // A known product answers false and an unknown one nil. Both fail a plain Lua test, so a
    // script must compare with nil to tell them apart.
    if (!pool() || !pool()->marketByMerpUuid(uuid))
        return 0;
    lua_pushboolean(L, 0);
    return 1;
}

int merpDetail(lua_State* L)
{
    const int uuid = uuidFromTable(L, 1);
    return pool() && pool()->detailByUuid(L, uuid) ? 1 : 0;
}

int merpApv(lua_State* L)
{
    const int uuid = uuidFromTable(L, 1);
    // Success returns two values to the script, unlike the single one of merpInfo and merpDetail.
    return pool() && pool()->pushApv(L, uuid) ? 2 : 0;
}

int merpUpdateTime(lua_State* L)
{
    const KxQuillon_Merp* merp = selfMerp(L);
    if (!merp)
        return 0;
    // Milliseconds since the epoch, whereas merpIterator and merpOpenCloseTime take seconds. A
    // double holds present-day values of this size exactly.
    lua_pushnumber(L, double(merp->quote->receiveTime.toMSecsSinceEpoch()));
    return 1;
}

int marketCount(lua_State* L)
{
    const int uuid = uuidFromTable(L, 1);
    const KxQuillon_Market* market = pool() ? pool()->marketByUuid(uuid) : nullptr;
    // An unknown market counts as 0 products instead of giving nil, so the result can be used as a
    // loop bound without a test.
    lua_pushinteger(L, market ? market->products.size() : 0);
    return 1;
}

int marketExpired(lua_State* L)
{
    // Answers false without looking at its argument, so unlike merpExpired it does not reveal
    // whether the uuid is known.
    lua_pushboolean(L, 0);
    return 1;
}

} // namespace

const luaL_Reg* kxMerpFunctions()
{
    // The keys are the names scripts call, so their spelling, "__histroylist" included, must stay
    // in step with the scripts. The array is static because its address is handed out, and the
    // null pair marks its end.
    static const luaL_Reg functions[] = {
        {"__name", anyName},
        {"__code", merpCode},
        {"__type", merpType},
        {"__closeprice", merpClosePrice},
        {"__lastprice", merpLastPrice},
        {"__precision", merpPrecision},
        {"__isselfselect", merpIsSelfSelect},
        {"__starttrade", merpStartTrade},
        {"__market", merpMarket},
        {"__setselfselect", merpSetSelfSelect},
        {"__iterator", merpIterator},
        {"__datastate", merpDataState},
        {"__revision", merpRevision},
        {"__trygetdata", merpTryGetData},
        {"__openclosetime", merpOpenCloseTime},
        {"__histroylist", merpHistoryList},
        {"__info", merpInfo},
        {"__expired", merpExpired},
        {"__detail", merpDetail},
        {"__apv", merpApv},
        {"__updatetime", merpUpdateTime},
        {nullptr, nullptr},
    };
    return functions;
}

const luaL_Reg* kxMarketFunctions()
{
    // anyName serves here too, since it looks the uuid up among markets as well as products.
    static const luaL_Reg functions[] = {
        {"__name", anyName},
        {"__count", marketCount},
        {"__expired", marketExpired},
        {nullptr, nullptr},
    };
    return functions;
}
