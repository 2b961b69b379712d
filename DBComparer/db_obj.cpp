/*
 * Turns one object of a structure model into create and drop statements in an order the database
 * accepts. Creating first walks the DependsOn links and creates or stubs what the object needs;
 * dropping first walks UsedBy and drops or empties what relies on it. The Processed flag, set on
 * the peer as well, records whether an object counts as created, and it is tested again after a
 * walk because the walk can change it. A link's Active flag is switched off once the link needs no
 * more work. The finished texts go to the owner's SQLExec.
 */
#include "DBComparer/db_obj.h"

#include "DBComparer/comment_text.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/options.h"
#include "DBComparer/quote_identifier.h"
#include "DBComparer/statements.h"

namespace quaver {

// The links live behind unique_ptrs, so the returned reference stays valid while the list grows;
// it dies when RemoveTarget or Clear drops the link. The link must not be null, as it is
// dereferenced here.
TDependObj& TDependList::Add(std::unique_ptr<TDependObj> link) {
  links_.push_back(std::move(link));
  return *links_.back();
}

TDependObj* TDependList::FindTarget(const TDbObj* target) const {
  for (const auto& link : links_)
    if (link->Target == target) return link.get();
  return nullptr;
}

void TDependList::RemoveTarget(const TDbObj* target) {
  std::erase_if(links_, [&](const std::unique_ptr<TDependObj>& link) { return link->Target == target; });
}

TDbObj::TDbObj(TObjs* objs) : Objs(objs) {}

TDbObj::~TDbObj() = default;

// A link has no owner of its own, so its Objs is null. Kind and name are copied now and do not
// follow a later rename of the target; a null target leaves kcDepend and no name.
TDependObj::TDependObj(TDbObj* target, int32_t column, int32_t line)
    : TDbObj(nullptr), Target(target), Column(column), Line(line) {
  KindCode = target ? target->KindCode : kcDepend;
  if (target) Name = target->Name;
}

// The peer's field is set directly: calling its SetProcessed would come back here without end when
// the two are peers of each other.
void TDbObj::SetProcessed(bool value) {
  Processed = value;
  if (Peer) Peer->Processed = value;
}

std::string TDbObj::GetFullName() {
  if (!Name.empty()) return Name;
  if (!SecondName.empty()) return SecondName;
  return GetCreateText();
}

std::string TDbObj::GetSourceText() { return SourceText.empty() ? GetCreateText() : SourceText; }

std::string TDbObj::GetAlterText() { return MakeComment("Alter " + GetFullName()); }

std::string TDbObj::MakeComment(const std::string& text) const { return MakeCommentText(text); }

std::string TDbObj::QuoteName(const std::string& text) const {
  if (!Objs) return text;
  const TIBServerOptions& options = Objs->IBServerOptions();
  return DbcQuoteIdentifier(text, GetDatabaseType(), options.SQLServerVersion, options.SQLDialect,
                            Objs->UsesFirebird3Forms());
}

std::string TDbObj::ScriptText(const std::string& text) {
  return Objs ? Objs->ScriptText(text, "the text of " + GetFullName()) : text;
}

TDatabaseType TDbObj::GetDatabaseType() const { return Objs ? Objs->DatabaseType : dbAbstract; }

TCmpObjSetType TDbObj::GetCompareObjects() const { return Objs ? Objs->CompareObjects : TCmpObjSetType(); }

TCustomSQLExec* TDbObj::GetSQLExec() const { return Objs ? Objs->SQLExec : nullptr; }

TIBServerOptions* TDbObj::GetIBServerOptions() const { return Objs ? &Objs->IBServerOptions() : nullptr; }

// Links to the object itself are passed over, or it would wait for its own creation.
bool TDbObj::HasPendingDependencies() const {
  for (const auto& link : DependsOn)
    if (link->Active && link->Target && link->Target != this && !link->Target->GetProcessed()) return true;
  return false;
}

TUpdateDescriptionType TDbObj::GetDescriptionMode() const {
  if (!Objs || Objs->DatabaseType != dbInterBase) return udDescribe;
  return Objs->IBServerOptions().IBCompareOptions().UpdateDescriptionMode;
}

// Constraints answer for themselves before the switch, which has no case for their kind codes and
// would give 0.
int TDbObj::StatementObjectKind() const {
  if (auto* constraint = dynamic_cast<const TCtrData*>(this)) return constraint->ObjectKind();
  switch (KindCode) {
    case kcDomain: return 7;
    case kcTable: return 1;
    case kcField: return 11;
    case kcView: return 8;
    case kcIndex: return 6;
    case kcProcedure: return 2;
    case kcTrigger: return 3;
    case kcGenerator: return 9;
    case kcException: return 5;
    case kcFunction: return 4;
    case kcRole: return 21;
    case kcGrant: return 22;
    default: return 0;
  }
}

void TDbObj::AddStatement(const std::string& text, int statementKind, const std::string& objectName, int objectKind,
                          int action, const std::string& secondName) {
  if (TCustomSQLExec* exec = GetSQLExec())
    exec->AddStatement(ScriptText(text), statementKind, objectName, objectKind, action, secondName, "");
}

namespace {

const std::string& ColumnTable(const TDbObj* obj) {
  static const std::string none;
  auto* field = dynamic_cast<const TFldData*>(obj);
  return field ? field->RelationName : none;
}

}  // namespace

void TDbObj::AddCreateStatements() {
  DoBeforeCreate();
  // Tested after DoBeforeCreate, because creating the prerequisites can already have created this
  // object.
  if (!GetProcessed()) {
    if (dynamic_cast<TPrcData*>(this)) {
      AddStatement(GetUpdateCreateText(), 8, Name, 2, 1);
    } else if (auto* trigger = dynamic_cast<TTrgData*>(this)) {
      AddStatement(GetUpdateCreateText(), 9, Name, 3, 1);
      trigger->CreatedBody = Body;
      for (const auto& link : UsedBy) link->Active = false;
    } else {
      AddStatement(GetUpdateCreateText(), 6, Name, StatementObjectKind(), 1, ColumnTable(this));
    }
    AddDescriptionStatements();
    SetProcessed(true);
  }
  DoAfterCreate();
}

void TDbObj::AddDescriptionStatements() {
  TCustomSQLExec* exec = GetSQLExec();
  if (!exec || !GetCompareObjects().Contains(coDescription)) return;
  if (KindCode == kcField && !Description.empty()) exec->AddDescriptionStatement(this);
  auto* procedure = dynamic_cast<TPrcData*>(this);
  if (!procedure) return;
  if (!Description.empty()) exec->AddDescriptionStatement(this);
  for (const TFieldList* params : {&procedure->InputParams, &procedure->OutputParams})
    for (const auto& param : *params)
      if (!param->Description.empty()) exec->AddDescriptionStatement(param.get());
}

void TDbObj::AddDropStatements() {
  if (!GetProcessed()) return;
  TObjs* master = Objs ? Objs->GetMasterObjs() : nullptr;
  // A table or generator that the master structure still has under the same name stays, even when
  // its drop was asked for.
  if (master && KindCode == kcTable && master->FindTable(Name)) return;
  if (master && KindCode == kcGenerator && master->FindGenerator(Name)) return;
  DoBeforeDrop();
  if (GetProcessed()) {
    // Dropping a table or view takes its columns along, so they are marked as gone without
    // statements of their own.
    if (auto* table = dynamic_cast<TTblData*>(this))
      for (const auto& column : table->Columns) column->SetProcessed(false);
    if (auto* view = dynamic_cast<TViwData*>(this))
      for (const auto& column : view->Columns) column->SetProcessed(false);
    const bool unnamedConstraint = dynamic_cast<TCtrData*>(this) && Name.empty();
    AddStatement(GetDropText(), DropStatementKind(), unnamedConstraint ? SecondName : Name, StatementObjectKind(), 3,
                 ColumnTable(this));
    SetProcessed(false);
  }
  ResetProcessed();
}

void TDbObj::CreateTableFirst(TDbObj* table) {
  auto* column = dynamic_cast<TFldData*>(this);
  auto* tbl = dynamic_cast<TTblData*>(table);
  // A column with a body that needs another table creates it with OmitComputed set, unless it
  // reads a column of that table which has a body too. The flag is put back afterwards, so the
  // setting holds for this one creation.
  if (column && tbl && !Body.empty()) {
    bool usesComputedColumn = false;
    for (const auto& link : DependsOn) {
      auto* other = dynamic_cast<TFldData*>(link->Target);
      if (other && other != this && other->Owner == tbl && !other->Body.empty()) usesComputedColumn = true;
    }
    const bool saved = tbl->OmitComputed;
    tbl->OmitComputed = !usesComputedColumn;
    tbl->AddCreateStatements();
    tbl->OmitComputed = saved;
  } else if (KindCode != kcTable || table->Name != Name) {
    table->AddCreateStatements();
  }
}

// One prerequisite that is not created yet; a link that no rule serves is
// left alone, so the walk always ends.
void TDbObj::ServeDependency(TDependObj& link) {
  TDbObj* target = link.Target;
  auto* column = dynamic_cast<TFldData*>(target);
  auto* procedure = dynamic_cast<TPrcData*>(target);
  TObjs* targetObjs = Objs ? Objs->GetTargetObjs() : nullptr;
  if (column && column->IsTableColumn()) {
    if (!target->GetProcessed()) target->AddCreateStatements();
    link.Active = false;
  } else if (KindCode == kcTrigger && target->KindCode == kcView) {
    target->AddCreateStatements();
  } else if (column && KindCode == kcTable) {
    if (column->RelationName == Name) link.Active = false;
  } else if (procedure && !(targetObjs && targetObjs->FindProcedure(procedure->Name))) {
    procedure->AddStatement(procedure->GetCreateEmptyText(), 8, procedure->Name, 2, 6);
    procedure->SetEmptied(true);
    procedure->SetProcessed(true);
    link.Active = false;
  } else if (target->KindCode == kcView && (KindCode != kcView || target->Name != Name)) {
    if (!target->GetProcessed()) target->AddCreateStatements();
    link.Active = false;
  }
}

void TDbObj::DoBeforeCreate() {
  // A column does not wait for its own table: that link is switched off before the walk.
  if (KindCode == kcField)
    for (const auto& link : DependsOn)
      if (link->Name == ColumnTable(this)) link->Active = false;
  // Served links are switched off, not removed; erasing one would invalidate the iterators of this
  // loop.
  for (const auto& link : DependsOn) {
    if (!link->Active || !link->Target) continue;
    if (link->Target->KindCode == kcTable) {
      CreateTableFirst(link->Target);
      link->Active = false;
    } else if (!link->Target->GetProcessed()) {
      ServeDependency(*link);
    }
  }
}

// Decides by kind how a dependant lets go: a procedure or trigger loses its body but stays, a view
// is dropped, as is a column with a body when this object is a view, and a grant is only marked as
// gone. Other kinds return early with the link still active, which DoBeforeDrop relies on for
// procedures.
void TDbObj::ClearDependant(TDependObj& link) {
  TDbObj* dependant = link.Target;
  auto* column = dynamic_cast<TFldData*>(dependant);
  if (auto* procedure = dynamic_cast<TPrcData*>(dependant)) {
    procedure->EmptyBody(true);
  } else if (KindCode == kcView && column && !column->Body.empty()) {
    dependant->AddDropStatements();
  } else if (dependant->KindCode == kcView) {
    dependant->AddDropStatements();
    dependant->SetProcessed(false);
  } else if (auto* trigger = dynamic_cast<TTrgData*>(dependant)) {
    trigger->EmptyBody();
  } else if (dependant->KindCode == kcGrant) {
    dependant->SetProcessed(false);
  } else {
    return;
  }
  link.Active = false;
}

void TDbObj::DoBeforeDrop() {
  for (const auto& link : UsedBy) {
    if (!link->Target) continue;
    if (KindCode == kcField && link->Name == ColumnTable(this)) link->Active = false;
    if (!link->Target->GetProcessed()) link->Active = false;
    if (link->Active) ClearDependant(*link);
  }
  auto* procedure = dynamic_cast<TPrcData*>(this);
  if (!procedure) return;
  if (Body != procedure->EmptyBodyText()) {
    Body = procedure->EmptyBodyText();
    for (const auto& link : DependsOn) link->Active = false;
  }
  // Second pass, for a procedure only: what ClearDependant did not loosen is dropped, columns
  // excepted.
  for (const auto& link : UsedBy) {
    if (!link->Active || !link->Target || !link->Target->GetProcessed() || link->Target->KindCode == kcField)
      continue;
    link->Target->AddDropStatements();
    link->Active = false;
  }
}

std::string TDbObj::GetDropText() {
  // Kinds without a case below yield this comment alone. For a column C of table T, leaving quotes
  // aside, the text continues with ALTER TABLE T DROP C.
  std::string text = MakeComment("Drop: " + Name + " (" + ClassName() + ")") + CRLF;
  switch (KindCode) {
    case kcException: return text + "DROP EXCEPTION " + GetQuotedName();
    case kcFunction: return text + "DROP EXTERNAL FUNCTION " + GetQuotedName();
    case kcIndex: return text + "DROP INDEX " + GetQuotedName();
    case kcDomain: return text + "DROP DOMAIN " + GetQuotedName();
    case kcTable: return text + "DROP TABLE " + GetQuotedName();
    case kcField: return text + "ALTER TABLE " + QuoteName(ColumnTable(this)) + " DROP " + GetQuotedName();
    default: return text;
  }
}

}  // namespace quaver
