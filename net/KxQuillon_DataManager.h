#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <functional>

#include "market/KxQuillon_Records.h"
#include "platform/Singleton.h"

class KxQuillon_JsonParserLogin;
class KxQuillon_PriceInterface;
class KxQuillon_GraphInterface;
class Vy_LongLinkInterface;

// What the data manager asks of the windows above it. The application shell
// sets these when it starts; an unset hook does nothing (tests run without
// windows).
struct KxQuillon_DataManagerHooks
{
    // Runs the login dialog modally (mode 1 at start-up, 0 else) with the
    // message in its message label.
    std::function<void(int mode, const QString& message)> runLoginDialog;
    // A login dialog is open.
    std::function<bool()> loginDialogOpen;
    // Closes an open update dialog.
    std::function<void()> closeUpdateDialog;
    // The tray's relogin entry off while a login dialog runs, and on again.
    std::function<void()> disableRelogin;
    std::function<void()> enableRelogin;
    // The main window's quote and chart-data indicators follow the new links.
    std::function<void(Vy_LongLinkInterface* price, Vy_LongLinkInterface* graph)> bindIndicators;
    // The trend window's script takes the markets of the pool.
    std::function<void()> setMarketsInfo;
    // The main window's after-login step.
    std::function<void()> initAfterLogin;
};

// Owns the quote and chart-data links of the logged-in user, fills the data
// pool from a login result, hands every quote and history answer to the pool,
// runs the login dialog for every caller and starts the relogin after the
// login link ended. GUI thread only; one object for the whole run, made by
// the script host.
class KxQuillon_DataManager : public QObject, public Singleton<KxQuillon_DataManager>
{
    Q_OBJECT
public:
    explicit KxQuillon_DataManager(QObject* parent = nullptr);
    ~KxQuillon_DataManager() override;

    // After a successful login: fills the pool, replaces and starts both links
    // (chart data first), then lets the windows take the new session.
    void startLinks(const KxQuillon_JsonParserLogin& result);
    void stopLinks();
    void fillDataPool(const KxQuillon_JsonParserLogin& result);
    void showLoginDialog(int mode, const QString& message);

    // The quote link's first message: its subscription to the markets of the
    // result, in their order.
    static QByteArray subscriptionText(const KxQuillon_JsonParserLogin& result);

    KxQuillon_DataManagerHooks hooks;

    KxQuillon_PriceInterface* priceLink = nullptr;
    KxQuillon_GraphInterface* graphLink = nullptr;
    // Servers used by the last startLinks.
    QString priceIp;
    int pricePort = 0;
    QString graphIp;
    int graphPort = 0;
    // A login is in force.
    bool loggedIn = false;
    // The user confirmed the logout: the end of the login link that follows
    // brings up no relogin dialog.
    bool programEnding = false;

    // The quote link as the network library's class (null when none).
    Vy_LongLinkInterface* priceLinkBase() const;

signals:
    void signal_ConnectionStateChange();
    void signal_finished();

public slots:
    void slot_PriceData(QSharedPointer<tPriceData> p);
    void slot_GraphData(QSharedPointer<tGraphData> g);
    void slot_LoginThreadEnd();
    void slot_StartRelogin(QString message);
};
