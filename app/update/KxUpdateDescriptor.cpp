#include "app/update/KxUpdateDescriptor.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTextCodec>

namespace {

const char kMissingFilename[] = "####";
// Descriptors are small; a larger file is not read by hand.
const qint64 kMaxDescriptorSize = 1024 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The raw bytes of `key`'s value in `section` of an INI text, line
// continuations (a backslash at the line's end) included; the last
// occurrence wins, as in Qt's reading.
bool rawValue(const QByteArray& ini, const QByteArray& section, const QByteArray& key, QByteArray* value)
{
    bool found = false;
    QByteArray current;
    int pos = 0;
    while (pos < ini.size()) {
        // One logical line: physical lines joined while one ends in a
        // backslash (the escape reader drops the backslash and line end).
        int end = pos;
        for (;;) {
            while (end < ini.size() && ini.at(end) != '\n' && ini.at(end) != '\r')
                ++end;
            if (end > pos && end < ini.size() && ini.at(end - 1) == '\\') {
                if (ini.at(end) == '\r' && end + 1 < ini.size() && ini.at(end + 1) == '\n')
                    ++end;
                ++end;
                continue;
            }
            break;
        }
        const QByteArray line = ini.mid(pos, end - pos);
        pos = end + 1;
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            current = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            continue;
        }
        const int equals = line.indexOf('=');
        if (equals < 0 || current != section || line.left(equals).trimmed() != key)
            continue;
        *value = line.mid(equals + 1);
        found = true;
    }
    return found;
}

int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

// Qt's quotes and escapes, with commas and semicolons kept as text; blanks
// around the whole value are dropped (inside quotes they stay).
QString unescaped(const QByteArray& raw, QTextCodec* codec)
{
    QString out;
    QByteArray run;  // text bytes not yet decoded (a character may span bytes)
    int runKeep = 0; // bytes of run up to its last one that is not a blank
    bool quoted = false;
    auto flush = [&](bool dropTrailingBlanks) {
        if (dropTrailingBlanks)
            run.truncate(runKeep);
        if (!run.isEmpty())
            out += codec->toUnicode(run);
        run.clear();
        runKeep = 0;
    };
    auto skipBlanks = [&raw](int i) {
        while (i < raw.size() && isBlank(raw.at(i)))
            ++i;
        return i;
    };
    int i = skipBlanks(0);
    while (i < raw.size()) {
        const char c = raw.at(i++);
        if (c == '"') {
            flush(false);
            quoted = !quoted;
            if (!quoted)
                i = skipBlanks(i);
            continue;
        }
        if (c != '\\') {
            run += c;
            if (quoted || !isBlank(c))
                runKeep = run.size();
            continue;
        }
        flush(false);
        if (i >= raw.size())
            break;
        const char e = raw.at(i++);
        static const char codes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                        {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                        {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
        bool simple = false;
        for (const auto& code : codes) {
            if (e == code[0]) {
                out += QLatin1Char(code[1]);
                simple = true;
                break;
            }
        }
        if (simple)
            continue;
        const int base = e == 'x' ? 16 : (digitValue(e, 8) >= 0 ? 8 : 0);
        if (base) {
            uint v = base == 8 ? uint(digitValue(e, 8)) : 0;
            bool any = base == 8;
            while (i < raw.size() && digitValue(raw.at(i), base) >= 0 && v <= 0xFFFF) {
                v = v * uint(base) + uint(digitValue(raw.at(i++), base));
                any = true;
            }
            if (any)
                out += QChar(ushort(v));
        } else if (e == '\r' || e == '\n') {
            // A line continuation.
            if (i < raw.size() && (raw.at(i) == '\r' || raw.at(i) == '\n') && raw.at(i) != e)
                ++i;
        }
        // Any other escaped character is dropped, as Qt drops it.
    }
    flush(!quoted);
    return out;
}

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

QString releaseNote(const QSettings& descriptor)
{
    const QString key = QStringLiteral("update/releasenote");
    QFile file(descriptor.fileName());
    QByteArray raw;
    if (file.size() <= kMaxDescriptorSize && file.open(QIODevice::ReadOnly) &&
        rawValue(file.readAll(), "update", "releasenote", &raw)) {
        QTextCodec* codec = descriptor.iniCodec();
        return unescaped(raw, codec ? codec : QTextCodec::codecForName("GB2312"));
    }
    return text(descriptor, key);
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
