/*
 * Reads the metadata of an InterBase or Firebird database over a connection and fills the object
 * structure that the comparer works on. ExtractDatabase checks what it needs, clears the
 * structure, reconnects with the wanted options, probes which system columns the server has and
 * then runs a fixed table of steps, one per kind of object, with the parsing of bodies last. The
 * main query and the probed feature flags are shared state, so the probe must run before anything
 * that depends on the flags. A cancelled or failed read is reported as a failure of the whole run,
 * by return value or by exception. Helpers work out numeric types and split stored defaults into
 * word and value.
 */
#include "DBComparer/ib_db_extract.h"

#include <cctype>

#include "DBComparer/dbc_connection_fib.h"
#include "DBComparer/dbc_engine.h"
#include "DBComparer/ib_ex_parser.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "extract/unwritable_names.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/fib_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Must equal the number of entries in the step table of ExtractAllKinds, or the progress ends
// short of the total or runs past it.
constexpr int kStepCount = 16;

// One member of the feature probe: a row when the system column exists.
std::string ColumnProbe(int code, const std::string& relation, const std::string& field) {
  // The casts give each member of the union the same column types. The names are put between the
  // quotes as they are, so only fixed names without an apostrophe may be passed.
  return "select cast(" + IntToStr(code) +
         " as integer),  cast(rdb$relation_name as varchar(64)), cast(rdb$field_name as varchar(64)) "
         "from rdb$relation_fields where (rdb$relation_name = '" + relation + "') and (rdb$field_name = '" + field +
         "')";
}

// One query answers all the feature questions at once. Its first member names the result columns
// and carries the database's default character set; the left join keeps that row even when the set
// has no match. Each further member yields a row only if the system column or table exists.
std::string ProbeSQL() {
  std::string sql =
      " select cast(1 as integer) Typ, cast(d.rdb$character_set_name as varchar(64)) Val1, "
      "cast(c.rdb$default_collate_name as varchar(64)) Val2  from rdb$database d left join rdb$character_sets c ON "
      "(d.rdb$character_set_name = c.rdb$character_set_name)";
  // The codes must match the cases in ProbeServerFeatures. Their order here is free, since each
  // row brings its own code. A null Field asks for the table alone, as for code 10.
  const struct {
    int Code;
    const char* Relation;
    const char* Field;
  } members[] = {
      {2, "RDB$FIELDS", "RDB$FIELD_PRECISION"},
      {6, "RDB$RELATIONS", "RDB$RELATION_TYPE"},
      {7, "RDB$GENERATORS", "RDB$DESCRIPTION"},
      {8, "RDB$ROLES", "RDB$DESCRIPTION"},
      {9, "RDB$ROLES", "RDB$SYSTEM_FLAG"},
      {10, "RDB$ROLES", nullptr},
      {11, "RDB$REF_CONSTRAINTS", "RDB$UPDATE_RULE"},
      {12, "RDB$REF_CONSTRAINTS", "RDB$DELETE_RULE"},
      {14, "RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_MECHANISM"},
      {15, "RDB$PROCEDURE_PARAMETERS", "RDB$DEFAULT_SOURCE"},
      {16, "RDB$PROCEDURE_PARAMETERS", "RDB$COLLATION_ID"},
      {13, "RDB$FUNCTION_ARGUMENTS", "RDB$FIELD_PRECISION"},
      {17, "RDB$FUNCTIONS", "RDB$LEGACY_FLAG"},
  };
  for (const auto& m : members) {
    sql += " union ";
    if (m.Field)
      sql += ColumnProbe(m.Code, m.Relation, m.Field);
    else
      sql += "select cast(" + IntToStr(m.Code) +
             " as integer), cast(rdb$relation_name as varchar(64)), cast('' as varchar(64)) from rdb$relations "
             "where rdb$relation_name = '" + m.Relation + "'";
  }
  return sql;
}

}  // namespace

TIBDBExtract::TIBDBExtract() {
  StepCount = kStepCount;
  Step = 0;
  DatabaseType = dbInterBase;
}

// Letting go of the connection first withdraws the free notification, so the connection does not
// later notify an object that is gone.
TIBDBExtract::~TIBDBExtract() {
  SetDBCConnection(nullptr);
  NotifyFree();
}

// The connection is not owned. The old one's notification is withdrawn before the new one is
// registered, and setting the same connection again changes nothing.
void TIBDBExtract::SetDBCConnection(TDBCCustomConnection* value) {
  if (value == connection_) return;
  if (connection_) RemoveFreeNotification(connection_);
  connection_ = value;
  if (connection_) FreeNotification(connection_);
}

