/*
 * Builds a real main window for each test and drives the tray icon it owns: the menu's entries,
 * their greying, the icon's activation and what the entries start. Tests reach the tray through
 * Tray::instance(), which is null again once the window is deleted. Greying is counted per entry:
 * disableActions() returns the entries it took, the caller hands that list to enableActions(), and
 * an entry held twice stays grey until the second return. Entries that open a dialog return from
 * trigger() only after it has closed, so the greyed state is read from callbacks set up
 * beforehand.
 */
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include "app/instances/KxQuillonUi_TrayIco.h"
#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_ViewCalls.h"
#include "app/update/KxQuillon_UpdateHelper.h"
#include "net/KxQuillon_DataManager.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxRecordingWindowsServices.h"
#include "tests/support/DialogDriving.h"

using Tray = KxQuillonUi_TrayIco;

// Puts a replaceable function back when the test ends, however it ends.
template <typename R> struct Restore
{
    explicit Restore(std::function<R()>& slot) : slot(slot), saved(slot) {}
    // A failed QCOMPARE returns from the test at once and would skip a restore written at its end;
    // a destructor still runs.
    ~Restore() { slot = saved; }
    std::function<R()>& slot;
    std::function<R()> saved;
};

// Who greys the tray's entries: the login dialog holds "重新登录", the update
// dialog "重新登录" and "更新".
enum Holder { LoginDialog, UpdateDialog };

class TestTray : public QObject
{
    Q_OBJECT

    KxQuillonUi_MainWindow* m_window = nullptr;

    // Looked up on each use, since some tests delete the window, and the tray with it, halfway
    // through.
    static Tray* tray() { return Tray::instance(); }

    // "e" enabled, "d" disabled: relogin then update.
    static QString states()
    {
        // Both ids must have an entry in a living tray. With only relogin greyed the result is
        // "de".
        QString s;
        for (int act : {Tray::ActRelogin, Tray::ActUpdate})
            s += tray()->action(act)->isEnabled() ? "e" : "d";
        return s;
    }

private slots:
    void init()
    {
        KxQuillonUi_MainWindow::setLogoutHandler([](QWidget*) { QFAIL("the tray's exit sends no logout"); });
        m_window = new KxQuillonUi_MainWindow;
        QVERIFY(tray());
        // The window owns the tray; cleanup() counts on this when it deletes only the window.
        QCOMPARE(tray()->parent(), m_window);
    }

    void cleanup()
    {
        KxBuildSettings::clearOverrides();
        delete m_window;
        m_window = nullptr;
        QVERIFY(!tray());
        KxQuillonUi_ViewCalls::reset();
    }

