// Values of every kind of text column cross between connections of other
// sets, NONE among them, through a table comparison's script and through
// vlmc_CopyData: NONE and OCTETS values as the same bytes, values of a
// declared set as the same characters. The tables are written by isql-fb
// from hex literals and read back by it as OCTETS.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "platform/os/paths.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// A character in the declared sets of the table, as hex of its bytes in
// UTF8, WIN1252, ISO8859_1 and SJIS_0208; "" where the set lacks it.
struct TChar {
  const char* Hex[4];
  bool InKeys;
};
const TChar kChars[] = {
    {{"61", "61", "61", "61"}, true},           {{"5A", "5A", "5A", "5A"}, true},
    {{"27", "27", "27", "27"}, true},           {{"0A", "0A", "0A", "0A"}, false},
    {{"00", "00", "00", "00"}, false},          {{"C3A9", "E9", "E9", ""}, true},
    {{"C396", "D6", "D6", ""}, true},           {{"C380", "C0", "C0", ""}, true},
    {{"E282AC", "80", "", ""}, false},          {{"E7ABB9", "", "", "927C"}, false},
    {{"E382A2", "", "", "8341"}, false},
};
constexpr int kUtf8 = 0, kWin1252 = 1, kIso = 2, kSjis = 3, kNone = -1, kOctets = -2;

struct TColumn {
  const char* Name;
  int Set;  // an index into TChar::Hex, or kNone, kOctets
  bool Blob;
};
const TColumn kColumns[] = {{"SU", kUtf8, false},   {"BU", kUtf8, true},   {"SW", kWin1252, false},
                            {"BW", kWin1252, true}, {"SJ", kSjis, false},  {"BJ", kSjis, true},
                            {"SN", kNone, false},   {"BN", kNone, true},   {"SO", kOctets, false},
                            {"BO", kOctets, true}};
const char* const kSetNames[] = {"UTF8", "WIN1252", "ISO8859_1", "SJIS_0208"};

std::string SetName(int set) { return set == kNone ? "NONE" : set == kOctets ? "OCTETS" : kSetNames[set]; }

std::string Table() {
  std::string ddl = "CREATE TABLE T (K VARCHAR(8) CHARACTER SET ISO8859_1 NOT NULL PRIMARY KEY";
  for (const TColumn& column : kColumns)
    ddl += std::string(", ") + column.Name + (column.Blob ? " BLOB SUB_TYPE TEXT" : " VARCHAR(8)") +
           " CHARACTER SET " + SetName(column.Set);
  return ddl + ");\n";
}

// A row as hex of its bytes, "<null>" for NULL: the key, then kColumns.
using TRow = std::vector<std::string>;

std::string InsertOf(const TRow& row) {
  std::string values = "_ISO8859_1 X'" + row[0] + "'";
  for (size_t i = 1; i < row.size(); ++i) {
    const int set = kColumns[i - 1].Set;
    values += ", " + (row[i] == "<null>" ? "NULL" : (set >= 0 ? "_" + SetName(set) + " " : "") + "X'" + row[i] + "'");
  }
  return "INSERT INTO T VALUES (" + values + ");\n";
}

// Random rows whose text every connection of the pair can hold.
class TRowMaker {
 public:
  TRowMaker(unsigned seed, bool win1252Connection) : random_(seed), win1252_(win1252Connection) {}

  void Reserve(const std::string& key) { keys_.insert(key); }
  std::string Key() {
    std::string key;
    do {
      key.clear();
      for (int n = Pick(1, 3); n > 0; --n) key += Char(kIso, true);
    } while (!keys_.insert(key).second);
    return key;
  }
  std::string Value(int set) {
    if (Pick(0, 3) == 0) return "<null>";
    std::string hex;
    for (int n = Pick(1, 5); n > 0; --n)
      hex += set >= 0 ? Char(set, false) : Format("%.2X", {Pick(0, 255)});
    return hex;
  }
  TRow Values(const std::string& key) {
    TRow row{key};
    for (const TColumn& column : kColumns) row.push_back(Value(column.Set));
    return row;
  }
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  std::string Char(int set, bool key) {
    std::vector<const char*> pool;
    for (const TChar& c : kChars)
      if (*c.Hex[set] && (!key || c.InKeys) && (!win1252_ || *c.Hex[kWin1252])) pool.push_back(c.Hex[set]);
    return pool[static_cast<size_t>(Pick(0, static_cast<int>(pool.size()) - 1))];
  }

  std::mt19937 random_;
  bool win1252_;
  std::set<std::string> keys_;
};

