// What DROP statements and the dropping clauses of ALTER TABLE do to the
// structure read so far, so that it is what the server holds after the
// script. A change the reader cannot make as the server does leaves its
// object unread, and with it whatever stands on that object.
#include <algorithm>
#include <vector>

#include "DBComparer/fld_data.h"
#include "DBComparer/ib_parser.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/statements.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// The object whose statements make obj: a column's owner, a key's or an
// index's table; obj itself for a whole object; none for a grant.
TDbObj* StatementObject(const TObjs& objs, TDbObj* obj) {
  if (auto* field = dynamic_cast<TFldData*>(obj)) return field->Owner ? StatementObject(objs, field->Owner) : nullptr;
  if (auto* constraint = dynamic_cast<TCtrData*>(obj)) return objs.FindTable(constraint->TableName);
  if (auto* index = dynamic_cast<TIdxData*>(obj)) return objs.FindTable(index->TableName);
  return obj->KindCode == kcGrant ? nullptr : obj;
}

// The object and, for a table or view, its columns.
std::vector<TDbObj*> WithColumns(TDbObj& obj) {
  std::vector<TDbObj*> parts{&obj};
  const TFieldList* columns = nullptr;
  if (auto* table = dynamic_cast<TTblData*>(&obj)) columns = &table->Columns;
  if (auto* view = dynamic_cast<TViwData*>(&obj)) columns = &view->Columns;
  if (columns)
    for (const auto& column : *columns) parts.push_back(column.get());
  return parts;
}

// Every table and view.
std::vector<TDbObj*> WithRelations(const TObjs& objs) {
  std::vector<TDbObj*> relations;
  for (const TObjList* list : {&objs.Tables, &objs.Views})
    for (int i = 0; i < list->Count(); ++i) relations.push_back(list->Objects(i));
  return relations;
}

// The other objects that stand on obj, each once; a relation's own keys
// and indices are part of it, and so are its triggers unless asked for.
std::vector<TDbObj*> Dependants(const TObjs& objs, TDbObj& obj, bool ownTriggers) {
  std::vector<TDbObj*> users;
  for (TDbObj* part : WithColumns(obj))
    for (const auto& link : part->UsedBy) {
      TDbObj* user = link->Target ? StatementObject(objs, link->Target) : nullptr;
      auto* trigger = dynamic_cast<TTrgData*>(user);
      if (!user || user == &obj || (!ownTriggers && trigger && trigger->RelationName == obj.Name)) continue;
      if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
    }
  return users;
}

// The grant object or grantee type of a statement object kind; -1 for none.
int GrantTypeOf(int kind) {
  switch (kind) {
    case 1: return 0;
    case 8: return 1;
    case 3: return 2;
    case 2: return 5;
    case 21: return 13;
    default: return -1;
  }
}

bool NamesColumn(const TStringList& columns, const std::string& column) {
  for (const std::string& each : columns)
    if (each == column) return true;
  return false;
}

constexpr uint8_t kTablePrivileges =
    TGntData::prInsert | TGntData::prUpdate | TGntData::prDelete | TGntData::prSelect | TGntData::prReferences;

// A grantee written without its kind is a user or a role.
bool SameGrantee(const TGntData& grant, const TGntData& revoke) {
  if (grant.GranteeName != revoke.GranteeName) return false;
  const auto person = [](int type) { return type == 8 || type == 13; };
  return grant.GranteeType == revoke.GranteeType || (person(grant.GranteeType) && person(revoke.GranteeType));
}

// What of grant the revoke takes: the privileges, and for a grant on some
// columns the columns; an empty list with privileges means all its columns.
struct TakenPart {
  TakenPart() { Columns.SetCaseSensitive(true); }
  uint8_t Privileges = 0;
  TStringList Columns;
};

TakenPart TakenBy(TGntData& grant, const TGntData& revoke) {
  TakenPart taken;
  if (grant.Privileges & TGntData::prAll) grant.Privileges = (grant.Privileges & ~TGntData::prAll) | kTablePrivileges;
  taken.Privileges = grant.Privileges & revoke.Privileges;
  if (!taken.Privileges || revoke.Columns.Count() == 0) return taken;
  if (grant.Columns.Count() == 0) return {};  // a column revoke leaves a whole-table grant
  for (const std::string& column : revoke.Columns)
    if (NamesColumn(grant.Columns, column)) taken.Columns.Add(column);
  if (taken.Columns.Count() == 0) taken.Privileges = 0;
  return taken;
}

}  // namespace

