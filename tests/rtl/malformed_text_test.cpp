// Arbitrary text through every routine of the class library that reads or
// follows a text: each answers or raises an exception of the library's
// hierarchy, and the sanitizer build watches for bad memory use.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "platform/rtl/base64.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/variant.h"

namespace quaver {
namespace {

// The length may be anything from 0 to maxLength inclusive. The alphabet must not be empty, since
// size() - 1 would wrap around to a huge index.
std::string RandomText(std::mt19937& random, const std::string& alphabet, size_t maxLength) {
  std::uniform_int_distribution<size_t> length(0, maxLength), pick(0, alphabet.size() - 1);
  std::string text(length(random), ' ');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

// Runs the call; an exception of the hierarchy is an answer, anything else fails.
void Answers(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << "foreign exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "unknown exception";
  }
}

// Used as numbers and as dates alike. Signed zero, infinities, NaN and very large or small
// magnitudes are where digit counts and integer conversions tend to break.
const double kValues[] = {0.0, -0.0, 1.5, -1234567.891, 1e-300, 1e300, 9.999999999999999e22,
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(), -693594.5, 2958465.99999999, 1e17};

TEST(MalformedText, NumberAndDateReadersAnswerOrRaise) {
  // Bytes above 0x7F are negative where char is signed, which catches code that uses them
  // unconverted as an index or passes them to the C character functions.
  static const std::string numberChars("0123456789+-.,eE $\t:/ \xA0\xFF\0", 24);
  // A fixed seed repeats the same texts on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937 random(1212);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = RandomText(random, numberChars, 30);
    // Prints the text with its unprintable bytes escaped if anything in this round fails.
    SCOPED_TRACE(testing::PrintToString(text));
    double f;
    Currency c;
    int32_t i;
    int64_t l;
    TDateTime d;
    Answers([&] { StrToFloat(text); });
    Answers([&] { TryStrToFloat(text, f); });
    Answers([&] { StrToCurr(text); });
    Answers([&] { TryStrToCurr(text, c); });
    Answers([&] { StrToInt(text); });
    Answers([&] { TryStrToInt(text, i); });
    Answers([&] { StrToInt64(text); });
    Answers([&] { TryStrToInt64(text, l); });
    Answers([&] { StrToDate(text); });
    Answers([&] { StrToTime(text); });
    Answers([&] { StrToDateTime(text); });
    Answers([&] { TryStrToDateTime(text, d); });
    Answers([&] { Base64Decode(text); });
    // Sends the same text through each variant conversion, where a failed parse must also surface
    // as a library exception.
    for (uint16_t type : {varSmallint, varInteger, varInt64, varDouble, varCurrency, varDate, varBoolean})
      Answers([&] { VarAsType(Variant(text), type); });
    Answers([&] { VarCompare(Variant(text), Variant(int64_t{5})); });
    Answers([&] { (void)(Variant(text) + Variant(1.5)); });
  }
}

TEST(MalformedText, PicturesAndFormatStringsAnswerOrRaise) {
  static const std::string pictureChars("0#.,;Ee+-\"'% dmyhnszt:/ampAMPcz*1234567890", 42);
  std::mt19937 random(3434);
  for (int round = 0; round < 3000; ++round) {
    const std::string picture = RandomText(random, pictureChars, 24);
    SCOPED_TRACE(testing::PrintToString(picture));
    for (double value : kValues) {
      Answers([&] { FormatFloat(picture, value); });
      Answers([&] { FormatDateTime(picture, value); });
    }
    // The two ends of the range; the lower one has no positive counterpart in 64 bits.
    Answers([&] { FormatCurr(picture, Currency{INT64_MIN}); });
    Answers([&] { FormatCurr(picture, Currency{INT64_MAX}); });
    // A random directive may meet an argument of the wrong kind here, and none whatsoever in the
    // call below.
    Answers([&] { Format(picture, {int64_t{-7}, 2.5, "s", int64_t{INT32_MIN}}); });
    Answers([&] { Format(picture, {}); });
  }
  for (double value : kValues) {
    // Makes 150 combinations for each value, including negative counts and counts far beyond the
    // digits a double holds.
    for (TFloatFormat format : {ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency})
      for (int precision : {-1, 0, 1, 15, 18, 40})
        for (int digits : {-1, 0, 4, 18, 99}) Answers([&] { FloatToStrF(value, format, precision, digits); });
    Answers([&] { FloatToStr(value); });
    Answers([&] { FloatToStrExact(value); });
  }
  // A 64-bit value has at most 16 hex digits, so 40 asks for more than exist and -5 for fewer than
  // none.
  for (int digits : {-5, 0, 1, 16, 40}) {
    Answers([&] { IntToHex(INT64_MIN, digits); });
    Answers([&] { IntToHex(-1, digits); });
  }
}

TEST(MalformedText, ListReadersAnswerOrRaise) {
  // The explicit length keeps the zero byte in the alphabet; without it the string would end
  // there.
  static const std::string listChars("\"'=,; \t\r\na\xFF\0", 13);
  std::mt19937 random(5656);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random, listChars, 40);
    SCOPED_TRACE(testing::PrintToString(text));
    // One list serves the whole round, so the name lookups work on whatever SetText made of the
    // same random text.
    TStringList list;
    Answers([&] { list.SetCommaText(text); });
    Answers([&] { list.SetDelimitedText(text); });
    Answers([&] { list.SetText(text); });
    Answers([&] { list.Values(text); });
    Answers([&] { list.SetValues(text, text); });
    Answers([&] { list.IndexOfName(text); });
    // Starts at the front, inside, exactly at the end and beyond it; for an empty text, position 1
    // is already past the end.
    for (size_t pos : {size_t{0}, size_t{1}, text.size(), text.size() + 3}) {
      size_t at = pos;
      Answers([&] { AnsiExtractQuotedStr(text, at, '"'); });
    }
    Answers([&] { AnsiDequotedStr(text, '\''); });
  }
}

}  // namespace
}  // namespace quaver
