/*
 * Checks the text form of a reference into a blob file and reading ranges of such a file. A
 * reference is the letter h, an offset, an underscore and a length, both in hexadecimal; parsing
 * and formatting must undo each other.
 */
#include "engine/blob_file.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

TEST(BlobReference, ReadsOffsetAndLength) {
  // Eight digits are read as a signed 32-bit number, so FFFFFFFF is -1 and makes the reference
  // null, while sixteen digits keep 00000000FFFFFFFF positive. Seventeen digits, no digits or
  // another first letter also give null.
  const struct {
    const char* name;
    int64_t offset;
    int64_t length;
    bool isNull;
  } cases[] = {
      {"H0000000A_00000004", 10, 4, false},
      {"h0000000a_00000000", 10, 0, false},
      {"HFFFFFFFF_00000004", -1, 4, true},
      {"H00000000_FFFFFFFF", 0, -1, true},
      {"H0000000080000000_00000010", 0x80000000LL, 16, false},
      {"H00000000FFFFFFFF_0000000100000000", 0xFFFFFFFFLL, 0x100000000LL, false},
      {"HFFFFFFFFFFFFFFFF_1", -1, 1, true},
      {"H1_2", 1, 2, false},
      {"H_2", -1, -1, true},
      {"X1_2", -1, -1, true},
      {"H00000000000000001_1", -1, -1, true},
  };
  for (const auto& c : cases) {
    const TBlobReference reference = ParseBlobReference(c.name);
    EXPECT_EQ(reference.IsNull(), c.isNull) << c.name;
    if (!c.isNull) {
      EXPECT_EQ(reference.Offset, c.offset) << c.name;
      EXPECT_EQ(reference.Length, c.length) << c.name;
    }
  }
}

TEST(BlobReference, WrittenReferencesReadBack) {
  const int64_t values[] = {0, 10, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL, 0x123456789ALL};
  for (int64_t offset : values) {
    for (int64_t length : values) {
      const std::string text = FormatBlobReference(offset, length);
      ASSERT_TRUE(IsBlobReference(text)) << text;
      const TBlobReference back = ParseBlobReference(text);
      EXPECT_EQ(back.Offset, offset) << text;
      EXPECT_EQ(back.Length, length) << text;
    }
  }
  EXPECT_EQ(FormatBlobReference(10, 4), "h0000000A_00000004");
  // From 0x80000000 on the offset needs sixteen digits, because eight would read back as negative.
  EXPECT_EQ(FormatBlobReference(0x80000000LL, 4), "h0000000080000000_00000004");
}

TEST(BlobFile, ReadsRangesCutAtTheEnd) {
  test::TempDir dir;
  test::WriteFile(dir.File("data.lob"), "0123456789abcdef");
  TBlobFile file;
  file.SetFileName(dir.File("data.lob"));
  EXPECT_EQ(file.Read(10, 4), "abcd");
  EXPECT_EQ(file.Read(14, 10), "ef");
  // Reading exactly at the end of the 16 bytes gives an empty text; one byte further is an error.
  EXPECT_EQ(file.Read(16, 3), "");
  EXPECT_THROW(file.Read(17, 1), EReadError);
  file.SetFileName(dir.File("missing.lob"));
  EXPECT_THROW(file.Read(0, 1), EFOpenError);
}

}  // namespace
}  // namespace quaver
