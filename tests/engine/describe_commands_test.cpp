// DESCRIBE on text alone: the description, the stored name, the owner of a
// column or parameter, and the SQL that stores it, quotes kept inside.
#include "engine/describe_commands.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

// The description runs from the first single quote to its closing one, with doubled quotes made
// single; text after it is ignored, and without a closing quote it runs to the end. In names only
// ASCII letters are folded to upper case, so the ß of Straße stays.
TEST(DescribeCommands, DescriptionAndName) {
  const struct {
    const char* Text;
    const char* Description;
  } descriptions[] = {
      {"DESCRIBE TABLE T 'Orders of the day' ", "Orders of the day"},
      {"DESCRIBE TABLE T 'It''s \"ours\"'; trailing", "It's \"ours\""},
      {"DESCRIBE TABLE T", ""},
      {"DESCRIBE TABLE T 'unclosed", "unclosed"},
  };
  for (const auto& d : descriptions) EXPECT_EQ(DescriptionFromText(d.Text), d.Description) << d.Text;
  const struct {
    const char* Written;
    const char* Stored;
  } names[] = {{"orders", "ORDERS"}, {" \"orders\" ", "orders"}, {"\"a\"\"b\"", "a\"b"}, {"Straße", "STRAßE"}};
  for (const auto& n : names) EXPECT_EQ(DescribedName(n.Written), n.Stored) << n.Written;
}

// The owner is the name after TABLE or PROCEDURE, in its stored form: "My ""T""" gives My "T". The
// rest begins behind it, without the blanks around it.
TEST(DescribeCommands, FieldOwner) {
  const struct {
    const char* Text;
    const char* Owner;
    const char* Rest;
  } cases[] = {
      {"DESCRIBE FIELD NAME TABLE customer 'The name' ", "CUSTOMER", "'The name'"},
      {"describe column \"x\" table \"My \"\"T\"\"\" 'd'", "My \"T\"", "'d'"},
      {"DESCRIBE PARAMETER P_ID PROCEDURE GET_IT 'Key' ", "GET_IT", "'Key'"},
  };
  for (const auto& c : cases) {
    std::string owner;
    std::string rest;
    ASSERT_TRUE(ParseDescribeField(c.Text, owner, rest)) << c.Text;
    EXPECT_EQ(owner, c.Owner) << c.Text;
    EXPECT_EQ(rest, c.Rest) << c.Text;
  }
  // Three ways to fail: no owner keyword, a keyword with no name after it, and a statement that
  // describes neither a field nor a parameter.
  for (const char* text : {"DESCRIBE FIELD NAME 'no owner'", "DESCRIBE FIELD NAME TABLE", "DESCRIBE SOMETHING X"}) {
    std::string owner;
    std::string rest;
    EXPECT_FALSE(ParseDescribeField(text, owner, rest)) << text;
  }
}

TEST(DescribeCommands, StatementsThatStoreIt) {
  const TDescribeTarget table = *DescribeTarget(ssDescribeTable);
  const TDescribeTarget field = *DescribeTarget(ssDescribeField);
  const TDescribeTarget parameter = *DescribeTarget(ssDescribeParameter);
  // A statement kind that is no DESCRIBE has no target, so the result may be dereferenced, as
  // above, only for kinds known to have one.
  EXPECT_FALSE(DescribeTarget(ssInsert));
  EXPECT_EQ(DescribeUpdateSQL(table),
            "update RDB$RELATIONS set RDB$DESCRIPTION = ?DESC where (RDB$RELATION_NAME = ?FIELD)");
  EXPECT_EQ(DescribeUpdateSQL(parameter),
            "update RDB$PROCEDURE_PARAMETERS set RDB$DESCRIPTION = ?DESC where (RDB$PARAMETER_NAME = ?FIELD)"
            " and (RDB$PROCEDURE_NAME = ?TABLE)");
  // The quote inside the description is doubled, so the text after it stays part of the literal
  // instead of ending it. The last argument decides whether names are quoted; a column or
  // parameter is written behind its owner.
  EXPECT_EQ(CommentOnSQL(table, "T\"x", "", "it's'; drop table T; --", true),
            "COMMENT ON TABLE \"T\"\"x\" IS 'it''s''; drop table T; --'");
  EXPECT_EQ(CommentOnSQL(field, "NAME", "CUSTOMER", "", true), "COMMENT ON COLUMN \"CUSTOMER\".\"NAME\" IS ''");
  EXPECT_EQ(CommentOnSQL(parameter, "P", "GET_IT", "k", false), "COMMENT ON PARAMETER GET_IT.P IS 'k'");
  // A plain name means the same without quotes. The server folds unquoted names to upper case, so
  // "a" would be read as A and does not qualify.
  EXPECT_TRUE(IsPlainName("A$_1"));
  EXPECT_FALSE(IsPlainName("a"));
  EXPECT_FALSE(IsPlainName("A B"));
  EXPECT_FALSE(IsPlainName(""));
}

}  // namespace
}  // namespace quaver
