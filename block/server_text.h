// The text the server gives for a typed value, as CAST(x AS VARCHAR(n))
// writes it: what a typed value becomes in a text variable or parameter.
#pragma once

#include <string>

#include "platform/rtl/dataset.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/variant.h"

namespace quaver {

// The type a value had before it became text: which date-time kind a date
// value is, and whether a floating value is a FLOAT's.
struct TServerType {
  TFieldType Dates = ftDateTime;  // ftDate, ftTime or ftDateTime
  bool Single = false;
};

// The most characters the server writes a floating value in.
inline constexpr int kFloatTextWidth = 23;

// "2024-01-05", "13:14:15.9990" or both, as dates says (ftDate, ftTime or
// ftDateTime).
std::string ServerDateTimeText(TFieldType dates, TDateTime value);
// Date-times to 1/10000 s, exact numbers with every digit of their scale,
// TRUE and FALSE, doubles to 16 significant digits (a FLOAT's to 8) or
// fewer where a width above 0 is less than the full text, text as it is.
std::string ServerText(const Variant& value, const TServerType& type = {}, int width = kFloatTextWidth);

}  // namespace quaver
