// A block's datasets on a real embedded database: SELECT and EXECUTE
// STATEMENT with AS DATASET fill them with exact columns, the variable of
// the name refers to them, and CLOSE DATASET drops them.
#include "block/block_datasets.h"

#include <gtest/gtest.h>

#include "block/parse_context.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

// Each test gets a fresh fixture: the constructor creates and fills the table, and Run parses and
// executes one block body against it. The datasets a run leaves in Block are then inspected
// directly, together with the variables bound to them.
class BlockDatasetsTest : public FbFixture {
 protected:
  BlockDatasetsTest() {
    ExecSQL(
        "CREATE TABLE T (ID INTEGER, BIG BIGINT, AMOUNT NUMERIC(18,4), PRICE DECIMAL(9,2), SMALL SMALLINT, "
        "R DOUBLE PRECISION, NAME VARCHAR(30), D DATE, TS TIMESTAMP, NOTE BLOB SUB_TYPE 1, FLAG BOOLEAN)");
    // Row 1 holds values that a detour through double would damage, such as a BIGINT and a
    // NUMERIC(18,4) with more than 15 significant digits. Row 2 adds the lowest 64-bit integer,
    // and row 3 leaves all but ID null.
    ExecSQL(
        "INSERT INTO T VALUES (1, 9007199254740993, 12345678901234.5678, -0.07, 7, 0.125, 'O''Brien', "
        "DATE '2024-02-29', TIMESTAMP '2024-02-29 13:14:15.678', 'memo', TRUE)");
    ExecSQL("INSERT INTO T (ID, BIG) VALUES (2, -9223372036854775808)");
    ExecSQL("INSERT INTO T (ID) VALUES (3)");
    RegisterBuiltins();
  }

  // Runs the body with DEFAULT lent the fixture's database; the errors.
  std::string Run(const std::string& body) {
    // K is 2, so a filter "ID < :K" selects row 1 alone. D and E are not declared here; the tests
    // still find variables of those names after the run.
    Block.SetText("EXECUTE VLMBLOCK AS DECLARE VARIABLE K INTEGER = 2; DECLARE VARIABLE S VARCHAR(200);\nBEGIN\n" +
                  body + "\nEND");
    Block.Prepare();
    EXPECT_TRUE(Block.IsPrepared()) << body;
    // The connection is lent again on each run, after Prepare, so one test can call Run several
    // times on the same block.
    Block.DefaultConnection()->Database = &Database;
    Block.DefaultConnection()->Transaction = &Transaction;
    std::string errors;
    // Messages are joined without a separator, so an empty result means that the handler was not
    // called with any text.
    Block.OnError = [&errors](TVLMBlock&, TVLMProcStatement*, const Exception& e, bool) { errors += e.Message(); };
    Block.Execute();
    return errors;
  }

  TVar* Var(const std::string& name) { return Block.ParseResult()->Vars.FindByName(name); }

  // The rows of a dataset, fields joined by "|", rows by "\n".
  static std::string Rows(TVLMBlockDataset& dataset) {
    TMemoryDataSet& table = dataset.MemTable();
    std::string rows;
    // The walk moves the table's own cursor and leaves it past the last row. A null field adds
    // empty text, which is how row 3 with a null BIG becomes "3|".
    for (table.First(); !table.Eof(); table.Next()) {
      if (!rows.empty()) rows += "\n";
      for (int i = 0; i < table.FieldCount(); ++i) rows += (i ? "|" : "") + table.Fields()[i].AsString();
    }
    return rows;
  }

  TVLMBlock Block;
};

TEST_F(BlockDatasetsTest, ColumnsKeepTheirTypesExactly) {
  ASSERT_EQ(Run("SELECT * FROM T WHERE ID < :K ORDER BY ID AS DATASET d;"), "");
  TVLMBlockDataset* dataset = Block.Datasets().FindByName("d");
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->Name(), "D");
  EXPECT_EQ(Var("D")->Dataset, dataset);
  // Expected columns in the order of the select. The timestamp was stored with .678 seconds, yet
  // its text stops at whole seconds.
  const struct {
    const char* Name;
    TFieldType Type;
    const char* TypeText;
    const char* Value;
  } columns[] = {
      {"ID", ftInteger, "INTEGER", "1"},
      // 2^53 + 1 has no double: a 64-bit integer field keeps it.
      {"BIG", ftLargeint, "BIGINT", "9007199254740993"},
      {"AMOUNT", ftBCD, "NUMERIC(18,4)", "12345678901234.5678"},
      {"PRICE", ftBCD, "DECIMAL(9,2)", "-0.07"},
      {"SMALL", ftSmallint, "SMALLINT", "7"},
      {"R", ftFloat, "DOUBLE PRECISION", "0.125"},
      {"NAME", ftString, "VARCHAR(30)", "O'Brien"},
      {"D", ftDate, "DATE", "2024-02-29"},
      {"TS", ftDateTime, "TIMESTAMP", "2024-02-29 13:14:15"},
      {"NOTE", ftMemo, "BLOB SUB_TYPE 1", "memo"},
      {"FLAG", ftBoolean, "BOOLEAN", "True"},
  };
  TMemoryDataSet& table = dataset->MemTable();
  // The counts are asserted before the loop, because it indexes both lists up to 10.
  ASSERT_EQ(table.FieldCount(), 11);
  ASSERT_EQ(dataset->ColumnTypes().Count(), 11);
  for (int i = 0; i < 11; ++i) {
    const TField& field = table.Fields()[i];
    EXPECT_EQ(field.FieldName(), columns[i].Name);
    EXPECT_EQ(field.DataType(), columns[i].Type) << columns[i].Name;
    // Just the start of the type text is compared, so anything a column type carries after it does
    // not matter here.
    EXPECT_EQ(dataset->ColumnTypes().Strings(i).substr(0, std::string(columns[i].TypeText).size()),
              columns[i].TypeText);
    EXPECT_EQ(field.AsString(), columns[i].Value) << columns[i].Name;
  }
  EXPECT_EQ(table.FieldByName("BIG").AsLargeInt(), 9007199254740993LL);
  // The field's data yields the unscaled integer: 12345678901234.5678 with scale 4 is
  // 123456789012345678.
  EXPECT_EQ(table.FieldByName("AMOUNT").GetData().AsInt64(), 123456789012345678LL);
  EXPECT_EQ(table.RecordCount(), 1);
}

