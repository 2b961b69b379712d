// The run: server facts, the refilled name lists, the fixed order of the
// kinds and the dependency orderings of tables and views.
#include <algorithm>

#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/database.h"
#include "platform/fib/set_attachment.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Bytes of a short text; in characters it always fits a string as long.
const std::string ShortTextLength = "2000";

// The kinds written before the data, in an order that lets the script run
// top to bottom on an empty database.
constexpr TExtractObject DefinitionKinds[] = {eoUDFs,       eoDomains, eoGenerators, eoExceptions,
                                              eoProcedures, eoTables,  eoViews};
// Written after the data, so rows load without these constraints or triggers acting on them.
// Unique and primary keys come before foreign keys, which can only refer to columns that already
// have such a key.
constexpr TExtractObject ConstraintKinds[] = {eoChecks, eoUniques, eoPrimaryKeys, eoForeignKeys, eoIndices, eoTriggers};
constexpr TExtractObject DescriptionKinds[] = {eoDomains,   eoTables,     eoViews,      eoUDFs,
                                               eoProcedures, eoTriggers,  eoExceptions, eoGenerators,
                                               eoRoles,     eoTableFields, eoViewFields, eoProcedureParameters};

std::string StartingWith(const std::string& column, const std::string& prefix) {
  return "AND (NOT (" + column + " STARTING WITH '" + prefix + "'))";
}

// Moves, pass after pass, every needed name in front of the first name that
// needs it, until nothing moves; a pass for each name bounds a cycle.
void OrderByPairs(TStringList& list, const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (int pass = 0; pass <= list.Count(); ++pass) {
    bool moved = false;
    for (const auto& [dependent, needed] : pairs) {
      // Both positions are looked up anew for each pair, since an earlier move may have shifted
      // them.
      const int from = IndexOfExact(list, needed);
      const int to = IndexOfExact(list, dependent);
      // Skips pairs with a name outside the list and pairs already in order. For the list A, B, C
      // and the pair (A, C), from is 2 and to is 0, so C moves to the front: C, A, B.
      if (from < 0 || to < 0 || to > from) continue;
      list.Move(from, to);
      moved = true;
    }
    if (!moved) return;
  }
}

}  // namespace

// Over UTF8 the server cuts the catalogue's texts (see StoredTextSet): the
// catalogue is read over an attachment of the run's own that hands them
// over whole, the table data over the database's in the script's set, each
// in a snapshot of its own. Where no second attachment can be made, or none
// is needed, both are read in one snapshot.
void TpFIBExtract::StartReading() {
  catalogue_ = std::make_unique<TSetAttachment>(*database_, StoredTextSet(ConnectionCharacterSet(*database_)));
  TpFIBDatabase& catalogue = catalogue_->DatabaseOrObject();
  transaction_.SetDefaultDatabase(&catalogue);
  query_.SetDatabase(&catalogue);
  // The same address means there is no second attachment: dataQuery_ then shares transaction_, and
  // dataTransaction_ is not started.
  const bool apart = &catalogue != database_;
  dataQuery_.SetTransaction(apart ? &dataTransaction_ : &transaction_);
  transaction_.StartTransaction();
  if (apart) dataTransaction_.StartTransaction();
}

// Points transaction_ and query_ back at database_ before the attachment is released; in the other
// order both could be left holding a dead pointer.
void TpFIBExtract::EndReading() {
  transaction_.SetDefaultDatabase(database_);
  query_.SetDatabase(database_);
  catalogue_.reset();
}

// Returns true with the first row already current, which is why the loops use a row before they
// call Next. On true the caller has to close query_; an empty result is closed here. query_ is
// shared, so a call inside a loop over it would replace the rows being read.
bool TpFIBExtract::OpenQuery(const std::string& sql) {
  query_.SetSQL(sql);
  query_.ExecQuery();
  if (!query_.Eof()) return true;
  query_.Close();
  return false;
}

std::string TpFIBExtract::FieldText(int index) const { return query_.Fields(index).AsString(); }

