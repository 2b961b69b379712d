// vlmc_BuildCube run by blocks through the library on a fact table of an
// embedded database; the files are read back by the cube's own loader and
// every cell is checked against GROUP BY on the server and python3's
// statistics module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "builtins/cube_file.h"
#include "builtins/pivot_cube.h"
#include "platform/fib/character_sets.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/xml/entry_reader.h"
#include "tests/library/block_builtin_test.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// 120 sales over 2024 and 2025: three regions (and one without), three
// products, quantities with NULLs.
const char* const kFacts =
    "CREATE TABLE SALES (REGION VARCHAR(10), PRODUCT VARCHAR(10), SOLD TIMESTAMP, AMOUNT NUMERIC(15,2),\n"
    "  QUANTITY INTEGER, FLAG BOOLEAN);\n"
    "SET TERM ^;\n"
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
    "  WHILE (I < 120) DO BEGIN\n"
    "    INSERT INTO SALES VALUES (IIF(MOD(:I, 37) = 5, NULL, TRIM(DECODE(MOD(:I, 3), 0, 'North', 1, 'south', 'East'))),\n"
    "      TRIM(DECODE(MOD(:I, 4), 0, 'Apples', 1, 'Pears', 'Plums')),\n"
    "      DATEADD(:I * 5 DAY TO TIMESTAMP '2024-01-03 10:30:00.1250'),\n"
    "      (MOD(:I * 7919, 100000) + 1) / 100.00 + 0.01, IIF(MOD(:I, 11) = 3, NULL, MOD(:I * 13, 17)),\n"
    "      MOD(:I, 2) = 0);\n"
    "    I = I + 1;\n"
    "  END\n"
    "END^\n"
    "SET TERM ;^\n"
    "COMMIT;\n";

// Doubled quotes keep a text with a quote in it one SQL literal: it's becomes 'it''s'. Build sends
// the file name, the SELECT and the dimension and measure texts through here, since they all land
// inside the text of the block.
std::string Literal(const std::string& text) { return "'" + StringReplace(text, "'", "''", {true, false}) + "'"; }

// The group key of a cell: captions joined by "|", "*" for a total.
std::string CaptionKey(const TPivotCube& cube, const TCellKey& key) {
  // A key such as {kTotal, 1, kTotal} becomes "*|", the second product's caption, "|*".
  // ServerGroups and PythonFigures form their keys the same way, so the three can be looked up in
  // each other. A NULL region has the caption "" and so stays apart from the total's "*".
  std::string text;
  for (size_t d = 0; d < key.size(); ++d)
    text += (d ? "|" : "") + (key[d] == kTotal ? std::string("*") : cube.Dimensions[d].Members[key[d]]);
  return text;
}

// Rows of a table T (G VARCHAR(1), V TIMESTAMP, D DATE), D the day of V,
// also as lines "group|timestamp" and "group|date".
struct TTimeRows {
  // The three texts grow together, so the database and the Python scripts get the same rows from
  // one call of Add.
  std::string Inserts, Stamps, Dates;
  // The stamp has to start with a ten-character yyyy-mm-dd date, as the day is cut from it by
  // position. Group and stamp go between quotes as they are, so neither may contain a quote.
  void Add(const std::string& group, const std::string& stamp) {
    Inserts += "INSERT INTO T VALUES ('" + group + "', '" + stamp + "', '" + stamp.substr(0, 10) + "');\n";
    Stamps += group + "|" + stamp + "\n";
    Dates += group + "|" + stamp.substr(0, 10) + "\n";
  }
};

// The tests share one path: Build writes a cube through the library, Load or a Python script reads
// it back, and ServerGroups, PythonFigures or PythonCheck supply figures worked out without the
// cube code.
class BuildCubeTest : public BlockBuiltinTest {
 protected:
  // gtest constructs a new fixture object for each test, so the fact table is created before every
  // test body, also for tests that bring tables of their own.
  BuildCubeTest() { RunIsqlScript(Dir, "CONNECT '" + Database + "';\n" + kFacts); }

