// Text crossing connections keeps its characters in every set, also text
// of ASCII bytes only in the sets that read some of them otherwise
// (CP943C, SJIS_0208, DOS864): copies, table comparisons, a block's
// literals and fetched values, against Firebird's own conversion (a CAST
// into the set and back, or its refusal) on one UTF8 database.
#include <gtest/gtest.h>

#include <random>

#include "engine/output_values.h"
#include "platform/fib/character_sets.h"
#include "platform/os/paths.h"
#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// Every set a connection converts text in: all but NONE, OCTETS and the
// two of UTF-8.
std::vector<std::string> ConvertingSets() {
  std::vector<std::string> sets;
  for (int id = 2; id < 70; ++id)
    if (const std::string set = CharacterSetName(id); !set.empty() && !IsUtf8CharacterSet(set)) sets.push_back(set);
  return sets;
}

// Random texts for a set: mostly the ASCII bytes some sets read otherwise
// ('\', '~', '%' and three controls) among letters; the last one also
// holds a character from beyond ASCII that many sets lack.
Texts RandomTexts(std::mt19937& random) {
  static const std::string kOdd = "\\~%\x1A\x1C\x7F";
  static const char* const kWide[] = {"\xC3\xA9", "\xD0\x96", "\xD8\xA7", "\xE6\x97\xA5", "\xE2\x80\xBE",
                                      "\xC2\xA5", "\xD9\xAA", "\xE2\x82\xAC", "\xEF\xBD\xB1"};
  Texts texts;
  for (int n = 0; n < 4; ++n) {
    std::string text;
    const int length = 2 + static_cast<int>(random() % 7);
    for (int i = 0; i < length; ++i)
      text += random() % 2 ? kOdd[random() % kOdd.size()] : static_cast<char>('a' + random() % 26);
    if (n == 3) text.insert(random() % text.size(), kWide[random() % std::size(kWide)]);
    texts.push_back(text);
  }
  return texts;
}

class AsciiRangeSetsTest : public BlockBuiltinTest {
 protected:
  std::string Rows(const std::string& select) { return IsqlRows(Dir, Database, select, "UTF8"); }
  static std::string Connection(const std::string& variable, const std::string& path, const std::string& names) {
    return "  " + variable + " = vlmc_CreateConnection(__ctFirebird, 'DBName=" + path + ";user=SYSDBA;names=" +
           names + "');\n";
  }
};

