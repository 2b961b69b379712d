/*
 * Holds Base64Encode and the strict Base64Decode to padded text in lines of 76 characters, then
 * contrasts the tolerant Base64DecodeLoose. The strict decoder accepts whitespace and absent
 * padding but raises EConvertError on other malformed text, where the loose one keeps what it can.
 */
#include "platform/rtl/base64.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace quaver {
namespace {

TEST(Base64, KnownValues) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
}

TEST(Base64, BinaryRoundTripsInLinesOf76) {
  for (size_t size : {0u, 1u, 56u, 57u, 58u, 114u, 1000u}) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 37 + size) & 0xFF);
    const std::string text = Base64Encode(bytes);
    EXPECT_EQ(Base64Decode(text), bytes) << size;
    TStringList lines;
    lines.SetText(text);
    for (int i = 0; i < lines.Count(); ++i) {
      // A full line carries 57 bytes. With 58 bytes the last line holds one, giving (1 + 2) / 3 *
      // 4 = 4 characters; with 114 the remainder 0 stands for a full 57.
      size_t expected = i + 1 < lines.Count() ? 76 : (size == 0 ? 0 : ((size % 57 == 0 ? 57 : size % 57) + 2) / 3 * 4);
      EXPECT_EQ(lines[i].size(), expected) << size << " line " << i;
    }
    // Lines are joined by CR LF: no bare breaks and none after the last line.
    EXPECT_EQ(lines.Text(), text.empty() ? "" : text + "\r\n") << size;
  }
}

TEST(Base64, DecodingSkipsWhitespaceAndMissingPadding) {
  EXPECT_EQ(Base64Decode(" Zm9v\r\nYmFy\n"), "foobar");
  EXPECT_EQ(Base64Decode("Zm9vYg"), "foob");
  EXPECT_EQ(Base64Decode("Zm9vYmE"), "fooba");
  EXPECT_EQ(Base64Decode("Zm9v\tYg =="), "foob");
}

TEST(Base64, InvalidInputIsAConvertError) {
  // A lone "Z" carries six bits, too few for a byte, and nothing but whitespace may follow the
  // padding.
  for (const char* text : {"Zm9v!", "Z", "Zm9vY", "Zg==Zg==", "Zg===", "Z===", "Zm8=x", "Zm=8"}) {
    EXPECT_THROW(Base64Decode(text), EConvertError) << text;
  }
}

// The loose form never fails: what is no base64 character is passed over.
TEST(Base64, LooseDecodingSkipsEverythingOutsideTheAlphabet) {
  const struct {
    const char* Text;
    const char* Bytes;
  } cases[] = {
      {"Zm9v!", "foo"}, {"Z", ""}, {"Zm9vY", "foo"}, {"Zg==Zg==", "f\x06`"}, {"<Zm\r\n9v>", "foo"}, {"", ""}, {"!!", ""},
  };
  // Padding is skipped as well, so "Zg==Zg==" decodes as "ZgZg": four groups of six bits make the
  // bytes 66 06 60 in hexadecimal.
  for (const auto& c : cases) EXPECT_EQ(Base64DecodeLoose(c.Text), c.Bytes) << c.Text;
}

}  // namespace
}  // namespace quaver
