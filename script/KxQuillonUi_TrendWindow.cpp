/*
 * Passes program requests to the hosted script object as method calls and converts page numbers
 * both ways. While it lives, a pool hook also leads watch-list changes back to its
 * refreshSelfSelect.
 */
#include "script/KxQuillonUi_TrendWindow.h"

#include <cmath>

#include "market/KxQuillon_DataPool.h"
#include "script/KxLua.h"

KxQuillonUi_TrendWindow::KxQuillonUi_TrendWindow(QWidget* parent)
    : KxQuillonUi_LuaWidget(QStringLiteral("TrendWindow.new"), parent)
{
    // A watch-list change made by a script (__setselfselect) reaches the page.
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->hooks.refreshSelfSelect = [this]() { refreshSelfSelect(); };
}

KxQuillonUi_TrendWindow::~KxQuillonUi_TrendWindow()
{
    // The hook captures this, so it must go before the base destructor closes the script widget.
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->hooks.refreshSelfSelect = nullptr;
}

void KxQuillonUi_TrendWindow::refreshSelfSelect()
{
    callHostedMethod("refreshSelfSelect");
}

void KxQuillonUi_TrendWindow::setMarketsInfo()
{
    callHostedMethod("setMarketsInfo");
}

int KxQuillonUi_TrendWindow::currentPage()
{
    int page = -1;
    callHostedMethod("currentPage", {}, 1, [&page](lua_State* L) {
        if (lua_type(L, -1) != LUA_TNUMBER)
            return;
        const lua_Number n = lua_tonumber(L, -1);
        // The bounds keep both the cast and the subtraction within int: 3 gives 2, while NaN or a
        // huge number leaves -1.
        if (std::isfinite(n) && n > double(INT_MIN) + 1 && n <= double(INT_MAX))
            page = int(n) - 1;
    });
    return page;
}

void KxQuillonUi_TrendWindow::setCurrentPage(int page)
{
    callHostedMethod("setCurrentPage", [page](lua_State* L) {
        lua_pushinteger(L, lua_Integer(page) + 1);
        return 1;
    });
}