// CASES holds each set's texts and what Firebird makes of them in the set
// (REF, NULL where it refuses them). Per set a block copies the texts the
// set holds into DST over a connection in the set, compares SRC with DST,
// stores each as a literal and as a fetched value over that connection,
// and copies one the set cannot hold.
TEST_F(AsciiRangeSetsTest, EverySetConvertsAsFirebirdDoes) {
  const std::vector<std::string> sets = ConvertingSets();
  ASSERT_EQ(sets.size(), 48u);
  std::mt19937 random(144);
  std::string build =
      "SET NAMES UTF8;\nCONNECT '" + Database + "' USER 'SYSDBA';\n"
      "CREATE TABLE CASES (SETNO INTEGER NOT NULL, ID INTEGER NOT NULL, T VARCHAR(20), REF VARCHAR(20),\n"
      "  PRIMARY KEY (SETNO, ID));\n"
      "CREATE TABLE SRC (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20));\n"
      "CREATE TABLE DST (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20));\n"
      "CREATE TABLE GOT (HOW CHAR(3), SETNO INTEGER, ID INTEGER, T VARCHAR(20));\nCOMMIT;\n";
  std::vector<Texts> texts;
  for (size_t n = 0; n < sets.size(); ++n) {
    texts.push_back(RandomTexts(random));
    for (size_t i = 0; i < texts[n].size(); ++i)
      build += "INSERT INTO CASES (SETNO, ID, T) VALUES (" + std::to_string(n) + ", " + std::to_string(i) +
               ", _UTF8 " + HexLiteral(texts[n][i]) + ");\n";
    build += "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER; DECLARE S VARCHAR(20); DECLARE R VARCHAR(20);\n"
             "BEGIN FOR SELECT ID, T FROM CASES WHERE SETNO = " + std::to_string(n) + " INTO I, S DO BEGIN\n"
             "  BEGIN R = CAST(CAST(S AS VARCHAR(20) CHARACTER SET " + sets[n] + ") AS VARCHAR(20));\n"
             "  WHEN ANY DO R = NULL; END\n"
             "  UPDATE CASES SET REF = :R WHERE SETNO = " + std::to_string(n) + " AND ID = :I; END END^\n"
             "SET TERM ;^\n";
  }
  EXPECT_EQ(RunIsqlScript(Dir, build + "COMMIT;\n"), "");
  const std::string held = Rows("SELECT SETNO || ':' || ID FROM CASES WHERE REF IS NOT NULL ORDER BY SETNO, ID");
  std::string body;
  for (size_t n = 0; n < sets.size(); ++n) {
    const std::string no = std::to_string(n);
    body += Connection("C", Database, sets[n]) +
            "  DELETE FROM SRC; DELETE FROM DST;\n"
            "  INSERT INTO SRC SELECT ID, T FROM CASES WHERE SETNO = " + no + " AND REF IS NOT NULL; COMMIT;\n"
            "  X = vlmc_CopyData(E, C, 'DST', 'SELECT ID, T FROM SRC', '', NULL); COMMIT;\n"
            "  INSERT INTO GOT SELECT 'cpy', " + no + ", ID, T FROM DST; COMMIT;\n"
            "  X = vlmc_CompareTables(E, C, 'SRC', 'DST', " + Quoted("cmp.sql") + ", '', '');\n"
            "  vlmc_Progress('" + no + ":' || X);\n"
            "  vlmc_UseConnection(C);\n";
    for (size_t i = 0; i < texts[n].size(); ++i) {
      const std::string id = std::to_string(i);
      if (("\n" + held + "\n").find("\n" + no + ":" + id + "\n") == std::string::npos) continue;
      body += "  INSERT INTO GOT VALUES ('lit', " + no + ", " + id + ", '" + texts[n][i] + "');\n"
              "  SELECT T FROM SRC WHERE ID = " + id + " INTO :V;\n"
              "  INSERT INTO GOT VALUES ('val', " + no + ", " + id + ", :V);\n";
    }
    body += "  COMMIT; vlmc_UseConnection(E);\n"
            "  DELETE FROM SRC; INSERT INTO SRC SELECT FIRST 1 ID, T FROM CASES WHERE SETNO = " + no +
            " AND REF IS NULL; COMMIT;\n"
            "  TRY X = vlmc_CopyData(E, C, 'DST', 'SELECT ID, T FROM SRC', '', NULL);\n"
            "  EXCEPT vlmc_Progress('" + no + ":' || vlmc_GetLastError()); END\n"
            "  vlmc_CloseConnection(C);\n";
  }
  ASSERT_EQ(Quaver().Connect(ConnectParams(Database, "lc_ctype=UTF8").c_str(), OnConnectError), 0);
  RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE E VARIANT;\n"
          "DECLARE VARIABLE X VARIANT; DECLARE VARIABLE V VARCHAR(20);\n"
          "BEGIN\n  E = vlmc_GetDefaultConnection();\n" + body + "END;\nCOMMIT;\n");
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  // Every set met texts it holds; the three whose ASCII differs, ASCII
  // texts holding the bytes they read otherwise.
  EXPECT_EQ(Rows("SELECT COUNT(DISTINCT SETNO) FROM CASES WHERE REF IS NOT NULL"), std::to_string(sets.size()));
  const std::string refusedSets = Rows("SELECT DISTINCT SETNO FROM CASES WHERE REF IS NULL");
  Texts expected;
  for (size_t n = 0; n < sets.size(); ++n) {
    expected.push_back(std::to_string(n) + ":0");
    if (("\n" + refusedSets + "\n").find("\n" + std::to_string(n) + "\n") != std::string::npos)
      expected.push_back(std::to_string(n) + ":Character set " + sets[n] + " cannot hold");
  }
  Texts progress = Progress();
  for (std::string& line : progress)
    if (const size_t at = line.find(" cannot hold"); at != std::string::npos) line.resize(at + 12);
  EXPECT_EQ(progress, expected);
  // Each way every held text arrived as Firebird converts it.
  EXPECT_EQ(Rows("SELECT C.SETNO || ':' || C.ID || ':' || H.HOW FROM CASES C CROSS JOIN\n"
                 "(SELECT 'cpy' HOW FROM RDB$DATABASE UNION SELECT 'lit' FROM RDB$DATABASE UNION\n"
                 " SELECT 'val' FROM RDB$DATABASE) H\n"
                 "LEFT JOIN GOT G ON G.SETNO = C.SETNO AND G.ID = C.ID AND G.HOW = H.HOW\n"
                 "WHERE C.REF IS NOT NULL AND G.T IS DISTINCT FROM C.REF ORDER BY 1"),
            "");
}

