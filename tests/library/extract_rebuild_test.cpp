// Databases that isql-fb built in other character sets and dialects,
// extracted by vlmc_ExtractMetadata as a host runs it and replayed into
// empty databases: the metadata and every row come back byte for byte.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/library/exception_messages_fixture.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// Objects whose texts a script must carry whole: sources ending in --
// comments, collations, sequences, a system domain as a parameter type,
// non-ASCII names, values and text blobs, columns computed in UTF8 from a
// column of another collation than the set's default, one with that
// collation and one typed with the default.
const char* const kObjects =
    "CREATE COLLATION C_PT FOR WIN1252 FROM WIN_PTBR PAD SPACE CASE INSENSITIVE ACCENT INSENSITIVE;\n"
    "CREATE COLLATION C_NUM FOR UTF8 FROM UNICODE 'NUMERIC-SORT=1';\n"
    "COMMENT ON COLLATION C_PT IS 'Portuguese, no case';\n"
    "CREATE DOMAIN D_PT AS VARCHAR(20) CHARACTER SET WIN1252 COLLATE C_PT;\n"
    "CREATE DOMAIN D_POS AS INTEGER CHECK (VALUE > 0) -- positive\n;\n"
    "CREATE SEQUENCE S_TEN START WITH 10 INCREMENT BY 5;\n"
    "CREATE SEQUENCE S_PLAIN;\n"
    "CREATE TABLE META (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_CI);\n"
    "CREATE TABLE \"Gr\xC3\xB6\xC3\x9F" "e\" (\n"
    "  ID INTEGER NOT NULL PRIMARY KEY,\n"
    "  \"Stra\xC3\x9F" "e\" VARCHAR(20) DEFAULT 'x' -- the default\n"
    "  ,\n"
    "  B VARCHAR(10),\n"
    "  AB COMPUTED BY (\"Stra\xC3\x9F" "e\" || '-' || B) -- joined\n"
    "  ,\n"
    "  N D_POS,\n"
    "  META_CODE COMPUTED BY ((SELECT CODE FROM META WHERE META.ID = N)),\n"
    "  META_TYPED VARCHAR(40) CHARACTER SET UTF8 COMPUTED BY ((SELECT CODE FROM META WHERE META.ID = N)),\n"
    "  PT D_PT,\n"
    "  NUM VARCHAR(10) CHARACTER SET UTF8 COLLATE C_NUM,\n"
    "  NOTE BLOB SUB_TYPE TEXT,\n"
    "  BIN BLOB SUB_TYPE 0,\n"
    "  CONSTRAINT CK_B CHECK (B <> '') -- not empty\n"
    ");\n"
    "CREATE INDEX IX_NUM ON \"Gr\xC3\xB6\xC3\x9F" "e\" (NUM);\n"
    "SET TERM ^;\n"
    "CREATE PROCEDURE P_SYS (A_TABLE RDB$RELATION_NAME, N INTEGER = 1 -- one\n"
    ") RETURNS (C INTEGER) AS\n"
    "BEGIN\n"
    "  SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :A_TABLE INTO :C;\n"
    "  SUSPEND;\n"
    "END -- counted\n"
    "^\n"
    "EXECUTE BLOCK AS DECLARE N BIGINT; BEGIN N = NEXT VALUE FOR S_TEN; END^\n"
    "SET TERM ;^\n"
    "INSERT INTO META VALUES (3, 'ABC');\n"
    "INSERT INTO \"Gr\xC3\xB6\xC3\x9F" "e\" VALUES (1, 'Stra\xC3\x9F" "e', 'b', 3, 'a\xC3\xA7\xC3\xA3o', '10', "
    "'Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC', x'00FF80');\n"
    "INSERT INTO \"Gr\xC3\xB6\xC3\x9F" "e\" VALUES (2, 'plain', 'c', 1, NULL, '9', NULL, NULL);\n"
    "COMMIT;\n";

