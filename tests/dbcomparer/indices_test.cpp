/*
 * Checks how index differences between a master and a target model turn into SQL that makes the
 * target match the master. The tests cover the text of a single index, then the statement list for
 * each kind of difference, and last the effect of such a list on a real database. An
 * IndexComparison holds both models and the comparer: the indexes go into the models first,
 * Compare() then fills Exec, and the tests read or run that list.
 */
#include <gtest/gtest.h>

#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;

// The cases fill this by position, so the order of the fields matters: {{"B"}, false, true} is an
// inactive unique index on B.
struct IndexDef {
  std::vector<std::string> Columns;
  bool Active = true;
  bool Unique = false;
};

// Puts the index on table T and returns a reference to it, so a caller can still set what IndexDef
// lacks, such as the description.
TIdxData& AddIndex(test::ModelBuilder& model, const std::string& name, const IndexDef& def) {
  TIdxData& index = model.Add<TIdxData>(name);
  index.TableName = "T";
  index.Active = def.Active;
  index.Unique = def.Unique;
  for (const std::string& column : def.Columns) index.AddColumn(column);
  return index;
}

// A comparison whose header is empty: dialect 1, COMMIT statements.
struct IndexComparison : test::Comparison {
  IndexComparison() {
    Target.Objs().IBServerOptions().SQLDialect = 1;
    Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
  }
};

TEST(IndexTexts, CreateAndDropTexts) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  TIdxData& index = model.Add<TIdxData>("IDX_A");
  index.TableName = "T";
  index.Unique = true;
  index.Descending = true;
  index.AddColumn("A");
  // The lower-case name must be quoted in the text, since an unquoted b would be read as B.
  index.AddColumn("b");
  EXPECT_EQ(index.GetCreateText(), "CREATE UNIQUE DESC INDEX IDX_A ON T(A, \"b\")");
  // AddColumn appends, so the old columns have to go before A is added again with its own
  // descending order.
  index.ClearColumns();
  index.AddColumn("A", true);
  index.Unique = index.Descending = false;
  EXPECT_EQ(index.GetCreateText(), "CREATE INDEX IDX_A ON T(A DESC)");
  // A body takes the place of the column list: the column A is still there but no longer appears
  // in the text.
  index.Body = "(UPPER(A))";
  EXPECT_EQ(index.GetCreateText(), "CREATE INDEX IDX_A ON T COMPUTED BY(UPPER(A))");
  EXPECT_EQ(index.GetDropText(), "/* Drop: IDX_A (TIdxData) */\r\nDROP INDEX IDX_A");
}

TEST(IndexSteps, StatementsPerDifference) {
  const std::string alter = "7|/* Alter index (Drop, Create)... */";
  // An empty optional means that this side lacks the index. A mere change of activity needs one
  // ALTER INDEX, while other changes drop and create the index again after a RECONNECT. CREATE
  // INDEX makes an active index, so an inactive one needs a second statement. The listing shows
  // the first line of an entry, which for a drop is its comment.
  const struct {
    const char* Label;
    std::optional<IndexDef> Master, Target;
    std::vector<std::string> Listing;
  } cases[] = {
      {"same", IndexDef{{"A"}}, IndexDef{{"A"}}, {}},
      {"made inactive", IndexDef{{"A"}, false}, IndexDef{{"A"}}, {alter, "6|ALTER INDEX X INACTIVE", "7|"}},
      {"made active", IndexDef{{"A"}}, IndexDef{{"A"}, false}, {alter, "6|ALTER INDEX X ACTIVE", "7|"}},
      {"new", IndexDef{{"A"}}, std::nullopt, {"7|/* Create index... */", "6|CREATE INDEX X ON T(A)", "7|"}},
      {"new inactive", IndexDef{{"A"}, false}, std::nullopt,
       {"7|/* Create index... */", "6|CREATE INDEX X ON T(A)", "6|ALTER INDEX X INACTIVE", "7|"}},
      {"gone", std::nullopt, IndexDef{{"A"}},
       {"7|/* Drop Index... */", "1|RECONNECT", "6|/* Drop: X (TIdxData) */", "7|"}},
      {"columns changed", IndexDef{{"A", "B"}}, IndexDef{{"A"}},
       {alter, "1|RECONNECT", "6|/* Drop: X (TIdxData) */", "6|CREATE INDEX X ON T(A, B)", "7|"}},
      {"changed and inactive", IndexDef{{"B"}, false, true}, IndexDef{{"B"}},
       {alter, "1|RECONNECT", "6|/* Drop: X (TIdxData) */", "6|CREATE UNIQUE INDEX X ON T(B)",
        "6|ALTER INDEX X INACTIVE", "7|"}},
  };
  for (const auto& c : cases) {
    IndexComparison comparison;
    if (c.Master) AddIndex(comparison.MasterModel, "X", *c.Master);
    if (c.Target) AddIndex(comparison.TargetModel, "X", *c.Target);
    comparison.Comparer.Compare();
    EXPECT_EQ(Listing(comparison.Exec), c.Listing) << c.Label;
  }
}

