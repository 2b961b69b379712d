/*
 * Checks which statements the objects of a schema add when their create or drop step is called
 * directly, and in what order. A test fills the master and target structures, links users to what
 * they use with AddDepend, and calls Prepare to pair both sides and empty the list. It then calls
 * AddCreateStatements or AddDropStatements on single objects and compares the list as a whole. The
 * Processed and Emptied marks on the objects carry state between those calls. The last test takes
 * its statements from Compare itself instead.
 */
#include <gtest/gtest.h>

#include "DBComparer/comparer.h"
#include "DBComparer/sql_exec.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

// Kinds with the CREATE and ALTER texts their own files give, reduced to
// what shows the order.
struct Table : TTblData {
  using TTblData::TTblData;
  std::string GetCreateText() override {
    // The "(plain)" mark makes the flag visible in a listing: it shows whether OmitComputed was
    // set at the moment the text was built, even though the flag is cleared again afterwards.
    return std::string(OmitComputed ? "CREATE TABLE (plain) " : "CREATE TABLE ") + GetQuotedName();
  }
  std::string GetDropText() override { return "DROP TABLE " + GetQuotedName(); }
};
struct View : TViwData {
  using TViwData::TViwData;
  std::string GetCreateText() override { return "CREATE VIEW " + GetQuotedName(); }
  std::string GetDropText() override { return "DROP VIEW " + GetQuotedName(); }
};
struct Procedure : TPrcData {
  using TPrcData::TPrcData;
  std::string GetCreateText() override { return "CREATE PROCEDURE " + GetQuotedName(); }
  std::string GetCreateEmptyText() override { return "CREATE PROCEDURE " + GetQuotedName() + EmptyBodyText(); }
  // Body follows the name with no separator, so the bodies set in the tests begin with a space.
  std::string GetAlterText() override { return "ALTER PROCEDURE " + GetQuotedName() + Body; }
  std::string GetDropText() override { return "DROP PROCEDURE " + GetQuotedName(); }
};

// The statements as "action|first line".
std::vector<std::string> Listing(const TCustomSQLExec& exec) {
  std::vector<std::string> lines;
  // Takes Lines[0] of each statement, so a statement must hold at least one line. Further lines
  // stay out of the listing and have to be checked on their own, as is done for DROP EXCEPTION.
  for (int i = 0; i < exec.GetStatementCount(); ++i)
    lines.push_back(std::to_string(exec.GetStatement(i)->Action) + "|" + exec.GetStatement(i)->Lines[0]);
  return lines;
}

class Ordering : public ::testing::Test, public test::Comparison {
 protected:
  Ordering() {
    Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
    Target.Objs().IBServerOptions().SQLDialect = 1;  // no header statements
    // Objects are created and dropped by the tests alone.
    for (TCmpObjType kind : {coTable, coView, coProcedure, coTrigger, coFunction, coException, coGenerator})
      Comparer.CompareObjects.Exclude(kind);
  }
  // Pairs the structures and empties the list.
  void Prepare() {
    // Compare runs in full just to pair the two sides; Clear then throws away what it wrote, so a
    // list holds only what the test's own calls add. Objects and dependencies must be in place
    // before this call.
    Comparer.Compare();
    Exec.Clear();
  }
  template <class T>
  T& AddTo(TDBStructure& structure, const std::string& name) {
    auto obj = std::make_unique<T>(&structure.Objs());
    obj->Name = name;
    // The reference is taken before the move because obj is null afterwards. It points at the
    // object itself, which stays where it is while its ownership passes to the structure.
    T& added = *obj;
    structure.Objs().AddObject(std::move(obj));
    return added;
  }
  // The name of the table is copied into RelationName here, so the table must have its name
  // already. An empty computed text gives a plain column; any other text becomes the expression
  // after COMPUTED BY.
  TFldData& AddColumn(TTblData& table, const std::string& name, const std::string& computed = "") {
    auto column = std::make_unique<TFldData>(table.Objs);
    column->Name = name;
    column->Owner = &table;
    column->RelationName = table.Name;
    column->Body = computed;
    return table.Columns.Add(std::move(column));
  }
};

// The first call sets Processed, and the second sees it and adds nothing. The one view therefore
// gives two statements, its comment line and its CREATE, and not four.
TEST_F(Ordering, AProcessedMasterObjectIsNotCreatedAgain) {
  View& view = AddTo<View>(Master, "V");
  Prepare();
  view.AddCreateStatements();
  view.AddCreateStatements();
  EXPECT_EQ(Listing(Exec),
            (std::vector<std::string>{"10|/* Create view: V (ViwData.CreateDependDef) */", "1|CREATE VIEW V"}));
  EXPECT_TRUE(view.Processed);
}

