#pragma once

#include <QByteArray>
#include <QScriptValue>
#include <QString>
#include <QVariant>

// Reads received JSON text (login link, registration answers) as data: strict
// JSON plus member names without quotes, nothing else; nothing is ever
// evaluated. Nesting depth and text length are bounded so that a hostile peer
// cannot exhaust the stack or the memory.
//
// Values come out as QVariantMap (objects; a repeated member name keeps its
// last value), QVariantList (arrays), QString, double, bool, and a null
// QVariant of type std::nullptr_t for null. Read them with KxJsonValue.
class QScriptEngine;

class KxJsonReader
{
public:
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxLength = 16 * 1024 * 1024;

    // On malformed text returns false, leaves *value invalid and, when asked,
    // describes the fault with its character offset.
    static bool read(const QString& text, QVariant* value, QString* error = nullptr);

    // The value, or an invalid QVariant when the text is not JSON.
    static QVariant read(const QString& text);

    // The same reading into script values of the engine, members in text
    // order (for receivers that take a QScriptValue). An invalid value, which
    // has no members, when the text is not JSON. A member named "__proto__"
    // is dropped: it would set the object's prototype.
    static QScriptValue readScriptValue(QScriptEngine* engine, const QString& text, QString* error = nullptr);

    // A received frame as text: GBK, up to its first NUL byte if it holds one.
    static QString frameText(const QByteArray& bytes);
};
