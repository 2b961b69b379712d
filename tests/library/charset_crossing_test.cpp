// Text that moves between connections of different character sets keeps
// its characters: copies, table comparisons, a block's variables and
// literals; text read over multi-byte sets other than UTF8 keeps its
// characters. Databases are built by isql-fb from charset_items.sql or
// charset_wide.sql and read back by isql-fb over UTF8.
#include <gtest/gtest.h>

#include "platform/os/paths.h"
#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/isql_command.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// The fixture's rows as isql-fb shows them over UTF8.
const std::string kRows =
    "1|K\xC3\xB6ln|Gr\xC3\xB6\xC3\x9F" "e\n"
    "2|Z\xC3\xBCrich \xE2\x82\xAC \xC5\x92|<null>\n"
    "3|plain|ascii";
// "Жук", which WIN1252 cannot hold.
const std::string kBeetle = "\xD0\x96\xD1\x83\xD0\xBA";
const std::string kAddBeetle = "INSERT INTO ITEMS VALUES (4, '" + kBeetle + "', 'beetle');\nCOMMIT;\n";
const std::string kEmpty = "DELETE FROM ITEMS;\nCOMMIT;\n";
const std::string kCopy =
    "  X = vlmc_CopyData(S, C, 'ITEMS', 'SELECT ID, NAME, NOTE FROM ITEMS ORDER BY ID', '', NULL);\n";

class CharsetCrossingTest : public BlockBuiltinTest {
 protected:
  // A fresh database of the default set with the fixture's tables, built
  // over UTF8 by isql-fb, then the statements of extra.
  std::string Build(const std::string& set, const std::string& extra = "",
                    const std::string& fixtureFile = "charset_items.sql") {
    const std::string path = Dir.File("db" + std::to_string(++built_) + ".fdb");
    const std::string fixture = (SourceDir() / "tests" / "support" / "fixtures" / fixtureFile).string();
    WriteFile(Dir.File("build.sql"), "SET NAMES UTF8;\nCREATE DATABASE '" + path +
                                         "' USER 'SYSDBA' DEFAULT CHARACTER SET " + set + ";\n" + ReadFile(fixture) +
                                         extra);
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("build.sql")), "");
    return path;
  }

  // Runs the body in a block whose DEFAULT connection is path over names:
  // the script's set. E is DEFAULT, D, X and V are for the body.
  void RunOn(const std::string& path, const std::string& names, const std::string& body) {
    Log() = TCallbackLog();
    const std::string params = "db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + names;
    ASSERT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE S VARIANT;\n"
            "DECLARE VARIABLE E VARIANT; DECLARE VARIABLE D VARIANT; DECLARE VARIABLE V VARCHAR(20);\n"
            "DECLARE VARIABLE X VARIANT;\n"
            "BEGIN\n  E = vlmc_GetDefaultConnection();\n" + body + "\nEND;\nCOMMIT;\n");
    Quaver().Disconnect();
  }

  // Block code that makes a connection to a database over a set.
  static std::string Connection(const std::string& variable, const std::string& path, const std::string& names) {
    return "  " + variable + " = vlmc_CreateConnection(__ctFirebird, 'DBName=" + path + ";user=SYSDBA;names=" +
           names + "');\n";
  }

  // Every row of ITEMS as isql-fb shows it over UTF8: "ID|NAME|NOTE";
  // with keyed, KEYED's rows after them.
  std::string Rows(const std::string& path, bool keyed = false) {
    return IsqlRows(
        Dir, path,
        "SELECT ID || '|' || COALESCE(NAME, '<null>') || '|' || COALESCE(CAST(NOTE AS VARCHAR(40)), '<null>')\n"
        "FROM ITEMS ORDER BY ID" +
            std::string(keyed ? ";\nSELECT K || '|' || COALESCE(V, '<null>') FROM KEYED\n"
                                "ORDER BY CAST(K AS VARCHAR(4) CHARACTER SET UTF8)"
                              : ""),
        "UTF8");
  }

 private:
  int built_ = 0;
};

// A database built from the fixture in a default set, and the set a
// connection reads it over; no set: no such database.
struct TSide {
  std::string Set, Extra, Names;
};