// The rows, with text and blobs as their bytes.
const char* const kRows =
    "SELECT ID, CAST(\"Stra\xC3\x9F" "e\" AS VARCHAR(80) CHARACTER SET OCTETS), B, "
    "CAST(AB AS VARCHAR(120) CHARACTER SET OCTETS), N, CAST(PT AS VARCHAR(80) CHARACTER SET OCTETS), "
    "CAST(NUM AS VARCHAR(40) CHARACTER SET OCTETS), HASH(NOTE), OCTET_LENGTH(NOTE), HASH(BIN), "
    "OCTET_LENGTH(BIN), GEN_ID(S_TEN, 0), GEN_ID(S_PLAIN, 0) FROM \"Gr\xC3\xB6\xC3\x9F" "e\" ORDER BY ID";

// Whether the computed columns equal 'abc' where they read 'ABC': without
// case as the column they read, or with it in their type's default collation.
const char* const kCaseless =
    "SELECT IIF(META_CODE = 'abc', 1, 0), IIF(META_TYPED = 'abc', 1, 0) FROM \"Gr\xC3\xB6\xC3\x9F" "e\" WHERE ID = 1";

class ExtractRebuildTest : public BlockBuiltinTest {
 protected:
  // A database that isql-fb builds over the connection set "names"; the
  // clauses follow CREATE DATABASE, the statements before it.
  std::string Build(const std::string& name, const std::string& names, const std::string& clauses,
                    const std::string& objects, const std::string& before = "") {
    const std::string path = Dir.File(name);
    WriteFile(Dir.File("build.sql"), before + "SET NAMES " + names + ";\nCREATE DATABASE '" + path +
                                         "' USER 'SYSDBA'" + clauses + ";\n" + objects);
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("build.sql")), "");
    return path;
  }

  // Extracts the database over the connection set into a script that
  // creates "target" instead.
  std::string Extract(const std::string& path, const std::string& names, const std::string& options,
                      const std::string& target) {
    Log() = TCallbackLog();
    const std::string params = "db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + names;
    EXPECT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    RunText("EXECUTE VLMBLOCK AS BEGIN\n  vlmc_ExtractMetadata(vlmc_GetDefaultConnection(), " + Quoted("out.sql") +
            ", '" + options + "', '');\nEND;\n");
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{}) << options;
    return StringReplace(ReadFile(Dir.File("out.sql")), "'" + path + "'", "'" + target + "'", {.ReplaceAll = true});
  }

  // The script run by the library without a connection of the host's.
  void Replay(const std::string& script) {
    WriteFile(Dir.File("replay.sql"), script);
    Log() = TCallbackLog();
    RunFile(Dir.File("replay.sql"));
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{});
  }
};

// A database isql-fb builds over the connection set buildNames, with the
// clauses after CREATE DATABASE, and the sets it is read over.
struct SourceDatabase {
  const char* name;
  const char* buildNames;
  const char* clauses;
  Texts readNames;
};

const std::string kEverything =
    "Tables=ALL;DataTables=ALL;ExtractBLOBs;ExtractDescriptions;UseComment;SetGenerators;GenerateCreate";