// Forms a pair with ShortText that splits texts at 2000 bytes when HasLegacyFlag is set: a text of
// 1500 bytes leaves this column null and fills the short one, one of 2500 bytes does the reverse.
// Exactly 2000 counts as short.
std::string TpFIBExtract::LongText(const std::string& column) const {
  if (!HasLegacyFlag) return column;
  return "iif(octet_length(" + column + ") <= " + ShortTextLength + ", null, " + column + ")";
}

// Starts with a comma so that it can be appended straight to LongText, and is empty without
// HasLegacyFlag, where the query then has one column fewer.
std::string TpFIBExtract::ShortText(const std::string& column) const {
  if (!HasLegacyFlag) return "";
  // Where the connection takes the stored text as it is, it comes as bytes:
  // the server's conversion of each value costs more than the reading.
  const bool asStored = ScriptCharset == "UTF8" || ScriptCharset == "UNICODE_FSS" || ScriptCharset == "NONE";
  return ", iif(octet_length(" + column + ") <= " + ShortTextLength + ", cast(" + column + " as varchar(" +
         ShortTextLength + ")" + (asStored ? " character set octets" : "") + "), null)";
}

// Without HasLegacyFlag the query has no short column, so the flag is tested before shortIndex is
// used. With it, a text is null only if both columns are.
bool TpFIBExtract::SourceIsNull(int index, int shortIndex) const {
  return FieldIsNull(index) && (!HasLegacyFlag || FieldIsNull(shortIndex));
}

std::string TpFIBExtract::SourceText(int index, int shortIndex) const {
  return HasLegacyFlag && !FieldIsNull(shortIndex) ? FieldText(shortIndex) : FieldText(index);
}

bool TpFIBExtract::FieldIsNull(int index) const { return query_.Fields(index).IsNull(); }

int32_t TpFIBExtract::FieldInt(int index) const {
  return FieldIsNull(index) ? 0 : query_.Fields(index).AsInteger();
}

// Finds out what the server offers by looking for columns in the catalogue, all in one UNION ALL
// query. The flags are cleared first, as an absent column returns no row that could reset its
// flag. It has to run before LongText, ShortText or AllObjectsQuery, which build their SQL from
// HasLegacyFlag.
void TpFIBExtract::ProbeServer() {
  DatabaseCharset.clear();
  ScriptCharset = UpperCase(Trim(database_->DBParams.Values("lc_ctype")));
  if (ScriptCharset.empty()) ScriptCharset = UpperCase(Trim(database_->DBParams.Values("isc_dpb_lc_ctype")));
  if (ScriptCharset.empty()) ScriptCharset = "NONE";
  HasFieldPrecision = HasParameterMechanism = HasUdfArgumentPrecision = HasLegacyFlag = false;
  struct TProbe {
    // Comes back as the first column of the row and selects the case in the switch below: a row
    // with 12 means RDB$FUNCTIONS has RDB$LEGACY_FLAG.
    int Tag;
    const char* Relation;
    const char* Field;
  };
  static constexpr TProbe probes[] = {
      {2, "RDB$FIELDS", "RDB$FIELD_PRECISION"},
      {6, "RDB$RELATIONS", "RDB$RELATION_TYPE"},
      {8, "RDB$GENERATORS", "RDB$DESCRIPTION"},
      {9, "RDB$ROLES", "RDB$DESCRIPTION"},
      {10, "RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_MECHANISM"},
      {11, "RDB$FUNCTION_ARGUMENTS", "RDB$FIELD_PRECISION"},
      {12, "RDB$FUNCTIONS", "RDB$LEGACY_FLAG"},
  };
  std::string sql =
      "SELECT 1, C.RDB$CHARACTER_SET_NAME FROM RDB$DATABASE D\r\n"
      "LEFT JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_NAME = D.RDB$CHARACTER_SET_NAME";
  for (const TProbe& probe : probes)
    sql += "\r\nUNION ALL SELECT " + std::to_string(probe.Tag) +
           ", RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME = '" + probe.Relation +
           "') AND (RDB$FIELD_NAME = '" + probe.Field + "')";
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    switch (FieldInt(0)) {
      case 1: DatabaseCharset = Trim(FieldText(1)); break;
      case 2: HasFieldPrecision = true; break;
      case 10: HasParameterMechanism = true; break;
      case 11: HasUdfArgumentPrecision = true; break;
      case 12: HasLegacyFlag = true; break;
      default: break;
    }
  }
  query_.Close();
}

