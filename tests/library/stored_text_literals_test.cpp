// Text values that a quoted literal cannot carry (a NUL, bytes of a
// CHARACTER SET NONE column that are no text of the script's set) come back
// byte for byte from every script that writes stored values as literals:
// extracted data, table comparison scripts and OUTPUT ... AS INSERT files,
// each run by the library and by isql-fb. Ordinary text is written as it
// always was. Databases are built by isql-fb and read back by it as bytes.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

const char* const kSchema =
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10), C CHAR(5),\n"
    "  N VARCHAR(10) CHARACTER SET NONE, P VARCHAR(20));\n"
    "CREATE TABLE K (K VARCHAR(5) NOT NULL PRIMARY KEY, V INTEGER);\n"
    "COMMIT;\n";

// NULs inside and at the end of VARCHAR and CHAR values, a NONE byte that
// is no UTF-8 and no SJIS, ordinary text with a quote and a non-ASCII
// character ("竹"), and keys that differ by a NUL only.
const char* const kMasterRows =
    "INSERT INTO T VALUES (1, _UTF8 x'410042', _UTF8 x'4100', NULL, 'O''Brien');\n"
    "INSERT INTO T VALUES (2, 'a', 'b', x'C7', _UTF8 x'E7ABB9');\n"
    "INSERT INTO T VALUES (3, _UTF8 x'00', _UTF8 x'0000', x'41C70042', 'plain');\n"
    "INSERT INTO K VALUES ('a', 1);\n"
    "INSERT INTO K VALUES (_UTF8 x'610062', 2);\n"
    "COMMIT;\n";

// A subscriber with T's rows changed, 'a'||NUL||'b' of another value, and
// keys the master lacks that read 'a' with blanks for NULs. (The server
// takes 'a' and 'a'||NUL as keys into a primary key that exists, but
// cannot make one over them.)
const char* const kSubscriberRows =
    "INSERT INTO T VALUES (1, 'x', 'x', 'x', 'x');\n"
    "INSERT INTO T VALUES (3, _UTF8 x'0000', _UTF8 x'00', x'41', 'plain');\n"
    "INSERT INTO K VALUES ('a', 1);\n"
    "INSERT INTO K VALUES (_UTF8 x'610062', 9);\n"
    "INSERT INTO K VALUES (_UTF8 x'6100', 3);\n"
    "INSERT INTO K VALUES (_UTF8 x'610000', 5);\n"
    "COMMIT;\n";

// Every value as its bytes (isql-fb shows OCTETS in hexadecimal).
const char* const kBytes =
    "SELECT ID, CAST(V AS VARCHAR(40) CHARACTER SET OCTETS), CAST(C AS VARCHAR(20) CHARACTER SET OCTETS),\n"
    "  CAST(N AS VARCHAR(10) CHARACTER SET OCTETS), CAST(P AS VARCHAR(80) CHARACTER SET OCTETS) FROM T ORDER BY ID;\n"
    "SELECT CAST(K AS VARCHAR(20) CHARACTER SET OCTETS), V FROM K ORDER BY V";

// A database's default set and the set it is read over.
struct TSets {
  const char* Database;
  const char* Names;
  std::string Plain;  // how "竹" is written in the script's set
};

const TSets kSets[] = {
    {"UTF8", "UTF8", "'\xE7\xAB\xB9'"},
    {"UTF8", "SJIS_0208", "'\x92|'"},
    {"NONE", "NONE", "'\xE7\xAB\xB9'"},
};