TEST_F(ExtractRebuildTest, CharacterSetsRebuildByteForByte) {
  const SourceDatabase databases[] = {
      {"win1252.fdb", "UTF8", " DEFAULT CHARACTER SET WIN1252", {"UTF8", "WIN1252"}},
      {"none.fdb", "NONE", "", {"UTF8", "NONE"}},
  };
  int run = 0;
  for (const auto& database : databases) {
    // Over a NONE connection the server keeps a source's non-ASCII
    // characters as "?" (isql-fb -x shows the same), so there the computed
    // source stays ASCII.
    const std::string objects =
        database.buildNames == std::string("NONE")
            ? StringReplace(kObjects, "(\"Stra\xC3\x9F" "e\" || '-' || B)", "(B || '-' || ID)", {})
            : std::string(kObjects);
    const std::string source = Build(database.name, database.buildNames, database.clauses, objects);
    const std::string metadata = IsqlMetadata(source);
    const std::string rows = QueryRows(source, kRows);
    const std::string collations = ColumnCollations(source);
    ASSERT_EQ(QueryRows(source, kCaseless), "1|0");
    for (const std::string& names : database.readNames) {
      SCOPED_TRACE(std::string(database.name) + " over " + names);
      const std::string target = Dir.File("copy" + std::to_string(++run) + ".fdb");
      const std::string script = Extract(source, names, kEverything, target);
      EXPECT_NE(script.find("SET NAMES " + names + ";"), std::string::npos);
      Replay(script);
      EXPECT_EQ(IsqlMetadata(target), metadata);
      EXPECT_EQ(QueryRows(target, kRows), rows);
      EXPECT_EQ(ColumnCollations(target), collations);
      EXPECT_EQ(QueryRows(target, kCaseless), "1|0");
      // Without data the script is one isql-fb reads as well; computed
      // columns added separately come last, so only their collations are
      // compared.
      for (const bool separate : {false, true}) {
        const std::string byIsql = Dir.File("isql" + std::to_string(run) + (separate ? "s" : "") + ".fdb");
        const std::string options = "Tables=ALL;ExtractDescriptions;UseComment;GenerateCreate";
        WriteFile(Dir.File("meta.sql"), Extract(source, names, options + (separate ? ";SeparateComputedBy" : ""), byIsql));
        EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("meta.sql")), "");
        if (!separate) EXPECT_EQ(IsqlMetadata(byIsql), metadata);
        EXPECT_EQ(ColumnCollations(byIsql), collations) << separate;
      }
    }
  }
}

// Exception messages have no character set: they come back as the bytes
// they are over any connection. Bytes that are no text of the script's set
// go as a binary literal, the others as they are, and the procedure and the
// trigger raising them keep their bodies.
TEST_F(ExtractRebuildTest, ExceptionMessagesKeepTheirBytes) {
  const SourceDatabase databases[] = {
      {"win1252.fdb", "WIN1252", " DEFAULT CHARACTER SET WIN1252", {"UTF8", "WIN1252", "NONE"}},
      {"latin1.fdb", "ISO8859_1", " DEFAULT CHARACTER SET ISO8859_1", {"UTF8", "ISO8859_1"}},
      {"utf8.fdb", "WIN1252", " DEFAULT CHARACTER SET UTF8", {"UTF8"}},
  };
  const std::string binary = "CREATE EXCEPTION E_SIZE X'4772F6DF65207A7520686F63683A20A32035';";
  const std::string quoted = "CREATE EXCEPTION E_SIZE 'Gr\xF6\xDF" "e zu hoch: \xA3 5';";
  int run = 0;
  for (const auto& database : databases) {
    const std::string source =
        Build(database.name, database.buildNames, database.clauses, ReadFile(ExceptionMessagesFixture()));
    ASSERT_EQ(QueryRows(source, kExceptionMessages), kExceptionMessageRows);
    const std::string metadata = IsqlMetadata(source);
    ASSERT_NE(metadata.find("THEN EXCEPTION E_SIZE;"), std::string::npos);
    for (const std::string& names : database.readNames) {
      SCOPED_TRACE(std::string(database.name) + " over " + names);
      const std::string byLibrary = Dir.File("copy" + std::to_string(++run) + ".fdb");
      const std::string byIsql = Dir.File("isql" + std::to_string(run) + ".fdb");
      const std::string script = Extract(source, names, "Tables=ALL;GenerateCreate", byLibrary);
      EXPECT_NE(script.find(names == "UTF8" ? binary : quoted), std::string::npos);
      EXPECT_NE(script.find("CREATE EXCEPTION E_LOOKS_UTF8 'Stra\xC3\x9F" "e';"), std::string::npos);
      Replay(script);
      WriteFile(Dir.File("isql.sql"), StringReplace(script, byLibrary, byIsql, {.ReplaceAll = true}));
      EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("isql.sql")), "");
      for (const std::string& target : {byLibrary, byIsql}) {
        EXPECT_EQ(QueryRows(target, kExceptionMessages), kExceptionMessageRows) << target;
        EXPECT_EQ(IsqlMetadata(target), metadata) << target;
      }
    }
  }
}