// V2 reads V1 and T, and V1 reads T. Asking for V2 first leads to V1 and from there to T, which
// gives the order T, V1, V2. T is reached by two paths yet created once, and the later call for V1
// adds nothing.
TEST_F(Ordering, PrerequisitesAreCreatedFirstOnce) {
  Table& table = AddTo<Table>(Master, "T");
  View& first = AddTo<View>(Master, "V1");
  View& second = AddTo<View>(Master, "V2");
  Master.Objs().AddDepend(&first, &table, "", 0, 0);
  Master.Objs().AddDepend(&second, &first, "", 0, 0);
  Master.Objs().AddDepend(&second, &table, "", 0, 0);
  Prepare();
  second.AddCreateStatements();
  first.AddCreateStatements();
  EXPECT_EQ(Listing(Exec),
            (std::vector<std::string>{"1|CREATE TABLE T", "10|", "10|/* Create view: V1 (ViwData.CreateDependDef) */",
                                      "1|CREATE VIEW V1", "10|/* Create view: V2 (ViwData.CreateDependDef) */",
                                      "1|CREATE VIEW V2"}));
}

// A computed column that reads another table creates that table without its
// computed columns, unless it reads one of them; never its own table.
TEST_F(Ordering, AComputedColumnCreatesTheTableItReadsWithoutComputedColumns) {
  Table& own = AddTo<Table>(Master, "T");
  Table& other = AddTo<Table>(Master, "T2");
  // X gives T2 a computed column that can be left out; without it the two forms of CREATE TABLE
  // would have no reason to differ.
  TFldData& computed = AddColumn(other, "X", "Y * 2");
  TFldData& reader = AddColumn(own, "C", "(SELECT MAX(Y) FROM T2)");
  TFldData& readsComputed = AddColumn(own, "D", "(SELECT MAX(X) FROM T2)");
  // Both columns depend on their own table as well as on T2. The step must pass over T, since the
  // column is added to T by ALTER TABLE.
  for (TFldData* column : {&reader, &readsComputed}) {
    Master.Objs().AddDepend(column, &own, "", 0, 0);
    Master.Objs().AddDepend(column, &other, "", 0, 0);
  }
  // Only D reads the computed X, so only D needs T2 in its full form.
  Master.Objs().AddDepend(&readsComputed, &computed, "", 0, 0);
  Prepare();
  reader.AddCreateStatements();
  EXPECT_EQ(Listing(Exec), (std::vector<std::string>{"1|CREATE TABLE (plain) T2", "10|",
                                                     "1|ALTER TABLE T ADD C COMPUTED BY (SELECT MAX(Y) FROM T2)"}));
  EXPECT_FALSE(other.OmitComputed);

  // Pairing again begins a new run, in which T2 is created once more although the first half
  // created it already. This time its text lacks the "(plain)" mark.
  Prepare();
  readsComputed.AddCreateStatements();
  EXPECT_EQ(Listing(Exec).front(), "1|CREATE TABLE T2");
  EXPECT_FALSE(own.Processed);
}

TEST_F(Ordering, AMissingProcedureIsCreatedEmptyFirst) {
  Procedure& procedure = AddTo<Procedure>(Master, "P");
  // The output parameter decides the empty body: with one it is SUSPEND, without one it would be
  // EXIT.
  MasterModel.Output(procedure, "R");
  View& view = AddTo<View>(Master, "V");
  Master.Objs().AddDepend(&view, &procedure, "", 0, 0);
  Prepare();
  view.AddCreateStatements();
  EXPECT_EQ(Listing(Exec), (std::vector<std::string>{"6|CREATE PROCEDURE P BEGIN SUSPEND; END",
                                                     "10|/* Create view: V (ViwData.CreateDependDef) */",
                                                     "1|CREATE VIEW V"}));
  // The view needs just the procedure's name and parameters, so the shell is enough here. Emptied
  // records that the real body is still owed.
  EXPECT_TRUE(procedure.Emptied);
  EXPECT_EQ(Exec.GetStatement(0)->StatementKind, skProcedure);
}

