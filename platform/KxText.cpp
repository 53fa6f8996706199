#include "platform/KxText.h"

#include <QFile>
#include <QTextCodec>

namespace {
QTextCodec* gbk()
{
    static QTextCodec* codec = QTextCodec::codecForName("GBK");
    return codec;
}

// GBK keeps the ASCII bytes as they are. Most texts crossing into and out of
// the scripts are numbers and Latin names (a chart draws hundreds per
// picture): those skip the codec.
bool isAscii(const char* bytes, int size)
{
    // Empty texts keep the codec's answer (null or empty) as before.
    if (size <= 0)
        return false;
    for (int i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

bool isAscii(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
} // namespace

namespace KxText {

QByteArray toGbk(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();
    return gbk() ? gbk()->fromUnicode(text) : text.toLocal8Bit();
}

QString fromGbk(const QByteArray& bytes)
{
    if (isAscii(bytes.constData(), bytes.size()))
        return QString::fromLatin1(bytes);
    return gbk() ? gbk()->toUnicode(bytes) : QString::fromLocal8Bit(bytes);
}

QString fromGbk(const char* bytes, int size)
{
    if (!bytes)
        return QString();
    if (size < 0)
        size = int(qstrlen(bytes));
    if (isAscii(bytes, size))
        return QString::fromLatin1(bytes, size);
    return gbk() ? gbk()->toUnicode(bytes, size) : QString::fromLocal8Bit(bytes, size);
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
