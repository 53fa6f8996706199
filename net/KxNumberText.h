#pragma once

#include <QString>

// Decimal texts of doubles that never use exponent form: the exchange reads
// the numbers of a request as plain decimals, and texts taken from received
// numbers (product codes, market numbers) must look like the digits sent.
namespace KxNumberText {

// The shortest text that reads back as the same double ("0.1", "31",
// "1000000000000000000000"). NaN and infinities give "NaN", "Infinity" and
// "-Infinity"; -0 gives "0".
QString shortest(double value);
QString shortest(float value);

// At most `digits` significant digits (1..17), rounded as printf's %.*g rounds
// and without trailing zeros, but always in positional form.
QString significant(double value, int digits);

} // namespace KxNumberText
