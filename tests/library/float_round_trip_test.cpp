// DOUBLE PRECISION and FLOAT values the server reads back bit for bit from
// every SQL text the library writes for re-reading: OUTPUT ... AS INSERT,
// data extraction, the table comparer's INSERT, UPDATE and key conditions,
// and a block statement sent with its values written in. The values are
// stored by parameter; the texts are run by isql-fb and by the library, in
// hosts that set locales of their own.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "platform/fib/query.h"
#include "tests/library/db_tools_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

struct TFloatCase {
  double Double;
  float Single;
};

// Values whose shortest digits the server reads back differently, values
// at the ends of both ranges, signed zeros, subnormals, random 17-digit
// values, and plain ones.
const TFloatCase kCases[] = {
    {632e0 / 7, 0.1f},
    {271e0 / 3, 1.0f / 3},
    {DBL_MAX, FLT_MAX},
    {-DBL_MAX, -FLT_MAX},
    {std::numeric_limits<double>::denorm_min(), std::numeric_limits<float>::denorm_min()},
    {-0.0, -0.0f},
    {1e300, FLT_MIN},
    {1e-300, -FLT_MIN},
    {DBL_MIN, 1.17549421e-38f},
    {4.9406564584124654e-320, -3.40282326e38f},
    {0.30000000000000004, 16777215.0f},
    {1.2345678901234567e-123, 2.71828175f},
    {-9.8765432109876543e201, -1.0e-40f},
    {123456789012345680.0, 1e20f},
    {0.1, 0.5f},
    {1e20, 0.0f},
};

// Each row as its ID and the bits of its two values.
std::string Bits(const std::string& path, const std::string& table) {
  std::string rows;
  ForEachRow(path, "SELECT ID, DP, FL FROM " + table + " ORDER BY ID", [&](const TFIBQuery& row) {
    char line[64];
    std::snprintf(line, sizeof line, "%d|%016" PRIx64 "|%08" PRIx32 "\n", row.Fields(0).AsInteger(),
                  std::bit_cast<uint64_t>(row.Fields(1).AsDouble()),
                  std::bit_cast<uint32_t>(static_cast<float>(row.Fields(2).AsDouble())));
    rows += line;
  });
  return rows;
}

class FloatRoundTripTest : public THostLocale, public DbToolsTest {
 protected:
  FloatRoundTripTest() : DbToolsTest(false) {
    for (const std::string& path : {Master, Target}) Isql(path, kTables);
    TestConnection master(Master);
    master.Transaction.StartTransaction();
    TFIBQuery insert;
    insert.SetTransaction(&master.Transaction);
    insert.SetSQL("INSERT INTO VALS VALUES (:ID, :DP, :FL)");
    insert.Prepare();
    for (size_t i = 0; i < std::size(kCases); ++i) {
      insert.ParamByName("ID").SetInt64(static_cast<int64_t>(i + 1));
      insert.ParamByName("DP").SetDouble(kCases[i].Double);
      insert.ParamByName("FL").SetDouble(kCases[i].Single);
      insert.ExecQuery();
    }
    insert.SetSQL("INSERT INTO KEYS SELECT DP, FL, 'new' FROM VALS");
    insert.ExecQuery();
    master.Transaction.Commit();
    Source = Bits(Master, "VALS");
  }

  void Isql(const std::string& path, const std::string& script) {
    WriteFile(Dir.File("isql.sql"), script);
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("isql.sql") + " " + path), "");
  }

  // A fresh database with the tables, the script run into it by isql-fb.
  std::string RunByIsql(const std::string& script, const std::string& name) {
    const std::string path = Dir.File(name);
    CreateTestDatabase(path);
    Isql(path, kTables + ReadFile(script));
    return path;
  }

  // Runs a script file through the library, connected to the database.
  void RunByLibrary(const std::string& path, const std::string& script) {
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunFile(script);
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{}) << script;
  }

  std::string Compare(const std::string& table) {
    RunBlock("  X = vlmc_CompareTables(D, T, '" + table + "', '" + table + "', " + Quoted("diff.sql") +
             ", '', ''); vlmc_Progress(X);");
    EXPECT_EQ(Errors(), Texts{});
    const Texts progress = Progress();
    return progress.empty() ? "" : progress.back();
  }

  static inline const std::string kTables =
      "CREATE TABLE VALS (ID INTEGER NOT NULL PRIMARY KEY, DP DOUBLE PRECISION, FL FLOAT);\n"
      "CREATE TABLE COPIED (ID INTEGER NOT NULL PRIMARY KEY, DP DOUBLE PRECISION, FL FLOAT);\n"
      "CREATE TABLE KEYS (DP DOUBLE PRECISION NOT NULL, FL FLOAT NOT NULL, NOTE VARCHAR(10),\n"
      "  PRIMARY KEY (DP, FL));\n"
      "COMMIT;\n";
  std::string Source;
};

