/*
 * Converts typed yuan and script values to whole fen, and writes fen as yuan text. Typed amounts
 * are split as text and never pass through a double, while the script readers give 0 for what they
 * cannot use. yuanText and storageBalanceText both build on yuanDigits.
 */
#include "trade/KxTradeMoney.h"

#include <QRegularExpression>
#include <cmath>

namespace KxTradeMoney {

// Carries no anchors of its own; parseYuan adds them, otherwise "x12" would match in part.
QString amountPattern()
{
    return QStringLiteral("[0-9]{1,%1}(\\.[0-9]{1,2})?").arg(kMaxYuanDigits);
}

bool parseYuan(const QString& text, qint64* fen)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(amountPattern()));
    if (!pattern.match(text).hasMatch())
        return false;
    const int point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    // "12.5" splits into "12" and "5", padded to "50", which makes 1250 fen. Without the padding
    // it would read as 12.05.
    QString decimals = point < 0 ? QString() : text.mid(point + 1);
    while (decimals.size() < 2)
        decimals.append(QLatin1Char('0'));
    *fen = whole.toLongLong() * 100 + decimals.toLongLong();
    return true;
}

QString yuanDigits(qint64 fen)
{
    // Magnitude from the negative side: -INT64_MIN does not exist.
    const bool negative = fen < 0;
    // The sign is written apart because the yuan part alone may be 0: -5 fen has magnitude 5 and
    // becomes "-0.05".
    const quint64 magnitude = negative ? quint64(0) - quint64(fen) : quint64(fen);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString yuanText(qint64 fen)
{
    return QStringLiteral("￥%1元").arg(yuanDigits(fen));
}

qint64 fenFromIntegerText(const QScriptValue& value)
{
    if (!value.isValid() || value.isNull() || value.isUndefined())
        return 0;
    bool ok = false;
    const qint64 fen = value.toString().toLongLong(&ok, 10);
    return ok ? fen : 0;
}

namespace {

// Finite and well inside qint64 (2^62), so rounding cannot overflow.
bool inFenRange(double v)
{
    return std::isfinite(v) && std::fabs(v) < 4.6e18;
}

} // namespace

qint64 fenFromNumber(const QScriptValue& value)
{
    if (!value.isValid())
        return 0;
    const double v = value.toNumber();
    // llround takes halves away from zero: 1234.5 gives 1235 and -1234.5 gives -1235.
    return inFenRange(v) ? qint64(std::llround(v)) : 0;
}

qint64 fenTruncated(const QScriptValue& value)
{
    if (!value.isValid())
        return 0;
    const double v = value.toNumber();
    // -1234.9 gives -1234 here, where fenFromNumber gives -1235.
    return inFenRange(v) ? qint64(std::trunc(v)) : 0;
}

QString storageBalanceText(qint64 fen)
{
    // At least one of the two is 0: -1250 fen shows a balance of 0.00 and arrears of -12.50.
    const qint64 balance = fen > 0 ? fen : 0;
    const qint64 arrears = fen < 0 ? fen : 0;
    return QStringLiteral("保管账号余额（元）：￥%1元，欠费￥%2元")
        .arg(yuanDigits(balance), yuanDigits(arrears));
}

} // namespace KxTradeMoney
