/*
 * Checks the SQL written for exceptions and generators, first as the texts a single object gives,
 * then as the ordered script a whole comparison builds. The comparison tests set options or
 * character sets, fill a master and a target model, run Compare and read the script back from Exec
 * as numbered lines. A new QuietComparison is made for each case, so nothing carries over: an
 * object added to one side only leads to a create or a drop, and one added to both leads to a
 * statement only where a compared property differs.
 */
#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;
using Lines = std::vector<std::string>;

using test::QuietComparison;

TEST(ExceptionTexts, MessagesAreQuotedLiterals) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  // Dialect 3 lets a name stand in double quotes, which this one needs for its space. The message
  // is a string literal instead, so its apostrophe is doubled.
  structure.Objs().IBServerOptions().SQLDialect = 3;
  TExcData& exception = model.Add<TExcData>("No stock");
  exception.Message = "it's gone";
  EXPECT_EQ(exception.GetCreateText(), "CREATE EXCEPTION \"No stock\" 'it''s gone'");
  EXPECT_EQ(exception.GetAlterText(), "ALTER EXCEPTION \"No stock\" 'it''s gone'");
  EXPECT_EQ(exception.GetDropText(), "/* Drop: No stock (TExcData) */\r\nDROP EXCEPTION \"No stock\"");
}

TEST(ExceptionSteps, StatementsPerDifference) {
  const struct {
    const char* Label;
    const char* MasterName;
    const char* MasterMessage;
    const char* TargetName;
    const char* TargetMessage;
    // The field shares its name with the function test::Listing. The call in the loop still finds
    // the function, because the field is reached only through c.
    Lines Listing;
  } cases[] = {
      {"same", "E", "m", "E", "m", {}},
      // Names that differ in case are two exceptions, as the server keeps them.
      {"name case only", "E_ONE", "m", "e_one", "m",
       {"7|/* Drop Exception... */", "6|/* Drop: e_one (TExcData) */", "7|", "7|/* Create Exception... */",
        "6|CREATE EXCEPTION E_ONE 'm'", "7|"}},
      {"master only", "E", "o'k", nullptr, nullptr,
       {"7|/* Create Exception... */", "6|CREATE EXCEPTION E 'o''k'", "7|"}},
      {"target only", nullptr, nullptr, "E", "m", {"7|/* Drop Exception... */", "6|/* Drop: E (TExcData) */", "7|"}},
      // Altered in place, never dropped and created.
      {"message changed", "E", "new", "E", "old", {"7|/* Alter Exception... */", "6|ALTER EXCEPTION E 'new'", "7|"}},
  };
  for (const auto& c : cases) {
    QuietComparison comparison;
    // A null name leaves the exception out of that side. The message is read only behind this
    // check, so the null message of such a row is never assigned to a string.
    if (c.MasterName) comparison.MasterModel.Add<TExcData>(c.MasterName).Message = c.MasterMessage;
    if (c.TargetName) comparison.TargetModel.Add<TExcData>(c.TargetName).Message = c.TargetMessage;
    comparison.Comparer.Compare();
    // For a drop the listing shows just the comment that opens the text. In GetDropText the DROP
    // EXCEPTION command follows on a second line, so a wrong command there is caught by
    // ExceptionTexts and not here.
    EXPECT_EQ(Listing(comparison.Exec), c.Listing) << c.Label;
    for (int i = 0; i < comparison.Exec.GetStatementCount(); ++i) {
      // Headers and separators are statements of other kinds, so the object kind is checked on the
      // SQL alone. The "same" row has an empty list and never enters the loop.
      if (comparison.Exec.GetStatement(i)->StatementKind == skStatement) {
        EXPECT_EQ(comparison.Exec.GetStatement(i)->ObjectKind, 5) << c.Label;
      }
    }
  }
}

