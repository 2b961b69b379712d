// The generated statements of a comparison and the list that holds them in
// script order. The list's execution and script writing belong to its
// descendants.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "DBComparer/component.h"
#include "DBComparer/dbc_types.h"
#include "DBComparer/msg_manager.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TDbObj;
class TCustomSQLExec;

// Statement kinds.
enum : uint8_t {
  skConnect, skReConnect, skCreateDb, skSet, skBlobFile, skCommit, skStatement, skComment, skProcedure,
  skTrigger, skSetNames, skCharSet, skSqlDialect, skDescription, skSelect, skInsert, skUpdate, skDelete,
  skPackage
};

class TStatement {
 public:
  explicit TStatement(TCustomSQLExec* exec) : Exec(exec) {}
  virtual ~TStatement() = default;

  TCustomSQLExec* Exec;
  TStringList Lines;
  // The text as given: what runs and what a script holds. Lines would turn
  // a lone CR or LF of a stored text or a string literal into CR LF.
  std::string SourceText;
  uint8_t StatementKind = 0;
  int32_t ScriptLine = 0;
  int32_t LineCount = 0;
  uint8_t ObjectKind = 0;
  uint8_t Action = 0;
  std::string ObjectName;
  std::string SecondName;
  std::string DescriptionText;
  std::string Terminator;
  bool Skip = false;
  std::string ErrorText;

  // "ORDERS (TOTAL): alter", "T: create", ... or the first line; a PASSWORD
  // literal shows as '***'.
  std::string GetCaption() const;
};

using TStatementCreateEvent = std::function<std::unique_ptr<TStatement>(TCustomSQLExec* sender)>;
using TStatementAddEvent = std::function<void(TStatement* statement, bool& accept)>;
using TStatementExecuteEvent = std::function<void(TComponent* sender, int index)>;
using TLoadScriptEvent =
    std::function<void(TComponent* sender, const std::string& fileName, TStringList& script, bool& loaded)>;

class TCustomSQLExec : public TComponent {
 public:
  TCustomSQLExec();
  ~TCustomSQLExec() override;
  const char* ClassName() const override { return "TCustomSQLExec"; }

  std::string ScriptFileName;
  int32_t TotalLines = 0;
  bool HasDDL = false;
  bool BreakOnError = false;
  int32_t ErrorCount = 0;
  TDatabaseType DatabaseType = dbAbstract;
  TMsgManager Messages;

  TLogNextLineEvent OnLogNextLine;
  TProgressUpdateEvent OnProgressUpdate;
  TErrorMessageEvent OnErrorMessage;
  TStatementExecuteEvent OnBeforeStatementExecute, OnAfterStatementExecute;
  TStatementCreateEvent OnStatementCreate;
  TStatementAddEvent OnStatementAdd;
  TLoadScriptEvent OnLoadScript;

  virtual void DoLogNextLine(const std::string& text);
  virtual void DoProgressUpdate(int value, int maxValue);
  // The error event, or a message box; counted either way.
  virtual void DoErrorMessage(const std::string& text);
  virtual void DoBeforeStatementExecute(int index);
  virtual void DoAfterStatementExecute(int index);
  virtual std::unique_ptr<TStatement> NewStatement();
  virtual void Connect() {}
  virtual void Disconnect() {}
  virtual void ExecuteStatement(TStatement&) {}
  virtual void LoadScript(const std::string& fileName);
  // The stream's bytes as the script text.
  void LoadFromStream(std::istream& stream);
  virtual void SetScript(const TStringList&) {}
  // Refuses an empty text except for a comment; an empty terminator means
  // the database type's (none for a comment). None when refused.
  virtual TStatement* AddStatement(const std::string& text, uint8_t statementKind, const std::string& objectName,
                                   uint8_t objectKind, uint8_t action, const std::string& secondName,
                                   const std::string& terminator);
  virtual TStatement* AddComment(const std::string&) { return nullptr; }
  // The script's declared set, which comments are written in ("" keeps
  // their bytes).
  std::string CommentCharSet;
  virtual void AddConnect() {}
  virtual void AddCommit() {}
  virtual void Clear();
  virtual void DeleteStatement(int index);
  // The object's description statement; none for an empty text.
  virtual TStatement* AddDescriptionStatement(TDbObj* obj);
  virtual void GetScript(TStringList&, bool) {}
  virtual bool Execute();

  TStatement* GetStatement(int index) const { return statements_.at(index).get(); }
  int GetStatementCount() const { return static_cast<int>(statements_.size()); }

 private:
  std::vector<std::unique_ptr<TStatement>> statements_;
};

}  // namespace quaver