    void entries_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("act");
        QTest::newRow("show first") << 0 << "显示" << int(Tray::ActShow);
        QTest::newRow("relogin second") << 1 << "重新登录" << int(Tray::ActRelogin);
        QTest::newRow("update third") << 2 << "更新" << int(Tray::ActUpdate);
        QTest::newRow("exit last") << 3 << "退出" << int(Tray::ActExit);
    }

    void entries()
    {
        QFETCH(int, position);
        QFETCH(QString, text);
        QFETCH(int, act);
        const QList<QAction*> actions = tray()->menu()->actions();
        // Checked before at(), which needs a position within the list; a fifth entry would fail
        // here too.
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions.at(position)->text(), text);
        QCOMPARE(actions.at(position)->property("act"), QVariant(act));
        QCOMPARE(tray()->icon()->contextMenu(), tray()->menu());
        QCOMPARE(tray()->icon()->toolTip(), QStringLiteral("Tessary邮币交易专用客户端"));
        QVERIFY(!tray()->icon()->icon().isNull());
    }

    void nestedGreying_data()
    {
        QTest::addColumn<QList<int>>("opens");      // holders, in the order their dialogs open
        QTest::addColumn<QList<int>>("closes");     // holders, in the order their dialogs close
        QTest::addColumn<QStringList>("afterEach"); // states after each close

        // Relogin is held twice and update once. Closing the login dialog takes relogin from 2 to
        // 1, so both stay grey; closing the update dialog brings both to 0.
        QTest::newRow("login dialog inside the update dialog")
            << QList<int>{UpdateDialog, LoginDialog} << QList<int>{LoginDialog, UpdateDialog}
            << QStringList{"dd", "ee"};
        // The update dialog closes first: update drops from 1 to 0 and is enabled, relogin drops
        // from 2 to 1 and stays grey.
        QTest::newRow("update dialog inside the login dialog")
            << QList<int>{LoginDialog, UpdateDialog} << QList<int>{UpdateDialog, LoginDialog}
            << QStringList{"de", "ee"};
        QTest::newRow("two login dialogs") << QList<int>{LoginDialog, LoginDialog}
                                           << QList<int>{LoginDialog, LoginDialog} << QStringList{"de", "ee"};
        QTest::newRow("update dialog alone")
            << QList<int>{UpdateDialog} << QList<int>{UpdateDialog} << QStringList{"ee"};
    }

    void nestedGreying()
    {
        QFETCH(QList<int>, opens);
        QFETCH(QList<int>, closes);
        QFETCH(QStringList, afterEach);

        // One list of greyed entries per open dialog, stacked under its holder, because two
        // dialogs of the same kind each need their own.
        QHash<int, QList<QList<QAction*>>> held;
        for (int holder : opens) {
            const QList<int> ids = holder == LoginDialog ? QList<int>{Tray::ActRelogin}
                                                         : QList<int>{Tray::ActRelogin, Tray::ActUpdate};
            held[holder].append(Tray::disableActions(ids));
        }
        QCOMPARE(states(), opens.contains(UpdateDialog) ? QString("dd") : QString("de"));
        // Both kinds of dialog hold relogin, so its count equals the number of open dialogs.
        QCOMPARE(Tray::disableCount(tray()->action(Tray::ActRelogin)), opens.size());
        for (int i = 0; i < closes.size(); ++i) {
            Tray::enableActions(held[closes.at(i)].takeLast());
            QCOMPARE(states(), afterEach.at(i));
        }
        QCOMPARE(Tray::disableCount(tray()->action(Tray::ActRelogin)), 0);
        QCOMPARE(Tray::disableCount(tray()->action(Tray::ActUpdate)), 0);
    }

    void greyingEdges()
    {
        // Taken in menu order, whatever the order of the ids.
        const QList<QAction*> both = Tray::disableActions({Tray::ActUpdate, Tray::ActRelogin});
        QCOMPARE(both, (QList<QAction*>{tray()->action(Tray::ActRelogin), tray()->action(Tray::ActUpdate)}));
        Tray::enableActions(both);

        // An id no entry carries greys nothing.
        QVERIFY(Tray::disableActions({7}).isEmpty());
        QCOMPARE(states(), QString("ee"));

        // Handing back an entry nobody greyed enables it and keeps it out of
        // the map.
        QAction* exit = tray()->action(Tray::ActExit);
        // Greyed directly, past the counting, so the entry is disabled while its count is 0.
        exit->setEnabled(false);
        Tray::enableActions({exit});
        QVERIFY(exit->isEnabled());
        QCOMPARE(Tray::disableCount(exit), 0);
    }

    void greyingWithoutTray()
    {
        const QList<QAction*> held = Tray::disableActions({Tray::ActRelogin});
        QCOMPARE(held.size(), 1);
        delete m_window; // the tray and its menu go while a caller holds entries
        m_window = nullptr;
        QVERIFY(Tray::disableActions({Tray::ActRelogin}).isEmpty());
        // The pointers in held are dangling by now, so enableActions() may compare them but not
        // follow them.
        Tray::enableActions(held); // touches nothing freed
        m_window = new KxQuillonUi_MainWindow;
        // The count of 1 taken from the old tray must not carry over to the new one's relogin
        // entry.
        QCOMPARE(states(), QString("ee"));
    }

    void activation_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("raises");
        QTest::newRow("click raises") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("double click raises") << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("context click does not") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("middle click does not") << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("unknown does not") << int(QSystemTrayIcon::Unknown) << false;
    }

    void activation()
    {
        QFETCH(int, reason);
        QFETCH(bool, raises);
        // While it lives, this recorder receives the raise calls; nothing has to be handed to the
        // tray.
        KxRecordingWindowsServices services;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Emits the icon's own signal, so no real click is needed. The next line expects the raise
        // to have happened before emit returns.
        emit tray()->icon()->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(services.broughtToFront.size(), raises ? 1 : 0);
    }

    void showEntryRaises()
    {
        KxRecordingWindowsServices services;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        tray()->action(Tray::ActShow)->trigger();
        QCOMPARE(services.broughtToFront.size(), 1);
        QCOMPARE(services.broughtToFront.first().data(), m_window);
    }

    // The entry runs the real update dialog in its user-started form: the
    // descriptor is fetched (not the expired notice of the mandatory form),
    // both entries are greyed while it runs, and closing it leaves the
    // program running.
    void updateEntryRunsTheUpdateDialog()
    {
        // Keeps the fetch on this machine. Whether it has already failed when the dialog is looked
        // at is left open below.
        KxBuildSettings::setOverride(KxBuildSettings::kUpdateHost, "127.0.0.1:1");
        Restore<void> programQuit(KxQuillon_UpdateHelper::quitProgram());
        int quits = 0;
        KxQuillon_UpdateHelper::quitProgram() = [&quits] { ++quits; };
        // Stays -1, and fails the page check, if the callback never sees the update dialog.
        int page = -1;
        QString seenStates;
        ModalCatcher<QDialog> close([&](QDialog*) {
            tUpdateDialog* d = activeUpdateDialog;
            if (!d)
                return;
            page = d->stackedWidget->currentIndex();
            seenStates = states();
            d->btnRight->click();
        });
        // Armed before the trigger, which returns only when the dialog has been closed.
        close.arm();
        tray()->action(Tray::ActUpdate)->trigger();
        QCOMPARE(close.seen, 1);

        QVERIFY(page == 1 || page == 4); // fetching, or already failed to
        QCOMPARE(seenStates, QString("dd"));
        QVERIFY(!activeUpdateDialog);
        QCOMPARE(quits, 0);
        QCOMPARE(states(), QString("ee"));
    }

    // The desktop's notification area may start after the program: the icon
    // shows once it is there.
    void iconAppearsWithTheTray()
    {
        Restore<bool> systemAnswer(Tray::systemTrayAvailable());
        bool available = false;
        Tray::systemTrayAvailable() = [&available] { return available; };
        // The window from init() was built while the real answer was in force, so a new one is
        // built under the replaced one.
        delete m_window;
        m_window = new KxQuillonUi_MainWindow;
        QVERIFY(!tray()->icon()->isVisible());
        available = true;
        // The replaced function announces no change, so the tray has to ask again by itself; the
        // wait leaves it time for that.
        QTRY_VERIFY_WITH_TIMEOUT(tray()->icon()->isVisible(), 30000);
    }

    void reloginEntryRunsTheLoginDialog()
    {
        KxQuillon_DataManager manager;
        KxQuillonUi_LoginRoad::wireDataManager();
        QString seenStates;
        int mode = -1;
        // Set after wireDataManager(), so that no hook the wiring installs can replace it.
        manager.hooks.runLoginDialog = [&](int m, const QString&) {
            mode = m;
            seenStates = states();
            manager.loggedIn = true;
        };
        tray()->action(Tray::ActRelogin)->trigger();
        QCOMPARE(mode, 0);
        QCOMPARE(seenStates, QString("de")); // greyed while the dialog runs
        QCOMPARE(states(), QString("ee"));
    }

    // Last: the exit ends every event loop of the process.
    void exitEndsEveryLoopAtOnce()
    {
        QDialog dialog;
        bool dialogEnded = false;
        QTimer::singleShot(0, &dialog, [&] {
            // Queued before dialog.exec() but run by the dialog's loop, so the exit comes while
            // two loops are nested.
            QTimer::singleShot(0, tray(), [] { tray()->action(Tray::ActExit)->trigger(); });
            dialog.exec();
            dialogEnded = true;
        });
        QEventLoop outer;
        // Nothing else in the test ends this loop. The dialog's loop runs inside it and has to
        // return first, which dialogEnded confirms.
        QCOMPARE(outer.exec(), 0);
        QVERIFY(dialogEnded);
        QVERIFY(!tray()->icon()->isVisible());
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
