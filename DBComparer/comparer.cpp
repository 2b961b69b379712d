/*
 * Compares a master and a target database structure and writes the statements that bring the
 * target in line with the master. Compare() pairs the objects of both sides, lets each side store
 * its texts, gives both the same statement list and then runs a fixed table of steps, each open or
 * closed by database type and chosen object kinds. Objects a side could not read are collected
 * before the steps, and a filter on the list refuses statements that touch them. The base class
 * keeps borrowed pointers to the structures and an assigned list, cleared through free
 * notifications.
 */
#include "DBComparer/comparer.h"

#include "DBComparer/comment_text.h"
#include "DBComparer/extract.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/quote_identifier.h"
#include "DBComparer/sql_exec.h"
#include "DBComparer/stored_text.h"
#include "engine/password_mask.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

// Listeners are told first, while the owned list still exists; only then is it freed.
TCustomDBComparer::~TCustomDBComparer() {
  NotifyFree();
  OwnSQLExec.reset();
}

// DatabaseType follows the structure set last that has an extractor; one without an extractor, or
// null, leaves it as it was.
void TCustomDBComparer::SetStructure(TCustomDBStructure*& slot, TCustomDBStructure* value, uint8_t role) {
  if (slot && slot != value) {
    slot->Objs().PeerObjs = nullptr;
    // Tested before the slot changes: when one structure fills both slots, the other slot still
    // needs its free notice, so the notice is given up only if the slots differ.
    if (master_ != target_) RemoveFreeNotification(slot);
  }
  slot = value;
  if (value) {
    FreeNotification(value);
    if (value->Extractor) {
      value->Extractor->ShowFullLog = showFullLog_;
      DatabaseType = value->Extractor->DatabaseType;
    }
    value->Objs().SetRole(role);
  }
  LinkPair();
}

void TCustomDBComparer::SetDBStructureMaster(TCustomDBStructure* value) { SetStructure(master_, value, 1); }

void TCustomDBComparer::SetDBStructureTarget(TCustomDBStructure* value) { SetStructure(target_, value, 2); }

// Runs after each assignment and does nothing until both sides are present, so master and target
// can be set in either order.
void TCustomDBComparer::LinkPair() {
  if (!master_ || !target_) return;
  master_->Objs().SetRole(1);
  target_->Objs().SetRole(2);
  master_->Objs().PeerObjs = &target_->Objs();
  target_->Objs().PeerObjs = &master_->Objs();
}

// The value is kept as well as passed on, so that SetStructure() can hand it to a structure
// assigned later.
void TCustomDBComparer::SetShowFullLog(bool value) {
  showFullLog_ = value;
  for (TCustomDBStructure* structure : {master_, target_})
    if (structure && structure->Extractor) structure->Extractor->ShowFullLog = value;
}

// An assigned list wins over the owned one. The result is null while neither exists, which tells
// Compare() to make one.
TCustomSQLExec* TCustomDBComparer::SQLExec() const { return sqlExec_ ? sqlExec_ : OwnSQLExec.get(); }

void TCustomDBComparer::SetSQLExec(TCustomSQLExec* value) {
  if (sqlExec_) RemoveFreeNotification(sqlExec_);
  // The owned list is dropped only for a different, non-null one. Null keeps it, so SQLExec()
  // falls back to it, and passing the owned list itself must not free the object about to be
  // stored.
  if (OwnSQLExec && value && value != OwnSQLExec.get()) OwnSQLExec.reset();
  sqlExec_ = value;
  if (value) FreeNotification(value);
}

// Null while no master is assigned. Compare() tests both structures before it starts, and the
// steps and helpers it calls dereference the result without a test of their own.
TObjs* TCustomDBComparer::MasterObjs() const { return master_ ? &master_->Objs() : nullptr; }

TObjs* TCustomDBComparer::TargetObjs() const { return target_ ? &target_->Objs() : nullptr; }

