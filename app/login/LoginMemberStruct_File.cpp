// Reading and writing the saved-users file, apart from the login page's use of
// the record so that it builds without the dialogs (the fuzz targets feed it
// hostile files).
#include "app/login/LoginMemberStruct.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QWidget>

#include "app/login/KxQuillon_PasswordProtect.h"
#include "platform/KxDataStream.h"
#include "platform/KxPaintGate.h"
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

namespace {

struct WaitingSave
{
    QString fileName;
    QByteArray bytes;
};

// GUI thread only, in the order the saves were made.
QList<WaitingSave>& waitingSaves()
{
    static QList<WaitingSave> saves;
    return saves;
}

void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) == bytes.size())
        file.commit();
    else
        file.cancelWriting();
}

} // namespace

void LoginMemberStruct::writeWaitingSaves()
{
    while (!waitingSaves().isEmpty()) {
        const WaitingSave save = waitingSaves().takeFirst();
        writeFile(save.fileName, save.bytes);
    }
}

void LoginMemberStruct::saveAfterPaint(QWidget* window)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!write(&buffer))
        return;
    waitingSaves().append({m_fileName, buffer.data()});
    if (!window) {
        writeWaitingSaves();
        return;
    }
    // Made with the window: a window gone before it painted leaves the save
    // to the next reader or the program's end.
    auto* gate = new KxPaintGate(window);
    gate->holdUntilPainted(window);
    gate->run([gate] {
        writeWaitingSaves();
        gate->deleteLater();
    });
}

void LoginMemberStruct::load()
{
    writeWaitingSaves();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (!read(&file)) {
        file.close();
        file.remove();
    }
}

bool LoginMemberStruct::read(QIODevice* device)
{
    QDataStream in(device);
    QString tag;
    KxDataStream::readString(in, tag);
    const bool clear = in.status() == QDataStream::Ok && tag == kTagClear;
    const bool sealed = in.status() == QDataStream::Ok && tag == kTagProtected;
    if (!clear && !sealed)
        return false;
    KxDataStream::readString(in, lastUser);
    KxDataStream::readString(in, autoLoginUser);
    readEntries(in, sealed);
    return true;
}

void LoginMemberStruct::readEntries(QDataStream& in, bool protectedPasswords)
{
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString user;
        QString password;
        KxDataStream::readString(in, user);
        if (protectedPasswords) {
            QByteArray blob;
            KxDataStream::readBytes(in, blob);
            // A password sealed for another machine, user or key stays unknown;
            // the user is still offered for completion.
            if (in.status() == QDataStream::Ok &&
                !KxPasswordProtect::unprotect(user, blob, m_keyFile, &password))
                password.clear();
        } else {
            KxDataStream::readString(in, password);
        }
        if (in.status() == QDataStream::Ok)
            users.insert(user, password);
    }
    if (in.status() != QDataStream::Ok)
        users.clear();
}

void LoginMemberStruct::save()
{
    // A save still waiting is older than this one: it must not land after it.
    writeWaitingSaves();
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (write(&file))
        file.commit();
    else
        file.cancelWriting();
}

bool LoginMemberStruct::write(QIODevice* device) const
{
    QDataStream out(device);
    out << QString(kTagProtected) << lastUser << autoLoginUser << quint32(users.size());
    for (auto it = users.constEnd(); it != users.constBegin();) {
        --it;
        QByteArray blob = KxPasswordProtect::protect(it.key(), it.value(), m_keyFile);
        if (blob.isNull())
            blob = QByteArray(""); // no password: an empty entry, never a null one
        out << it.key() << blob;
    }
    return out.status() == QDataStream::Ok;
}
