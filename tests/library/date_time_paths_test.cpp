// Date-times at the end of a second, a day and a year on every way they
// become text: OUTPUT rows, a block variable made a string, and the files
// blocks export, read back by their own readers. None shows a later moment
// than the server holds.
#include <gtest/gtest.h>

#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// TS holds the stamp, TM its time. Every path shows the day and the time
// (the DBF date column shows the day as dbfread's date) and none of the
// later moments the carry used to make.
struct TDateTimeCase {
  const char* Stamp;
  const char* Day;
  const char* DbfDay;
  const char* Time;
  Lines Later;
};

const TDateTimeCase kCases[] = {
    {"2024-03-05 10:12:10.9999", "2024-03-05", "datetime.date(2024, 3, 5)", "10:12:10", {"10:12:11"}},
    {"2024-02-29 23:59:59.9999", "2024-02-29", "datetime.date(2024, 2, 29)", "23:59:59", {"2024-03-01", "00:00:00"}},
    {"2023-12-31 23:59:59.9995", "2023-12-31", "datetime.date(2023, 12, 31)", "23:59:59", {"2024-01-01"}},
    {"9999-12-31 23:59:59.9999", "9999-12-31", "datetime.date(9999, 12, 31)", "23:59:59", {"0000-00-00", "10000-"}},
};

class DateTimePathsTest : public LibraryTest {
 protected:
  DateTimePathsTest() : Path(Dir.File("dates.fdb")) {
    CreateTestDatabase(Path);
    std::string rows;
    int id = 0;
    for (const TDateTimeCase& c : kCases) {
      const std::string stamp = c.Stamp;
      rows += "INSERT INTO R VALUES (" + std::to_string(++id) + ", '" + stamp + "', '" + stamp.substr(11) + "');\n";
    }
    Run("CREATE TABLE R (ID INTEGER, TS TIMESTAMP, TM TIME);\nCREATE TABLE LOG (N INTEGER, S VARCHAR(200));\n"
        "COMMIT;\n" + rows + "COMMIT;\n");
  }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
    ASSERT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  }

  std::string Path;
};

TEST_F(DateTimePathsTest, NoPathShowsALaterMoment) {
  const std::string select = "SELECT ID, TS, TM FROM R ORDER BY ID";
  const auto exported = [&](const char* format, const char* name, const char* options) {
    return "  " + select + " EXPORT AS " + format + " INTO '" + Dir.File(name) + "' OPTIONS '" + options + "';\n";
  };
  Run("OUTPUT '" + Dir.File("rows.txt") + "' DELIMITER |;\n" + select + ";\n"
      "OUTPUT '" + Dir.File("rows_ms.txt") + "' DELIMITER | TIMEFORMAT 'hh:nn:ss.zzz';\n" + select + ";\nOUTPUT;\n"
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE I INTEGER; DECLARE VARIABLE T TIMESTAMP; DECLARE VARIABLE M TIME;\n"
      "DECLARE VARIABLE S VARCHAR(100);\nBEGIN\n"
      "  FOR " + select + " INTO :I, :T, :M DO BEGIN S = T; S = S || ' ' || M; INSERT INTO LOG VALUES (:I, :S); END\n" +
      exported("CSV", "rows.csv", "") + exported("XML", "rows.xml", "DateTimeAsText") +
      exported("DBF", "rows.dbf", "") + exported("DBF", "dates.dbf", "DateTimeAsDate") + "END;\nCOMMIT;\n");

  const struct {
    const char* Name;
    std::string Text;
  } paths[] = {
      {"OUTPUT", ReadFile(Dir.File("rows.txt"))},
      {"OUTPUT with milliseconds", ReadFile(Dir.File("rows_ms.txt"))},
      {"variable", QueryRows(Path, "SELECT N, S FROM LOG ORDER BY N")},
      {"CSV", RunReader("read_csv.py", {Dir.File("rows.csv"), ";"})},
      {"XML", RunReader("read_xml.py", {Dir.File("rows.xml")})},
      {"DBF", RunReader("read_dbf.py", {Dir.File("rows.dbf")})},
      {"DBF DateTimeAsDate", RunReader("read_dbf.py", {Dir.File("dates.dbf")})},
  };
  const bool dbfDates[] = {false, false, false, false, false, false, true};
  for (size_t p = 0; p < std::size(paths); ++p) {
    const std::string& text = paths[p].Text;
    for (const TDateTimeCase& c : kCases) {
      EXPECT_NE(text.find(dbfDates[p] ? c.DbfDay : c.Day), std::string::npos) << paths[p].Name << ": " << text;
      EXPECT_NE(text.find(c.Time), std::string::npos) << paths[p].Name << ": " << text;
      for (const std::string& later : c.Later)
        EXPECT_EQ(text.find(later), std::string::npos) << paths[p].Name << " shows " << later << ": " << text;
    }
  }
}

}  // namespace
}  // namespace quaver::test