std::string TCustomDBComparer::QuoteIdentifier(const std::string& name) {
  return DbcQuoteIdentifier(name, DatabaseType, ibServerOptions_.SQLServerVersion, ibServerOptions_.SQLDialect,
                            UsesFirebird3Forms());
}

void TCustomDBComparer::DoLogNextLine(const std::string& text) {
  if (OnLogNextLine) OnLogNextLine(this, MaskPasswordLiterals(text));
}

void TCustomDBComparer::DoErrorMessage(const std::string& text) {
  const std::string shown = MaskPasswordLiterals(text);
  // Without a handler an error is still shown, unlike a log line, which is then dropped.
  if (OnErrorMessage)
    OnErrorMessage(this, shown);
  else
    DbcShowMessage(shown);
}

void TCustomDBComparer::ExtractAndCompare() {
  if (Extract()) Compare();
}

// Only forgets pointers and frees nothing. The tests are not chained with else because one
// component can fill several places, such as one structure set as both master and target.
void TCustomDBComparer::Notification(TComponent* component, TOperation operation) {
  if (operation != TOperation::opRemove) return;
  if (component == master_) master_ = nullptr;
  if (component == target_) target_ = nullptr;
  if (component == sqlExec_) sqlExec_ = nullptr;
  if (component == ExtractorMaster) ExtractorMaster = nullptr;
  if (component == ExtractorTarget) ExtractorTarget = nullptr;
}

// Called here as well as in the base destructor: once that one runs, the TDBComparer part is gone
// and virtual calls no longer reach its overrides.
TDBComparer::~TDBComparer() { NotifyFree(); }

namespace {

// One bit for each kind, so that a gate can name several kinds at once. A kind must be below 32
// for the shift to be defined.
constexpr uint32_t Bit(TCmpObjType t) { return 1u << t; }
constexpr uint32_t kConstraintKinds = Bit(coPrimaryKey) | Bit(coForeignKey) | Bit(coUnique) | Bit(coCheck);
constexpr uint32_t kGrantKinds = Bit(coGrant) | Bit(coRoleGrant) | Bit(coUserGrant);

}  // namespace

