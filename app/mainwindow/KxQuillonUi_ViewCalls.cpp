#include "app/mainwindow/KxQuillonUi_ViewCalls.h"

#include "app/mainwindow/KxQuillonUi_MessagePageHost.h"
#include "app/update/KxQuillon_UpdateHelper.h"
#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_FocusMerpHelper.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "script/KxQuillonUi_TrendWindow.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillonUi_TSYTrade.h"
#include "trade/KxQuillonUi_TradeWindow.h"
#include "trade/KxQuillon_TSYUrlHelper.h"

namespace {

KxQuillonUi_ViewCalls defaults()
{
    KxQuillonUi_ViewCalls calls;
    calls.setMoreMerpInfo = [](int a, int b) {
        if (KxQuillonLua_GraphWindow* chart = KxQuillonLua_GraphWindow::instance())
            chart->setMoreMerpInfo(a, b);
    };
    calls.setMorePeriodInfo = [](const QVariantList& list) {
        if (KxQuillonLua_GraphWindow* chart = KxQuillonLua_GraphWindow::instance())
            chart->setMorePeriodInfo(list);
    };
    calls.setOneGraphInfo = [](int kind, const QVariantList& list) {
        if (KxQuillonLua_GraphWindow* chart = KxQuillonLua_GraphWindow::instance())
            chart->setOneGraphInfo(kind, list);
    };
    calls.changeKlineOrFenshi = [] {
        if (KxQuillonLua_GraphWindow* chart = KxQuillonLua_GraphWindow::instance())
            chart->changeKlineOrFenshi();
    };
    calls.hasTrendWindow = [] { return KxQuillonUi_TrendWindow::instance() != nullptr; };
    calls.currentPage = [] {
        KxQuillonUi_TrendWindow* trend = KxQuillonUi_TrendWindow::instance();
        return trend ? trend->currentPage() : -1;
    };
    calls.setCurrentPage = [](int page) {
        if (KxQuillonUi_TrendWindow* trend = KxQuillonUi_TrendWindow::instance())
            trend->setCurrentPage(page);
    };
    calls.hasProduct = [] {
        const KxQuillon_FocusMerpHelper* focus = KxQuillon_FocusMerpHelper::instance();
        if (focus && focus->currentMerp())
            return true;
        const KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
        return pool && pool->firstMerp();
    };
    calls.execUpdateDialog = [] {
        KxQuillon_UpdateHelper helper;
        helper.execUpdateDialog(false);
    };
    calls.showTradePage = [] {
        if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
            trading->showTradePage();
    };
    calls.clearProductInfo = [](bool buy) {
        KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
        if (trading && trading->tradeWindow)
            (buy ? trading->tradeWindow->buyPanel : trading->tradeWindow->sellPanel)->clearProductInfo();
    };
    calls.openPage = [](int kind, const QStringList& values) {
        if (KxQuillon_TSYUrlHelper* urls = KxQuillon_TSYUrlHelper::instance())
            urls->openPage(kind, values);
    };
    calls.createMessagePage = [](QWidget* parent) -> KxQuillonUi_MessagePage* {
        return new KxQuillonUi_MessagePageHost(parent);
    };
    return calls;
}

} // namespace

KxQuillonUi_ViewCalls& KxQuillonUi_ViewCalls::current()
{
    static KxQuillonUi_ViewCalls calls = defaults();
    return calls;
}

void KxQuillonUi_ViewCalls::reset()
{
    current() = defaults();
}