// Each way text of ASCII bytes crosses into a set that reads some of them
// otherwise, as the rows show them over UTF8; '%' into DOS864 is refused
// as Firebird refuses it.
TEST_F(AsciiRangeSetsTest, AsciiBytesASetReadsOtherwise) {
  EXPECT_EQ(RunIsqlScript(Dir, "SET NAMES UTF8;\nCONNECT '" + Database + "' USER 'SYSDBA';\n"
                               "CREATE TABLE SRC (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20));\n"
                               "CREATE TABLE DST (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20));\nCOMMIT;\n"),
            "");
  const struct {
    const char* set;
    std::string text;
    std::string error;  // of the copy and of the literal; none: both store the text
  } cases[] = {
      {"CP943C", "a\x7F" "b", ""},
      {"CP943C", "a\x1A" "b\x1C", ""},
      {"SJIS_0208", "C:\\dir", ""},
      {"SJIS_0208", "C:\\dir\xEF\xBD\xB1", ""},
      {"DOS864", "50", ""},
      {"DOS864", "50%", "Character set DOS864 cannot hold"},
      {"DOS864", "50%\xD8\xA7", "Character set DOS864 cannot hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + c.text);
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(Database, "lc_ctype=UTF8").c_str(), OnConnectError), 0);
    RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE X VARIANT;\nBEGIN\n" +
            Connection("C", Database, c.set) +
            "  DELETE FROM SRC; DELETE FROM DST; INSERT INTO SRC VALUES (1, '" + c.text + "'); COMMIT;\n"
            "  TRY X = vlmc_CopyData(vlmc_GetDefaultConnection(), C, 'DST', 'SELECT ID, T FROM SRC', '', NULL);\n"
            "  EXCEPT vlmc_Progress(vlmc_GetLastError()); END\n"
            "  vlmc_UseConnection(C);\n"
            "  TRY INSERT INTO DST VALUES (2, '" + c.text + "'); COMMIT;\n"
            "  EXCEPT vlmc_Progress(vlmc_GetLastError()); END\nEND;\n");
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{});
    const Texts progress = Progress();
    if (c.error.empty()) {
      EXPECT_EQ(progress, Texts{});
      EXPECT_EQ(Rows("SELECT CAST(T AS VARCHAR(20) CHARACTER SET OCTETS) FROM DST ORDER BY ID"),
                Rows("SELECT CAST(T AS VARCHAR(20) CHARACTER SET OCTETS) FROM SRC UNION ALL\n"
                     "SELECT CAST(T AS VARCHAR(20) CHARACTER SET OCTETS) FROM SRC"));
      continue;
    }
    ASSERT_EQ(progress.size(), 2u);
    for (const std::string& error : progress) EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM DST"), "0");
  }
}

