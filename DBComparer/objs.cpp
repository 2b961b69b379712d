/*
 * Holds the objects of one database structure. The kind lists find objects by key through plain
 * pointers, while owned_ keeps them alive, so an entry can be replaced or removed without breaking
 * links to the old object. AddObject and AddGrant file objects, and AddDepend then links two of
 * them in both directions through DependsOn and UsedBy. Two containers of a comparison reach each
 * other through PeerObjs, with Role telling master from target. SetScriptCharSet has to come
 * before ScriptText for texts to be converted to the script's set.
 */
#include "DBComparer/objs.h"

#include <unordered_set>

#include "DBComparer/extract.h"
#include "DBComparer/kinds.h"
#include "DBComparer/statements.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string TObjsDefaults::UserName = "SYSDBA";
std::string TObjsDefaults::Password = "plumtoast";

// Names that differ only in case are two objects, as the server keeps them.
TObjList::TObjList() {
  list_.SetCaseSensitive(true);
  list_.SetSorted(true);
  list_.Duplicates = TDuplicates::dupAccept;
}

// A position is final only when the waiting objects are filed, so reading by index settles first.
// A later Put of a new key can shift the positions.
int TObjList::Count() const {
  Settle();
  return list_.Count();
}

TDbObj* TObjList::Objects(int index) const {
  Settle();
  return static_cast<TDbObj*>(list_.Objects(index));
}

const std::string& TObjList::Keys(int index) const {
  Settle();
  return list_[index];
}

// Looks in both places instead of settling, so that alternating Find and Put while a structure is
// read does not force a sort each time.
TDbObj* TObjList::Find(const std::string& key) const {
  int index;
  if (list_.Find(key, index)) return static_cast<TDbObj*>(list_.Objects(index));
  auto waiting = waitingByKey_.find(key);
  return waiting == waitingByKey_.end() ? nullptr : waiting_[waiting->second].second;
}

void TObjList::Put(const std::string& key, TDbObj* obj) {
  int index;
  if (list_.Find(key, index)) return list_.SetObjects(index, obj);
  // The size before the append is the index the new pair will get. It stays right because waiting_
  // only grows until Settle or Clear empties both containers together.
  auto [waiting, added] = waitingByKey_.emplace(key, waiting_.size());
  if (added)
    waiting_.emplace_back(key, obj);
  else
    waiting_[waiting->second].second = obj;
}

void TObjList::Settle() const {
  if (waiting_.empty()) return;
  // A few go in one by one; many are added and sorted once. Their keys
  // differ from every listed one, so the order is the same either way.
  const bool few = waiting_.size() <= 16;
  // With 16 waiting, the list stays sorted and each object is inserted at its place; with 17,
  // sorting is off while they are appended and the whole list is sorted once afterwards.
  if (!few) list_.SetSorted(false);
  for (const auto& [key, obj] : waiting_) list_.AddObject(key, obj);
  list_.SetSorted(true);
  waiting_.clear();
  waitingByKey_.clear();
}

void TObjList::Remove(const TDbObj* obj) {
  Settle();
  // Searched by pointer, not by key: AddGrant removes grants whose privileges, and so their key,
  // have just changed. An object that is not listed is ignored.
  const int index = list_.IndexOfObject(obj);
  if (index >= 0) list_.Delete(index);
}

void TObjList::Clear() {
  list_.Clear();
  waiting_.clear();
  waitingByKey_.clear();
}

// The list stores a copy of each key, so an object whose key text changes is still found under the
// old one until this has run.
void TObjList::Resort() {
  std::vector<TDbObj*> objects;
  for (int i = 0; i < Count(); ++i) objects.push_back(Objects(i));
  list_.Clear();
  // Sorted insertion puts an object before those of an equal key: added
  // backwards and sorted stably, they come out in that order.
  list_.SetSorted(false);
  for (auto obj = objects.rbegin(); obj != objects.rend(); ++obj) list_.AddObject((*obj)->GetKey(), *obj);
  list_.SetSorted(true);
}

