/*
 * Runs whole comparisons over small structures built in memory and checks the statements, error
 * texts and object links that come out. A test fills the master and target models, sets options on
 * the comparer, calls Compare and reads the result with Listing, which gives each statement as a
 * number, a bar and its text. Options and objects carry over from one Compare to the next within a
 * test, while the statement list starts afresh, so the order of steps in a test matters.
 */
#include "DBComparer/comparer.h"

#include <gtest/gtest.h>

#include "DBComparer/extract.h"
#include "DBComparer/sql_exec.h"
#include "platform/ui/message_box.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;

class ComparerFrame : public ::testing::Test, public test::Comparison {
 protected:
  // With a handler set, messages land in Errors; without one they would go to a message box, as
  // the last test shows.
  ComparerFrame() {
    Comparer.OnErrorMessage = [this](TComponent*, const std::string& text) { Errors.push_back(text); };
  }
  std::vector<std::string> Errors;
};

TEST(ComparerGuards, MissingStructuresAreReportedAndNothingIsAdded) {
  TDBComparer comparer;
  TIBSQLExec exec;
  comparer.SetSQLExec(&exec);
  std::vector<std::string> errors;
  comparer.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
  comparer.Compare();
  // Both structures are missing here, yet only the target is named: it is checked first and the
  // check stops there. An empty Name leaves the brackets empty.
  EXPECT_EQ(errors, (std::vector<std::string>{"TDBComparer(): property DBStructureTarget not assigned."}));
  TDBStructure target;
  comparer.SetDBStructureTarget(&target);
  comparer.Name = "Cmp";
  comparer.Compare();
  EXPECT_EQ(errors.back(), "TDBComparer(Cmp): property DBStructureMaster not assigned.");
  // The guard comes before the header is written, so a refused comparison leaves the list empty.
  EXPECT_EQ(exec.GetStatementCount(), 0);
}

TEST_F(ComparerFrame, TwoEmptyStructuresGiveTheHeaderOnly) {
  TObjs& target = Target.Objs();
  target.ConnectionOptions().DatabaseName = "/db/t.fdb";
  target.IBServerOptions().SetDBCharSet("UTF8");
  target.IBServerOptions().DatabaseOptions().ODSMajorVersion = 12;
  target.IBServerOptions().DatabaseOptions().SQLDialect = 3;
  target.IBServerOptions().DatabaseOptions().PageSize = 8192;
  std::vector<std::string> log;
  Comparer.OnLogNextLine = [&](TComponent*, const std::string& text) { log.push_back(text); };
  Comparer.Compare();
  const std::vector<std::string> listing = Listing(Exec);
  // This must be an ASSERT, since the lines below index the list and would read past the end of a
  // shorter one.
  ASSERT_EQ(listing.size(), 5u) << ::testing::PrintToString(listing);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the comment line is left open. The minor ODS version was never set and shows as 0.
  EXPECT_EQ(listing[0].rfind("7|/* SQLDialect: 3. ODS: 12.0.", 0), 0u);
  EXPECT_EQ(listing[1], "10|SET NAMES UTF8");
  EXPECT_EQ(listing[2], "12|SET SQL DIALECT 3");
  EXPECT_EQ(listing[3], "0|CONNECT '/db/t.fdb' USER 'SYSDBA' PASSWORD 'plumtoast'");
  EXPECT_EQ(listing[4], "3|SET AUTODDL ON");
  EXPECT_EQ(log, (std::vector<std::string>{"Comparing databases..."}));
  EXPECT_TRUE(Errors.empty());
  // The list took the target's options.
  EXPECT_EQ(Exec.ConnectionOptions().DatabaseName, "/db/t.fdb");
  EXPECT_EQ(Master.Objs().SQLExec, &Exec);
}

// No character set or database name is set, so SET NAMES and CONNECT are left out of the header.
// What remains is the dialect line, written for dialect 3 but not for 1 or 2, and the AUTODDL
// line, written when GenerateCOMMIT is off.
TEST_F(ComparerFrame, HeaderFollowsDialectAndCommitOption) {
  const struct {
    int Dialect;
    bool GenerateCOMMIT;
    std::vector<std::string> Listing;
  } cases[] = {
      {3, false, {"12|SET SQL DIALECT 3", "3|SET AUTODDL ON"}},
      {3, true, {"12|SET SQL DIALECT 3"}},
      {2, false, {"3|SET AUTODDL ON"}},
      {1, false, {"3|SET AUTODDL ON"}},
  };
  for (const auto& c : cases) {
    Target.Objs().IBServerOptions().SQLDialect = c.Dialect;
    Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = c.GenerateCOMMIT;
    // The same list is filled for each case. If Compare did not empty it first, the second case
    // would show three lines, the two of the first case and its own one.
    Comparer.Compare();
    EXPECT_EQ(Listing(Exec), c.Listing) << c.Dialect << " " << c.GenerateCOMMIT;
  }
}

