/*
 * Looks up text settings by key and hands them out through small named getters. A lookup stops at
 * the first source that has the key, so an entry that is present but empty still hides the sources
 * after it. The environment variable is consulted on every lookup that no in-process override
 * answers. The two ports are constants that no override reaches.
 */
#include "platform/KxBuildSettings.h"

#include <QHash>
#include <QSettings>

namespace {

const char kDefaultClientHost[] = "client.tessary.com";

QHash<QString, QString>& overrides()
{
    static QHash<QString, QString> values;
    return values;
}

QString defaultValue(const QString& key)
{
    static const QHash<QString, QString> defaults = {
        {KxBuildSettings::kLoginHost, kDefaultClientHost},
        {KxBuildSettings::kRegistrationHost, kDefaultClientHost},
        {KxBuildSettings::kUpdateHost, kDefaultClientHost},
        {KxBuildSettings::kAdvertisementHost, QStringLiteral("adv.tessary.com")},
        {KxBuildSettings::kClientWebHost, QStringLiteral("www.tessary.com")},
        {KxBuildSettings::kWebRegistrationHost, QStringLiteral("www.tessary.com")},
        {KxBuildSettings::kMarketWebHost, QStringLiteral("market.tessary.com")},
        {KxBuildSettings::kVisitorUser, QStringLiteral("youke")},
        {KxBuildSettings::kVisitorPassword, QStringLiteral("20160808")},
        {KxBuildSettings::kInstanceSemaphore, QStringLiteral("KxQuillon_WatchDog_Semtessary")},
    };
    // A key without an entry here, such as kMessageServerList, gives a null string.
    return defaults.value(key);
}

} // namespace

namespace KxBuildSettings {

QString value(const char* key)
{
    const QString k = QString::fromLatin1(key);
    const auto it = overrides().constFind(k);
    if (it != overrides().constEnd())
        return *it;
    const QByteArray file = qgetenv("QUILLON_BUILD_SETTINGS");
    if (!file.isEmpty()) {
        QSettings settings(QString::fromLocal8Bit(file), QSettings::IniFormat);
        const QVariant v = settings.value(k);
        if (v.isValid())
            // An unquoted value with commas reads as a list.
            return v.type() == QVariant::StringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    }
    return defaultValue(k);
}

HostPort hostAndPort(const char* key, quint16 defaultPort)
{
    HostPort result;
    result.host = value(key);
    result.port = defaultPort;
    // The last colon is the one tried, and a colon at position 0 is ignored because no host would
    // be left before it.
    const int colon = result.host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const uint port = result.host.midRef(colon + 1).toUInt(&ok);
        // "host:8080" becomes "host" and 8080. With "host:0", "host:70000" or "host:abc" the text
        // stays whole as the host and defaultPort is kept.
        if (ok && port >= 1 && port <= 65535) {
            result.port = quint16(port);
            result.host.truncate(colon);
        }
    }
    return result;
}

void setOverride(const char* key, const QString& value)
{
    overrides().insert(QString::fromLatin1(key), value);
}

// Drops the in-process values only; the INI file still applies while its environment variable is
// set.
void clearOverrides()
{
    overrides().clear();
}

// The host getters return the setting uncut, with any ":port" still in it; hostAndPort() takes the
// key, not this result.
QString loginHost()
{
    return value(kLoginHost);
}
quint16 loginPort()
{
    return 9991;
}
QString registrationHost()
{
    return value(kRegistrationHost);
}
quint16 registrationPort()
{
    return 9402;
}
QString updateHost()
{
    return value(kUpdateHost);
}
QString advertisementHost()
{
    return value(kAdvertisementHost);
}
QString clientWebHost()
{
    return value(kClientWebHost);
}
QString webRegistrationHost()
{
    return value(kWebRegistrationHost);
}
QString marketWebHost()
{
    return value(kMarketWebHost);
}
QString visitorUser()
{
    return value(kVisitorUser);
}
QString visitorPassword()
{
    return value(kVisitorPassword);
}

} // namespace KxBuildSettings
