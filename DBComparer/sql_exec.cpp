/*
 * Builds the statement list of an update script and turns it into script lines. The Add methods
 * append statements of a given kind; GetScript later walks the list, switches the InterBase
 * terminator around procedures and triggers, and lets AppendStatement choose the ending each
 * statement needs for its database type. The connection is held but not owned, and a free
 * notification clears the pointer when it is destroyed.
 */
#include "DBComparer/sql_exec.h"

#include "DBComparer/comment_text.h"
#include "DBComparer/quote_identifier.h"
#include "engine/blob_file.h"
#include "engine/script_text.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Every piece between CR LFs is a line, the one after the last included, so
// a text ending in CR LF leaves an empty line behind it. A lone LF of a
// stored text stays inside its line.
void AppendText(TStringList& lines, const std::string& text) {
  // "A" CR LF "B" gives two lines, and an empty text gives one empty line.
  size_t start = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.Add(text.substr(start, at - start));
    start = at + 2;
  }
  lines.Add(text.substr(start));
}

// The kinds that get a generated COMMIT after them. Data, connect and comment statements do not.
bool CommitFollows(uint8_t kind) {
  return kind == skStatement || IsBodyStatement(kind) || kind == skDescription;
}

}  // namespace

TSQLExec::~TSQLExec() { NotifyFree(); }

// The connection and the event handlers stay assigned; only options and statements are reset.
void TSQLExec::Clear() {
  connectionOptions_.Clear();
  otherServers_.Clear();
  ibServerOptions_.Clear();
  TCustomSQLExec::Clear();
}

TStatement* TSQLExec::AddComment(const std::string& text) {
  return AddStatement(CommentInSet(text, CommentCharSet), skComment, "/*  */", 0, 10, "", "");
}

void TSQLExec::AddConnect() {
  if (DatabaseType != dbInterBase) return;
  if (ibServerOptions_.IBCompareOptions().UseRECONNECT) {
    AddStatement("RECONNECT", skReConnect, "", 0, 0, "", "");
    return;
  }
  const std::string text = GetIBConnectText(ibServerOptions_, connectionOptions_);
  if (!text.empty()) AddStatement(text, skConnect, "", 0, 0, "", "");
}

// The text carries its own terminator, because AppendStatement writes this kind as it stands.
void TSQLExec::AddCommit() {
  if (DatabaseType == dbSybaseASA)
    AddStatement("Commit Work\r\ngo", skCommit, "Commit Work", 0, 9, "", "");
  else
    AddStatement("COMMIT WORK;", skCommit, "COMMIT WORK", 0, 9, "", "");
}

std::string TSQLExec::QuoteName(const std::string& name) const {
  return DbcQuoteIdentifier(name, DatabaseType, ibServerOptions_.SQLServerVersion, 3,
                            Firebird3Forms(ibServerOptions_.SQLServerVersion,
                                           ibServerOptions_.DatabaseOptions().ODSMajorVersion));
}


std::unique_ptr<TCustomSQLParser> TSQLExec::CreateParser(TObjs* objs) const {
  return std::make_unique<TCustomSQLParser>(objs);
}

void TSQLExec::GetParamValue(TDBCParam& param) {
  param.Value = Variant::Null();
  if (OnGetParamValue) OnGetParamValue(this, param);
}

