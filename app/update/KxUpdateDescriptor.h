#pragma once

#include <QString>
#include <QUrl>

class QSettings;

// What the online update reads of its descriptor, an INI file from the update
// server (GB2312) with the keys "update/version", "update/minversion",
// "update/filename", "update/host", "update/port", "update/md5" and
// "update/releasenote". Widget-free, so that it builds and runs alone (the
// fuzz targets feed it hostile descriptors).
namespace KxUpdateDescriptor {

// Opens a descriptor file the way the update reads it.
void configure(QSettings* descriptor);

// A key's text; an unquoted value with ASCII commas reads as a list in Qt and
// is joined back.
QString text(const QSettings& descriptor, const QString& key, const QString& fallback = QString());

// The text of "update/releasenote" as the descriptor writes it: blanks next
// to commas and text after a semicolon stay (Qt's reading would split the
// value at commas and cut it at a semicolon). Quotes and backslash escapes
// ("\n" for a line break) are read as Qt reads them. Empty when missing.
QString releaseNote(const QSettings& descriptor);

// A version number: decimal digits only, anything else reads as 0.
qint64 versionValue(const QString& text);

// The installer's address "http://" host ":" port filename; an empty address
// when the descriptor names no file, the file name does not start with "/"
// (it would change the address's server), or no valid address with a host
// comes of it.
QUrl installerUrl(const QSettings& descriptor);

} // namespace KxUpdateDescriptor