  // Runs vlmc_BuildCube with the dimension and measure texts (and the
  // parameter values in X) on a connection over the names; reports its
  // result.
  void Build(const std::string& file, const Lines& dimensions, const Lines& measures,
             const std::string& select = "SELECT * FROM SALES", const std::string& params = "X = NULL;",
             const std::string& names = "UTF8") {
    // Several tests call Build more than once and compare the errors after each call, so every run
    // starts with an empty log.
    Log() = TCallbackLog();
    // The parameter text comes first in the block, so whatever else it holds, such as a statement
    // that switches the connection, has run before vlmc_BuildCube is called.
    std::string body = params + "\n";
    for (size_t i = 0; i < dimensions.size(); ++i) body += "A[" + std::to_string(i) + "] = " + Literal(dimensions[i]) + ";\n";
    for (size_t i = 0; i < measures.size(); ++i) body += "B[" + std::to_string(i) + "] = " + Literal(measures[i]) + ";\n";
    // lc_ctype sets the character set of the script's own connection. A block may still make
    // another connection current, as the last case of MembersAreTheServersGroups does.
    const std::string connect = "db_name=" + Database + ";user_name=SYSDBA;lc_ctype=" + names;
    // A failed ASSERT leaves only Build, not the test that called it. The test goes on with the
    // log emptied above.
    ASSERT_EQ(Quaver().Connect(connect.c_str(), OnConnectError), 0);
    // The function's result reaches the test only as text: it is joined to "result " and passed to
    // vlmc_Progress, where Progress() picks it up.
    RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE B VARIANT; DECLARE VARIABLE X VARIANT;\n"
            "BEGIN\n" + body + "vlmc_Progress('result ' || vlmc_BuildCube(" + Literal(file) + ", " + Literal(select) +
            ", A, B, X));\nEND;\n");
  }

  TPivotCube Load(const std::string& file) {
    TPivotCube cube;
    LoadCubeFromFile(cube, file);
    return cube;
  }

  // "key" -> the server's figures for every grouping of the three columns.
  std::map<std::string, Lines> ServerGroups(const std::string& figures) {
    // The third expression gives captions like "2024-01", the form a SOLD dimension wrapped by
    // wtMonths has. LPAD supplies the zero for months 1 to 9.
    const std::string columns[] = {"REGION", "PRODUCT",
                                   "EXTRACT(YEAR FROM SOLD) || '-' || LPAD(EXTRACT(MONTH FROM SOLD), 2, '0')"};
    std::map<std::string, Lines> groups;
    // The eight masks are the subsets of three columns, a set bit meaning that the column is
    // totalled. Mask 5 totals columns 0 and 2 and groups by PRODUCT alone; mask 7 is the grand
    // total.
    for (int mask = 0; mask < 8; ++mask) {
      std::string select, group;
      for (int d = 0; d < 3; ++d) {
        const bool total = (mask >> d) & 1;
        // A totalled column still takes its place in the select list, as a constant star. Fields 0
        // to 2 are therefore the key in all eight queries, and the figures start at field 3.
        select += (total ? std::string("CAST('*' AS VARCHAR(1))") : columns[d]) + ", ";
        if (!total) group += (group.empty() ? "" : ", ") + columns[d];
      }
      // For mask 7 nothing is left to group by. The clause is dropped, and the aggregates over the
      // whole table come back as one row.
      const std::string sql = "SELECT " + select + figures + " FROM SALES" + (group.empty() ? "" : " GROUP BY " + group);
      ForEachRow(Database, sql, [&](const TFIBQuery& row) {
        Lines values;
        for (int i = 3; i < row.FieldCount(); ++i) values.push_back(row.Fields(i).AsString());
        // A NULL region enters the key as whatever AsString makes of it, which has to match the
        // empty caption the cube uses for the lookup to succeed.
        groups[row.Fields(0).AsString() + "|" + row.Fields(1).AsString() + "|" + row.Fields(2).AsString()] = values;
      });
    }
    return groups;
  }

  // "key" -> python3's statistics over the quantities of each grouping.
  std::map<std::string, std::string> PythonFigures(const std::string& expression) {
    // Rows without a quantity are left out, as the cube's statistics skip NULLs. A grouping that
    // has nothing but NULLs is then missing from the result, and callers take a missing key to
    // mean an empty cell.
    std::string rows;
    ForEachRow(Database,
               "SELECT REGION, PRODUCT, EXTRACT(YEAR FROM SOLD) || '-' || LPAD(EXTRACT(MONTH FROM SOLD), 2, '0'), "
               "QUANTITY FROM SALES WHERE QUANTITY IS NOT NULL",
               [&](const TFIBQuery& row) {
                 rows += row.Fields(0).AsString() + "|" + row.Fields(1).AsString() + "|" + row.Fields(2).AsString() +
                         "|" + row.Fields(3).AsString() + "\n";
               });
    WriteFile(Dir.File("rows.txt"), rows);
    // The script adds each quantity to eight lists, one for each mask, with the same bit order as
    // ServerGroups. The caller's expression is pasted in as Python source and sees one such list
    // of floats as x; it has to give something float() accepts.
    WriteFile(Dir.File("figures.py"),
              "import statistics, itertools, sys\n"
              "groups = {}\n"
              "for line in open(sys.argv[1]):\n"
              "    *keys, q = line.rstrip('\\n').split('|')\n"
              "    for mask in range(8):\n"
              "        key = '|'.join('*' if mask >> d & 1 else keys[d] for d in range(3))\n"
              "        groups.setdefault(key, []).append(float(q))\n"
              "for key, x in groups.items():\n"
              "    print(key + '=' + repr(float(" + expression + ")))\n");
    ProcessOptions options;
    options.CommandLine = "python3 " + Dir.File("figures.py") + " " + Dir.File("rows.txt");
    options.TimeoutMs = 60000;
    const ProcessResult result = RunProcess(options);
    // Only an EXPECT, so the test runs on with whatever was printed. A wrong expression shows here
    // with Python's own message before later lookups fail.
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    std::map<std::string, std::string> figures;
    std::istringstream lines(result.Out);
    for (std::string line; std::getline(lines, line);) {
      // The split is at the last equals sign because the printed float has none, while a caption
      // in the key could hold one.
      const size_t eq = line.rfind('=');
      figures[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return figures;
  }

  // Kept apart from the fact table: T holds only what the caller's rows insert, and the same
  // TTimeRows object later feeds the Python side.
  void CreateTimes(const TTimeRows& rows) {
    RunIsqlScript(Dir, "CONNECT '" + Database + "';\nCREATE TABLE T (G VARCHAR(1), V TIMESTAMP, D DATE);\n" +
                           rows.Inserts + "COMMIT;\n");
  }

  // The output of a python3 check script run on a file of the fact rows and
  // one of the cube's figures.
  std::string PythonCheck(const std::string& script, const std::string& rows, const std::string& figures) {
    // The scripts print a line for each figure that differs and end with a count of the figures
    // they read. Callers compare the whole output with that count line, so neither a difference
    // nor a figure left out goes unnoticed.
    WriteFile(Dir.File("check.py"), script);
    WriteFile(Dir.File("rows.txt"), rows);
    WriteFile(Dir.File("cube.txt"), figures);
    ProcessOptions options;
    options.CommandLine =
        "/usr/bin/python3 " + Dir.File("check.py") + " " + Dir.File("rows.txt") + " " + Dir.File("cube.txt");
    // With the error output merged in, a Python traceback becomes part of the returned text. The
    // comparison then fails and shows it, although the exit code is not looked at here.
    options.MergeOutput = true;
    options.TimeoutMs = 60000;
    return RunProcess(options).Out;
  }
};

// One dimension has an alias, one only its field and one a wrap with a display name, so the
// defaults can be checked next to the settings.
const Lines kDimensions = {"FieldName=REGION; Alias=\"Sales region\"", "FieldName=PRODUCT",
                           "FieldName=SOLD; WrapTo=wtMonths; DisplayName=\"Month\""};
// The order counts: the first test reads figures[0] to figures[5] by position and asks the server
// for the first five in this order, the median coming from Python. The first entry names no
// CalcType and has to come out as a sum.
const Lines kMeasures = {"FieldName=AMOUNT", "FieldName=QUANTITY; CalcType=ctCount",
                         "FieldName=QUANTITY; CalcType=ctAverage", "FieldName=QUANTITY; CalcType=ctMax",
                         "FieldName=QUANTITY; CalcType=ctMin", "FieldName=QUANTITY; CalcType=ctMedian; Format=0.0"};

TEST_F(BuildCubeTest, EveryCellAndTotalEqualsTheServersGroups) {
  const std::string file = Dir.File("sales.cube");
  Build(file, kDimensions, kMeasures);
  EXPECT_EQ(Errors(), Lines{});
  // The result is -1 for a good build too, and the failing XML build further down reports the same
  // number. Only Errors() tells the two apart.
  EXPECT_EQ(Progress(), Lines{"result -1"});
  const TPivotCube cube = Load(file);
  ASSERT_EQ(cube.Dimensions.size(), 3u);
  EXPECT_EQ(cube.Dimensions[0].AliasName, "Sales region");
  // An alias does not change the display name, which falls back to the field name when no
  // DisplayName is given.
  EXPECT_EQ(cube.Dimensions[0].DisplayName, "REGION");
  EXPECT_EQ(cube.Dimensions[2].DisplayName, "Month");
  // The empty member stands for the four rows without a region, I = 5, 42, 79 and 116, where
  // MOD(I, 37) is 5. It sorts before the named ones.
  EXPECT_EQ(cube.Dimensions[0].Members, (Lines{"", "East", "North", "south"}));
  EXPECT_EQ(cube.Dimensions[2].Members.front(), "2024-01");
  // AMOUNT is given no Format, so this is the default the cube picks for it; the median's own
  // "0.0" is kept as written.
  EXPECT_EQ(cube.Measures[0].FormatString, "##########0.00#");
  EXPECT_EQ(cube.Measures[0].CalcType, ctSumma);
  EXPECT_EQ(cube.Measures[5].FormatString, "0.0");

  // Firebird's AVG over an integer column gives an integer, so the quantity is cast to get the
  // fraction the cube keeps.
  const auto groups = ServerGroups("SUM(AMOUNT), COUNT(QUANTITY), AVG(CAST(QUANTITY AS DOUBLE PRECISION)), "
                                   "MAX(QUANTITY), MIN(QUANTITY)");
  const auto medians = PythonFigures("statistics.median(x)");
  size_t checked = 0;
  for (const auto& [key, figures] : cube.Cells()) {
    const std::string name = CaptionKey(cube, key);
    const auto group = groups.find(name);
    ASSERT_NE(group, groups.end()) << name << " among " << groups.size() << " groups, first " << groups.begin()->first;
    const Lines& server = group->second;
    // Sums and counts are compared as text, so a difference in the last digit of a NUMERIC sum is
    // enough to fail.
    EXPECT_EQ(figures[0].AsText(), server[0]) << name;
    EXPECT_EQ(figures[1].AsText(), server[1]) << name;
    // AVG is NULL where a group has only NULL quantities. The cube must leave such a cell empty
    // rather than store 0, while its count is still compared as a number above.
    if (server[2].empty())
      EXPECT_EQ(figures[2].Kind, TCubeValue::vkEmpty) << name;
    else
      EXPECT_NEAR(figures[2].Number, std::stod(server[2]), 1e-9) << name;
    // Maxima and minima are one of the values, exactly.
    EXPECT_EQ(figures[3].AsText(), server[3]) << name;
    EXPECT_EQ(figures[4].AsText(), server[4]) << name;
    // PythonFigures has no entry for a group without quantities, so a key that is not found calls
    // for an empty median.
    const auto median = medians.find(name);
    if (median == medians.end())
      EXPECT_EQ(figures[5].Kind, TCubeValue::vkEmpty) << name;
    else
      EXPECT_DOUBLE_EQ(figures[5].Number, std::stod(median->second)) << name;
    ++checked;
  }
  // The loop shows that each cell has its group on the server. Equal counts show the other
  // direction, that no group of the server lacks a cell.
  EXPECT_EQ(checked, groups.size());
}

// Each calculation type is built into a cube of its own with a single measure, and the same file
// is written again for the next one.
TEST_F(BuildCubeTest, StatisticsEqualPythonsByTheDocumentedRules) {
  const std::string file = Dir.File("stats.cube");
  // The expressions fix the rules: variance and deviation divide by n - 1 and have no value for a
  // single number, written as nan; the mean absolute deviation divides by n. Quartiles interpolate
  // with both ends included, so 1, 2, 3, 4 give 1.75 and 3.25, and a single value is its own
  // quartile. ctRepeatableSet counts distinct values that occur more than once: 3, 3, 5, 5, 5, 7
  // give 2.
  const struct {
    const char* CalcType;
    const char* Python;
  } cases[] = {
      {"ctVariance", "statistics.variance(x) if len(x) > 1 else float('nan')"},
      {"ctDeviation", "statistics.stdev(x) if len(x) > 1 else float('nan')"},
      {"ct1stQuartile", "statistics.quantiles(x, n=4, method='inclusive')[0] if len(x) > 1 else x[0]"},
      {"ct3rdQuartile", "statistics.quantiles(x, n=4, method='inclusive')[2] if len(x) > 1 else x[0]"},
      {"ctMeanAbsDeviation", "sum(abs(v - statistics.mean(x)) for v in x) / len(x)"},
      {"ctRepeatableSet", "sum(1 for v in set(x) if x.count(v) > 1)"},
  };
  for (const auto& c : cases) {
    // The cube's periods are years here, while PythonFigures groups by months. The keys agree only
    // where the period is totalled, so only those cells are compared.
    Build(file, {"FieldName=REGION", "FieldName=PRODUCT", "FieldName=SOLD; WrapTo=wtYears"},
          {std::string("FieldName=QUANTITY; CalcType=") + c.CalcType});
    ASSERT_EQ(Errors(), Lines{}) << c.CalcType;
    const TPivotCube cube = Load(file);
    // The grand total and the cells over all periods against python.
    const auto all = PythonFigures(c.Python);
    const TCubeValue& total = cube.Cell({kTotal, kTotal, kTotal}, 0);
    // The kind is asserted first because Number is only meaningful for a cell that holds one.
    ASSERT_EQ(total.Kind, TCubeValue::vkNumber) << c.CalcType;
    EXPECT_NEAR(total.Number, std::stod(all.at("*|*|*")), 1e-9) << c.CalcType;
    for (int32_t r = 0; r < static_cast<int32_t>(cube.Dimensions[0].Members.size()); ++r)
      for (int32_t p = 0; p < static_cast<int32_t>(cube.Dimensions[1].Members.size()); ++p) {
        const std::string name = cube.Dimensions[0].Members[r] + "|" + cube.Dimensions[1].Members[p] + "|*";
        const TCubeValue& value = cube.Cell({r, p, kTotal}, 0);
        const auto expected = all.find(name);
        // Two cases must give an empty cell: no quantity at all, where Python has no entry, and a
        // single quantity for variance or deviation, where it printed nan.
        if (expected == all.end() || expected->second == "nan")
          EXPECT_EQ(value.Kind, TCubeValue::vkEmpty) << c.CalcType << " " << name;
        else
          EXPECT_NEAR(value.Number, std::stod(expected->second), 1e-9) << c.CalcType << " " << name;
      }
  }
}

// The file name alone selects the form of the output, and ".Xml" in mixed case has to select XML
// as ".xml" does.
TEST_F(BuildCubeTest, XmlFormForAnyCaseOfItsExtension) {
  const std::string file = Dir.File("sales.Xml");
  Build(file, kDimensions, {"FieldName=AMOUNT", "FieldName=FLAG; CalcType=ctCount"});
  EXPECT_EQ(Errors(), Lines{});
  const std::string xml = ReadFile(file);
  EXPECT_TRUE(StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", xml)) << xml.substr(0, 80);
  // The root element's name ends in a dot, which XML allows in names. The blank after it in the
  // searched text separates the name from its attributes.
  EXPECT_NE(xml.find("<PivotCube. "), std::string::npos);
  EXPECT_NE(xml.find("AliasName=\"Sales region\""), std::string::npos);
  ProcessOptions options;
  // With --noout xmllint prints nothing but its complaints, and its exit code is not 0 if the file
  // is not well-formed.
  options.CommandLine = "xmllint --noout --encode UTF-8 " + file;
  options.MergeOutput = true;
  const ProcessResult lint = RunProcess(options);
  EXPECT_EQ(lint.ExitCode, 0) << lint.Out;
  // BOOLEAN dimensions too.
  Build(Dir.File("flags.cube"), {"FieldName=FLAG"}, {"FieldName=AMOUNT"});
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Load(Dir.File("flags.cube")).Dimensions[0].Members, (Lines{"False", "True"}));
}

TEST_F(BuildCubeTest, SettingsAndTheirDefaults) {
  const std::string file = Dir.File("settings.cube");
  // Three kinds of leniency are tried at once: a property name in lower case, a wrap that does not
  // take effect on SOLD and a forecast method that does not exist. None of them may raise an
  // error.
  Build(file,
        {"fieldname=SOLD; WrapTo=wtHours", "FieldName=REGION; ForecastMethod=fmGuess",
         "FieldName=PRODUCT; ForecastMethod=fmShowDataMarginsOnly"},
        {"FieldName=AMOUNT; Alias=\"Total amount\""}, "SELECT * FROM SALES WHERE QUANTITY > ?", "X = 14;");
  EXPECT_EQ(Errors(), Lines{});
  const TPivotCube cube = Load(file);
  // wtHours leaves the dimension unwrapped, so its members are the full times, as the next check
  // shows.
  EXPECT_EQ(cube.Dimensions[0].WrapTo, wt_None);
  // The first row with a quantity above 14 is I = 9: 9 * 13 = 117 and MOD(117, 17) = 15. It was
  // sold 9 * 5 = 45 days after 2024-01-03, on 2024-02-17. The caption carries milliseconds.
  EXPECT_EQ(cube.Dimensions[0].Members.front(), "2024-02-17 10:30:00.125");
  // An unknown method name becomes "no forecast" and leaves Forecasting off, while
  // fmShowDataMarginsOnly below counts as a method and turns it on.
  EXPECT_EQ(cube.Dimensions[1].ForecastMethod, dftNone);
  EXPECT_FALSE(cube.Dimensions[1].Forecasting);
  EXPECT_EQ(cube.Dimensions[2].ForecastMethod, ftShowDataMarginsOnly);
  EXPECT_TRUE(cube.Dimensions[2].Forecasting);
  EXPECT_EQ(cube.Measures[0].AliasName, "Total amount");
  // Params bound by position: a variable holding one value feeds parameter 0.
  EXPECT_EQ(cube.Cell({kTotal, kTotal, kTotal}, 0).AsText(),
            QueryRows(Database, "SELECT SUM(AMOUNT) FROM SALES WHERE QUANTITY > 14"));
}

TEST_F(BuildCubeTest, ForecastAddsTheNextPeriod) {
  const std::string file = Dir.File("forecast.cube");
  Build(file, {"FieldName=SOLD; WrapTo=wtYears; ForecastMethod=fmMovingAverage"}, {"FieldName=AMOUNT"});
  EXPECT_EQ(Errors(), Lines{});
  const TPivotCube cube = Load(file);
  // The forecast is a member of its own behind the real periods, so its index is the number of
  // years, 2.
  ASSERT_EQ(cube.Dimensions[0].Members, (Lines{"2024", "2025", "Forecast"}));
  // The query gives the two years in no fixed order, which does not matter because only their mean
  // is used.
  const std::string sums = QueryRows(Database, "SELECT SUM(AMOUNT) FROM SALES GROUP BY EXTRACT(YEAR FROM SOLD)");
  const size_t newline = sums.find('\n');
  // With just two periods the moving average has nothing more to average than both years, so the
  // forecast is half their sum.
  const double expected = (std::stod(sums.substr(0, newline)) + std::stod(sums.substr(newline + 1))) / 2;
  EXPECT_NEAR(cube.Cell({2}, 0).Number, expected, 1e-6);
}

// A dimension's edge cases: the column, its rows (in ID order), the wrap,
// and how the server captions (C) and groups (G) the values; with the
// script's set, the dimension's alias and the measure's format, block code
// that makes another connection current, and the set of the cube's texts.
struct TMemberCase {
  const char* Type;
  // SQL literals, quotes included, that go into the INSERT as they stand. The position of a value
  // is its ID.
  Lines Values;
  const char* WrapTo;
  // An SQL expression over V for the text the member should have. It can differ from the group: a
  // week is grouped by its Monday but captioned by its ISO year and number.
  std::string Caption;
  // This expression decides both which rows fall together and the order in which the members are
  // expected.
  std::string Group;
  const char* Names = "UTF8";
  const char* Alias = "V";
  const char* Format = "0";
  // Block statements run after X = NULL and before the call; empty for cases that stay on the
  // script's connection.
  std::string Use = "";
  // Needed where Use switches connections: the texts in the native file then follow the new
  // connection's set, and decoding them by Names would garble them.
  const char* CubeSet = nullptr;  // the script's
};

// The padding makes year 1 "0001", the four digits the cube's captions have.
const std::string kYear = "LPAD(EXTRACT(YEAR FROM V), 4, '0')";
// Firebird numbers weekdays from Sunday = 0, so MOD(weekday + 6, 7) is the number of days since
// Monday: 0 for a Monday, 6 for a Sunday. 0001-01-01 is itself a Monday, so stepping back does not
// leave the range of dates.
const std::string kMonday = "DATEADD(-MOD(EXTRACT(WEEKDAY FROM V) + 6, 7) DAY TO CAST(V AS DATE))";
// An ISO week belongs to the year of its Thursday, hence the 3 days added to the Monday.
// 1849-12-31 is a Monday whose Thursday is 1850-01-03, so it is in "1850 W01", while the Sunday
// before it is still in 1849.
const std::string kIsoWeek = "LPAD(EXTRACT(YEAR FROM DATEADD(3 DAY TO " + kMonday +
                             ")), 4, '0') || ' W' || LPAD(EXTRACT(WEEK FROM V), 2, '0')";
const std::string kMonth = kYear + " || '-' || LPAD(EXTRACT(MONTH FROM V), 2, '0')";
// Two times on one day, with the later one first, and both sides of a quarter and of a year. By
// quarters the five rows make three groups of 3, 1 and 1: (3 + 2) / 3 is 1 for March, (4 + 2) / 3
// is 2 for April.
const Lines kYearOne = {"'0001-01-01 10:00'", "'0001-01-01 00:00'", "'0001-03-05 08:00'", "'0001-04-01 00:00'",
                        "'0002-01-01 00:00'"};

// The XML form as python3's parser reads it: the alias, the format, then
// "count|caption" for every member.
const char* const kXmlMembers =
    "import sys, xml.etree.ElementTree as ET\n"
    "root = ET.parse(sys.argv[1]).getroot()\n"
    "dimension, measure = root.find('Dimensions/Dimension'), root.find('Measures/Measure')\n"
    "counts = {c.get('Members'): c.find('Value').text for c in root.iter('Cell')}\n"
    "lines = [dimension.get('AliasName'), measure.get('FormatString')]\n"
    "lines += [counts[m.get('Index')] + '|' + m.get('Caption') for m in dimension.iter('Member')]\n"
    "sys.stdout.buffer.write('\\n'.join(lines).encode('utf-8'))\n";

// Each case is built twice, as a native cube and as XML, and both are reduced to the same text:
// alias, format, then "count|caption" for each member in order. The server's own grouping gives
// the expected text.
TEST_F(BuildCubeTest, MembersAreTheServersGroups) {
  // The values sit where a careless key would merge or split members. 9007199254740993 has no
  // double of its own, so keys held as doubles would join it to a neighbour; the three integers
  // must come out with counts 1, 2 and 3. 'a' with trailing blanks is one group for the server, as
  // are 0 and -0. Times before 1899 must fall on the right day and week, and texts must survive a
  // NONE connection and a switch to WIN1252.
  const TMemberCase cases[] = {
      {"BIGINT", {"9007199254740992", "9007199254740993", "9007199254740994", "9007199254740993", "9007199254740994",
                  "9007199254740994"}, "", "V", "V"},
      {"NUMERIC(18,2)", {"1234567890123456.01", "1234567890123456.02", "1234567890123456.03", "1234567890123456.02",
                         "1234567890123456.03", "1234567890123456.03", "-0.05"}, "", "V", "V"},
      {"VARCHAR(5)", {"'a'", "'a '", "'b'", "'a  '"}, "", "V", "V"},
      {"DOUBLE PRECISION", {"0e0", "-0e0", "2e0", "-0e0"}, "", "CAST(V AS INTEGER)", "V"},
      {"TIMESTAMP", {"'1850-01-01 12:00'", "'1850-01-01 00:00'", "'1850-01-02 06:00'", "'1850-01-01 23:59:59'"},
       "wtDay", "CAST(V AS DATE)", "CAST(V AS DATE)"},
      {"TIMESTAMP", {"'1849-12-30 18:00'", "'1849-12-31 00:00'", "'1849-12-31 06:30'", "'1850-01-06 23:00'",
                     "'1850-01-07 12:00'", "'0001-01-01 10:00'"}, "wtWeek", kIsoWeek, kMonday},
      {"TIMESTAMP", kYearOne, "wtYears", kYear, kYear},
      {"TIMESTAMP", kYearOne, "wtQuarter", kYear + " || ' Q' || ((EXTRACT(MONTH FROM V) + 2) / 3)",
       kYear + " || ' Q' || ((EXTRACT(MONTH FROM V) + 2) / 3)"},
      {"TIMESTAMP", kYearOne, "wtMonths", kMonth, kMonth},
      {"TIMESTAMP", kYearOne, "wtDay", kMonth + " || '-' || LPAD(EXTRACT(DAY FROM V), 2, '0')", "CAST(V AS DATE)"},
      {"VARCHAR(20)", {"'K\xC3\xB6ln'", "'\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0'",
                       "'Z\xC3\xBCrich \xE2\x82\xAC'", "'\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0'"},
       "", "V", "V", "NONE", "Stadt f\xC3\xBCr \xE2\x82\xAC", "#,##0.0 \xE2\x82\xAC"},
      {"VARCHAR(20)", {"'K\xC3\xB6ln'", "'Z\xC3\xBCrich \xE2\x82\xAC'", "'K\xC3\xB6ln'"}, "", "V", "V", "UTF8",
       "Stadt f\xC3\xBCr \xE2\x82\xAC", "#,##0.0 \xE2\x82\xAC",
       "CREATE CONNECTION W DBNAME '" + Database + "' USER 'SYSDBA' PASSWORD 'masterkey' NAMES WIN1252; USE W;",
       "WIN1252"},
  };
  std::string tables = "SET NAMES UTF8;\nCONNECT '" + Database + "';\n";
  for (size_t n = 0; n < std::size(cases); ++n) {
    const std::string table = "E" + std::to_string(n);
    // Firebird lets rows into a new table only once its creation is committed, hence a COMMIT in
    // front of the INSERTs.
    tables += "CREATE TABLE " + table + " (ID INTEGER, V " + cases[n].Type + ", Q INTEGER);\nCOMMIT;\n";
    for (size_t row = 0; row < cases[n].Values.size(); ++row)
      tables += "INSERT INTO " + table + " VALUES (" + std::to_string(row) + ", " + cases[n].Values[row] + ", 1);\n";
  }
  RunIsqlScript(Dir, tables + "COMMIT;\n");
  WriteFile(Dir.File("members.py"), kXmlMembers);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const TMemberCase& c = cases[n];
    const std::string table = "E" + std::to_string(n), name = table + " " + c.Type + " " + c.WrapTo;
    // The inner SELECT works out caption and group for each row, and the outer one groups and
    // sorts by G alone. C is not in the GROUP BY, so MIN picks one caption for the group. Q is 1
    // in every row, which makes COUNT(Q) the number of rows.
    const std::string groups =
        IsqlRows(Dir, Database,
                 "SELECT COUNT(Q) || '|' || MIN(C) FROM (SELECT Q, " + c.Caption + " AS C, " + c.Group + " AS G FROM " +
                     table + ") GROUP BY G ORDER BY G",
                 "UTF8");
    const std::string expected = std::string(c.Alias) + "\n" + c.Format + "\n" + groups;
    const Lines dimension = {std::string("FieldName=V; Alias=\"") + c.Alias + "\"; WrapTo=" + c.WrapTo};
    const Lines measure = {std::string("FieldName=Q; CalcType=ctCount; Format=") + c.Format};
    // Rows reach the cube in the order of the case's values, several of which are not sorted, so
    // the order of the members has to come from the cube.
    const std::string select = "SELECT * FROM " + table + " ORDER BY ID";
    const std::string before = "X = NULL; " + c.Use;
    Build(Dir.File("members.cube"), dimension, measure, select, before, c.Names);
    ASSERT_EQ(Errors(), Lines{}) << name;
    const TPivotCube cube = Load(Dir.File("members.cube"));
    std::string native = cube.Dimensions[0].AliasName + "\n" + cube.Measures[0].FormatString;
    // Counting from member 0 leaves out the total, which the server's grouped query does not
    // return either.
    for (int32_t m = 0; m < static_cast<int32_t>(cube.Dimensions[0].Members.size()); ++m)
      native += "\n" + cube.Cell({m}, 0).AsText() + "|" + cube.Dimensions[0].Members[m];
    // The native form keeps its texts in the character set of the connection that was current, so
    // they are converted before the comparison. The XML form needs no such step, because the
    // parser decodes it by its own declaration.
    EXPECT_EQ(SetTextToUtf8(native, c.CubeSet ? c.CubeSet : c.Names), expected) << name;
    Build(Dir.File("members.xml"), dimension, measure, select, before, c.Names);
    ASSERT_EQ(Errors(), Lines{}) << name;
    ProcessOptions options;
    options.CommandLine = "python3 " + Dir.File("members.py") + " " + Dir.File("members.xml");
    const ProcessResult xml = RunProcess(options);
    EXPECT_EQ(xml.ExitCode, 0) << name << " " << xml.Err;
    // The script writes UTF-8 bytes without a final line break, so its output can be compared with
    // the very text used for the native form.
    EXPECT_EQ(xml.Out, expected) << name;
  }
}