// The order of the steps, top to bottom. A row without a step belongs to a
// kind whose file adds it, or to another database type.
const std::vector<TDBComparer::TCompareStep>& TDBComparer::CompareSteps() {
  // Each row holds number, name, gate, database type, method and whether exceptions are reported.
  // Gate 0 opens a step whatever kinds are chosen, and dbAbstract opens it for every database
  // type. CreateViews stands twice, as steps 23 and 33; only the first pass reports its exceptions
  // and lets the run go on.
  static const std::vector<TCompareStep> steps = {
      {1, "PrecompareTables", 0, dbAbstract, &TDBComparer::PrecompareTables, false},
      {2, "WriteScriptHeader", 0, dbAbstract, &TDBComparer::WriteScriptHeader, false},
      {3, "CompareDatabaseCharset", 0, dbAbstract, &TDBComparer::CompareDatabaseCharset, false},
      {4, "CreateSchemas, AlterSchemas", 0, dbAbstract, nullptr, false},
      {5, "PostgreSQL steps, MSSQL rules and defaults", 0, dbPostgreSQL, nullptr, false},
      {6, "CompareConstraintsDrop", kConstraintKinds | Bit(coCtrDefault), dbAbstract, &TDBComparer::CompareConstraintsDrop, false},
      {7, "CreateDomains", Bit(coDomain), dbAbstract, &TDBComparer::CreateDomains, false},
      {8, "DeclareFunctions", Bit(coFunction), dbAbstract, &TDBComparer::DeclareFunctions, false},
      {9, "EmptyViewTriggerBodies", Bit(coTrigger), dbAbstract, &TDBComparer::EmptyViewTriggerBodies, false},
      {10, "DropProcedures", Bit(coProcedure), dbAbstract, &TDBComparer::DropProcedures, false},
      {11, "DropTriggers", Bit(coTrigger), dbAbstract, &TDBComparer::DropTriggers, false},
      {12, "CompareIndicesDrop", Bit(coIndex), dbAbstract, &TDBComparer::CompareIndicesDrop, false},
      {13, "DropViews", Bit(coView), dbAbstract, &TDBComparer::DropViews, false},
      {14, "AlterFunctions", Bit(coFunction), dbAbstract, &TDBComparer::AlterFunctions, false},
      {15, "DropExceptions", Bit(coException), dbAbstract, &TDBComparer::DropExceptions, false},
      {16, "DropFunctions", Bit(coFunction), dbAbstract, &TDBComparer::DropFunctions, false},
      {17, "AlterDomains", Bit(coDomain), dbAbstract, &TDBComparer::AlterDomains, false},
      {18, "CreateTables", Bit(coTable), dbAbstract, &TDBComparer::CreateTables, false},
      {19, "AddMissingColumns, AlterTables", Bit(coTable), dbAbstract, &TDBComparer::AddMissingColumnsAndAlterTables, false},
      {20, "DropColumnsAndTables", Bit(coTable), dbAbstract, &TDBComparer::DropColumnsAndTables, false},
      {21, "CreateProcedures", Bit(coProcedure), dbAbstract, &TDBComparer::CreateProcedures, false},
      {22, "DropDomains", Bit(coDomain), dbAbstract, &TDBComparer::DropDomains, false},
      {23, "CreateViews (first pass)", Bit(coView), dbAbstract, &TDBComparer::CreateViews, true},
      {24, "AlterViews", Bit(coView), dbAbstract, &TDBComparer::AlterViews, false},
      {25, "CompareIndicesCreate", Bit(coIndex), dbAbstract, &TDBComparer::CompareIndicesCreate, false},
      {26, "CompareIndicesAlter", Bit(coIndex), dbAbstract, &TDBComparer::CompareIndicesAlter, false},
      {27, "CreateGenerators", Bit(coGenerator), dbAbstract, &TDBComparer::CreateGenerators, false},
      {28, "CreateExceptions", Bit(coException), dbAbstract, &TDBComparer::CreateExceptions, false},
      {29, "AlterExceptions", Bit(coException), dbAbstract, &TDBComparer::AlterExceptions, false},
      {30, "CompareConstraintsCreate (types but 5)", kConstraintKinds, dbAbstract,
       &TDBComparer::CreateAllButDefaultConstraints, false},
      {31, "AlterProcedures (first run), CompareConstraintsCreate (type 5)", Bit(coProcedure), dbAbstract,
       &TDBComparer::AlterProceduresAndCreateDefaults, false},
      {32, "CreateTriggers", Bit(coTrigger), dbAbstract, &TDBComparer::CreateTriggers, false},
      {33, "CreateViews (second pass)", Bit(coView), dbAbstract, &TDBComparer::CreateViews, false},
      {34, "AlterTriggers", Bit(coTrigger), dbAbstract, &TDBComparer::AlterTriggers, false},
      {35, "AlterGenerators, DropGenerators", Bit(coGenerator), dbAbstract, &TDBComparer::AlterAndDropGenerators,
       false},
      {36, "AlterProcedures (second run)", Bit(coProcedure), dbAbstract, &TDBComparer::AlterProcedures, false},
      {37, "MSSQL defaults and rules, Oracle packages", 0, dbMSSQL, nullptr, false},
      {38, "UpdateColumnPositions", Bit(coTable), dbAbstract, &TDBComparer::UpdateColumnPositions, false},
      {39, "publications", Bit(coTable), dbAbstract, nullptr, false},
      {40, "CreateRoles, UpdateRoleDescriptions", Bit(coRole), dbAbstract,
       &TDBComparer::CreateRolesAndDescriptions, false},
      {41, "PostgreSQL drops", 0, dbPostgreSQL, nullptr, false},
      {42, "events", 0, dbAbstract, nullptr, false},
      {43, "DropSchemas", 0, dbAbstract, nullptr, false},
      {44, "DropGrants, AddGrants", kGrantKinds, dbAbstract, &TDBComparer::DropAndAddGrants, false},
      {45, "DropUsersAndRoles", Bit(coRole), dbAbstract, &TDBComparer::DropUsersAndRoles, false},
  };
  return steps;
}