// A message is a literal of the set the update script is in: the target's
// (UTF8 for a NONE target), or the master's once the database's set changes
// to it. Bytes that are no
// text of that set go as a binary literal.
TEST(ExceptionSteps, MessagesAreLiteralsOfTheScriptSet) {
  // The message is the five bytes 47 72 F6 DF 65, which is text in WIN1252. F6 cannot occur in
  // UTF8, so a UTF8 script carries X'4772F6DF65' while a WIN1252 script carries the bytes in
  // quotes. Equal bytes on both sides give no ALTER, whatever the set.
  const struct {
    const char* MasterSet;
    const char* TargetSet;
    bool CharsetCompare;
    // Null means the target has no such exception, which expects a CREATE; "old" expects an ALTER.
    const char* TargetMessage;
    Lines Listing;
  } cases[] = {
      {"WIN1252", "UTF8", false, nullptr,
       {"10|SET NAMES UTF8", "7|/* Create Exception... */", "6|CREATE EXCEPTION E X'4772F6DF65'", "7|"}},
      {"WIN1252", "WIN1252", false, nullptr,
       {"10|SET NAMES WIN1252", "7|/* Create Exception... */", "6|CREATE EXCEPTION E 'Gr\xF6\xDF" "e'", "7|"}},
      {"WIN1252", "NONE", false, nullptr,
       {"10|SET NAMES UTF8", "7|/* Create Exception... */", "6|CREATE EXCEPTION E X'4772F6DF65'", "7|"}},
      {"UTF8", "UTF8", false, "old",
       {"10|SET NAMES UTF8", "7|/* Alter Exception... */", "6|ALTER EXCEPTION E X'4772F6DF65'", "7|"}},
      {"UTF8", "UTF8", false, "Gr\xF6\xDF" "e", {"10|SET NAMES UTF8"}},
      {"WIN1252", "UTF8", true, "old",
       {"10|SET NAMES UTF8", "6|UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = 'WIN1252'", "11|SET NAMES WIN1252",
        "1|RECONNECT", "7|/* Alter Exception... */", "6|ALTER EXCEPTION E 'Gr\xF6\xDF" "e'", "7|"}},
  };
  for (const auto& c : cases) {
    QuietComparison comparison;
    // With the option on and the sets different, the script first changes the database's set, then
    // its own names, and reconnects. The ALTER after that is already in WIN1252, so the message
    // needs no binary literal.
    comparison.Comparer.IBServerOptions().IBCompareOptions().DbCharsetCompare = c.CharsetCompare;
    comparison.Master.Objs().IBServerOptions().SetDBCharSet(c.MasterSet);
    comparison.Target.Objs().IBServerOptions().SetDBCharSet(c.TargetSet);
    // The literal is split before the e because a hex escape takes every hex digit that follows,
    // and \xDFe would be read as one number.
    comparison.MasterModel.Add<TExcData>("E").Message = "Gr\xF6\xDF" "e";
    if (c.TargetMessage) comparison.TargetModel.Add<TExcData>("E").Message = c.TargetMessage;
    comparison.Comparer.Compare();
    EXPECT_EQ(Listing(comparison.Exec), c.Listing) << c.MasterSet << " " << c.TargetSet;
  }
}

// A name the target's set would give back as another ('~' is the byte
// SJIS_0208 reads as U+203E) is refused, named; a NONE target takes a
// message of any characters over UTF8.
TEST(ExceptionSteps, ANameTheTargetGivesBackAsAnotherIsRefused) {
  for (const char* set : {"SJIS_0208", "NONE"}) {
    SCOPED_TRACE(set);
    QuietComparison comparison;
    comparison.Master.Objs().IBServerOptions().SetDBCharSet("UTF8");
    comparison.Target.Objs().IBServerOptions().SetDBCharSet(set);
    // The string is built to compare the characters; two const char pointers would be compared as
    // addresses.
    if (std::string(set) == "NONE") {
      // Here the tilde is in the message and not in the name, next to a two-byte UTF8 character.
      // Both must arrive unchanged in a quoted literal.
      comparison.MasterModel.Add<TExcData>("E").Message = "a~b\xC3\xA9";
      comparison.Comparer.Compare();
      EXPECT_EQ(Listing(comparison.Exec), (Lines{"10|SET NAMES UTF8", "7|/* Create Exception... */",
                                                 "6|CREATE EXCEPTION E 'a~b\xC3\xA9'", "7|"}));
      continue;
    }
    comparison.MasterModel.Add<TExcData>("E~").Message = "m";
    try {
      comparison.Comparer.Compare();
      // Reached only if Compare returns. Without it the test would pass when nothing is thrown.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), "Character set SJIS_0208 cannot hold the text of E~.");
    }
  }
}

TEST(ExceptionSteps, DescriptionsOnlyWithTheirMember) {
  for (bool described : {false, true}) {
    QuietComparison comparison;
    // The other pass leaves the set alone, so it also shows that descriptions are compared by
    // default. E differs in nothing but its description, so excluding the member must remove it
    // from the script altogether.
    if (!described) comparison.Comparer.CompareObjects.Exclude(coDescription);
    comparison.MasterModel.Add<TExcData>("E").Description = "new";
    comparison.TargetModel.Add<TExcData>("E").Description = "old";
    comparison.MasterModel.Add<TExcData>("N").Description = "fresh";
    comparison.Comparer.Compare();
    // The description of the new N stands inside its create block, before the closing separator,
    // since N has to exist first. The one for E, which is on both sides, comes later without a
    // header. No message was set, hence the empty literal.
    const Lines expected = described ? Lines{"7|/* Create Exception... */", "6|CREATE EXCEPTION N ''",
                                             "13|DESCRIBE EXCEPTION N", "7|", "13|DESCRIBE EXCEPTION E"}
                                     : Lines{"7|/* Create Exception... */", "6|CREATE EXCEPTION N ''", "7|"};
    EXPECT_EQ(Listing(comparison.Exec), expected) << described;
  }
}