// Maxima and minima of integers and NUMERICs at the ends of 64 bits and
// beyond 2^53 are exactly isql-fb's GROUP BY, group by group and in total.
TEST_F(BuildCubeTest, MaxAndMinAreExactlyTheServersNearTheLimits) {
  // The pairs in 'p' and 'q' differ by one unit at the ends of the 64-bit range, where both round
  // to the same double. 'r' does the same just above 2^53, and 's' has only NULLs. The lowest
  // BIGINT is written as a subtraction because 9223372036854775808 without its sign does not fit
  // the type.
  RunIsqlScript(Dir, "CONNECT '" + Database + "';\n"
                "CREATE TABLE X (G VARCHAR(1), B BIGINT, N NUMERIC(18,4), S SMALLINT, M NUMERIC(9,2));\n"
                "INSERT INTO X VALUES ('p', 9223372036854775807, 922337203685477.5807, 32767, 9999999.99);\n"
                "INSERT INTO X VALUES ('p', 9223372036854775806, 922337203685477.5806, 32766, 0.10);\n"
                "INSERT INTO X VALUES ('q', -9223372036854775807 - 1, -922337203685477.5807 - 0.0001, -32768, "
                "-9999999.99);\n"
                "INSERT INTO X VALUES ('q', -9223372036854775807, -922337203685477.5807, -32767, -0.10);\n"
                "INSERT INTO X VALUES ('r', 9007199254740993, 900719925474.0993, 1, 0.30);\n"
                "INSERT INTO X VALUES ('r', 9007199254740992, 900719925474.0992, NULL, 0.20);\n"
                "INSERT INTO X VALUES ('r', -9007199254740993, -900719925474.0993, NULL, NULL);\n"
                "INSERT INTO X VALUES ('s', NULL, NULL, NULL, NULL);\n"
                "COMMIT;\n");
  Lines measures;
  std::string figures;
  // Measures and SQL figures are built in the same loop and so stay in step: B has indexes 0 and
  // 1, N 2 and 3, S 4 and 5, M 6 and 7, the maximum first.
  for (const char* column : {"B", "N", "S", "M"})
    for (const char* type : {"Max", "Min"}) {
      measures.push_back(std::string("FieldName=") + column + "; CalcType=ct" + type);
      // Without COALESCE a single NULL figure would make the whole concatenated line NULL. The
      // inner || '' turns the number into text first, so that the empty string is a valid
      // substitute.
      figures += std::string(" || '|' || COALESCE(") + type + "(" + column + ") || '', '')";
    }
  const std::string file = Dir.File("limits.cube");
  Build(file, {"FieldName=G"}, measures, "SELECT * FROM X");
  ASSERT_EQ(Errors(), Lines{});
  const TPivotCube cube = Load(file);
  const auto figuresOf = [&](int32_t member) {
    std::string text;
    for (size_t m = 0; m < measures.size(); ++m) text += "|" + cube.Cell({member}, m).AsText();
    return text;
  };
  // The total's line comes first and the members follow in the cube's order, the layout in which
  // the two server queries are joined below.
  std::string cells = "*" + figuresOf(kTotal);
  for (int32_t member = 0; member < static_cast<int32_t>(cube.Dimensions[0].Members.size()); ++member)
    cells += "\n" + cube.Dimensions[0].Members[member] + figuresOf(member);
  const std::string groups = IsqlRows(Dir, Database, "SELECT G" + figures + " FROM X GROUP BY G ORDER BY G");
  const std::string totals = IsqlRows(Dir, Database, "SELECT '*'" + figures + " FROM X");
  EXPECT_EQ(cells, totals + "\n" + groups);
  // Makes sure that the data still test what they should: the server itself must report the values
  // next to 2^53 digit for digit.
  EXPECT_NE(groups.find("r|9007199254740993|-9007199254740993|"), std::string::npos) << groups;
  // Integers a double holds keep the form they always had in the file.
  EXPECT_EQ(cube.Cell({kTotal}, 4).Kind, TCubeValue::vkNumber);
  // Measure 0 is the maximum of B, 9223372036854775807, which no double can hold. Measure 4,
  // checked just above, is the maximum of S, 32767, and stays a plain number.
  EXPECT_EQ(cube.Cell({kTotal}, 0).Kind, TCubeValue::vkScaled);
}

