// Exact decimals as text, for tables of exact numbers and what readers
// give back of them.
#pragma once

#include <random>
#include <string>

namespace quaver::test {

// "-12.345" of the digits 12345 at scale 3: all the decimals, a zero before
// the point, no other leading zeros; zero has no sign.
std::string DecimalText(std::string digits, int scale, bool negative);

// A decimal of 1 to `precision` random digits at `scale`, of either sign.
std::string RandomDecimal(std::mt19937& random, int precision, int scale);

}  // namespace quaver::test