void TIBDBExtract::Notification(TComponent* component, TOperation operation) {
  TCustomExtract::Notification(component, operation);
  // Clears the pointer when the connection is destroyed elsewhere, which is why the null tests on
  // it in ExtractDatabase can be relied on.
  if (operation == TOperation::opRemove && component == connection_) connection_ = nullptr;
}

// Requires an assigned structure; ExtractDatabase tests for that before its first call.
TObjs& TIBDBExtract::Objs() const { return DBStructure()->Objs(); }

bool TIBDBExtract::Cancelled() const { return DbcCancelFlag.load(); }

void TIBDBExtract::LogNextLine(const std::string& text) { DoLogNextLine(text); }

void TIBDBExtract::FullLog(const std::string& text) {
  if (ShowFullLog) LogNextLine(text);
}

// Returns true only for a complete read. A missing connection, connection type or structure gives
// a message and false before anything is cleared, so the structure's earlier content survives
// those cases.
bool TIBDBExtract::ExtractDatabase() {
  TCustomExtract::ExtractDatabase();
  StepCount = kStepCount;
  Step = 0;
  DoProgressUpdate(0, kStepCount);
  DoStep(0, "Starting", 0, kStepCount);
  if (!connection_) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): Connection property not assigned.");
    return false;
  }
  if (connection_->ConnectionType() == 0) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified.");
    return false;
  }
  if (!DBStructure()) {
    DoErrorMessage("TIBDBExtract.ExtractDatabase(): DBStructure not assigned.");
    return false;
  }
  DBStructure()->Clear();
  TObjs& objs = Objs();
  objs.SourceValue = 1;
  DBStructure()->SetDatabaseType(DatabaseType);
  objs.ConnectionOptions().Assign(connection_->ConnectionOptions());
  bool ok = true;
  // Holds the error until the connection is closed and the query released, so that a raised
  // failure leaves the same state behind as a reported one.
  std::exception_ptr failure;
  try {
    DbcProcessMessages();
    // Dialect, character set and server version are set while disconnected, so that the attachment
    // opened afterwards is made with them.
    connection_->SetConnected(false);
    TIBEngineOptions& engine = connection_->EngineOptions();
    engine.SQLDialect = objs.IBServerOptions().SQLDialect;
    engine.SetDBCharSet(objs.IBServerOptions().DBCharSet());
    engine.SQLServerVersion = objs.IBServerOptions().SQLServerVersion;
    connection_->SetConnected(true);
    if (!connection_->GetConnected()) throw EDatabaseError("The database is not connected.");
    // Over the attachment the connection reads on now.
    main_ = connection_->CreateQuery();
    CopyConnectionOptions();
    DbcProcessMessages();
    ExtractAllKinds();
    // Names that the connection's character set cannot carry fail the run even though every step
    // succeeded.
    if (const std::string names = UnwritableNames(); !names.empty()) throw EDatabaseError(names);
    // A part of a structure must never pass for the whole: compared, every
    // object not read yet would be dropped.
    if (Cancelled()) throw EDatabaseError("TIBDBExtract.ExtractDatabase(): cancelled, the structure is incomplete.");
    Step = kStepCount;
    DoProgressUpdate(kStepCount, kStepCount);
  } catch (const std::exception& e) {
    ok = false;
    if (RaiseReadFailure)
      failure = FailureException(e);
    else
      DoErrorMessage(FailureText(e));
  }
  // The connection may be gone with the database object it used.
  if (connection_) connection_->SetConnected(false);
  main_.reset();
  if (failure) std::rethrow_exception(failure);
  return ok;
}

// Replaces the error's text with the message about unwritable names when the database has any, as
// they may be the cause. This is tried only for an EFIBError on a FIB connection with a database;
// otherwise the error's own text is kept.
std::string TIBDBExtract::FailureText(const std::exception& error) const {
  const auto* fib = dynamic_cast<const TDBCConnectionFIB*>(connection_);
  if (!fib || !fib->Database() || !dynamic_cast<const EFIBError*>(&error)) return error.what();
  const std::string names = UnwritableNamesMessage(*fib->Database(), connection_->EngineOptions().DBCharSet());
  return names.empty() ? error.what() : names;
}

std::string TIBDBExtract::UnwritableNames() const {
  const auto* fib = dynamic_cast<const TDBCConnectionFIB*>(connection_);
  if (!fib || !fib->Database()) return "";
  const std::string set = ConnectionCharacterSet(*fib->Database());
  // With NONE or a UTF-8 set no name is checked, and the empty result means there is nothing to
  // object to.
  if (set == "NONE" || IsUtf8CharacterSet(set)) return "";
  return UnwritableNamesMessage(*fib->Database(), set);
}

