// Any bytes as the update descriptor, read as the online update reads it: an
// installer address comes out only as a valid http address with a host, the
// descriptor's own file name its path's start; versions are numbers or 0.
//
// Qt reads settings only from a file, so each input is written once (without
// buffering, to a scratch folder in memory) and read through one settings
// object.
#include "FuzzScratchDir.h"
#include "app/update/KxUpdateDescriptor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <cstdlib>

namespace {

QString descriptorPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    if (!fuzzScratchDir().isValid())
        std::abort();
    descriptorPath = fuzzScratchDir().filePath(QStringLiteral("settings.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static qint64 stamp = 0;
    {
        QFile file(descriptorPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
        // A new time on every run, so that no cached reading of the previous
        // input of the same size stands in for this one.
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++stamp),
                         QFileDevice::FileModificationTime);
    }
    QSettings descriptor(descriptorPath, QSettings::IniFormat);
    KxUpdateDescriptor::configure(&descriptor);

    for (const char* key : {"update/version", "update/minversion"}) {
        const QString text = KxUpdateDescriptor::text(descriptor, QLatin1String(key));
        const qint64 version = KxUpdateDescriptor::versionValue(text);
        bool ok = false;
        if (version != 0 && (text.toLongLong(&ok, 10) != version || !ok))
            std::abort();
    }
    KxUpdateDescriptor::text(descriptor, QStringLiteral("update/md5"));
    KxUpdateDescriptor::releaseNote(descriptor);

    const QUrl url = KxUpdateDescriptor::installerUrl(descriptor);
    if (!url.isEmpty()) {
        if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
            std::abort();
        if (!KxUpdateDescriptor::text(descriptor, QStringLiteral("update/filename"))
                 .startsWith(QLatin1Char('/')))
            std::abort();
    }
    return 0;
}