TEST_P(FloatRoundTripTest, OutputAsInsert) {
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(Master).c_str(), OnConnectError), 0);
  RunText("OUTPUT '" + Dir.File("rows.sql") + "' ASINSERT INTO COPIED;\nSELECT * FROM VALS ORDER BY ID;\nOUTPUT;\n"
          "INPUT '" + Dir.File("rows.sql") + "';\nCOMMIT;\n");
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(Bits(Master, "COPIED"), Source);
  EXPECT_EQ(Bits(RunByIsql(Dir.File("rows.sql"), "isql.fdb"), "COPIED"), Source);
}

TEST_P(FloatRoundTripTest, DataExtraction) {
  RunBlock("  vlmc_ExtractMetadata(D, " + Quoted("out.sql") + ", 'Tables=NONE;DataTables=VALS', '');");
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(Bits(RunByIsql(Dir.File("out.sql"), "isql.fdb"), "VALS"), Source);
  RunByLibrary(Target, Dir.File("out.sql"));
  EXPECT_EQ(Bits(Target, "VALS"), Source);
}

// Compare, apply, compare again: nothing is left, and the keys written in
// the UPDATE conditions find their rows.
TEST_P(FloatRoundTripTest, TableComparer) {
  EXPECT_EQ(Compare("VALS"), "1");
  EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("diff.sql")), "");
  EXPECT_EQ(Bits(Target, "VALS"), Source);
  EXPECT_EQ(Compare("VALS"), "0");
  EXPECT_EQ(ReadFile(Dir.File("diff.sql")), "");

  Isql(Target, "UPDATE VALS SET DP = 1, FL = 1;\nCOMMIT;\n");
  EXPECT_EQ(Compare("VALS"), "2");
  RunByLibrary(Target, Dir.File("diff.sql"));
  EXPECT_EQ(Bits(Target, "VALS"), Source);
  Isql(Target, "INSERT INTO KEYS SELECT DP, FL, 'old' FROM VALS;\nCOMMIT;\n");
  EXPECT_EQ(Compare("KEYS"), "2");
  EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("diff.sql")), "");
  EXPECT_EQ(QueryRows(Target, "SELECT DISTINCT NOTE FROM KEYS"), "new");
  EXPECT_EQ(Compare("KEYS"), "0");
}

// A select of variables the server cannot type goes with their values
// written in; the values it gives back are stored by parameter.
TEST_P(FloatRoundTripTest, BlockStatementWithValuesWrittenIn) {
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(Master).c_str(), OnConnectError), 0);
  RunText("EXECUTE VLMBLOCK AS\n"
          "DECLARE VARIABLE I INTEGER; DECLARE VARIABLE X DOUBLE PRECISION; DECLARE VARIABLE F FLOAT;\n"
          "DECLARE VARIABLE V VARIANT; DECLARE VARIABLE X2 DOUBLE PRECISION; DECLARE VARIABLE F2 FLOAT;\n"
          "DECLARE VARIABLE V2 VARIANT;\n"
          "BEGIN\n"
          "  FOR SELECT ID, DP, FL, DP FROM VALS INTO :I, :X, :F, :V DO BEGIN\n"
          "    SELECT :X, :F, :V FROM RDB$DATABASE INTO :X2, :F2, :V2;\n"
          "    INSERT INTO COPIED VALUES (:I, :X2, :F2);\n"
          "    IF (V2 IS DISTINCT FROM X2) THEN vlmc_Progress('variant ' || I);\n"
          "  END\n"
          "END;\nCOMMIT;\n");
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(Progress(), Texts{});
  EXPECT_EQ(Bits(Master, "COPIED"), Source);
}

INSTANTIATE_TEST_SUITE_P(HostLocales, FloatRoundTripTest, ::testing::ValuesIn(kHostLocales));

}  // namespace
}  // namespace quaver::test
