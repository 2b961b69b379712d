#include "platform/rtl/currency.h"

#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace quaver {

bool TryFloatToCurr(double value, Currency& result) {
  // Extended precision keeps value x 10^4 exact enough that only true
  // halves round away from zero.
  long double scaled = static_cast<long double>(value) * CurrencyScale;
  if (!std::isfinite(scaled) || scaled >= 0x1p63L || scaled < -0x1p63L) return false;
  long double rounded = std::round(scaled);
  if (rounded >= 0x1p63L) return false;
  result.Value = static_cast<int64_t>(rounded);
  return true;
}

Currency FloatToCurr(double value) {
  Currency result;
  if (!TryFloatToCurr(value, result))
    throw EConvertError("'" + FloatToStr(value) + "' is not a valid currency value");
  return result;
}

double CurrToFloat(Currency value) {
  return static_cast<double>(static_cast<long double>(value.Value) / CurrencyScale);
}

}  // namespace quaver
