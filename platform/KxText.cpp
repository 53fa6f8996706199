#include "platform/KxText.h"

#include <QFile>
#include <QTextCodec>

namespace {
QTextCodec* gbk()
{
    static QTextCodec* codec = QTextCodec::codecForName("GBK");
    return codec;
}
} // namespace

namespace KxText {

QByteArray toGbk(const QString& text)
{
    return gbk() ? gbk()->fromUnicode(text) : text.toLocal8Bit();
}

QString fromGbk(const QByteArray& bytes)
{
    return gbk() ? gbk()->toUnicode(bytes) : QString::fromLocal8Bit(bytes);
}

QString fromGbk(const char* bytes, int size)
{
    if (!bytes)
        return QString();
    return fromGbk(QByteArray(bytes, size < 0 ? int(qstrlen(bytes)) : size));
}

bool readGbkFile(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    *text = fromGbk(bytes);
    return true;
}

} // namespace KxText