// Pairing does not depend on the kinds chosen for comparison: tables and views are excluded here,
// and their Peer and Processed are still set.
TEST_F(ComparerFrame, PairsNamesAsTheServerKeepsThemAndSetsProcessedFlags) {
  // The flags as the preparation leaves them.
  Comparer.CompareObjects.Exclude(coTable);
  Comparer.CompareObjects.Exclude(coView);
  TTblData& masterTable = MasterModel.Add<TTblData>("Orders");
  TFldData& masterColumn = MasterModel.Column(masterTable, "total");
  TFldData& newColumn = MasterModel.Column(masterTable, "NEW_ONE");
  TDbObj& newView = MasterModel.Add<TViwData>("V_NEW");
  TTblData& targetTable = TargetModel.Add<TTblData>("Orders");
  TFldData& targetColumn = TargetModel.Column(targetTable, "total");
  // Names that differ only in case are objects of their own.
  TFldData& upperColumn = TargetModel.Column(targetTable, "TOTAL");
  TTblData& upperTable = TargetModel.Add<TTblData>("ORDERS");
  TDbObj& oldView = TargetModel.Add<TViwData>("V_OLD");
  Comparer.Compare();
  EXPECT_EQ(masterTable.Peer, &targetTable);
  EXPECT_EQ(targetTable.Peer, &masterTable);
  EXPECT_EQ(masterColumn.Peer, &targetColumn);
  EXPECT_EQ(newColumn.Peer, nullptr);
  EXPECT_EQ(upperColumn.Peer, nullptr);
  EXPECT_EQ(upperTable.Peer, nullptr);
  EXPECT_TRUE(masterTable.Processed);
  EXPECT_TRUE(masterColumn.Processed);
  // On the master's side an object without a counterpart stays unprocessed.
  EXPECT_FALSE(newColumn.Processed);
  EXPECT_FALSE(newView.Processed);
  // On the target's side it is the other way round: V_OLD has no counterpart and is marked
  // processed.
  EXPECT_TRUE(oldView.Processed);
  // Role 1 is the master and 2 the target, and from each container the other can be reached.
  EXPECT_EQ(Master.Objs().Role, 1);
  EXPECT_EQ(Target.Objs().Role, 2);
  EXPECT_EQ(Master.Objs().GetTargetObjs(), &Target.Objs());
  EXPECT_EQ(Target.Objs().GetMasterObjs(), &Master.Objs());

  // A counterpart that is gone leaves no stale peer behind.
  Target.Clear();
  // Clearing the target frees targetTable while masterTable lives on, so Compare has to reset the
  // old Peer, which would otherwise point to freed memory.
  Comparer.Compare();
  EXPECT_EQ(masterTable.Peer, nullptr);
  EXPECT_FALSE(masterTable.Processed);
}

// Compare evens out the spelling of the clause in the stored bodies themselves, so the test reads
// the bodies instead of the listing. Which side is rewritten is left open.
TEST_F(ComparerFrame, CheckOptionCaseAloneNeverMakesViewsDiffer) {
  TDbObj& master = MasterModel.Add<TViwData>("V");
  master.Body = "SELECT A FROM T with check option";
  TDbObj& target = TargetModel.Add<TViwData>("V");
  target.Body = "SELECT A FROM T WITH CHECK OPTION";
  Comparer.Compare();
  EXPECT_EQ(target.Body, master.Body);
}

// One fixture goes through three server settings, and each part builds on the options left by the
// one before. The step changes the database's character set, then sets the connection's and
// reconnects so that the new set takes hold.
TEST_F(ComparerFrame, CharsetStepByServerVersion) {
  Master.Objs().IBServerOptions().SetDBCharSet("WIN1252");
  Target.Objs().IBServerOptions().SetDBCharSet("UTF8");
  Comparer.IBServerOptions().IBCompareOptions().DbCharsetCompare = true;
  Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
  Comparer.Compare();
  std::vector<std::string> listing = Listing(Exec);
  // The two lines skipped are the header: SET NAMES for the target's old set and the dialect.
  // GenerateCOMMIT keeps the AUTODDL line out, so the offset of 2 holds.
  EXPECT_EQ(std::vector<std::string>(listing.begin() + 2, listing.end()),
            (std::vector<std::string>{"6|UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = 'WIN1252'",
                                      "11|SET NAMES WIN1252", "1|RECONNECT"}));

  Comparer.IBServerOptions().SQLServerVersion = st_FireBird_3x;
  // An empty set name is written as NONE, both in the ALTER DATABASE statement and in SET NAMES.
  Master.Objs().IBServerOptions().SetDBCharSet("");
  Comparer.Compare();
  listing = Listing(Exec);
  EXPECT_EQ(std::vector<std::string>(listing.begin() + 2, listing.end()),
            (std::vector<std::string>{"6|ALTER DATABASE SET DEFAULT CHARACTER SET NONE", "11|SET NAMES NONE",
                                      "1|RECONNECT"}));

  Comparer.IBServerOptions().SQLServerVersion = st_FireBird_15;
  // Without RECONNECT the step writes a full CONNECT, which needs the database name set on the
  // next line.
  Comparer.IBServerOptions().IBCompareOptions().UseRECONNECT = false;
  Target.Objs().ConnectionOptions().DatabaseName = "/db/t.fdb";
  Target.Objs().IBServerOptions().DatabaseOptions().ODSMajorVersion = 12;
  Comparer.Compare();
  listing = Listing(Exec);
  EXPECT_EQ(listing.back(), "0|CONNECT '/db/t.fdb' USER 'SYSDBA' PASSWORD 'plumtoast'");
  // The step ends the list with three lines, ALTER DATABASE, SET NAMES and CONNECT, so the first
  // of them is third from the end.
  EXPECT_EQ(listing[listing.size() - 3], "6|ALTER DATABASE SET DEFAULT CHARACTER SET NONE");

  // Equal sets, or the option off: nothing.
  Comparer.IBServerOptions().IBCompareOptions().DbCharsetCompare = false;
  Comparer.Compare();
  // The header ends with the same CONNECT text as the step did, so the last line alone proves
  // little; the count of four shows that the step added nothing.
  EXPECT_EQ(Listing(Exec).back(), "0|CONNECT '/db/t.fdb' USER 'SYSDBA' PASSWORD 'plumtoast'");
  EXPECT_EQ(Listing(Exec).size(), 4u);  // comment, SET NAMES, dialect, CONNECT
}

