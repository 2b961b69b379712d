// Where the extractor writes: the header, size-split parts with their index
// script and batch file, split mode, per-object files and bad output paths.
#include <gtest/gtest.h>

#include <ibase.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/rtl/exceptions.h"
#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// CREATE TABLE and ALTER TABLE statements (each under the server's 64 KB)
// for a table of text blob columns with 2,000-character defaults: about
// 2,050 bytes of extracted text per column.
std::string WideTableSql(const std::string& table, int columns) {
  // The quotes are part of the value: 2,002 characters for each default.
  const std::string value = "'" + std::string(2000, 'x') + "'";
  std::string sql;
  // Thirty columns at about 2,040 bytes make some 61,200 bytes, which keeps a statement below
  // 65,536. 300 columns therefore take ten statements, one CREATE and nine ALTER.
  for (int first = 0; first < columns; first += 30) {
    sql += first == 0 ? "CREATE TABLE " + table + " (" : "ALTER TABLE " + table + " ";
    // The inner limit also covers a last group of fewer than 30 columns. The first column of a
    // group takes no comma, and in ALTER TABLE each one needs its own ADD.
    for (int c = first; c < std::min(columns, first + 30); ++c)
      sql += std::string(c == first ? "" : ", ") + (first == 0 ? "" : "ADD ") + "C" + std::to_string(c) +
             " BLOB SUB_TYPE TEXT DEFAULT " + value;
    sql += first == 0 ? ");\n" : ";\n";
  }
  return sql;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory is read in no fixed order, so the names are sorted for comparison. The sort goes
  // by character code: capitals come before the underscore and the underscore before small
  // letters, and lists to compare with must be written that way.
  std::sort(names.begin(), names.end());
  return names;
}

class OutputTest : public ExtractTest {};

TEST_F(OutputTest, SizeLimitSplitsIntoNumberedParts) {
  // At about 2,050 bytes a column, each WIDE table gives about 615,000 bytes, so one fits the
  // limit and two do not. HUGE gives about 1,045,000 and is over it alone.
  Build("CREATE DOMAIN D_SMALL AS INTEGER;\n" + WideTableSql("WIDE1", 300) + WideTableSql("WIDE2", 300) +
        WideTableSql("HUGE", 510));
  Extractor.MaxFileSize = 1;

  // Two tables of 0.6 MB: the second opens the first part.
  fs::create_directories(Dir.Path() / "two");
  // Each scenario writes to a directory of its own, so the file lists show what that run made and
  // nothing left by an earlier one.
  Extractor.SetFileName((Dir.Path() / "two" / "db.sql").string());
  Extractor.AddObjectName(eoTables, "WIDE1");
  Extractor.AddObjectName(eoTables, "WIDE2");
  Extractor.Extract();
  const fs::path two = Dir.Path() / "two";
  EXPECT_EQ(FilesIn(two), (std::vector<std::string>{"db.0001.sql", "db.all.sql", "db.bat", "db.sql"}));
  EXPECT_NE(ReadFile(two / "db.sql").find("TABLE WIDE1"), std::string::npos);
  // The two line breaks belong to the table's text and move with it, so they open the new part. A
  // table is not divided between two parts.
  EXPECT_EQ(ReadFile(two / "db.0001.sql").find("\r\n\r\nCREATE TABLE WIDE2"), 0u);
  for (const char* part : {"db.sql", "db.0001.sql"}) EXPECT_LE(fs::file_size(two / part), 1000000u);
  // The parts are listed in the order they must run, with the full path, because the script name
  // was given with its directory.
  EXPECT_EQ(ReadFile(two / "db.all.sql"), "INPUT '" + (two / "db.sql").string() + "';\r\nINPUT '" +
                                              (two / "db.0001.sql").string() + "';\r\n");
  EXPECT_EQ(ReadFile(two / "db.bat"), "quaver db.all.sql -Vdb.log -N -E\r\n");

  // A text longer than the limit goes whole into the next part.
  fs::create_directories(Dir.Path() / "long");
  Extractor.SetFileName((Dir.Path() / "long" / "db.sql").string());
  Extractor.ClearObjectNames(eoTables);
  Extractor.AddObjectName(eoTables, "HUGE");
  Extractor.AddObjectName(eoDomains, "D_SMALL");
  Extractor.Extract();
  const fs::path longDir = Dir.Path() / "long";
  // The domain was selected last but is written first, so the first part is not empty when HUGE
  // arrives.
  EXPECT_NE(ReadFile(longDir / "db.sql").find("CREATE DOMAIN D_SMALL"), std::string::npos);
  EXPECT_EQ(ReadFile(longDir / "db.0001.sql").find("\r\n\r\nCREATE TABLE HUGE"), 0u);
  EXPECT_GT(fs::file_size(longDir / "db.0001.sql"), 1000000u);

  // Written to an empty part, it still opens the next one.
  fs::create_directories(Dir.Path() / "empty");
  Extractor.SetFileName((Dir.Path() / "empty" / "db.sql").string());
  Extractor.ClearObjectNames(eoDomains);
  // Header and comments are switched off, so no text precedes the table and the first part stays
  // at 0 bytes.
  Extractor.DDLOnly = true;
  Extractor.Options &= ~ExtractOptionBit(eopIncludeComments);
  Extractor.Extract();
  const fs::path empty = Dir.Path() / "empty";
  EXPECT_EQ(fs::file_size(empty / "db.sql"), 0u);
  EXPECT_EQ(ReadFile(empty / "db.0001.sql").find("\r\n\r\nCREATE TABLE HUGE"), 0u);

  // The limit never reached: one file, no companions.
  fs::create_directories(Dir.Path() / "small");
  Extractor.SetFileName((Dir.Path() / "small" / "db.sql").string());
  Extractor.ClearObjectNames(eoTables);
  Extractor.AddObjectName(eoDomains, "D_SMALL");
  Extractor.Extract();
  // Neither an index script nor a batch file is made when one part was enough.
  EXPECT_EQ(FilesIn(Dir.Path() / "small"), std::vector<std::string>{"db.sql"});
}

