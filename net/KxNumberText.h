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

// Reads the decimal text [begin, end) in the form std::from_chars takes
// (optional "-", digits, optional fraction and exponent), all of it. A value
// beyond the double range reads as an infinity, one below it as a zero, both
// with the text's sign. False when the text is not such a number.
bool readDecimal(const char* begin, const char* end, double* value);

} // namespace KxNumberText