// Before 1899-12-30 a date's number falls as its day goes on: the cube's
// latest and earliest times are still the server's, in a seeded round of
// times on both sides of that day.
TEST_F(BuildCubeTest, MaxAndMinOfTimesAreTheServersOnBothSidesOfDayZero) {
  std::string script = "CONNECT '" + Database + "';\nCREATE TABLE T (G VARCHAR(1), V TIMESTAMP, D DATE);\n";
  const auto row = [&](const std::string& group, const std::string& stamp) {
    script += "INSERT INTO T VALUES ('" + group + "', '" + stamp + "', '" + stamp.substr(0, 10) + "');\n";
  };
  // As doubles these two times are -1.25 and about -1.958, so the later one is the smaller number.
  // A maximum taken over the plain numbers would give 06:00 instead of 23:00.
  row("a", "1899-12-29 06:00:00");
  row("a", "1899-12-29 23:00:00");
  // These three lie close together in time around two midnights, yet their numbers are about -3,
  // -1 and 0.
  row("b", "1899-12-28 23:59:59.9999");
  row("b", "1899-12-29 00:00:00.0001");
  row("b", "1899-12-30 00:00:00");
  // The C++ standard fixes the sequence of mt19937 for a given seed, so the drawn numbers do not
  // change from run to run.
  std::mt19937 random(1899);
  for (int i = 0; i < 40; ++i) {
    char stamp[40];
    // Days 26 to 31 lie on both sides of the 30th. The four digits after the point use Firebird's
    // full resolution of a ten-thousandth of a second.
    std::snprintf(stamp, sizeof stamp, "1899-12-%02d %02d:%02d:%02d.%04d", 26 + static_cast<int>(random() % 6),
                  static_cast<int>(random() % 24), static_cast<int>(random() % 60), static_cast<int>(random() % 60),
                  static_cast<int>(random() % 10000));
    row(std::string(1, static_cast<char>('c' + random() % 3)), stamp);
  }
  RunIsqlScript(Dir, script + "COMMIT;\n");
  const Lines measures = {"FieldName=V; CalcType=ctMax", "FieldName=V; CalcType=ctMin", "FieldName=D; CalcType=ctMax",
                          "FieldName=D; CalcType=ctMin"};
  const std::string file = Dir.File("times.cube");
  Build(file, {"FieldName=G"}, measures, "SELECT * FROM T");
  ASSERT_EQ(Errors(), Lines{});
  const TPivotCube cube = Load(file);
  const auto figuresOf = [&](int32_t member) {
    std::string text;
    for (size_t m = 0; m < measures.size(); ++m)
      text += "|" + FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", cube.Cell({member}, m).Number);
    return text;
  };
  std::string cells = "*" + figuresOf(kTotal);
  for (int32_t member = 0; member < static_cast<int32_t>(cube.Dimensions[0].Members.size()); ++member)
    cells += "\n" + cube.Dimensions[0].Members[member] + figuresOf(member);
  // Milliseconds, cut as the cube's text form cuts them.
  std::string figures;
  // The cast to TIMESTAMP gives the DATE figures a midnight time, so all four have one form. That
  // text has 24 characters, and keeping 23 drops the last digit, which cuts to milliseconds
  // without rounding.
  for (const char* figure : {"MAX(V)", "MIN(V)", "MAX(D)", "MIN(D)"})
    figures += std::string(" || '|' || SUBSTRING(CAST(CAST(") + figure + " AS TIMESTAMP) AS VARCHAR(24)) FROM 1 FOR 23)";
  const std::string groups = IsqlRows(Dir, Database, "SELECT G" + figures + " FROM T GROUP BY G ORDER BY G");
  const std::string totals = IsqlRows(Dir, Database, "SELECT '*'" + figures + " FROM T");
  EXPECT_EQ(cells, totals + "\n" + groups);
  // Pins the case from the first two rows on the server's side, so the comparison above cannot
  // pass on data that no longer contain it.
  EXPECT_NE(groups.find("a|1899-12-29 23:00:00.000|1899-12-29 06:00:00.000|"), std::string::npos) << groups;
}

