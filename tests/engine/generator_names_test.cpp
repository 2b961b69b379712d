/*
 * Checks how the generator names in GEN_ID calls are gathered from procedure text into a string
 * list.
 */
#include "engine/generator_names.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/string_list.h"

namespace quaver {
namespace {

using Items = std::vector<std::string>;

Items Collect(const std::string& text, bool keepQuotes) {
  TStringList list;
  CollectGeneratorNames(text, list, true, keepQuotes);
  return Items(list.begin(), list.end());
}

// Four calls but two names: the unquoted my_gen and MY_GEN meet after folding to upper case, and
// blanks or a line break before a name do not count.
const char* const ProcedureText =
    "begin x = gen_id(\"my gen\", 1); y = GEN_ID(my_gen,1);\n"
    "  z = Gen_Id( \"my gen\" ,1); w=gen_id(\r\nMY_GEN, 2); end";

TEST(GeneratorNames, EachNameOnceAsWritten) {
  EXPECT_EQ(Collect(ProcedureText, false), (Items{"my gen", "MY_GEN"}));
  EXPECT_EQ(Collect(ProcedureText, true), (Items{"\"my gen\"", "MY_GEN"}));
}

TEST(GeneratorNames, CallsThatAreNotFound) {
  EXPECT_EQ(Collect("GEN_ID(a, 1)", false), Items{});       // nothing before it
  EXPECT_EQ(Collect("x1GEN_ID(a, 1)", false), Items{});     // part of a longer name
  EXPECT_EQ(Collect(" GEN_ID(\"open, 1)", false), Items{});  // unclosed quotes
  EXPECT_EQ(Collect(" GEN_ID(\"a\"\"b\", 1)", false), Items{"a\"b"});
}

// The third argument tells whether the list is cleared first. When it is not, names already held
// count as found, so "first" adds no second FIRST.
TEST(GeneratorNames, KeepsWhatTheListHeld) {
  TStringList list;
  list.Add("FIRST");
  CollectGeneratorNames(" gen_id(first,1) gen_id(second,1)", list, false, false);
  EXPECT_EQ(Items(list.begin(), list.end()), (Items{"FIRST", "SECOND"}));
  CollectGeneratorNames(" gen_id(third,1)", list, true, false);
  EXPECT_EQ(Items(list.begin(), list.end()), Items{"THIRD"});
}

}  // namespace
}  // namespace quaver
