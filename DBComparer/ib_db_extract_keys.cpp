// The live reader's steps for what hangs off tables and for access:
// indices, exceptions, the four constraint kinds, roles and grants.
#include "DBComparer/catalogue_fields.h"
#include "DBComparer/dbc_engine.h"
#include "DBComparer/ib_db_extract.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"

namespace quaver {

namespace {

// Only the first character counts. An empty letter is turned into a space, so it falls to the
// default like any unknown one. The result is a bit value that ExtractGrants can join with others;
// a role membership's 'M' is not listed and gives 0.
uint8_t PrivilegeLetterToSet(const std::string& letter) {
  switch (letter.empty() ? ' ' : letter[0]) {
    case 'I': return TGntData::prInsert;
    case 'U': return TGntData::prUpdate;
    case 'D': return TGntData::prDelete;
    case 'S': return TGntData::prSelect;
    case 'X': return TGntData::prExecute;
    case 'R': return TGntData::prReferences;
    default: return 0;
  }
}

// RESTRICT is what the server stores for a key declared without a rule.
uint8_t RuleOf(const std::string& rule) {
  // The match is exact, so the caller passes trimmed text. Whatever is not listed, RESTRICT and an
  // empty rule included, ends as 0.
  if (rule == "CASCADE") return 2;
  if (rule == "SET DEFAULT") return 3;
  if (rule == "SET NULL") return 4;
  if (rule == "NO ACTION") return TCtrData::RuleNoAction;
  return 0;
}

}  // namespace

// The name is settled first because the index rule below compares against constraint.Name as it
// stands after the system-name rule.
void TIBDBExtract::SetConstraintNames(TCtrData& constraint, const std::string& name, const std::string& indexName,
                                      const Variant& indexType) const {
  constraint.SetName(name);
  // A server-made name such as INTEG_12 moves to SecondName and leaves Name empty, so an empty
  // Name marks a constraint that was declared without one.
  if (name.starts_with("INTEG_")) {
    constraint.SecondName = name;
    constraint.Name.clear();
  }
  // Server-made index names are not recorded, and the direction is then left alone too. Check
  // constraints pass an empty index name and leave here.
  if (indexName.empty() || indexName.starts_with("RDB$")) return;
  // The type can be Null, for instance when a left join finds no index row; Null or empty counts
  // as ascending, and any value other than 0 as descending.
  const bool descending = !indexType.IsNull() && !indexType.IsEmpty() && indexType.AsInteger() != 0;
  // An ascending index named like its constraint adds nothing and is skipped: PK_A on index PK_A
  // stores no index name, while the same pair descending stores both fields. After the INTEG_ rule
  // Name is empty, so an index name that reaches this test is stored.
  if (indexName != constraint.Name || descending) {
    constraint.IndexName = indexName;
    constraint.DescendingIndex = descending;
  }
}

// Firebird 3 keeps unique constraints of its own on the system tables.
std::string TIBDBExtract::OnUserRelations() const {
  // The condition begins with "and", so it has to follow an existing where condition in a query
  // that calls the constraint table C. Servers before Firebird 3 get an empty line instead.
  if (!features_.Firebird3) return "";
  return " and not exists (select * from rdb$relations SR where SR.rdb$relation_name = C.rdb$relation_name "
         "and SR.rdb$system_flag = 1) ";
}

// Walks the indices on main_ and, for each one, runs a second, parameterised query for its
// columns. The second query is built once and reopened per index, because main_ must stay open on
// its row meanwhile.
void TIBDBExtract::ExtractIndices() {
  LogNextLine("Extracting indices...");
  std::unique_ptr<TDBCQuery> segments = connection_->CreateQuery();
  segments->SQL()->SetText(QueryLines(
      {"select * from rdb$index_segments", "where rdb$index_name=:RDB$INDEX_NAME", "order by rdb$field_position"}));
  // Indices that carry a primary, unique or foreign key are left out here, since the constraint
  // steps read them along with their constraint.
  OpenMain(QueryLines({"Select I.* from RDB$Indices I ", "where Not Exists ",
                       "(select RC.Rdb$Constraint_Name from Rdb$Relation_Constraints RC ",
                       "where RC.Rdb$Index_Name=I.Rdb$Index_Name) ", "and I.rdb$index_name not like 'RDB$%' ",
                       VLMFilter(" and I.rdb$index_name not like 'VLM$%' "), "Order By I.rdb$index_name "}));
  for (; !main_->Eof(); main_->Next()) {
    auto owned = std::make_unique<TIdxData>(&Objs());
    TIdxData& index = *owned;
    index.SetName(TrimmedField(*main_, "RDB$INDEX_NAME"));
    index.Unique = FieldInt(*main_, "RDB$UNIQUE_FLAG") != 0;
    index.TableName = TrimmedField(*main_, "RDB$RELATION_NAME");
    index.SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    // The stored flag says inactive, so the test turns it round.
    index.Active = FieldInt(*main_, "RDB$INDEX_INACTIVE") == 0;
    index.Descending = FieldInt(*main_, "RDB$INDEX_TYPE") == 1;
    index.SetBody(TrimmedField(*main_, "RDB$EXPRESSION_SOURCE"));
    index.SegmentCount = FieldInt(*main_, "RDB$SEGMENT_COUNT");
    // Only the pointer moves, not the object, so the reference is still used below to add columns.
    // That relies on the structure keeping the object alive from here on.
    Objs().AddObject(std::move(owned));
    if (index.SegmentCount > 0) {
      // The name is bound as stored, with any padding. The constraint steps bind a trimmed name
      // instead; both find the rows because the server ignores trailing blanks when it compares.
      SetParam(*segments, "RDB$INDEX_NAME", Variant(RawField(*main_, "RDB$INDEX_NAME")));
      segments->Open();
      for (; !segments->Eof(); segments->Next()) index.AddColumn(TrimmedField(*segments, "RDB$FIELD_NAME"));
      // Closed after each index so that the next pass can bind another name and open it again.
      segments->Close();
    }
    FullLog("---" + index.Name);
    DbcProcessMessages();
    // Tested after the row is complete, so a cancelled read leaves no half-filled index. It breaks
    // rather than returns, so that main_ is still closed before another step uses it.
    if (Cancelled()) break;
  }
  main_->Close();
}

// A message has no character set: read as bytes, it arrives as stored over
// any connection, while the name and the description come in the
// connection's set, the update script's.
void TIBDBExtract::ExtractExceptions() {
  LogNextLine("Extracting exceptions...");
  // The cast column keeps its old name through the alias, because the loop reads it as
  // RDB$MESSAGE. A Null system flag counts as a user's object, as 0 does.
  OpenMain(QueryLines({"select rdb$exception_name, rdb$description,",
                       "cast(rdb$message as varchar(1021) character set octets) as rdb$message",
                       "from rdb$exceptions", "where (rdb$system_flag = 0 or rdb$system_flag is null)",
                       "order by rdb$exception_name"}));
  for (; !main_->Eof(); main_->Next()) {
    auto exception = std::make_unique<TExcData>(&Objs());
    exception->SetName(TrimmedField(*main_, "RDB$EXCEPTION_NAME"));
    // Taken raw, unlike the name, so blanks at the ends of a message are kept.
    exception->Message = RawField(*main_, "RDB$MESSAGE");
    exception->SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    // Logged before the move below, after which the pointer is empty and its name could not be
    // read.
    FullLog("---" + exception->Name);
    Objs().AddObject(std::move(exception));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

// Each constraint takes its columns from the segments of the index behind it. The left join keeps
// a constraint whose index row is not found; its index type then arrives as Null and counts as
// ascending.
void TIBDBExtract::ExtractUniques() {
  LogNextLine("Extracting unique constraints...");
  // The index name is bound: a quote in it would end the statement.
  std::unique_ptr<TDBCQuery> segments = connection_->CreateQuery();
  segments->SQL()->SetText(QueryLines(
      {"select * from Rdb$Index_Segments", "where Rdb$Index_Name=:INDEX_NAME", "Order By Rdb$Field_Position"}));
  OpenMain(QueryLines({"Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, C.Rdb$Index_Name, ", "I.Rdb$Index_Type ",
                       "from Rdb$Relation_Constraints C ",
                       "left Join rdb$indices I on I.Rdb$Index_Name = C.Rdb$Index_Name ",
                       "where C.Rdb$Constraint_Type = 'UNIQUE' ", OnUserRelations(),
                       VLMFilter(" and C.rdb$constraint_name not like 'VLM$%' "), "order by C.Rdb$Constraint_Name"}));
  for (; !main_->Eof(); main_->Next()) {
    auto owned = std::make_unique<TCtrData>(&Objs());
    TCtrData& unique = *owned;
    unique.SetConstraintType(TCtrData::ctUnique);
    const std::string indexName = TrimmedField(*main_, "RDB$INDEX_NAME");
    SetConstraintNames(unique, TrimmedField(*main_, "RDB$CONSTRAINT_NAME"), indexName,
                       FieldOf(*main_, "RDB$INDEX_TYPE").Value());
    unique.SetTableName(TrimmedField(*main_, "RDB$RELATION_NAME"));
    SetParam(*segments, "INDEX_NAME", Variant(indexName));
    segments->Open();
    // The query sorts by field position, so a key declared on (B, A) keeps B before A.
    for (; !segments->Eof(); segments->Next()) unique.Columns.Add(TrimmedField(*segments, "RDB$FIELD_NAME"));
    segments->Close();
    // The create text is asked for only once the names, the table and the columns are all in
    // place.
    FullLog(unique.GetCreateText());
    Objs().AddObject(std::move(owned));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

void TIBDBExtract::ExtractPrimaryKeys() {
  LogNextLine("Extracting primary keys...");
  // The count and the read share this text, so the total given to StepStart follows the same
  // filters as the rows the loop visits.
  const std::string from = QueryLines({"from Rdb$Relation_Constraints C",
                                       "Left Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name",
                                       "where C.Rdb$Constraint_Type='PRIMARY KEY'", OnUserRelations(),
                                       VLMFilter(" and C.rdb$constraint_name not like 'VLM$%' "),
                                       VLMFilter(" and C.rdb$Relation_Name not like 'VLM$%' ")});
  const int total = CountRows(QueryLines({"Select Count(*)", from}));
  StepStart(total, "Primary keys");
  std::unique_ptr<TDBCQuery> segments = connection_->CreateQuery();
  segments->SQL()->SetText(
      QueryLines({"Select * from Rdb$index_segments", "where rdb$index_name=:INDEX", "Order By rdb$field_position"}));
  OpenMain(QueryLines({"Select C.*, I.Rdb$Index_Type", from, "Order by C.rdb$relation_name"}));
  int n = 0;
  for (; !main_->Eof(); main_->Next()) {
    auto owned = std::make_unique<TCtrData>(&Objs());
    TCtrData& key = *owned;
    key.SetConstraintType(TCtrData::ctPrimaryKey);
    key.SetTableName(TrimmedField(*main_, "RDB$RELATION_NAME"));
    // The lookup goes to the structure, not the database, so the tables have to be read before
    // this step.
    TDbObj* table = Objs().FindTable(key.TableName);
    // The empty column name records a dependency on the table as a whole; the segment loop then
    // adds one for each key column. The key's address is registered before the key is stored,
    // which works because moving the owning pointer does not move the object.
    Objs().AddDepend(&key, table, "", -1, -1);
    const std::string indexName = TrimmedField(*main_, "RDB$INDEX_NAME");
    SetParam(*segments, "INDEX", Variant(indexName));
    segments->Open();
    for (; !segments->Eof(); segments->Next()) {
      const std::string column = TrimmedField(*segments, "RDB$FIELD_NAME");
      key.Columns.Add(column);
      Objs().AddDepend(&key, table, column, -1, -1);
    }
    segments->Close();
    SetConstraintNames(key, TrimmedField(*main_, "RDB$CONSTRAINT_NAME"), indexName,
                       FieldOf(*main_, "RDB$INDEX_TYPE").Value());
    Objs().AddObject(std::move(owned));
    // The counter is raised first, so the first key reports as 1. The total is 0 when nobody
    // listens to step progress.
    StepDone(total, ++n, key.GetFullName());
    FullLog("---" + key.GetCreateText());
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

// A foreign key is followed through its own index: that index names the index it refers to, whose
// segments give the referenced columns. With FK_A pointing to PK_B, the columns come from FK_A and
// the referenced columns from PK_B.
void TIBDBExtract::ExtractForeignKeys() {
  LogNextLine("Extracting foreign keys...");
  const std::string vlm = VLMFilter(" and C.rdb$constraint_name not like 'VLM$%' ");
  // Uses the same joins and conditions as the main query below, so both leave out a key that lacks
  // one of its index or reference rows. A change to one has to be made in the other.
  const int total = CountRows(QueryLines(
      {"Select Count(*)", "from Rdb$Relation_Constraints C, rdb$ref_constraints R, ", "rdb$indices I1, rdb$indices I2 ",
       "where C.Rdb$Constraint_Type='FOREIGN KEY' ", "and I1.Rdb$index_name = C.Rdb$index_name ",
       "and I2.Rdb$index_name=I1.Rdb$foreign_key ", "and R.rdb$constraint_name=C.rdb$constraint_name ", vlm}));
  StepStart(total, "Foreign keys");
  std::unique_ptr<TDBCQuery> own = connection_->CreateQuery();
  own->SQL()->SetText(
      QueryLines({"Select * from Rdb$index_segments", "where rdb$index_name = :INDEX_NAME", "Order By rdb$field_position"}));
  own->Prepare();
  std::unique_ptr<TDBCQuery> referenced = connection_->CreateQuery();
  // This query takes the key's own index name and finds the referenced index itself, which is why
  // the loop below can bind the same value to both queries.
  referenced->SQL()->SetText(QueryLines({"Select S.Rdb$field_name",
                                         "from rdb$indices I1, Rdb$indices I2, Rdb$index_segments S",
                                         "where I1.rdb$Index_name = :INDEX_NAME", "and I2.rdb$Index_name=I1.rdb$foreign_key",
                                         "and S.rdb$Index_name=I2.rdb$Index_name", "order by S.rdb$field_position"}));
  referenced->Prepare();
  // Both sides have a relation, an index and an index type, so the columns get FK_ and PK_ names
  // to be told apart. The rule columns are named only when the probe found them, as a column the
  // server does not have would fail the whole statement.
  OpenMain(std::string("Select C.rdb$constraint_name, C.rdb$constraint_type, C.rdb$relation_name FK_RELATION_NAME, "
                       "C.rdb$index_name FK_INDEX_NAME, ") +
           (features_.UpdateRule ? "R.rdb$UPDATE_RULE, " : "") + (features_.DeleteRule ? "R.rdb$DELETE_RULE, " : "") +
           "I2.rdb$relation_name PK_RELATION_NAME, I2.RDB$Index_Name PK_INDEX_NAME, I1.RDB$Index_Type FK_INDEX_TYPE, "
           "I2.RDB$Index_Type PK_INDEX_TYPE from Rdb$Relation_Constraints C, rdb$ref_constraints R, rdb$indices I1, "
           "rdb$indices I2 where C.Rdb$Constraint_Type='FOREIGN KEY' and I1.Rdb$index_name = C.Rdb$index_name and "
           "I2.Rdb$index_name=I1.Rdb$foreign_key and R.rdb$constraint_name=C.rdb$constraint_name " +
           vlm + "Order by C.rdb$relation_name, C.rdb$constraint_name ");
  int n = 0;
  for (; !main_->Eof(); main_->Next()) {
    auto owned = std::make_unique<TCtrData>(&Objs());
    TCtrData& key = *owned;
    key.SetConstraintType(TCtrData::ctForeignKey);
    key.SetTableName(TrimmedField(*main_, "FK_RELATION_NAME"));
    TDbObj* table = Objs().FindTable(key.TableName);
    Objs().AddDepend(&key, table, "", -1, -1);
    key.SetRefTableName(TrimmedField(*main_, "PK_RELATION_NAME"));
    TDbObj* refTable = Objs().FindTable(key.RefTableName);
    Objs().AddDepend(&key, refTable, "", -1, -1);
    const std::string indexName = TrimmedField(*main_, "FK_INDEX_NAME");
    SetConstraintNames(key, TrimmedField(*main_, "RDB$CONSTRAINT_NAME"), indexName,
                       FieldOf(*main_, "FK_INDEX_TYPE").Value());
    // One pass fills the key's own columns and ties them to its table, the other does the same for
    // the referenced side. Both lists come in field position order, so they pair up by place: (A,
    // B) against (X, Y) means A refers to X and B to Y.
    for (auto [query, columns, target] : {std::tuple{own.get(), &key.Columns, table},
                                          std::tuple{referenced.get(), &key.RefColumns, refTable}}) {
      SetParam(*query, "INDEX_NAME", Variant(indexName));
      query->Open();
      for (; !query->Eof(); query->Next()) {
        const std::string column = TrimmedField(*query, "RDB$FIELD_NAME");
        columns->Add(column);
        Objs().AddDepend(&key, target, column, -1, -1);
      }
      query->Close();
    }
    // Read only if the query selected it; otherwise the key keeps the rule it was created with.
    if (features_.UpdateRule) key.UpdateRule = RuleOf(TrimmedField(*main_, "RDB$UPDATE_RULE"));
    if (features_.DeleteRule) key.DeleteRule = RuleOf(TrimmedField(*main_, "RDB$DELETE_RULE"));
    StepDone(total, ++n, key.GetFullName());
    FullLog("---" + key.GetCreateText());
    Objs().AddObject(std::move(owned));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

// The server carries out a check through triggers, one for insert and one for update, with the
// same condition. Type 1 is before insert, so each check arrives once. The join also drops the NOT
// NULL rows of the same system table, whose trigger name column holds a field name.
void TIBDBExtract::ExtractChecks() {
  LogNextLine("Extracting check constraints...");
  OpenMain(QueryLines({"select C.Rdb$Constraint_Name, C.Rdb$Trigger_Name, ",
                       "T.Rdb$Trigger_Source, T.Rdb$Relation_Name ", "from Rdb$Check_Constraints C, ",
                       "Rdb$Triggers T ", "where T.Rdb$Trigger_Name = C.Rdb$Trigger_Name ",
                       "and T.Rdb$Trigger_Type = 1 ", "and T.Rdb$Trigger_Name like 'CHECK_%' ",
                       VLMFilter(" and C.rdb$constraint_name not like 'VLM$%' "),
                       VLMFilter(" and T.rdb$Relation_name not like 'VLM$%' "), "Order by C.Rdb$Constraint_Name "}));
  for (; !main_->Eof(); main_->Next()) {
    auto owned = std::make_unique<TCtrData>(&Objs());
    TCtrData& check = *owned;
    check.SetConstraintType(TCtrData::ctCheck);
    check.SetTableName(TrimmedField(*main_, "RDB$RELATION_NAME"));
    // The condition and the word come from the same stored source, which is passed untrimmed to
    // both functions.
    check.SetBody(CheckCondition(RawField(*main_, "RDB$TRIGGER_SOURCE")));
    check.CheckWord = CheckWord(RawField(*main_, "RDB$TRIGGER_SOURCE"));
    // A check has no index, so only the name rule applies: the empty index name ends the call
    // before the Null type is looked at.
    SetConstraintNames(check, TrimmedField(*main_, "RDB$CONSTRAINT_NAME"), "", Variant::Null());
    FullLog(check.GetCreateText());
    Objs().AddObject(std::move(owned));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

void TIBDBExtract::ExtractRoles() {
  // Without roles on the server there is no table to query, so the step ends before it logs or
  // opens anything.
  if (!features_.Roles) return;
  LogNextLine("Extracting roles...");
  // The flag is named only where the probe found the column; otherwise the where line is empty and
  // all roles are read.
  OpenMain(QueryLines({"Select R.* from RDB$Roles R",
                       features_.RoleSystemFlag ? "where (Rdb$System_Flag <> 1 or Rdb$System_Flag is Null)" : "",
                       "Order By R.Rdb$Role_Name"}));
  for (; !main_->Eof(); main_->Next()) {
    auto role = std::make_unique<TRolData>(&Objs());
    role->SetName(TrimmedField(*main_, "RDB$ROLE_NAME"));
    role->OwnerName = TrimmedField(*main_, "RDB$OWNER_NAME");
    if (features_.RoleDescription) role->SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    FullLog("--- " + role->Name);
    Objs().AddObject(std::move(role));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

// Takes the grant over. A null pointer is expected: ExtractGrants passes one at its first row and
// after an empty result. A grant without a grantee is dropped.
void TIBDBExtract::StoreGrant(std::unique_ptr<TGntData> grant) {
  if (!grant || grant->GranteeName.empty()) return;
  Objs().AddGrant(std::move(grant));
}

// Folds privilege rows, one per right and column, into grants. One grant is built at a time in
// current and stored when a row does not fit it, so rows are compared with the latest grant only.
void TIBDBExtract::ExtractGrants() {
  LogNextLine("Extracting grants...");
  const std::string vlm = VLMFilter(" and PRV.RDB$RELATION_NAME not like 'VLM$%' ");
  const bool fb3 = features_.Firebird3;
  // Firebird 3 gives system relations SQL$ security classes too, and has
  // grants on and to functions and packages that no script here holds.
  const std::string notToRoutines = fb3 ? "  and PRV.RDB$USER_TYPE not in (15, 18) " : "";
  // The three parts of the union must have the same columns, so they share one list. The grantor
  // is among them, so the same right given by two grantors stays two rows, which the folding below
  // absorbs.
  const std::string select = QueryLines({" SELECT PRV.RDB$USER, PRV.RDB$GRANTOR, PRV.RDB$PRIVILEGE,",
                                         " PRV.RDB$GRANT_OPTION, PRV.RDB$RELATION_NAME, PRV.RDB$FIELD_NAME,",
                                         " PRV.RDB$USER_TYPE, PRV.RDB$OBJECT_TYPE, Cast(0 as integer) SRT"});
  // The parts are role memberships of users, rights on relations, and the right to execute
  // procedures. The sort goes by position in the select list: 9 is SRT, which is 0 on every row,
  // then grantee, field name and grant option.
  OpenMain(QueryLines({
      select, " FROM RDB$USER_PRIVILEGES PRV", " WHERE ", "  PRV.RDB$OBJECT_TYPE = 13 AND ", "  PRV.RDB$USER_TYPE = 8 AND ",
      "  PRV.RDB$PRIVILEGE = 'M' ", vlm, " UNION",
      // Owner rows are skipped as for procedures: no script grants them.
      select, " FROM RDB$USER_PRIVILEGES PRV, RDB$RELATIONS REL", " WHERE",
      "  PRV.RDB$RELATION_NAME = REL.RDB$RELATION_NAME and", "  PRV.RDB$PRIVILEGE <> 'M' AND",
      "  REL.RDB$SECURITY_CLASS STARTING WITH 'SQL$' ", "  and REL.RDB$OWNER_NAME <> PRV.RDB$USER ",
      fb3 ? "  and (REL.RDB$SYSTEM_FLAG = 0 or REL.RDB$SYSTEM_FLAG is null) " : "", notToRoutines, vlm, " UNION",
      select, " FROM RDB$USER_PRIVILEGES PRV, RDB$PROCEDURES PRC", " WHERE", "  PRV.RDB$OBJECT_TYPE = 5 AND ",
      "  PRV.RDB$RELATION_NAME = PRC.RDB$PROCEDURE_NAME AND ", "  PRV.RDB$PRIVILEGE = 'X' AND ",
      "  PRC.RDB$OWNER_NAME <> PRV.RDB$USER ", fb3 ? "  and PRC.RDB$PACKAGE_NAME is null " : "", notToRoutines, vlm,
      " ORDER BY  9, 1, 6, 4"}));
  std::unique_ptr<TGntData> current;
  for (; !main_->Eof(); main_->Next()) {
    const std::string grantee = TrimmedField(*main_, "RDB$USER");
    const std::string object = TrimmedField(*main_, "RDB$RELATION_NAME");
    const uint8_t privileges = PrivilegeLetterToSet(TrimmedField(*main_, "RDB$PRIVILEGE"));
    const int granteeType = FieldInt(*main_, "RDB$USER_TYPE");
    const std::string field = TrimmedField(*main_, "RDB$FIELD_NAME");
    const bool grantOption = FieldInt(*main_, "RDB$GRANT_OPTION") != 0;
    // A different grant option starts a new grant, because the option belongs to the grant as a
    // whole and not to single rights in it.
    const bool same = current && current->GranteeName == grantee && current->ObjectName == object &&
                      current->GrantOption == grantOption;
    if (same && field.empty() && current->Columns.Count() == 0) {
      current->Privileges |= privileges;
    } else if (same && !field.empty() && privileges == current->Privileges) {
      // The same column can come again, for example from another grantor, and is listed once.
      if (current->Columns.IndexOf(field) < 0) current->Columns.Add(field);
    } else {
      // The finished grant is handed over before current is replaced.
      StoreGrant(std::move(current));
      current = std::make_unique<TGntData>(&Objs());
      current->GranteeName = grantee;
      current->ObjectName = object;
      current->GranteeType = granteeType;
      current->ObjectType = FieldInt(*main_, "RDB$OBJECT_TYPE");
      // The server files views as relations (0), as it does tables.
      if (current->ObjectType == 0 && Objs().FindView(object)) current->ObjectType = 1;
      current->GrantOption = grantOption;
      if (!field.empty()) current->Columns.Add(field);
      current->Privileges = privileges;
      // Grantee type 8 is a user and 13 a role; other types, such as a procedure or trigger that
      // holds rights, become object grants.
      current->GrantKind = granteeType == 8 ? coUserGrant : granteeType == 13 ? coRoleGrant : coObjGrant;
    }
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  // The loop stores a grant only when the next one starts, so the last is still pending here, also
  // after a cancel.
  StoreGrant(std::move(current));
  main_->Close();
  main_->SQL()->Clear();
  // Sorted only now, when the last grant is in.
  Objs().ResortGrants();
}

}  // namespace quaver