// The script whose header holds the password is its owner's only whatever
// the umask, from its creation on (one that existed loses the others'
// access); the run's other files, and a header without it, keep the umask.
TEST_F(OutputTest, AHeaderWithThePasswordIsItsOwnersOnly) {
  Build("CREATE TABLE T (A INTEGER);\nCREATE ROLE R1;\n");
  // Added after Build, which reconnects. The extractor takes the password for the header from
  // these parameters.
  Database.DBParams.Add("password=secret");
  Extractor.Options |= ExtractOptionBit(eopConnectDatabase);
  Extractor.AddObjectName(eoTables, "T");
  Extractor.AddObjectName(eoRoles, "R1");
  // The first case is the control: the same connect header without the password leaves 0644. The
  // others place the header in a single script, in the start file of a split run and in the main
  // file of a per-object run.
  const struct {
    const char* Dir;
    bool Password;
    bool SeparateFiles, VCSFiles;
    const char* Header;
    unsigned HeaderMode;
    const char* Other;
  } cases[] = {
      {"plain", false, false, false, "db.sql", 0644, nullptr},
      {"plain", true, false, false, "db.sql", 0600, nullptr},
      {"split", true, true, false, "_vlm$start_.sql", 0600, "_vlm$finish_.sql"},
      {"objects", true, false, true, "_vlm$main_.sql", 0600, "tbl.T"},
  };
  // The mask belongs to the whole process. Setting 022 makes the default mode predictable, 0666
  // without the masked bits being 0644, and the old value is kept so that later tests get it back.
  const mode_t umaskBefore = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Dir) + (c.Password ? " with the password" : ""));
    const fs::path dir = Dir.Path() / c.Dir;
    fs::create_directories(dir);
    // A file there before, readable by all.
    WriteFile(dir / c.Header, "old");
    // Set explicitly because writing to a file that already exists does not change its mode.
    fs::permissions(dir / c.Header, static_cast<fs::perms>(0644));
    // Options last from case to case, so the bit is cleared before it may be set.
    Extractor.Options &= ~ExtractOptionBit(eopIncludePassword);
    if (c.Password) Extractor.Options |= ExtractOptionBit(eopIncludePassword);
    Extractor.SeparateFiles = c.SeparateFiles;
    Extractor.VCSFiles = c.VCSFiles;
    // An empty name where the directory decides the file names; the plain cases name the script
    // itself.
    Extractor.SetFileName(c.SeparateFiles || c.VCSFiles ? "" : (dir / c.Header).string());
    Extractor.SetOutputDirectory(dir.string());
    Extractor.Extract();
    EXPECT_EQ(ReadFile(dir / c.Header).find("PASSWORD 'secret'") != std::string::npos, c.Password);
    EXPECT_EQ(FileMode(dir / c.Header), c.HeaderMode);
    if (c.Other) EXPECT_EQ(FileMode(dir / c.Other), 0644u);
    // The run above met an existing file. Removing it makes the second run create the header file,
    // and both ways must end in the same mode.
    fs::remove(dir / c.Header);
    Extractor.Extract();
    EXPECT_EQ(FileMode(dir / c.Header), c.HeaderMode) << "made anew";
  }
  umask(umaskBefore);
}