// The server takes the privileges from every grant of the object to the
// grantee; taking only the option leaves the privileges granted without it.
void TIbParser::Revoke(const TGntData& revoke, bool optionOnly) {
  std::vector<TDbObj*> emptied;
  std::vector<std::unique_ptr<TGntData>> regranted;
  for (int i = 0; i < objs_->Grants.Count(); ++i) {
    auto& grant = static_cast<TGntData&>(*objs_->Grants.Objects(i));
    if (grant.ObjectName != revoke.ObjectName || !SameGrantee(grant, revoke) ||
        (grant.ObjectType == 13) != (revoke.ObjectType == 13) || (optionOnly && !grant.GrantOption))
      continue;
    TakenPart taken;
    if (grant.ObjectType == 13)
      taken.Privileges = 1;
    else
      taken = TakenBy(grant, revoke);
    if (!taken.Privileges) continue;
    if (optionOnly) {
      auto plain = grant.Part(grant.ObjectType == 13 ? grant.Privileges : taken.Privileges, false);
      plain->Columns = taken.Columns.Count() ? taken.Columns : grant.Columns;
      regranted.push_back(std::move(plain));
    }
    if (grant.ObjectType == 13) {
      emptied.push_back(&grant);
    } else if (taken.Columns.Count()) {
      TStringList left;
      left.SetCaseSensitive(true);
      for (const std::string& column : grant.Columns)
        if (!NamesColumn(taken.Columns, column)) left.Add(column);
      grant.Columns = left;
      if (left.Count() == 0) emptied.push_back(&grant);
    } else if ((grant.Privileges &= ~taken.Privileges) == 0) {
      emptied.push_back(&grant);
    }
  }
  for (TDbObj* grant : emptied) Remove(grant);
  objs_->ResortGrants();
  for (auto& grant : regranted) objs_->AddGrant(std::move(grant));
}

// The server renames a domain in the columns of tables and views that
// are of it. A domain any other object names (a parameter, a body) is left
// as it is: false.
bool TIbParser::RenameDomain(TDmnData& domain, const std::string& newName) {
  std::vector<TFldData*> columns;
  for (const auto& link : domain.UsedBy) {
    TDbObj* user = link->Target;
    auto* field = dynamic_cast<TFldData*>(user);
    const bool relation = dynamic_cast<TTblData*>(user) || dynamic_cast<TViwData*>(user);
    if (field && (dynamic_cast<TTblData*>(field->Owner) || dynamic_cast<TViwData*>(field->Owner)))
      columns.push_back(field);
    else if (!relation)
      return false;
  }
  for (int i = 0; i < objs_->Procedures.Count(); ++i) {
    auto& procedure = static_cast<TPrcData&>(*objs_->Procedures.Objects(i));
    for (const TFieldList* params : {&procedure.InputParams, &procedure.OutputParams})
      for (const auto& param : *params)
        if (param->DomainName == domain.Name) return false;
  }
  for (TDbObj* relation : WithRelations(*objs_))
    for (TDbObj* part : WithColumns(*relation))
      if (auto* field = dynamic_cast<TFldData*>(part); field && field->DomainName == domain.Name)
        columns.push_back(field);
  for (TFldData* column : columns) column->DomainName = newName;
  objs_->Domains.Remove(&domain);
  domain.Name = newName;
  objs_->Domains.Put(newName, &domain);
  return true;
}

void TIbParser::ParseDrop() {
  NextToken();
  int kind = 0;
  if (token_ == kwEXTERNAL) {
    NextToken();
    kind = 4;
  } else if (!IsWord("COLLATION")) {
    kind = ObjectKindWord();
    if (!kind || token_ == kwGLOBAL || IsWord("GLOBAL")) Error("Unknown DROP statement");
  }
  NextToken();
  const std::string name = kind ? ReadName() : "";
  SkipStatement();
  if (kind && objs_ && !statementErrors_) DropObject(kind, name);
  DoStatement(skStatement, name, kind, 3);
  EndStatement();
}

TDbObj* TIbParser::FindOfKind(int kind, const std::string& name) const {
  switch (kind) {
    case 1: return objs_->FindTable(name);
    case 2: return objs_->FindProcedure(name);
    case 3: return objs_->FindTrigger(name);
    case 4: return objs_->FindFunction(name);
    case 5: return objs_->FindException(name);
    case 6: return objs_->FindIndex(name);
    case 7: return objs_->FindDomain(name);
    case 8: return objs_->FindView(name);
    case 9: return objs_->FindGenerator(name);
    case 21: return objs_->FindRole(name);
    default: return nullptr;
  }
}

void TIbParser::LeaveUnread(int kind, const std::string& name, bool external) {
  if (!objs_) return;
  for (const auto& object : objs_->UnreadObjects)
    if (object.Kind == kind && object.Name == name) return;
  objs_->UnreadObjects.push_back({kind, name, external});
}

void TIbParser::Remove(TDbObj* obj) {
  Discard(obj);
  if (TObjList* list = objs_->ListFor(*obj)) list->Remove(obj);
}

