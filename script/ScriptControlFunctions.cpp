#include <QVariantList>
#include <QWidget>
#include <climits>

#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_FocusMerpHelper.h"
#include "platform/KxText.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptBindings.h"
#include "script/ScriptNumbers.h"
#include "ui/KxShell.h"

// Functions of the global table "ctrl.meta", called without self. They reach
// the main window through the application's shell. While the main window, the
// data pool or the focus tracker does not exist (the start scripts run before
// them) each does nothing and returns nothing.

namespace {

using ScriptNumbers::checkInt;

// Kind 9 is the time-sharing chart; every other kind is a K-line chart of
// that kind.
int oneMerp(lua_State* L)
{
    const int marketId = checkInt(L, 1);
    size_t length = 0;
    const char* code = luaL_checklstring(L, 2, &length);
    const int kind = checkInt(L, 3);
    const QVariantList list{marketId, KxText::fromGbk(code, int(length)), kind};
    if (KxShell* shell = KxShell::current())
        shell->execFunc(kind == 9 ? KxFunc::TimeSharing : KxFunc::KLine, list);
    return 0;
}

// Scripts number the quote-list pages from 1, the program from 0.
int setCurrentPage(lua_State* L)
{
    const int zeroBased = qMax(checkInt(L, 1), INT_MIN + 1) - 1;
    if (KxShell* shell = KxShell::current())
        shell->execFunc(KxFunc::QuoteList, zeroBased);
    return 0;
}

int tradingVisible(lua_State* L)
{
    KxShell* shell = KxShell::current();
    const std::optional<bool> visible = shell ? shell->tradingVisible() : std::nullopt;
    if (!visible)
        return 0;
    lua_pushboolean(L, *visible);
    return 1;
}

int setTradingVisible(lua_State* L)
{
    const bool on = lua_toboolean(L, 1);
    if (KxShell* shell = KxShell::current())
        shell->setTradingVisible(on);
    return 0;
}

int isVisitorLogin(lua_State* L)
{
    KxShell* shell = KxShell::current();
    lua_pushboolean(L, shell && shell->isVisitorLogin());
    return 1;
}

int selectMerp(lua_State* L)
{
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    KxQuillon_FocusMerpHelper* focus = KxQuillon_FocusMerpHelper::instance();
    if (!pool || !focus || !lua_istable(L, 1))
        return 0;
    if (KxQuillon_Merp* merp = pool->merpByUuid(uuidFromTable(L, 1)))
        focus->selectMerp(merp);
    return 0;
}

// The registry keeps one table per product, so the script gets back the very
// table it selected.
int currentMerp(lua_State* L)
{
    KxQuillon_FocusMerpHelper* focus = KxQuillon_FocusMerpHelper::instance();
    if (!focus)
        return 0;
    const KxQuillon_Merp* merp = focus->currentMerp();
    if (!merp)
        return 0;
    merp->pushTable(L);
    return 1;
}

} // namespace

const luaL_Reg* kxControlFunctions()
{
    static const luaL_Reg functions[] = {
        {"__onemerp", oneMerp},           {"__setcurrentpage", setCurrentPage},
        {"__tsyvisible", tradingVisible}, {"__settsyvisible", setTradingVisible},
        {"__isvisitor", isVisitorLogin},  {"__selectmerp", selectMerp},
        {"__currentmerp", currentMerp},   {nullptr, nullptr},
    };
    return functions;
}