// Each path a value takes from a connection of one set to one of another,
// checked in the database it reached. S is the source (DEFAULT unless the
// case has one), C the other connection.
TEST_F(CharsetCrossingTest, TextKeepsItsCharactersBetweenConnections) {
  TSQLiteODBCSource sqlite;
  sqlite.Sqlite("CREATE TABLE ITEMS (ID INTEGER, NAME VARCHAR(20), NOTE TEXT);"
                "INSERT INTO ITEMS VALUES (1, 'K\xC3\xB6ln', 'Gr\xC3\xB6\xC3\x9F" "e');"
                "INSERT INTO ITEMS VALUES (2, 'Z\xC3\xBCrich \xE2\x82\xAC \xC5\x92', NULL);"
                "INSERT INTO ITEMS VALUES (3, 'plain', 'ascii');");
  const TSide win{"WIN1252", "", "WIN1252"}, utf{"UTF8", "", "UTF8"};
  const TSide emptyWin{"WIN1252", kEmpty, "WIN1252"}, emptyUtf{"UTF8", kEmpty, "UTF8"};
  const std::string odbc = "  S = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n";
  const struct {
    const char* name;
    TSide script, source, other;
    std::string body;
    bool checkScript;  // else C
    std::string rows;
  } cases[] = {
      {"copy from WIN1252 into UTF8", win, {}, emptyUtf, kCopy, false, kRows},
      {"copy from UTF8 into WIN1252", utf, {}, emptyWin, kCopy, false, kRows},
      {"copy between WIN1252 databases, read over UTF8", {"WIN1252", "", "UTF8"}, {}, emptyWin, kCopy, false, kRows},
      {"copy between UTF8 connections under a WIN1252 script", win, {"UTF8", kAddBeetle, "UTF8"}, emptyUtf, kCopy,
       false, kRows + "\n4|" + kBeetle + "|beetle"},
      {"copy from NONE as bytes under a WIN1252 script", win, {"NONE", "", "NONE"}, emptyUtf, kCopy, false, kRows},
      {"copy into NONE as bytes", utf, win, {"WIN1252", kEmpty, "NONE"}, kCopy, false, kRows},
      {"copy from ODBC into WIN1252", utf, {}, emptyWin, odbc + kCopy, false, kRows},
      {"a variable filled on WIN1252, bound on UTF8", win, {}, emptyUtf,
       "  SELECT NAME FROM ITEMS WHERE ID = 1 INTO :V;\n"
       "  vlmc_UseConnection(C); INSERT INTO ITEMS (ID, NAME) VALUES (1, :V); COMMIT;",
       false, "1|K\xC3\xB6ln|<null>"},
      {"values fetched on WIN1252 into the UTF8 script", emptyUtf, {}, win,
       "  vlmc_UseConnection(C); SELECT NAME, NOTE FROM ITEMS WHERE ID = 1 INTO :V, :X;\n"
       "  vlmc_UseConnection(E); INSERT INTO ITEMS VALUES (1, :V, :X);",
       true, "1|K\xC3\xB6ln|Gr\xC3\xB6\xC3\x9F" "e"},
      {"a dataset filled on WIN1252, read by the UTF8 script", emptyUtf, {}, win,
       "  vlmc_UseConnection(C); SELECT NAME AS \"N\xC3\x84ME\", NOTE FROM ITEMS WHERE ID = 1 AS DATASET D;\n"
       "  V = vlmc_ds_GetField(D, 'N\xC3\x84ME'); X = vlmc_ds_GetField(D, 1);\n"
       "  vlmc_UseConnection(E); INSERT INTO ITEMS VALUES (1, :V, :X);",
       true, "1|K\xC3\xB6ln|Gr\xC3\xB6\xC3\x9F" "e"},
      {"a literal of the UTF8 script on WIN1252", utf, {}, emptyWin,
       "  vlmc_UseConnection(C);\n"
       "  INSERT INTO ITEMS (ID, NAME) VALUES (2, 'Z\xC3\xBCrich \xE2\x82\xAC \xC5\x92'); COMMIT;",
       false, "2|Z\xC3\xBCrich \xE2\x82\xAC \xC5\x92|<null>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = Build(c.script.Set, c.script.Extra);
    const std::string other = Build(c.other.Set, c.other.Extra);
    const std::string body =
        c.source.Set.empty() ? "  S = E;\n" : Connection("S", Build(c.source.Set, c.source.Extra), c.source.Names);
    RunOn(script, c.script.Names, body + Connection("C", other, c.other.Names) + c.body);
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Rows(c.checkScript ? script : other), c.rows);
  }
}

