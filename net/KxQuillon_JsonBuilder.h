#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Writes request maps as the one-line JSON object text the exchange reads.
// Every request of the login link (login and trading) is written here, so the
// key order (ascending, by UTF-16 code units), the quoting of every scalar and
// the absence of blanks are part of the protocol.
//
//     KxQuillon_JsonBuilder request{{"command", "Login"}, {"session", 1}};
//     request.insert("userName", name);
//     link->sendRequest(KxQuillon_JsonBuilder::toRequestBytes(request));
class KxQuillon_JsonBuilder : public QVariantMap
{
public:
    using QVariantMap::insert;
    using QVariantMap::QVariantMap;
    KxQuillon_JsonBuilder() = default;
    KxQuillon_JsonBuilder(const QVariantMap& map) : QVariantMap(map) {}
    ~KxQuillon_JsonBuilder() = default;

    // Stores the text under the key, replacing an earlier value of that key.
    iterator insert(const QString& key, const QString& value) { return QVariantMap::insert(key, value); }
    iterator insert(const QString& key, const char* value)
    {
        return QVariantMap::insert(key, QString::fromUtf8(value));
    }

    // The JSON text of the map, without terminator. Nested non-empty maps are
    // objects; every other value with a non-empty text form is a JSON string;
    // empty texts, invalid values, lists and empty maps are the bare 0.
    static QString toJsonText(const QVariantMap& map);

    // The bytes that go to the login link: the text, "\r\n\r\n", in GBK.
    static QByteArray toRequestBytes(const QVariantMap& map);

    // The text form of one scalar as the writer puts it between quotes:
    // doubles with at most 15 significant digits and never in exponent form.
    static QString valueText(const QVariant& value);

    // A text as a JSON string, quotes included, with the escapes the writer
    // uses; for request texts whose keys keep an order of their own.
    static QString quoted(const QString& text);
};
