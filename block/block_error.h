// EVLMBlockError: the exception a block raises for its own failures. It
// carries the statement that failed, that statement's text and, for the
// EXCEPTION statement, the exception name the block gave.
#pragma once

#include <string>

#include "platform/rtl/exceptions.h"

namespace quaver {

class TVLMProcStatement;

class EVLMBlockError : public Exception {
 public:
  explicit EVLMBlockError(std::string message = {});
  EVLMBlockError(TVLMProcStatement* stmt, std::string message, std::string statementText);
  static EVLMBlockError CreateNamed(TVLMProcStatement* stmt, std::string exceptionName, std::string message,
                                    std::string statementText);

  TVLMProcStatement* Stmt = nullptr;
  std::string StatementText;
  std::string ExceptionName;

  const char* ClassName() const override { return "EVLMBlockError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EVLMBlockError>(*this); }
  [[noreturn]] void Raise() const override { throw EVLMBlockError(*this); }
};

}  // namespace quaver