// What the destination's set cannot hold is an error naming where it is,
// a text key in UTF-8: the copy keeps the rows before it, the statement
// stores nothing.
TEST_F(CharsetCrossingTest, WhatTheSetCannotHoldIsAnError) {
  const struct {
    const char* name;
    std::string body;
    std::string error;
    std::string rows;
  } cases[] = {
      {"a copied value",
       "  X = vlmc_CopyData(E, C, 'ITEMS', 'SELECT ID, NAME, NOTE FROM ITEMS ORDER BY ID', 'CommitAfter=2', NULL);",
       "Character set WIN1252 cannot hold the value of column \"NAME\" of table ITEMS in the row with \"ID\" = 4.",
       kRows},
      {"a copied value of a text key",
       "  INSERT INTO KEYED VALUES ('\xC3\xB6', '" + kBeetle + "'); COMMIT;\n"
       "  X = vlmc_CopyData(E, C, 'KEYED', 'SELECT K, V FROM KEYED ORDER BY K', 'EmptyTable', NULL);",
       "Character set WIN1252 cannot hold the value of column \"V\" of table KEYED in the row with \"K\" = \xC3\xB6.",
       ""},
      {"a literal",
       "  vlmc_UseConnection(C); INSERT INTO ITEMS (ID, NAME) VALUES (4, '" + kBeetle + "'); COMMIT;",
       "Character set WIN1252 cannot hold every character of the statement.", ""},
      {"a variable",
       "  SELECT NAME FROM ITEMS WHERE ID = 4 INTO :V;\n"
       "  vlmc_UseConnection(C); INSERT INTO ITEMS (ID, NAME) VALUES (4, :V); COMMIT;",
       "Character set WIN1252 cannot hold every character of the statement.", ""},
      {"a compared value",
       "  X = vlmc_CompareTables(E, C, 'ITEMS', 'ITEMS', " + Quoted("diff.sql") + ", '', '');",
       "Character set WIN1252 cannot hold the value of column NAME of table ITEMS in the row with ID = 4.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = Build("WIN1252", kEmpty);
    RunOn(Build("UTF8", kAddBeetle), "UTF8", Connection("C", target, "WIN1252") + c.body);
    const Texts errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0], c.error);
    EXPECT_EQ(Rows(target), c.rows);
    EXPECT_FALSE(FileExists(Dir.File("diff.sql")));
  }
}

// A copy into a set stores what the server stores: a character the server
// refuses in the set is refused, never stored as a neighbour; codes are
// copied one by one, a letter and its mark apart. (Every such character of
// every set is in tests/os/firebird_charsets_test.cpp.)
TEST_F(CharsetCrossingTest, CopiesHoldWhatTheServerHolds) {
  const std::string codes = "charset_codes.sql";
  const std::pair<const char*, std::string> refused[] = {
      {"ISO8859_7", "\xE2\x80\x98x\xE2\x80\x99"},
      {"BIG_5", "\xEF\xBF\xA0\xC2\xAF\xEF\xBD\x9E"},
  };
  std::string rows;
  for (size_t n = 0; n < std::size(refused); ++n)
    rows += "INSERT INTO ITEMS VALUES (" + std::to_string(n) + ", '" + refused[n].second + "', NULL);\n";
  const std::string texts = Build("UTF8", rows + "COMMIT;\n", codes);
  for (size_t n = 0; n < std::size(refused); ++n) {
    const char* set = refused[n].first;
    SCOPED_TRACE(set);
    const std::string target = Build(set, "", codes);
    RunOn(texts, "UTF8",
          Connection("C", target, set) + "  X = vlmc_CopyData(E, C, 'ITEMS', 'SELECT ID, NAME, NOTE FROM ITEMS WHERE ID = " +
              std::to_string(n) + "', '', NULL);\n");
    const Texts errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("Character set " + std::string(set) + " cannot hold"), std::string::npos) << errors[0];
    EXPECT_EQ(Rows(target), "");
  }
  const std::string source = Build(
      "WIN1258", "INSERT INTO ITEMS VALUES (1, CAST(x'41EC42' AS VARCHAR(20) CHARACTER SET WIN1258), NULL);\nCOMMIT;\n",
      codes);
  const std::string target = Build("UTF8", "", codes);
  RunOn(source, "WIN1258", "  S = E;\n" + Connection("C", target, "UTF8") + kCopy);
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(Rows(target), "1|A\xCC\x81" "B|<null>");
}