// The server refuses to drop what another object stands on: the script
// stops there and the object stays. A table or view takes its triggers,
// keys and indices; each of those and the object take their grants.
bool TIbParser::DropObject(int kind, const std::string& name) {
  TDbObj* obj = FindOfKind(kind, name);
  if (!obj) return true;
  if (!Dependants(*objs_, *obj, false).empty()) {
    LeaveUnread(kind, name);
    return false;
  }
  std::vector<TDbObj*> parts{obj};
  auto take = [&](const TObjList& list, auto belongs) {
    for (int i = 0; i < list.Count(); ++i)
      if (belongs(*list.Objects(i))) parts.push_back(list.Objects(i));
  };
  if (kind == 1 || kind == 8) {
    take(objs_->Triggers, [&](TDbObj& o) { return static_cast<TTrgData&>(o).RelationName == name; });
    take(objs_->Constraints, [&](TDbObj& o) { return static_cast<TCtrData&>(o).TableName == name; });
    take(objs_->Indices, [&](TDbObj& o) { return static_cast<TIdxData&>(o).TableName == name; });
  }
  for (size_t i = 0, owned = parts.size(); i < owned; ++i) {
    const int type = GrantTypeOf(parts[i]->StatementObjectKind());
    if (type < 0) continue;
    const std::string& partName = parts[i]->Name;
    take(objs_->Grants, [&](TDbObj& o) {
      auto& grant = static_cast<TGntData&>(o);
      return (grant.ObjectType == type && grant.ObjectName == partName) ||
             (grant.GranteeType == type && grant.GranteeName == partName);
    });
  }
  for (TDbObj* part : parts) Remove(part);
  return true;
}

// A key of that column alone goes with it, as the server drops it. A
// column the server keeps (one another key, an index or another object
// names) leaves its table unread.
void TIbParser::DropColumn(TTblData& table, const std::string& column) {
  const int at = table.Columns.IndexOf(column);
  if (at < 0) return;
  bool named = table.Columns[at].UsedBy.Count() > 0 || table.Columns.Count() == 1;
  std::vector<TDbObj*> keys;
  for (int i = 0; i < objs_->Constraints.Count(); ++i) {
    auto& key = static_cast<TCtrData&>(*objs_->Constraints.Objects(i));
    const bool own = key.TableName == table.Name && NamesColumn(key.Columns, column);
    if (own && key.Columns.Count() == 1 && !Referenced(key))
      keys.push_back(&key);
    else
      named |= own || (key.RefTableName == table.Name && NamesColumn(key.RefColumns, column));
  }
  for (int i = 0; i < objs_->Indices.Count(); ++i) {
    auto& index = static_cast<TIdxData&>(*objs_->Indices.Objects(i));
    named |= index.TableName == table.Name && NamesColumn(index.Columns, column);
  }
  if (named) return LeaveUnread(1, table.Name);
  for (TDbObj* key : keys) Remove(key);
  Discard(&table.Columns[at]);
  table.Columns.Take(at);
}

bool TIbParser::Referenced(const TCtrData& key) const {
  if (key.ConstraintType != TCtrData::ctPrimaryKey && key.ConstraintType != TCtrData::ctUnique) return false;
  for (int i = 0; i < objs_->Constraints.Count(); ++i) {
    auto& other = static_cast<TCtrData&>(*objs_->Constraints.Objects(i));
    if (other.ConstraintType != TCtrData::ctForeignKey || other.RefTableName != key.TableName) continue;
    // Without columns a foreign key references the primary key.
    if (other.RefColumns.Count() == 0 ? key.ConstraintType == TCtrData::ctPrimaryKey
                                      : other.RefColumns.CommaText() == key.Columns.CommaText())
      return true;
  }
  return false;
}

// A key that a foreign key references stays, as the server keeps it.
void TIbParser::DropConstraint(TTblData& table, const std::string& name) {
  TCtrData* found = nullptr;
  for (int i = 0; i < objs_->Constraints.Count() && !found; ++i) {
    auto* key = static_cast<TCtrData*>(objs_->Constraints.Objects(i));
    if (key->TableName == table.Name && key->Name == name) found = key;
  }
  if (!found || Referenced(*found)) return LeaveUnread(1, table.Name);
  Remove(found);
}

void TIbParser::ParseDropClause(const std::string& name, TTblData* table) {
  NextToken();
  if (token_ == kwCONSTRAINT) {
    NextToken();
    const std::string constraint = ReadName();
    if (table) DropConstraint(*table, constraint);
    DoStatement(skStatement, constraint, 14, 3, name);
  } else if (IsNameToken()) {
    const std::string column = ReadName();
    if (table) DropColumn(*table, column);
    DoStatement(skStatement, column, 11, 3, name);
  } else {
    Error("Unknown ALTER TABLE <table-name> DROP statement");
  }
}

void TIbParser::LeaveDependantsUnread() {
  if (!objs_) return;
  // The list grows while it is walked.
  for (size_t i = 0; i < objs_->UnreadObjects.size(); ++i) {
    TDbObj* obj = FindOfKind(objs_->UnreadObjects[i].Kind, objs_->UnreadObjects[i].Name);
    if (!obj) continue;
    for (TDbObj* user : Dependants(*objs_, *obj, true)) {
      const int kind = user->StatementObjectKind();
      if (FindOfKind(kind, user->Name) == user) LeaveUnread(kind, user->Name, kind == 4);
    }
  }
}

}  // namespace quaver