// X differs only in its description, so it gets a COMMENT and no new index, while Y is missing
// from the target and is created.
TEST(IndexSteps, GatedByCoIndexAndDescribed) {
  IndexComparison comparison;
  AddIndex(comparison.MasterModel, "X", {{"A"}}).Description = "new";
  AddIndex(comparison.TargetModel, "X", {{"A"}}).Description = "old";
  AddIndex(comparison.MasterModel, "Y", {{"B"}});
  comparison.Master.Objs().IBServerOptions().IBCompareOptions().UpdateDescriptionMode = udComment;
  comparison.Comparer.IBServerOptions().IBCompareOptions().UpdateDescriptionMode = udComment;
  comparison.Comparer.Compare();
  std::vector<std::string> listing = Listing(comparison.Exec);
  EXPECT_EQ(listing, (std::vector<std::string>{"7|/* Create index... */", "6|CREATE INDEX Y ON T(B)", "7|",
                                               "13|COMMENT ON INDEX X IS"}));
  // With indexes excluded, a second Compare() on the same models must leave an empty list: neither
  // the earlier statements nor the description comment remain.
  comparison.Comparer.CompareObjects.Exclude(coIndex);
  comparison.Comparer.Compare();
  EXPECT_TRUE(Listing(comparison.Exec).empty());
}

class IndicesOnEngine : public test::FbFixture {
 protected:
  // Runs the DDL statements of the list in order, each committed.
  void Run(const TCustomSQLExec& exec) {
    for (int i = 0; i < exec.GetStatementCount(); ++i)
      if (exec.GetStatement(i)->StatementKind == skStatement) ExecSQL(exec.GetStatement(i)->Lines.Text());
  }
  // Gives inactive flag, unique flag and column count, so "1 1 2" is an inactive unique index on
  // two columns. Without COALESCE a null flag would make the whole text null.
  std::string IndexState(const std::string& name) {
    return QueryValue("SELECT COALESCE(RDB$INDEX_INACTIVE, 0) || ' ' || COALESCE(RDB$UNIQUE_FLAG, 0) || ' ' || "
                      "RDB$SEGMENT_COUNT FROM RDB$INDICES WHERE RDB$INDEX_NAME = '" + name + "'");
  }
};

// The target model is filled by hand and must mirror the indexes just created on the engine, or
// the generated statements would not fit the database.
TEST_F(IndicesOnEngine, TheTargetEndsAsTheMaster) {
  ExecSQL("CREATE TABLE T (A INTEGER, B INTEGER)");
  ExecSQL("CREATE INDEX I_SAME ON T(A)");
  ExecSQL("CREATE INDEX I_OFF ON T(A, B)");
  ExecSQL("CREATE INDEX I_CHANGED ON T(A)");
  ExecSQL("CREATE INDEX I_GONE ON T(B)");
  IndexComparison comparison;
  for (test::ModelBuilder* model : {&comparison.MasterModel, &comparison.TargetModel})
    model->Add<TTblData>("T");
  AddIndex(comparison.TargetModel, "I_SAME", {{"A"}});
  AddIndex(comparison.TargetModel, "I_OFF", {{"A", "B"}});
  AddIndex(comparison.TargetModel, "I_CHANGED", {{"A"}});
  AddIndex(comparison.TargetModel, "I_GONE", {{"B"}});
  AddIndex(comparison.MasterModel, "I_SAME", {{"A"}});
  AddIndex(comparison.MasterModel, "I_OFF", {{"A", "B"}, false});
  AddIndex(comparison.MasterModel, "I_CHANGED", {{"B", "A"}, false, true});
  AddIndex(comparison.MasterModel, "I_NEW", {{"B"}, false});
  comparison.Comparer.Compare();
  Run(comparison.Exec);
  EXPECT_EQ(IndexState("I_SAME"), "0 0 1");
  EXPECT_EQ(IndexState("I_OFF"), "1 0 2");
  EXPECT_EQ(IndexState("I_CHANGED"), "1 1 2");
  EXPECT_EQ(IndexState("I_NEW"), "1 0 1");
  // The dropped index has no row left, which reads as an empty string.
  EXPECT_EQ(IndexState("I_GONE"), "");
}

}  // namespace
}  // namespace quaver
