/*
 * Carries the saved users between the record and the login page. fillLoginPage() shows them;
 * storeAtLoginStart() applies what was unticked before the outcome is known, and storeAfterLogin()
 * adds what was ticked only once the login has succeeded. For a visitor the two store steps change
 * nothing.
 */
#include "app/login/LoginMemberStruct.h"

#include <QCompleter>
#include <QLineEdit>

#include "app/login/KxQuillonUi_Login.h"
#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/login/KxQuillon_PasswordProtect.h"
#include "platform/KxPaths.h"
#include "ui_KxQuillonUi_Login.h"

void LoginMemberStruct::installCompleter(QLineEdit* edit)
{
    QStringList names = users.keys();
    if (!isVisitor && !names.contains(currentUserName))
        names.prepend(currentUserName);
    edit->setCompleter(new QCompleter(names, edit));
}

void LoginMemberStruct::fillLoginPage(KxQuillonUi_Login* dialog)
{
    Ui_KxQuillonUi_Login* ui = dialog->form();
    installCompleter(ui->UserNameEdit);
    ui->chk_autologin->setChecked(!autoLoginUser.isEmpty());

    QString name = autoLoginUser;
    if (name.isEmpty())
        name = lastUser;
    if (name.isEmpty() && !isVisitor)
        name = currentUserName;
    // No name so far: the first user in name order with a saved password wins over an earlier one
    // without. With "100" having none and "200" having one, "200" is shown.
    if (name.isEmpty()) {
        for (auto it = users.constBegin(); it != users.constEnd(); ++it) {
            if (!it.value().isEmpty()) {
                name = it.key();
                break;
            }
        }
    }
    if (name.isEmpty() && !users.isEmpty())
        name = users.firstKey();

    ui->UserNameEdit->setText(name);
    ui->UserPwdEdit->setText(name.isEmpty() ? QString() : savedPassword(name));
    ui->chk_remember->setChecked(hasSavedPassword(name));
}

void LoginMemberStruct::pushCompletion(const QString& user, KxQuillonUi_Login* dialog)
{
    QLineEdit* edit = dialog->form()->UserNameEdit;
    QStringList names{user};
    if (QCompleter* old = edit->completer()) {
        // setCurrentRow() returns false past the last match, which ends the loop; the names must
        // be copied before the old completer goes.
        for (int row = 0; old->setCurrentRow(row); ++row)
            names << old->currentCompletion();
        old->deleteLater();
    }
    edit->setCompleter(new QCompleter(names, edit));
}

void LoginMemberStruct::storeAtLoginStart(KxQuillonUi_Login* dialog)
{
    if (isVisitor)
        return;
    Ui_KxQuillonUi_Login* ui = dialog->form();
    const QString user = ui->UserNameEdit->text();
    if (!ui->chk_autologin->isChecked())
        autoLoginUser = QString();
    // replace() also adds an unknown user, so with the box unticked the name is kept even when
    // this login fails.
    if (!ui->chk_remember->isChecked())
        users.replace(user, QString());
    pushCompletion(user, dialog);
    save();
}

void LoginMemberStruct::storeAfterLogin(KxQuillonUi_Login* dialog, bool ok)
{
    if (!ok || isVisitor)
        return;
    Ui_KxQuillonUi_Login* ui = dialog->form();
    const QString user = ui->UserNameEdit->text();
    if (ui->chk_autologin->isChecked())
        autoLoginUser = user;
    if (ui->chk_remember->isChecked())
        users.replace(user, ui->UserPwdEdit->text());
    lastUser = user;
    saveAfterPaint(KxQuillonUi_LoginRoad::current()->mainWindow());
}

void LoginMemberStruct::setPassword(const QString& user, const QString& password)
{
    // Adds an unknown user too and does not ask whether a password was remembered before; that
    // decision lies with the caller.
    users.replace(user, password);
    save();
}
