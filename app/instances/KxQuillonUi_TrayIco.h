#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>

#include "platform/Singleton.h"

class QAction;
class QMenu;
class QTimer;

// The program's icon in the notification area with its menu: show, log in
// again, update, quit. Modal dialogs grey entries out for the time they run;
// the greying nests, so an entry comes back only when every caller that
// greyed it has handed it back. Made by the main window's constructor as its
// child; GUI thread only. Without a tray on the desktop the object and its
// menu still work, nothing is shown; the icon appears once the desktop's
// notification area does (it may start after the program).
class KxQuillonUi_TrayIco : public QObject, public Singleton<KxQuillonUi_TrayIco>
{
    Q_OBJECT
public:
    // The "act" ids of the menu entries (menu order is show, relogin, update,
    // exit: never map by index).
    enum Act { ActShow = 0, ActUpdate = 1, ActRelogin = 2, ActExit = 3 };
    // How often a missing notification area is looked for again.
    static constexpr int kTrayWatchMs = 2000;

    explicit KxQuillonUi_TrayIco(QObject* parent = nullptr);
    ~KxQuillonUi_TrayIco() override;

    // Greys out, in menu order, every entry whose "act" is in ids and returns
    // them; the caller hands exactly that list back to enableActions. Without
    // a tray object nothing is greyed and the list is empty.
    static QList<QAction*> disableActions(const QList<int>& ids);
    static void enableActions(const QList<QAction*>& actions);
    // How many callers keep the action greyed (0: enabled, not held).
    static int disableCount(QAction* action);

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    // The entry carrying an "act" id, null when none.
    QAction* action(int act) const;

    // Whether the desktop has a notification area now (the system's answer;
    // tests install their own).
    static std::function<bool()>& systemTrayAvailable();

public slots:
    void slot_IconActivated(QSystemTrayIcon::ActivationReason reason);
    void slot_AboutToShow();
    void slot_ActionTrigged();
    void slot_Exit();

private:
    static QMap<QAction*, int>& disableCounts();

    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    // Runs while the icon waits for a notification area.
    QTimer* m_trayWatch = nullptr;
};