// T and G stand on both sides, so their drop calls add nothing. GONE exists in the target alone
// and is the one object dropped; its Processed mark stays false even so.
TEST_F(Ordering, ATableOrGeneratorTheMasterHoldsIsNeverDropped) {
  AddTo<Table>(Master, "T");
  MasterModel.Add<TGnrData>("G");
  Table& table = AddTo<Table>(Target, "T");
  TGnrData& generator = TargetModel.Add<TGnrData>("G");
  Table& gone = AddTo<Table>(Target, "GONE");
  Prepare();
  table.AddDropStatements();
  generator.AddDropStatements();
  gone.AddDropStatements();
  EXPECT_EQ(Listing(Exec), (std::vector<std::string>{"3|DROP TABLE GONE"}));
  EXPECT_FALSE(gone.Processed);
}

// E is used by the view V and the procedures P and P2. Before E can go, V is dropped and P gets an
// empty body. P2 gives no statement because its body is empty already, and T is left alone because
// it does not use E.
TEST_F(Ordering, DroppingClearsViewsAndEmptiesProcedureBodiesFirst) {
  View& masterView = AddTo<View>(Master, "V");
  Table& table = AddTo<Table>(Target, "T");
  View& view = AddTo<View>(Target, "V");
  Procedure& procedure = AddTo<Procedure>(Target, "P");
  TargetModel.Output(procedure, "R");
  procedure.Body = " BEGIN FOR SELECT 1 FROM T INTO :R DO SUSPEND; END";
  Procedure& emptyAlready = AddTo<Procedure>(Target, "P2");
  emptyAlready.Body = " BEGIN EXIT; END";
  TDbObj& exception = TargetModel.Add<TExcData>("E");
  // The list type is spelled out because pointers to different classes do not deduce to one common
  // element type.
  for (TDbObj* user : std::initializer_list<TDbObj*>{&view, &procedure, &emptyAlready})
    Target.Objs().AddDepend(user, &exception, "", 0, 0);
  Target.Objs().AddDepend(&view, &table, "", 0, 0);
  Prepare();
  // V is paired with its target counterpart, which leaves it marked as done. Dropping that
  // counterpart has to take the mark back, or the view would be missing at the end.
  EXPECT_TRUE(masterView.Processed);
  exception.AddDropStatements();
  EXPECT_EQ(Listing(Exec), (std::vector<std::string>{"3|DROP VIEW V",
                                                     "4|ALTER PROCEDURE P BEGIN SUSPEND; END",
                                                     "3|/* Drop: E (TExcData) */"}));
  EXPECT_EQ(Exec.GetStatement(2)->Lines[1], "DROP EXCEPTION E");
  EXPECT_FALSE(masterView.Processed);  // created again later
}

TEST_F(Ordering, DropTextsAndUnnamedConstraints) {
  // The name holds the characters that end a comment. In the comment line they are split by a
  // space, which keeps the rest of the line inside the comment; the quoted name in the statement
  // stays exact.
  TDbObj& exception = TargetModel.Add<TExcData>("it*/s");
  TCtrData& check = TargetModel.Add<TCtrData>("");
  check.SetConstraintType(TCtrData::ctCheck);
  // With an empty Name, SecondName stands in, both as the statement's ObjectName and in the DROP
  // CONSTRAINT text.
  check.SecondName = "INTEG_7";
  check.Body = "(A > 0)";
  check.TableName = "T";
  // Overrides the fixture's dialect 1: names are now quoted, and a header statement comes first,
  // so the constraint's drop is at index 1.
  Target.Objs().IBServerOptions().SQLDialect = 3;
  Comparer.Compare();  // the constraint step drops the target-only check
  EXPECT_EQ(exception.GetDropText(), "/* Drop: it* /s (TExcData) */\r\nDROP EXCEPTION \"it*/s\"");
  ASSERT_EQ(Exec.GetStatementCount(), 2);  // after SET SQL DIALECT 3
  EXPECT_EQ(Exec.GetStatement(1)->ObjectName, "INTEG_7");
  EXPECT_EQ(Exec.GetStatement(1)->ObjectKind, 18);
  EXPECT_EQ(Exec.GetStatement(1)->Lines[0], "ALTER TABLE T DROP CONSTRAINT INTEG_7");
  // With no owner there are no options or list to reach, so each getter has to give a neutral
  // answer: the name unquoted, an empty set, a null list.
  TDbObj plain(nullptr);
  EXPECT_EQ(plain.QuoteName("lower"), "lower");
  EXPECT_EQ(plain.GetDatabaseType(), dbAbstract);
  EXPECT_EQ(plain.GetCompareObjects(), TCmpObjSetType());
  EXPECT_EQ(plain.GetSQLExec(), nullptr);
  plain.AddCreateStatements();  // no owner: nothing to add to, no crash
  EXPECT_EQ(plain.GetFullName(), "");
}

}  // namespace
}  // namespace quaver