void TpFIBExtract::ProbeRelationType() {
  HasRelationType = OpenQuery(
      "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS\r\n"
      "WHERE (RDB$RELATION_NAME = 'RDB$RELATIONS') and (RDB$FIELD_NAME = 'RDB$RELATION_TYPE')");
  query_.Close();
}

void TpFIBExtract::ProbeRoles() {
  HasRolesTable = OpenQuery("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = " +
                            QuotedStr("RDB$ROLES"));
  query_.Close();
}

// The calls run in script order, so moving one moves its statements. The name lists are filled
// before the kinds are written, because ExtractKind passes over a kind whose list is empty.
void TpFIBExtract::ExtractObjects(int /*mode: the file target is the only one*/) {
  computedFieldLines_.Clear();
  query_.SetSQL("");
  ProbeRoles();
  FillAllLists();
  ExtractLeftOutKinds();
  for (TExtractObject kind : DefinitionKinds) {
    // A domain can name a collation, so the database's own ones have to exist first.
    if (kind == eoDomains) ExtractCollations();
    ExtractKind(kind);
  }
  WriteComputedFieldLines();
  if (HasOption(eopExtractData)) ExtractKind(eoData);
  // With SeparateFiles set, what follows the data goes to another script file.
  if (SeparateFiles) OpenScriptFile("_vlm$finish_.sql");
  for (TExtractObject kind : ConstraintKinds)
    if (kind != eoIndices || HasOption(eopExtractIndices)) ExtractKind(kind);
  // Views may select from procedures and procedure bodies may use tables, so the headers went out
  // with the definitions and the bodies wait until here.
  ExtractProcedureBodies();
  ExtractKind(eoRoles);
  ExtractDatabaseTriggers();
  if (HasOption(eopExtractDescriptions)) {
    ExtractCollationDescriptions();
    for (TExtractObject kind : DescriptionKinds) ExtractDescriptions(kind);
  }
  // The descriptions may be UPDATE statements, which are data changes and take a commit to become
  // permanent.
  if (HasOption(eopDescAsUpdate) && !VCSFiles) WriteScript("COMMIT WORK;\r\n\r\n");
  ExtractPrivileges();
}

// Kinds from eoPrimaryKeys (10) on work through Tables; those below use their own list. An empty
// list means no writer and no events.
void TpFIBExtract::ExtractKind(TExtractObject kind) {
  TStringList& list = kind >= eoPrimaryKeys ? Tables : *ListOf(kind);
  if (list.Count() == 0) return;
  // The data list keeps the order it has. The constraint kinds sort Tables again, so a dependency
  // order given to it earlier does not last beyond this point.
  if (kind != eoData) list.Sort();
  if (OnBeforeExtractObjects) OnBeforeExtractObjects(kind, "");
  // An earlier step may have left the shared query_ open; the writer starts with it closed.
  if (query_.Open()) query_.Close();
  RunWriter(kind);
  if (OnAfterExtractObjects) OnAfterExtractObjects(kind, "");
}

void TpFIBExtract::RunWriter(TExtractObject kind) {
  switch (kind) {
    case eoDomains: ExtractDomains(); break;
    case eoTables: ExtractTables(); break;
    case eoViews: ExtractViews(); break;
    case eoProcedures: ExtractProcedureHeaders(); break;
    case eoTriggers: ExtractTriggers(); break;
    case eoGenerators: ExtractGenerators(); break;
    case eoExceptions: ExtractExceptions(); break;
    case eoUDFs: ExtractUDFs(); break;
    case eoRoles: ExtractRoles(); break;
    case eoData: ExtractData(); break;
    case eoIndices: ExtractIndices(); break;
    case eoPrimaryKeys:
    case eoForeignKeys:
    case eoChecks:
    case eoUniques: ExtractConstraints(kind); break;
    default: break;
  }
}

void TpFIBExtract::WriteComputedFieldLines() {
  if (!HasOption(eopCreateComputedFieldsSeparately) || computedFieldLines_.Count() == 0) return;
  std::string text = "\r\n\r\n";
  for (const std::string& line : computedFieldLines_) text += line + "\r\n";
  WriteScript(text + "\r\n\r\n");
}