class StoredTextLiteralsTest : public BlockBuiltinTest {
 protected:
  // A fresh database of the default set, built over UTF8 by isql-fb.
  std::string Build(const TSets& sets, const std::string& rows) {
    const std::string path = Fresh("db.fdb");
    WriteFile(Dir.File("build.sql"), "SET NAMES UTF8;\nCREATE DATABASE '" + path +
                                         "' USER 'SYSDBA' DEFAULT CHARACTER SET " + sets.Database + ";\n" + kSchema +
                                         rows);
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("build.sql")), "");
    return path;
  }

  // A name in the test's directory that no file has had: stem, a number,
  // then the extension.
  std::string Fresh(const std::string& name) {
    const size_t dot = name.rfind('.');
    return Dir.File(name.substr(0, dot) + std::to_string(++made_) + name.substr(dot));
  }

  std::string Bytes(const std::string& path) { return IsqlRows(Dir, path, kBytes); }

  // Runs the script text on a connection over the sets' names.
  void RunOn(const std::string& path, const TSets& sets, const std::string& script) {
    Log() = TCallbackLog();
    const std::string params = "db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + sets.Names;
    ASSERT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    RunText(script);
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{});
  }

  // A block on the master that compares both tables with the subscriber
  // into T.sql and K.sql; what each comparison answered (1 for inserts, 2
  // for updates, 4 for deletes, summed).
  Texts Compare(const std::string& master, const std::string& subscriber, const TSets& sets) {
    std::string body;
    for (const char* table : {"T", "K"})
      body += "  X = vlmc_CompareTables(E, C, '" + std::string(table) + "', '" + table + "', " +
              Quoted(std::string(table) + ".sql") + ", '', '');\n  vlmc_Progress(X);\n";
    RunOn(master, sets,
          "EXECUTE VLMBLOCK AS DECLARE VARIABLE E VARIANT; DECLARE VARIABLE C VARIANT; DECLARE VARIABLE X VARIANT;\n"
          "BEGIN\n  E = vlmc_GetDefaultConnection();\n"
          "  C = vlmc_CreateConnection(__ctFirebird, 'DBName=" + subscriber + ";user=SYSDBA;names=" + sets.Names +
              "');\n" + body + "END;\n");
    return Progress();
  }

  // The script run by the library, unconnected, and by isql-fb, each on a
  // database of its own that the script's text names as "path": what each
  // left, as bytes.
  Texts ReplayBoth(const std::string& script, const std::string& path, const std::function<std::string()>& copy) {
    Texts results;
    for (const bool library : {true, false}) {
      SCOPED_TRACE(library ? "by the library" : "by isql-fb");
      const std::string target = copy();
      WriteFile(Dir.File("replay.sql"), StringReplace(script, "'" + path + "'", "'" + target + "'", {.ReplaceAll = true}));
      if (library) {
        Log() = TCallbackLog();
        RunFile(Dir.File("replay.sql"));
        Quaver().Disconnect();
        EXPECT_EQ(Errors(), Texts{});
      } else {
        EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("replay.sql")), "");
      }
      results.push_back(Bytes(target));
    }
    return results;
  }

  // The values holding a NUL as binary literals, introduced by their set
  // where they have one; the NONE byte bare where the script's set cannot
  // carry it; ordinary text quoted as it is.
  static void ExpectReadableLiterals(const std::string& script, const TSets& sets) {
    const bool none = std::string(sets.Database) == "NONE";
    const std::string introducer = none ? "" : std::string("_") + sets.Names + " ";
    for (const std::string& literal : {introducer + "X'410042'", introducer + "X'4100202020'",
                                       std::string(none ? "'\xC7'" : "X'C7'"), std::string("X'41C70042'"),
                                       std::string("'O''Brien'"), sets.Plain})
      EXPECT_NE(script.find(literal), std::string::npos) << literal << "\n" << script;
    EXPECT_EQ(script.find('\0'), std::string::npos);
  }

 private:
  int made_ = 0;
};

TEST_F(StoredTextLiteralsTest, ExtractedDataComesBackByteForByte) {
  for (const TSets& sets : kSets) {
    SCOPED_TRACE(std::string(sets.Database) + " over " + sets.Names);
    const std::string master = Build(sets, kMasterRows);
    RunOn(master, sets,
          "EXECUTE VLMBLOCK AS BEGIN\n  vlmc_ExtractMetadata(vlmc_GetDefaultConnection(), " + Quoted("out.sql") +
              ", 'Tables=ALL;GenerateCreate;DataTables=ALL', '');\nEND;\n");
    const std::string script = ReadFile(Dir.File("out.sql"));
    ExpectReadableLiterals(script, sets);
    const Texts copies = ReplayBoth(script, master, [&] { return Fresh("copy.fdb"); });
    for (const std::string& copy : copies) EXPECT_EQ(copy, Bytes(master));
  }
}