// Call it only while the exception is being handled, since std::current_exception gives a null
// pointer outside a handler. The original exception, with its own type, is kept unless the text
// changed; a new EFIBError then carries the same two error codes.
std::exception_ptr TIBDBExtract::FailureException(const std::exception& error) const {
  const auto* fib = dynamic_cast<const EFIBError*>(&error);
  const std::string text = FailureText(error);
  if (!fib || text == error.what()) return std::current_exception();
  return std::make_exception_ptr(EFIBError(text, fib->SQLCode(), fib->IBErrorCode()));
}

// Runs after connecting and takes the values back from the engine options, so the structure
// describes the attachment in use. The character set set here may be replaced by the one the probe
// reads.
void TIBDBExtract::CopyConnectionOptions() {
  TObjs& objs = Objs();
  objs.ConnectionOptions().Assign(connection_->ConnectionOptions());
  const TIBEngineOptions& engine = connection_->EngineOptions();
  objs.IBServerOptions().DatabaseOptions().Assign(engine.DatabaseOptions());
  objs.IBServerOptions().SetDBCharSet(engine.DBCharSet());
  objs.IBServerOptions().SQLDialect = engine.SQLDialect;
}

// There is one main query, and opening it closes the previous result. A caller must finish reading
// its rows before anything else calls this, CountRows included.
void TIBDBExtract::OpenMain(const std::string& sql) {
  main_->Close();
  main_->SQL()->SetText(sql);
  main_->Open();
}

void TIBDBExtract::SetParam(TDBCQuery& query, const std::string& name, const Variant& value) {
  TDBCParam* param = query.ParamByName(name);
  if (!param) throw EDatabaseError("Parameter \"" + name + "\" not found");
  param->Value = value;
}

void TIBDBExtract::ProbeServerFeatures() {
  // Flags from an earlier run, perhaps against another server, must not survive: a missing feature
  // sends no row that could clear its flag.
  features_ = TFeatures();
  OpenMain(ProbeSQL());
  for (; !main_->Eof(); main_->Next()) {
    const int code = main_->FieldByName("TYP")->AsInteger();
    switch (code) {
      case 1: Objs().IBServerOptions().SetDBCharSet(Trim(main_->FieldByName("VAL1")->AsString())); break;
      case 2: features_.FieldPrecision = true; break;
      case 6: features_.RelationType = true; break;
      case 7: features_.GeneratorDescription = true; break;
      case 8: features_.RoleDescription = true; break;
      case 9: features_.RoleSystemFlag = true; break;
      case 10: features_.Roles = true; break;
      case 11: features_.UpdateRule = true; break;
      case 12: features_.DeleteRule = true; break;
      case 13: features_.ArgumentPrecision = true; break;
      case 14: features_.ParameterMechanism = true; break;
      case 15: features_.ParameterDefault = true; break;
      case 16: features_.ParameterCollation = true; break;
      case 17: features_.Firebird3 = true; break;
      default: break;
    }
  }
  main_->Close();
  main_->SQL()->Clear();
}

void TIBDBExtract::ExtractAllKinds() {
  ProbeServerFeatures();
  DbcProcessMessages();
  if (Cancelled()) return;
  using StepFn = void (TIBDBExtract::*)();
  // The order matters at the end: bodies are parsed after the kinds they may refer to. A kind
  // outside the object mask is not read but still counts as a step, so the progress reaches its
  // total.
  const struct {
    const char* Caption;
    int Kind;  // a TCmpObjType, or -1 for always
    StepFn Run;
  } steps[] = {
      {"Functions", coFunction, &TIBDBExtract::ExtractFunctions},
      {"Domains", coDomain, &TIBDBExtract::ExtractDomains},
      {"Tables", coTable, &TIBDBExtract::ExtractTables},
      {"Views", coView, &TIBDBExtract::ExtractViews},
      {"Generators", coGenerator, &TIBDBExtract::ExtractGenerators},
      {"Procedures", coProcedure, &TIBDBExtract::ExtractProcedures},
      {"Triggers", coTrigger, &TIBDBExtract::ExtractTriggers},
      {"Indexes", coIndex, &TIBDBExtract::ExtractIndices},
      {"Exceptions", coException, &TIBDBExtract::ExtractExceptions},
      {"Unique's", coUnique, &TIBDBExtract::ExtractUniques},
      {"Primary keys", coPrimaryKey, &TIBDBExtract::ExtractPrimaryKeys},
      {"Foreign keys", coForeignKey, &TIBDBExtract::ExtractForeignKeys},
      {"Checks", coCheck, &TIBDBExtract::ExtractChecks},
      {"Roles", coRole, &TIBDBExtract::ExtractRoles},
      {"Grants", coGrant, &TIBDBExtract::ExtractGrants},
      {"Parsing bodies", -1, &TIBDBExtract::ParseBodies},
  };
  for (const auto& step : steps) {
    DoStep(0, step.Caption, Step, kStepCount);
    if (step.Kind < 0 || GetObjectMask().Contains(static_cast<TCmpObjType>(step.Kind))) (this->*step.Run)();
    ++Step;
    DoProgressUpdate(Step, kStepCount);
    // Returns without an error of its own; ExtractDatabase tests the flag again and turns the
    // cancellation into a failure.
    if (Cancelled()) return;
  }
  DoStep(0, "Finished", Step, kStepCount);
}