// The name has to be the first selected column, which is the one FillList reads. An optional
// condition brings its own line break and keyword, so it can drop out without touching the rest.
std::string TpFIBExtract::AllObjectsQuery(TExtractObject kind) const {
  const std::string tmpRelation = ExcludeTMP ? "\r\n" + StartingWith("RDB$RELATION_NAME", "TMP$") : "";
  const std::string vlmRelation = ExcludeVLM ? "\r\n" + StartingWith("RDB$RELATION_NAME", "VLM$") : "";
  // Firebird 3 marks its own domains, roles and identity generators with a
  // system flag, and keeps stored functions and packaged routines beside the
  // legacy objects.
  const std::string userObject = "((RDB$SYSTEM_FLAG IS NULL) OR (RDB$SYSTEM_FLAG = 0))";
  switch (kind) {
    case eoDomains:
      return "SELECT RDB$FIELD_NAME FROM RDB$FIELDS\r\nWHERE (NOT (RDB$FIELD_NAME STARTING WITH 'RDB$'))" +
             (HasLegacyFlag ? "\r\nAND " + userObject : "") +
             (ExcludeTMP ? "\r\n" + StartingWith("RDB$FIELD_NAME", "TMP$") : "") + "\r\nORDER BY RDB$FIELD_NAME";
    case eoTables:
    case eoData:
      return "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS\r\nWHERE (RDB$VIEW_BLR IS NULL) AND (RDB$SYSTEM_FLAG = 0)" +
             tmpRelation + vlmRelation + "\r\nORDER BY RDB$RELATION_NAME";
    case eoViews:
      return "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS\r\nWHERE (RDB$VIEW_BLR IS NOT NULL) AND (RDB$SYSTEM_FLAG = 0)" +
             tmpRelation + vlmRelation + "\r\nORDER BY RDB$RELATION_NAME";
    case eoTriggers:
      // The outer join with the null test drops triggers that belong to a constraint; the server
      // creates those with the constraint itself.
      return "SELECT T.RDB$TRIGGER_NAME FROM RDB$TRIGGERS T\r\n"
             "LEFT JOIN RDB$CHECK_CONSTRAINTS C ON C.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME\r\n"
             "WHERE ((T.RDB$SYSTEM_FLAG IS NULL) OR (T.RDB$SYSTEM_FLAG = 0)) AND (C.RDB$TRIGGER_NAME IS NULL)" +
             (ExcludeVLM ? "\r\n" + StartingWith("T.RDB$TRIGGER_NAME", "VLM$") : "") +
             "\r\nORDER BY T.RDB$TRIGGER_NAME";
    case eoProcedures:
      // WHERE (1 = 1) gives the optional AND conditions something to attach to.
      return "SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES\r\nWHERE (1 = 1)" +
             (HasLegacyFlag ? std::string("\r\nAND (RDB$PACKAGE_NAME IS NULL)") : "") +
             (ExcludeVLM ? "\r\n" + StartingWith("RDB$PROCEDURE_NAME", "VLM$") : "") +
             "\r\nORDER BY RDB$PROCEDURE_NAME";
    case eoGenerators:
      // The VLM$ condition holds for both branches of the flag test.
      return "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS\r\nWHERE " +
             (HasLegacyFlag ? userObject : "((RDB$SYSTEM_FLAG IS NULL) OR (RDB$SYSTEM_FLAG <> 1))") +
             (ExcludeVLM ? "\r\n" + StartingWith("RDB$GENERATOR_NAME", "VLM$") : "") +
             "\r\nORDER BY RDB$GENERATOR_NAME";
    case eoExceptions: return "SELECT RDB$EXCEPTION_NAME FROM RDB$EXCEPTIONS\r\nORDER BY RDB$EXCEPTION_NAME";
    case eoUDFs:
      return "SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS" +
             (HasLegacyFlag ? std::string("\r\nWHERE (RDB$LEGACY_FLAG = 1) AND (RDB$PACKAGE_NAME IS NULL)") : "") +
             "\r\nORDER BY RDB$FUNCTION_NAME";
    case eoRoles:
      return "SELECT RDB$ROLE_NAME FROM RDB$ROLES" + (HasLegacyFlag ? "\r\nWHERE " + userObject : "") +
             "\r\nORDER BY RDB$ROLE_NAME";
    default: return "";
  }
}

