#pragma once

#include <QScriptValue>
#include <QString>
#include <QtGlobal>

// Money of the trading panels. The exchange counts in fen (hundredths of a
// yuan); we hold every amount as a whole number of fen and write yuan texts
// from it, so no balance passes through float or an unsigned wrap.
namespace KxTradeMoney {

// Longest whole-yuan part a user may type: ten digits keep every amount far
// inside qint64 fen and refuse pasted digit runs the exchange would misread.
inline constexpr int kMaxYuanDigits = 10;

// The pattern of a typed amount: digits, optionally a point with one or two
// decimals after it. No sign, no exponent, no other digits than ASCII ones. A
// point without decimals ("12.") is only typed so far: the amount goes out as
// typed, and the exchange refuses it.
QString amountPattern();

// A typed amount in yuan as fen. False for anything but amountPattern(), an
// empty text included; "0" and "0.00" read as 0 fen (the caller refuses them).
bool parseYuan(const QString& text, qint64* fen);

// "1234.56", "-12.50", "-0.01": two decimals, '.', no grouping.
QString yuanDigits(qint64 fen);
// "￥1234.56元".
QString yuanText(qint64 fen);

// A whole number of fen read from an answer member as the exchange writes it:
// its text as a signed base-10 integer; anything else (a fraction, empty,
// missing, out of range) is 0.
qint64 fenFromIntegerText(const QScriptValue& value);
// A number of fen, rounded to the fen; 0 for a value that is not a finite
// number within qint64.
qint64 fenFromNumber(const QScriptValue& value);
// A number of fen with its fraction cut towards zero; 0 as above.
qint64 fenTruncated(const QScriptValue& value);

// "保管账号余额（元）：￥%1元，欠费￥%2元": the balance when positive, the
// arrears (minus sign kept) when negative.
QString storageBalanceText(qint64 fen);

} // namespace KxTradeMoney
