// The comment of a group of statements: written before the group's first
// statement, and an empty line after the group when it has any.
#pragma once

#include <string>

#include "DBComparer/statements.h"

namespace quaver {

class TStepGroup {
 public:
  TStepGroup(TCustomSQLExec& exec, std::string comment) : exec_(exec), comment_(std::move(comment)) {}
  ~TStepGroup() {
    if (started_) exec_.AddComment(CRLF);
  }
  TStepGroup(const TStepGroup&) = delete;
  TStepGroup& operator=(const TStepGroup&) = delete;

  bool Started() const { return started_; }
  // Writes the group comment the first time.
  void Begin() {
    if (started_) return;
    started_ = true;
    exec_.AddComment(comment_);
  }

 private:
  TCustomSQLExec& exec_;
  std::string comment_;
  bool started_ = false;
};

}  // namespace quaver