void TpFIBExtract::FillList(TStringList& list, const std::string& sql) {
  list.Clear();
  for (bool row = OpenQuery(sql); row; row = query_.Next()) list.Add(Trim(FieldText(0)));
  query_.Close();
}

// Only kinds flagged in ExtractAll are read; the others keep the names already in their lists.
void TpFIBExtract::FillAllLists() {
  constexpr TExtractObject order[] = {eoDomains, eoTables,     eoViews, eoTriggers, eoProcedures,
                                      eoGenerators, eoExceptions, eoUDFs, eoRoles,    eoData};
  for (TExtractObject kind : order)
    if (ExtractAll[kind]) FillList(*ListOf(kind), AllObjectsQuery(kind));
}

// The first column must be the dependent and the second the needed name, as OrderByPairs takes
// them.
TpFIBExtract::TNamePairs TpFIBExtract::ReadPairs(const std::string& sql) {
  TNamePairs pairs;
  for (bool row = OpenQuery(sql); row; row = query_.Next())
    pairs.emplace_back(Trim(FieldText(0)), Trim(FieldText(1)));
  query_.Close();
  return pairs;
}

// objectSources_ owns the sources under the address of the list, while the list holds bare
// pointers to them. Call it once the names are final: a name added later has no source.
void TpFIBExtract::AttachObjectSources(TStringList& list) {
  auto& sources = objectSources_[&list];
  sources.clear();
  for (int i = 0; i < list.Count(); ++i) {
    // A unique_ptr for each source keeps its address fixed when the vector grows, so the pointers
    // given to the list stay valid.
    sources.push_back(std::make_unique<TObjectSource>());
    list.SetObjects(i, sources.back().get());
  }
}

// The pointers are taken out of the list before their targets are destroyed.
void TpFIBExtract::FreeObjectSources(TStringList& list) {
  for (int i = 0; i < list.Count(); ++i) list.SetObjects(i, nullptr);
  objectSources_.erase(&list);
}

// Reads which tables have a column whose source depends on another relation, and puts that
// relation first if it is in the list. The last condition leaves out a table that depends on
// itself. With fewer than two names the query is skipped, but the sources are attached all the
// same.
void TpFIBExtract::SortTablesByDependencies() {
  if (Tables.Count() > 1)
    OrderByPairs(Tables, ReadPairs("select DISTINCT f.rdb$relation_name, d.RDB$DEPENDED_ON_NAME\r\n"
                                   "from RDB$DEPENDENCIES d\r\n"
                                   "left join RDB$RELATION_FIELDS f on d.rdb$dependent_name = f.rdb$field_source\r\n"
                                   "where (d.rdb$dependent_type = 3) and (d.rdb$depended_on_name <> f.rdb$relation_name)"));
  AttachObjectSources(Tables);
}

// Joins two kinds of need: a view that depends on another view directly, and one with a column
// whose source does. UNION drops pairs found by both.
void TpFIBExtract::SortViewsByDependencies() {
  if (Views.Count() > 1)
    OrderByPairs(Views, ReadPairs("select distinct d1.rdb$dependent_name, v1.rdb$view_name\r\n"
                                  "from RDB$DEPENDENCIES d1, RDB$VIEW_RELATIONS v1\r\n"
                                  "where (d1.rdb$dependent_type = 1) and (d1.rdb$depended_on_name = v1.rdb$view_name)\r\n"
                                  "union\r\n"
                                  "select distinct f2.rdb$relation_name, d2.rdb$depended_on_name\r\n"
                                  "from RDB$DEPENDENCIES d2, RDB$RELATION_FIELDS f2, RDB$VIEW_RELATIONS vv\r\n"
                                  "where (d2.rdb$dependent_type = 3) and (d2.rdb$dependent_name = f2.rdb$field_source)\r\n"
                                  "and (vv.rdb$view_name = d2.rdb$depended_on_name)"));
  AttachObjectSources(Views);
}

}  // namespace quaver
