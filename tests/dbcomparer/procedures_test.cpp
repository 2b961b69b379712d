/*
 * Checks the texts of stored procedures and the order in which a full comparison changes them. The
 * first test asks a procedure for its texts directly; the others fill a master and a target model,
 * run Compare and read the statement list through Actions. The idea behind the order is that a
 * body may call a procedure that is not yet in its final form. Bodies in the way are therefore
 * emptied first, parameters change next, and the real bodies follow at the end.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/rtl/exceptions.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Actions;
using test::QuietComparison;
using Lines = std::vector<std::string>;

// Each parameter starts as INTEGER, and a test that needs another type changes it afterwards.
// Whether there are outputs matters beyond the header, since it selects the empty body: SUSPEND
// with outputs, EXIT without.
TPrcData& AddProcedure(test::ModelBuilder& model, const std::string& name, const std::string& body,
                       std::initializer_list<const char*> inputs, std::initializer_list<const char*> outputs) {
  TPrcData& procedure = model.Add<TPrcData>(name);
  procedure.Body = body;
  for (const char* input : inputs) model.Input(procedure, input).DataType = dtInteger;
  for (const char* output : outputs) model.Output(procedure, output).DataType = dtInteger;
  return procedure;
}

TEST(ProcedureTexts, CreateAlterAndEmptyForms) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  TPrcData& procedure = AddProcedure(model, "GET_TOTAL", "BEGIN SUSPEND; END", {"ID"}, {"TOTAL"});
  // Find gives a pointer that is dereferenced at once, so the name must match a parameter added
  // above.
  TFldData& total = *procedure.OutputParams.Find("TOTAL");
  total.DataType = dtNumeric;
  total.Precision = 15;
  total.Scale = 2;
  EXPECT_EQ(procedure.GetCreateText(),
            "CREATE PROCEDURE GET_TOTAL(ID INTEGER)\r\n RETURNS(TOTAL NUMERIC(15,2))\r\n AS\r\nBEGIN SUSPEND; END");
  // 26 is the length of "ALTER PROCEDURE GET_TOTAL(", so just the head is compared; the rest
  // follows the CREATE form.
  EXPECT_EQ(procedure.GetAlterText().substr(0, 26), "ALTER PROCEDURE GET_TOTAL(");
  EXPECT_EQ(procedure.GetDropText(), "DROP PROCEDURE GET_TOTAL");
  TPrcData& plain = AddProcedure(model, "P", "BEGIN END", {"A", "B"}, {});
  // The third input carries a default, which is written as "= 3" behind its type. Parameters are
  // separated by a comma and a line break.
  TFldData& withDefault = model.Input(plain, "C");
  withDefault.DataType = dtInteger;
  withDefault.DefaultSource = "3";
  EXPECT_EQ(plain.GetCreateEmptyText(),
            "CREATE PROCEDURE P(A INTEGER,\r\nB INTEGER,\r\nC INTEGER = 3)\r\n AS\r\n BEGIN EXIT; END");
  // Without parameters there are no parentheses, and AS stays on the line of the name.
  EXPECT_EQ(AddProcedure(model, "N", "BEGIN END", {}, {}).GetAlterEmptyText(),
            "ALTER PROCEDURE N AS\r\n BEGIN EXIT; END");
  EXPECT_EQ(AddProcedure(model, "S", "BEGIN END", {}, {"R"}).GetCreateEmptyText(),
            "CREATE PROCEDURE S RETURNS(R INTEGER)\r\n AS\r\n BEGIN SUSPEND; END");
}

// A new procedure comes empty, its body is restored last; parameter
// descriptions follow both.
TEST(ProcedureSteps, ANewProcedureIsCreatedEmptyAndRestored) {
  // Both rounds must give the same list of steps. They differ in the text of the empty form:
  // SUSPEND when X is an output, EXIT when there is none.
  for (bool outputs : {true, false}) {
    QuietComparison comparison;
    TPrcData& procedure =
        AddProcedure(comparison.MasterModel, "P", "BEGIN X = 1; END", {"A"}, {});
    if (outputs) comparison.MasterModel.Output(procedure, "X").DataType = dtInteger;
    procedure.InputParams.Find("A")->Description = "first";
    comparison.Comparer.Compare();
    const std::string head = outputs ? "CREATE PROCEDURE P(A INTEGER)\r\n RETURNS(X INTEGER)\r\n AS\r\n BEGIN SUSPEND; END"
                                     : "CREATE PROCEDURE P(A INTEGER)\r\n AS\r\n BEGIN EXIT; END";
    EXPECT_EQ(Actions(comparison.Exec),
              (Lines{"c|/* Create Procedure... */", "6|CREATE PROCEDURE P(A INTEGER)", "11|DESCRIBE PARAMETER A PROCEDURE P",
                     "c|", "c|/* Restore proc. body: P */", "5|ALTER PROCEDURE P(A INTEGER)",
                     "11|DESCRIBE PARAMETER A PROCEDURE P"}))
        << outputs;
    // Actions shows the first line only, so the whole text is compared here. Text() ends the last
    // line with a line break too, hence the addition to head.
    EXPECT_EQ(comparison.Exec.GetStatement(1)->Lines.Text(), head + "\r\n");
    EXPECT_EQ(comparison.Exec.GetStatement(1)->StatementKind, skProcedure);
    // Restoring the body clears the mark that creating the empty form had set.
    EXPECT_FALSE(procedure.Emptied);
  }
}

