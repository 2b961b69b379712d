/*
 * Checks how external functions are declared and dropped, and where those statements fall among
 * the others in a comparison. The text test works on a single model, while the step tests fill a
 * master and a target model, run Compare and read the resulting statements as short action lines.
 * Links added by hand tell the comparison which procedures, triggers and columns use a function,
 * and these decide what must be emptied before a drop or held back until after a declaration.
 */
#include <gtest/gtest.h>

#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Actions;
using test::QuietComparison;
using Lines = std::vector<std::string>;

// The entry point is the same whatever the name, so functions added with the same argument count
// differ just in name and module. Callers change the returned reference for other forms.
TUdfData& AddFunction(test::ModelBuilder& model, const std::string& name, const std::string& module,
                      int arguments = 2) {
  TUdfData& function = model.Add<TUdfData>(name);
  for (int i = 0; i < arguments; ++i) {
    auto argument = std::make_unique<TFldData>(&model.Objs());
    argument->DataType = dtInteger;
    argument->Owner = &function;
    function.Arguments.Add(std::move(argument));
  }
  function.Returns->DataType = dtInteger;
  function.Returns->ByValue = true;
  function.EntryPoint = "Bit_And";
  function.ModuleName = module;
  return function;
}

TEST(FunctionTexts, DeclareForms) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  structure.Objs().IBServerOptions().SQLDialect = 3;
  // The name is quoted because of its mixed case, and the quote inside the module name is doubled.
  // NOW_UTC below needs neither, and without arguments it has no line for them.
  EXPECT_EQ(AddFunction(model, "Bit_And", "udf'pack").GetCreateText(),
            "DECLARE EXTERNAL FUNCTION \"Bit_And\"\r\nINTEGER, INTEGER\r\nRETURNS INTEGER BY VALUE\r\n"
            "ENTRY_POINT 'Bit_And' MODULE_NAME 'udf''pack'");
  TUdfData& now = AddFunction(model, "NOW_UTC", "udfpack", 0);
  now.Returns->DataType = dtTimestamp;
  now.Returns->ByValue = false;
  now.FreeIt = true;
  now.EntryPoint = "NowUTC";
  EXPECT_EQ(now.GetCreateText(), "DECLARE EXTERNAL FUNCTION NOW_UTC\r\nRETURNS TIMESTAMP FREE_IT\r\n"
                                 "ENTRY_POINT 'NowUTC' MODULE_NAME 'udfpack'");
  // The 54 characters are 33 for the first line, 2 for the line break and 19 for "RETURNS
  // PARAMETER 2", so the entry point line is left out.
  now.Returns->ParameterNumber = 2;
  now.FreeIt = false;
  EXPECT_EQ(now.GetCreateText().substr(0, 54), "DECLARE EXTERNAL FUNCTION NOW_UTC\r\nRETURNS PARAMETER 2");
  EXPECT_EQ(now.GetDropText(), "/* Drop: NOW_UTC (TUdfData) */\r\nDROP EXTERNAL FUNCTION NOW_UTC");
}

TEST(FunctionSteps, StatementsPerDifference) {
  // A null module means the function is missing on that side. A changed module cannot be altered
  // in place here, so it gives a drop followed by a declaration.
  const struct {
    const char* Label;
    const char* MasterModule;
    const char* TargetModule;
    Lines Actions;
  } cases[] = {
      {"same", "udfpack", "udfpack", {}},
      {"master only", "udfpack", nullptr,
       {"c|/* Declare UDF */", "1|DECLARE EXTERNAL FUNCTION F", "c|"}},
      {"target only", nullptr, "udfpack", {"c|/* Drop UDF */", "3|/* Drop: F (TUdfData) */", "c|"}},
      {"module", "udfpack", "udfpack.so",
       {"c|/* Alter UDF(Drop/Declare) */", "3|DROP EXTERNAL FUNCTION F", "1|DECLARE EXTERNAL FUNCTION F", "c|"}},
  };
  for (const auto& c : cases) {
    QuietComparison comparison;
    if (c.MasterModule) AddFunction(comparison.MasterModel, "F", c.MasterModule);
    if (c.TargetModule) AddFunction(comparison.TargetModel, "F", c.TargetModule);
    comparison.Comparer.Compare();
    EXPECT_EQ(Actions(comparison.Exec), c.Actions) << c.Label;
  }
}

