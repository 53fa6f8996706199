/*
 * Looks up server addresses in an optional INI file and falls back to given or built-in values.
 * The lookups end in hostText or portNumber, which decide when a stored value is unusable, so
 * file-based reads and reads from open settings follow the same rules.
 */
#include "net/KxLocalSettings.h"

#include "platform/KxBuildSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

const QString kFileName = QStringLiteral("kxsettings.ini");

KxBuildSettings::HostPort builtInLoginServer()
{
    return KxBuildSettings::hostAndPort(KxBuildSettings::kLoginHost, KxBuildSettings::loginPort());
}

} // namespace

QVariant readLocalSetting(const QString& key, const QVariant& defaultValue)
{
    // The invalid QVariant returned here becomes an empty text in hostText and a failed conversion
    // in portNumber, so both choose their fallback.
    if (!QFileInfo::exists(kFileName))
        return QVariant();
    QSettings settings(kFileName, QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

namespace {

QString hostText(const QVariant& value, const QString& fallback)
{
    // Qt's INI reader turns an unquoted value with commas into a list.
    const QString text = value.userType() == QMetaType::QStringList
                             ? value.toStringList().join(QLatin1Char(','))
                             : value.toString().trimmed();
    return text.isEmpty() ? fallback : text;
}

quint16 portNumber(const QVariant& value, quint16 fallback)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    // Masking wraps instead of rejecting: 70000 becomes 4464, and 65536 becomes 0 and so the
    // fallback.
    const quint16 port = ok ? quint16(number & 0xffff) : 0;
    return port == 0 ? fallback : port;
}

} // namespace

QString localSettingHost(const QString& key, const QString& fallback)
{
    return hostText(readLocalSetting(key, QVariant()), fallback);
}

quint16 localSettingPort(const QString& key, quint16 fallback)
{
    return portNumber(readLocalSetting(key, 0), fallback);
}

QString settingHost(const QSettings& settings, const QString& key, const QString& fallback)
{
    return hostText(settings.value(key), fallback);
}

quint16 settingPort(const QSettings& settings, const QString& key, quint16 fallback)
{
    return portNumber(settings.value(key, 0), fallback);
}

QString localLoginHost()
{
    return localSettingHost(QStringLiteral("login/ip"), builtInLoginServer().host);
}

// Host and port fall back separately, so a file with only "login/ip" is combined with the built-in
// port.
quint16 localLoginPort()
{
    return localSettingPort(QStringLiteral("login/port"), builtInLoginServer().port);
}
