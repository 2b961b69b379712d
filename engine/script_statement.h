// One collected script statement, the engine's list of them, and
// EScriptError, the wrapper of every failure of a statement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/statement_kinds.h"
#include "platform/rtl/exceptions.h"

namespace quaver {

struct TScriptStatement {
  TScriptStatementKind Kind = ssOtherStatement;
  int64_t StartPos = 0;  // first character, counted from 1 over the script
  int64_t EndPos = 0;    // the terminator, or the end of the script
  std::string ObjectName;  // as written, quotes included
  std::string SecondName;
  int Line = 0;
  bool Skip = false;  // set by a before-statement handler: do not execute
  std::string Text;   // filled only while the before-statement event runs
};

class TScriptStatements {
 public:
  int Add(TScriptStatementKind kind, int64_t startPos, int line, const std::string& objectName, int64_t endPos);
  // An index outside the list is ignored.
  void Delete(int index);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TScriptStatement& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }

 private:
  std::vector<std::unique_ptr<TScriptStatement>> items_;
};

class EScriptError : public Exception {
 public:
  EScriptError(TScriptStatement* statement, std::string message, std::string statementText, int errorCode = 0)
      : Exception(std::move(message)),
        ErrorCode(errorCode),
        Statement(statement),
        StatementText(std::move(statementText)) {}

  const char* ClassName() const override { return "EScriptError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EScriptError>(*this); }
  [[noreturn]] void Raise() const override { throw EScriptError(*this); }

  int ErrorCode = 0;                     // the database error's code, else 0
  int64_t GDSCode = 0;                   // the server's gds code behind it, else 0
  int SQLCode = 0;                       // the server's SQLCODE behind it, also where ErrorCode stays 0
  TScriptStatement* Statement = nullptr;  // none for errors outside a statement
  std::string StatementText;              // what the host's error callback gets first
  bool FromFile = false;                  // the engine was reading a script file
  bool Aborted = false;                   // this error aborted the run
};

}  // namespace quaver
