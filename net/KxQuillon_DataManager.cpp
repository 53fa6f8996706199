/*
 * Turns a login answer into a running market session and starts a new login when the login link
 * ends. startLinks settles the addresses, refills the data pool and replaces the price and graph
 * links; the data slots then pass received prices and bars to the pool's products. The loggedIn
 * flag ties the parts together: startLinks sets it, slot_LoginThreadEnd clears it, and
 * slot_StartRelogin reads it to decide whether the program goes on.
 */
#include "net/KxQuillon_DataManager.h"

#include <QCoreApplication>

#include "market/KxQuillon_DataPool.h"
#include "net/KxLocalSettings.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_GraphInterface.h"
#include "net/KxQuillon_JsonParserLogin.h"
#include "net/KxQuillon_LoginInterface.h"
#include "net/KxQuillon_PriceInterface.h"

namespace {

constexpr int kMarketLinkHeartSecs = 15;

} // namespace

KxQuillon_DataManager::KxQuillon_DataManager(QObject* parent) : QObject(parent) {}

KxQuillon_DataManager::~KxQuillon_DataManager()
{
    stopLinks();
}

Vy_LongLinkInterface* KxQuillon_DataManager::priceLinkBase() const
{
    return priceLink;
}

QByteArray KxQuillon_DataManager::subscriptionText(const KxQuillon_JsonParserLogin& result)
{
    QStringList marketIds;
    for (const KxQuillon_LoginMarketEntry& market : result.markets)
        marketIds.append(market.marketID);
    return KxQuillon_PriceInterface::subscriptionText(marketIds);
}

void KxQuillon_DataManager::startLinks(const KxQuillon_JsonParserLogin& result)
{
    // A local value wins when it is set (non-empty, non-zero), each by itself.
    graphIp = localSettingHost(QStringLiteral("graph/ip"), result.GIP);
    graphPort = localSettingPort(QStringLiteral("graph/port"), result.GPort);
    priceIp = localSettingHost(QStringLiteral("price/ip"), result.PIP);
    pricePort = localSettingPort(QStringLiteral("price/port"), result.PPort);

    // The pool is filled before the new links start, because data for a product it does not know
    // is dropped. This call also emits signal_finished, at a time when the new links do not exist
    // yet.
    fillDataPool(result);
    stopLinks();

    priceLink = new KxQuillon_PriceInterface(this);
    priceLink->setHeartSecs(kMarketLinkHeartSecs);
    loggedIn = true;
    priceLink->setFirstMsg(subscriptionText(result));

    graphLink = new KxQuillon_GraphInterface(this);
    graphLink->setHeartSecs(kMarketLinkHeartSecs);

    // Runs when both links exist but neither has started, so the hook can attach to them before
    // they connect.
    if (hooks.bindIndicators)
        hooks.bindIndicators(priceLink, graphLink);

    // The casts keep all 16 bits, but a port above 32767 turns negative: 40000 is passed as
    // -25536.
    graphLink->start(graphIp, short(graphPort));
    priceLink->start(priceIp, short(pricePort));

    connect(priceLink, &Vy_LongLinkInterface::signal_NetStateChanged, this,
            &KxQuillon_DataManager::signal_ConnectionStateChange);
    connect(graphLink, &Vy_LongLinkInterface::signal_NetStateChanged, this,
            &KxQuillon_DataManager::signal_ConnectionStateChange);

    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->loadSelfSelect();
    if (hooks.setMarketsInfo)
        hooks.setMarketsInfo();
    if (hooks.initAfterLogin)
        hooks.initAfterLogin();
}

// Nulling the pointers makes a repeated call harmless; both startLinks and the destructor rely on
// this. State signals are disconnected before each delete so that closing a link on purpose is not
// reported as a connection change.
void KxQuillon_DataManager::stopLinks()
{
    if (priceLink) {
        priceLink->disconnectStateSignals();
        delete priceLink;
        priceLink = nullptr;
    }
    if (graphLink) {
        graphLink->disconnectStateSignals();
        delete graphLink;
        graphLink = nullptr;
    }
}

