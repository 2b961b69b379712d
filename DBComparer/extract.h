// The base of the readers that fill a structure, from a live database or
// from script files. Errors go to the error event (or a message box) and
// into the reader's messages.
#pragma once

#include "DBComparer/component.h"
#include "DBComparer/dbc_types.h"
#include "DBComparer/msg_manager.h"

namespace quaver {

class TCustomDBStructure;

using TStepEvent =
    std::function<void(TComponent* sender, int kind, const std::string& text, int step, int stepCount)>;
using TDebugMessageEvent = std::function<void(TComponent* sender, const std::string& text)>;

class TCustomExtract : public TComponent {
 public:
  TCustomExtract() = default;
  ~TCustomExtract() override;
  const char* ClassName() const override { return "TCustomExtract"; }

  TProgressUpdateEvent OnProgressUpdate;
  TStepEvent OnStep;
  TLogNextLineEvent OnLogNextLine;
  TErrorMessageEvent OnErrorMessage;
  TDebugMessageEvent OnDebugMessage;
  int StepCount = 0;
  int Step = 0;
  bool ShowFullLog = true;
  TDatabaseType DatabaseType = dbAbstract;
  TCmpObjSetType ObjectMask;

  TCustomDBStructure* DBStructure() const { return dbStructure_; }
  // Binds both ways: the structure's Extractor becomes this reader.
  virtual void SetDBStructure(TCustomDBStructure* value);
  virtual TCmpObjSetType GetObjectMask() const { return ObjectMask; }
  virtual void DoProgressUpdate(int value, int maxValue);
  virtual void DoStep(int kind, const std::string& text, int step, int stepCount);
  virtual TMsgManager& GetMessages() { return messages_; }
  virtual void DoDebugMessage(const std::string& text);
  virtual void DoLogNextLine(const std::string& text);
  // The error event or a message box, and a kind-2 message either way.
  virtual void DoErrorMessage(const std::string& text);
  // Clears the messages; the readers fill the structure and answer success.
  virtual bool ExtractDatabase();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TCustomDBStructure* dbStructure_ = nullptr;
  TMsgManager messages_;
};

}  // namespace quaver
