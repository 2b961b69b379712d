/*
 * Turns a parser finding into the message that goes with it. The overload for a whole TParserError
 * hands its kind, subject and variable kind to the other one, which picks the text in a single
 * switch. No text is stored: it is built at each call, so the too-long message shows whatever
 * ExceptionMessageLimit holds at that moment.
 */
#include "block/parser_messages.h"

#include "block/parser_error.h"
#include "platform/rtl/strings.h"

namespace quaver {

// Changing this alters later texts of pekMessageTooLong, even for findings recorded before the
// change.
int32_t ExceptionMessageLimit = 78;

namespace {

// Quotes inside the text are not doubled, so it's gives 'it's': fit for messages, not for SQL.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Values other than 1 and 2, 0 among them, give the general word.
std::string VariableWord(int32_t varKind) {
  if (varKind == 1) return "Input parameter";
  if (varKind == 2) return "Output parameter";
  return "Variable";
}

}  // namespace

// varKind matters to pekNeverUsed alone: kind 3 with subject N and varKind 2 gives "Output
// parameter 'N' declared, but never used". Kinds with a fixed text ignore the subject.
std::string ParserErrorText(int errorKind, const std::string& subject, int32_t varKind) {
  switch (errorKind) {
    case pekParsing: return "Parsing error!" + subject;
    case pekUnknownVariable: return "Unknown variable: " + Quoted(subject);
    case pekRedeclared: return "Variable redeclared: " + Quoted(subject);
    case pekNeverUsed: return VariableWord(varKind) + " " + QuotedStr(subject) + " declared, but never used";
    case pekTimeDialect: return "Datatype TIME is available only in SQL Dialect 3!";
    case pekAsterisk: return "Asterisk in SELECT statement may cause problems later";
    case pekEmptyBeginEnd: return "Empty BEGIN...END statement";
    case pekBigint: return "BIGINT datatype isn't supported";
    case pekExecuteStatement: return "EXECUTE STATEMENT statements aren't supported";
    case pekDynamicMessage: return "Dynamic exception messages aren't supported";
    case pekGroupByExpression: return "GROUP BY <expression> aren't supported";
    case pekBoolean: return "BOOLEAN datatype not supported";
    case pekNotSupported: return "Feature not supported";
    case pekOrderByExpression: return "Expressions in ORDER BY not supported";
    case pekMoney: return "MONEY datatypes aren't supported";
    case pekSavepoints: return "Savepoints not supported";
    case pekDefaultValues: return "Default values not supported";
    case pekTrimSide: return "LEADING/TRAILING/BOTH not allowed";
    case pekMessageTooLong:
      return "Exception message too long, only " + IntToStr(ExceptionMessageLimit) + " chars allowed";
    case pekTooFewArguments: return "Not enough actual parameters";
    case pekTooManyArguments: return "Too many parameters";
    case pekSemicolonAfterEnd: return "Semicolon after the END not allowed";
    case pekUnknownOption: return "Unknown option: " + subject;
    case pekUnknownBlock: return "Unknown VLMBlock: " + subject;
    case pekUnknownCursor: return "Unknown cursor: " + subject;
    case pekDerivedTable: return "SELECT ... FROM (SELECT ...) not supported";
    case pekOrderByInView: return "ORDER BY within views not allowed";
    case pekPointlessSuspend: return "Pointless SUSPEND - no output parameters";
    case pekNotInitialized: return "Variable " + Quoted(subject) + " might not have been initialized";
    case pekNeverRead: return "Value assigned to " + Quoted(subject) + " never used";
    case pekMissingWhere: return "DELETE/UPDATE statement with missing WHERE clause";
    // errorKind is a plain int, so a number outside the enum can arrive; it gives an empty text,
    // not an exception.
    default: return {};
  }
}

std::string ParserErrorText(const TParserError& error) {
  return ParserErrorText(error.ErrorKind, error.Subject, error.VarKind);
}

}  // namespace quaver
