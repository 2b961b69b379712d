/*
 * Checks three mappings against tables of known answers: column types to SQL names, client type
 * codes to field type codes, and trigger types to phrases. Column types run as a parameterized
 * suite, where each row becomes its own test and its fields go straight to IBTypeToStr. The other
 * two loop over pairs inside one test and append the code to a failure message to tell the rows
 * apart. The tests share no changing state, so they may run in any order.
 */
#include "engine/ib_types.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

// Rows are filled by position in the order of IBTypeToStr's parameters. Eight neighbours are plain
// int32_t, so two swapped numbers still compile and only show as a wrong name.
struct TypeCase {
  int32_t fieldType, subType, fieldLength, scale, segmentLength, charLength, precision, dialect;
  bool withDetails;
  std::string expected;
};

class TypeText : public testing::TestWithParam<TypeCase> {};

TEST_P(TypeText, NamesTheColumnType) {
  const TypeCase& c = GetParam();
  EXPECT_EQ(IBTypeToStr(c.fieldType, c.subType, c.fieldLength, c.scale, c.segmentLength, c.charLength,
                        c.precision, c.dialect, c.withDetails),
            c.expected);
}

// Scale is negative: -2 prints as 2. Precision 0 falls back to a width per type: 9 for type 8, 4
// for type 7, 18 for type 16, 15 for type 27 in dialect 1. A character length wins over the byte
// length, so 40 bytes with 10 characters give VARCHAR(10), and 0 characters give VARCHAR(40). Type
// 35 is DATE in dialect 1 and TIMESTAMP in dialect 3. An unknown type gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeText,
    testing::Values(TypeCase{8, 0, 4, -2, 0, 0, 9, 3, true, "NUMERIC(9,2)"},
                    TypeCase{8, 0, 4, -2, 0, 0, 0, 3, true, "NUMERIC(9,2)"},
                    TypeCase{8, 0, 4, -2, 0, 0, 9, 3, false, "NUMERIC"},
                    TypeCase{8, 2, 4, -2, 0, 0, 5, 3, true, "DECIMAL(5,2)"},
                    TypeCase{8, 0, 4, 0, 0, 0, 0, 3, true, "INTEGER"},
                    TypeCase{7, 1, 2, 0, 0, 0, 4, 3, true, "NUMERIC(4,0)"},
                    TypeCase{7, 0, 2, -1, 0, 0, 0, 3, true, "NUMERIC(4,1)"},
                    TypeCase{7, 0, 2, 0, 0, 0, 0, 3, true, "SMALLINT"},
                    TypeCase{16, 0, 8, 0, 0, 0, 0, 3, true, "BIGINT"},
                    TypeCase{16, 0, 8, 0, 0, 0, 0, 3, false, "BIGINT"},
                    TypeCase{16, 1, 8, 0, 0, 0, 18, 3, true, "NUMERIC(18,0)"},
                    TypeCase{16, 0, 8, -4, 0, 0, 0, 3, true, "NUMERIC(18,4)"},
                    TypeCase{16, 2, 8, -3, 0, 0, 15, 3, true, "DECIMAL(15,3)"},
                    TypeCase{16, 4, 8, -2, 0, 0, 0, 3, true, "__NMONEY(2)"},
                    TypeCase{16, 5, 8, -2, 0, 0, 0, 3, true, "__MONEY(2)"},
                    TypeCase{16, 5, 8, 0, 0, 0, 0, 3, true, "__MONEY"},
                    TypeCase{27, 0, 8, 0, 0, 0, 0, 3, true, "DOUBLE PRECISION"},
                    TypeCase{27, 0, 8, -2, 0, 0, 0, 1, true, "NUMERIC(15,2)"},
                    TypeCase{27, 2, 8, -2, 0, 0, 10, 1, true, "DECIMAL(10,2)"},
                    TypeCase{27, 1, 8, 0, 0, 0, 0, 1, true, "DOUBLE PRECISION"},
                    TypeCase{10, 0, 4, 0, 0, 0, 0, 3, true, "FLOAT"},
                    TypeCase{12, 0, 4, 0, 0, 0, 0, 3, true, "DATE"},
                    TypeCase{13, 0, 4, 0, 0, 0, 0, 3, true, "TIME"},
                    TypeCase{14, 0, 40, 0, 0, 10, 0, 3, true, "CHAR(10)"},
                    TypeCase{37, 0, 40, 0, 0, 10, 0, 3, true, "VARCHAR(10)"},
                    TypeCase{37, 0, 40, 0, 0, 0, 0, 3, true, "VARCHAR(40)"},
                    TypeCase{37, 0, 40, 0, 0, 10, 0, 3, false, "VARCHAR"},
                    TypeCase{40, 0, 5, 0, 0, 0, 0, 3, true, "CSTRING(5)"},
                    TypeCase{35, 0, 8, 0, 0, 0, 0, 1, true, "DATE"},
                    TypeCase{35, 0, 8, 0, 0, 0, 0, 3, true, "TIMESTAMP"},
                    TypeCase{261, 1, 8, 0, 80, 0, 0, 3, true, "BLOB SUB_TYPE 1 SEGMENT SIZE 80"},
                    TypeCase{261, 0, 8, 0, 0, 0, 0, 3, true, "BLOB SUB_TYPE 0"},
                    TypeCase{261, 1, 8, 0, 80, 0, 0, 3, false, "BLOB"},
                    TypeCase{255, 0, 8, 0, 0, 0, 0, 3, true, "ARRAY"},
                    TypeCase{17, 0, 1, 0, 0, 0, 0, 3, true, "BOOLEAN"},
                    TypeCase{23, 0, 1, 0, 0, 0, 0, 3, true, "BOOLEAN"},  // Firebird 3
                    TypeCase{9, 0, 8, 0, 0, 0, 0, 3, true, ""},
                    TypeCase{11, 0, 8, 0, 0, 0, 0, 3, true, ""},
                    TypeCase{-1, 0, 0, 0, 0, 0, 0, 3, true, ""}));

