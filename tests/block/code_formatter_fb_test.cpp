// Stubs made by the body formatter on the embedded engine: created before the
// table their bodies use exists, then altered with the restored text, whose
// stored source must equal the original body.
#include <gtest/gtest.h>

#include <string>

#include "block/code_formatter.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

// name is spelled as the system tables store it: an unquoted identifier is kept in upper case, so
// StoredSource can compare it as it stands.
struct DbObject {
  const char* name;
  bool trigger;
  std::string text;
};

// All four bodies read or fill ITEMS, the table that is missing when the stubs are created. MARKS
// puts comment marks into a quoted identifier, a line comment and literals, where a stub made by
// simply wrapping the body in one comment would end too early.
const DbObject Objects[] = {
    {"COUNT_ITEMS", false,
     "CREATE OR ALTER PROCEDURE COUNT_ITEMS (MIN_QTY INTEGER)\r\n"
     "RETURNS (N INTEGER)\r\n"
     "AS\r\n"
     "DECLARE VARIABLE X INTEGER;\r\n"
     "BEGIN\r\n"
     "  /* count them */\r\n"
     "  SELECT COUNT(*) FROM ITEMS WHERE QTY >= :MIN_QTY INTO :N;\r\n"
     "  SUSPEND;\r\n"
     "END"},
    {"ADD_ITEM", false,
     "CREATE OR ALTER PROCEDURE ADD_ITEM (NAME VARCHAR(40))\r\n"
     "AS\r\n"
     "BEGIN\r\n"
     "  INSERT INTO ITEMS (NAME, QTY) VALUES (:NAME, 1);\r\n"
     "END"},
    {"LOG_AI", true,
     "CREATE OR ALTER TRIGGER LOG_AI FOR LOG ACTIVE AFTER INSERT POSITION 0\r\n"
     "AS\r\n"
     "BEGIN\r\n"
     "  INSERT INTO ITEMS (NAME, QTY) VALUES (NEW.MSG, 5);\r\n"
     "END"},
    {"MARKS", false,
     "CREATE OR ALTER PROCEDURE MARKS\r\n"
     "RETURNS (S VARCHAR(80))\r\n"
     "AS\r\n"
     "DECLARE VARIABLE \"N*/\" INTEGER;\r\n"
     "BEGIN\r\n"
     "  -- a line /* with */ marks\r\n"
     "  SELECT FIRST 1 '*/ x /*' || NAME FROM ITEMS ORDER BY NAME INTO :S;\r\n"
     "  \"N*/\" = 1;\r\n"
     "  S = S || '/* y */' || \"N*/\";\r\n"
     "  SUSPEND;\r\n"
     "END"},
};

class CodeFormatterDb : public FbFixture {
 protected:
  std::string StoredSource(const DbObject& object) {
    const std::string name = object.name;
    return object.trigger
               ? QueryValue("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '" + name + "'")
               : QueryValue("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = '" + name +
                            "'");
  }
};

// The body as the server keeps it: a trigger's from AS, a procedure's from
// the line after AS.
std::string Body(const DbObject& object) {
  // The searched text is 6 characters long: + 2 skips the first line break and keeps AS, + 6 skips
  // the whole of it. Every text in Objects has AS alone on a line, which this search relies on.
  const size_t as = object.text.find("\r\nAS\r\n");
  return object.text.substr(object.trigger ? as + 2 : as + 6);
}

TEST_F(CodeFormatterDb, StubsCompileBeforeTheirTablesAndRestoreTheBodies) {
  // A trigger can only be created on an existing table, so LOG has to come first; ITEMS is named
  // in the bodies alone.
  ExecSQL("CREATE TABLE LOG (MSG VARCHAR(40))");
  for (const DbObject& object : Objects) {
    const std::string stub = object.trigger ? CommentTriggerBody(object.text) : CommentProcedureBody(object.text);
    ASSERT_NE(stub.find("$$VLM$$"), std::string::npos) << object.name;
    ExecSQL(stub);
  }
  // COUNT_ITEMS has RETURNS, so its stub ends in SUSPEND and yields one row, whatever the
  // argument.
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM COUNT_ITEMS(0)"), "1");

  ExecSQL("CREATE TABLE ITEMS (NAME VARCHAR(40), QTY INTEGER)");
  for (const DbObject& object : Objects) {
    const std::string stub = object.trigger ? CommentTriggerBody(object.text) : CommentProcedureBody(object.text);
    const std::string restored = object.trigger ? UnCommentTriggerBody(stub) : UnCommentProcedureBody(stub);
    EXPECT_EQ(restored, object.text) << object.name;
    ExecSQL(restored);
    EXPECT_EQ(StoredSource(object), Body(object)) << object.name;
  }

  // The restored bodies run.
  ExecSQL("EXECUTE PROCEDURE ADD_ITEM 'first'");
  // The insert fires LOG_AI, which adds 'second' with QTY 5 to ITEMS. Together with 'first', added
  // with QTY 1, two rows reach the minimum of 1.
  ExecSQL("INSERT INTO LOG VALUES ('second')");
  EXPECT_EQ(QueryValue("SELECT N FROM COUNT_ITEMS(1)"), "2");
  EXPECT_EQ(QueryValue("SELECT S FROM MARKS"), "*/ x /*first/* y */1");
}

}  // namespace
}  // namespace quaver::test
