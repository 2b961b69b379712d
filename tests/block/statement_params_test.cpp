// Variables bound to the parameters of a dataset's select: exact numerics,
// timestamps with fractions, quotes and NULLs reach the server unchanged.
#include <gtest/gtest.h>

#include "block/parse_context.h"
#include "block/sql_text.h"
#include "block/statement.h"
#include "block/var.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/fib_dataset.h"
#include "platform/rtl/date_time.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class StatementParamsTest : public FbFixture {
 protected:
  // The context takes ownership, and the reference handed back points into it. SetValue stores the
  // value as given, so "12345678901234.5678" stays text until the binding.
  TVar& NewVar(int32_t typeCode, int32_t scale, const Variant& value) {
    auto var = std::make_unique<TVar>();
    var->Name = "V" + std::to_string(Context.Vars.Count());
    var->TypeCode = typeCode;
    var->Scale = scale;
    var->Precision = scale < 0 ? 18 : 0;
    var->SetValue(value);
    return *Context.Vars.Add(std::move(var));
  }

  // The rows the dataset's select finds with the statement's variables.
  std::string Found(TVLMProcStatement& stmt, const std::string& where) {
    TpFIBDataSet dataset;
    dataset.SetTransaction(&Transaction);
    dataset.SetSelectSQL("SELECT ID FROM T WHERE " + where + " ORDER BY ID");
    dataset.Prepare();
    // Binding belongs between Prepare and Open: the select must find the values in place when it
    // runs.
    SetStatementParamsFIB(stmt, dataset, TTextConversion());
    dataset.Open();
    std::string ids;
    // Each ID is followed by a blank, so one row gives "1 " and no row gives an empty text.
    for (; !dataset.Eof(); dataset.Next()) ids += dataset.FieldByName("ID").AsString() + " ";
    return ids;
  }

  TParseContext Context;
};

TEST_F(StatementParamsTest, DatasetParametersTakeTheVariablesExactly) {
  ExecSQL("CREATE TABLE T (ID INTEGER, NAME VARCHAR(30), AMOUNT NUMERIC(18,4), D TIMESTAMP)");
  ExecSQL("INSERT INTO T VALUES (1, 'O''Brien', 12345678901234.5678, '2024-02-29 13:14:15.6780')");
  // Row 2 differs from row 1 only in the last digit of AMOUNT. Doubles of this size lie about
  // 0.002 apart, so a parameter sent as a double could not tell .5678 from .5677.
  ExecSQL("INSERT INTO T VALUES (2, 'O''Brien', 12345678901234.5677, '2024-02-29 13:14:15.6780')");
  ExecSQL("INSERT INTO T VALUES (3, NULL, NULL, NULL)");
  TVLMProcStatement& stmt = *Context.NewStatement(1);
  stmt.Kind = skSelect;
  stmt.ReadVars = {&NewVar(tcVarchar, 0, "O'Brien"), &NewVar(tcBigint, -4, "12345678901234.5678"),
                   &NewVar(tcTimestamp, 0, Variant(EncodeDateTime(2024, 2, 29, 13, 14, 15, 678)))};
  EXPECT_EQ(Found(stmt, "NAME = :Param_0_ AND AMOUNT = :Param_1_ AND D = :Param_2_"), "1 ");
  stmt.ReadVars = {&NewVar(tcVarchar, 0, Variant::Null())};
  // In SQL, NULL = NULL is not true, so both sides turn NULL into 'none'. Only row 3 has no name.
  EXPECT_EQ(Found(stmt, "COALESCE(NAME, 'none') = COALESCE(:Param_0_, 'none')"), "3 ");
  // A record given as the value list binds its items by position.
  TVar& record = NewVar(tcVariant, 0, Variant(2));
  // Item 0 is the record's own value, 2, and goes to :A; item 1 goes to :B. Both named rows hold
  // O'Brien, so the ID decides.
  record.SetItemByIndex(1, Variant("O'Brien"));
  stmt.TargetName = "*";
  stmt.ReadVars = {&record};
  EXPECT_EQ(Found(stmt, "ID = :A AND NAME = :B"), "2 ");
}

}  // namespace
}  // namespace quaver::test