// Both conditions must hold, but one chosen kind of a gate is enough. With only coCheck chosen on
// dbInterBase, steps 6 and 30 are open, step 7 is closed by its gate and step 37 by its database
// type.
bool TDBComparer::StepOpen(const TCompareStep& step) const {
  if (step.OnlyFor != dbAbstract && step.OnlyFor != DatabaseType) return false;
  return step.Gate == 0 || (CompareObjects.Bits() & step.Gate) != 0;
}

void TDBComparer::RunSteps() {
  KeepOwnBodies();
  for (const TCompareStep& step : CompareSteps()) {
    if (step.Run && StepOpen(step)) RunStep(step);
    // Called for every row, also one that is closed or has no method, so work tied to a step
    // number does not depend on that step having run.
    RestoreLeftOutKinds(step.Number);
  }
}

void TDBComparer::RunStep(const TCompareStep& step) {
  // An exception of an unflagged step leaves Compare() and ends the run, so the later steps and
  // OnAfterCompare are not reached.
  if (!step.ReportsExceptions) return (this->*step.Run)();
  try {
    (this->*step.Run)();
  } catch (const std::exception& e) {
    // The step is abandoned where it threw, but what it had already done stays and the next step
    // follows.
    DoErrorMessage(e.what());
  }
}

void TDBComparer::Compare() {
  // A comparison that is not allowed ends silently; a missing structure is reported.
  if (!compareAllowed_) return;
  const std::string guard = std::string(ClassName()) + "(" + Name + "): property ";
  if (!DBStructureTarget()) return DoErrorMessage(guard + "DBStructureTarget not assigned.");
  if (!DBStructureMaster()) return DoErrorMessage(guard + "DBStructureMaster not assigned.");
  TObjs& master = *MasterObjs();
  TObjs& target = *TargetObjs();
  // Before the texts are stored: they write sets and collations as the
  // comparison asks, as every later text does.
  master.IBServerOptions().IBCompareOptions().Assign(IBServerOptions().IBCompareOptions());
  target.IBServerOptions().IBCompareOptions().Assign(IBServerOptions().IBCompareOptions());
  PrepareCompare();
  // Made only when no list is assigned, and kept: a later comparison finds it through SQLExec()
  // and reuses it after Clear().
  if (!SQLExec()) {
    OwnSQLExec = std::make_unique<TSQLExec>();
    OwnSQLExec->OnErrorMessage = OnErrorMessage;
    OwnSQLExec->OnLogNextLine = OnLogNextLine;
    OwnSQLExec->OnProgressUpdate = OnProgressUpdate;
  }
  TCustomSQLExec* exec = SQLExec();
  exec->Clear();
  // Server and connection options are copied only into a TSQLExec; another kind of list keeps its
  // own and gets just the comment set and the filter below.
  if (auto* sqlExec = dynamic_cast<TSQLExec*>(exec)) {
    sqlExec->SetIBServerOptions(target.IBServerOptions());
    // The list writes the script as this comparison asks, also the first time.
    sqlExec->IBServerOptions().IBCompareOptions().Assign(IBServerOptions().IBCompareOptions());
    sqlExec->OtherServers().MSSQL.Assign(target.OtherServers().MSSQL);
    sqlExec->OtherServers().MySQL.Assign(target.OtherServers().MySQL);
    sqlExec->ConnectionOptions().Assign(target.ConnectionOptions());
  }
  master.SQLExec = exec;
  target.SQLExec = exec;
  // Each side's texts, read in its own set, are written in the script's.
  master.SetScriptCharSet(ScriptCharSet());
  target.SetScriptCharSet(ScriptCharSet());
  exec->CommentCharSet = ScriptCharSet();
  ConnectionOptions().Assign(target.ConnectionOptions());
  // The script runs on the target: names are written as its dialect takes them.
  IBServerOptions().SQLDialect = target.IBServerOptions().SQLDialect;
  DoLogNextLine("Comparing databases...");
  // Needed before the filter, which is installed only if something is withheld, and before the
  // steps, since the script header names the kept domains.
  CollectWithheld();
  {
    // What a side's script could not read stays as it is.
    struct TFilter {
      // Puts the caller's handler back when the block ends, also when a step throws. Otherwise the
      // list, which may outlive this comparer, would keep a handler that points to it.
      TCustomSQLExec& Exec;
      TStatementAddEvent Caller;
      ~TFilter() { Exec.OnStatementAdd = Caller; }
    } filter{*exec, exec->OnStatementAdd};
    // With nothing withheld the caller's own handler stays in place and no statement is tested.
    if (!withheld_.empty())
      exec->OnStatementAdd = [this, caller = filter.Caller](TStatement* statement, bool& accept) {
        // A withheld statement is refused without asking the caller. Any other goes on to the
        // caller's handler, which can still refuse it.
        if (Withheld(*statement))
          accept = false;
        else if (caller)
          caller(statement, accept);
      };
    RunSteps();
  }
  if (OnAfterCompare) OnAfterCompare(this);
}

