// The structure round trip on Firebird 3: databases A and B built by scripts
// through the library, read live (or from A's script), compared with the
// compare built-in's settings, the update statements applied to B, and B
// read and compared again.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "platform/fib/query.h"
#include "platform/rtl/string_list.h"
#include "platform/fib/xsqlvar.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"
#include "tests/support/structure/round_trip.h"

namespace quaver::test {
namespace {

std::string Fixture(const std::string& name) {
  return (SourceDir() / "tests" / "support" / "fixtures" / "compare" / name).string();
}

// Every row of the tables as "TABLE|column=value|...", the value of a
// double with 17 digits and blobs by their bytes; ordered by the key.
std::vector<std::string> Rows(const std::string& path, const std::map<std::string, std::string>& selects) {
  std::vector<std::string> rows;
  for (const auto& [table, select] : selects)
    ForEachRow(path, select, [&](const TFIBQuery& row) {
      std::string line = table;
      for (int i = 0; i < row.FieldCount(); ++i) {
        const Variant value = row.Fields(i).Value();
        std::string text = value.IsNull() ? "<null>" : value.AsString();
        if (value.IsFloat()) {
          char digits[40];
          std::snprintf(digits, sizeof digits, "%.17g", value.AsDouble());
          text = digits;
        }
        line += "|" + row.Fields(i).Name() + "=" + text;
      }
      rows.push_back(line);
    });
  return rows;
}

// The columns B keeps through the comparison, with their rows.
const std::map<std::string, std::string> kKeptColumns = {
    {"CUSTOMER",
     "SELECT ID, NAME, CODE, ACTIVE, FLAG, NOTE, PHOTO, AMOUNT, CITY, RATE, BORN, SEEN FROM CUSTOMER ORDER BY ID"},
    {"ORDERS", "SELECT ID, CUSTOMER_ID, QTY, MASK FROM ORDERS ORDER BY ID"},
    {"lower case", "SELECT \"select\", \"dq\"\"col\" FROM \"lower case\" ORDER BY 1"},
};

class StructureRoundTripTest : public LibraryTest {
 protected:
  StructureRoundTripTest() : PathA(Dir.File("a.fdb")), PathB(Dir.File("b.fdb")) {
    Build(PathA, {"a.sql"});
    Build(PathB, {"b.sql", "b_rows.sql"});
  }

  // A database made by scripts run through the exports as a host runs them.
  void Build(const std::string& path, std::initializer_list<const char*> scripts) {
    CreateTestDatabase(path);
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    std::string text;
    for (const char* script : scripts) text += ReadFile(Fixture(script));
    RunText(text);
    Quaver().Disconnect();
    ASSERT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  }

  // The written script run through the exports as a host runs it: its
  // CONNECT opens the target; any error callback fails the test.
  void Apply(TIBSQLExec& exec) {
    TStringList lines;
    exec.GetScript(lines, true);
    Script = lines.Text();
    Log() = TCallbackLog();
    RunText(Script);
    Quaver().Disconnect();
    EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{}) << Script;
  }

  std::string Script;
  std::string PathA, PathB;
};

TEST_F(StructureRoundTripTest, LiveBBecomesA) {
  const std::string extractA = IsqlMetadata(PathA);
  ASSERT_NE(IsqlMetadata(PathB), extractA);
  const std::vector<std::string> rowsBefore = Rows(PathB, kKeptColumns);

  const CompareSettings settings{udComment, false, st_FireBird_15};
  StructureComparison comparison(settings);
  ASSERT_TRUE(comparison.Run(StructureSource::Live(PathA), StructureSource::Live(PathB)))
      << testing::PrintToString(comparison.Errors);
  Apply(comparison.Exec);

  EXPECT_EQ(IsqlMetadata(PathB), extractA);
  EXPECT_EQ(Rows(PathB, kKeptColumns), rowsBefore);

  StructureComparison again(settings);
  ASSERT_TRUE(again.Run(StructureSource::Live(PathA), StructureSource::Live(PathB)));
  EXPECT_EQ(again.Changes(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quaver::test