void KxQuillon_DataManager::fillDataPool(const KxQuillon_JsonParserLogin& result)
{
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (pool) {
        pool->reset();
        for (const KxQuillon_LoginMarketEntry& market : result.markets) {
            const int marketUuid = pool->addMarket(market);
            for (const KxQuillon_LoginMerpEntry& entry : market.merps) {
                const int uuid = pool->addMerp(marketUuid, entry.mpcode, entry.mpname, entry.diff,
                                               entry.mpackid, entry.initiationTime);
                // A uuid of 0 stands for no product; such an entry is skipped and the rest of the
                // market is still loaded.
                KxQuillon_Merp* merp = uuid != 0 ? pool->merpByUuid(uuid) : nullptr;
                if (!merp)
                    continue;
                // OCTlist holds keys into the answer's tradingTimes. Unknown keys are skipped, and
                // of two entries with the same week the later one replaces the earlier.
                for (int index : entry.OCTlist) {
                    const auto time = result.tradingTimes.constFind(index);
                    if (time == result.tradingTimes.constEnd())
                        continue;
                    merp->tradingTimes[time->week] = tTradingTime{time->OT, time->span};
                }
                merp->precision = entry.precision;
                merp->allpacknum = entry.allpacknum;
            }
        }
    }
    // Emitted even when there is no pool, so receivers cannot take it as proof that products were
    // loaded.
    emit signal_finished();
}

void KxQuillon_DataManager::showLoginDialog(int mode, const QString& message)
{
    if (hooks.disableRelogin)
        hooks.disableRelogin();
    if (hooks.runLoginDialog)
        hooks.runLoginDialog(quint8(mode), message);
    if (hooks.enableRelogin)
        hooks.enableRelogin();
}

void KxQuillon_DataManager::slot_PriceData(QSharedPointer<tPriceData> p)
{
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (!p || !pool)
        return;
    if (KxQuillon_Merp* merp = pool->findMerp(p->marketId, p->code))
        merp->updatePrice(p->block);
}

void KxQuillon_DataManager::slot_GraphData(QSharedPointer<tGraphData> g)
{
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (!g || !pool)
        return;
    if (KxQuillon_Merp* merp = pool->findMerp(g->marketId, g->code))
        pool->applyGraphData(merp, g->period, g->bars);
}

void KxQuillon_DataManager::slot_LoginThreadEnd()
{
    // Compared by address only: a replaced link may be gone already, and the
    // current one is alive while the guarded pointer still holds it.
    KxQuillon_LoginInterface* link = loginInterface.data();
    // A late end signal from a replaced link must not log out the session that followed it.
    if (!link || static_cast<QObject*>(link) != sender())
        return;
    // Cleared before the early returns below, so the flag is right even when no new login is
    // started from here.
    loggedIn = false;
    if (programEnding)
        return;
    // An open login dialog already gives the user a way back in; a second one must not appear over
    // it.
    if (hooks.loginDialogOpen && hooks.loginDialogOpen())
        return;
    if (hooks.closeUpdateDialog)
        hooks.closeUpdateDialog();
    // The first text says that the user logged in elsewhere, the second that the server has quit
    // and a new login is needed.
    const QString message =
        link->kicked ? QStringLiteral("用户在别处登录") : QStringLiteral("服务器退出,请重新登录");
    // Queued so that the link's signal returns before the dialog runs. The slot is found by its
    // name at run time, so renaming it or changing its parameter breaks this call without a
    // compile error.
    QMetaObject::invokeMethod(this, "slot_StartRelogin", Qt::QueuedConnection, Q_ARG(QString, message));
}

void KxQuillon_DataManager::slot_StartRelogin(QString message)
{
    showLoginDialog(0, message);
    // Still false here means that no startLinks call took place while the dialog ran, for instance
    // because the user cancelled, and the program ends. The check relies on runLoginDialog
    // returning only after the login is settled.
    if (!loggedIn)
        QCoreApplication::quit();
}
