/*
 * Builds statements, keeps them in order and reports on them through events. A text goes through
 * AddStatement, which gets an object from NewStatement, fills it, offers it to OnStatementAdd and
 * only then stores it. Script loading ends in SetScript, which does nothing here and is left to
 * descendants. Captions, log lines and error texts pass through MaskPasswordLiterals before they
 * are shown.
 */
#include "DBComparer/statements.h"

#include <fstream>
#include <sstream>

#include "DBComparer/kinds.h"
#include "DBComparer/options.h"
#include "engine/password_mask.h"

namespace quaver {

namespace {

const char* ActionCaption(uint8_t action) {
  switch (action) {
    case 1: return ": create";
    case 2: return ": alter";
    case 3: return ": drop";
    case 4: return ": empty body";
    case 5: return ": restore body";
    case 6: return ": create empty";
    case 7: return ": empty before drop";
    case 11: return ": description";
    case 12: return ": insert";
    case 13: return ": update";
    case 14: return ": delete";
    default: return "";
  }
}

}  // namespace

// Kind 11 is a column, captioned under its table whatever Action says. The first line serves only
// when name and action text are both empty. Masking comes last so that it covers that line too,
// which may hold a password literal.
std::string TStatement::GetCaption() const {
  std::string caption =
      ObjectKind == 11 ? SecondName + " (" + ObjectName + "): alter" : ObjectName + ActionCaption(Action);
  if (caption.empty() && Lines.Count() > 0) caption = Lines[0];
  return MaskPasswordLiterals(caption);
}

TCustomSQLExec::TCustomSQLExec() = default;

TCustomSQLExec::~TCustomSQLExec() {
  // Listeners are told while the statements still exist.
  NotifyFree();
  statements_.clear();
}

void TCustomSQLExec::DoLogNextLine(const std::string& text) {
  if (OnLogNextLine) OnLogNextLine(this, MaskPasswordLiterals(text));
}

void TCustomSQLExec::DoProgressUpdate(int value, int maxValue) {
  if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
}

void TCustomSQLExec::DoErrorMessage(const std::string& text) {
  const std::string shown = MaskPasswordLiterals(text);
  if (OnErrorMessage)
    OnErrorMessage(this, shown);
  else
    DbcShowMessage(shown);
  // Counted after the handler returns, so a handler that reads ErrorCount does not yet see this
  // error in it.
  ++ErrorCount;
}

void TCustomSQLExec::DoBeforeStatementExecute(int index) {
  if (OnBeforeStatementExecute) OnBeforeStatementExecute(this, index);
}

void TCustomSQLExec::DoAfterStatementExecute(int index) {
  if (OnAfterStatementExecute) OnAfterStatementExecute(this, index);
}

// The event may supply a descendant of TStatement; when it is unset or returns nothing, a plain
// one is made. Exec is set in both cases, so a handler need not do it.
std::unique_ptr<TStatement> TCustomSQLExec::NewStatement() {
  std::unique_ptr<TStatement> statement;
  if (OnStatementCreate) statement = OnStatementCreate(this);
  if (!statement) statement = std::make_unique<TStatement>(this);
  statement->Exec = this;
  return statement;
}

void TCustomSQLExec::LoadScript(const std::string& fileName) {
  TStringList script;
  // Blob files are found beside the script.
  ScriptFileName = fileName;
  // A handler replaces the file access entirely: the name is passed on and the file is not opened
  // here.
  if (OnLoadScript) {
    bool loaded = false;
    OnLoadScript(this, fileName, script, loaded);
    SetScript(script);
    return;
  }
  // Binary mode keeps the line ends as they are in the file; text mode on Windows would turn CR LF
  // into LF.
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    DoErrorMessage("File not found: " + fileName);
    return;
  }
  LoadFromStream(file);
}

void TCustomSQLExec::LoadFromStream(std::istream& stream) {
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  // One item: split into lines, a lone CR or LF inside a string literal
  // would come back as CR LF.
  TStringList script;
  // An empty stream gives an empty list, not a list with one empty text. SetScript is called
  // either way.
  if (!bytes.str().empty()) script.Add(bytes.str());
  SetScript(script);
}

