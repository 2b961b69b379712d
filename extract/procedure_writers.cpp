// Procedures, declared early with stub bodies and altered to their bodies
// after the triggers, and triggers in four phases: database triggers, view
// triggers with stub bodies, the view triggers' bodies, table triggers.
#include <array>

#include "engine/ib_types.h"
#include "engine/script_text.h"
#include "engine/sql_quoting.h"
#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Builds procedure and trigger declarations from the system tables. ExtractProcedureHeaders
// gathers the rows of a procedure into a TProcedureText, stores the finished texts in the
// TObjectSource attached to its entry in Procedures, and writes the stubs. ExtractProcedureBodies
// reads no rows: it writes the stored texts and then frees them, so it must run after the headers
// and before anything clears that list. Triggers are not stored; TriggerText formats the current
// row of TriggerQuery, and view triggers are therefore queried twice. All queries share query_,
// which holds one result at a time.
const std::string CRLF = "\r\n";

// The columns of the procedure query.
enum ProcedureColumn {
  // The order is that of the select list in ExtractProcedureHeaders, so a new column goes in at
  // the same place in both. pcRelation and pcColumn are selected just when HasLegacyFlag is set
  // and must not be read otherwise.
  pcName, pcSource, pcParameter, pcParameterType, pcFieldSource, pcType, pcLength, pcScale, pcSubType, pcSegment,
  pcDimensions, pcCharset, pcCollation, pcNumber, pcCharLength, pcDefault, pcPrecision, pcMechanism,
  pcSourceDefault, pcNullFlag, pcOwnCollation, pcCollationId, pcRelation, pcColumn
};

// One procedure being assembled from its parameter rows.
struct TProcedureText {
  std::string Name;
  std::string Source;
  // Inputs and outputs as the body pass declares them, and as the stub pass
  // does (a TYPE OF COLUMN parameter by its base type: the tables come later).
  std::string Inputs, Outputs, StubInputs, StubOutputs;
};

// The index is the bit number in a DDL trigger's type, so no entry may be moved or dropped: CREATE
// PROCEDURE is bit 4. Null entries name no event; bit 0 is one of them because it tells AFTER from
// BEFORE.
constexpr std::array<const char*, 48> DdlEvents = {
    nullptr,            "CREATE TABLE",      "ALTER TABLE",         "DROP TABLE",        "CREATE PROCEDURE",
    "ALTER PROCEDURE",  "DROP PROCEDURE",    "CREATE FUNCTION",     "ALTER FUNCTION",    "DROP FUNCTION",
    "CREATE TRIGGER",   "ALTER TRIGGER",     "DROP TRIGGER",        nullptr,             nullptr,
    nullptr,            "CREATE EXCEPTION",  "ALTER EXCEPTION",     "DROP EXCEPTION",    "CREATE VIEW",
    "ALTER VIEW",       "DROP VIEW",         "CREATE DOMAIN",       "ALTER DOMAIN",      "DROP DOMAIN",
    "CREATE ROLE",      "ALTER ROLE",        "DROP ROLE",           "CREATE INDEX",      "ALTER INDEX",
    "DROP INDEX",       "CREATE SEQUENCE",   "ALTER SEQUENCE",      "DROP SEQUENCE",     "CREATE USER",
    "ALTER USER",       "DROP USER",         "CREATE COLLATION",    "DROP COLLATION",    "ALTER CHARACTER SET",
    "CREATE PACKAGE",   "ALTER PACKAGE",     "DROP PACKAGE",        "CREATE PACKAGE BODY", "DROP PACKAGE BODY",
    "CREATE MAPPING",   "ALTER MAPPING",     "DROP MAPPING"};

// A stored default may or may not bring its own introducer. "= 5" and "DEFAULT 5" are kept and get
// a leading blank, while a bare "5" becomes " = 5".
std::string DefaultClause(const std::string& value) {
  if (StartsStr("=", value) || SameText(value.substr(0, 7), "DEFAULT")) return " " + value;
  return " = " + value;
}

// The separator is left out for number 0 and also for an empty list, so a list whose first
// parameter has another number does not start with a comma.
void AddParameter(std::string& list, int32_t number, const std::string& text) {
  list += (number == 0 || list.empty() ? "" : "," + CRLF) + text;
}

}  // namespace