// The procedures and triggers of the target that call a changed function
// are emptied before it is dropped; later steps give their bodies back.
TEST(FunctionSteps, AChangedFunctionEmptiesItsUsersFirst) {
  // The two sides differ in the function's module alone. The procedure and trigger are equal on
  // both, so they appear in the steps purely because of their links to F.
  QuietComparison comparison;
  for (auto* model : {&comparison.MasterModel, &comparison.TargetModel}) {
    const bool master = model == &comparison.MasterModel;
    TUdfData& function = AddFunction(*model, "F", master ? "udfpack" : "udfpack.so");
    model->Add<TTblData>("T");
    TPrcData& procedure = model->Add<TPrcData>("P");
    procedure.Body = "BEGIN R = F(1, 2); SUSPEND; END";
    model->Output(procedure, "R").DataType = dtInteger;
    TTrgData& trigger = model->Add<TTrgData>("TR");
    trigger.SetRelationName("T");
    trigger.TriggerType = 1;
    trigger.Body = " AS BEGIN NEW.A = F(1, 2); END";
    model->Objs().AddDepend(&procedure, &function, "", 0, 0);
    model->Objs().AddDepend(&trigger, &function, "", 0, 0);
  }
  comparison.Comparer.Compare();
  EXPECT_EQ(Actions(comparison.Exec),
            (Lines{"c|/* Alter UDF(Drop/Declare) */",
                   "c|/* Empty dependent procedure body before Function Alter (Drop/Create) */",
                   "4|ALTER PROCEDURE P RETURNS(R INTEGER)",
                   "c|/* Empty dependent trigger body before Function Alter (Drop/Create) */", "2|ALTER TRIGGER TR",
                   "3|DROP EXTERNAL FUNCTION F", "1|DECLARE EXTERNAL FUNCTION F", "c|", "c|/* Alter Procedure... */",
                   "c|/* Alter (P) */", "2|ALTER PROCEDURE P RETURNS(R INTEGER)", "c|",
                   "c|/* Alter exist trigger... */", "2|ALTER TRIGGER TR"}));
  // The action lines look alike for emptying and restoring, so the full text is searched. Counting
  // from 0, statements 2 and 4 empty P and TR, and 10 and 13 give the bodies back.
  EXPECT_NE(comparison.Exec.GetStatement(10)->Lines.Text().find("F(1, 2)"), std::string::npos);
  EXPECT_NE(comparison.Exec.GetStatement(13)->Lines.Text().find("F(1, 2)"), std::string::npos);
}

// A new table's computed column calling a new function: the function is
// declared before any table, the column added after its table.
TEST(FunctionSteps, ANewFunctionComesBeforeTheTableThatCallsIt) {
  QuietComparison comparison;
  TUdfData& function = AddFunction(comparison.MasterModel, "F", "udfpack");
  TTblData& table = comparison.MasterModel.Add<TTblData>("N");
  // A is a plain column and goes into CREATE TABLE. B calls F, so it is left out there and added
  // by its own ALTER TABLE.
  comparison.MasterModel.Column(table, "A").DataType = dtInteger;
  TFldData& computed = comparison.MasterModel.Column(table, "B");
  computed.Body = "(F(A, 3))";
  comparison.Master.Objs().AddDepend(&computed, &function, "", 0, 0);
  comparison.Comparer.Compare();
  const Lines actions = Actions(comparison.Exec);
  EXPECT_EQ(Lines(actions.begin(), actions.begin() + 7),
            (Lines{"c|/* Declare UDF */", "1|DECLARE EXTERNAL FUNCTION F", "c|", "c|/* Create Table... */",
                   "1|CREATE TABLE N(A INTEGER)", "c|", "1|ALTER TABLE N ADD B COMPUTED BY (F(A, 3))"}));
}

}  // namespace
}  // namespace quaver
