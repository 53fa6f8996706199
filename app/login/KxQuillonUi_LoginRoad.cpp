#include "app/login/KxQuillonUi_LoginRoad.h"

#include <QDialog>
#include <QTimer>

#include "app/instances/KxQuillonUi_TrayIco.h"
#include "app/login/KxQuillonUi_Login.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_NetstateIndicator.h"
#include "app/update/KxQuillon_UpdateHelper.h"
#include "market/KxQuillon_DataPool.h"
#include "message/KxMessageForm.h"
#include "net/KxQuillon_DataManager.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_LoginInterface.h"
#include "platform/KxPaintGate.h"
#include "script/KxQuillonUi_TrendWindow.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillon_TSYUrlHelper.h"
#include "ui_KxQuillonUi_MainWindow.h"

namespace {

// Stops the current link and deletes it a moment later; the program then has
// no login link.
void retireLink(KxQuillon_LoginInterface* link)
{
    loginInterface = nullptr;
    link->stop();
    QTimer::singleShot(5, link, &QObject::deleteLater);
}

// The program's road: the real login link, wired to the main window's parts
// and to the data manager.
class ProgramRoad : public KxQuillonUi_LoginRoad
{
public:
    void startLink(KxQuillonUi_Login* dialog, const QString& user, const QString& password,
                   const QString& host, quint16 port) override
    {
        KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance();
        auto* link = new KxQuillon_LoginInterface(window);
        loginInterface = link;
        KxQuillon_LoginInterface::setServerTimeReceiver(&KxQuillonUi_MainWindow::deliverServerTime);
        if (window) {
            window->form()->indicator_login->bindLink(QStringLiteral("登录连接"), link);
            // The message centre's push slots are its own (protected): reached
            // through the meta-object like every other use of the form.
            if (KxMessageForm* messages = window->findChild<KxMessageForm*>()) {
                QObject::connect(link, SIGNAL(signal_NewMessage(QString)), messages,
                                 SLOT(slot_NeedNewFront(QString)));
                QObject::connect(link, SIGNAL(signal_UpdateItemData(QMap<QString, QVariant>)), messages,
                                 SLOT(slot_UpdateItemData(QMap<QString, QVariant>)));
                QObject::connect(link, SIGNAL(signal_DeleteItemData(QString, int)), messages,
                                 SLOT(slot_DeleteItemData(QString, int)));
            }
        }
        QObject::connect(link, &KxQuillon_LoginInterface::signal_LoginEnd, dialog,
                         &KxQuillonUi_Login::slot_LoginEnd);
        if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance()) {
            // The trading area asks for its pages when it is shown with the
            // main window. A near exchange answers before the window has
            // painted, and filling and painting those pages first kept the
            // window (and the quotes in it) off the screen: answers that come
            // before the window's next paint are handled right after it.
            auto* gate = new KxPaintGate(link);
            gate->holdUntilPainted(window);
            QObject::connect(link, &KxQuillon_LoginInterface::signal_StrReceived, trading,
                             [gate, trading](QSharedPointer<QString> text) {
                                 gate->run([trading = QPointer<KxQuillonTessaryUi>(trading), text] {
                                     if (trading)
                                         trading->slot_StrReceived(text);
                                 });
                             });
        }
        if (KxQuillon_TSYUrlHelper* urls = KxQuillon_TSYUrlHelper::instance()) {
            QObject::connect(link, &KxQuillon_LoginInterface::signal_UrlStr, urls,
                             &KxQuillon_TSYUrlHelper::slot_UrlStr);
            urls->setUser(user);
        }
        link->setLoginRequest(user, password);
        // Before start(): a link that fails at once must still reach the data
        // manager with its end.
        if (KxQuillon_DataManager* manager = KxQuillon_DataManager::instance())
            QObject::connect(link, &QThread::finished, manager, &KxQuillon_DataManager::slot_LoginThreadEnd);
        link->start(host, short(port));
    }