// The parameters agree, so no caller could be disturbed and nothing needs emptying. A single ALTER
// with action 2 is enough, where emptying shows as 4 and restoring as 5.
TEST(ProcedureSteps, OnlyABodyChangeGivesOneAlterInTheFirstRun) {
  QuietComparison comparison;
  AddProcedure(comparison.MasterModel, "P", "BEGIN R = 2; SUSPEND; END", {}, {"R"});
  AddProcedure(comparison.TargetModel, "P", "BEGIN R = 1; SUSPEND; END", {}, {"R"});
  comparison.Comparer.CompareObjects.Exclude(coPrimaryKey);
  comparison.Comparer.Compare();
  EXPECT_EQ(Actions(comparison.Exec),
            (Lines{"c|/* Alter Procedure... */", "c|/* Alter (P) */", "2|ALTER PROCEDURE P RETURNS(R INTEGER)", "c|"}));
}

// A parameter follows the column rule: in the master's default set against
// that set named in a target of another default, it is no difference; an
// alteration for the body keeps the parameter in that set.
TEST(ProcedureSteps, AParameterKeepsTheSetItIsStoredIn) {
  // The master's default set is WIN1251, the target's UTF8. In the first row the target names
  // WIN1251, which equals the master's default, so nothing is altered. In the second the bodies
  // differ, and the ALTER has to name WIN1251 because the target would otherwise use UTF8. In the
  // third the bodies agree, but KOI8R is a real difference and leads to an ALTER.
  const struct {
    const char* TargetSet;
    const char* TargetBody;
    Lines Expected;
  } cases[] = {
      {"WIN1251", "BEGIN R = A; SUSPEND; END", {"0|SET NAMES UTF8"}},
      {"WIN1251", "BEGIN SUSPEND; END",
       {"0|SET NAMES UTF8", "c|/* Alter Procedure... */", "c|/* Alter (P) */",
        "2|ALTER PROCEDURE P(A VARCHAR(10) CHARACTER SET WIN1251)", "c|"}},
      {"KOI8R", "BEGIN R = A; SUSPEND; END",
       {"0|SET NAMES UTF8", "c|/* Alter Procedure... */", "c|/* Alter (P) */", "2|ALTER PROCEDURE P(A VARCHAR(10))",
        "c|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.TargetSet) + " " + c.TargetBody);
    QuietComparison comparison;
    // Turns on the comparison of character sets, on which the third row depends.
    comparison.Comparer.IBServerOptions().IBCompareOptions().FldCharsetCompare = true;
    comparison.Comparer.CompareObjects.Exclude(coPrimaryKey);
    comparison.Master.Objs().IBServerOptions().SetDBCharSet("WIN1251");
    comparison.Target.Objs().IBServerOptions().SetDBCharSet("UTF8");
    // The master's parameters have an empty set, meaning the default of their database; the
    // target's name the set of the row.
    for (auto [model, set, body] : {std::tuple{&comparison.MasterModel, "", "BEGIN R = A; SUSPEND; END"},
                                    std::tuple{&comparison.TargetModel, c.TargetSet, c.TargetBody}}) {
      TPrcData& procedure = AddProcedure(*model, "P", body, {"A"}, {"R"});
      for (TFldData* param : {procedure.InputParams.Find("A"), procedure.OutputParams.Find("R")}) {
        param->DataType = dtVarchar;
        param->Size = param->Length = 10;
        param->CharSet = set;
      }
    }
    comparison.Comparer.Compare();
    EXPECT_EQ(Actions(comparison.Exec), c.Expected);
  }
}

// Q calls P, whose parameters change: Q is emptied first, P altered, then
// Q gets its body again.
TEST(ProcedureSteps, ACallerIsEmptiedBeforeItsCalleeChangesItsParameters) {
  QuietComparison comparison;
  // Builds the same pair on both sides. The master's P has a second input B, and its Q passes two
  // arguments, so header and call change together.
  for (auto* model : {&comparison.MasterModel, &comparison.TargetModel}) {
    const bool master = model == &comparison.MasterModel;
    TPrcData& p = AddProcedure(*model, "P", "BEGIN R = 1; SUSPEND; END", master ? std::initializer_list<const char*>{"A", "B"}
                                                                               : std::initializer_list<const char*>{"A"},
                               {"R"});
    TPrcData& q = AddProcedure(*model, "Q", master ? "BEGIN SELECT R FROM P(1, 2) INTO :R; SUSPEND; END"
                                                   : "BEGIN SELECT R FROM P(1) INTO :R; SUSPEND; END",
                               {}, {"R"});
    // This link is how the comparison learns that Q calls P; without it, Q would not be known as a
    // caller that must be emptied.
    model->Objs().AddDepend(&q, &p, "", 0, 0);
  }
  comparison.Comparer.Compare();
  EXPECT_EQ(Actions(comparison.Exec),
            (Lines{"c|/*  Empty Q for P(param list change)  */", "4|ALTER PROCEDURE Q RETURNS(R INTEGER)",
                   "c|/* Alter empty procedure P with new param-list */", "4|ALTER PROCEDURE P(A INTEGER,",
                   "c|/* Alter Procedure... */", "c|/* Alter (P) */", "2|ALTER PROCEDURE P(A INTEGER,",
                   "c|/* Alter (Q) */", "2|ALTER PROCEDURE Q RETURNS(R INTEGER)", "c|"}));
  // Statement 1 is the emptied Q, which no longer mentions P. Statement 8 gives Q its body back,
  // by then with two arguments, after P has taken its new parameters.
  EXPECT_NE(comparison.Exec.GetStatement(1)->Lines.Text().find("BEGIN SUSPEND; END"), std::string::npos);
  EXPECT_NE(comparison.Exec.GetStatement(8)->Lines.Text().find("P(1, 2)"), std::string::npos);
}

// Y calls X. Once Y has an empty body nothing refers to X any more, so X can be dropped first
// although Y still exists. X calls no procedure and is dropped without being emptied.
TEST(ProcedureSteps, TargetOnlyCallerAndCalleeAreEmptiedThenDropped) {
  QuietComparison comparison;
  TPrcData& x = AddProcedure(comparison.TargetModel, "X", "BEGIN R = 1; SUSPEND; END", {}, {"R"});
  TPrcData& y = AddProcedure(comparison.TargetModel, "Y", "BEGIN SELECT R FROM X INTO :R; SUSPEND; END", {}, {"R"});
  comparison.Target.Objs().AddDepend(&y, &x, "", 0, 0);
  comparison.Comparer.Compare();
  EXPECT_EQ(Actions(comparison.Exec),
            (Lines{"c|/* Alter Procedure (Before Drop)... */", "4|ALTER PROCEDURE Y RETURNS(R INTEGER)", "c|",
                   "c|/* Drop Procedure... */", "3|DROP PROCEDURE X", "3|DROP PROCEDURE Y", "c|"}));
}

// A caller the target cannot find stops the comparison with an assertion
// failure; what was written stays.
TEST(ProcedureSteps, ACallerMissingFromTheTargetStopsTheComparison) {
  QuietComparison comparison;
  // The master's P has an input that the target's lacks. That parameter change is what makes the
  // comparison look up the callers of P.
  AddProcedure(comparison.MasterModel, "P", "BEGIN END", {"A"}, {});
  TPrcData& p = AddProcedure(comparison.TargetModel, "P", "BEGIN EXIT; END", {}, {});
  // Known to the target through the dependency alone and never added to its procedures, so a
  // search by name fails. It must stay in scope while Compare follows the link.
  TPrcData stray(&comparison.Target.Objs());
  stray.Name = "LOST";
  stray.Body = " BEGIN EXIT; END";
  comparison.Target.Objs().AddDepend(&stray, &p, "", 0, 0);
  // Gives the comparison something to write before it reaches the procedures, which proves that
  // earlier statements survive the exception.
  comparison.MasterModel.Add<TGnrData>("G");
  try {
    comparison.Comparer.Compare();
    // FAIL returns from the test and throws nothing, so the handler below cannot catch it by
    // mistake.
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()), "Procedure not found: LOST (dbcComp_Prc)");
  }
  const Lines actions = Actions(comparison.Exec);
  EXPECT_EQ(actions.back(), "c|");  // after the generators; P is not altered
  EXPECT_NE(std::find(actions.begin(), actions.end(), "1|CREATE GENERATOR G"), actions.end());
}

}  // namespace
}  // namespace quaver