// The cases: rows that differ only in the bytes a set reads
// otherwise compare as different, and the script, in the set, makes the
// target equal; a second comparison finds nothing.
TEST_F(AsciiRangeSetsTest, TablesCompareAndMendInSetsWhoseAsciiDiffers) {
  const struct {
    const char* set;
    const char* master;  // hex of UTF-8 values, one a row, IDs 1, 2, ...
    const char* target;
    size_t updates;
  } cases[] = {
      // 'a'+U+007F+'b', 'a'+U+001A+'b', 'a'+U+001C+'b' each where another was.
      {"CP943C", "617F62 611A62 611C62 6162", "611A62 611C62 617F62 6162", 3},
      // 'C:\dir' against 'C:¥dir'.
      {"SJIS_0208", "433A5C646972 6162", "433AC2A5646972 6162", 1},
  };
  const auto rows = [](const char* table, const std::string& values) {
    std::string sql;
    int id = 0;
    for (size_t at = 0; at < values.size();) {
      size_t end = values.find(' ', at);
      if (end == std::string::npos) end = values.size();
      sql += "INSERT INTO " + std::string(table) + " VALUES (" + std::to_string(++id) + ", _UTF8 x'" +
             values.substr(at, end - at) + "');\n";
      at = end + 1;
    }
    return sql;
  };
  const std::string select = "SELECT ID || ':' || CAST(T AS VARCHAR(20) CHARACTER SET OCTETS) FROM ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(RunIsqlScript(Dir, "SET NAMES UTF8;\nCONNECT '" + Database + "' USER 'SYSDBA';\n"
                                 "RECREATE TABLE SRC (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20));\n"
                                 "RECREATE TABLE DST (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20));\nCOMMIT;\n" +
                                     rows("SRC", c.master) + rows("DST", c.target) + "COMMIT;\n"),
              "");
    const std::string compare = "EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE X VARIANT;\n"
                                "BEGIN\n" + Connection("C", Database, c.set) +
                                "  X = vlmc_CompareTables(vlmc_GetDefaultConnection(), C, 'SRC', 'DST', " +
                                Quoted("diff.sql") + ", '', '');\n  vlmc_Progress(X);\nEND;\n";
    // Only UPDATEs (2), then nothing.
    for (const char* expected : {"2", "0"}) {
      Log() = TCallbackLog();
      ASSERT_EQ(Quaver().Connect(ConnectParams(Database, "lc_ctype=UTF8").c_str(), OnConnectError), 0);
      RunText(compare);
      Quaver().Disconnect();
      EXPECT_EQ(Errors(), Texts{});
      EXPECT_EQ(Progress(), Texts{expected});
      if (std::string(expected) == "0") break;
      const std::string script = ReadFile(Dir.File("diff.sql"));
      EXPECT_NE(script.find(std::string("SET NAMES ") + c.set + ";"), std::string::npos) << script;
      size_t updates = 0;
      for (size_t at = script.find("UPDATE DST"); at != std::string::npos; at = script.find("UPDATE DST", at + 1))
        ++updates;
      EXPECT_EQ(updates, c.updates) << script;
      ASSERT_EQ(Quaver().Connect(ConnectParams(Database).c_str(), OnConnectError), 0);
      RunFile(Dir.File("diff.sql"));
      Quaver().Disconnect();
      EXPECT_EQ(Errors(), Texts{});
      EXPECT_EQ(Rows(select + "DST ORDER BY ID"), Rows(select + "SRC ORDER BY ID"));
    }
  }
}

// A block with no script database holds what it fetches in UTF-8 and sends
// its own text as UTF-8, or as Windows-1252 where it is not UTF-8: 'é'
// crosses between a UTF8 and a WIN1252 connection either way as 'é'; what
// WIN1252 cannot hold is refused.
TEST_F(AsciiRangeSetsTest, BlockWithoutScriptDatabaseConvertsBetweenConnections) {
  EXPECT_EQ(RunIsqlScript(Dir, "SET NAMES UTF8;\nCONNECT '" + Database + "' USER 'SYSDBA';\n"
                               "CREATE TABLE W (ID INTEGER, T VARCHAR(10));\n"
                               "INSERT INTO W VALUES (0, '\xC3\xA9');\nCOMMIT;\n"),
            "");
  Log() = TCallbackLog();
  RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE S VARIANT; DECLARE VARIABLE C VARIANT;\n"
          "DECLARE VARIABLE V VARCHAR(10); DECLARE VARIABLE U VARCHAR(10);\nBEGIN\n" +
          Connection("S", Database, "UTF8") + Connection("C", Database, "WIN1252") +
          "  vlmc_UseConnection(S); SELECT T FROM W WHERE ID = 0 INTO :V;\n"
          "  vlmc_UseConnection(C); SELECT T FROM W WHERE ID = 0 INTO :U;\n"
          "  INSERT INTO W VALUES (1, :V); INSERT INTO W VALUES (2, '\xC3\xA9');\n"
          "  INSERT INTO W VALUES (3, '\xE9'); COMMIT;\n"
          "  TRY INSERT INTO W VALUES (9, '\xD0\x96'); EXCEPT vlmc_Progress(vlmc_GetLastError()); END\n"
          "  vlmc_UseConnection(S); INSERT INTO W VALUES (4, :U); INSERT INTO W VALUES (5, '\xE9'); COMMIT;\n"
          "  vlmc_Progress(U);\nEND;\n");
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(Progress(), (Texts{"Character set WIN1252 cannot hold every character of the statement.", "\xC3\xA9"}));
  EXPECT_EQ(Rows("SELECT ID || ':' || T FROM W ORDER BY ID"), "0:\xC3\xA9\n1:\xC3\xA9\n2:\xC3\xA9\n3:\xC3\xA9\n"
                                                              "4:\xC3\xA9\n5:\xC3\xA9");
}

}  // namespace
}  // namespace quaver::test
