// Values of every kind of text column cross between connections of other
// sets, NONE among them, through a table comparison's script and through
// vlmc_CopyData: NONE and OCTETS values as the same bytes, values of a
// declared set as the same characters. The tables are written by isql-fb
// from hex literals and read back by it as OCTETS.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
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
    std::vector<std::pair<std::string, std::string>> databases;
    for (const std::vector<TRow>& rows : tables) {
      std::string sql = Table();
      for (const TRow& row : rows) sql += InsertOf(row);
      databases.emplace_back("NONE", sql);
    }
    return Build(databases);
  }

  // Databases of a default set each, built by the SQL in one run of
  // isql-fb; their paths.
  Texts Build(const std::vector<std::pair<std::string, std::string>>& databases) {
    std::string script;
    Texts paths;
    for (const auto& [set, sql] : databases) {
      paths.push_back(Dir.File("db" + std::to_string(built_++) + ".fdb"));
      script += "CREATE DATABASE '" + paths.back() + "' USER 'SYSDBA' DEFAULT CHARACTER SET " + set + ";\n" + sql +
                "COMMIT;\n";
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
    return Rows(paths, select + " FROM T ORDER BY 1");
  }

  // What the select gives in each database, as one run of isql-fb shows
  // it: a line a row, its fields split by "|".
  Texts Rows(const Texts& paths, const std::string& select) {
    std::string script = "SET HEADING OFF;\n";
    for (const std::string& path : paths)
      script += "CONNECT '" + path + "';\n" + select + ";\nSELECT '--' FROM RDB$DATABASE;\n";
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

 private:
  int built_ = 0;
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

// A key character as hex of its bytes in kKeySets; "" where the set lacks
// it. The first five are ASCII, which NONE holds as well.
const char* const kKeySets[] = {"UTF8", "WIN1252", "WIN1251", "ISO8859_1"};
using TKeyChar = std::array<const char*, std::size(kKeySets)>;
const TKeyChar kKeyChars[] = {
    {"61", "61", "61", "61"},         {"5A", "5A", "5A", "5A"}, {"09", "09", "09", "09"},
    {"27", "27", "27", "27"},         {"20", "20", "20", "20"},  // blank: never last
    {"C3A9", "E9", "", "E9"},         {"C396", "D6", "", "D6"}, {"C3BF", "FF", "", "FF"},
    {"E282AC", "80", "88", ""},       {"D096", "", "C6", ""},   {"D18F", "", "FF", ""},
};
constexpr size_t kAscii = 5, kBlank = 4, kTab = 2, kA = 0, kE = 5, kZhe = 9, kYa = 10;

using TChars = std::vector<size_t>;  // indexes into kKeyChars

// Whether a database of the set (or a connection, where names is true)
// holds the character: NONE's connections every one, its columns ASCII.
bool Holds(const std::string& set, size_t c, bool names) {
  if (set == "NONE") return names || c < kAscii;
  const auto at = std::find(std::begin(kKeySets), std::end(kKeySets), set);
  return *kKeyChars[c][static_cast<size_t>(at - std::begin(kKeySets))] != '\0';
}

std::string Hex(const TChars& text, const std::string& set) {
  const auto at = std::find(std::begin(kKeySets), std::end(kKeySets), set);
  const size_t column = at == std::end(kKeySets) ? 0 : static_cast<size_t>(at - std::begin(kKeySets));
  std::string hex;
  for (size_t c : text) hex += kKeyChars[c][column];
  return hex;
}

// A row of T: K1 and K2 are the key, or K1 alone with K2 a value.
struct TKeyRow {
  TChars K1, K2;
  int V = 0;
};

struct TKeyCase {
  std::string MasterSet, TargetSet, MasterNames, TargetNames;
  bool Compound = true;
  std::vector<TKeyRow> Master, Target;

  TChars Key(const TKeyRow& row) const {
    TChars key = row.K1;
    key.push_back(std::size(kKeyChars));  // between the columns
    if (Compound) key.insert(key.end(), row.K2.begin(), row.K2.end());
    return key;
  }

  std::string Sql(const std::vector<TKeyRow>& rows, const std::string& set) const {
    std::string sql = Compound ? "CREATE TABLE T (K1 CHAR(2) NOT NULL, K2 CHAR(3) NOT NULL, V INTEGER,\n"
                                 "  PRIMARY KEY (K1, K2));\n"
                               : "CREATE TABLE T (K1 VARCHAR(3) NOT NULL PRIMARY KEY, K2 VARCHAR(3), V INTEGER);\n";
    const std::string introducer = set == "NONE" ? "" : "_" + set + " ";
    for (const TKeyRow& row : rows)
      sql += "INSERT INTO T VALUES (" + introducer + "X'" + Hex(row.K1, set) + "', " + introducer + "X'" +
             Hex(row.K2, set) + "', " + std::to_string(row.V) + ");\n";
    return sql;
  }

  // The bits of vlmc_CompareTables' result: 1 inserts, 2 updates, 4 deletes.
  int Kinds() const {
    std::map<TChars, const TKeyRow*> target;
    for (const TKeyRow& row : Target) target[Key(row)] = &row;
    int kinds = 0;
    for (const TKeyRow& row : Master) {
      const auto found = target.find(Key(row));
      if (found == target.end()) {
        kinds |= 1;
        continue;
      }
      if (found->second->V != row.V || found->second->K2 != row.K2) kinds |= 2;
      target.erase(found);
    }
    return kinds | (target.empty() ? 0 : 4);
  }

  // The rows as isql-fb shows them below: the keys' characters in UTF-8.
  std::string Shown() const {
    std::string shown;
    for (const TKeyRow& row : Master)
      shown += Hex(row.K1, "UTF8") + "|" + Hex(row.K2, "UTF8") + "|" + std::to_string(row.V) + "\n";
    return shown;
  }
};

// The lines of the text in ascending order.
std::string Sorted(const std::string& text) {
  std::istringstream in(text);
  Texts lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

// Random cases: sets of the databases and the connections, NONE among
// them, and rows of characters all four hold.
class TKeyCaseMaker {
 public:
  explicit TKeyCaseMaker(unsigned seed) : random_(seed) {}

  TKeyCase Case() {
    static const char* const kDatabaseSets[] = {"UTF8",    "WIN1252", "WIN1251",   "ISO8859_1",
                                                "UTF8",    "WIN1252", "WIN1251",   "NONE"};
    TKeyCase c{Pick(kDatabaseSets), Pick(kDatabaseSets), "", "", Number(0, 1) == 0, {}, {}};
    c.MasterNames = Names(c.MasterSet);
    c.TargetNames = Names(c.TargetSet);
    pool_.clear();
    for (size_t i = 0; i < std::size(kKeyChars); ++i)
      if (Holds(c.MasterSet, i, false) && Holds(c.TargetSet, i, false) && Holds(c.MasterNames, i, true) &&
          Holds(c.TargetNames, i, true))
        pool_.push_back(i);
    std::set<TChars> keys;
    auto row = [&](TKeyRow other) {
      do {
        other.K1 = Text(c.Compound ? 2 : 3);
        other.K2 = Text(3);
      } while (!keys.insert(c.Key(other)).second);
      other.V = Number(0, 9);
      return other;
    };
    for (int i = 0; i < 7; ++i) {
      c.Master.push_back(row({}));
      const int fate = Number(0, 9);
      if (fate < 4) c.Target.push_back(c.Master.back());
      if (fate < 4 || fate > 6) continue;
      TKeyRow changed = c.Master.back();
      changed.V = Number(10, 19);
      if (!c.Compound) changed.K2 = Text(3);
      c.Target.push_back(changed);
    }
    c.Target.push_back(row({}));
    return c;
  }

 private:
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[static_cast<size_t>(Number(0, static_cast<int>(N) - 1))];
  }
  // NONE half the time, else UTF8 or the database's own set.
  std::string Names(const std::string& databaseSet) {
    const int pick = Number(0, 3);
    return pick < 2 ? "NONE" : pick == 2 ? "UTF8" : databaseSet;
  }
  int Number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // One to most characters of the pool, not ending in a blank.
  TChars Text(int most) {
    TChars text;
    for (int n = Number(1, most); n > 0; --n)
      text.push_back(pool_[static_cast<size_t>(Number(0, static_cast<int>(pool_.size()) - 1))]);
    if (text.back() == kBlank) text.back() = kA;
    return text;
  }

  std::mt19937 random_;
  TChars pool_;
};

// Text keys of databases of two sets, read over connections of any sets
// (NONE on both among them), match as the characters they are: a key both
// hold gives an UPDATE, the script applied makes the subscriber equal and a
// second comparison finds nothing. A seeded random round follows the cases
// of one key of two sets and of a compound CHAR key of Cyrillic and TABs.
TEST_F(TextBetweenSetsTest, KeysOfTwoSetsMatchAsCharacters) {
  std::vector<TKeyCase> cases = {
      {"UTF8", "WIN1252", "NONE", "NONE", false, {{{kE}, {kA}, 1}}, {{{kE}, {kA}, 2}}},
      {"UTF8",
       "WIN1251",
       "NONE",
       "NONE",
       true,
       {{{kZhe}, {kTab}, 1}, {{kZhe}, {kYa, kTab}, 2}, {{kA, kTab}, {kZhe}, 3}, {{kTab}, {kYa}, 4}, {{kYa}, {kA}, 5}},
       {{{kZhe}, {kTab}, 1}, {{kZhe}, {kYa, kTab}, 9}, {{kTab}, {kYa}, 8}, {{kTab, kZhe}, {kA}, 7}, {{kYa}, {kA}, 5}}},
  };
  const unsigned seed = 7;
  TKeyCaseMaker maker(seed);
  for (int i = 0; i < 4; ++i) cases.push_back(maker.Case());
  std::vector<std::pair<std::string, std::string>> databases;
  for (const TKeyCase& c : cases) {
    databases.emplace_back(c.MasterSet, c.Sql(c.Master, c.MasterSet));
    databases.emplace_back(c.TargetSet, c.Sql(c.Target, c.TargetSet));
  }
  const Texts paths = Build(databases);
  const std::string compare = "  X = vlmc_CompareTables(E, C, 'T', 'T', " + Quoted("keys.sql") + ", '', '');\n" +
                              "  vlmc_Progress(X);\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    const TKeyCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i) + " (seed " + std::to_string(seed) + "): " + c.MasterSet + " over " +
                 c.MasterNames + " to " + c.TargetSet + " over " + c.TargetNames);
    const std::string &master = paths[2 * i], &target = paths[2 * i + 1];
    const std::string body = Connection("C", target, c.TargetNames) + compare;
    RunOn(master, c.MasterNames, body);
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Progress(), Texts{std::to_string(c.Kinds())});
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(("db_name=" + target + ";user_name=SYSDBA").c_str(), OnConnectError), 0);
    RunFile(Dir.File("keys.sql"));
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{});
    RunOn(master, c.MasterNames, body);
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Progress(), Texts{"0"});
  }
  auto utf8 = [](const char* column) {
    return std::string("CAST(CAST(TRIM(TRAILING FROM ") + column +
           ") AS VARCHAR(3) CHARACTER SET UTF8) AS VARCHAR(12) CHARACTER SET OCTETS)";
  };
  const Texts rows = Rows(paths, "SELECT " + utf8("K1") + ", " + utf8("K2") + ", V FROM T ORDER BY 1, 2, 3");
  ASSERT_EQ(rows.size(), paths.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i) + " (seed " + std::to_string(seed) + ")");
    EXPECT_EQ(Sorted(rows[2 * i]), Sorted(cases[i].Shown()));
    EXPECT_EQ(Sorted(rows[2 * i + 1]), Sorted(cases[i].Shown())) << "through the script";
  }
}

}  // namespace
}  // namespace quaver::test
