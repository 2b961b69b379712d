// Procedure declarations with stub bodies, the body pass, and triggers in
// their phases.
#include <gtest/gtest.h>

#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

// Builds small databases with procedures and triggers, extracts them and compares the script text
// exactly, line breaks included. The fixture's constructor restricts the extractor to DDL and
// clears eopIncludeComments, so the expected strings hold statements only. A typical test builds a
// database, registers names with AddObjectName, sets mode flags and then extracts, and the flags
// stay set on the shared Extractor between runs of one test. The check of trigger type texts needs
// no database.
class CodeWritersTest : public ExtractTest {
 protected:
  CodeWritersTest() {
    Extractor.DDLOnly = true;
    Extractor.Options &= ~ExtractOptionBit(eopIncludeComments);
  }
};

// The three procedures differ in shape: P has a default written with an equals sign and an output
// parameter, Q has a default written with DEFAULT, and Z has no parameters. The text ends by
// restoring the semicolon terminator, so a test can append further statements.
const char* const ProcedureSql =
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE P (A INTEGER, B VARCHAR(10) = 'x') RETURNS (R INTEGER) AS\n"
    "BEGIN\n  R = A;\n  SUSPEND;\nEND^\n"
    "CREATE PROCEDURE Q (N INTEGER DEFAULT 0) AS BEGIN EXIT; END^\n"
    "CREATE PROCEDURE Z AS BEGIN EXIT; END^\n"
    "SET TERM ; ^\n";

TEST_F(CodeWritersTest, ProceduresInTwoPasses) {
  Build(ProcedureSql);
  // MISSING names no procedure in the database. The expected script has nothing for it, so an
  // unknown name is passed over without ending the run.
  for (const char* name : {"P", "Q", "Z", "MISSING"}) Extractor.AddObjectName(eoProcedures, name);
  const std::string header = "PROCEDURE P (\r\n    A INTEGER,\r\n    B VARCHAR(10) = 'x')\r\nRETURNS (\r\n    R INTEGER)\r\nAS\r\n";
  // The first pass gives each procedure a stub, so that a real body in the second pass can call
  // any of them whatever the order. P returns a value and its stub is SUSPEND, while Q and Z get
  // EXIT. Both passes repeat the full parameter list.
  EXPECT_EQ(Run(),
            "\r\n\r\nSET TERM ^ ; \r\n\r\n"
            "CREATE " + header + "BEGIN\r\n  SUSPEND;\r\nEND^\r\n\r\n\r\n"
            "CREATE PROCEDURE Q (\r\n    N INTEGER DEFAULT 0)\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND^\r\n\r\n\r\n"
            "CREATE PROCEDURE Z\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND^\r\n\r\n\r\n"
            "\r\nSET TERM ; ^\r\n"
            "\r\nSET TERM ^ ;\r\n\r\n"
            "ALTER " + header + "BEGIN\r\n  R = A;\r\n  SUSPEND;\r\nEND\r\n^\r\n\r\n"
            "ALTER PROCEDURE Q (\r\n    N INTEGER DEFAULT 0)\r\nAS\r\nBEGIN EXIT; END\r\n^\r\n\r\n"
            "ALTER PROCEDURE Z\r\nAS\r\nBEGIN EXIT; END\r\n^\r\n\r\n"
            "\r\nSET TERM ; ^\r\n");
}

TEST_F(CodeWritersTest, ProcedureForms) {
  Build(ProcedureSql);
  Extractor.AddObjectName(eoProcedures, "Z");
  // Without SET TERM the statements end in a semicolon and both terminator blocks vanish. CREATE
  // OR ALTER replaces the verb in both passes, and alter only drops the stub pass.
  const struct {
    const char* form;
    TExtractOptions options;
    bool createOrAlter, alterOnly;
    const char* script;
  } cases[] = {
      {"no SET TERM", ExtractOptionBit(eopDontUseSetTerm), false, false,
       "CREATE PROCEDURE Z\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND;\r\n\r\n\r\nALTER PROCEDURE Z\r\nAS\r\nBEGIN EXIT; END\r\n;\r\n\r\n"},
      {"CREATE OR ALTER", 0, true, false,
       "\r\n\r\nSET TERM ^ ; \r\n\r\nCREATE OR ALTER PROCEDURE Z\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND^\r\n\r\n\r\n"
       "\r\nSET TERM ; ^\r\n\r\nSET TERM ^ ;\r\n\r\nCREATE OR ALTER PROCEDURE Z\r\nAS\r\nBEGIN EXIT; END\r\n^\r\n\r\n"
       "\r\nSET TERM ; ^\r\n"},
      {"alter only", 0, false, true,
       "\r\nSET TERM ^ ;\r\n\r\nALTER PROCEDURE Z\r\nAS\r\nBEGIN EXIT; END\r\n^\r\n\r\n\r\nSET TERM ; ^\r\n"},
  };
  for (const auto& c : cases) {
    // The options are rebuilt from the defaults for each row, because the extractor is reused and
    // eopDontUseSetTerm from the first row would otherwise carry over. That also means clearing
    // eopIncludeComments again.
    Extractor.Options = (DefaultExtractOptions & ~ExtractOptionBit(eopIncludeComments)) | c.options;
    Extractor.UseCreateOrAlter = c.createOrAlter;
    Extractor.AlterProceduresOnly = c.alterOnly;
    EXPECT_EQ(Run(), c.script) << c.form;
  }
}