// Names above ASCII come back over the database's own set and over UTF8:
// an exception's name in the script's set, with its description, and the
// procedure raising it with its body; an external file, module and entry
// point name, which the catalogue keeps without a set, as their bytes.
TEST_F(ExtractRebuildTest, NamesAboveAsciiComeBack) {
  const struct {
    const char* Name;
    std::string Fixture;
    const char* BuildNames;
    const char* InWin1252;
    const char* InUtf8;
  } sources[] = {
      {"exceptions.fdb", ExceptionNamesFixture(), "WIN1252", "CREATE EXCEPTION \"\xC4RGER\" ",
       "CREATE EXCEPTION \"\xC3\x84RGER\" "},
      {"stored.fdb", StoredNamesFixture(), "UTF8", "MODULE_NAME X'6DC3BC'", "MODULE_NAME X'6DC3BC'"},
  };
  for (const auto& s : sources) {
    const std::string source = Build(s.Name, s.BuildNames, " DEFAULT CHARACTER SET WIN1252", ReadFile(s.Fixture));
    const std::string metadata = IsqlMetadata(source);
    ASSERT_EQ(metadata.find('?'), std::string::npos) << metadata;
    for (const char* names : {"WIN1252", "UTF8"}) {
      SCOPED_TRACE(std::string(s.Name) + " over " + names);
      const std::string byLibrary = Dir.File(std::string("copy-") + names + s.Name);
      const std::string byIsql = Dir.File(std::string("isql-") + names + s.Name);
      const std::string script =
          Extract(source, names, "Tables=ALL;ExtractDescriptions;UseComment;GenerateCreate", byLibrary);
      EXPECT_NE(script.find(names == std::string("UTF8") ? s.InUtf8 : s.InWin1252), std::string::npos) << script;
      Replay(script);
      WriteFile(Dir.File("isql.sql"), StringReplace(script, byLibrary, byIsql, {.ReplaceAll = true}));
      EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("isql.sql")), "");
      for (const std::string& target : {byLibrary, byIsql}) EXPECT_EQ(IsqlMetadata(target), metadata) << target;
    }
  }
}

// A name the script's set cannot hold ends the extraction with an error
// naming it; over UTF8 the same database extracts.
TEST_F(ExtractRebuildTest, NamesTheScriptsSetCannotHoldAreNamed) {
  const std::string source =
      Build("unwritable.fdb", "UTF8", " DEFAULT CHARACTER SET WIN1252", ReadFile(UnwritableNamesFixture()));
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(("db_name=" + source + ";user_name=SYSDBA;lc_ctype=WIN1252").c_str(), OnConnectError), 0);
  RunText("EXECUTE VLMBLOCK AS BEGIN\n  vlmc_ExtractMetadata(vlmc_GetDefaultConnection(), " + Quoted("out.sql") +
          ", 'Tables=ALL;GenerateCreate', '');\nEND;\n");
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{kUnwritableNamesError});
  const std::string script = Extract(source, "UTF8", "Tables=ALL;GenerateCreate", Dir.File("copy.fdb"));
  EXPECT_NE(script.find("CREATE EXCEPTION \"\xD0\x96\xD0\xA3\xD0\x9A\""), std::string::npos) << script;
}

