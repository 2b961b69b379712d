// Scaled integers: the exact form of NUMERIC and DECIMAL values (the value
// times 10^scale), read from and turned into Variants without a detour
// through a double wherever the value allows it.
#pragma once

#include <cstdint>

#include "platform/rtl/variant.h"

namespace quaver {

// The most decimals of a NUMERIC or DECIMAL value, and of a currency.
inline constexpr int MaxCurrencyScale = 18;

// value x 10^(to - from), rounding half away from zero when digits go;
// false when the result does not fit.
bool Rescale(int64_t value, int from, int to, int64_t& result);
// The unscaled integer of a value for `scale` decimals: integers and
// currencies exactly, decimal text digit by digit, doubles by their 15-digit
// text. False when it does not fit; a string that is no number raises the
// Variant conversion error.
bool TryValueToScaled(const Variant& value, int scale, int64_t& result);
// As TryValueToScaled, but a double scales as the server's CAST scales it:
// multiplied by the power of ten, then rounded half away from zero.
bool TryValueToScaledAsServer(const Variant& value, int scale, int64_t& result);
// Up to four decimals that fit are an exact Currency; anything else can only
// be a double.
Variant ScaledToValue(int64_t scaled, int scale);
// Every digit: a 64-bit integer without decimals, a currency of the scale's
// decimals up to 18 (Variant::Scaled); a double beyond.
Variant ExactScaledValue(int64_t scaled, int scale);

}  // namespace quaver
