// Databases with data extracted and run back through the library's exports
// into fresh databases: every row and blob comes back equal, in each output
// mode.
#include <gtest/gtest.h>

#include <filesystem>

#include "DBComparer/dbc_connection_fib.h"
#include "DBComparer/sql_exec.h"
#include "engine/reserved_words.h"
#include "extract/table_comparer.h"
#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// The tables with a primary key, which the table comparer can match.
const char* const KeyedTables[] = {"CUSTOMER", "B_ORDERS", "T_VALUES", "T_BLOBS", "PARENT", "CHILD", "CHILD2"};

// These names go into SQL as they stand, so the mixed-case one carries its own quotes. PARENT2,
// "MixedCase" and A_TOTALS are missing from the keyed list, so their data is checked only by
// comparing rows.
const char* const DataTables[] = {"CUSTOMER", "B_ORDERS", "T_VALUES", "T_BLOBS", "PARENT",
                                  "CHILD",    "PARENT2",  "CHILD2",   "\"MixedCase\"", "A_TOTALS"};

// Every description of the database, one line an object, in name order.
std::string Descriptions(const std::string& path) {
  // Builds one SELECT of the union. The name argument is an SQL expression, not just a column,
  // which lets fields and parameters appear as owner.name. Names are trimmed because system tables
  // pad them with blanks, and a description has to fit in 200 characters for the cast.
  const auto part = [](const char* table, const char* name) {
    return std::string("SELECT '") + table + " ' || " + name + " || ': ' || CAST(RDB$DESCRIPTION AS VARCHAR(200)) " +
           "FROM " + table + " WHERE RDB$DESCRIPTION IS NOT NULL";
  };
  // Sorting by the whole line makes the text independent of the order in which each database
  // stores its rows. RDB$DATABASE describes the database itself and has no name to show, hence the
  // empty literal.
  return SelectColumn(
      path, part("RDB$RELATIONS", "TRIM(RDB$RELATION_NAME)") + " UNION ALL " +
                part("RDB$RELATION_FIELDS", "TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME)") + " UNION ALL " +
                part("RDB$PROCEDURES", "TRIM(RDB$PROCEDURE_NAME)") + " UNION ALL " +
                part("RDB$PROCEDURE_PARAMETERS", "TRIM(RDB$PROCEDURE_NAME) || '.' || TRIM(RDB$PARAMETER_NAME)") +
                " UNION ALL " + part("RDB$TRIGGERS", "TRIM(RDB$TRIGGER_NAME)") + " UNION ALL " +
                part("RDB$FIELDS", "TRIM(RDB$FIELD_NAME)") + " UNION ALL " +
                part("RDB$GENERATORS", "TRIM(RDB$GENERATOR_NAME)") + " UNION ALL " +
                part("RDB$EXCEPTIONS", "TRIM(RDB$EXCEPTION_NAME)") + " UNION ALL " +
                part("RDB$FUNCTIONS", "TRIM(RDB$FUNCTION_NAME)") + " UNION ALL " +
                part("RDB$ROLES", "TRIM(RDB$ROLE_NAME)") + " UNION ALL " +
                part("RDB$INDICES", "TRIM(RDB$INDEX_NAME)") + " UNION ALL " + part("RDB$DATABASE", "''") +
                " ORDER BY 1");
}

class DataRoundTripTest : public ExtractTest {
 protected:
  DataRoundTripTest() {
    BuildFromFixture("every_kind_1_objects.sql");
    BuildFromFixture("every_kind_2_code.sql");
    BuildFromFixture("every_kind_3_data.sql");
    ExtractEveryKind(Extractor);
    // Keeps procedure and trigger bodies as stored; replaced tabs would show up as differences
    // when the metadata is compared.
    Extractor.ReplaceTabs = false;
    Extractor.Options |= ExtractOptionBit(eopExtractPrivileges);
  }

  // Compares the target with the source three ways: the rows of each table, the metadata text, and
  // the table comparer on the keyed tables. The source connection is closed while the helpers read
  // both databases by path, then reopened because the comparer needs it. Callers must therefore
  // pass a finished target and get Database back open.
  void ExpectSameDatabase(const std::string& target) {
    Database.Close();
    for (const char* table : DataTables) {
      SCOPED_TRACE(table);
      const std::string rows = ExactRows(DatabasePath, table);
      const std::string copied = ExactRows(target, table);
      // Comparing inside EXPECT_TRUE keeps a failure readable: only the first 3000 characters of
      // each side are printed, not whole tables.
      EXPECT_TRUE(rows == copied) << rows.substr(0, 3000) << "\n----\n" << copied.substr(0, 3000);
    }
    EXPECT_EQ(IsqlMetadata(target), IsqlMetadata(DatabasePath));
    Database.Open();
    TpFIBDatabase copy;
    copy.DBName = target;
    SetTestParams(copy);
    copy.Open();
    TVLMTableComparer comparer(true);
    comparer.SetMasterDB(&Database);
    comparer.SetTargetDB(&copy);
    comparer.SetFileName(Dir.File("diff.sql"));
    BuildReservedWords(comparer.KeyWords);
    for (const char* table : KeyedTables) {
      SCOPED_TRACE(table);
      comparer.MasterTable = comparer.TargetTable = table;
      comparer.CompareTableData();
      EXPECT_EQ(comparer.DiffCount(), 0);
      // The same file is used for each table, so it must be empty after each comparison, not just
      // at the end.
      EXPECT_EQ(ReadFile(Dir.File("diff.sql")), "");
    }
  }
};