TEST_F(OutputTest, SplitModeListsStartAndFinishFiles) {
  Build("CREATE DOMAIN D1 AS INTEGER;\nCREATE TABLE T (A D1);\nCREATE ROLE R1;\n");
  const fs::path dir = Dir.Path() / "split";
  fs::create_directories(dir);
  Extractor.SetFileName("");
  Extractor.SeparateFiles = true;
  Extractor.SetOutputDirectory(dir.string());
  Extractor.AddObjectName(eoDomains, "D1");
  Extractor.AddObjectName(eoTables, "T");
  Extractor.AddObjectName(eoRoles, "R1");
  Extractor.Extract();
  // Data was not asked for, so T brings no file of its own; its definition is in the start file.
  EXPECT_EQ(FilesIn(dir),
            (std::vector<std::string>{"_vlm$finish_.sql", "_vlm$start_.sql", "runme.all.sql", "runme.bat"}));
  const std::string start = ReadFile(dir / "_vlm$start_.sql");
  EXPECT_NE(start.find("SET SQL DIALECT 3;"), std::string::npos);
  EXPECT_NE(start.find("CREATE DOMAIN D1"), std::string::npos);
  EXPECT_NE(start.find("CREATE TABLE T"), std::string::npos);
  EXPECT_NE(ReadFile(dir / "_vlm$finish_.sql").find("CREATE ROLE R1;"), std::string::npos);
  // The names carry no directory, so the index has to be run with this directory as the current
  // one. Start comes before finish because roles are created after the tables.
  EXPECT_EQ(ReadFile(dir / "runme.all.sql"), "INPUT '_vlm$start_.sql';\r\nINPUT '_vlm$finish_.sql';\r\n");
  EXPECT_EQ(ReadFile(dir / "runme.bat"), "quaver runme.all.sql -Vrunme.log -N -E\r\n");
}

TEST_F(OutputTest, PerObjectModeWritesOneFileAnObject) {
  // The two odd table names test the file names. As object files they become tbl.A_B and tbl
  // followed by three dots, where the prefix keeps the dots harmless; as data files they become
  // A_B.sql and __.sql.
  Build(
      "CREATE DOMAIN D1 AS INTEGER NOT NULL;\n"
      "CREATE EXCEPTION E1 'Oops';\n"
      "CREATE GENERATOR G1;\n"
      "CREATE TABLE T (A D1);\n"
      "CREATE TABLE \"A/B\" (X INTEGER);\n"
      "CREATE TABLE \"..\" (X INTEGER);\n"
      "CREATE VIEW V (A) AS SELECT A FROM T;\n"
      "DECLARE EXTERNAL FUNCTION NOW_UTC RETURNS TIMESTAMP FREE_IT ENTRY_POINT 'NowUTC' MODULE_NAME 'udfpack';\n"
      "CREATE ROLE R1;\n");
  const fs::path dir = Dir.Path() / "objects";
  fs::create_directories(dir);
  Extractor.SetFileName("");
  Extractor.VCSFiles = true;
  Extractor.SetOutputDirectory(dir.string());
  ExtractEveryKind(Extractor);
  Extractor.Extract();
  // Each table's data has a file of its own, named safely.
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"A_B.sql", "T.sql", "__.sql", "_vlm$main_.sql", "dom.D1",
                                                     "exc.E1", "gen.Generators", "tbl...", "tbl.A_B", "tbl.T",
                                                     "udf.NOW_UTC", "view.V"}));
  // T has no rows, but its data file is made all the same and stays empty.
  EXPECT_EQ(ReadFile(dir / "T.sql"), "");
  // An object file ends right after the statement, without a line break.
  EXPECT_EQ(ReadFile(dir / "dom.D1"), "CREATE DOMAIN D1 AS\r\nINTEGER\r\nNOT NULL;");
  EXPECT_EQ(ReadFile(dir / "exc.E1"), "CREATE EXCEPTION E1 'Oops';");
  EXPECT_EQ(ReadFile(dir / "tbl.T"), "CREATE TABLE T (\r\n    A  D1\r\n);");
  EXPECT_EQ(ReadFile(dir / "tbl.A_B"), "CREATE TABLE \"A/B\" (\r\n    X  INTEGER\r\n);");
  // Generators share one file instead of having one each.
  EXPECT_NE(ReadFile(dir / "gen.Generators").find("CREATE GENERATOR G1;\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(dir / "view.V").find("CREATE VIEW V(\r\n    A)\r\nAS\r\nSELECT A FROM T\r\n;"),
            std::string::npos);
  // What has no object file of its own goes to the main file.
  const std::string main = ReadFile(dir / "_vlm$main_.sql");
  EXPECT_NE(main.find("SET SQL DIALECT 3;"), std::string::npos);
  EXPECT_NE(main.find("CREATE ROLE R1;"), std::string::npos);
  // The tables are in their own files, and a second copy in the main file would create them twice.
  EXPECT_EQ(main.find("CREATE TABLE"), std::string::npos);
}

