/*
 * Builds decimal text from a string of digits and a scale, for given or random digits.
 */
#include "tests/support/decimal_text.h"

#include <algorithm>

namespace quaver::test {

std::string DecimalText(std::string digits, int scale, bool negative) {
  // Digits that are all zeros keep their last one.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  const bool zero = digits == "0";
  // Pads so a digit precedes the point: 5 at scale 3 becomes 0005, then 0.005.
  if (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, ".");
  return (negative && !zero ? "-" : "") + digits;
}

std::string RandomDecimal(std::mt19937& random, int precision, int scale) {
  std::string digits(std::uniform_int_distribution<int>(1, precision)(random), '0');
  for (char& digit : digits) digit = static_cast<char>('0' + random() % 10);
  return DecimalText(digits, scale, random() % 2 == 0);
}

}  // namespace quaver::test
