// The block interpreter on its own: lifecycle, control flow, error routing
// and nested blocks, watched through its events.
#include <gtest/gtest.h>

#include "block/block_functions.h"
#include "block/parse_context.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace quaver {
namespace {

using Lines = std::vector<std::string>;

// A block that logs every SUSPEND (its output values joined by "|") and
// every error ("ERROR <message> <dontRaise>").
class TWatchedBlock {
 public:
  explicit TWatchedBlock(const std::string& text) {
    RegisterBuiltins();
    Block.OnSuspend = [this](TVLMBlock& sender) {
      std::string row;
      for (TVar* var : sender.OutputVars()) row += (row.empty() ? "" : "|") + VarToStr(var->Value());
      Log.push_back(row);
    };
    Block.OnError = [this](TVLMBlock&, TVLMProcStatement*, const Exception& e, bool dontRaise) {
      Log.push_back("ERROR " + e.Message() + (dontRaise ? " handled" : " unhandled"));
    };
    Block.SetText(text);
    Block.Prepare();
  }

  Lines Run() {
    Log.clear();
    Block.Execute();
    return Log;
  }

  TVLMBlock Block;
  Lines Log;
};

std::string Blocked(const std::string& body) {
  return "EXECUTE VLMBLOCK RETURNS (R VARCHAR(100)) AS DECLARE VARIABLE I INTEGER; BEGIN " + body + " END";
}

TEST(InterpreterTest, ErrorsGoToTheNextOuterHandler) {
  const struct {
    const char* Body;
    Lines Log;
  } cases[] = {
      // An error inside an EXCEPT part goes outwards, not back to its own part.
      {"TRY TRY EXCEPTION A 'a'; EXCEPT EXCEPTION B 'b'; END EXCEPT R = vlmc_err_Name(); SUSPEND; END",
       {"ERROR a handled", "ERROR b handled", "B"}},
      {"TRY EXCEPTION A 'a'; EXCEPT EXCEPTION B 'b'; END R = 'after'; SUSPEND;", {"ERROR a handled", "ERROR b unhandled"}},
      // A RAISE below an IF of an EXCEPT part, and one directly in it.
      {"TRY TRY EXCEPTION A 'a'; EXCEPT IF (1 = 1) THEN RAISE; END EXCEPT R = vlmc_GetLastError(); SUSPEND; END",
       {"ERROR a handled", "ERROR a handled", "a"}},
      {"TRY EXCEPTION A 'a'; EXCEPT RAISE; END R = 'after'; SUSPEND;", {"ERROR a handled", "ERROR a unhandled"}},
      // An error in a FINALLY part goes outwards; the FINALLY part runs once.
      {"TRY TRY EXCEPTION A 'a'; FINALLY R = 'finally'; SUSPEND; EXCEPTION B 'b'; END EXCEPT R = vlmc_GetLastError(); "
       "SUSPEND; END",
       {"ERROR a handled", "finally", "ERROR b handled", "b"}},
      // Without an outer EXCEPT part the FINALLY part runs and the run ends.
      {"TRY EXCEPTION A 'a'; FINALLY R = 'finally'; SUSPEND; END R = 'after'; SUSPEND;",
       {"ERROR a unhandled", "finally"}},
      // EXIT in a FINALLY part goes to the next outer FINALLY part.
      {"TRY TRY R = 'body'; SUSPEND; FINALLY EXIT; END FINALLY R = 'outer'; SUSPEND; END R = 'after'; SUSPEND;",
       {"body", "outer"}},
      // Empty protected parts.
      {"TRY FINALLY R = 'finally'; SUSPEND; END R = 'after'; SUSPEND;", {"finally", "after"}},
      {"TRY EXCEPT R = 'except'; SUSPEND; END R = 'after'; SUSPEND;", {"after"}},
      {"TRY EXCEPTION A 'a'; EXCEPT END R = 'after'; SUSPEND;", {"ERROR a handled", "after"}},
      // RAISE with nothing recorded since the TRY.
      {"TRY RAISE; R = 'body'; SUSPEND; EXCEPT R = 'except'; SUSPEND; END", {"body"}},
      // Kinds without a handler are errors naming the statement; events pass.
      {"TRY WHEN ANY DO I = 1; EXCEPT R = vlmc_GetLastError(); SUSPEND; END",
       {"ERROR Statement not supported in client blocks: WHEN handled", "Statement not supported in client blocks: WHEN"}},
      {"POST_EVENT 'x'; R = 'after'; SUSPEND;", {"after"}},
      {"R = vlmc_NoSuchFunction(1); SUSPEND;",
       {"ERROR There is no active connection. unhandled"}},
      // A NULL bound ends a FOR loop at once.
      {"FOR I = NULL TO 3 DO BEGIN R = 'turn'; SUSPEND; END R = 'after'; SUSPEND;", {"after"}},
      {"FOR I = 1 TO 0 DO BEGIN R = 'turn'; SUSPEND; END R = I; SUSPEND;", {"1"}},
  };
  for (const auto& c : cases) {
    TWatchedBlock block(Blocked(c.Body));
    ASSERT_TRUE(block.Block.IsPrepared()) << c.Body;
    EXPECT_EQ(block.Run(), c.Log) << c.Body;
  }
}

TEST(InterpreterTest, ExecuteRunsOncePerPrepareOrReset) {
  TWatchedBlock block(
      "EXECUTE VLMBLOCK RETURNS (R VARCHAR(20)) AS DECLARE VARIABLE I INTEGER; DECLARE VARIABLE D VARCHAR(10) = 'x';\n"
      "BEGIN FOR I = 1 TO 3 DO BEGIN R = D || I; SUSPEND; D = 'y'; IF (I = 2) THEN BREAK; END "
      "EXCEPTION E 'stop'; END");
  EXPECT_EQ(block.Run(), (Lines{"x1", "y2", "ERROR stop unhandled"}));
  EXPECT_EQ(block.Block.LastError()->ExceptionName, "E");
  EXPECT_TRUE(block.Run().empty());
  // Defaults come back, errors go, and the loop left by BREAK starts afresh.
  block.Block.Reset();
  EXPECT_EQ(block.Block.LastError(), nullptr);
  EXPECT_TRUE(block.Block.IsPrepared());
  EXPECT_EQ(block.Run(), (Lines{"x1", "y2", "ERROR stop unhandled"}));
}

TEST(InterpreterTest, ALoopLeftHalfWayStartsAfreshWhenEnteredAgain) {
  TWatchedBlock counting(
      "EXECUTE VLMBLOCK RETURNS (R VARCHAR(100)) AS DECLARE VARIABLE I INTEGER; DECLARE VARIABLE J INTEGER;\n"
      "BEGIN FOR I = 1 TO 2 DO FOR J = 1 TO 5 DO BEGIN R = I || '.' || J; SUSPEND; IF (J = 2) THEN BREAK; END END");
  EXPECT_EQ(counting.Run(), (Lines{"1.1", "1.2", "2.1", "2.2"}));
}

// Appending to a string, by .= or by joining onto the variable itself,
// changes that variable alone, whatever else holds its value.
TEST(InterpreterTest, AppendingChangesOnlyTheTarget) {
  const struct {
    const char* Body;
    const char* Shown;
  } cases[] = {
      {"S = 'a'; T = S; S .= 'b'; U = S; S = S || 'c'; R = S || '/' || T || '/' || U;", "abc/a/ab"},
      {"S = 'a'; N = 2; S = S || N || 1.5 || S; R = S;", "a21.5a"},
      {"S = 'a'; S = S || N; IF (S IS NULL) THEN R = 'null'; ELSE R = S;", "null"},
      {"S = 'a'; S = S || NULL || 'b'; IF (S IS NULL) THEN R = 'null'; ELSE R = S;", "null"},
      {"S = 'a'; S .= NULL; S .= N; R = S;", "a"},
      {"S = NULL; S .= 'x'; R = S;", "x"},
      {"S = NULL; S = S || 'x'; IF (S IS NULL) THEN R = 'null'; ELSE R = S;", "null"},
      {"N = 1; N .= 2; R = N; N = N || 3; R = R || '/' || N;", "12/123"},
      {"S = ''; FOR I = 1 TO 12 DO S = S || I; FOR I = 1 TO 3 DO S .= '-'; R = S || '/' || vlmc_Length(S);",
       "123456789101112---/18"},
      {"S = 'a'; T = S; T = T || T || T; S .= S; R = S || '/' || T;", "aa/aaa"},
  };
  for (const auto& c : cases) {
    TWatchedBlock block(
        "EXECUTE VLMBLOCK RETURNS (R VARCHAR(100)) AS DECLARE VARIABLE I INTEGER; DECLARE VARIABLE N INTEGER;\n"
        "DECLARE VARIABLE S VARCHAR(10); DECLARE VARIABLE T VARIANT; DECLARE VARIABLE U VARCHAR(10);\n"
        "BEGIN " + std::string(c.Body) + " SUSPEND; END");
    EXPECT_EQ(block.Run(), (Lines{c.Shown})) << c.Body;
  }
}

TEST(InterpreterTest, ABlockThatDidNotParseRunsNothing) {
  TWatchedBlock block("EXECUTE VLMBLOCK AS BEGIN vlmc_Progress('x') END");
  EXPECT_FALSE(block.Block.IsPrepared());
  ASSERT_NE(block.Block.ParseResult(), nullptr);
  EXPECT_GT(block.Block.ParseResult()->Errors.ErrorCount(), 0);
  block.Block.Reset();
  EXPECT_FALSE(block.Block.IsPrepared());
  EXPECT_TRUE(block.Run().empty());
}

TEST(InterpreterTest, TruncatedTextsGiveErrors) {
  const std::string text = Blocked(
      "TRY FOR I = 1 TO 2 DO BEGIN R = 'a' || I; SUSPEND; END EXCEPT R = vlmc_GetLastError(); END "
      "FOREACH (R AS R) DO SUSPEND;");
  for (size_t length = 0; length < text.size(); ++length) {
    TWatchedBlock block(text.substr(0, length));
    EXPECT_FALSE(block.Block.IsPrepared()) << length;
    EXPECT_NO_THROW(block.Run()) << length;
  }
}

std::string separatorSeen;

void SeeSeparator(TVarItemList&, TVLMBlock*, Variant& result) {
  separatorSeen.assign(1, FormatSettings.DecimalSeparator);
  FormatSettings.DecimalSeparator = ';';
  result = Variant(1.5);
}

TEST(InterpreterTest, StatementsRunWithAPointAsDecimalSeparator) {
  RegisterBuiltins();
  if (!IsBuiltinFunction("test_separator"))
    RegisterBlockFunction(BlockFunctions(), "test_separator", 0, 1, "", SeeSeparator);
  FormatSettingsGuard caller;
  FormatSettings.DecimalSeparator = ',';
  TWatchedBlock block(Blocked("R = test_separator(); SUSPEND;"));
  EXPECT_EQ(block.Run(), (Lines{"1.5"}));
  EXPECT_EQ(separatorSeen, ".");
  EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
}

TEST(InterpreterTest, ASelfRunningBlockStopsAtTheDepthLimit) {
  const std::string inner = "EXECUTE VLMBLOCK (T VARCHAR(200)) AS BEGIN EXECUTE VLMBLOCK T (T); END";
  TWatchedBlock block("EXECUTE VLMBLOCK AS DECLARE VARIABLE T VARCHAR(200) = '" + inner +
                      "'; BEGIN EXECUTE VLMBLOCK T (T); END");
  block.Block.MaxNestingDepth = 10;
  EXPECT_EQ(block.Run(), (Lines{"ERROR Blocks nested deeper than 10 levels unhandled"}));
}

// Callback blocks: prepared once, then per event Reset, the event in the
// first input parameter, Execute.
TEST(InterpreterTest, ACallbackBlockRunsOncePerEvent) {
  TWatchedBlock block(
      "EXECUTE VLMBLOCK (EV VARCHAR(20)) RETURNS (R VARCHAR(100)) AS DECLARE VARIABLE N INTEGER = 0;\n"
      "BEGIN N = N + 1; R = EV || N; SUSPEND; END");
  Lines all;
  for (const char* event : {"a", "b"}) {
    block.Block.Reset();
    block.Block.InputVars().front()->SetValue(Variant(event));
    for (const std::string& line : block.Run()) all.push_back(line);
  }
  EXPECT_EQ(all, (Lines{"a1", "b1"}));

  TWatchedBlock caller(Blocked("I = 7;"));
  TWatchedBlock target("EXECUTE VLMBLOCK (X INTEGER, I INTEGER, R INTEGER) AS BEGIN END");
  caller.Run();
  EXPECT_EQ(caller.Block.PassVarsToBlock(target.Block, 1), 2);
  EXPECT_EQ(VarToStr(target.Block.InputVars()[1]->Value()), "7");
}

}  // namespace
}  // namespace quaver