int DdlEventBit(const std::string& event) {
  for (size_t bit = 1; bit < DdlEvents.size(); ++bit)
    if (DdlEvents[bit] && event == DdlEvents[bit]) return static_cast<int>(bit);
  return -1;
}

std::string TriggerTypeText(int64_t type) {
  if ((type & DdlTriggerClass) == 0) return IBTriggerTypeToStr(static_cast<int32_t>(type));
  // With bits 0, 1 and 2 set beside the class flag, bit 0 gives AFTER and the loop adds entries 1
  // and 2: AFTER CREATE TABLE OR ALTER TABLE.
  std::string text = (type & 1) ? "AFTER " : "BEFORE ";
  // Bit 0 is masked out so that the BEFORE and the AFTER form both match.
  if ((type & ~int64_t{1}) == DdlAnyStatement) return text + "ANY DDL STATEMENT";
  std::string events;
  // The 1 is widened to 64 bits before the shift because the table runs up to bit 47.
  for (size_t bit = 1; bit < DdlEvents.size(); ++bit)
    if (DdlEvents[bit] && (type & (int64_t{1} << bit))) events += (events.empty() ? "" : " OR ") + std::string(DdlEvents[bit]);
  return text + events;
}

bool TpFIBExtract::UsesSetTerm(bool alterOnly) const {
  return !HasOption(eopSingleObject) && !alterOnly && !HasOption(eopDontUseSetTerm);
}

// Must agree with the SET TERM lines: where those are switched off the terminator stays a
// semicolon, and a ^ would not end the statement.
std::string TpFIBExtract::BodyTerminator() const { return HasOption(eopDontUseSetTerm) ? ";" : "^"; }

std::string TpFIBExtract::CodeSource(const std::string& source) const {
  return ReplaceTabs ? ExpandTabs(source, TabWidth) : source;
}

