// File sizes and positions reach block code as 32-bit integers while they
// fit, and as 64-bit integers beyond, so nothing past 2 GiB is cut short.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/rtl/variant.h"

namespace quaver {

inline Variant IntegerOrLarge(int64_t value) {
  const bool fits = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
  return fits ? Variant(static_cast<int32_t>(value)) : Variant(static_cast<long long>(value));
}

}  // namespace quaver