TCustomObjs::TCustomObjs() {
  connectionOptions_.UserName = TObjsDefaults::UserName;
  connectionOptions_.Password = TObjsDefaults::Password;
}

TCustomObjs::~TCustomObjs() = default;

std::vector<TObjList*> TCustomObjs::KindLists() {
  return {&Domains, &Tables, &Procedures, &Triggers, &Generators, &Exceptions, &Functions,
          &Views,   &Indices, &Roles,     &Grants,   &Constraints, &Collations};
}

// Empties the lists without freeing the objects, which TObjs::Clear does. Role, PeerObjs and
// CompareObjects stay, so a cleared container keeps its place in the comparison.
void TCustomObjs::Clear() {
  for (TObjList* list : KindLists()) list->Clear();
  ibServerOptions_.DatabaseOptions().Clear();
  Unread.Clear();
  UnreadObjects.clear();
  Terminator.assign(1, ';');
  SourceValue = 0;
  toScript_ = fromScript_ = TTextConversion();
}

// A side that is not the master answers its peer without looking at the peer's role, so the result
// is null when no peer is set.
TObjs* TCustomObjs::GetMasterObjs() { return Role == 1 ? static_cast<TObjs*>(this) : PeerObjs; }

TObjs* TCustomObjs::GetTargetObjs() { return Role == 2 ? static_cast<TObjs*>(this) : PeerObjs; }

int TCustomObjs::GetTargetODSVersion() const {
  if (Role == 2) return ibServerOptions_.DatabaseOptions().ODSMajorVersion;
  if (PeerObjs && PeerObjs->Role == 2) return PeerObjs->IBServerOptions().DatabaseOptions().ODSMajorVersion;
  return 0;
}

bool TCustomObjs::UsesFirebird3Forms() const {
  return Firebird3Forms(ibServerOptions_.SQLServerVersion, GetTargetODSVersion());
}

std::string TCustomObjs::TextCharSet() const {
  const std::string& set = ibServerOptions_.DBCharSet();
  return IconvName(set).empty() ? set : "UTF8";
}

void TCustomObjs::SetScriptCharSet(const std::string& charSet) {
  toScript_ = TTextConversion(TextCharSet(), charSet);
  fromScript_ = TTextConversion(charSet, TextCharSet());
}

// The target reads the script's text back as its set reads it: a text that
// would come back as another ('~' is the byte SJIS_0208 reads as U+203E)
// is refused as one the set cannot hold.
std::string TCustomObjs::ScriptText(const std::string& text, const std::string& what) const {
  const std::string out = toScript_.Convert(text, what);
  std::string back;
  // A failed way back counts the same as a different text. Without a conversion in effect the
  // check is skipped.
  if (toScript_.Converts() && (!fromScript_.TryConvert(out, back) || back != text))
    throw EConvertError(CannotHoldMessage(toScript_.TargetSet(), what));
  return out;
}

// A cast also succeeds for a derived class, so the first match decides the list.
TObjList* TCustomObjs::ListFor(const TDbObj& obj) {
  if (dynamic_cast<const TUdfData*>(&obj)) return &Functions;
  if (dynamic_cast<const TDmnData*>(&obj)) return &Domains;
  if (dynamic_cast<const TTblData*>(&obj)) return &Tables;
  if (dynamic_cast<const TViwData*>(&obj)) return &Views;
  if (dynamic_cast<const TPrcData*>(&obj)) return &Procedures;
  if (dynamic_cast<const TTrgData*>(&obj)) return &Triggers;
  if (dynamic_cast<const TIdxData*>(&obj)) return &Indices;
  if (dynamic_cast<const TGnrData*>(&obj)) return &Generators;
  if (dynamic_cast<const TCtrData*>(&obj)) return &Constraints;
  if (dynamic_cast<const TExcData*>(&obj)) return &Exceptions;
  if (dynamic_cast<const TGntData*>(&obj)) return &Grants;
  if (dynamic_cast<const TRolData*>(&obj)) return &Roles;
  if (dynamic_cast<const TColData*>(&obj)) return &Collations;
  return nullptr;
}