namespace {

// A statement's object name as the model holds it: a quoted name unquoted.
std::string StatementName(const std::string& name) {
  // The length test comes first because front() and back() need a non-empty string, and a lone
  // quote mark is not a quoted name. "A""B" in quotes becomes A"B, while an unquoted name is
  // returned as it is.
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
  return StringReplace(name.substr(1, name.size() - 2), "\"\"", "\"", {true, false});
}

// Null for an object that is neither table nor view, so callers must test the result.
TFieldList* ColumnsOf(TDbObj* obj) {
  if (auto* table = dynamic_cast<TTblData*>(obj)) return &table->Columns;
  if (auto* view = dynamic_cast<TViwData*>(obj)) return &view->Columns;
  return nullptr;
}

}  // namespace

// Fills withheld_ with pairs of kind and name, and withheldTables_ with bare names. It starts from
// empty sets on each comparison and works outwards: unread objects of both sides, then the
// target's domains their columns use, then their constraints and indices. The later passes look
// names up in withheldTables_, so the first must be complete.
void TDBComparer::CollectWithheld() {
  withheld_.clear();
  withheldTables_.clear();
  for (TObjs* side : {MasterObjs(), TargetObjs()})
    for (const auto& object : side->UnreadObjects) {
      withheld_.insert({object.Kind, object.Name});
      if (object.Kind == 1 || object.Kind == 8) withheldTables_.insert(object.Name);
    }
  // The target's domains a column of such a table is of stay for it.
  keptDomains_.clear();
  TObjs& target = *TargetObjs();
  for (TObjList* relations : {&target.Tables, &target.Views})
    for (int i = 0; i < relations->Count(); ++i) {
      TDbObj* relation = relations->Objects(i);
      TFieldList* columns = ColumnsOf(relation);
      // Matters when only the master failed to read the relation: the target still holds its
      // columns, and through them the domains in use. If T is unread in the master and the
      // target's T has a column of domain D, the pair {7, D} is withheld and D is noted as kept.
      if (!columns || !withheldTables_.count(relation->Name)) continue;
      for (const auto& column : *columns)
        if (TDbObj* domain = column->DomainName.empty() ? nullptr : target.FindDomain(column->DomainName))
          if (withheld_.insert({7, domain->Name}).second) keptDomains_.push_back(domain->Name);
    }
  // Keys and indices of such a table go with it.
  for (TObjs* side : {MasterObjs(), TargetObjs()}) {
    // Both sides are searched, since a constraint may exist on just one of them. A constraint
    // without a name is entered under its SecondName.
    for (int i = 0; i < side->Constraints.Count(); ++i)
      if (auto* constraint = dynamic_cast<TCtrData*>(side->Constraints.Objects(i)))
        if (withheldTables_.count(constraint->TableName))
          withheld_.insert(
              {constraint->ObjectKind(), constraint->Name.empty() ? constraint->SecondName : constraint->Name});
    for (int i = 0; i < side->Indices.Count(); ++i)
      if (auto* index = dynamic_cast<TIdxData*>(side->Indices.Objects(i)))
        if (withheldTables_.count(index->TableName)) withheld_.insert({6, index->Name});
  }
}

