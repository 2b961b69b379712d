#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/parse_entry.h"
#include "block/parser_messages.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

std::string Index(const TParseContext& ctx, const TVLMProcStatement* stmt) {
  return stmt ? std::to_string(ctx.Statements.IndexOf(stmt)) : "-";
}

std::string Names(const std::vector<TVar*>& vars) {
  std::string out;
  for (const TVar* v : vars) out += (out.empty() ? "" : ",") + v->Name;
  return out;
}

// One line per statement: kind, level, enclosing, body, else and finally
// links (statement indexes), name, SQL text, read and assigned variables.
std::vector<std::string> Dump(TParseContext& ctx, const std::string& source) {
  ctx.Statements.ResolveTexts(source);
  std::vector<std::string> out;
  for (int i = 0; i < ctx.Statements.Count(); ++i) {
    const TVLMProcStatement& s = *ctx.Statements.Items(i);
    std::string line = std::to_string(s.Kind) + " L" + std::to_string(s.Level) + " E" + Index(ctx, s.Enclosing) +
                       " B" + Index(ctx, s.FirstOfBody) + " O" + Index(ctx, s.FirstOfElse) + " F" +
                       Index(ctx, s.FirstOfFinally);
    if (!s.Name.empty()) line += " N=" + s.Name;
    if (!s.SQLText.empty()) line += " SQL=" + s.SQLText;
    if (!s.ReadVars.empty()) line += " R=" + Names(s.ReadVars);
    if (!s.AssignedVars.empty()) line += " A=" + Names(s.AssignedVars);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> Messages(const TParseContext& ctx) {
  std::vector<std::string> out;
  for (int i = 0; i < ctx.Errors.Count(); ++i) {
    const TParserError& e = ctx.Errors.Items(i);
    out.push_back(std::to_string(e.Position) + ":" + ParserErrorText(e));
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(BlockParser, EmptyTextIsAParsingErrorAtZero) {
  auto ctx = ParseBlock("", 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), (Lines{"0:Parsing error!"}));
}

TEST(BlockParser, TextCutShortIsAParsingErrorAtTheEnd) {
  std::string text = "EXECUTE VLMBLOCK AS BEGIN X = ";
  auto ctx = ParseBlock(text, 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), (Lines{std::to_string(text.size()) + ":Parsing error!"}));
}

TEST(BlockParser, AssignmentsAndConditions) {
  std::string text =
      "EXECUTE VLMBLOCK (A INTEGER) RETURNS (R VARCHAR(10)) AS\r\n"
      "DECLARE VARIABLE X INTEGER = 5;\r\n"
      "BEGIN\r\n"
      "  X = A + 1;\r\n"
      "  IF (X > 2) THEN R = 'big'; ELSE BEGIN R = 'small'; END\r\n"
      "  WHILE (X < 10) DO X = X + 1;\r\n"
      "END";
  auto ctx = ParseBlock(text, 3, svUnknown);
  EXPECT_EQ(Messages(*ctx), Lines{});
  EXPECT_EQ(Dump(*ctx, text), (Lines{
                                  "1 L0 E- B- O- F- SQL= ? + 1 R=A A=X",
                                  "9 L0 E- B2 O3 F- SQL= ? > 2 R=X",
                                  "1 L1 E1 B- O- F- SQL='big' A=R",
                                  "1 L1 E1 B- O- F- SQL='small' A=R",
                                  "14 L0 E- B5 O- F- SQL= ? < 10 R=X",
                                  "1 L1 E4 B- O- F- SQL= ? + 1 R=X A=X",
                              }));
}

}  // namespace
}  // namespace quaver