void TpFIBExtract::ExtractProcedureHeaders() {
  if (UsesSetTerm(AlterProceduresOnly) && !HasOption(eopBodyOnly)) WriteScript("\r\n\r\nSET TERM ^ ; \r\n\r\n");
  if (HasOption(eopIncludeComments) && !HasOption(eopBodyOnly) && !AlterProceduresOnly)
    WriteScript(SectionHeading("Stored Procedures"));
  // Firebird 3 keeps packaged procedures beside the stand-alone ones, and
  // parameters typed by a table column.
  const std::string standAlone = HasLegacyFlag ? " and (pp.rdb$package_name is null)" : "";
  // The left joins keep a procedure without parameters as one row with a null parameter name.
  // Columns the server lacks are replaced by constants or another column, so the positions hold.
  // The order keeps a procedure's rows together and its parameters in sequence, which the loop and
  // AddParameter rely on.
  std::string sql =
      "select pr.rdb$procedure_name, pr.rdb$procedure_source, pp.rdb$parameter_name, pp.rdb$parameter_type,\r\n"
      "fs.rdb$field_name, fs.rdb$field_type, fs.rdb$field_length, fs.rdb$field_scale, fs.rdb$field_sub_type,\r\n"
      "fs.rdb$segment_length, fs.rdb$dimensions, cr.rdb$character_set_name, co.rdb$collation_name,\r\n"
      "pp.rdb$parameter_number, fs.rdb$character_length, " +
      std::string(HasParameterMechanism ? "pp.rdb$default_source" : "fs.rdb$default_source") + ", " +
      (HasFieldPrecision ? "fs.rdb$field_precision" : "-1") + ", " +
      (HasParameterMechanism ? "pp.rdb$parameter_mechanism" : "0") + ", fs.rdb$default_source, " +
      (HasParameterMechanism ? "pp.rdb$null_flag, pp.rdb$collation_id, coalesce(pp.rdb$collation_id, fs.rdb$collation_id)"
                             : "0, null, fs.rdb$collation_id") +
      (HasLegacyFlag ? ", pp.rdb$relation_name, pp.rdb$field_name" : "") +
      "\r\nfrom rdb$procedures pr\r\n"
      "left join rdb$procedure_parameters pp on pp.rdb$procedure_name = pr.rdb$procedure_name" + standAlone +
      "\r\nleft join rdb$fields fs on fs.rdb$field_name = pp.rdb$field_source\r\n"
      "left join rdb$character_sets cr on cr.rdb$character_set_id = fs.rdb$character_set_id\r\n"
      "left join rdb$collations co on (co.rdb$collation_id = " +
      (HasParameterMechanism ? "coalesce(pp.rdb$collation_id, fs.rdb$collation_id))\r\n" : "fs.rdb$collation_id)\r\n") +
      "  and (co.rdb$character_set_id = fs.rdb$character_set_id)\r\n"
      "where " + BuildNameFilter(Procedures, "pr.rdb$procedure_name") +
      (HasLegacyFlag ? "\r\nand (pr.rdb$package_name is null)" : "") +
      "\r\norder by pr.rdb$procedure_name, pp.rdb$parameter_type, pp.rdb$parameter_number";
  // finish writes through the TObjectSource of a list entry without a null check, so the sources
  // must be attached before the first row is read.
  AttachObjectSources(Procedures);
  TProcedureText procedure;
  const auto finish = [&] {
    const int index = IndexOfExact(Procedures, procedure.Name);
    if (index >= 0) {
      auto* source = static_cast<TObjectSource*>(Procedures.Objects(index));
      const auto header = [&](const std::string& inputs, const std::string& outputs) {
        std::string text = "PROCEDURE " + Quote(procedure.Name);
        if (!inputs.empty()) text += " (" + CRLF + inputs + ")";
        if (!outputs.empty()) text += CRLF + "RETURNS (" + CRLF + outputs + ")";
        return text + CRLF + "AS" + CRLF;
      };
      if (!HasOption(eopBodyOnly)) {
        source->Header = header(procedure.Inputs, procedure.Outputs);
        source->StubHeader = header(procedure.StubInputs, procedure.StubOutputs);
      }
      source->HasReturns = !procedure.Outputs.empty();
      // A source may end in a -- comment that would swallow the terminator, so the comment is
      // closed first. A single object keeps its source as it is, with no terminator.
      source->Text = HasOption(eopSingleObject) ? procedure.Source
                                                : CloseLineComment(procedure.Source, CRLF) + BodyTerminator() + CRLF + CRLF;
      // Both writing loops skip entries without this mark, such as a listed name for which the
      // query returned no row.
      source->Ready = true;
    }
    AfterObject(eoProcedures, procedure.Name);
  };
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string name = Trim(FieldText(pcName));
    // A new name closes the previous procedure. An empty name means none has been started, so the
    // first row closes nothing; the last procedure is finished after the loop.
    if (name != procedure.Name) {
      if (!procedure.Name.empty()) finish();
      procedure = TProcedureText();
      procedure.Name = name;
      BeforeObject(eoProcedures, name);
      procedure.Source = FieldText(pcSource);
      StripLeadingBlankLines(procedure.Source);
      procedure.Source = CodeSource(procedure.Source);
    }
    if (FieldIsNull(pcParameter)) continue;
    AddProcedureParameter(procedure.Inputs, procedure.StubInputs, procedure.Outputs, procedure.StubOutputs);
  }
  query_.Close();
  if (!procedure.Name.empty()) finish();

  const std::string prefix = UseCreateOrAlter ? "CREATE OR ALTER " : "CREATE ";
  for (int i = 0; i < Procedures.Count(); ++i) {
    const auto* source = static_cast<const TObjectSource*>(Procedures.Objects(i));
    if (!source || !source->Ready) continue;
    // With eopCreateProcsOnly the full text goes out here and ExtractProcedureBodies returns at
    // once. Otherwise the stub declares the parameters over a trivial body, so that other objects
    // can refer to the procedure before its real body can compile. SUSPEND makes a stub with
    // outputs selectable.
    if (HasOption(eopCreateProcsOnly))
      WriteScript(prefix + source->Header + source->Text + CRLF);
    else if (!AlterProceduresOnly)
      WriteScript(prefix + source->StubHeader + "BEGIN" + CRLF + (source->HasReturns ? "  SUSPEND;" : "  EXIT;") +
                  CRLF + (HasOption(eopDontUseSetTerm) ? "END;" : "END^") + CRLF + CRLF + CRLF);
  }
  if (UsesSetTerm(AlterProceduresOnly)) WriteScript("\r\nSET TERM ; ^\r\n");
}