TEST_F(DataRoundTripTest, OneFileWithReinsertAndFrequentCommits) {
  Extractor.Options |= ExtractOptionBit(eopUseReinsert);
  // With a commit every two rows instead of the default 500, even small tables are spread over
  // several transactions.
  Extractor.CommitAfter = 2;
  const std::string script = Run();
  EXPECT_NE(script.find("REINSERT ("), std::string::npos);
  // One row covers several literal forms: a doubled quote, a NULL, quoted column names that are
  // keywords, a UTF-8 letter and a fraction of a second.
  EXPECT_NE(script.find("INSERT INTO CUSTOMER (ID, NAME, NICK, BALANCE, \"ACTIVE\", NOTES, CITY, LATIN, \"VALUE\", "
                        "CREATED) VALUES (1, 'O''Brien', 'ob', 12.5, TRUE, NULL, 'Cork', 'caf\xC3\xA9', 7, "
                        "'5-JAN-2009 13:14:15.1234');"),
            std::string::npos);
  ExpectSameDatabase(RunIntoFreshDatabase(OutputPath));
}

TEST_F(DataRoundTripTest, SizeSplitBlobFiles) {
  // The smallest limit above zero forces a split, so the blob file out.lob must be followed by
  // out.0001.lob.
  Extractor.MaxFileSize = 1;
  Run();
  EXPECT_TRUE(fs::exists(Dir.File("out.0001.lob")));
  const std::string index = Dir.File("out.all.sql");
  // If an index script was written it is the one to run, as it stands for all the parts; otherwise
  // the single output file is complete.
  ExpectSameDatabase(RunIntoFreshDatabase(fs::exists(index) ? index : OutputPath));
}

TEST_F(DataRoundTripTest, SplitModeThroughItsIndexScript) {
  const fs::path split = Dir.Path() / "split";
  fs::create_directories(split);
  Extractor.SetFileName("");
  Extractor.SeparateFiles = true;
  Extractor.SetOutputDirectory(split.string());
  Extractor.Extract();
  EXPECT_TRUE(fs::exists(split / "T_BLOBS.lob"));
  const fs::path here = fs::current_path();
  // File names without a directory resolve against the working directory, so the script runs from
  // the folder holding its parts. The setting belongs to the whole process and is put back before
  // anything else runs.
  fs::current_path(split);
  const std::string target = RunIntoFreshDatabase((split / "runme.all.sql").string());
  fs::current_path(here);
  ExpectSameDatabase(target);
}

// The script loaded as a statement list and run by its executor through the
// connection adapter, instead of through the library's script engine.
TEST_F(DataRoundTripTest, StatementListExecutorRunsTheScript) {
  const std::string script = Run();
  EXPECT_TRUE(fs::exists(Dir.File("out.lob")));
  const std::string target = Dir.File("executed.fdb");
  CreateTestDatabase(target);
  {
    // The inner block destroys the executor and its connection before the target is opened again
    // for comparison.
    TpFIBDatabase database;
    database.DBName = target;
    SetTestParams(database);
    TDBCConnectionFIB connection;
    connection.SetDatabase(&database);
    TIBSQLExec exec;
    exec.SetDBCConnection(&connection);
    std::vector<std::string> errors;
    exec.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
    // Copied only after the handler has been set; done earlier, the connection would receive an
    // empty one. Errors from both objects then land in one list.
    connection.OnErrorMessage = exec.OnErrorMessage;
    exec.LoadScript(OutputPath);
    EXPECT_EQ(exec.Messages.Count(), 0);
    // Guards against a script that loads as a handful of statements and then runs without errors.
    EXPECT_GT(exec.GetStatementCount(), 100);
    EXPECT_TRUE(exec.Execute());
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  }
  ExpectSameDatabase(target);
  // ExpectSameDatabase leaves the source open, so it is closed again before its descriptions are
  // read by path.
  Database.Close();
  const std::string descriptions = Descriptions(DatabasePath);
  // Two empty texts would also be equal, so the source must be shown to have descriptions first.
  EXPECT_NE(descriptions, "");
  EXPECT_EQ(Descriptions(target), descriptions);
  Database.Open();
}

}  // namespace
}  // namespace quaver::test
