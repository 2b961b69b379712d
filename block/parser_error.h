// TParserError: one finding of a parse (syntax or semantic error, warning
// or usage hint). TParserErrors: the findings of one parse in the order
// they were made; ErrorCount counts those that are not warnings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quaver {

struct TParserError {
  uint8_t ErrorKind = 0;  // 0 to 30
  int32_t Position = 0;   // errors: the source position minus one
  int32_t Length = 0;
  bool IsWarning = false;
  std::string Subject;
  int32_t VarKind = 0;  // hint 3: the kind of the unused variable
};

class TParserErrors {
 public:
  void Add(uint8_t errorKind, const std::string& subject, int32_t position, int32_t length, bool isWarning,
           int32_t varKind = 0);
  int Count() const { return static_cast<int>(items_.size()); }
  const TParserError& Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  int ErrorCount() const;
  void Clear() { items_.clear(); }

 private:
  std::vector<TParserError> items_;
};

}  // namespace quaver
