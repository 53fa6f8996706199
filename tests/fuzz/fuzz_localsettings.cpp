// Any bytes as the local settings file, read through every key the program
// asks for: an address is never empty and a port never 0 while the fallback
// is neither.
//
// Qt reads settings only from a file, so each input is written once (without
// buffering) and read through one settings object for the six server keys;
// the login server's path through the file reader itself runs as well.
#include "FuzzScratchDir.h"
#include "net/KxLocalSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    // The file is read from the working directory.
    if (!fuzzScratchDir().isValid() || !QDir::setCurrent(fuzzScratchDir().path()))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString fileName = QStringLiteral("kxsettings.ini");
    static qint64 stamp = 0;
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
        // A new time on every run, so that no cached reading of the previous
        // input of the same size stands in for this one.
        file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++stamp),
                         QFileDevice::FileModificationTime);
    }
    {
        const QSettings settings(fileName, QSettings::IniFormat);
        for (const char* server : {"login", "graph", "price"}) {
            const QString prefix = QLatin1String(server) + QLatin1Char('/');
            if (settingHost(settings, prefix + QStringLiteral("ip"), QStringLiteral("fallback")).isEmpty())
                std::abort();
            if (settingPort(settings, prefix + QStringLiteral("port"), 9000) == 0)
                std::abort();
        }
    }
    if (localLoginHost().isEmpty())
        std::abort();
    localLoginPort();
    return 0;
}