// Trimmed values lose their trailing blanks, never a NUL: CHAR columns pad
// them back to the same bytes.
TEST_F(StoredTextLiteralsTest, TrimmedStringsKeepTheirNuls) {
  const TSets& sets = kSets[0];
  const std::string master = Build(sets, kMasterRows);
  RunOn(master, sets,
        "EXECUTE VLMBLOCK AS BEGIN\n  vlmc_ExtractMetadata(vlmc_GetDefaultConnection(), " + Quoted("out.sql") +
            ", 'Tables=ALL;GenerateCreate;DataTables=ALL;TrimStrings', '');\nEND;\n");
  const std::string script = ReadFile(Dir.File("out.sql"));
  for (const char* literal : {"_UTF8 X'4100', NULL", "_UTF8 X'0000', X'41C70042'", "'b', X'C7'"})
    EXPECT_NE(script.find(literal), std::string::npos) << literal << "\n" << script;
  const Texts copies = ReplayBoth(script, master, [&] { return Fresh("copy.fdb"); });
  for (const std::string& copy : copies) EXPECT_EQ(copy, Bytes(master));
}

TEST_F(StoredTextLiteralsTest, TableComparisonMatchesKeysByTheirBytesAndConverges) {
  for (const TSets& sets : kSets) {
    SCOPED_TRACE(std::string(sets.Database) + " over " + sets.Names);
    const std::string master = Build(sets, kMasterRows);
    const std::string subscriber = Build(sets, kSubscriberRows);
    EXPECT_EQ(Compare(master, subscriber, sets), (Texts{"3", "6"}));
    const std::string script = ReadFile(Dir.File("T.sql")) + ReadFile(Dir.File("K.sql"));
    EXPECT_EQ(script.find('\0'), std::string::npos);
    const std::string introducer = std::string(sets.Database) == "NONE" ? "" : std::string("_") + sets.Names + " ";
    for (const char* bytes : {"X'6100'", "X'610000'"})
      EXPECT_NE(script.find("DELETE FROM K\r\nWHERE (K = " + introducer + bytes + ");"), std::string::npos) << script;
    for (const char* table : {"T", "K"}) {
      SCOPED_TRACE(table);
      const Texts applied = ReplayBoth(ReadFile(Dir.File(std::string(table) + ".sql")), subscriber,
                                       [&] { return Build(sets, kSubscriberRows); });
      EXPECT_EQ(applied[0], applied[1]);
    }
    // Applied to the subscriber itself, the next comparison finds nothing.
    for (const char* table : {"T.sql", "K.sql"}) {
      Log() = TCallbackLog();
      RunFile(Dir.File(table));
      Quaver().Disconnect();
      EXPECT_EQ(Errors(), Texts{});
    }
    EXPECT_EQ(Bytes(subscriber), Bytes(master));
    EXPECT_EQ(Compare(master, subscriber, sets), (Texts{"0", "0"}));
  }
}

TEST_F(StoredTextLiteralsTest, OutputInsertsComeBackByteForByte) {
  for (const TSets& sets : kSets) {
    SCOPED_TRACE(std::string(sets.Database) + " over " + sets.Names);
    const std::string master = Build(sets, kMasterRows);
    // OUTPUT appends to a file that is there.
    const std::string file = Fresh("rows.sql");
    RunOn(master, sets,
          "OUTPUT '" + file + "' AS INSERT INTO T;\nSELECT * FROM T ORDER BY ID;\n"
          "OUTPUT '" + file + "' AS INSERT INTO K;\nSELECT * FROM K ORDER BY V;\nOUTPUT;\n");
    const std::string rows = ReadFile(file);
    ExpectReadableLiterals(rows, sets);
    // The file carries rows only: the run that reads it names the set.
    const std::string script = std::string("SET NAMES ") + sets.Names + ";\nCONNECT '" + master +
                               "' USER 'SYSDBA';\n" + rows + "COMMIT;\n";
    const Texts copies = ReplayBoth(script, master, [&] { return Build(sets, ""); });
    for (const std::string& copy : copies) EXPECT_EQ(copy, Bytes(master));
  }
}

}  // namespace
}  // namespace quaver::test