// A second fill replaces columns and rows in the same dataset object.
TEST_F(BlockDatasetsTest, FillingAgainReplacesTheDataset) {
  // The :K inside the text held by S is still bound to the block's variable at run time, so E
  // receives row 1 only.
  ASSERT_EQ(Run("SELECT ID, BIG FROM T ORDER BY ID AS DATASET d;\n"
                "S = 'SELECT NAME FROM T WHERE ID < :K';\n"
                "EXECUTE STATEMENT S AS DATASET e;"),
            "");
  TVLMBlockDataset* first = Block.Datasets().FindByName("D");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Rows(*first), "1|9007199254740993\n2|-9223372036854775808\n3|");
  ASSERT_NE(Block.Datasets().FindByName("E"), nullptr);
  EXPECT_EQ(Rows(*Block.Datasets().FindByName("E")), "O'Brien");
  EXPECT_EQ(Var("E")->Dataset, Block.Datasets().FindByName("E"));

  // Reset drops the datasets and clears the binding, while the variable D itself can still be
  // looked up.
  Block.Reset();
  EXPECT_EQ(Block.Datasets().Count(), 0);
  EXPECT_EQ(Var("D")->Dataset, nullptr);
  // Both selects fill the same name, so one dataset remains, with the single AMOUNT column of the
  // second select.
  ASSERT_EQ(Run("SELECT ID, BIG FROM T ORDER BY ID AS DATASET d;\n"
                "SELECT AMOUNT FROM T WHERE ID = 1 AS DATASET d;"),
            "");
  ASSERT_EQ(Block.Datasets().Count(), 1);
  TVLMBlockDataset* dataset = Block.Datasets().Items(0);
  EXPECT_EQ(Rows(*dataset), "12345678901234.5678");
  EXPECT_EQ(dataset->MemTable().Fields()[0].FieldName(), "AMOUNT");
  EXPECT_EQ(Var("D")->Dataset, dataset);
}

// Closing a name that has no dataset is no error, and names match whatever their case: D closes d,
// while keep survives.
TEST_F(BlockDatasetsTest, CloseDatasetDropsItAndItsBinding) {
  ASSERT_EQ(Run("SELECT ID FROM T AS DATASET d; SELECT ID FROM T AS DATASET keep;\n"
                "CLOSE DATASET nothing; CLOSE DATASET D;"),
            "");
  EXPECT_EQ(Block.Datasets().FindByName("D"), nullptr);
  EXPECT_EQ(Var("D")->Dataset, nullptr);
  ASSERT_EQ(Block.Datasets().Count(), 1);
  EXPECT_EQ(Block.Datasets().Items(0)->Name(), "KEEP");
  // An index past the end gives null instead of failing.
  EXPECT_EQ(Block.Datasets().Items(1), nullptr);
  // A dataset is a block object with a handle of its own.
  EXPECT_NE(Block.Datasets().Items(0)->Handle(), 0);
  EXPECT_EQ(BlockObjectOf<TVLMBlockDataset>(Variant(Block.Datasets().Items(0)->Handle())), Block.Datasets().Items(0));
}

// The server's message is searched for as a part of the whole text. A fill that fails leaves no
// dataset behind, whether the select is written in the block or passed as a string.
TEST_F(BlockDatasetsTest, ServerErrorsOfAFillReachTheBlock) {
  EXPECT_NE(Run("SELECT NOPE FROM T AS DATASET d;").find("Column unknown"), std::string::npos);
  EXPECT_EQ(Block.Datasets().Count(), 0);
  EXPECT_NE(Run("EXECUTE STATEMENT 'SELECT NOPE FROM T' AS DATASET d;").find("Column unknown"), std::string::npos);
  EXPECT_EQ(Block.Datasets().Count(), 0);
}

}  // namespace
}  // namespace quaver::test