void TSQLExec::GetScript(TStringList& lines, bool recordLines) {
  const bool interBase = DatabaseType == dbInterBase;
  TotalLines = lines.Count();
  lines.BeginUpdate();
  bool inRun = false;
  for (int i = 0; i < GetStatementCount(); ++i) {
    TStatement& statement = *GetStatement(i);
    // Set before the Skip test, so a skipped statement points to the place where it would have
    // stood.
    if (recordLines) statement.ScriptLine = lines.Count();
    if (statement.Skip) continue;
    const uint8_t kind = statement.StatementKind;
    // True only where a run of procedures and triggers begins or ends. Comments never switch: for
    // procedure, comment, trigger, table the ^ is set before the procedure and taken back before
    // the table, with the comment inside the run.
    if (IsBodyStatement(kind) != inRun && kind != skComment) {
      if (interBase) AppendText(lines, inRun ? "SET TERM ; ^\r\n" : "SET TERM ^ ;\r\n");
      // The SET TERM lines have moved the start, so it is recorded again.
      if (recordLines) statement.ScriptLine = lines.Count();
      inRun = !inRun;
    }
    AppendStatement(lines, statement);
    // The COMMIT must end in the terminator in force, ^ within a run and a semicolon outside it.
    if (interBase && ibServerOptions_.IBCompareOptions().GenerateCOMMIT && CommitFollows(kind))
      AppendText(lines, inRun ? "COMMIT WORK ^" : "COMMIT WORK;");
  }
  lines.EndUpdate();
}

void TSQLExec::AppendStatement(TStringList& lines, const TStatement& statement) const {
  const uint8_t kind = statement.StatementKind;
  // The text as given, not its lines: a stored source in it keeps its own
  // line ends within the script's CR LF lines.
  std::string text = statement.SourceText;
  // The line break puts the ^ or / of a body on a line of its own, where a closing -- comment
  // cannot reach it.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += CRLF;
  // A source at the end may close in a -- comment, which would swallow the terminator.
  const std::string trimmed = CloseLineComment(Trim(text), "\r\n");
  const std::string terminator = GetStatementTerminator(DatabaseType);
  // "END" becomes "END", "^" and an empty line on InterBase. Oracle gets a / line instead, which
  // is what makes its script tools run a block.
  if (IsBodyStatement(kind) || (kind == skStatement && statement.ObjectKind == 25 && statement.Action == 1)) {
    if (DatabaseType == dbInterBase)
      AppendText(lines, text + "^\r\n");
    else if (DatabaseType == dbOracle)
      AppendText(lines, text + "/\r\n");
    else
      AppendText(lines, trimmed + terminator);
    return;
  }
  if (kind == skDescription) return AppendText(lines, trimmed + ";\r\n");
  // A text of several lines gets its terminator on a separate line; on InterBase a single line
  // keeps it at its end.
  if (statement.ObjectKind == 8) {
    if (DatabaseType == dbInterBase && statement.Lines.Count() == 1) return AppendText(lines, trimmed + terminator);
    AppendText(lines, trimmed);
    return AppendText(lines, terminator);
  }
  switch (kind) {
    // These kinds end in the terminator stored with the statement, the next group in the one of
    // the database type.
    case skConnect: case skCreateDb: case skSet: case skStatement: case skSetNames: case skCharSet:
    case skSqlDialect: return AppendText(lines, trimmed + statement.Terminator);
    case skReConnect: case skBlobFile: case skInsert: case skUpdate: case skDelete:
      return AppendText(lines, trimmed + terminator);
    // Comments and commits land here and get nothing added.
    default: return AppendText(lines, trimmed);
  }
}

void TSQLExec::DoErrorMessage(const std::string& text) {
  // Outside a run there is no current statement, and the error is only reported.
  if (currentStatement_) currentStatement_->ErrorText = text;
  TCustomSQLExec::DoErrorMessage(text);
}

void TSQLExec::SetDBCConnection(TDBCCustomConnection* value) {
  // Setting the same connection again must not register a second notification.
  if (value == dbcConnection_) return;
  if (dbcConnection_) RemoveFreeNotification(dbcConnection_);
  dbcConnection_ = value;
  if (value) FreeNotification(value);
}

void TSQLExec::Notification(TComponent* component, TOperation operation) {
  TCustomSQLExec::Notification(component, operation);
  // The run checks this pointer between statements, so a connection destroyed meanwhile ends the
  // run instead of being used.
  if (operation == TOperation::opRemove && component == dbcConnection_) dbcConnection_ = nullptr;
}

}  // namespace quaver
