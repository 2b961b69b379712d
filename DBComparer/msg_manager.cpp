/*
 * Keeps messages in the order they were added, each with a kind and, as far as known, a source, a
 * position and the object concerned. What an add method is not given is stored empty, zero or
 * null, so readers of a message have to allow for that.
 */
#include "DBComparer/msg_manager.h"

#include <algorithm>

#include "platform/ui/message_box.h"

namespace quaver {

std::atomic<bool> DbcCancelFlag{false};

void TMsgManager::AddMessage(const std::string& text, uint8_t kind, TDbObj* obj) {
  messages_.push_back({text, kind, "", 0, 0, obj});
}

void TMsgManager::AddSourceMessage(const std::string& text, const std::string& source, int32_t column,
                                   int32_t line, uint8_t kind) {
  messages_.push_back({text, kind, source, column, line, nullptr});
}

void TMsgManager::AddObjectMessage(const std::string& text, TDbObj* obj, int32_t column, int32_t line,
                                   uint8_t kind) {
  messages_.push_back({text, kind, "", column, line, obj});
}

bool TMsgManager::HasKind(uint8_t kind) const {
  return std::any_of(messages_.begin(), messages_.end(), [kind](const TMsgData& m) { return m.Kind == kind; });
}

void TMsgManager::AddFrom(const TMsgManager* other) {
  if (!other) return;
  // Inserting a vector's own range into itself is not allowed, hence the copy.
  const std::vector<TMsgData> copies = other->messages_;  // other may be this manager
  messages_.insert(messages_.end(), copies.begin(), copies.end());
}

void DbcShowMessage(const std::string& text) { MessageBox(text, "", MB_OK); }

}  // namespace quaver
