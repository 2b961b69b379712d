// Text values longer than 32,767 bytes, up to the 65,535 a column holds:
// fetched, shown, written and bound whole, through statements and blocks.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

const std::string X40000(40000, 'x');
const std::string X65533(65533, 'x');
const std::string Y40000(40000, 'y');

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The message of an ERROR line, without the long statement text.
std::string FirstError() {
  const std::vector<std::string> errors = Log().Of("ERROR");
  return errors.empty() ? "" : errors[0].substr(errors[0].rfind('\t') + 1);
}

class LongValuesTest : public LibraryTest {
 protected:
  LongValuesTest() : Path(Dir.File("long.fdb")) {
    CreateTestDatabase(Path);
    Run("UTF8",
        "CREATE TABLE LOG (N INTEGER, S BLOB SUB_TYPE TEXT CHARACTER SET NONE);\n"
        "CREATE TABLE T (N INTEGER, B BLOB SUB_TYPE TEXT CHARACTER SET NONE,\n"
        "  U BLOB SUB_TYPE TEXT CHARACTER SET UTF8, V VARCHAR(32765) CHARACTER SET NONE);\n"
        "COMMIT;\n");
    EXPECT_EQ(FirstError(), "");
    Log() = TCallbackLog();
  }

  void Run(const std::string& charset, const std::string& script) {
    const std::string params = "db_name=" + Path + ";user_name=SYSDBA;lc_ctype=" + charset;
    ASSERT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    RunText(script);
  }

  std::string Path;
};

// Each select's row lands in the OUTPUT file byte for byte, and isql-fb
// shows the same value; where the server refuses a value, its own message
// is the statement's error.
TEST_F(LongValuesTest, SelectsWriteWholeValuesToTheOutputFile) {
  const struct {
    const char* Charset;
    std::string Select;
    std::string Line;   // of the OUTPUT file
    const char* Error;  // the message's end, or nothing
  } cases[] = {
      {"NONE", "select 'b' as msg, '" + X40000 + "' as result from rdb$database", "b;" + X40000, ""},
      {"NONE", "select q'!" + X65533 + "!' from rdb$database", X65533, ""},
      // A VARCHAR of 40,000 bytes built by the server.
      {"NONE",
       "select cast('" + std::string(20000, 'a') + "' as varchar(20000)) || cast('" + std::string(20000, 'b') +
           "' as varchar(20000)) from rdb$database",
       std::string(20000, 'a') + std::string(20000, 'b'), ""},
      // 10,000 characters take up to 40,000 bytes in UTF8: more than the
      // server hands out for that character set.
      {"UTF8", "select '" + std::string(10000, 'u') + "' from rdb$database", "",
       "expected length 8191, actual 10000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string file = Dir.File("rows" + std::to_string(++n) + ".txt");
    Log() = TCallbackLog();
    Run(c.Charset, "OUTPUT '" + file + "' DELIMITER #59;\n" + c.Select + ";\nOUTPUT;\n");
    if (*c.Error) {
      EXPECT_TRUE(EndsStr(c.Error, FirstError())) << FirstError();
      continue;
    }
    ASSERT_TRUE(Log().Of("ERROR").empty()) << FirstError();
    EXPECT_TRUE(ReadFile(file) == c.Line + "\r\n") << c.Select.substr(0, 40) << ": " << ReadFile(file).size();
    EXPECT_NE(IsqlRows(Dir, Path, c.Select).find(c.Line.substr(c.Line.find(';') + 1)), std::string::npos);
  }
}

// SELECT ... INTO, FOR SELECT, a dataset and a CSV export of a block (whose
// lexer takes a token of up to 65,536 characters).
TEST_F(LongValuesTest, BlocksReceiveWholeValues) {
  const std::string x65532(65532, 'x');
  const std::string csv = Dir.File("rows.csv");
  const std::string select = "SELECT 'b' AS MSG, '" + X40000 + "' AS RESULT FROM RDB$DATABASE";
  Run("NONE",
      "EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE V VARCHAR(65535);\n"
      "DECLARE VARIABLE W VARIANT;\n"
      "BEGIN\n"
      "  SELECT q'!" + x65532 + "!' FROM RDB$DATABASE INTO :V;\n"
      "  INSERT INTO LOG VALUES (1, :V);\n"
      "  FOR " + select + " INTO :W, :V DO INSERT INTO LOG VALUES (2, :V);\n"
      "  " + select + " AS DATASET D;\n"
      "  V = vlmc_ds_GetField(D, 'RESULT');\n"
      "  INSERT INTO LOG VALUES (3, :V);\n"
      "  " + select + " EXPORT AS CSV INTO '" + csv + "' OPTIONS '';\n"
      "END;\n"
      "COMMIT;\n");
  ASSERT_TRUE(Log().Of("ERROR").empty()) << FirstError();
  EXPECT_TRUE(QueryRows(Path, "SELECT N, S FROM LOG ORDER BY N") ==
              "1|" + x65532 + "\n2|" + X40000 + "\n3|" + X40000);
  EXPECT_NE(RunReader("read_csv.py", {csv, ";"}).find("b|" + X40000), std::string::npos);
}

// A parameter of 40,000 bytes is stored whole wherever the statement takes
// that much, and where it does not the server says so.
TEST_F(LongValuesTest, ParametersOfFortyThousandBytesAreStoredWhole) {
  const std::string e20000 = Repeat("\xC3\xA9", 20000);
  const struct {
    const char* Charset;
    std::string Value;  // of the parameter P, as its file line holds it
    std::string Statement;
    const char* Column;
    std::string Stored;  // or the error's end
  } cases[] = {
      {"NONE", Y40000, "INSERT INTO T (N, B) VALUES (1, :P)", "B", Y40000},
      {"UTF8", e20000, "INSERT INTO T (N, U) VALUES (1, :P)", "U", e20000},
      // The server takes the parameter for a CHAR of 40,000 bytes.
      {"NONE", Y40000, "INSERT INTO T (N, B) SELECT 1, COALESCE(:P, '" + X40000 + "') FROM RDB$DATABASE", "B", Y40000},
      {"NONE", "NULL", "INSERT INTO T (N, B) SELECT 1, COALESCE(:P, '" + X40000 + "') FROM RDB$DATABASE", "B", X40000},
      {"NONE", Y40000, "INSERT INTO T (N, V) VALUES (1, :P)", "V", "expected length 32765, actual 40000"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    WriteFile(Dir.File("params.txt"), "P=" + c.Value + "\r\n");
    Run(c.Charset, "SET PARAMFILE '" + Dir.File("params.txt") + "';\n" + c.Statement + ";\nCOMMIT;\n");
    const std::string stored = QueryRows(Path, std::string("SELECT ") + c.Column + " FROM T WHERE N = 1");
    if (std::string(c.Column) == "V") {
      ASSERT_EQ(Log().Of("ERROR").size(), 1u);
      EXPECT_TRUE(EndsStr(c.Stored, FirstError())) << FirstError();
      EXPECT_EQ(stored, "");
    } else {
      ASSERT_TRUE(Log().Of("ERROR").empty()) << FirstError();
      EXPECT_TRUE(stored == c.Stored) << c.Statement.substr(0, 40) << ": " << stored.size();
    }
    Run("NONE", "DELETE FROM T;\nCOMMIT;\n");
  }
}

}  // namespace
}  // namespace quaver::test
