// Start-up and shutdown of Quillon. Every long-lived object is a local of
// main: construction order is start-up order, and leaving each scope tears
// down in reverse (main window, instance handler, script host, shell,
// application, translator).
#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QTranslator>
#include <cstdio>

#include "app/KxDeferredStart.h"
#include "app/instances/KxQuillon_SingleProcessHandler.h"
#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/login/LoginMemberStruct.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_Shell.h"
#include "app/update/KxQuillon_UpdateHelper.h"
#include "net/KxQuillon_DataManager.h"
#include "platform/KxEventLoop.h"
#include "platform/KxFontConfigWarmUp.h"
#include "platform/KxPaths.h"
#include "platform/KxTerminationSignals.h"
#include "platform/KxVersion.h"
#include "platform/KxWindowsServices.h"
#include "script/KxQuillonLua_Host.h"

namespace {

// Any argument equal to "--version" in any case, the program path included.
// Read from argv directly so that the answer needs no display.
bool versionRequested(int argc, char* argv[])
{
    for (int i = 0; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]).compare(QLatin1String("--version"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (versionRequested(argc, argv)) {
        std::fputs(kQuillonVersion, stdout);
        std::fflush(stdout);
        return 0;
    }

    KxTerminationSignals::install();

    QTranslator translator;
    translator.load(QStringLiteral(":/res/qt_zh_CN"));

    KxWindowsServices* services = KxWindowsServices::current();
    // Windows are moved and sized as outlines.
    services->setDragFullWindows(false);

    KxEventLoop::chooseQtDispatcher();
    QApplication app(argc, argv);
    KxEventLoop::restore();
    // Read while the script host is made; the main window below is the first
    // to measure text. Not before: the application object sets the locale
    // and the line above the environment, which fontconfig reads.
    KxFontConfigWarmUp fontConfig;
    KxTerminationSignals::connectToApplication(&app);
    app.installTranslator(&translator);
    // Texts of the wire and the scripts are converted explicitly (KxText); the
    // locale codec stays the system's so that file names remain right.
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    // After the name: the data location ends with the application's folder.
    app.setProperty("DIRBASE", KxPaths::computeDirBase());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));

    // Lets our windows come to the front when another instance wakes us.
    KxForegroundLockSaver foregroundLock(services);

    int exitCode = 0;
    {
        // Before the host: its start scripts may already call into the shell.
        KxQuillonUi_Shell shell;
        KxShell::install(&shell);

        // Before the main window: its form builds the chart windows, whose
        // scripts run at once and read the data pool the host creates.
        KxQuillonLua_Host host;

        // Before the main window and the login dialog, which connect to it;
        // destroyed after the main window, which wakes the other instances.
        KxQuillon_SingleProcessHandler handler;
        instanceHandler = &handler;

        fontConfig.wait();
        // Not shown until a login succeeded.
        KxQuillonUi_MainWindow mainWindow;

        if (handler.isFirstInstance()) {
            handler.startWatchDog();
            QApplication::setWindowIcon(QIcon(QStringLiteral(":/selfconf/logo_1.ico")));

            // Against the descriptor kept from an earlier run. The mandatory
            // dialog's queued quit ends the login dialog below at once.
            auto* update = new KxQuillon_UpdateHelper(&mainWindow);
            if (update->isBelowMinVersion()) {
                update->execUpdateDialog(true);
                delete update;
            } else if (update->hasNewerVersion()) {
                mainWindow.showUpdateButton();
                delete update;
            } else {
                // Kept as the main window's child; it goes once its
                // background fetch is done.
                update->scheduleCheck();
            }

            KxQuillonUi_LoginRoad::wireDataManager();
            KxQuillon_DataManager* dataManager = KxQuillon_DataManager::instance();
            dataManager->showLoginDialog(1, QString());
            // Start-up work put off while the dialog was shown ends here at
            // the latest, whether the program goes on or ends.
            KxDeferredStart::finish();
            const bool loggedIn = dataManager->loggedIn;
            if (loggedIn) {
                mainWindow.setVisible(true);
                mainWindow.showMaximized();
                exitCode = app.exec();
            }
        }
        foregroundLock.restore();
    }
    // A save put off until the main window painted, if it never did.
    LoginMemberStruct::writeWaitingSaves();
    return exitCode;
}
