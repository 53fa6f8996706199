/*
 * Forwards chart page requests to methods of the hosted script object. Where a method takes
 * arguments, a callback pushes them on the Lua stack and returns how many it pushed, so the count
 * must match the pushes on every path.
 */
#include "script/KxQuillonLua_GraphWindow.h"

#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_FocusMerpHelper.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Values.h"

KxQuillonLua_GraphWindow::KxQuillonLua_GraphWindow(QWidget* parent)
    : KxQuillonUi_LuaWidget(QStringLiteral("MainWindow.new"), parent)
{
}

void KxQuillonLua_GraphWindow::setMoreMerpInfo(int a, int b)
{
    callHostedMethod("setMoreMerpInfo", [a, b](lua_State* L) {
        lua_pushinteger(L, a);
        lua_pushinteger(L, b);
        return 2;
    });
}

void KxQuillonLua_GraphWindow::changeKlineOrFenshi()
{
    callHostedMethod("changeKlineOrFenshi");
}

void KxQuillonLua_GraphWindow::setMorePeriodInfo(const QVariantList& list)
{
    // The list is captured by reference, so the callback must run before this function returns.
    callHostedMethod("setMorePeriodInfo", [&list](lua_State* L) {
        if (list.size() < 2)
            return 0;
        lua_pushinteger(L, list.at(0).toInt());
        pushString(L, list.at(1).toString());
        if (list.size() < 3)
            return 2;
        lua_pushinteger(L, list.at(2).toInt());
        return 3;
    });
}

void KxQuillonLua_GraphWindow::setOneGraphInfo(int kind, const QVariantList& list)
{
    callHostedMethod("setOneGraphInfo", [kind, &list](lua_State* L) {
        lua_pushinteger(L, kind);
        if (list.size() >= 2) {
            lua_pushinteger(L, list.at(0).toInt());
            pushString(L, list.at(1).toString());
            return 3;
        }
        // Example: kind 2 with an empty list and a focused product of market 1 pushes 2, 1 and
        // that product's code.
        KxQuillon_Merp* merp = nullptr;
        if (KxQuillon_FocusMerpHelper* focus = KxQuillon_FocusMerpHelper::instance())
            merp = focus->currentMerp();
        if (!merp && KxQuillon_DataPool::instance())
            merp = KxQuillon_DataPool::instance()->firstMerp();
        // With no product to name, kind is the only value pushed.
        if (!merp)
            return 1;
        lua_pushinteger(L, merp->marketId);
        pushString(L, merp->code);
        return 3;
    });
}