// Python's reading of the cube's texts of times: a time's seconds from
// 1899-12-30, and whether a text is the expected figure (a time, cut to
// the millisecond, or days), an empty text the figure that is None.
const std::string kInstantsPython = R"(import datetime, statistics, sys
day0 = datetime.datetime(1899, 12, 30)
def seconds(text):
    return (datetime.datetime.fromisoformat(text) - day0).total_seconds()
def matches(expected, instant, text):
    if expected is None:
        return text == ''
    if instant:
        return text != '' and -0.0015 < expected - seconds(text) < 0.0015
    return text != '' and abs(expected - float(text) * 86400) < 1e-4
)";

// Python's statistics over the instants of a file of "group|timestamp"
// rows against the cube's figures in a file of "group|figure|text" rows;
// a line for each figure that differs.
const std::string kTimeFiguresScript = kInstantsPython + R"(groups = {}
for line in open(sys.argv[1]):
    group, stamp = line.rstrip('\n').split('|')
    for key in (group, '*'):
        groups.setdefault(key, []).append(seconds(stamp))
def quartiles(x):
    return statistics.quantiles(x, n=4, method='inclusive') if len(x) > 1 else [x[0]] * 3
def figures(x):
    q1, _, q3 = quartiles(x)
    return {'ctMedian': (statistics.median(x), True), 'ct1stQuartile': (q1, True), 'ct3rdQuartile': (q3, True),
            'ctAverage': (statistics.fmean(x), True), 'ctMin': (min(x), True), 'ctMax': (max(x), True),
            'ctInterQuartile': (q3 - q1, False), 'ctQuartileDeviation': ((q3 - q1) / 2, False),
            'ctDeviation': (statistics.stdev(x) if len(x) > 1 else None, False)}
