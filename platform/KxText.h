#pragma once

#include <QByteArray>
#include <QString>

// The exchange, the script boundary and the style sheets speak GBK. Qt 5 has no
// codec for C strings any more, so every such text goes through these two.
namespace KxText {
QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
QString fromGbk(const char* bytes, int size = -1);
// A file holding one C string in GBK (a style sheet, a message content): its
// text up to the first zero byte. False when the file does not open.
bool readGbkFile(const QString& path, QString* text);
} // namespace KxText
