// DOUBLE PRECISION and FLOAT values as SQL text that the server reads back
// to the same bits, for every writer of statements meant to be run again.
#pragma once

#include <string>

namespace quaver {

// The server turns a decimal literal into a double by reading its digits
// into a double and scaling by a power of ten once: exact only while both
// are exact doubles. So the shortest digits are written where they are
// (0.1, 1E20, -2.5E-8), an integer below 2^63 in full, -0.0 as -0E0, and
// any other value as its odd integer mantissa times a power of two, which
// the server computes exactly: 9028571428571429*POWER(2,-50).
// single marks a FLOAT's value: its own shortest digits, where they do not
// read exactly as a double, go in a cast that rounds them to the same FLOAT
// (CAST(0.1 AS FLOAT)), which an assignment and a comparison both keep.
// Infinities and NaN keep their names.
std::string FloatToSQLLiteral(double value, bool single = false);

// Whether the server reads the numeric literal ("-1.5E-7", "0.001", "123":
// digits, an optional point and exponent) to the double nearest its value,
// which NumberTextValue gives.
bool ServerReadsExactly(const std::string& text);

// The double nearest a numeric literal of that form, whatever the C
// library's locale says of decimal separators.
double NumberTextValue(const std::string& text);

}  // namespace quaver