TEST_F(OutputTest, HeaderClientLibrary) {
  // A null line means that no statement is expected. The name gds32.dll counts as the default
  // whatever its case, so just a different library is written to the header, with an apostrophe in
  // its path doubled.
  const struct {
    const char* clientLib;
    const char* line;
  } cases[] = {
      {"", nullptr},
      {"gds32.dll", nullptr},
      {"GDS32.DLL", nullptr},
      {"fbclient.dll", "SET CLIENTLIB 'fbclient.dll';\r\n\r\n"},
      {"/opt/it's/libfbclient.so.2", "SET CLIENTLIB '/opt/it''s/libfbclient.so.2';\r\n\r\n"},
  };
  for (const auto& c : cases) {
    Database.ClientLib = c.clientLib;
    const std::string script = Run();
    const size_t at = script.find("SET CLIENTLIB");
    if (c.line)
      EXPECT_EQ(script.substr(at, std::string(c.line).size()), c.line) << c.clientLib;
    else
      EXPECT_EQ(at, std::string::npos) << c.clientLib;
  }
}

TEST_F(OutputTest, CreateDatabaseAndConnectQuoteThePassword) {
  // The apostrophe must be doubled in the script, and the blank shows that the password is taken
  // to its end.
  Database.DBParams.Add("password=pa'ss word");
  const std::string newDatabase = Dir.File("created.fdb");
  // The header takes the path from DBName, so the script can name a database that does not exist
  // yet.
  Database.DBName = newDatabase;
  // Without the top banner the whole script can be compared with fixed text.
  Extractor.Options |= ExtractOptionBit(eopSupressTopHeader) | ExtractOptionBit(eopConnectDatabase);
  EXPECT_EQ(Run(), "SET SQL DIALECT 3;\r\n\r\nSET NAMES UTF8;\r\n\r\nCONNECT '" + newDatabase + "' USER 'SYSDBA';\r\n\r\n");
  Extractor.Options |= ExtractOptionBit(eopIncludePassword);
  EXPECT_NE(Run().find("CONNECT '" + newDatabase + "' USER 'SYSDBA' PASSWORD 'pa''ss word';\r\n\r\n"),
            std::string::npos);
  Extractor.Options &= ~ExtractOptionBit(eopIncludePassword);
  // The connect option is still set, but CREATE DATABASE takes the place of CONNECT; the
  // comparison below has no CONNECT line.
  Extractor.Options |= ExtractOptionBit(eopCreateDatabase);
  const std::string create = "CREATE DATABASE '" + newDatabase + "'\r\nUSER 'SYSDBA'\r\nPAGE_SIZE 8192\r\n"
                             "DEFAULT CHARACTER SET UTF8;\r\n\r\n";
  EXPECT_EQ(Run(), "SET SQL DIALECT 3;\r\n\r\nSET NAMES UTF8;\r\n\r\n" + create);
  Extractor.Options |= ExtractOptionBit(eopIncludePassword);
  const std::string script = Run();
  EXPECT_NE(script.find("USER 'SYSDBA' PASSWORD 'pa''ss word'\r\nPAGE_SIZE 8192"), std::string::npos) << script;

  // The script creates the database it names.
  Quaver();
  // Starts an empty log, so the errors checked below come from this run alone.
  Log() = TCallbackLog();
  RunFile(OutputPath);
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  Quaver().Disconnect();
  EXPECT_EQ(QueryRows(newDatabase, "SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), "UTF8");
}

// Firebird 3 records NONE for a database created without a character set.
TEST_F(OutputTest, DatabaseWithoutCharacterSetNamesNone) {
  const std::string path = Dir.File("none.fdb");
  TpFIBDatabase plain;
  plain.DBName = path;
  // CreateDatabase wants its parameters as pieces of SQL, while the extractor reads name=value
  // pairs, so the list is cleared and filled again in the other form once the file exists.
  plain.DBParams.Add("USER 'SYSDBA'");
  plain.CreateDatabase();
  plain.DBParams.Clear();
  plain.DBParams.Add("user_name=SYSDBA");
  Extractor.SetDatabase(&plain);
  Extractor.Options |= ExtractOptionBit(eopSupressTopHeader) | ExtractOptionBit(eopCreateDatabase);
  // The page size is read from the database instead of being fixed, so the test does not depend on
  // the server's default.
  EXPECT_EQ(Run(), "SET SQL DIALECT 3;\r\n\r\nSET NAMES NONE;\r\n\r\nCREATE DATABASE '" + path +
                       "'\r\nUSER 'SYSDBA'\r\nPAGE_SIZE " + std::to_string(plain.DatabaseInfoInt(isc_info_page_size)) +
                       "\r\nDEFAULT CHARACTER SET NONE;\r\n\r\n");
  // The local database goes away at the end of the test while the extractor lives on in the
  // fixture, so it must not stay bound to it.
  Extractor.SetDatabase(&Database);
}

TEST_F(OutputTest, ScriptThatCannotBeCreatedRaises) {
  // Covers a missing directory, a path that is itself a directory, an empty name, and a file that
  // opens but refuses the write. The last one fails later and so has a different message.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {Dir.File("missing/db.sql"), "Cannot create file " + Dir.File("missing/db.sql")},
      {Dir.Path().string(), "Cannot create file " + Dir.Path().string()},
      {"", "Cannot create file "},
      // Opened, but the system takes no text.
      {"/proc/version", "Stream write error"},
  };
  for (const auto& c : cases) {
    Extractor.SetFileName(c.path);
    // Caught by hand because the message is compared too. A run that does not throw is recorded as
    // a failure and the loop goes on with the next path.
    try {
      Extractor.Extract();
      ADD_FAILURE() << c.path;
    } catch (const EStreamError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
  // Nothing stays open: the next run writes its file.
  Extractor.SetFileName(OutputPath);
  EXPECT_NE(Run().find("SET SQL DIALECT 3;"), std::string::npos);
}

TEST_F(OutputTest, ObjectFileThatCannotBeCreatedGoesToOnError) {
  Build("CREATE DOMAIN D1 AS INTEGER;\nCREATE DOMAIN D2 AS INTEGER;\n");
  Extractor.SetFileName("");
  Extractor.VCSFiles = true;
  // The directory is not created, so neither object file can be.
  Extractor.SetOutputDirectory(Dir.File("missing"));
  Extractor.DDLOnly = true;
  Extractor.AddObjectName(eoDomains, "D1");
  Extractor.AddObjectName(eoDomains, "D2");
  std::vector<std::string> errors;
  Extractor.OnError = [&errors](TExtractObject kind, const std::string& name, const std::string& message) {
    errors.push_back(std::to_string(kind) + "|" + name + "|" + message);
  };
  Extractor.Extract();
  const std::string d1 = Dir.File("missing") + "/dom.D1";
  const std::string d2 = Dir.File("missing") + "/dom.D2";
  // Two entries show that the run went on after the first failure. For a file error the name
  // passed to the handler is the path of the file, not the name of the domain.
  EXPECT_EQ(errors, (std::vector<std::string>{"19|" + d1 + "|Cannot create file " + d1,
                                              "19|" + d2 + "|Cannot create file " + d2}));
  // Without a handler the first one ends the run.
  Extractor.OnError = nullptr;
  EXPECT_THROW(Extractor.Extract(), EFCreateError);
}

}  // namespace
}  // namespace quaver::test