class TextBetweenSetsTest : public BlockBuiltinTest {
 protected:
  // Databases of default set NONE with table T holding the rows, written
  // by one run of isql-fb; their paths.
  Texts Build(const std::vector<std::vector<TRow>>& tables) {
    std::string script;
    Texts paths;
    for (const std::vector<TRow>& rows : tables) {
      paths.push_back(Dir.File("db" + std::to_string(paths.size()) + ".fdb"));
      script += "CREATE DATABASE '" + paths.back() + "' USER 'SYSDBA';\n" + Table();
      for (const TRow& row : rows) script += InsertOf(row);
      script += "COMMIT;\n";
    }
    WriteFile(Dir.File("build.sql"), script);
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("build.sql")), "");
    return paths;
  }

  // T's rows in each database as one run of isql-fb shows their bytes, in
  // the order of the key's bytes.
  Texts Rows(const Texts& paths) {
    std::string select = "SELECT CAST(K AS VARCHAR(8) CHARACTER SET OCTETS)";
    for (const TColumn& column : kColumns)
      select += std::string(", CAST(") + column.Name + " AS VARCHAR(40) CHARACTER SET OCTETS)";
    std::string script = "SET HEADING OFF;\n";
    for (const std::string& path : paths)
      script += "CONNECT '" + path + "';\n" + select + " FROM T ORDER BY 1;\nSELECT '--' FROM RDB$DATABASE;\n";
    WriteFile(Dir.File("read.sql"), script);
    std::istringstream lines(RunIsqlFb("-i " + Dir.File("read.sql")));
    Texts tables(1);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string fields;
      for (std::string field; words >> field;) fields += (fields.empty() ? "" : "|") + field;
      if (fields == "--")
        tables.emplace_back();
      else if (!fields.empty() && fields != "Rolling|back|work.")
        tables.back() += fields + "\n";
    }
    tables.pop_back();
    return tables;
  }

  static std::string Shown(std::vector<TRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a[0] < b[0]; });
    std::string shown;
    for (const TRow& row : rows) {
      std::string fields;
      for (const std::string& field : row) fields += (fields.empty() ? "" : "|") + field;
      shown += fields + "\n";
    }
    return shown;
  }

  // Runs the body in a block whose DEFAULT connection E is path over names.
  void RunOn(const std::string& path, const std::string& names, const std::string& body) {
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(("db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + names).c_str(), OnConnectError),
              0);
    RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE D VARIANT;\n"
            "DECLARE VARIABLE E VARIANT; DECLARE VARIABLE X VARIANT;\n"
            "BEGIN\n  E = vlmc_GetDefaultConnection();\n" + body + "\nEND;\nCOMMIT;\n");
    Quaver().Disconnect();
  }

  static std::string Connection(const std::string& variable, const std::string& path, const std::string& names) {
    return "  " + variable + " = vlmc_CreateConnection(__ctFirebird, 'DBName=" + path + ";user=SYSDBA;names=" +
           names + "');\n";
  }
};

// Per pair of connection sets: fixed rows (NONE bytes no other set holds,
// ASCII-only OCTETS, NUL, LF, quotes, NULL) and a seeded random round. The
// master's rows reach the subscriber through the comparison's script and
// an empty table through CopyData; a second comparison finds no difference.
TEST_F(TextBetweenSetsTest, ValuesArriveAsTheirBytesOrCharacters) {
  const struct {
    const char* master;
    const char* subscriber;
  } pairs[] = {{"WIN1252", "UTF8"}, {"UTF8", "NONE"}, {"NONE", "WIN1252"}};
  std::string columns = "K";
  for (const TColumn& column : kColumns) columns += std::string(", ") + column.Name;
  // Fixed rows: A is changed in the subscriber, B is missing there.
  const TRow fixed = {"",       "610062",       "E282AC0A27",   "E90A", "8027", "61",
                      "<null>", "F80BE9FF610D", "F80BE9FF610D", "6162", "000AFF"};
  std::vector<std::vector<TRow>> tables;  // master, subscriber and an empty copy per pair
  unsigned seed = 129;
  for (const auto& pair : pairs) {
    TRowMaker maker(++seed, std::string(pair.master) == "WIN1252" || std::string(pair.subscriber) == "WIN1252");
    TRow a = fixed, b = fixed;
    a[0] = "C0";
    b[0] = "E9";
    std::vector<TRow> master = {a, b}, subscriber = {TRow(a.size(), "<null>")};
    subscriber[0][0] = a[0];
    for (const char* key : {"C0", "E9", "7171"}) maker.Reserve(key);
    for (int i = 0; i < 6; ++i) {
      const TRow row = maker.Values(maker.Key());
      master.push_back(row);
      const int fate = maker.Pick(0, 9);
      if (fate < 4) subscriber.push_back(row);
      else if (fate < 7) subscriber.push_back(maker.Values(row[0]));
    }
    subscriber.push_back(maker.Values("7171"));  // "qq", in no master row
    tables.insert(tables.end(), {master, subscriber, {}});
  }
  const Texts paths = Build(tables);
  const std::string compare = "  X = vlmc_CompareTables(E, C, 'T', 'T', " + Quoted("diff.sql") + ", '', '');\n" +
                              "  vlmc_Progress(X);\n";
  for (size_t p = 0; p < std::size(pairs); ++p) {
    SCOPED_TRACE(std::string(pairs[p].master) + " to " + pairs[p].subscriber);
    const std::string &master = paths[3 * p], &subscriber = paths[3 * p + 1], &copy = paths[3 * p + 2];
    RunOn(master, pairs[p].master,
          Connection("C", subscriber, pairs[p].subscriber) + Connection("D", copy, pairs[p].subscriber) + compare +
              "  X = vlmc_CopyData(E, D, 'T', 'SELECT " + columns + " FROM T', '', NULL);\n");
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Progress(), Texts{"7"});
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(("db_name=" + subscriber + ";user_name=SYSDBA").c_str(), OnConnectError), 0);
    RunFile(Dir.File("diff.sql"));
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{});
    RunOn(master, pairs[p].master, Connection("C", subscriber, pairs[p].subscriber) + compare);
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Progress(), Texts{"0"});
  }
  const Texts rows = Rows(paths);
  ASSERT_EQ(rows.size(), paths.size());
  for (size_t p = 0; p < std::size(pairs); ++p) {
    SCOPED_TRACE(std::string(pairs[p].master) + " to " + pairs[p].subscriber);
    const std::string expected = Shown(tables[3 * p]);
    EXPECT_EQ(rows[3 * p], expected);
    EXPECT_EQ(rows[3 * p + 1], expected) << "through the script";
    EXPECT_EQ(rows[3 * p + 2], expected) << "through CopyData";
  }
}

}  // namespace
}  // namespace quaver::test
