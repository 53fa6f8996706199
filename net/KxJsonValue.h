#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// Reading values produced by KxJsonReader the way the server's texts were
// meant to be read by a script: a missing member is "" or 0, numbers convert
// with ToInt32, texts with ToNumber, and numbers become texts without exponent.
namespace KxJsonValue {

bool isObject(const QVariant& value);
bool isArray(const QVariant& value);
bool isNull(const QVariant& value);

// The named member of an object; an invalid QVariant when the value is not an
// object or lacks the member.
QVariant member(const QVariant& object, const QString& name);

// The elements of an array that are objects, in order; empty when the value
// is not an array.
QVariantList objectElements(const QVariant& array);

// Script conversions. A missing member and null read as "" and 0.
QString toText(const QVariant& value);
double toNumber(const QVariant& value); // NaN for what is not a number
qint32 toInt32(const QVariant& value);  // cut toward zero, modulo 2^32; NaN is 0
bool isTruthy(const QVariant& value);

// ToNumber of a text: blanks around it ignored, "" is 0, decimal (with
// optional sign, fraction, exponent), "0x" hexadecimal, "Infinity"; NaN else.
double textToNumber(const QString& text);

// Shorthands for the common member reads.
inline QString textOf(const QVariant& object, const QString& name)
{
    return toText(member(object, name));
}
inline qint32 int32Of(const QVariant& object, const QString& name)
{
    return toInt32(member(object, name));
}

} // namespace KxJsonValue
