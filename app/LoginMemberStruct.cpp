/*
 * Keeps the login form's known users and their passwords, the last user and the automatic-login
 * user, in memory and in a QDataStream file. The constructor loads the file; the store methods and
 * setPassword() change the record and rewrite the file through save(). Reading accepts clear and
 * sealed passwords, while writing seals them, so an old clear file changes form at the next save.
 * The shared isVisitor and currentUserName, set by the dialog, decide what is offered and whether
 * a login is stored.
 */
#include "app/LoginMemberStruct.h"

#include <QCompleter>
#include <QDataStream>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>

#include "app/KxQuillonUi_Login.h"
#include "app/KxQuillon_PasswordProtect.h"
#include "platform/KxPaths.h"
#include "ui_KxQuillonUi_Login.h"

LoginMemberStruct::LoginMemberStruct()
    : LoginMemberStruct(defaultFileName(), KxPasswordProtect::defaultKeyFile())
{
}

LoginMemberStruct::LoginMemberStruct(const QString& fileName, const QString& keyFile)
    : m_fileName(fileName), m_keyFile(keyFile)
{
    load();
}

QString LoginMemberStruct::defaultFileName()
{
    return KxPaths::dirBase() + "userdata.data";
}

void LoginMemberStruct::load()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    QString tag;
    in >> tag;
    const bool clear = in.status() == QDataStream::Ok && tag == kTagClear;
    const bool sealed = in.status() == QDataStream::Ok && tag == kTagProtected;
    // A file with neither tag, an empty one included, is deleted and the record starts out empty.
    if (!clear && !sealed) {
        file.close();
        file.remove();
        return;
    }
    in >> lastUser >> autoLoginUser;
    readEntries(in, sealed);
}

void LoginMemberStruct::readEntries(QDataStream& in, bool protectedPasswords)
{
    quint32 count = 0;
    in >> count;
    // The status test stops the loop at the first failed read, so a count far larger than the data
    // cannot keep it running.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString user;
        QString password;
        in >> user;
        if (protectedPasswords) {
            QByteArray blob;
            in >> blob;
            // A password sealed for another machine, user or key stays unknown;
            // the user is still offered for completion.
            if (in.status() == QDataStream::Ok &&
                !KxPasswordProtect::unprotect(user, blob, m_keyFile, &password))
                password.clear();
        } else {
            in >> password;
        }
        if (in.status() == QDataStream::Ok)
            users.insert(user, password);
    }
    // Entries count as a whole: with a count of 3 and data for two, the third read fails and the
    // first two are dropped as well. lastUser and autoLoginUser keep what was read.
    if (in.status() != QDataStream::Ok)
        users.clear();
}

void LoginMemberStruct::save()
{
    // QSaveFile writes to a temporary file and replaces the old one on commit(), so a failed write
    // leaves the previous file intact.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out << QString(kTagProtected) << lastUser << autoLoginUser << quint32(users.size());
    // Written back to front because a QMultiMap puts a newly inserted value before older ones of
    // the same key. Values B, A under one name are written as A, B and load as B, A again.
    for (auto it = users.constEnd(); it != users.constBegin();) {
        --it;
        QByteArray blob = KxPasswordProtect::protect(it.key(), it.value(), m_keyFile);
        if (blob.isNull())
            blob = QByteArray(""); // no password: an empty entry, never a null one
        out << it.key() << blob;
    }
    if (out.status() == QDataStream::Ok)
        file.commit();
    else
        file.cancelWriting();
}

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

    // The first name found wins: autoLoginUser, lastUser, currentUserName unless a visitor, the
    // first user with a password, then the first user. With the first three empty and users A (no
    // password) and B (password), B is shown.
    QString name = autoLoginUser;
    if (name.isEmpty())
        name = lastUser;
    if (name.isEmpty() && !isVisitor)
        name = currentUserName;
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
        // setCurrentRow() returns false past the last row, which ends the loop. The old
        // completions follow the new user, who comes first.
        for (int row = 0; old->setCurrentRow(row); ++row)
            names << old->currentCompletion();
        old->deleteLater();
    }
    edit->setCompleter(new QCompleter(names, edit));
}

// Runs before the answer is known, so it just takes things away: the automatic login and the
// password whose boxes are unticked. A newly typed password waits for storeAfterLogin(), so a
// mistyped one does not replace a saved one here.
void LoginMemberStruct::storeAtLoginStart(KxQuillonUi_Login* dialog)
{
    if (isVisitor)
        return;
    Ui_KxQuillonUi_Login* ui = dialog->form();
    const QString user = ui->UserNameEdit->text();
    if (!ui->chk_autologin->isChecked())
        autoLoginUser = QString();
    // The name stays with an empty password, so it is still offered for completion.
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
    save();
}

// Adds the user when unknown and writes the file at once; the form and its completer are not
// touched.
void LoginMemberStruct::setPassword(const QString& user, const QString& password)
{
    users.replace(user, password);
    save();
}
