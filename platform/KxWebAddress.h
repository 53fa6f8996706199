#pragma once

#include <QString>
#include <QUrl>

// The program fetches, downloads and opens only web addresses: any other
// scheme (file, javascript, ftp, ...) would reach local files or run code.
inline bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The start of the addresses on one of the exchange's web servers, from its
// host setting (hosts/web, hosts/webregister, hosts/market). A setting may
// name its scheme, "https://host:port"; one without a scheme is taken as
// http, as settings files written before name the host alone. Trailing
// slashes are dropped, so a path can follow.
inline QString webServerAddress(const QString& setting)
{
    QString address = setting.contains(QLatin1String("://")) ? setting : QStringLiteral("http://") + setting;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}