bool TDBComparer::Withheld(const TStatement& statement) const {
  // Comments pass even when they name a withheld object; the script can then say what was left
  // out.
  if (statement.StatementKind == skComment) return false;
  // Kind and name must both match, so a withheld domain D does not stop a statement for another
  // kind of object named D. Names are unquoted first because withheld_ holds them as the model
  // does.
  if (withheld_.count({statement.ObjectKind, StatementName(statement.ObjectName)})) return true;
  // Here the kind does not count: a statement whose SecondName is a withheld table is refused
  // whatever object it is for.
  return !statement.SecondName.empty() && withheldTables_.count(StatementName(statement.SecondName));
}

// The order matters. Peers must be set before the steps that follow them from object to object.
// MatchCheckOptionCase() changes bodies, so it precedes the storing of texts, and
// MatchListlessViews() copies a compare text, so it follows it. OnBeforeCompare comes last and
// sees the finished pairs and flags.
void TDBComparer::PrepareCompare() {
  Warnings.Clear();
  messages_.Clear();
  TObjs& master = *MasterObjs();
  TObjs& target = *TargetObjs();
  PairObjects(master, target);
  PairObjects(target, master);
  if (master.DatabaseType == dbInterBase && target.DatabaseType == dbInterBase) MatchCheckOptionCase();
  master.StoreCreateTexts();
  target.StoreCreateTexts();
  MatchListlessViews();
  SetProcessedFlags();
  if (OnBeforeCompare) OnBeforeCompare(this);
}

namespace {

// Every object of the kind lists and every column of a table or view.
template <class Visit>
void ForEachObject(TObjs& objs, Visit visit) {
  // A column is visited right after its table or view, so what is done to objects here reaches
  // columns too.
  for (TObjList* list : objs.KindLists())
    for (int i = 0; i < list->Count(); ++i) {
      TDbObj* obj = list->Objects(i);
      visit(obj);
      if (TFieldList* columns = ColumnsOf(obj))
        for (const auto& column : *columns) visit(column.get());
    }
}

}  // namespace

// Keys pair as the server names them, with their case. Peers of an earlier
// comparison are dropped first: an object whose counterpart is gone has none.
void TDBComparer::PairObjects(TObjs& objs, TObjs& other) {
  ForEachObject(objs, [](TDbObj* obj) { obj->SetPeer(nullptr); });
  ForEachObject(other, [](TDbObj* obj) { obj->SetPeer(nullptr); });
  const std::vector<TObjList*> lists = objs.KindLists();
  const std::vector<TObjList*> otherLists = other.KindLists();
  // The lists are matched by position, so KindLists() must give the same kinds in the same order
  // for both sides.
  for (size_t k = 0; k < lists.size(); ++k)
    for (int i = 0; i < lists[k]->Count(); ++i) {
      TDbObj* obj = lists[k]->Objects(i);
      TDbObj* peer = otherLists[k]->Find(obj->GetKey());
      if (!peer) continue;
      obj->SetPeer(peer);
      peer->SetPeer(obj);
      TFieldList* columns = ColumnsOf(obj);
      TFieldList* peerColumns = ColumnsOf(peer);
      // Columns are paired only inside a paired table or view. Those of an object without a
      // counterpart keep a null peer.
      if (!columns || !peerColumns) continue;
      for (const auto& column : *columns)
        if (TFldData* peerColumn = peerColumns->Find(column->GetKey())) {
          column->SetPeer(peerColumn);
          peerColumn->SetPeer(column.get());
        }
    }
}

