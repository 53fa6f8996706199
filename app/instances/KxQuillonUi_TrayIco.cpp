#include "app/instances/KxQuillonUi_TrayIco.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QTimer>

#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_ViewCalls.h"
#include "net/KxQuillon_DataManager.h"

namespace {

struct Entry
{
    const char* text;
    int act;
};

// Menu order; the "act" id decides what an entry does.
const Entry kEntries[] = {
    {"显示", KxQuillonUi_TrayIco::ActShow},
    {"重新登录", KxQuillonUi_TrayIco::ActRelogin},
    {"更新", KxQuillonUi_TrayIco::ActUpdate},
    {"退出", KxQuillonUi_TrayIco::ActExit},
};

void raiseMainWindow()
{
    if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance())
        window->slot_SetRaise();
}

} // namespace

KxQuillonUi_TrayIco::KxQuillonUi_TrayIco(QObject* parent) : QObject(parent)
{
    m_icon = new QSystemTrayIcon;
    m_icon->setIcon(QIcon(QStringLiteral(":/selfconf/logo_1.ico")));
    m_icon->setToolTip(QStringLiteral("Tessary邮币交易专用客户端"));
    // Only where the desktop has a tray; without one everything else works
    // the same, and the icon is shown once a tray appears. Qt tells nobody
    // when that happens: it is asked again now and then.
    if (systemTrayAvailable()()) {
        m_icon->setVisible(true);
    } else {
        m_trayWatch = new QTimer(this);
        m_trayWatch->setInterval(kTrayWatchMs);
        connect(m_trayWatch, &QTimer::timeout, this, [this] {
            if (!systemTrayAvailable()())
                return;
            m_trayWatch->stop();
            m_icon->setVisible(true);
        });
        m_trayWatch->start();
    }
    connect(m_icon, &QSystemTrayIcon::activated, this, &KxQuillonUi_TrayIco::slot_IconActivated);

    m_menu = new QMenu;
    for (const Entry& entry : kEntries) {
        QAction* action = m_menu->addAction(QString::fromUtf8(entry.text));
        action->setProperty("act", entry.act);
        connect(action, &QAction::triggered, this, &KxQuillonUi_TrayIco::slot_ActionTrigged);
    }
    m_icon->setContextMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &KxQuillonUi_TrayIco::slot_AboutToShow);
}

KxQuillonUi_TrayIco::~KxQuillonUi_TrayIco()
{
    m_icon->hide();
    // A caller still holding greyed entries (a dialog ending after us) must
    // not find them in the map: they die with the menu.
    const auto actions = m_menu->actions();
    for (QAction* action : actions)
        disableCounts().remove(action);
    delete m_menu;
    delete m_icon;
}

std::function<bool()>& KxQuillonUi_TrayIco::systemTrayAvailable()
{
    static std::function<bool()> available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return available;
}

QMap<QAction*, int>& KxQuillonUi_TrayIco::disableCounts()
{
    static QMap<QAction*, int> counts;
    return counts;
}

QAction* KxQuillonUi_TrayIco::action(int act) const
{
    const auto actions = m_menu->actions();
    for (QAction* a : actions) {
        bool ok = false;
        if (a->property("act").toInt(&ok) == act && ok)
            return a;
    }
    return nullptr;
}

QList<QAction*> KxQuillonUi_TrayIco::disableActions(const QList<int>& ids)
{
    QList<QAction*> taken;
    KxQuillonUi_TrayIco* tray = instance();
    if (!tray)
        return taken;
    const auto actions = tray->m_menu->actions();
    for (QAction* a : actions) {
        bool ok = false;
        const int act = a->property("act").toInt(&ok);
        if (ok && ids.contains(act))
            taken.append(a);
    }
    for (QAction* a : qAsConst(taken)) {
        a->setEnabled(false);
        ++disableCounts()[a];
    }
    return taken;
}

void KxQuillonUi_TrayIco::enableActions(const QList<QAction*>& actions)
{
    KxQuillonUi_TrayIco* tray = instance();
    if (!tray)
        return;
    // Only entries of the living menu are touched: a list handed back after
    // the tray (and its menu) went holds freed actions.
    const QList<QAction*> living = tray->m_menu->actions();
    for (QAction* a : actions) {
        if (!living.contains(a))
            continue;
        const int count = disableCounts().value(a, 0) - 1;
        if (count <= 0) {
            disableCounts().remove(a);
            a->setEnabled(true);
        } else {
            disableCounts()[a] = count;
        }
    }
}

int KxQuillonUi_TrayIco::disableCount(QAction* action)
{
    return disableCounts().value(action, 0);
}

void KxQuillonUi_TrayIco::slot_IconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A context click opens the menu by itself and raises nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        raiseMainWindow();
}

void KxQuillonUi_TrayIco::slot_AboutToShow()
{
    m_menu->setWindowOpacity(1.0);
}

void KxQuillonUi_TrayIco::slot_ActionTrigged()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    bool ok = false;
    const int act = action->property("act").toInt(&ok);
    if (!ok)
        return;
    switch (act) {
    case ActShow:
        raiseMainWindow();
        break;
    case ActUpdate:
        // The user-started update dialog, as the head's update button runs it.
        KxQuillonUi_ViewCalls::current().execUpdateDialog();
        break;
    case ActRelogin: {
        KxQuillon_DataManager* manager = KxQuillon_DataManager::instance();
        if (!manager)
            break;
        manager->showLoginDialog(0, QString());
        if (!manager->loggedIn)
            QCoreApplication::quit();
        break;
    }
    case ActExit:
        slot_Exit();
        break;
    default:
        break;
    }
}

void KxQuillonUi_TrayIco::slot_Exit()
{
    if (m_trayWatch)
        m_trayWatch->stop();
    m_icon->hide();
    QCoreApplication::exit(0);
}