seen = 0
for line in open(sys.argv[2]):
    group, figure, text = line.rstrip('\n').split('|')
    expected, instant = figures(groups[group])[figure]
    seen += 1
    if not matches(expected, instant, text):
        print(group, figure, 'cube', repr(text), 'python', expected, 'of', len(groups[group]), 'values')
print('figures', seen)
)";

// Dates and times on both sides of 1899-12-30, whose doubles count the
// time of day forward from a day that counts backward: every figure of the
// cube is Python's over the same instants, in a seeded round.
TEST_F(BuildCubeTest, TimeFiguresArePythonsOverTheInstantsAroundDayZero) {
  constexpr unsigned kSeed = 18991230;
  // Adds the seed to the message of any check that fails in this test.
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  TTimeRows rows;
  // The rows of 'a' and 'b' are fixed because the last checks of this test name their figures. The
  // random rows go to other groups and leave them alone.
  rows.Add("a", "1899-12-28 23:00:00.0000");
  rows.Add("a", "1899-12-29 01:00:00.0000");
  rows.Add("a", "1899-12-29 20:00:00.0000");
  rows.Add("b", "1899-12-28 10:00:00.0000");
  rows.Add("b", "1899-12-29 10:00:00.0000");
  std::mt19937 random(kSeed);
  for (int i = 0; i < 60; ++i) {
    char stamp[40];
    const int day = static_cast<int>(random() % 9);  // 1899-12-26 to 1900-01-03
    // Days 0 to 5 become 26 to 31 December and 6 to 8 become 1 to 3 January: 7 gives 1900-01-02.
    std::snprintf(stamp, sizeof stamp, "%s-%02d %02d:%02d:%02d.%04d", day < 6 ? "1899-12" : "1900-01",
                  day < 6 ? 26 + day : day - 5, static_cast<int>(random() % 24), static_cast<int>(random() % 60),
                  static_cast<int>(random() % 60), static_cast<int>(random() % 10000));
    rows.Add(std::string(1, static_cast<char>('c' + random() % 4)), stamp);
  }
  CreateTimes(rows);
  // Positions in this list are used as measure indexes at the end of the test, where 0 is the
  // median, 1 the first quartile and 3 the average.
  const Lines calcTypes = {"ctMedian", "ct1stQuartile", "ct3rdQuartile", "ctAverage", "ctMin",
                           "ctMax",    "ctInterQuartile", "ctQuartileDeviation", "ctDeviation"};
  Lines measures;
  // All nine types for V come first, then the nine for D. Measure m therefore belongs to field m /
  // 9 and type m % 9, which the loop over the cells relies on.
  for (const char* field : {"V", "D"})
    for (const std::string& calcType : calcTypes) measures.push_back(std::string("FieldName=") + field + "; CalcType=" + calcType);
  const std::string file = Dir.File("instants.cube");
  Build(file, {"FieldName=G"}, measures, "SELECT * FROM T");
  ASSERT_EQ(Errors(), Lines{});
  const TPivotCube cube = Load(file);
  // Each field's figures for every group and the total, as Python reads them.
  std::string figures[2];
  const std::vector<std::string>& members = cube.Dimensions[0].Members;
  // The loop takes in the total by starting at kTotal, which works only while kTotal is the number
  // directly before member 0.
  for (int32_t member = kTotal; member < static_cast<int32_t>(members.size()); ++member)
    for (size_t m = 0; m < measures.size(); ++m) {
      const TCubeValue& value = cube.Cell({member}, m);
      const std::string& calcType = calcTypes[m % calcTypes.size()];
      // Spreads are days; the other figures are times.
      const bool spread = calcType == "ctInterQuartile" || calcType == "ctQuartileDeviation" || calcType == "ctDeviation";
      // The text stays empty for an empty cell, and the script accepts that only where Python has
      // no figure, as for the deviation of a single value.
      std::string text;
      if (value.Kind != TCubeValue::vkEmpty)
        text = spread ? value.AsText() : FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value.Number);
      figures[m / calcTypes.size()] +=
          (member == kTotal ? std::string("*") : members[member]) + "|" + calcType + "|" + text + "\n";
    }
  // One figure for each type, for each group and for the total: six groups would make 7 * 9 = 63
  // for a field.
  const std::string expectedCount = "figures " + std::to_string((members.size() + 1) * calcTypes.size()) + "\n";
  // D has no time of day, so its figures are checked against the bare dates, which Python reads as
  // midnights.
  const std::string lines[] = {rows.Stamps, rows.Dates};
  for (int field = 0; field < 2; ++field)
    EXPECT_EQ(PythonCheck(kTimeFiguresScript, lines[field], figures[field]), expectedCount)
        << (field ? "DATE" : "TIMESTAMP");
  // The figures named when this went wrong.
  const auto text = [&](int32_t member, size_t m) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", cube.Cell({member}, m).Number);
  };
  // The checks below address 'a' and 'b' by index, so their places are made sure of first.
  ASSERT_EQ(members.at(0), "a");
  ASSERT_EQ(members.at(1), "b");
  // Sorted in time, the rows of 'a' are the 28th at 23:00, the 29th at 01:00 and the 29th at
  // 20:00, and the middle one is the median.
  EXPECT_EQ(text(0, 0), "1899-12-29 01:00:00.000");
  // With three values the first quartile lies halfway between the first two, 23:00 and 01:00,
  // which is midnight.
  EXPECT_EQ(text(0, 1), "1899-12-29 00:00:00.000");
  // Index 9 + 3 is the average of D. The two dates of 'b' are midnights of the 28th and the 29th,
  // and noon of the 28th lies between them.
  EXPECT_EQ(text(1, calcTypes.size() + 3), "1899-12-28 12:00:00.000");
}

// Python's forecasts over the instants of a file of "group|timestamp" rows,
// periods by day, against the cube's in a file of "group|method|measure|text"
// rows; a line for each that differs.
const std::string kTimeForecastScript = kInstantsPython + R"(periods = {}
for line in open(sys.argv[1]):
    group, stamp = line.rstrip('\n').split('|')
    for key in (group, '*'):
        period = periods.setdefault(key, {}).setdefault(stamp[:10], {'V': [], 'D': []})
        period['V'].append(seconds(stamp))
        period['D'].append(seconds(stamp[:10]))
