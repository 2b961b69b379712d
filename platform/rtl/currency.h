// Currency: the class library's fixed-point money type, a 64-bit integer
// holding the value times 10^4 (four exact decimals).
#pragma once

#include <compare>
#include <cstdint>

namespace quaver {

struct Currency {
  int64_t Value = 0;  // value x 10^4

  friend constexpr bool operator==(Currency a, Currency b) = default;
  friend constexpr auto operator<=>(Currency a, Currency b) = default;
};

constexpr int64_t CurrencyScale = 10000;

// Doubles convert by rounding to the nearest 1/10000 (half away from zero);
// values outside the Currency range raise EConvertError
// "'<value>' is not a valid currency value".
Currency FloatToCurr(double value);
bool TryFloatToCurr(double value, Currency& result);
double CurrToFloat(Currency value);

}  // namespace quaver