// Views that differ only in the case of a closing WITH CHECK OPTION should not count as changed,
// so the target's body takes the master's spelling. Only the last 17 characters are looked at; a
// body with anything after the clause is left alone.
void TDBComparer::MatchCheckOptionCase() {
  static const std::string clause = "WITH CHECK OPTION";
  TObjList& views = MasterObjs()->Views;
  for (int i = 0; i < views.Count(); ++i) {
    TDbObj* view = views.Objects(i);
    TDbObj* peer = view->Peer;
    // A body shorter than the clause is skipped, as the unsigned subtraction below would wrap and
    // substr() would throw.
    if (!peer || view->Body.size() < clause.size() || peer->Body.size() < clause.size()) continue;
    const std::string mine = view->Body.substr(view->Body.size() - clause.size());
    const std::string theirs = peer->Body.substr(peer->Body.size() - clause.size());
    if (SameText(mine, clause) && SameText(theirs, clause) && mine != theirs)
      peer->Body.replace(peer->Body.size() - clause.size(), clause.size(), mine);
  }
}

namespace {

// Whether the listed view's columns are the names the listless view's
// SELECT gives them; where the SELECT does not tell (*, WITH) they are
// taken to be.
bool NamesAsSelected(const TViwData& listed, const TViwData& listless) {
  if (listless.SelectNames.empty()) return true;
  // The counts must agree before the loop, which indexes both lists by the same position. Names
  // are compared with case and in order: A, B against B, A is no match.
  if (listless.SelectNames.size() != static_cast<size_t>(listed.Columns.Count())) return false;
  for (int i = 0; i < listed.Columns.Count(); ++i)
    if (listed.Columns[i].Name != listless.SelectNames[i]) return false;
  return true;
}

}  // namespace

// A script's view written without a column list has the columns its
// SELECT gives, as the server holds them: with the same SELECT and those
// names, it is its peer's view.
void TDBComparer::MatchListlessViews() {
  TObjList& views = MasterObjs()->Views;
  for (int i = 0; i < views.Count(); ++i) {
    auto* view = dynamic_cast<TViwData*>(views.Objects(i));
    auto* peer = view ? dynamic_cast<TViwData*>(view->Peer) : nullptr;
    // Goes on only if exactly one of the two has columns. With lists on both sides, or on neither,
    // the stored texts already compare like with like.
    if (!peer || (view->Columns.Count() == 0) == (peer->Columns.Count() == 0)) continue;
    TViwData& listless = view->Columns.Count() == 0 ? *view : *peer;
    TViwData& listed = &listless == view ? *peer : *view;
    // The listless side takes over the other's compare text, so the missing column list alone no
    // longer makes them differ. Its body and columns are not changed.
    if (SameStoredText(listless.Body, listed.Body) && NamesAsSelected(listed, listless))
      listless.CompareText = listed.CompareText;
  }
}

// A master object or column starts as processed only if it has a peer, so those missing from the
// target are the ones left open. On the target everything starts as processed. PairObjects() must
// have run before.
void TDBComparer::SetProcessedFlags() {
  ForEachObject(*MasterObjs(), [](TDbObj* obj) { obj->SetProcessed(obj->Peer != nullptr); });
  ForEachObject(*TargetObjs(), [](TDbObj* obj) { obj->SetProcessed(true); });
}

bool TCustomDBComparer::UsesFirebird3Forms() const {
  // Without a target the version passed is 0, so names can be quoted before a structure is
  // assigned.
  return Firebird3Forms(IBServerOptions().SQLServerVersion, TargetObjs() ? TargetObjs()->GetTargetODSVersion() : 0);
}