TEST_F(ComparerFrame, StepGates) {
  // Finds a step by its Number, not by its place in the table. A number that is not in the table
  // gives false, the same answer as a closed step.
  auto open = [&](int number) {
    for (const auto& step : TDBComparer::CompareSteps())
      if (step.Number == number) return Comparer.StepOpen(step);
    return false;
  };
  // A step added to the table or taken from it changes this count.
  EXPECT_EQ(TDBComparer::CompareSteps().size(), 45u);
  // The set holds one bit for each kind. Object grants alone do not open step 44; it opens once
  // user grants are in the set.
  Comparer.CompareObjects = TCmpObjSetType(1u << coObjGrant);
  EXPECT_FALSE(open(44));
  EXPECT_TRUE(open(2));
  EXPECT_FALSE(open(5));  // another database type
  Comparer.CompareObjects.Include(coUserGrant);
  EXPECT_TRUE(open(44));
  EXPECT_FALSE(open(6));
  Comparer.CompareObjects.Include(coCheck);
  EXPECT_TRUE(open(6));
  EXPECT_TRUE(open(30));
}

TEST_F(ComparerFrame, TheComparerForgetsFreedPartners) {
  {
    TDBStructure master;
    Comparer.SetDBStructureMaster(&master);
    // The two containers are linked as soon as the master is set, before any Compare.
    EXPECT_EQ(Target.Objs().PeerObjs, &master.Objs());
  }
  // The master went out of scope at the brace above. The comparer has to drop its pointer then, or
  // the next Compare would read a freed structure.
  EXPECT_EQ(Comparer.DBStructureMaster(), nullptr);
  {
    TIBSQLExec exec;
    Comparer.SetSQLExec(&exec);
  }
  EXPECT_EQ(Comparer.SQLExec(), nullptr);
  // The temporary master took the place of the fixture's, so that one is set again. The statement
  // list is left null on purpose for the next call.
  Comparer.SetDBStructureMaster(&Master);
  Comparer.Compare();  // makes a list of its own
  ASSERT_NE(Comparer.SQLExec(), nullptr);
  EXPECT_EQ(Comparer.SQLExec()->DatabaseType, dbAbstract);
  EXPECT_EQ(Listing(*Comparer.SQLExec()), (std::vector<std::string>{"12|SET SQL DIALECT 3", "3|SET AUTODDL ON"}));
}

TEST_F(ComparerFrame, StructuresWithAReaderSetTheDatabaseType) {
  TDBComparer comparer;
  TCustomExtract extractor;
  extractor.DatabaseType = dbInterBase;
  extractor.ShowFullLog = true;
  extractor.SetDBStructure(&Master);
  // The flag is set before the structure is attached, so it has to be passed on to the reader when
  // the master is set. The reader's own value, true, gives way to it, while the database type goes
  // the other way, from reader to comparer.
  comparer.SetShowFullLog(false);
  comparer.SetDBStructureMaster(&Master);
  EXPECT_EQ(comparer.DatabaseType, dbInterBase);
  EXPECT_FALSE(extractor.ShowFullLog);
}

TEST_F(ComparerFrame, ErrorsWithoutAHandlerGoToAMessageBox) {
  TDBComparer comparer;
  std::vector<std::string> boxes;
  // Takes the place of the real message box, which would hold up the test until someone answered
  // it. A local comparer is used because the fixture's already has a handler.
  MessageBoxHandlerGuard guard([&](const std::string& text, const std::string&, uint32_t) {
    boxes.push_back(text);
    return IDOK;
  });
  comparer.Compare();
  EXPECT_EQ(boxes, (std::vector<std::string>{"TDBComparer(): property DBStructureTarget not assigned."}));
}

}  // namespace
}  // namespace quaver