// A dialect 1 database comes back in dialect 1: its DATE keeps the time.
TEST_F(ExtractRebuildTest, DialectOneStaysDialectOne) {
  const std::string source = Build("dialect1.fdb", "UTF8", " DEFAULT CHARACTER SET UTF8",
                                   "CREATE TABLE D1 (ID INTEGER NOT NULL PRIMARY KEY, AT_TIME TIMESTAMP, AMOUNT NUMERIC(15,2));\n"
                                   "INSERT INTO D1 VALUES (1, '2020-01-02 03:04:05', 12.5);\nCOMMIT;\n",
                                   "SET SQL DIALECT 1;\n");
  const std::string target = Dir.File("copy.fdb");
  const std::string script = Extract(source, "UTF8", kEverything, target);
  EXPECT_NE(script.find("SET SQL DIALECT 1;"), std::string::npos);
  Replay(script);
  EXPECT_EQ(IsqlMetadata(target), IsqlMetadata(source));
  const char* rows = "SELECT ID, CAST(AT_TIME AS VARCHAR(40)), AMOUNT FROM D1 ORDER BY ID";
  EXPECT_EQ(QueryRows(target, rows), QueryRows(source, rows));
  EXPECT_EQ(QueryRows(target, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "1");
}

// A dialect 1 generator beyond 32 bits comes back whole, replayed by the
// library and by isql-fb; dialect 1 takes the value as GEN_ID's step.
TEST_F(ExtractRebuildTest, DialectOneGeneratorsKeepSixtyFourBits) {
  const std::string source = Build("generators.fdb", "UTF8", " DEFAULT CHARACTER SET UTF8",
                                   "CREATE GENERATOR G_BIG;\nCREATE GENERATOR G_NEG;\nCREATE GENERATOR G_SMALL;\n"
                                   "SET GENERATOR G_SMALL TO 2147483647;\nCOMMIT;\nSET TERM ^ ;\n"
                                   "EXECUTE BLOCK AS DECLARE V INTEGER; BEGIN\n"
                                   "  V = GEN_ID(G_BIG, '6442450941');\n  V = GEN_ID(G_NEG, '-6442450941');\nEND^\n"
                                   "SET TERM ; ^\nCOMMIT;\n",
                                   "SET SQL DIALECT 1;\n");
  const std::string values = Dir.File("values.sql");
  WriteFile(values, "SELECT GEN_ID(G_BIG, 0), GEN_ID(G_NEG, 0), GEN_ID(G_SMALL, 0) FROM RDB$DATABASE;\n");
  const auto read = [&](const std::string& path) { return RunIsqlFb("-sqldialect 3 -i " + values + " " + path); };
  const std::string sourceValues = read(source);
  for (const char* value : {" 6442450941 ", " -6442450941 ", " 2147483647"})
    ASSERT_NE(sourceValues.find(value), std::string::npos) << sourceValues;
  for (const bool library : {true, false}) {
    SCOPED_TRACE(library ? "library" : "isql-fb");
    const std::string target = Dir.File(library ? "copy.fdb" : "copy-isql.fdb");
    const std::string script = Extract(source, "UTF8", "SetGenerators;GenerateCreate", target);
    EXPECT_NE(script.find("SET GENERATOR G_BIG TO 0;\r\nSELECT GEN_ID(G_BIG, '6442450941') FROM RDB$DATABASE;"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("SET GENERATOR G_SMALL TO 2147483647;"), std::string::npos) << script;
    if (library) {
      Replay(script);
    } else {
      WriteFile(Dir.File("replay.sql"), script);
      RunIsqlFb("-bail -i " + Dir.File("replay.sql"));
    }
    EXPECT_EQ(read(target), sourceValues);
    EXPECT_EQ(QueryRows(target, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "1");
  }
}

// Recompiling keeps every declaration, a system domain's name and a
// default ending in a -- comment included.
TEST_F(ExtractRebuildTest, RecompilingKeepsTheDeclarations) {
  const std::string source = Build("recompile.fdb", "UTF8", " DEFAULT CHARACTER SET UTF8", kObjects);
  const std::string metadata = IsqlMetadata(source);
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(source).c_str(), OnConnectError), 0);
  RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE X VARIANT; BEGIN\n"
          "  X = vlmc_RecompileProcedure(vlmc_GetDefaultConnection(), '');\n"
          "  vlmc_Progress('[' || X || ']');\nEND;\n");
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(Progress(), Texts{"[]"});
  EXPECT_EQ(IsqlMetadata(source), metadata);
  EXPECT_NE(metadata.find("A_TABLE RDB$RELATION_NAME"), std::string::npos);
}

}  // namespace
}  // namespace quaver::test
