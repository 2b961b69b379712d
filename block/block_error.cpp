/*
 * Registers the block error class during static initialization, so that it can be created by name,
 * and builds its instances.
 */
#include "block/block_error.h"

namespace quaver {
namespace {

// Recorded block errors are raised again by class name.
const bool registered = [] {
  RegisterExceptionClass<EVLMBlockError>();
  return true;
}();

}  // namespace

// Leaves Stmt null and StatementText and ExceptionName empty.
EVLMBlockError::EVLMBlockError(std::string message) : Exception(std::move(message)) { (void)registered; }

EVLMBlockError::EVLMBlockError(TVLMProcStatement* stmt, std::string message, std::string statementText)
    : Exception(std::move(message)), Stmt(stmt), StatementText(std::move(statementText)) {}

// Goes through the three-argument constructor and then sets ExceptionName, which that constructor
// leaves empty.
EVLMBlockError EVLMBlockError::CreateNamed(TVLMProcStatement* stmt, std::string exceptionName, std::string message,
                                           std::string statementText) {
  EVLMBlockError e(stmt, std::move(message), std::move(statementText));
  e.ExceptionName = std::move(exceptionName);
  return e;
}

}  // namespace quaver