// Under Firebird 3 only 0 or null marks a user's object, while the older form excludes just 1: a
// flag of 3 passes the older test and fails the newer. Null needs its own test because a
// comparison with null is never true. The brackets let the condition be joined with others.
std::string TIBDBExtract::UserObjects(const std::string& flagColumn) const {
  if (features_.Firebird3) return "(" + flagColumn + " = 0 or " + flagColumn + " is null)";
  return "(" + flagColumn + " <> 1 or " + flagColumn + " is null)";
}

std::string TIBDBExtract::VLMFilter(const std::string& line) const {
  // Gives an empty string when the option is off, so the result can be appended to a query without
  // a test.
  return Objs().IBServerOptions().IBCompareOptions().IgnoreVLMObjects ? line : "";
}

int TIBDBExtract::CountRows(const std::string& sql) {
  // The count serves progress display, so without a listener the query is spared. A result of 0
  // therefore does not prove that there are no rows.
  if (!OnStep) return 0;
  OpenMain(sql);
  const int count = main_->Eof() ? 0 : (*main_->Fields())[0].AsInteger();
  main_->Close();
  return count;
}

void TIBDBExtract::StepStart(int total, const std::string& caption) { DoStep(1, caption, 0, total); }

void TIBDBExtract::StepDone(int total, int n, const std::string& name) { DoStep(1, name, n, total); }

// Turns a stored type and its negative scale into NUMERIC or DECIMAL. DataType must already hold
// the plain type, because it is saved in StorageType before being replaced. Type 8 with sub type
// 1, precision 9 and scale -2 becomes dtNumeric with Precision 9 and Scale 2.
void TIBDBExtract::DecodeNumericType(int fieldType, int subType, bool precisionAvailable, TFldData& column, int scale,
                                     const Variant& precisionValue) const {
  const bool dialect3 = Objs().IBServerOptions().SupportsDialect3();
  const bool integerBased = fieldType == 7 || fieldType == 8 || fieldType == 27 || (dialect3 && fieldType == 16);
  // The most digits each type is given, used both as a cap on the stored precision and as the
  // precision when none was decoded. 0 means that the type has no such limit here.
  auto maximum = [](int type) {
    switch (type) {
      case 7: return 4;
      case 8: return 9;
      case 16: return 18;
      case 27: return 15;
      default: return 0;
    }
  };
  int precision = precisionValue.IsNull() || precisionValue.IsEmpty() ? 0 : precisionValue.AsInteger();
  if (precisionAvailable) {
    column.Precision = precision;
    if (integerBased && precision > 0) {
      // A stored precision above the type's limit is cut: 10 for type 8 becomes 9.
      precision = std::min(precision, maximum(fieldType));
      column.StorageType = column.DataType;
      if (subType == 1 || subType == 2) {
        column.DataType = subType == 1 ? dtNumeric : dtDecimal;
        column.Precision = precision;
        column.Scale = -scale;
        return;
      }
    }
  } else {
    column.Precision = 0;
  }
  // Reached when the precision and sub type did not settle the type. A scale of 0 or more leaves
  // the plain type. Type 8 with scale -2, sub type 0 and no precision becomes dtNumeric with
  // Precision 9 and Scale 2.
  if (scale >= 0) return;
  if (maximum(fieldType) != 0) column.Precision = maximum(fieldType);
  column.Scale = -scale;
  if (subType == 0) {
    column.StorageType = column.DataType;
    column.DataType = dtNumeric;
  }
}