TStatement* TCustomSQLExec::AddStatement(const std::string& text, uint8_t statementKind,
                                         const std::string& objectName, uint8_t objectKind, uint8_t action,
                                         const std::string& secondName, const std::string& terminator) {
  if (text.empty() && statementKind != skComment) return nullptr;
  std::unique_ptr<TStatement> statement = NewStatement();
  // The split copy serves the line count and the caption, while SourceText keeps the exact text.
  statement->Lines.SetText(text);
  statement->SourceText = text;
  statement->StatementKind = statementKind;
  statement->ObjectName = objectName;
  statement->SecondName = secondName;
  statement->ObjectKind = objectKind;
  statement->Action = action;
  statement->LineCount = statement->Lines.Count();
  if (!terminator.empty())
    statement->Terminator = terminator;
  else if (statementKind != skComment)
    statement->Terminator = GetStatementTerminator(DatabaseType);
  bool accept = true;
  // The handler sees the statement filled in but not yet in the list. A refusal destroys it before
  // the totals change, so a handler must not keep the pointer.
  if (OnStatementAdd) OnStatementAdd(statement.get(), accept);
  if (!accept) return nullptr;
  // One more than the text's own lines: a statement of 3 lines adds 4.
  TotalLines += statement->LineCount + 1;
  // Despite its name, the flag is also set by descriptions, inserts, updates and deletes.
  switch (statementKind) {
    case skStatement: case skProcedure: case skTrigger: case skDescription: case skInsert: case skUpdate:
    case skDelete: HasDDL = true; break;
    default: break;
  }
  statements_.push_back(std::move(statement));
  // The list owns the statement through a pointer, so the returned address stays valid while the
  // list grows, until the statement is deleted or the list cleared.
  return statements_.back().get();
}

// ErrorCount is not touched here; Execute sets it back.
void TCustomSQLExec::Clear() {
  statements_.clear();
  TotalLines = 0;
  HasDDL = false;
  CommentCharSet.clear();
}

void TCustomSQLExec::DeleteStatement(int index) {
  if (index < 0 || index >= GetStatementCount()) return;
  // Later statements move down by one, so a loop that deletes several should run from the end.
  statements_.erase(statements_.begin() + index);
}

TStatement* TCustomSQLExec::AddDescriptionStatement(TDbObj* obj) {
  if (!obj) return nullptr;
  uint8_t objectKind = 0;
  std::string secondName;
  switch (obj->KindCode) {
    case kcField: {
      auto* field = dynamic_cast<TFldData*>(obj);
      // A field without an owner object still carries the name of its relation.
      const std::string owner = field->Owner ? field->Owner->Name : field->RelationName;
      if (field->IsTableColumn() || field->IsViewColumn()) {
        objectKind = 11;
        secondName = owner;
      } else if (field->IsProcedureParameter()) {
        objectKind = 12;
        secondName = owner;
      }
      break;
    }
    case kcPackage: objectKind = 25; break;
    case kc250: objectKind = 13; break;
    default: objectKind = static_cast<uint8_t>(obj->StatementObjectKind()); break;
  }
  // Overrides the switch above, so constraints and grants carry kind 0.
  if (dynamic_cast<TCtrData*>(obj) || obj->KindCode == kcGrant) objectKind = 0;
  TStatement* statement = AddStatement(obj->ScriptText(obj->GetDescriptionText()), skDescription, obj->GetName(),
                                       objectKind, 11, secondName, "");
  // Keeps the plain description beside the SQL made from it. AddStatement may have refused the
  // statement, hence the test.
  if (statement) statement->DescriptionText = obj->Description;
  return statement;
}

// Runs nothing itself: it starts a new error count and reports success.
bool TCustomSQLExec::Execute() {
  ErrorCount = 0;
  return true;
}

}  // namespace quaver
