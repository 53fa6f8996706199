#include "app/update/KxUpdateDescriptor.h"

#include <QSettings>
#include <QStringList>

namespace {

const char kMissingFilename[] = "####";

} // namespace

namespace KxUpdateDescriptor {

void configure(QSettings* descriptor)
{
    descriptor->setIniCodec("GB2312");
}

QString text(const QSettings& descriptor, const QString& key, const QString& fallback)
{
    const QVariant value = descriptor.value(key, fallback);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

qint64 versionValue(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QUrl installerUrl(const QSettings& descriptor)
{
    const QString filename =
        text(descriptor, QStringLiteral("update/filename"), QLatin1String(kMissingFilename));
    const QString host = text(descriptor, QStringLiteral("update/host"));
    const QString port = text(descriptor, QStringLiteral("update/port"), QStringLiteral("80"));
    // The file name follows the port directly: without its leading "/" it
    // would change the address's server.
    const QUrl url(QStringLiteral("http://") + host + QLatin1Char(':') + port + filename);
    if (filename == QLatin1String(kMissingFilename) || !filename.startsWith(QLatin1Char('/')) ||
        !url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

} // namespace KxUpdateDescriptor
