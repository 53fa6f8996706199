// Any bytes as the local settings file, read through every key the program
// asks for: an address is never empty and a port never 0 while the fallback
// is neither.
#include "net/KxLocalSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    // The file is read from the working directory.
    static QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static qint64 stamp = 0;
    {
        QFile file(QStringLiteral("kxsettings.ini"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
        // A new time on every run, so that no cached reading of the previous
        // input of the same size stands in for this one.
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++stamp),
                         QFileDevice::FileModificationTime);
    }
    for (const char* server : {"login", "graph", "price"}) {
        const QString prefix = QLatin1String(server) + QLatin1Char('/');
        if (localSettingHost(prefix + QStringLiteral("ip"), QStringLiteral("fallback")).isEmpty())
            std::abort();
        if (localSettingPort(prefix + QStringLiteral("port"), 9000) == 0)
            std::abort();
    }
    if (localLoginHost().isEmpty())
        std::abort();
    localLoginPort();
    return 0;
}
