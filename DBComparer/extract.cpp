/*
 * Binds a reader to the structure it fills and passes progress, steps, log lines and errors to
 * optional event handlers. SetDBStructure keeps both ends of the link and the free notifications
 * in step, and Notification clears the pointer if the structure goes first. Errors are also kept
 * in messages_, which ExtractDatabase empties.
 */
#include "DBComparer/extract.h"

#include "DBComparer/objs.h"

namespace quaver {

TCustomExtract::~TCustomExtract() {
  SetDBStructure(nullptr);
  NotifyFree();
}

void TCustomExtract::SetDBStructure(TCustomDBStructure* value) {
  // The old structure is released only if it still points here, so another reader that has taken
  // it over stays bound.
  if (dbStructure_ && dbStructure_->Extractor == this && value != dbStructure_) dbStructure_->Extractor = nullptr;
  if (dbStructure_) RemoveFreeNotification(dbStructure_);
  dbStructure_ = value;
  if (!value) return;
  FreeNotification(value);
  value->Extractor = this;
}

void TCustomExtract::DoProgressUpdate(int value, int maxValue) {
  if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
}

void TCustomExtract::DoStep(int kind, const std::string& text, int step, int stepCount) {
  if (OnStep) OnStep(this, kind, text, step, stepCount);
}

void TCustomExtract::DoDebugMessage(const std::string& text) {
  if (OnDebugMessage) OnDebugMessage(this, text);
}

void TCustomExtract::DoLogNextLine(const std::string& text) {
  if (OnLogNextLine) OnLogNextLine(this, text);
}

void TCustomExtract::DoErrorMessage(const std::string& text) {
  if (OnErrorMessage)
    OnErrorMessage(this, text);
  else
    DbcShowMessage(text);
  messages_.AddMessage(text, 2, nullptr);
}

bool TCustomExtract::ExtractDatabase() {
  messages_.Clear();
  return false;
}

void TCustomExtract::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == dbStructure_) dbStructure_ = nullptr;
}

}  // namespace quaver