TEST(GeneratorTexts, TheDropFollowsTheServer) {
  const struct {
    TIBSQLServerVersionType Version;
    // With 0 the server version alone decides the form of the drop. The row with 12 pairs an old
    // version with a newer structure, and the structure wins.
    int TargetOds;
    // The apostrophe of o'k stays single inside a quoted name and is doubled inside the string
    // literal of the DELETE, so both forms of quoting are covered.
    const char* Drop;
  } cases[] = {
      {st_InterBase_4x, 0, "/* Drop generator: \"o'k\" */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'o''k'"},
      {st_InterBase_6x, 0, "/* Drop generator: \"o'k\" */\r\nDELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'o''k'"},
      {st_FireBird_1x, 0, "DROP GENERATOR \"o'k\""},
      {st_FireBird_15, 0, "DROP GENERATOR \"o'k\""},
      {st_FireBird_3x, 0, "DROP GENERATOR \"o'k\""},
      // A Firebird 3 target refuses the delete whatever the version says.
      {st_InterBase_6x, 12, "DROP GENERATOR \"o'k\""},
  };
  for (const auto& c : cases) {
    TDBStructure structure;
    test::ModelBuilder model(structure);
    TIBServerOptions& options = structure.Objs().IBServerOptions();
    options.SQLDialect = 3;
    options.SQLServerVersion = c.Version;
    options.DatabaseOptions().ODSMajorVersion = c.TargetOds;
    structure.Objs().SetRole(2);
    TGnrData& generator = model.Add<TGnrData>("o'k");
    EXPECT_EQ(generator.GetCreateText(), "CREATE GENERATOR \"o'k\"");
    EXPECT_EQ(generator.GetDropText(), c.Drop) << c.Version;
  }
}

TEST(GeneratorSteps, CreatedEarlyDroppedLateValuesNeverWritten) {
  QuietComparison comparison;
  // The values 5 and 7 appear nowhere in the expected script. A generator's current value is data,
  // and a difference in it must not lead to a statement.
  comparison.MasterModel.Add<TGnrData>("G_NEW").Value = 5;
  comparison.MasterModel.Add<TGnrData>("G").Description = "new";
  comparison.TargetModel.Add<TGnrData>("G").Description = "old";
  comparison.TargetModel.Add<TGnrData>("G_OLD").Value = 7;
  TExcData& exception = comparison.MasterModel.Add<TExcData>("E");
  exception.Message = "m";
  comparison.Comparer.Compare();
  // The order matters: a generator has to exist before anything created later can refer to it, and
  // it goes last, when nothing dropped earlier still uses it.
  EXPECT_EQ(Listing(comparison.Exec),
            (Lines{"7|/* Create generator... */", "6|CREATE GENERATOR G_NEW", "7|", "7|/* Create Exception... */",
                   "6|CREATE EXCEPTION E 'm'", "7|", "13|DESCRIBE GENERATOR G", "7|/* Drop generator... */",
                   "6|DROP GENERATOR G_OLD", "7|"}));
  // Counting from 0, statement 8 is DROP GENERATOR G_OLD, after two blocks of three lines, one
  // description and the drop header.
  EXPECT_EQ(comparison.Exec.GetStatement(8)->Action, 3);
  EXPECT_EQ(comparison.Exec.GetStatement(8)->ObjectKind, 9);
}

// On Firebird 3 a sequence on both sides keeps the value and the start the
// target has: only a step that differs is altered. A new one starts where
// the master's does.
TEST(GeneratorSteps, APairedSequenceIsNeverRestarted) {
  const struct {
    int64_t TargetStart;
    int64_t TargetIncrement;
    Lines Listing;
  } cases[] = {
      {500, 1, {}},
      {0, 1, {}},
      {500, 5, {"6|ALTER SEQUENCE G INCREMENT BY 1"}},
  };
  for (const auto& c : cases) {
    QuietComparison comparison;
    // The version is set on both sides and on the comparer's own options, so that all three agree
    // on Firebird 3.
    for (TDBStructure* side : {&comparison.Master, &comparison.Target})
      side->Objs().IBServerOptions().SQLServerVersion = st_FireBird_3x;
    comparison.Comparer.IBServerOptions().SQLServerVersion = st_FireBird_3x;
    // G keeps its defaults on the master. The last row expects INCREMENT BY 1 against the target's
    // 5, so the default step is 1, while a start of 500 on the target brings no statement.
    comparison.MasterModel.Add<TGnrData>("G");
    comparison.MasterModel.Add<TGnrData>("G_NEW").StartWith = 10;
    TGnrData& target = comparison.TargetModel.Add<TGnrData>("G");
    target.StartWith = c.TargetStart;
    target.Increment = c.TargetIncrement;
    comparison.Comparer.Compare();
    // G_NEW is in every case, so its block always comes first and the lines of the case follow.
    // That also fixes creates before alters.
    Lines expected = {"7|/* Create generator... */", "6|CREATE GENERATOR G_NEW START WITH 10", "7|"};
    expected.insert(expected.end(), c.Listing.begin(), c.Listing.end());
    EXPECT_EQ(Listing(comparison.Exec), expected) << c.TargetStart << " " << c.TargetIncrement;
  }
}

}  // namespace
}  // namespace quaver