measures = {'V ctAverage': ('V', statistics.fmean, True), 'V ctMedian': ('V', statistics.median, True),
            'V ctMin': ('V', min, True), 'D ctMax': ('D', max, True),
            'V ctDeviation': ('V', lambda x: statistics.stdev(x) if len(x) > 1 else None, False)}
def moving(x, weights):
    weights = weights[:len(x)]
    return sum(w * v for w, v in zip(weights, x[-len(weights):])) / sum(weights)
def double(x):
    if len(x) == 1:
        return x[0]
    level, trend = x[0], x[1] - x[0]
    for v in x[1:]:
        previous = level
        level = 0.5 * v + 0.5 * (level + trend)
        trend = 0.5 * (level - previous) + 0.5 * trend
    return level + trend
def triple(x, season=7):
    if len(x) < 2 * season:
        return double(x)
    level = statistics.fmean(x[:season])
    trend = (statistics.fmean(x[season:2 * season]) - level) / season
    seasonal = [v - level for v in x[:season]]
    for t in range(season, len(x)):
        s, previous = seasonal[t - season], level
        level = 0.5 * (x[t] - s) + 0.5 * (level + trend)
        trend = 0.5 * (level - previous) + 0.5 * trend
        seasonal.append(0.5 * (x[t] - level) + 0.5 * s)
    return level + trend + seasonal[len(x) - season]
methods = {'fmMovingAverage': lambda x: moving(x, [1, 1, 1]),
           'fmWeightedMovingAverage': lambda x: moving(x, [1, 2, 3]),
           'fmDoubleExponentialSmoothing': double, 'fmTripleExponentialSmoothing': triple}
seen = 0
for line in open(sys.argv[2]):
    group, method, measure, text = line.rstrip('\n').split('|')
    field, figure, instant = measures[measure]
    series = [f for f in (figure(periods[group][day][field]) for day in sorted(periods[group])) if f is not None]
    expected = methods[method](series) if series else None
    seen += 1
    if not matches(expected, instant, text):
        print(group, method, measure, 'cube', repr(text), 'python', expected, 'of', len(series), 'periods')
print('forecasts', seen)
)";

// The forecasts of times by every method, periods by day around
// 1899-12-30, are Python's over the instants, in a seeded round.
TEST_F(BuildCubeTest, TimeForecastsArePythonsOverTheInstantsAroundDayZero) {
  constexpr unsigned kSeed = 18991231;
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  TTimeRows rows;
  // 'f' has only two periods, so its moving average can be worked out by hand, and the smoothing
  // that needs two seasons of 7 periods falls back to the double one in the script.
  rows.Add("f", "1899-12-28 06:00:00.0000");
  rows.Add("f", "1899-12-29 06:00:00.0000");
  std::mt19937 random(kSeed);
  // Adding 0 to 27 whole days runs from 1899-12-14 to 1900-01-10. Without a time of day the sum
  // crosses day zero correctly.
  const TDateTime first = EncodeDate(1899, 12, 14);
  for (int i = 0; i < 80; ++i) {
    // Drawn one by one, so that the seed gives the same rows whatever the compiler.
    const std::string group(1, static_cast<char>('a' + random() % 2));
    const std::string day = FormatDateTime("yyyy-mm-dd", first + static_cast<double>(random() % 28));
    int parts[4];
    const unsigned ranges[4] = {24, 60, 60, 10000};
    for (int p = 0; p < 4; ++p) parts[p] = static_cast<int>(random() % ranges[p]);
    char time[20];
    std::snprintf(time, sizeof time, " %02d:%02d:%02d.%04d", parts[0], parts[1], parts[2], parts[3]);
    rows.Add(group, day + time);
  }
  CreateTimes(rows);
  // These names are also the keys of the script's table of measures, so a new one has to be
  // entered in both places.
  const Lines measures = {"V ctAverage", "V ctMedian", "V ctMin", "D ctMax", "V ctDeviation"};
  Lines measureTexts;
  // The field is the single character in front of the blank and the calculation type is everything
  // after it: "V ctMin" gives "FieldName=V; CalcType=ctMin".
  for (const std::string& measure : measures)
    measureTexts.push_back("FieldName=" + measure.substr(0, 1) + "; CalcType=" + measure.substr(2));
  // The lines of all four methods are collected here and checked by one run of the script after
  // the loop.
  std::string forecasts;
  size_t expected = 0;
  for (const std::string method :
       {"fmMovingAverage", "fmWeightedMovingAverage", "fmDoubleExponentialSmoothing", "fmTripleExponentialSmoothing"}) {
    const std::string file = Dir.File(method + ".cube");
    Build(file, {"FieldName=G", "FieldName=V; WrapTo=wtDay; ForecastMethod=" + method}, measureTexts,
          "SELECT * FROM T");
    ASSERT_EQ(Errors(), Lines{}) << method;
    const TPivotCube cube = Load(file);
    const Lines& groups = cube.Dimensions[0].Members;
    // The forecast comes after the last real day, so its index is the number of members less one.
    // The next line confirms it by its caption.
    const int32_t forecast = static_cast<int32_t>(cube.Dimensions[1].Members.size()) - 1;
    ASSERT_EQ(cube.Dimensions[1].Members.at(forecast), "Forecast");
    for (int32_t group = kTotal; group < static_cast<int32_t>(groups.size()); ++group)
      for (size_t m = 0; m < measures.size(); ++m) {
        // Only the forecast period is read here; the script derives its expected value from the
        // daily figures it computes itself.
        const TCubeValue& value = cube.Cell({group, forecast}, m);
        std::string text;
        // The spread is days; the other figures are times.
        const bool spread = measures[m].ends_with("ctDeviation");
        if (value.Kind != TCubeValue::vkEmpty)
          text = spread ? value.AsText() : FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value.Number);
        forecasts += (group == kTotal ? std::string("*") : groups[group]) + "|" + method + "|" + measures[m] + "|" +
                     text + "\n";
        // Counts the lines handed to the script, which reports how many it read. The two must
        // agree at the end.
        ++expected;
      }
    // The forecast named when this went wrong: the mean of the two days'
    // times is the middle between them.
    if (method == "fmMovingAverage") {
      // The random rows use only 'a' and 'b', so 'f' is third.
      ASSERT_EQ(groups.at(2), "f");
      EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", cube.Cell({2, forecast}, 0).Number),
                "1899-12-28 18:00:00.000");
    }
  }
  EXPECT_EQ(PythonCheck(kTimeForecastScript, rows.Stamps, forecasts), "forecasts " + std::to_string(expected) + "\n");
}

// Times that are members as they are, not wrapped, follow each other in
// time on both sides of 1899-12-30, within a day as across days.
TEST_F(BuildCubeTest, UnwrappedTimesAreMembersInTheirOrder) {
  TTimeRows rows;
  // As doubles 18:00 on the 29th is -1.75 and 06:00 is -1.25, so sorting by number would put the
  // evening first. One time is given twice and must become a single member.
  for (const char* stamp : {"1899-12-29 18:00:00.0000", "1899-12-29 06:00:00.0000", "1899-12-30 00:00:00.0000",
                            "1899-12-28 23:59:59.0000", "1899-12-30 06:00:00.0000", "1899-12-29 06:00:00.0000"})
    rows.Add("a", stamp);
  CreateTimes(rows);
  const std::string file = Dir.File("members.cube");
  Build(file, {"FieldName=V", "FieldName=D"}, {"FieldName=V; CalcType=ctCount"}, "SELECT * FROM T");
  ASSERT_EQ(Errors(), Lines{});
  const TPivotCube cube = Load(file);
  EXPECT_EQ(cube.Dimensions[0].Members, (Lines{"1899-12-28 23:59:59.000", "1899-12-29 06:00:00.000",
                                               "1899-12-29 18:00:00.000", "1899-12-30 00:00:00.000",
                                               "1899-12-30 06:00:00.000"}));
  // The same rows seen through the DATE column fall on three days, captioned as midnights.
  EXPECT_EQ(cube.Dimensions[1].Members,
            (Lines{"1899-12-28 00:00:00.000", "1899-12-29 00:00:00.000", "1899-12-30 00:00:00.000"}));
  // Member 1 is 1899-12-29 06:00, the time that was inserted twice.
  EXPECT_EQ(cube.Cell({1, kTotal}, 0).AsText(), "2");
}