    void endLink(KxQuillonUi_Login* dialog) override
    {
        KxQuillon_LoginInterface* link = loginInterface.data();
        if (!link)
            return;
        QObject::disconnect(link, &KxQuillon_LoginInterface::signal_LoginEnd, dialog,
                            &KxQuillonUi_Login::slot_LoginEnd);
        link->disconnectStateSignals();
        if (KxQuillon_DataManager* manager = KxQuillon_DataManager::instance())
            QObject::disconnect(link, &QThread::finished, manager,
                                &KxQuillon_DataManager::slot_LoginThreadEnd);
        retireLink(link);
    }

    void dropLink() override
    {
        if (KxQuillon_LoginInterface* link = loginInterface.data())
            retireLink(link);
    }

    void resetMarketData() override
    {
        if (KxQuillon_DataManager* manager = KxQuillon_DataManager::instance())
            manager->stopLinks();
        if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
            pool->clear();
    }

    void setLoggedIn(bool loggedIn) override
    {
        if (KxQuillon_DataManager* manager = KxQuillon_DataManager::instance())
            manager->loggedIn = loggedIn;
    }

    void acceptLogin(const QSharedPointer<KxQuillonUi_LoginResult>& result) override
    {
        if (KxQuillon_DataManager* manager = KxQuillon_DataManager::instance())
            manager->startLinks(*result);
    }

    // Its queued quit, once the dialog closes, ends the login dialog too:
    // no login completes and the data manager is never told.
    void runMandatoryUpdate() override
    {
        KxQuillon_UpdateHelper helper;
        helper.execUpdateDialog(true);
    }

    QWidget* mainWindow() const override { return KxQuillonUi_MainWindow::instance(); }
};

ProgramRoad programRoad;
KxQuillonUi_LoginRoad* installedRoad = nullptr;

} // namespace

KxQuillonUi_LoginRoad* KxQuillonUi_LoginRoad::current()
{
    return installedRoad ? installedRoad : &programRoad;
}

void KxQuillonUi_LoginRoad::install(KxQuillonUi_LoginRoad* road)
{
    installedRoad = road;
}

void KxQuillonUi_LoginRoad::wireDataManager()
{
    KxQuillon_DataManager* manager = KxQuillon_DataManager::instance();
    if (!manager)
        return;
    KxQuillon_DataManagerHooks& hooks = manager->hooks;
    hooks.runLoginDialog = [](int mode, const QString& message) {
        KxQuillonUi_Login dialog(mode);
        dialog.setMessage(message);
        dialog.exec();
    };
    hooks.loginDialogOpen = [] { return KxQuillonUi_Login::instance() != nullptr; };
    hooks.closeUpdateDialog = [] {
        if (activeUpdateDialog && activeUpdateDialog->dialog)
            activeUpdateDialog->dialog->reject();
    };
    // Login dialogs nest (a relogin inside an update dialog inside a login
    // dialog): each hands back the entries it greyed, last first.
    static QList<QList<QAction*>> greyed;
    hooks.disableRelogin = [] {
        greyed.append(KxQuillonUi_TrayIco::disableActions({KxQuillonUi_TrayIco::ActRelogin}));
    };
    hooks.enableRelogin = [] {
        if (!greyed.isEmpty())
            KxQuillonUi_TrayIco::enableActions(greyed.takeLast());
    };
    hooks.bindIndicators = [](Vy_LongLinkInterface* price, Vy_LongLinkInterface* graph) {
        if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance()) {
            window->form()->indicator_price->bindLink(QStringLiteral("报价网络"), price);
            window->form()->indicator_graph->bindLink(QStringLiteral("图形网络"), graph);
        }
    };
    hooks.setMarketsInfo = [] {
        if (KxQuillonUi_TrendWindow* trend = KxQuillonUi_TrendWindow::instance())
            trend->setMarketsInfo();
    };
    hooks.initAfterLogin = [] {
        if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance())
            window->initAfterLogin();
    };
    KxQuillonUi_MainWindow::setReloginHandler([] {
        KxQuillon_DataManager* current = KxQuillon_DataManager::instance();
        if (!current)
            return false;
        current->showLoginDialog(0, QString());
        return current->loggedIn;
    });
}