// A null result means that obj was filed, that it was freed after the error, or that none was
// given; only a refused object with freeOnFailure off comes back.
std::unique_ptr<TDbObj> TCustomObjs::AddObject(std::unique_ptr<TDbObj> obj, bool freeOnFailure) {
  if (!obj) return nullptr;
  TObjList* list = ListFor(*obj);
  if (!list) {
    ReportError(std::string("Unknown DbObject to add (") + obj->ClassName() + ")");
    if (freeOnFailure) obj.reset();
    return obj;
  }
  list->Put(obj->GetKey(), obj.get());
  owned_.push_back(std::move(obj));
  return nullptr;
}

// owned_ grows in filing order but also holds objects that were replaced or removed, so it is
// filtered by what the list still has.
std::vector<TDbObj*> TCustomObjs::InReadingOrder(const TObjList& list) const {
  std::unordered_set<const TDbObj*> listed;
  for (int i = 0; i < list.Count(); ++i) listed.insert(list.Objects(i));
  std::vector<TDbObj*> objects;
  for (const auto& obj : owned_)
    if (listed.contains(obj.get())) objects.push_back(obj.get());
  return objects;
}

TGntData* TCustomObjs::AddGrant(std::unique_ptr<TGntData> grant) {
  if (!grant) return nullptr;
  // A privilege is held once: with the grant option when either grant gives it.
  std::vector<TDbObj*> emptied;
  // Only grants on whole objects with a different grant option are weighed against each other
  // here; those with columns or ObjectType 13 go straight to merging.
  for (int i = 0; i < Grants.Count() && grant->ObjectType != 13 && grant->Columns.Count() == 0; ++i) {
    auto& held = *static_cast<TGntData*>(Grants.Objects(i));
    if (held.ObjectName != grant->ObjectName || held.GranteeName != grant->GranteeName || held.Columns.Count() ||
        held.GrantOption == grant->GrantOption)
      continue;
    // The side with the grant option keeps the shared bits. If held has the option with bits 0011
    // and the new grant has 0110, the new one keeps 0100; if only the new one has the option, held
    // keeps 0001.
    if (held.GrantOption)
      grant->Privileges &= ~held.Privileges;
    else if ((held.Privileges &= ~grant->Privileges) == 0)
      emptied.push_back(&held);
  }
  // Removed after the loop, since removing inside it would shift the indexes. The grants stay in
  // owned_.
  for (TDbObj* held : emptied) Grants.Remove(held);
  Grants.Resort();  // a held grant's text is its key
  // Nothing is left to file, and the grant is freed on return.
  if (grant->ObjectType != 13 && grant->Columns.Count() == 0 && grant->Privileges == 0) return nullptr;
  for (int i = 0; i < Grants.Count(); ++i)
    if (static_cast<TGntData*>(Grants.Objects(i))->Merge(*grant)) {
      Grants.Resort();  // the merged grant's text is its key
      return nullptr;
    }
  TGntData* filed = grant.get();
  Grants.Put(filed->GetKey(), filed);
  owned_.push_back(std::move(grant));
  return filed;
}

void TCustomObjs::AddDepend(TDbObj* obj, TDbObj* other, const std::string& fieldName, int32_t column,
                            int32_t line) {
  if (!obj || !other) return;
  std::string field = fieldName;
  // A name still set after this block means the column was not found, and LinkObjects then makes
  // no link.
  if (!field.empty()) {
    auto* otherTable = dynamic_cast<TTblData*>(other);
    auto* otherView = dynamic_cast<TViwData*>(other);
    auto* objTable = dynamic_cast<TTblData*>(obj);
    if (otherTable || otherView) {
      if (TFldData* col = otherTable ? otherTable->Columns.Find(field) : otherView->Columns.Find(field)) {
        other = col;
        field.clear();
      }
    } else if (objTable && (other->KindCode == kcDomain || dynamic_cast<TCtrData*>(other))) {
      // Both levels are linked: for column C of table T based on domain D, first T to D here, then
      // C to D below.
      AddDepend(obj, other, "", column, line);
      if (TFldData* col = objTable->Columns.Find(field)) {
        obj = col;
        field.clear();
      }
    } else if (other->KindCode == kcProcedure) {
      field.clear();
    }
  }
  // Checking one direction is enough, because LinkObjects adds both together.
  if (field.empty() && obj->DependsOn.FindTarget(other)) return;
  LinkObjects(obj, other, column, line, field);
}