TEST_F(CodeWritersTest, TriggersByPhase) {
  Build(
      "CREATE TABLE T (A INTEGER);\n"
      "CREATE VIEW V (A) AS SELECT A FROM T;\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER TR_T FOR T ACTIVE BEFORE INSERT POSITION 0 AS BEGIN END^\n"
      "CREATE TRIGGER TR_V FOR V ACTIVE BEFORE INSERT POSITION 2 AS BEGIN INSERT INTO T VALUES (NEW.A); END^\n"
      "CREATE TRIGGER TR_C INACTIVE ON CONNECT POSITION 1 AS BEGIN END^\n"
      "CREATE TRIGGER TR_D ACTIVE AFTER CREATE TABLE OR ALTER PROCEDURE POSITION 0 AS BEGIN END^\n"
      "SET TERM ; ^\n");
  for (const char* name : {"TR_T", "TR_V", "TR_C", "TR_D"}) Extractor.AddObjectName(eoTriggers, name);
  // Database triggers come last, in a block of their own.
  const std::string databaseTriggers =
      "\r\nSET TERM ^ ;\r\n"
      "\r\n\r\nCREATE TRIGGER TR_C\r\nINACTIVE ON CONNECT POSITION 1\r\nAS BEGIN END\r\n^"
      "\r\n\r\nCREATE TRIGGER TR_D\r\nACTIVE AFTER CREATE TABLE OR ALTER PROCEDURE POSITION 0\r\nAS BEGIN END\r\n^"
      "\r\n\r\nSET TERM ; ^\r\n\r\n";
  // TR_V was registered after TR_T but is written first, created with a placeholder body and then
  // altered to its real one. TR_T is written once, complete.
  EXPECT_EQ(Run(),
            "\r\nSET TERM ^ ;\r\n"
            "\r\n\r\nCREATE TRIGGER TR_V FOR V\r\nACTIVE BEFORE INSERT POSITION 2\r\n"
            "AS\r\nBEGIN\r\n  POST_EVENT 'DUMMY_EVENT';\r\nEND\r\n^"
            "\r\n\r\nALTER TRIGGER TR_V\r\nAS BEGIN INSERT INTO T VALUES (NEW.A); END\r\n^"
            "\r\n\r\nCREATE TRIGGER TR_T FOR T\r\nACTIVE BEFORE INSERT POSITION 0\r\nAS BEGIN END\r\n^"
            "\r\n\r\nSET TERM ; ^\r\n\r\n" + databaseTriggers);
  // In this mode a statement carries only the trigger's name and body, leaving out the FOR clause,
  // activity, event and position.
  Extractor.AlterTriggersOnly = true;
  EXPECT_EQ(Run(),
            "\r\nSET TERM ^ ;\r\n"
            "\r\n\r\nALTER TRIGGER TR_T\r\nAS BEGIN END\r\n^"
            "\r\n\r\nSET TERM ; ^\r\n\r\n"
            "\r\nSET TERM ^ ;\r\n"
            "\r\n\r\nALTER TRIGGER TR_C\r\nAS BEGIN END\r\n^"
            "\r\n\r\nALTER TRIGGER TR_D\r\nAS BEGIN END\r\n^"
            "\r\n\r\nSET TERM ; ^\r\n\r\n");
}

TEST_F(CodeWritersTest, DdlTriggerTypesReadAsTheServerWritesThem) {
  const struct {
    // DDL trigger types need 64 bits. Bit 0 selects AFTER and each further event has its own bit:
    // 16419 is 16384 + 32 + 2 + 1, giving ALTER PROCEDURE, CREATE TABLE and AFTER. DROP MAPPING is
    // bit 47. Table triggers are read after adding one: 17 becomes 18, which is 2 for INSERT in
    // the first slot plus 16 for UPDATE in the second.
    int64_t type;
    const char* text;
  } cases[] = {
      {1, "BEFORE INSERT"},
      {17, "BEFORE INSERT OR UPDATE"},
      {8192, "ON CONNECT"},
      {16386, "BEFORE CREATE TABLE"},
      {16419, "AFTER CREATE TABLE OR ALTER PROCEDURE"},
      {9223372036854767614, "BEFORE ANY DDL STATEMENT"},
      {9223372036854767615, "AFTER ANY DDL STATEMENT"},
      {140737488371712, "BEFORE DROP MAPPING"},
  };
  for (const auto& c : cases) EXPECT_EQ(TriggerTypeText(c.type), c.text) << c.type;
}

TEST_F(CodeWritersTest, PerObjectFilesHoldTheWholeProcedureAndTrigger) {
  Build(std::string(ProcedureSql) +
        "CREATE TABLE T (A INTEGER);\nSET TERM ^ ;\n"
        "CREATE TRIGGER TR_T FOR T ACTIVE BEFORE INSERT POSITION 0 AS BEGIN END^\nSET TERM ; ^\n");
  Extractor.SetFileName("");
  Extractor.VCSFiles = true;
  Extractor.SetOutputDirectory(Dir.Path().string());
  Extractor.AddObjectName(eoProcedures, "Q");
  Extractor.AddObjectName(eoTriggers, "TR_T");
  Extractor.Extract();
  // A per-object file holds one CREATE with the real body, with no stub and no SET TERM, though
  // the closing caret remains.
  EXPECT_EQ(ReadFile(Dir.Path() / "sp.Q"), "CREATE PROCEDURE Q (\r\n    N INTEGER DEFAULT 0)\r\nAS\r\nBEGIN EXIT; END\r\n^");
  EXPECT_EQ(ReadFile(Dir.Path() / "trg.TR_T"),
            "CREATE TRIGGER TR_T FOR T\r\nACTIVE BEFORE INSERT POSITION 0\r\nAS BEGIN END\r\n^");
}

}  // namespace
}  // namespace quaver::test
