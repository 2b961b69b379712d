// Exceptions: their texts and the comparer's three exception steps. The
// steps match exceptions by name, not through their peers.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "DBComparer/step_group.h"
#include "engine/sql_quoting.h"

namespace quaver {

// Uses the name as it is quoted. The other overload takes the name from the caller, so
// AddExceptionStatement can pass one already converted for the script.
std::string TExcData::StatementText(const std::string& verb, const std::string& charSet) const {
  return StatementText(verb, charSet, GetQuotedName());
}

std::string TExcData::StatementText(const std::string& verb, const std::string& charSet,
                                    const std::string& name) const {
  return verb + " EXCEPTION " + name + " " + NoneTextLiteral(Message, charSet);
}

// Writes the message for the database's own set, or for an empty set name if there is no Objs. The
// comparer's steps call StatementText with the script's set instead.
std::string TExcData::GetCreateText() {
  return StatementText("CREATE", Objs ? Objs->IBServerOptions().DBCharSet() : "");
}

std::string TExcData::GetAlterText() {
  return StatementText("ALTER", Objs ? Objs->IBServerOptions().DBCharSet() : "");
}

namespace {

// The message is bytes of no set, written for the script's set as they
// are: only the name is converted.
void AddExceptionStatement(TCustomSQLExec& exec, TExcData& exception, const std::string& verb,
                           const std::string& charSet, uint8_t action) {
  const std::string text = exception.StatementText(verb, charSet, exception.ScriptText(exception.GetQuotedName()));
  exec.AddStatement(text, skStatement, exception.Name, 5, action, "", "");
}

}  // namespace

// Drops what the master lacks. The group is begun only when an exception really has to go, so a
// step with nothing to do never starts it.
void TDBComparer::DropExceptions() {
  TStepGroup group(*SQLExec(), "/* Drop Exception... */");
  TObjList& exceptions = TargetObjs()->Exceptions;
  for (int i = 0; i < exceptions.Count(); ++i) {
    TDbObj* exception = exceptions.Objects(i);
    if (MasterObjs()->FindException(exception->GetKey())) continue;
    group.Begin();
    exception->AddDropStatements();
  }
}

void TDBComparer::CreateExceptions() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Create Exception... */");
  TObjList& exceptions = MasterObjs()->Exceptions;
  const std::string charSet = ScriptCharSet();
  for (int i = 0; i < exceptions.Count(); ++i) {
    auto& exception = *static_cast<TExcData*>(exceptions.Objects(i));
    // An exception the target has under the same key is left to AlterExceptions, so no exception
    // is handled by both steps.
    if (TargetObjs()->FindException(exception.GetKey())) continue;
    group.Begin();
    AddExceptionStatement(exec, exception, "CREATE", charSet, 1);
    // The description follows its CREATE, as it can only be attached to an exception that exists.
    if (CompareObjects.Contains(coDescription) && !exception.Description.empty())
      exec.AddDescriptionStatement(&exception);
  }
}

// A changed message is altered in place: procedures raising it stay valid.
void TDBComparer::AlterExceptions() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Alter Exception... */");
  TObjList& exceptions = MasterObjs()->Exceptions;
  const std::string charSet = ScriptCharSet();
  for (int i = 0; i < exceptions.Count(); ++i) {
    auto& exception = *static_cast<TExcData*>(exceptions.Objects(i));
    auto* target = static_cast<TExcData*>(TargetObjs()->FindException(exception.GetKey()));
    if (!target) continue;
    // Both texts are built with the same verb and the same set, so only the name or the message
    // can make them differ.
    if (!SameStoredText(exception.StatementText("CREATE", charSet), target->StatementText("CREATE", charSet))) {
      group.Begin();
      AddExceptionStatement(exec, exception, "ALTER", charSet, 2);
    }
    // Tested on its own: a new description is written even where the message is the same, and then
    // without any ALTER.
    if (CompareObjects.Contains(coDescription) && exception.DescriptionDiffers(*target))
      exec.AddDescriptionStatement(&exception);
  }
}

}  // namespace quaver
