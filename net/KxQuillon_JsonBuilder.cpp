/*
 * Turns a request map into one-line JSON text and then into the GBK bytes for the login link. The
 * writer walks the map in its sorted key order and calls itself for nested maps, while scalars get
 * their text from valueText. Text quoted on its own goes through the same escaping as the writer's
 * strings.
 */
#include "net/KxQuillon_JsonBuilder.h"

#include "net/KxNumberText.h"
#include "platform/KxText.h"

namespace {

// Works by UTF-16 unit: quotes, backslashes and control characters below 0x20 are escaped, and the
// rest, non-ASCII included, passes unchanged.
void appendEscaped(QString& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[u >> 4]);
                out += QLatin1Char(hex[u & 0xf]);
            } else {
                out += c;
            }
        }
    }
}

// QVariant gives a one-element string list the text of that element, so lists must be singled out
// to be written as 0.
bool isList(const QVariant& value)
{
    const int type = value.userType();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList ||
           type == QMetaType::QByteArrayList;
}

void appendObject(QString& out, const QVariantMap& map)
{
    out += QLatin1Char('{');
    bool first = true;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += QLatin1Char('"');
        appendEscaped(out, it.key());
        out += QLatin1String("\":");

        const QVariant& value = it.value();
        // toMap gives an empty map for a scalar, so scalars and empty maps both go on to the text
        // form, where an empty map ends as 0.
        const QVariantMap nested = value.toMap();
        if (!nested.isEmpty()) {
            appendObject(out, nested);
            continue;
        }
        const QString text = isList(value) ? QString() : KxQuillon_JsonBuilder::valueText(value);
        // An empty string goes out as a bare 0, while the integer 0 has the text 0 and goes out in
        // quotes.
        if (text.isEmpty()) {
            out += QLatin1Char('0');
        } else {
            out += QLatin1Char('"');
            appendEscaped(out, text);
            out += QLatin1Char('"');
        }
    }
    out += QLatin1Char('}');
}

} // namespace

QString KxQuillon_JsonBuilder::valueText(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Double:
        return KxNumberText::significant(value.toDouble(), 15);
    case QMetaType::Float:
        return KxNumberText::shortest(value.toFloat());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

QString KxQuillon_JsonBuilder::quoted(const QString& text)
{
    QString out(QLatin1Char('"'));
    appendEscaped(out, text);
    out += QLatin1Char('"');
    return out;
}

QString KxQuillon_JsonBuilder::toJsonText(const QVariantMap& map)
{
    QString out;
    appendObject(out, map);
    return out;
}

QByteArray KxQuillon_JsonBuilder::toRequestBytes(const QVariantMap& map)
{
    return KxText::toGbk(toJsonText(map) + QLatin1String("\r\n\r\n"));
}