void TCustomObjs::LinkObjects(TDbObj* obj, TDbObj* other, int32_t column, int32_t line,
                              const std::string& fieldName) {
  if (!fieldName.empty()) return;  // a column that is not there: nothing to link
  obj->DependsOn.Add(std::make_unique<TDependObj>(other, column, line));
  other->UsedBy.Add(std::make_unique<TDependObj>(obj, 0, 0));
}

// The extractor goes first, then the statement list; with neither, the line is dropped.
void TCustomObjs::DoLogNextLine(const std::string& text) {
  if (Structure && Structure->Extractor)
    Structure->Extractor->DoLogNextLine(text);
  else if (SQLExec)
    SQLExec->DoLogNextLine(text);
}

void TCustomObjs::ReportError(const std::string& text) {
  if (Structure && Structure->Extractor) Structure->Extractor->DoErrorMessage(text);
}

TObjs::TObjs() = default;

TObjs::~TObjs() {
  ConnectionOptions().UserName.clear();
  ConnectionOptions().Password.clear();
  Clear();
}

void TObjs::Clear() {
  // The lists point into owned_, so they are emptied before the objects are freed.
  for (TObjList* list : KindLists()) list->Clear();
  owned_.clear();
  TCustomObjs::Clear();
}

void TObjs::StoreCreateTexts() {
  for (TObjList* list : {&Views, &Procedures, &Triggers})
    for (int i = 0; i < list->Count(); ++i) {
      TDbObj* obj = list->Objects(i);
      obj->SourceText = obj->GetCreateText();
      obj->CompareText = obj->SourceText;
    }
}

TDbObj* TObjs::FindTableField(const std::string& table, const std::string& column) const {
  auto* found = dynamic_cast<TTblData*>(FindTable(table));
  return found ? found->Columns.Find(column) : nullptr;
}

TDbObj* TObjs::FindViewField(const std::string& view, const std::string& column) const {
  auto* found = dynamic_cast<TViwData*>(FindView(view));
  return found ? found->Columns.Find(column) : nullptr;
}

TDbObj* TObjs::FindProcedureParam(const std::string& procedure, const std::string& param) const {
  auto* found = dynamic_cast<TPrcData*>(FindProcedure(procedure));
  if (!found) return nullptr;
  // An input parameter hides an output parameter of the same name.
  if (TFldData* input = found->InputParams.Find(param)) return input;
  return found->OutputParams.Find(param);
}

// Roles, logins and users share one list, so name and type are both compared in a scan instead of
// a lookup by key.
TDbObj* TObjs::FindRoleOfType(const std::string& name, uint8_t type) const {
  for (int i = 0; i < Roles.Count(); ++i) {
    auto* role = static_cast<TRolData*>(Roles.Objects(i));
    if (role->Name == name && role->RoleType == type) return role;
  }
  return nullptr;
}

// The back pointer lets the container reach the extractor for its log lines and errors.
TCustomDBStructure::TCustomDBStructure() : objs_(std::make_unique<TObjs>()) { objs_->Structure = this; }

TCustomDBStructure::~TCustomDBStructure() { NotifyFree(); }

void TCustomDBStructure::Notification(TComponent* component, TOperation operation) {
  // Without this the container would go on logging through an extractor that is gone.
  if (operation == TOperation::opRemove && component == Extractor) Extractor = nullptr;
}

}  // namespace quaver