// Appends the parameter in the current row of query_ to the full and the stub list of its
// direction. The base type is worked out for all forms, because a TYPE OF COLUMN parameter needs
// it for its stub.
void TpFIBExtract::AddProcedureParameter(std::string& inputs, std::string& stubInputs, std::string& outputs,
                                         std::string& stubOutputs) {
  const std::string parameter = "    " + Quote(Trim(FieldText(pcParameter)));
  const std::string fieldSource = Trim(FieldText(pcFieldSource));
  const int32_t mechanism = FieldInt(pcMechanism);
  std::string typeText = TypeText(pcType, pcSubType, pcLength, pcScale, pcSegment, pcCharLength, pcPrecision);
  const std::string charset = Trim(FieldText(pcCharset));
  if (!FieldIsNull(pcCharset) && FieldInt(pcType) != 261 && ShowsCharacterSet(charset))
    typeText += " CHARACTER SET " + charset;
  // NOT NULL, then the collation: a type's own when it is not the
  // character set's default, a domain's only where the parameter changes it.
  const std::string notNull = FieldInt(pcNullFlag) == 1 ? " NOT NULL" : "";
  const std::string collation = Trim(FieldText(pcCollation));
  // Collation id 0 is the character set's default and needs no clause. The next line tests the
  // parameter's own id instead: when that is null, the domain's collation applies and nothing is
  // written.
  const std::string typeCollation = collation.empty() || FieldInt(pcCollationId) == 0 ? "" : " COLLATE " + collation;
  const std::string ownCollation = collation.empty() || FieldIsNull(pcOwnCollation) ? "" : " COLLATE " + collation;
  typeText += notNull + typeCollation;
  bool byType = false;
  std::string text, stubText;
  // HasLegacyFlag is tested before pcRelation because the query has that column just when the flag
  // is set.
  if (mechanism == 1 && HasLegacyFlag && !FieldIsNull(pcRelation)) {
    text = parameter + " TYPE OF COLUMN " + Quote(Trim(FieldText(pcRelation))) + "." +
           Quote(Trim(FieldText(pcColumn))) + notNull + ownCollation;
    stubText = parameter + " " + typeText;
  } else if (mechanism == 1) {
    text = parameter + " TYPE OF " + Quote(fieldSource) + notNull + ownCollation;
  } else if (HasParameterMechanism && NamesDomain(fieldSource)) {
    text = parameter + " " + Quote(fieldSource) + notNull + ownCollation;
  } else {
    text = parameter + " " + typeText;
    byType = true;
  }
  if (stubText.empty()) stubText = text;
  const int32_t number = FieldInt(pcNumber);
  if (FieldInt(pcParameterType) == 1) {
    AddParameter(outputs, number, text);
    AddParameter(stubOutputs, number, stubText);
    return;
  }
  std::string defaultValue = Trim(FieldText(pcDefault));
  // The field's default is copied just when the type is spelled out; a named domain brings its
  // own. So a spelled-out INTEGER parameter without a default, whose field has "DEFAULT 5", is
  // written as INTEGER DEFAULT 5.
  if (defaultValue.empty() && byType && !FieldIsNull(pcSourceDefault)) defaultValue = Trim(FieldText(pcSourceDefault));
  // A default ending in a -- comment would take the "," or ")" after it.
  const std::string clause = defaultValue.empty() ? "" : CloseLineComment(DefaultClause(defaultValue), CRLF);
  AddParameter(inputs, number, text + clause);
  AddParameter(stubInputs, number, stubText + clause);
}

void TpFIBExtract::ExtractProcedureBodies() {
  if (HasOption(eopCreateProcsOnly) || Procedures.Count() == 0) return;
  if (HasOption(eopIncludeComments) && !HasOption(eopBodyOnly)) WriteScript(SectionHeading("Stored Procedures"));
  if (!HasOption(eopDontUseSetTerm)) WriteScript("\r\nSET TERM ^ ;\r\n\r\n");
  for (int i = 0; i < Procedures.Count(); ++i) {
    const auto* source = static_cast<const TObjectSource*>(Procedures.Objects(i));
    if (!source || !source->Ready) continue;
    // A file holds the whole procedure and starts with CREATE or CREATE OR ALTER. In the script
    // the stub already exists, so a plain CREATE would fail there and ALTER is used instead.
    if (VCSFiles)
      WriteObjectFile(Trim((UseCreateOrAlter ? "CREATE OR ALTER " : "CREATE ") + source->Header + source->Text),
                      Procedures[i], false, "sp");
    else
      WriteScript((UseCreateOrAlter ? "CREATE OR ALTER " : "ALTER ") + source->Header + source->Text);
  }
  FreeObjectSources(Procedures);
  if (!HasOption(eopDontUseSetTerm)) WriteScript("\r\nSET TERM ; ^\r\n");
}

