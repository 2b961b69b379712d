// Procedure texts parsed from blocks: errors counted, used objects listed,
// bodies commented out and restored.
#include <gtest/gtest.h>

#include "platform/rtl/handle_table.h"
#include "platform/rtl/strings.h"
#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

// The body runs with the text in X parsed as H (dialect 3, Firebird 2.1).
Lines RunOnParsed(const std::string& text, const std::string& body) {
  return RunBlock(
      "EXECUTE VLMBLOCK (T VARCHAR(4000) = '" + text + "') RETURNS (R VARCHAR(4000)) AS\n"
      "DECLARE VARIABLE H VARIANT; DECLARE VARIABLE A VARIANT; DECLARE VARIABLE B VARIANT;\n"
      "DECLARE VARIABLE X VARIANT; DECLARE VARIABLE K INTEGER;\n"
      "BEGIN H = vlmc_psql_Parse(T, 3, __svFB21);\n" + body + "\nvlmc_psql_Free(H); END");
}

// A text for a block literal: quotes doubled.
std::string Quoted(const std::string& text) { return StringReplace(text, "'", "''", {true, false}); }

// The used objects as "name:kind" lines, then the count.
const char* const ListUsed =
    "R = vlmc_psql_UsedObjects(H, A, B); SUSPEND;"
    " FOREACH (A AS X INDEX K) DO BEGIN R = X || ':' || B[K]; SUSPEND; END";

TEST(ProcedureTextBuiltinsTest, UsedObjectsAreDistinctPairsSortedByName) {
  const struct {
    std::string Text;
    Lines Log;
  } cases[] = {
      {"CREATE PROCEDURE Q AS BEGIN EXECUTE PROCEDURE P; EXECUTE PROCEDURE P; END", {"1", "P:3"}},
      // Only the pair equal in name, letter case included, and kind is dropped.
      {"CREATE PROCEDURE Q AS DECLARE VARIABLE V INTEGER; BEGIN SELECT COUNT(*) FROM X INTO :V;"
       " EXECUTE PROCEDURE X; SELECT COUNT(*) FROM x INTO :V; SELECT COUNT(*) FROM \"x\" INTO :V; END",
       {"3", "X:2", "X:3", "x:2"}},
      {"CREATE PROCEDURE Q AS DECLARE VARIABLE V INTEGER; BEGIN V = GEN_ID(G_B, 1);"
       " INSERT INTO b_table (ID) VALUES (:V); EXECUTE PROCEDURE a_proc; END",
       {"3", "A_PROC:3", "B_TABLE:2", "G_B:4"}},
            // FOREACH visits the one empty item of a cleared variable.
      {"CREATE PROCEDURE Q AS BEGIN END", {"0", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunOnParsed(c.Text, ListUsed), c.Log) << c.Text;
}

TEST(ProcedureTextBuiltinsTest, ValuesThatNameNoParseResult) {
  const struct {
    std::string Body;
    Lines Log;
  } cases[] = {
      // A third argument that is no variable leaves A as it was.
      {"A = 'kept'; R = vlmc_psql_UsedObjects(H, A, 'x') || 'null'; SUSPEND; R = A; SUSPEND;", {"", "kept"}},
      {"R = vlmc_psql_ErrorCount(0) || 'null'; SUSPEND; R = vlmc_psql_Free(12345678) || 'null'; SUSPEND;"
       " A = 'kept'; R = vlmc_psql_UsedObjects(-1, A, B) || 'null'; SUSPEND; R = A; SUSPEND;",
       {"", "", "", "kept"}},
      {"R = vlmc_psql_ErrorCount('x'); SUSPEND;", {"ERROR Invalid variant type conversion"}},
      {"R = vlmc_psql_CommentBody(0); SUSPEND;", {"ERROR Wrong value specified as PSQL parse result"}},
      {"X = H; vlmc_psql_Free(X); R = vlmc_psql_UnCommentBody(H); SUSPEND;",
       {"ERROR Wrong value specified as PSQL parse result"}},
      {"X = H; vlmc_psql_Free(X); R = vlmc_psql_ErrorCount(H) || 'null'; SUSPEND;", {""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunOnParsed("CREATE PROCEDURE Q AS BEGIN EXECUTE PROCEDURE P; END", c.Body), c.Log) << c.Body;
  const int32_t other = HandleTable::Instance().Register(std::make_unique<std::string>("no parse result"));
  EXPECT_EQ(RunBody("R = vlmc_psql_ErrorCount(" + std::to_string(other) + ") || 'null'; SUSPEND;"), (Lines{""}));
  EXPECT_TRUE(HandleTable::Instance().IsValid(other));
  HandleTable::Instance().Release(other);
}

TEST(ProcedureTextBuiltinsTest, ErrorsAreCountedNotRaised) {
  const struct {
    std::string Text;
    Lines Log;
  } cases[] = {
      {"CREATE PROCEDURE Q AS BEGIN EXECUTE PROCEDURE P; END", {"0"}},
      {"CREATE PROCEDURE Q AS BEGIN EXECUTE PROCEDURE ; END", {"1"}},
      {"", {"1"}},
      // Blanks, a line break and lower case still read as EXECUTE BLOCK.
      {"  ' || vlmc_CRLF() || ' execute   block AS DECLARE V INTEGER; BEGIN V = 1; END", {"0"}},
      {"EXECUTE BLOCK RETURNS (V INTEGER) AS BEGIN V = 1; SUSPEND; END", {"0"}},
      // The same text parsed as a procedure is an error.
      {"EXECUTEBLOCK AS BEGIN END", {"1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunOnParsed(c.Text, "R = vlmc_psql_ErrorCount(H); SUSPEND;"), c.Log) << c.Text;
}

// Texts starting with CREATE or ALTER TRIGGER take the trigger form (the
// placeholder posts an event), all others the procedure form; uncommenting
// a parsed stub gives the text back.
TEST(ProcedureTextBuiltinsTest, BodiesCommentedOutAndRestored) {
  const struct {
    std::string Text;
    std::string Stub;
  } cases[] = {
      {"CREATE PROCEDURE Q AS BEGIN X = 1;\r\nEND", "CREATE PROCEDURE Q AS BEGIN /*$$VLM$$  X = 1;\r\n $$VLM$$*/ EXIT;\r\nEND"},
      {"CREATE TRIGGER TR FOR T AS BEGIN NEW.A = 1;\r\nEND",
       "CREATE TRIGGER TR FOR T AS BEGIN /*$$VLM$$  NEW.A = 1;\r\n $$VLM$$*/ POST_EVENT '$$VLM$$';\r\nEND"},
      {" \r\n alter\ttrigger TR AS BEGIN NEW.A = 1;\r\nEND",
       "alter\ttrigger TR AS BEGIN /*$$VLM$$  NEW.A = 1;\r\n $$VLM$$*/ POST_EVENT '$$VLM$$';\r\nEND"},
      // TRIGGER must be a word of its own.
      {"CREATE TRIGGERS AS BEGIN X = 1;\r\nEND", "CREATE TRIGGERS AS BEGIN /*$$VLM$$  X = 1;\r\n $$VLM$$*/ EXIT;\r\nEND"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunOnParsed(Quoted(c.Text), "R = vlmc_psql_CommentBody(H); SUSPEND;"), Lines{c.Stub}) << c.Text;
    EXPECT_EQ(RunOnParsed(Quoted(c.Stub), "R = vlmc_psql_UnCommentBody(H); SUSPEND;"), Lines{Trim(c.Text)}) << c.Text;
  }
}

}  // namespace
}  // namespace quaver::test
