/*
 * Checks that finding kinds 0 to 30 turn into their exact texts, with the subject put in where a
 * text has a place for it. One test passes loose arguments to ParserErrorText, the other a filled
 * TParserError. Kinds serve as plain indexes, so a renumbered kind shows up as a shifted list.
 */
#include "block/parser_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/parser_error.h"

namespace quaver {
namespace {

TEST(ParserMessages, EveryKindHasItsText) {
  // The index is the kind, so a new text goes where its number falls and the loop bound below
  // grows with it.
  const std::vector<std::string> expected = {
      "Parsing error!S",
      "Unknown variable: 'S'",
      "Variable redeclared: 'S'",
      "Output parameter 'S' declared, but never used",
      "Datatype TIME is available only in SQL Dialect 3!",
      "Asterisk in SELECT statement may cause problems later",
      "Empty BEGIN...END statement",
      "BIGINT datatype isn't supported",
      "EXECUTE STATEMENT statements aren't supported",
      "Dynamic exception messages aren't supported",
      "GROUP BY <expression> aren't supported",
      "BOOLEAN datatype not supported",
      "Feature not supported",
      "Expressions in ORDER BY not supported",
      "MONEY datatypes aren't supported",
      "Savepoints not supported",
      "Default values not supported",
      "LEADING/TRAILING/BOTH not allowed",
      "Exception message too long, only 78 chars allowed",
      "Not enough actual parameters",
      "Too many parameters",
      "Semicolon after the END not allowed",
      "Unknown option: S",
      "Unknown VLMBlock: S",
      "Unknown cursor: S",
      "SELECT ... FROM (SELECT ...) not supported",
      "ORDER BY within views not allowed",
      "Pointless SUSPEND - no output parameters",
      "Variable 'S' might not have been initialized",
      "Value assigned to 'S' never used",
      "DELETE/UPDATE statement with missing WHERE clause",
  };
  // Entry 18 prints this global, so it is set here and not left to whatever ran before.
  ExceptionMessageLimit = 78;
  for (int kind = 0; kind <= 30; ++kind) EXPECT_EQ(ParserErrorText(kind, "S", 2), expected[kind]) << kind;
}

// VarKind picks the noun, 0 for a variable and 1 for an input parameter.
TEST(ParserMessages, NeverUsedNamesTheVariableKindAndDoublesQuotes) {
  TParserError error;
  error.ErrorKind = pekNeverUsed;
  error.Subject = "O'K";
  error.VarKind = 1;
  EXPECT_EQ(ParserErrorText(error), "Input parameter 'O''K' declared, but never used");
  error.VarKind = 0;
  EXPECT_EQ(ParserErrorText(error), "Variable 'O''K' declared, but never used");
}

}  // namespace
}  // namespace quaver
