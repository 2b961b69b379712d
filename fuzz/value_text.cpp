// Text turned into values: numbers, currency, dates and times, and a
// string variant converted to every simple type.
#include "fuzz/fuzz_input.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  const std::string text = fuzz::InputText(data, size);
  double number = 0;
  TryStrToFloat(text, number);
  StrToFloatDef(text, 0);
  StrToCurrDef(text, Currency{});
  StrToIntDef(text, 0);
  TDateTime date = 0;
  TryStrToDate(text, date);
  TryStrToTime(text, date);
  TryStrToDateTime(text, date);
  StrToDateTimeDef(text, 0);
  try {
    StrToFloat(text);
  } catch (const Exception&) {
  }
  try {
    StrToDateTime(text);
  } catch (const Exception&) {
  }
  const Variant value(text);
  for (uint16_t type : {varSmallint, varInteger, varSingle, varDouble, varCurrency, varDate, varBoolean, varShortInt,
                        varByte, varWord, varLongWord, varInt64, varString}) {
    try {
      VarAsType(value, type);
    } catch (const Exception&) {
      // Text that is no value of the type is refused with the library's error.
    }
  }
  return 0;
}
