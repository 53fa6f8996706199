// Any bytes as the saved-users file (clear "V01" or sealed "V02"): reading it
// never fails hard, and what is read, saved and read again is the same record.
// The bytes go through the reader the file is read with, from memory; only
// the key file is a file (made on the first sealed password).
#include "FuzzScratchDir.h"
#include "app/login/LoginMemberStruct.h"

#include <QBuffer>
#include <QCoreApplication>
#include <cstdlib>

namespace {

QString path(const char* name)
{
    return fuzzScratchDir().filePath(QLatin1String(name));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    if (!fuzzScratchDir().isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Over a file that does not exist: the record starts empty.
    static const QString noFile = path("none.data");
    static const QString keyFile = path("key");

    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    LoginMemberStruct first(noFile, keyFile);
    if (!first.read(&input))
        return 0;
    if (first.users.isEmpty() && first.lastUser.isEmpty() && first.autoLoginUser.isEmpty())
        return 0;

    // Saved (always sealed) and read back.
    QByteArray written;
    QBuffer output(&written);
    output.open(QIODevice::WriteOnly);
    if (!first.write(&output))
        std::abort();
    output.close();
    output.open(QIODevice::ReadOnly);
    LoginMemberStruct second(noFile, keyFile);
    if (!second.read(&output))
        std::abort();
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
    return 0;
}
