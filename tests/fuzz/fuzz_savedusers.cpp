// Any bytes as the saved-users file (clear "V01" or sealed "V02"): reading it
// never fails hard, and what is read, saved and read again is the same record.
#include "app/LoginMemberStruct.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

QTemporaryDir* dir = nullptr;

QString path(const char* name)
{
    return dir->filePath(QLatin1String(name));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    dir = new QTemporaryDir;
    if (!dir->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(path("userdata.data"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    LoginMemberStruct first(path("userdata.data"), path("key"));
    if (first.users.isEmpty() && first.lastUser.isEmpty() && first.autoLoginUser.isEmpty())
        return 0;

    // Saved under another name (always sealed) and read back.
    LoginMemberStruct copy(path("copy.data"), path("key"));
    copy.users = first.users;
    copy.lastUser = first.lastUser;
    copy.autoLoginUser = first.autoLoginUser;
    copy.save();
    const LoginMemberStruct second(path("copy.data"), path("key"));
    // A password is sealed as UTF-8: what UTF-8 cannot hold (a lone
    // surrogate from a damaged clear file) comes back as a replacement.
    QMultiMap<QString, QString> expected;
    for (auto it = first.users.constEnd(); it != first.users.constBegin();) {
        --it;
        const QByteArray utf8 = it.value().toUtf8();
        expected.insert(it.key(), QString::fromUtf8(utf8.constData(), utf8.size()));
    }
    if (second.users != expected || second.lastUser != first.lastUser ||
        second.autoLoginUser != first.autoLoginUser)
        std::abort();
    QFile::remove(path("copy.data"));
    return 0;
}
