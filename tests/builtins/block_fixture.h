// A block run on its own: every SUSPEND logs the output values joined by
// "|", every error "ERROR <message>".
#pragma once

#include <string>
#include <vector>

#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/rtl/exceptions.h"

namespace quaver::test {

using Lines = std::vector<std::string>;

inline Lines RunBlock(const std::string& text) {
  RegisterBuiltins();
  Lines log;
  TVLMBlock block;
  block.OnSuspend = [&log](TVLMBlock& sender) {
    std::string row;
    for (TVar* var : sender.OutputVars()) row += (row.empty() ? "" : "|") + VarToStr(var->Value());
    log.push_back(row);
  };
  block.OnError = [&log](TVLMBlock&, TVLMProcStatement*, const Exception& e, bool) {
    log.push_back("ERROR " + e.Message());
  };
  block.SetText(text);
  block.Prepare();
  if (!block.IsPrepared()) return {"PARSE ERROR"};
  block.Execute();
  return log;
}

// A block string expression for bytes that may hold line breaks.
inline std::string BlockText(const std::string& bytes) {
  std::string text = "''";
  for (char c : bytes) {
    if (c == '\n' || c == '\r') text += " || vlmc_Chr(" + std::to_string(c) + ")";
    else text += " || '" + std::string(c == '\'' ? 2 : 1, c) + "'";
  }
  return text;
}

// The body runs with an output R and variables A, X, K and N.
inline Lines RunBody(const std::string& body) {
  return RunBlock(
      "EXECUTE VLMBLOCK RETURNS (R VARCHAR(1000)) AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE X VARIANT;\n"
      "DECLARE VARIABLE K INTEGER; DECLARE VARIABLE N INTEGER;\nBEGIN " + body + "\nEND");
}

// The items of A as "index:[text]" or "index:NULL".
inline const char* const ListA =
    " FOREACH (A AS X INDEX K) DO BEGIN IF (X IS NULL) THEN R = K || ':NULL'; ELSE R = K || ':[' || X || ']';"
    " SUSPEND; END";

}  // namespace quaver::test
