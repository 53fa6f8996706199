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
