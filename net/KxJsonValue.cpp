/*
 * Converts parsed JSON values by script rules, choosing each conversion by the type stored in the
 * QVariant. Numbers pass along one chain: toInt32 calls toNumber, which gives strings, and arrays
 * once toText has joined them, to textToNumber; that trims blanks and calls hexNumber or
 * decimalNumber. Nothing is reported as an error: text that is no number becomes NaN, and toInt32
 * turns NaN into 0. No state is kept between calls.
 */
#include "net/KxJsonValue.h"

#include "net/KxNumberText.h"

#include <QStringList>
#include <QVariantMap>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isScriptBlank(ushort c)
{
    // White space and line terminators as a script's ToNumber trims them.
    return c == 0x09 || c == 0x0a || c == 0x0b || c == 0x0c || c == 0x0d || c == 0x20 || c == 0xa0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000 || c == 0xfeff;
}

// Takes the digits without their "0x"; a sign or any other foreign character makes the whole text
// NaN. Summing in a double means long input loses low bits instead of wrapping around. "1F" gives
// 1 * 16 + 15 = 31.
double hexNumber(const QString& digits)
{
    if (digits.isEmpty())
        return kNaN;
    double result = 0;
    for (const QChar c : digits) {
        const ushort u = c.unicode();
        int d;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        else
            return kNaN;
        result = result * 16 + d;
    }
    return result;
}

// Checks the whole grammar by hand before readDecimal sees the text, because from_chars also takes
// words such as "inf" and "nan", which must be NaN here.
double decimalNumber(const QString& text)
{
    // sign? (digits [. digits?] | . digits) ([eE] sign? digits)?
    int i = 0;
    const int n = text.size();
    auto isDigit = [&](int at) {
        return at < n && text.at(at).unicode() >= '0' && text.at(at).unicode() <= '9';
    };
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (text.mid(i) == QLatin1String("Infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The sign stays out of the text handed to readDecimal, since from_chars refuses a leading
    // "+". It is applied to the result at the end, so "-0" gives negative zero.
    const int mantissaStart = i;
    int digitCount = 0;
    while (isDigit(i)) {
        ++i;
        ++digitCount;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digitCount;
        }
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "", "." and
    // "e5" do not.
    if (digitCount == 0)
        return kNaN;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        if (!isDigit(i))
            return kNaN;
        while (isDigit(i))
            ++i;
    }
    // Leftover characters spoil the whole text: "12px" is NaN, not 12.
    if (i != n)
        return kNaN;

    QByteArray ascii = text.mid(mantissaStart).toLatin1();
    // from_chars wants a digit before the point and after it.
    if (ascii.startsWith('.'))
        ascii.prepend('0');
    // With the step above, ".5" becomes "0.5", "5.e3" becomes "5.0e3" and "5." becomes "5.0".
    ascii.replace(".e", ".0e").replace(".E", ".0E");
    if (ascii.endsWith('.'))
        ascii.append('0');
    double result = 0;
    if (!KxNumberText::readDecimal(ascii.constData(), ascii.constData() + ascii.size(), &result))
        return kNaN;
    return negative ? -result : result;
}

} // namespace

namespace KxJsonValue {

bool isObject(const QVariant& value)
{
    return value.userType() == QMetaType::QVariantMap;
}

bool isArray(const QVariant& value)
{
    return value.userType() == QMetaType::QVariantList;
}

bool isNull(const QVariant& value)
{
    // True only for an explicit null; a missing member is an invalid QVariant and gives false.
    return value.userType() == QMetaType::Nullptr;
}

QVariant member(const QVariant& object, const QString& name)
{
    if (!isObject(object))
        return QVariant();
    // The cast is valid only because isObject has confirmed the stored type; the reference lives
    // no longer than the object.
    const QVariantMap& map = *static_cast<const QVariantMap*>(object.constData());
    return map.value(name);
}

// Elements of other types are dropped, so an index in the result may differ from the index in the
// array.
QVariantList objectElements(const QVariant& array)
{
    QVariantList objects;
    if (!isArray(array))
        return objects;
    const QVariantList& list = *static_cast<const QVariantList*>(array.constData());
    for (const QVariant& element : list) {
        if (isObject(element))
            objects.append(element);
    }
    return objects;
}

// Arrays join their elements with commas, recursively and without brackets, and null leaves an
// empty place: [1,null,[2,3]] gives "1,,2,3".
QString toText(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
        return KxNumberText::shortest(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& element : *static_cast<const QVariantList*>(value.constData()))
            parts.append(toText(element));
        return parts.join(QLatin1Char(','));
    }
    case QMetaType::QVariantMap:
        return QStringLiteral("[object Object]");
    default: // missing, null
        return QString();
    }
}

double toNumber(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString:
        return textToNumber(value.toString());
    case QMetaType::QVariantList:
        // An array counts as its joined text: [] is "" and so 0, [5] is 5, [1,2] is "1,2" and so
        // NaN.
        return textToNumber(toText(value));
    case QMetaType::Nullptr:
        return 0;
    default: // missing, objects
        return kNaN;
    }
}

qint32 toInt32(const QVariant& value)
{
    const double number = toNumber(value);
    if (!std::isfinite(number))
        return 0;
    // fmod keeps the sign of its operand, so a negative rest is lifted into 0 to 2^32 - 1 first;
    // converting a negative double to quint32 would be undefined. 3000000000 comes out as
    // -1294967296, and -1 passes through 4294967295 back to -1.
    double cut = std::fmod(std::trunc(number), 4294967296.0);
    if (cut < 0)
        cut += 4294967296.0;
    return qint32(quint32(cut));
}

// Strings are judged by length alone, so "0" and "false" are true, as are empty arrays and
// objects.
bool isTruthy(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double: {
        const double number = value.toDouble();
        return number != 0 && !std::isnan(number);
    }
    case QMetaType::QString:
        return !value.toString().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return true;
    default: // missing, null
        return false;
    }
}

double textToNumber(const QString& text)
{
    int begin = 0, end = text.size();
    while (begin < end && isScriptBlank(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isScriptBlank(text.at(end - 1).unicode()))
        --end;
    const QString trimmed = text.mid(begin, end - begin);
    // Must come before decimalNumber, which answers NaN for a text without digits.
    if (trimmed.isEmpty())
        return 0;
    // A bare "0x" is too short for this branch and ends as NaN in decimalNumber, as does a signed
    // "-0x10".
    if (trimmed.size() > 2 && trimmed.at(0) == QLatin1Char('0') &&
        (trimmed.at(1) == QLatin1Char('x') || trimmed.at(1) == QLatin1Char('X')))
        return hexNumber(trimmed.mid(2));
    return decimalNumber(trimmed);
}

} // namespace KxJsonValue