// Rows of two sets are compared as text, text keys in one order; the
// script, in the subscriber's set, makes the tables equal.
TEST_F(CharsetCrossingTest, TablesOfTwoSetsCompareAsText) {
  const struct {
    const char* masterSet;
    const char* subscriberSet;
  } cases[] = {{"UTF8", "WIN1252"}, {"WIN1252", "UTF8"}};
  const std::string compare = "  X = vlmc_CompareTables(E, C, 'ITEMS', 'ITEMS', " + Quoted("items.sql") +
                              ", '', '');\n  vlmc_Progress(X);\n"
                              "  X = vlmc_CompareTables(E, C, 'KEYED', 'KEYED', " + Quoted("keyed.sql") +
                              ", '', '');\n  vlmc_Progress(X);";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.masterSet) + " against " + c.subscriberSet);
    const std::string master = Build(c.masterSet);
    const std::string subscriber = Build(
        c.subscriberSet,
        "UPDATE ITEMS SET NAME = 'Z\xC3\xBCrich', NOTE = 'Gr\xC3\xB6\xC3\x9F" "e' WHERE ID = 2;\n"
        "DELETE FROM ITEMS WHERE ID = 3;\nINSERT INTO ITEMS VALUES (5, '\xC3\x96l', '\xE2\x82\xAC');\n"
        "DELETE FROM KEYED WHERE K = '\xC3\xA9';\nUPDATE KEYED SET V = 'x' WHERE K = '\xE2\x82\xAC';\n"
        "INSERT INTO KEYED VALUES ('b', 'b');\nCOMMIT;\n");
    const std::string body = Connection("C", subscriber, c.subscriberSet) + compare;
    RunOn(master, c.masterSet, body);
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Progress(), (Texts{"7", "7"}));
    for (const char* script : {"items.sql", "keyed.sql"}) {
      EXPECT_NE(ReadFile(Dir.File(script)).find(std::string("SET NAMES ") + c.subscriberSet + ";"), std::string::npos);
      Log() = TCallbackLog();
      ASSERT_EQ(Quaver().Connect(("db_name=" + subscriber + ";user_name=SYSDBA").c_str(), OnConnectError), 0);
      RunFile(Dir.File(script));
      Quaver().Disconnect();
      EXPECT_EQ(Errors(), Texts{}) << script;
    }
    EXPECT_EQ(Rows(subscriber, true), Rows(master, true));
    RunOn(master, c.masterSet, body);
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Progress(), (Texts{"0", "0"}));
  }
}

// The select of a table's rows that shows each text with the characters
// it holds, in one order over every set.
std::string WideRows(const std::string& table) {
  return "SELECT K || '|' || CHAR_LENGTH(K) || '|' || COALESCE(C || '|' || CHAR_LENGTH(C), '<null>') || '|' || V || "
         "'|' || CHAR_LENGTH(V) FROM " + table + " ORDER BY CAST(K AS VARCHAR(4) CHARACTER SET UTF8)";
}

const char* const kMultiByteSets[] = {"SJIS_0208", "BIG_5"};

