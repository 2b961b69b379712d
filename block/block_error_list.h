// TVLMBlockError: one error a block recorded, with what block code can ask
// of it (message, SQL code, name) and what is needed to raise it again (the
// exception's class). TVLMBlockErrorList: a block's recorded errors, oldest
// first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quaver {

class Exception;
class TVLMProcStatement;

struct TVLMBlockError {
  // name: the EXCEPTION statement's name; empty gives the class name.
  TVLMBlockError(const Exception& e, TVLMProcStatement* stmt, const std::string& name);

  std::string Message;
  int32_t SQLCode = 0;         // the database error's SQLCODE, else 0
  std::string ExceptionClass;  // the class name of the exception
  std::string ExceptionName;
  TVLMProcStatement* Statement = nullptr;
};

class TVLMBlockErrorList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const TVLMBlockError& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
  void Add(std::unique_ptr<TVLMBlockError> error) { items_.push_back(std::move(error)); }
  // None when the list is empty.
  const TVLMBlockError* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TVLMBlockError>> items_;
};

// Raises the recorded error again: a database error as EFIBError with its
// SQL code, any other as its own class with its message.
[[noreturn]] void RaiseRecordedError(const TVLMBlockError& error);

}  // namespace quaver