// Tabs and line breaks in members go as character references: lxml and
// our own reader read them as the server holds them, and "a" TAB stays
// apart from "a". A member XML cannot hold fails the call and makes no file.
TEST_F(BuildCubeTest, ControlCharactersInMembersComeBackOrFail) {
  // An XML parser reads a raw tab or line break in an attribute as a blank, which would make the
  // first member look like the last row's 'a '. That row equals 'a' for the server, so "a" is
  // expected with a count of 2.
  RunIsqlScript(Dir, "CONNECT '" + Database + "';\n"
                "CREATE TABLE C (ID INTEGER, V VARCHAR(10), Q INTEGER);\n"
                "INSERT INTO C VALUES (0, 'a' || ASCII_CHAR(9), 1);\n"
                "INSERT INTO C VALUES (1, 'a', 1);\n"
                "INSERT INTO C VALUES (2, 'x' || ASCII_CHAR(10) || 'y', 1);\n"
                "INSERT INTO C VALUES (3, 'c' || ASCII_CHAR(13) || ASCII_CHAR(10), 1);\n"
                "INSERT INTO C VALUES (4, 'a ', 1);\n"
                "COMMIT;\n");
  const std::string file = Dir.File("controls.xml");
  Build(file, {"FieldName=V"}, {"FieldName=Q; CalcType=ctCount"}, "SELECT * FROM C ORDER BY ID");
  ASSERT_EQ(Errors(), Lines{});
  // Printing JSON makes tabs and line breaks visible as escapes, so the whole result can be
  // compared as one line. Sorting makes it independent of the order of the members.
  WriteFile(Dir.File("captions.py"),
            "import sys, json\n"
            "from lxml import etree\n"
            "root = etree.parse(sys.argv[1]).getroot()\n"
            "counts = {c.get('Members'): c.find('Value').text for c in root.iter('Cell')}\n"
            "print(json.dumps(sorted([m.get('Caption'), counts[m.get('Index')]] for m in root.iter('Member'))))\n");
  ProcessOptions options;
  options.CommandLine = "/usr/bin/python3 " + Dir.File("captions.py") + " " + file;
  const ProcessResult read = RunProcess(options);
  EXPECT_EQ(read.ExitCode, 0) << read.Err;
  EXPECT_EQ(read.Out, "[[\"a\", \"2\"], [\"a\\t\", \"1\"], [\"c\\r\\n\", \"1\"], [\"x\\ny\", \"1\"]]\n");
  const auto root = ReadEntryTreeFile(file);
  Lines captions;
  const TSEPacketEntry* dimension = root->FindChild("Dimensions")->Child(0);
  for (int i = 0; i < dimension->ChildCount(); ++i)
    captions.push_back(dimension->Child(i)->FindAttribute("Caption")->Value);
  // Sorted because only the captions matter here, not the order in which they are stored.
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions, (Lines{"a", "a\t", "c\r\n", "x\ny"}));

  // RDB$DATABASE has exactly one row, so the query yields a single member, "c" followed by
  // character 1.
  const std::string bad = Dir.File("bad.xml");
  Build(bad, {"FieldName=V"}, {"FieldName=Q"}, "SELECT 'c' || ASCII_CHAR(1) AS V, 1 AS Q FROM RDB$DATABASE");
  // The message gives the number of the character and the text in front of it, so the member can
  // be found in the data.
  EXPECT_EQ(Errors(), Lines{"XML 1.0 cannot hold the character #1 after \"c\""});
  EXPECT_EQ(Progress(), Lines{"result -1"});
  EXPECT_FALSE(fs::exists(bad));
}

// Ten dimensions of 120 members allow more combinations than 64 bits can
// number: every row still has a cell of its own in every slice.
TEST_F(BuildCubeTest, CombinationsBeyondSixtyFourBitsAreKeptApart) {
  Lines dimensions;
  std::string select = "SELECT AMOUNT";
  for (int d = 0; d < 10; ++d) {
    dimensions.push_back("FieldName=D" + std::to_string(d));
    // Each column shifts the time by a further number of days. It keeps 120 distinct values, and
    // two rows never agree in any of the ten columns. 120 to the tenth power is about 6 * 10^20,
    // while 64 bits reach about 1.8 * 10^19.
    select += ", SOLD + " + std::to_string(d) + " AS D" + std::to_string(d);
  }
  Build(Dir.File("wide.cube"), dimensions, {"FieldName=AMOUNT"}, select + " FROM SALES");
  ASSERT_EQ(Errors(), Lines{});
  const TPivotCube cube = Load(Dir.File("wide.cube"));
  // The grand total, and 120 rows in each of the 1,023 other slices.
  EXPECT_EQ(cube.Cells().size(), 120u * 1023u + 1u);
  // All ten places start as totals, and the loop below changes only the first, so it walks through
  // the slice by D0 alone.
  TCellKey key(10, kTotal);
  EXPECT_EQ(cube.Cell(key, 0).AsText(), QueryRows(Database, "SELECT SUM(AMOUNT) FROM SALES"));
  std::string sums;
  for (key[0] = 0; key[0] < static_cast<int32_t>(cube.Dimensions[0].Members.size()); ++key[0])
    sums += (sums.empty() ? "" : "\n") + cube.Cell(key, 0).AsText();
  // D0 is SOLD with 0 days added, so its members follow the order of SOLD and the sums can be
  // compared line by line.
  EXPECT_EQ(sums, QueryRows(Database, "SELECT SUM(AMOUNT) FROM SALES GROUP BY SOLD ORDER BY SOLD"));
}

TEST_F(BuildCubeTest, FailuresAreBlockErrorsAndTheResultStaysMinusOne) {
  // The first three cases name a field that does not exist or none at all, and the fourth writes
  // into a directory that does not exist. The blank at the start of its message is part of the
  // expected text.
  const struct {
    Lines Dimensions;
    Lines Measures;
    std::string File;
    std::string Error;
  } cases[] = {
      {{"FieldName=NOPE"}, {"FieldName=AMOUNT"}, Dir.File("a.cube"), "Field not found: NOPE"},
      {{"Alias=REGION"}, {"FieldName=AMOUNT"}, Dir.File("b.cube"), "FieldName property is not defined."},
      {{"FieldName=REGION"}, {"CalcType=ctSumma"}, Dir.File("c.cube"), "FieldName property is not defined."},
      {{"FieldName=REGION"}, {"FieldName=AMOUNT"}, Dir.File("no/such/dir/d.xml"),
       " Could not write to file " + Dir.File("no/such/dir/d.xml")},
  };
  for (const auto& c : cases) {
    Build(c.File, c.Dimensions, c.Measures);
    EXPECT_EQ(Errors(), Lines{c.Error});
    // A failed build must not leave a file behind, neither a partial one nor an empty one.
    EXPECT_FALSE(fs::exists(c.File)) << c.File;
  }
  // A SELECT that does not prepare is raised out of the built-in.
  Build(Dir.File("e.cube"), {"FieldName=REGION"}, {"FieldName=AMOUNT"}, "SELECT * FROM NO_TABLE");
  // The text comes from the server, so only the name of the table is looked for in it. The count
  // is asserted first because the next line reads element 0.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("NO_TABLE"), std::string::npos);
  EXPECT_FALSE(fs::exists(Dir.File("e.cube")));
}

TEST_F(BuildCubeTest, AnEmptyFactTableGivesACubeWithoutMembers) {
  const std::string file = Dir.File("empty.cube");
  // The query still has its columns, so the fields of all dimensions and measures are found; only
  // the rows are missing.
  Build(file, kDimensions, kMeasures, "SELECT * FROM SALES WHERE 1 = 0");
  EXPECT_EQ(Errors(), Lines{});
  const TPivotCube cube = Load(file);
  EXPECT_TRUE(cube.Dimensions[0].Members.empty());
  // Not even a grand total is stored, unlike in SQL, where an aggregate without GROUP BY returns
  // one row for an empty table.
  EXPECT_TRUE(cube.Cells().empty());
}

TEST_F(BuildCubeTest, AFileThatIsNoCubeIsRefused) {
  // The first text breaks off after six bytes, the second starts differently, and the third goes
  // on after the same six bytes. Its length is given because it contains a zero byte, at which a
  // string made from the bare literal would end.
  for (const std::string& bytes : {std::string("QVCUBE"), std::string("not a cube at all"),
                                   std::string("QVCUBE\x01\x00\xff\xff\xff\xff", 12)}) {
    WriteFile(Dir.File("bad.cube"), bytes);
    // Declared inside the loop, so each load starts from an empty cube and nothing carries over
    // from the one refused before.
    TPivotCube cube;
    EXPECT_THROW(LoadCubeFromFile(cube, Dir.File("bad.cube")), EReadError);
  }
}

}  // namespace
}  // namespace quaver::test