// Over a multi-byte set a table created from a query declares the
// source's characters, and CHAR values hold as many as isql-fb shows: in
// the copy, a CSV export and extracted INSERTs (both in the set's bytes).
TEST_F(CharsetCrossingTest, CopiesExportsAndExtractsOverAMultiByteSetCountCharacters) {
  const struct {
    const char* set;
    std::string bamboo;  // "竹a " in the set
  } cases[] = {{"SJIS_0208", "\x92|a "}, {"BIG_5", "\xA6\xCB" "a "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    const std::string path = Build(c.set, "", "charset_wide.sql");
    RunOn(path, c.set, "  X = vlmc_CopyData(E, E, 'MADE', 'SELECT K, C, V FROM WIDE', 'CreateTable', NULL);\n"
                       "  SELECT K, C, V FROM WIDE EXPORT AS CSV INTO " + Quoted("wide.csv") + " OPTIONS '';\n"
                       "  vlmc_ExtractMetadata(E, " + Quoted("wide.sql") + ", 'Tables=NONE;DataTables=WIDE', '');");
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(IsqlRows(Dir, path,
                       "SELECT TRIM(RF.RDB$FIELD_NAME) || ':' || F.RDB$FIELD_TYPE || ':' || F.RDB$CHARACTER_LENGTH "
                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "WHERE RF.RDB$RELATION_NAME = 'MADE' ORDER BY RF.RDB$FIELD_POSITION;\n" + WideRows("MADE"),
                       "UTF8"),
              "K:14:4\nC:14:3\nV:37:4\n"
              "ab  |4|ab |3|ab|2\n"
              "\xE5\x8A\x9F\xE8\xA1\xA8  |4|\xE7\xAB\xB9" "a |3|\xE5\x8A\x9F\xE8\xA1\xA8\xE7\xAB\xB9" "a|4\n"
              "\xE8\xA1\xA8   |4|<null>||0");
    const std::string csv = ReadFile(Dir.File("wide.csv")), inserts = ReadFile(Dir.File("wide.sql"));
    EXPECT_NE(csv.find("\r\nab  ;ab ;ab\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";" + c.bamboo + ";"), std::string::npos) << csv;
    EXPECT_NE(inserts.find("VALUES ('ab  ', 'ab ', 'ab');"), std::string::npos) << inserts;
    EXPECT_NE(inserts.find("', '" + c.bamboo + "', '"), std::string::npos) << inserts;
  }
}

// Equal tables read over a multi-byte set and over UTF8 are equal both
// ways round: no statement is written; a changed CHAR is one UPDATE to the
// master's characters. The block puts the change back.
TEST_F(CharsetCrossingTest, CharTextOverAMultiByteSetComparesByCharacters) {
  const std::string compare =
      "  X = vlmc_CompareTables(E, C, 'WIDE', 'WIDE', " + Quoted("equal.sql") + ", '', '');\n  vlmc_Progress(X);\n"
      "  vlmc_UseConnection(C); UPDATE WIDE SET C = 'x' WHERE K = 'ab'; COMMIT; vlmc_UseConnection(E);\n"
      "  X = vlmc_CompareTables(E, C, 'WIDE', 'WIDE', " + Quoted("changed.sql") + ", '', '');\n  vlmc_Progress(X);\n"
      "  vlmc_UseConnection(C); UPDATE WIDE SET C = 'ab' WHERE K = 'ab'; COMMIT;";
  for (const char* set : kMultiByteSets) {
    const std::string wide = Build(set, "", "charset_wide.sql"), utf = Build("UTF8", "", "charset_wide.sql");
    for (const bool multiByteMaster : {true, false}) {
      SCOPED_TRACE(std::string(set) + (multiByteMaster ? " against UTF8" : " as the subscriber"));
      const std::string master = multiByteMaster ? wide : utf, subscriber = multiByteMaster ? utf : wide;
      const std::string masterSet = multiByteMaster ? set : "UTF8", subscriberSet = multiByteMaster ? "UTF8" : set;
      RunOn(master, masterSet, Connection("C", subscriber, subscriberSet) + compare);
      EXPECT_EQ(Errors(), Texts{});
      EXPECT_EQ(Progress(), (Texts{"0", "2"}));
      EXPECT_EQ(ReadFile(Dir.File("equal.sql")).find("UPDATE"), std::string::npos);
      const std::string script = ReadFile(Dir.File("changed.sql"));
      EXPECT_NE(script.find("UPDATE"), std::string::npos) << script;
      EXPECT_EQ(script.find("UPDATE"), script.rfind("UPDATE")) << script;
      EXPECT_NE(script.find("'ab '"), std::string::npos) << script;
    }
  }
}

}  // namespace
}  // namespace quaver::test
