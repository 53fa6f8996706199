// Built together with the program's own main into a watched program for the
// tests that start the program: it runs unchanged, and this watcher, installed
// when the application object is made, reports what a user would see on the
// standard output ("watch: <what>" lines) and acts like the user on commands
// read from the standard input (one per line).
//
// Reports:
//   login-dialog update-button=<shown|hidden>  a login dialog came up; the
//                                              state of the head's update button
//   update-dialog page=<n>                     the update dialog came up on page n
//   main-window shown                          the main window came up
//   raised login-dialog / raised main-window   the window was brought forward
// Commands:
//   close-login     closes the open login dialog (like its close button)
//   cancel-update   clicks "取消" of the open update dialog
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <cstdio>
#include <unistd.h>

#include "app/login/KxQuillonUi_Login.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/update/KxQuillon_UpdateHelper.h"
#include "ui_KxQuillonUi_MainWindow.h"

namespace {

void report(const QByteArray& what)
{
    std::printf("watch: %s\n", what.constData());
    std::fflush(stdout);
}

class Watcher : public QObject
{
public:
    Watcher() : m_commands(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_commands, &QSocketNotifier::activated, this, [this] { readCommands(); });
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (!object->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(object);
        if (!widget->isWindow())
            return false;
        const bool login = qobject_cast<KxQuillonUi_Login*>(widget) != nullptr;
        const bool main = qobject_cast<KxQuillonUi_MainWindow*>(widget) != nullptr;
        if (event->type() == QEvent::Show) {
            if (login) {
                KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance();
                const bool button = window && !window->form()->btn_update->isHidden();
                report(QByteArray("login-dialog update-button=") + (button ? "shown" : "hidden"));
            } else if (main) {
                report("main-window shown");
            } else if (activeUpdateDialog && widget == activeUpdateDialog->dialog) {
                report("update-dialog page=" +
                       QByteArray::number(activeUpdateDialog->stackedWidget->currentIndex()));
            }
        } else if (event->type() == QEvent::ZOrderChange && widget->isVisible() && (login || main)) {
            report(login ? "raised login-dialog" : "raised main-window");
        }
        return false;
    }

private:
    void readCommands()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The test went away: nobody gives commands any more.
            m_commands.setEnabled(false);
            return;
        }
        m_pending.append(buffer, int(n));
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray command = m_pending.left(end).trimmed();
            m_pending.remove(0, end + 1);
            run(command);
        }
    }

    void run(const QByteArray& command)
    {
        if (command == "close-login") {
            if (KxQuillonUi_Login* dialog = KxQuillonUi_Login::instance())
                dialog->reject();
        } else if (command == "cancel-update") {
            if (activeUpdateDialog)
                activeUpdateDialog->btnRight->click();
        }
    }

    QSocketNotifier m_commands;
    QByteArray m_pending;
};

void installWatcher()
{
    // Goes with the application object.
    auto* watcher = new Watcher;
    watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatcher)