TEST(SQLTypeToFieldType, MapsClientCodes) {
  // 449 is 448 with the low bit set, the client API's mark for a nullable column. The mapping does
  // not strip that bit and answers 0, so callers must clear it first.
  const std::pair<int32_t, int32_t> table[] = {
      {448, 37}, {452, 14}, {480, 27}, {482, 10}, {496, 8},   {500, 7},  {510, 35}, {520, 261},
      {530, 11}, {540, 255}, {550, 9}, {560, 13}, {570, 12}, {580, 16}, {590, 17}, {32764, 23},
      {449, 0},  {0, 0},     {-448, 0}, {32766, 0}};
  for (const auto& [sqlType, fieldType] : table) EXPECT_EQ(SQLTypeToFieldType(sqlType), fieldType) << sqlType;
}

TEST(IBTriggerTypeToStr, NamesTriggerTypes) {
  // The codes fit a packed form: add 1, read the low bit as BEFORE or AFTER, then two bits per
  // event. 17 becomes 18, binary 10010: BEFORE, 01 INSERT, 10 UPDATE. 53 packs DELETE first, yet
  // the text still names INSERT first. 0 and -1 hold no event, which leaves the trailing blank.
  const std::pair<int32_t, const char*> table[] = {
      {1, "BEFORE INSERT"},        {2, "AFTER INSERT"},
      {3, "BEFORE UPDATE"},        {6, "AFTER DELETE"},
      {17, "BEFORE INSERT OR UPDATE"}, {53, "BEFORE INSERT OR UPDATE OR DELETE"},
      {0, "AFTER "},               {8192, "ON CONNECT"},
      {8193, "ON DISCONNECT"},     {8194, "ON TRANSACTION START"},
      {8195, "ON TRANSACTION COMMIT"}, {8196, "ON TRANSACTION ROLLBACK"},
      {-1, "BEFORE "}};
  for (const auto& [code, text] : table) EXPECT_EQ(IBTriggerTypeToStr(code), text) << code;
  EXPECT_STREQ(TriggerActivityText[0], "ACTIVE");
  EXPECT_STREQ(TriggerActivityText[1], "INACTIVE");
}

}  // namespace
}  // namespace quaver