std::string TIBDBExtract::RemoveBlockComments(const std::string& text) {
  std::string out;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      out += c;
      if (c == quote) {
        // A doubled quote stands for one quote inside the literal. In 'it''s' both are copied
        // together and the literal goes on; ending it at the first would misread what follows.
        if (i + 1 < text.size() && text[i + 1] == quote)
          out += text[++i];
        else
          quote = 0;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      // A comment that is never closed swallows the rest of the text.
      if (end == std::string::npos) break;
      // Stops on the closing slash; the loop's own increment then moves past it.
      i = end + 1;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Where the value of a stored default starts: after its word DEFAULT and
// its "=", each of which may stand on a line of its own or before a
// comment.
size_t DefaultValueStart(const std::string& text) {
  size_t at = 0;
  const auto skip = [&]() {
    for (;;) {
      while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
      if (text.compare(at, 2, "/*") != 0) return;
      const size_t end = text.find("*/", at + 2);
      at = end == std::string::npos ? text.size() : end + 2;
    }
  };
  skip();
  // Each lead is tried once and in this order, so "DEFAULT 5", "= 5" and "DEFAULT = 5" all end at
  // the 5. Case is ignored.
  for (const std::string lead : {"DEFAULT", "="}) {
    if (UpperCase(text.substr(at, lead.size())) != lead) continue;
    const size_t after = at + lead.size();
    // The end of the text counts as a blank, so a lone DEFAULT is still recognised. The cast
    // matters because std::isalnum is undefined for negative values.
    const unsigned char next = after < text.size() ? static_cast<unsigned char>(text[after]) : ' ';
    if (lead != "=" && (std::isalnum(next) || next == '_' || next == '$')) continue;  // a longer word
    at = after;
    skip();
  }
  return at;
}

}  // namespace

// Removes comments inside the value too, but only after the start is found. The text is trimmed
// first, just as in DefaultWord, so both functions cut at the same position.
std::string TIBDBExtract::StripDefaultSource(const std::string& text) {
  const std::string stored = Trim(text);
  return Trim(RemoveBlockComments(stored.substr(DefaultValueStart(stored))));
}

std::string TIBDBExtract::DefaultWord(const std::string& text) {
  const std::string stored = Trim(text);
  return stored.substr(0, DefaultValueStart(stored));
}

// Sets both halves from the same stored text, so that word and value stay a matching pair. An
// empty text empties both.
void TIBDBExtract::SetDefault(TFldData& field, const std::string& stored) {
  field.DefaultSource = StripDefaultSource(stored);
  field.DefaultWord = DefaultWord(stored);
}

// Every kind exists by now, so each body's links find their targets.
void TIBDBExtract::ParseBodies() {
  LogNextLine("Parsing bodies...");
  TObjs& objs = Objs();
  TIbExParser parser(&objs);
  parser.ServerOptions().Assign(objs.IBServerOptions());
  // The bodies are the server's own: a Firebird 3 database's use its words.
  if (objs.IBServerOptions().DatabaseOptions().ODSMajorVersion >= 12 || objs.UsesFirebird3Forms())
    parser.ServerOptions().SQLServerVersion = st_FireBird_3x;
  // Parser errors are passed on as they occur only if a handler is set; the parser's collected
  // messages are taken over at the end either way.
  if (OnErrorMessage) parser.OnError = [this](TCustomParser*, const std::string& text) { OnErrorMessage(this, text); };
  parser.ProgressEnabled = false;
  for (TObjList* list : {&objs.Procedures, &objs.Triggers, &objs.Views})
    for (int i = 0; i < list->Count(); ++i) parser.ParseBody(list->Objects(i));
  // Only an index with a body has anything to parse, and likewise only computed columns and CHECK
  // constraints with a body are parsed below.
  for (int i = 0; i < objs.Indices.Count(); ++i)
    if (!objs.Indices.Objects(i)->Body.empty()) parser.ParseBody(objs.Indices.Objects(i));
  for (int i = 0; i < objs.Tables.Count(); ++i)
    for (const auto& column : static_cast<TTblData*>(objs.Tables.Objects(i))->Columns)
      if (column->IsComputed()) parser.ParseBody(column.get());
  for (int i = 0; i < objs.Constraints.Count(); ++i) {
    auto* constraint = static_cast<TCtrData*>(objs.Constraints.Objects(i));
    if (constraint->ConstraintType == TCtrData::ctCheck && !constraint->Body.empty()) parser.ParseBody(constraint);
  }
  LogNextLine("Linking dependencies...");
  // Must follow the last ParseBody call, since it completes the work for all the bodies parsed so
  // far. The messages are copied afterwards, before the local parser is destroyed.
  parser.FinishParse();
  GetMessages().AddFrom(&parser.Messages());
}

}  // namespace quaver