// Notes come first, then the session settings. SET NAMES has to stand before CONNECT, because the
// set applies to the connection opened after it.
void TDBComparer::WriteScriptHeader() {
  if (DatabaseType != dbInterBase) return;
  TCustomSQLExec* exec = SQLExec();
  TObjs& target = *TargetObjs();
  const TIBServerOptions& options = target.IBServerOptions();
  const std::string info = GetIBDatabaseInfoText(options);
  if (!Trim(info).empty()) exec->AddComment(info + CRLF);
  for (const std::string& unread : MasterObjs()->Unread)
    exec->AddComment(MakeCommentText("Not read from the master: " + unread));
  for (const std::string& unread : target.Unread)
    exec->AddComment(MakeCommentText("Not read from the target: " + unread));
  // These are objects the model knows by kind and name, which CollectWithheld() withholds as well;
  // the plain Unread texts above are only reported.
  for (TObjs* side : {MasterObjs(), &target})
    for (const auto& object : side->UnreadObjects)
      exec->AddComment(MakeCommentText(
          std::string("Left as it is, not read: ") +
          (object.Kind == 4 && !object.External ? "FUNCTION" : CommentObjectWord(static_cast<uint8_t>(object.Kind))) +
          " " + object.Name));
  for (const std::string& domain : keptDomains_)
    exec->AddComment(MakeCommentText("Left as it is, in use by what is not read: DOMAIN " + domain));
  if (const std::string set = HeaderCharSet(); !set.empty())
    exec->AddStatement("SET NAMES " + set, skSetNames, set, 0, 0, "", "");
  // For another dialect, such as 1, no dialect statement is written.
  if (options.SQLDialect == 2 || options.SQLDialect == 3)
    exec->AddStatement(GetIBSQLDialectText(options), skSqlDialect, IntToStr(options.SQLDialect), 0, 0, "", "");
  const std::string connect = GetIBConnectText(IBServerOptions(), target.ConnectionOptions());
  if (!connect.empty()) exec->AddStatement(connect, skConnect, "", 0, 0, "", "");
  // When the script is to have no COMMIT of its own, AUTODDL makes isql commit each DDL statement
  // by itself.
  if (!IBServerOptions().IBCompareOptions().GenerateCOMMIT)
    exec->AddStatement("SET AUTODDL ON", skSet, "", 0, 0, "", "");
}

// An empty result means no change, so a master without a set must be returned as NONE. Master
// empty and target WIN1252 gives NONE; UTF8 on both sides gives an empty string.
std::string TDBComparer::DatabaseCharsetChange() const {
  if (DatabaseType != dbInterBase || !IBServerOptions().IBCompareOptions().DbCharsetCompare) return "";
  const std::string& masterSet = MasterObjs()->IBServerOptions().DBCharSet();
  if (masterSet == TargetObjs()->IBServerOptions().DBCharSet()) return "";
  return masterSet.empty() ? "NONE" : masterSet;
}

// A changed database set wins over the header's, because CompareDatabaseCharset() switches the
// script to it in step 3, before the steps that write objects.
std::string TDBComparer::ScriptCharSet() const {
  const std::string changed = DatabaseCharsetChange();
  return changed.empty() ? HeaderCharSet() : changed;
}

// A NONE target stores what comes over NONE byte by byte, so a text of the
// master's reaches it over UTF8, which the server reads as such.
std::string TDBComparer::HeaderCharSet() const {
  const std::string set = GetIBScriptCharSet(TargetObjs()->IBServerOptions());
  return set.empty() && MasterObjs()->TextCharSet() == "UTF8" ? "UTF8" : set;
}

void TDBComparer::CompareDatabaseCharset() {
  const std::string newSet = DatabaseCharsetChange();
  if (newSet.empty()) return;
  const std::string& masterSet = MasterObjs()->IBServerOptions().DBCharSet();
  TCustomSQLExec* exec = SQLExec();
  // The ALTER form takes the name NONE, whereas the system table gets Null for a master without a
  // set.
  if (UsesFirebird3Forms())
    exec->AddStatement("ALTER DATABASE SET DEFAULT CHARACTER SET " + newSet, skStatement, "", 0, 0, "", "");
  else
    exec->AddStatement("UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = " +
                           (masterSet.empty() ? std::string("Null") : QuoteStringLiteral(masterSet)),
                       skStatement, "", 0, 0, "", "");
  // The new set takes effect only with a new connection, so the script connects again right after
  // it.
  exec->AddStatement("SET NAMES " + newSet, skCharSet, "", 0, 0, "", "");
  exec->AddConnect();
}

}  // namespace quaver
