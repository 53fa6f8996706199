/*
 * Asks before quitting and, once accepted, carries out the shutdown in runLogout. The final step
 * goes through a replaceable function kept in a static, which is looked up only when the timer
 * fires.
 */
#include "trade/KxQuillonUi_TSYQuitDialog.h"

#include <QCoreApplication>
#include <QTimer>

#include "net/KxQuillon_DataManager.h"
#include "trade/KxQuillonTessaryUi.h"
#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui/KxShell.h"
#include "ui_KxQuillonUi_TSYQuitDialog.h"

namespace {

// A function-local static is built on first use, so an action can be set at any point of start-up.
std::function<void()>& quitAction()
{
    static std::function<void()> action;
    return action;
}

} // namespace

KxQuillonUi_TSYQuitDialog::KxQuillonUi_TSYQuitDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::KxQuillonUi_TSYQuitDialog)
{
    ui->setupUi(this);
    new KxQuillonUi_HelperSelfDialog(this);
}

KxQuillonUi_TSYQuitDialog::~KxQuillonUi_TSYQuitDialog() = default;

void KxQuillonUi_TSYQuitDialog::setQuitAction(std::function<void()> action)
{
    quitAction() = std::move(action);
}

void KxQuillonUi_TSYQuitDialog::runLogout(QWidget* parent)
{
    {
        // The inner block destroys the dialog before the shutdown steps begin.
        KxQuillonUi_TSYQuitDialog dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // The server may close the link on "Out": the program is ending, so
    // that end must not bring up the relogin dialog.
    if (KxQuillon_DataManager* manager = KxQuillon_DataManager::instance())
        manager->programEnding = true;
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance()) {
        QVariantMap request{{QStringLiteral("command"), QStringLiteral("Out")}};
        trading->sendRequest(request, QVariant());
    }
    if (KxShell* shell = KxShell::current())
        shell->hideMainWindow();
    // With qApp as context, the timer's call is dropped if the application object is gone by then.
    QTimer::singleShot(1500, qApp, [] {
        if (quitAction())
            quitAction()();
        else
            QCoreApplication::quit();
    });
}
