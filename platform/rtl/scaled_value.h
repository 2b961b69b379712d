// Scaled integers: the exact form of NUMERIC and DECIMAL values (the value
// times 10^scale), read from and turned into Variants without a detour
// through a double wherever the value allows it.
#pragma once

#include <cstdint>

#include "platform/rtl/variant.h"

namespace quaver {

// The most decimals of a NUMERIC or DECIMAL value.
inline constexpr int MaxCurrencyScale = 18;
// The most decimals of an exact value computed from them (and of a
// currency): a product has the decimals of both factors.
inline constexpr int MaxExactScale = 64;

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
// A product's unscaled digits at the sum of its factors' scales, a currency
// of every decimal up to MaxExactScale (past it rounded half away from zero).
Variant ProductValue(int64_t unscaled, int scale);
// Every digit: a 64-bit integer without decimals, a currency of the scale's
// decimals up to MaxExactScale (Variant::Scaled); a double beyond.
Variant ExactScaledValue(int64_t scaled, int scale);

}  // namespace quaver