// Name, table, position, type and activity are read from the current row by column number, so
// these indexes and the select list of TriggerQuery must change together. The body comes as an
// argument, which lets the caller pass a stub.
std::string TpFIBExtract::TriggerText(const std::string& prefix, const std::string& source, bool alterForm) const {
  const std::string name = Trim(FieldText(0));
  std::string text = CRLF + CRLF;
  if (HasOption(eopIncludeComments) && !HasOption(eopBodyOnly)) text += "/* Trigger: " + CommentSafe(Quote(name)) + " */" + CRLF;
  if (HasOption(eopSingleObject)) text.clear();
  if (!HasOption(eopBodyOnly)) {
    text += prefix + Quote(name);
    if (!FieldIsNull(2)) text += " FOR " + Quote(Trim(FieldText(2)));
    // Firebird 3's DDL trigger types pass 32 bits.
    const int64_t type = StrToInt64(FieldText(4));
    text += CRLF + TriggerActivityText[FieldInt(5) == 1 ? 1 : 0] + " " + TriggerTypeText(type) + " POSITION " +
            IntToStr(FieldInt(3)) + CRLF;
  }
  // The alter form discards all the text built above. ALTER TRIGGER with just a name and a body
  // leaves the table, type, position and activity of the existing trigger as they are.
  if (alterForm) text = CRLF + CRLF + prefix + Quote(name) + CRLF;
  text += CodeSource(source);
  if (!HasOption(eopSingleObject) && !HasOption(eopBodyOnly)) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // A semicolon placed behind a closing -- comment would become part of it, so the comment is
    // closed first. The ^ goes on a line of its own and needs no such care.
    text = HasOption(eopDontUseSetTerm) ? CloseLineComment(text, CRLF) + ";" : text + CRLF + "^";
  }
  return text;
}

// The condition is appended as it is and must bring its own "and". From LargeListCount names on,
// the name filter is left out and unlisted triggers come back too, so callers look up the name of
// a row in Triggers. The left join keeps triggers that have no relation.
std::string TpFIBExtract::TriggerQuery(const std::string& condition) const {
  return "select t.rdb$trigger_name, t.rdb$trigger_source, t.rdb$relation_name, t.rdb$trigger_sequence,\r\n"
         "t.rdb$trigger_type, t.rdb$trigger_inactive, r.rdb$view_blr\r\n"
         "from rdb$triggers t\r\n"
         "left join rdb$relations r on r.rdb$relation_name = t.rdb$relation_name\r\n"
         "where ((t.rdb$system_flag = 0) or (t.rdb$system_flag is null))" +
         (Triggers.Count() < LargeListCount ? "\r\nand " + BuildNameFilter(Triggers, "t.rdb$trigger_name") : "") +
         condition + "\r\norder by t.rdb$trigger_name";
}

void TpFIBExtract::WriteTrigger(const std::string& text, const std::string& name) {
  if (VCSFiles)
    WriteObjectFile(Trim(text), name, false, "trg");
  else
    WriteScript(text);
}

// Each listed trigger of the condition with its events.
void TpFIBExtract::WriteTriggerPhase(const std::string& condition, const std::string& title) {
  const std::string createPrefix = UseCreateOrAlter ? "CREATE OR ALTER TRIGGER " : "CREATE TRIGGER ";
  bool first = true;
  for (bool row = OpenQuery(TriggerQuery(condition)); row; row = query_.Next()) {
    // The heading waits for the first row, so a phase whose query is empty writes none.
    if (first && HasOption(eopIncludeComments) && !HasOption(eopBodyOnly)) WriteScript(SectionHeading(title));
    first = false;
    const std::string name = Trim(FieldText(0));
    if (IndexOfExact(Triggers, name) < 0) continue;
    BeforeObject(eoTriggers, name);
    if (UseCreateOrAlter)
      WriteTrigger(TriggerText(createPrefix, FieldText(1), false), name);
    else if (AlterTriggersOnly)
      WriteTrigger(TriggerText("ALTER TRIGGER ", FieldText(1), true), name);
    else
      WriteTrigger(TriggerText("CREATE TRIGGER ", FieldText(1), false), name);
    AfterObject(eoTriggers, name);
  }
  query_.Close();
}

