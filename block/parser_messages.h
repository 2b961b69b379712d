// The messages of the parser's findings (errors, warnings and hints), by
// error kind, and the exception-message limit that warning 18 names.
#pragma once

#include <cstdint>
#include <string>

namespace quaver {

struct TParserError;

// Longest quoted exception message the target server takes; 78 until a
// procedure parse for a server that allows more.
extern int32_t ExceptionMessageLimit;

// Error kinds the parser adds.
enum TParserErrorKind : uint8_t {
  pekParsing = 0,
  pekUnknownVariable = 1,
  pekRedeclared = 2,
  pekNeverUsed = 3,
  pekTimeDialect = 4,
  pekAsterisk = 5,
  pekEmptyBeginEnd = 6,
  pekBigint = 7,
  pekExecuteStatement = 8,
  pekDynamicMessage = 9,
  pekGroupByExpression = 10,
  pekBoolean = 11,
  pekNotSupported = 12,
  pekOrderByExpression = 13,
  pekMoney = 14,
  pekSavepoints = 15,
  pekDefaultValues = 16,
  pekTrimSide = 17,
  pekMessageTooLong = 18,
  pekTooFewArguments = 19,
  pekTooManyArguments = 20,
  pekSemicolonAfterEnd = 21,
  pekUnknownOption = 22,
  pekUnknownBlock = 23,
  pekUnknownCursor = 24,
  pekDerivedTable = 25,
  pekOrderByInView = 26,
  pekPointlessSuspend = 27,
  pekNotInitialized = 28,
  pekNeverRead = 29,
  pekMissingWhere = 30,
};

// The message of a finding of the kind, quoting subject; varKind names the
// kind of variable for the never-used hint.
std::string ParserErrorText(int errorKind, const std::string& subject, int32_t varKind);
std::string ParserErrorText(const TParserError& error);

}  // namespace quaver
