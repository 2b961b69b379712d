#include "block/parser_error.h"

#include <algorithm>

namespace quaver {

void TParserErrors::Add(uint8_t errorKind, const std::string& subject, int32_t position, int32_t length,
                        bool isWarning, int32_t varKind) {
  items_.push_back({errorKind, position, length, isWarning, subject, varKind});
}

int TParserErrors::ErrorCount() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const TParserError& e) { return !e.IsWarning; }));
}

}  // namespace quaver
