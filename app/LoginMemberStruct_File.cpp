// Reading and writing the saved-users file, apart from the login page's use of
// the record so that it builds without the dialogs (the fuzz targets feed it
// hostile files).
#include "app/LoginMemberStruct.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include "app/KxQuillon_PasswordProtect.h"
#include "platform/KxPaths.h"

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
    if (in.status() != QDataStream::Ok)
        users.clear();
}

void LoginMemberStruct::save()
{
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out << QString(kTagProtected) << lastUser << autoLoginUser << quint32(users.size());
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
