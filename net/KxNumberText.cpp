#include "net/KxNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// Turns a scientific text "-d.ddde+XX" into positional form, dropping trailing
// zeros of the fraction.
QString positional(const char* sci)
{
    bool negative = false;
    if (*sci == '-') {
        negative = true;
        ++sci;
    }
    QByteArray digits;
    const char* p = sci;
    for (; *p && *p != 'e' && *p != 'E'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits.append(*p);
    }
    int exponent = *p ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    if (digits == "0")
        return QStringLiteral("0");

    // The value is 0.digits * 10^(exponent + 1).
    const int pointAt = exponent + 1;
    QByteArray out;
    if (negative)
        out.append('-');
    if (pointAt <= 0) {
        out.append("0.");
        out.append(QByteArray(-pointAt, '0'));
        out.append(digits);
    } else if (pointAt >= digits.size()) {
        out.append(digits);
        out.append(QByteArray(pointAt - digits.size(), '0'));
    } else {
        out.append(digits.constData(), pointAt);
        out.append('.');
        out.append(digits.constData() + pointAt, digits.size() - pointAt);
    }
    return QString::fromLatin1(out);
}

// The power of ten of the leading non-zero digit of a decimal text, exponent
// included: tells the overflow from the underflow of a text out of range.
// -1 when the text has no non-zero digit.
long long decimalOrder(const char* begin, const char* end)
{
    long long beforePoint = 0, firstNonZero = -1, position = 0, exponent = 0;
    bool inFraction = false;
    const char* p = begin;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '-')
            continue;
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (c == 'e' || c == 'E')
            break;
        if (!inFraction)
            ++beforePoint;
        if (c != '0' && firstNonZero < 0)
            firstNonZero = position;
        ++position;
    }
    if (p != end) {
        const QByteArray tail(p + 1, int(end - p - 1));
        bool ok = false;
        exponent = tail.toLongLong(&ok);
        if (!ok) // more digits than 64 bits hold: the sign tells everything
            exponent = tail.startsWith('-') ? -(1LL << 40) : (1LL << 40);
    }
    if (firstNonZero < 0)
        return -1;
    return beforePoint - firstNonZero - 1 + exponent;
}

// std::to_chars picks the shortest digits that read back as the same value
// of the given type, so a float keeps its own short form.
template <typename T> QString shortestOf(T value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return QStringLiteral("0");
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific);
    *result.ptr = '\0';
    return positional(buffer);
}
} // namespace

namespace KxNumberText {

QString shortest(double value)
{
    return shortestOf(value);
}

QString shortest(float value)
{
    return shortestOf(value);
}

QString significant(double value, int digits)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (digits < 1)
        digits = 1;
    if (digits > 17)
        digits = 17;
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0") : QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
    return positional(buffer);
}

bool readDecimal(const char* begin, const char* end, double* value)
{
    double result = 0;
    const auto parsed = std::from_chars(begin, end, result);
    if (parsed.ptr != end)
        return false;
    if (parsed.ec == std::errc::result_out_of_range) {
        const bool negative = begin != end && *begin == '-';
        const double magnitude = decimalOrder(begin, end) < 0 ? 0.0 : std::numeric_limits<double>::infinity();
        result = negative ? -magnitude : magnitude;
    } else if (parsed.ec != std::errc()) {
        return false;
    }
    *value = result;
    return true;
}

} // namespace KxNumberText
