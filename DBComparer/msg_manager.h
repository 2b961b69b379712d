// The messages of the structure model's components, the message box they
// fall back to, and the process-wide cancel flag of long runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quaver {

class TDbObj;

struct TMsgData {
  std::string Text;
  uint8_t Kind = 2;  // 1 warning, 2 error
  std::string Source;
  int32_t Column = 0;
  int32_t Line = 0;
  TDbObj* Obj = nullptr;  // not owned
};

class TMsgManager {
 public:
  void Clear() { messages_.clear(); }
  void AddMessage(const std::string& text, uint8_t kind, TDbObj* obj);
  void AddSourceMessage(const std::string& text, const std::string& source, int32_t column, int32_t line,
                        uint8_t kind);
  void AddObjectMessage(const std::string& text, TDbObj* obj, int32_t column, int32_t line, uint8_t kind);
  bool HasKind(uint8_t kind) const;
  bool HasErrors() const { return HasKind(2); }
  // Appends a copy of every message of other (none: nothing).
  void AddFrom(const TMsgManager* other);

  int Count() const { return static_cast<int>(messages_.size()); }
  const TMsgData& Items(int index) const { return messages_.at(index); }

 private:
  std::vector<TMsgData> messages_;
};

// A modal box through platform/ui (headless: standard error).
void DbcShowMessage(const std::string& text);
// Nothing to pump here: no window messages.
inline void DbcProcessMessages() {}

// Set to end the running DDL loop, live read or statement execution.
extern std::atomic<bool> DbcCancelFlag;

}  // namespace quaver