bool TpFIBExtract::WritesSetTermAroundTriggers() const {
  return !HasOption(eopBodyOnly) && !HasOption(eopDontUseSetTerm);
}

void TpFIBExtract::ExtractTriggers() {
  if (HasOption(eopIncludeComments) && !HasOption(eopBodyOnly)) WriteScript(SectionHeading("Triggers"));
  if (WritesSetTermAroundTriggers()) WriteScript("\r\nSET TERM ^ ;\r\n");
  const std::string createPrefix = UseCreateOrAlter ? "CREATE OR ALTER TRIGGER " : "CREATE TRIGGER ";
  // View triggers take two passes: the first creates them with stub bodies, the second puts in the
  // real ones. By then all listed view triggers exist, so a body may write to a view that accepts
  // changes just through its triggers.
  if (!AlterTriggersOnly) {
    const std::string viewCondition = "\r\nand (r.rdb$view_blr is not null)";
    bool any = false;
    for (bool row = OpenQuery(TriggerQuery(viewCondition)); row; row = query_.Next()) {
      if (!any && HasOption(eopIncludeComments) && !HasOption(eopBodyOnly))
        WriteScript(SectionHeading("Triggers for updatable views"));
      any = true;
      const std::string name = Trim(FieldText(0));
      if (IndexOfExact(Triggers, name) < 0) continue;
      BeforeObject(eoTriggers, name);
      const std::string stub = "AS\r\nBEGIN\r\n  POST_EVENT 'DUMMY_EVENT';\r\nEND";
      WriteScript(TriggerText(createPrefix, VCSFiles ? FieldText(1) : stub, false));
      AfterObject(eoTriggers, name);
    }
    query_.Close();
    if (any && !HasOption(eopSingleObject)) {
      // The first pass has used up the result, so the query runs again. BeforeObject and
      // AfterObject are not repeated, as the first pass has already raised them for these
      // triggers.
      for (bool row = OpenQuery(TriggerQuery(viewCondition)); row; row = query_.Next()) {
        const std::string name = Trim(FieldText(0));
        if (IndexOfExact(Triggers, name) < 0) continue;
        WriteTrigger(UseCreateOrAlter ? TriggerText(createPrefix, FieldText(1), false)
                                      : TriggerText("ALTER TRIGGER ", FieldText(1), true),
                     name);
      }
      query_.Close();
    }
  }
  // A database trigger has no relation and therefore a null rdb$view_blr as well, so the second
  // test is needed to keep it out of this phase.
  WriteTriggerPhase("\r\nand (r.rdb$view_blr is null) and (t.rdb$relation_name is not null)", "Triggers for tables");
  if (!HasOption(eopSingleObject) && !VCSFiles && !HasOption(eopDontUseSetTerm))
    WriteScript("\r\n\r\nSET TERM ; ^\r\n\r\n");
}

// Database triggers come after every other object and the data: a replay
// would otherwise fire its DDL and transaction triggers on its own statements.
void TpFIBExtract::ExtractDatabaseTriggers() {
  const std::string condition = "\r\nand (t.rdb$relation_name is null)";
  // This run just finds out whether there is a row, so that no event or SET TERM goes out for an
  // empty phase. WriteTriggerPhase opens the same query_ again, hence the close.
  if (Triggers.Count() == 0 || !OpenQuery(TriggerQuery(condition))) return;
  query_.Close();
  if (OnBeforeExtractObjects) OnBeforeExtractObjects(eoTriggers, "");
  if (WritesSetTermAroundTriggers()) WriteScript("\r\nSET TERM ^ ;\r\n");
  WriteTriggerPhase(condition, "Database event triggers");
  if (!HasOption(eopSingleObject) && !VCSFiles && !HasOption(eopDontUseSetTerm))
    WriteScript("\r\n\r\nSET TERM ; ^\r\n\r\n");
  if (OnAfterExtractObjects) OnAfterExtractObjects(eoTriggers, "");
}

}  // namespace quaver
