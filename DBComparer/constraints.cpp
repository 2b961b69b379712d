// Table constraints: their texts and the comparer's constraint steps.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "DBComparer/statements.h"
#include "platform/rtl/strings.h"

namespace quaver {

// KindCode follows the constraint type here, and ObjectKind reads KindCode, so code that writes
// ConstraintType directly would leave the two out of step.
void TCtrData::SetConstraintType(uint8_t type) {
  ConstraintType = type;
  switch (type) {
    case ctPrimaryKey: KindCode = kcPrimaryKey; break;
    case ctUnique: KindCode = kcUnique; break;
    case ctForeignKey: KindCode = kcForeignKey; break;
    case ctCheck: KindCode = kcCheck; break;
    case ctDefault: KindCode = kcCtrDefault; break;
    case ctReference: KindCode = kcReference; break;
    default: KindCode = kcConstraint; break;
  }
}

int TCtrData::ObjectKind() const {
  switch (KindCode) {
    case kcPrimaryKey: return 15;
    case kcForeignKey: return 16;
    case kcUnique: return 17;
    case kcCheck: return 18;
    case kcCtrDefault: return 20;
    default: return 0;
  }
}

namespace {

std::string QuotedList(const TDbObj& obj, const TStringList& names) {
  std::string list;
  for (int i = 0; i < names.Count(); ++i) list += (i ? ", " : "") + obj.QuoteName(names[i]);
  return list;
}

const char* RuleWord(uint8_t rule) {
  static const char* const words[] = {"", "RESTRICT", "CASCADE", "SET DEFAULT", "SET NULL", "NO ACTION"};
  // The rule number is the index into words; a number past RuleNoAction gives an empty word
  // instead of a read beyond the array.
  return rule <= TCtrData::RuleNoAction ? words[rule] : "";
}

// Sets a container's dialect for its own lifetime.
class DialectGuard {
 public:
  // A constraint without a container is allowed: nothing is saved, and the destructor restores
  // nothing.
  DialectGuard(TObjs* objs, int dialect) : objs_(objs) {
    if (!objs_) return;
    saved_ = objs_->IBServerOptions().SQLDialect;
    objs_->IBServerOptions().SQLDialect = dialect;
  }
  ~DialectGuard() {
    if (objs_) objs_->IBServerOptions().SQLDialect = saved_;
  }
  DialectGuard(const DialectGuard&) = delete;
  DialectGuard& operator=(const DialectGuard&) = delete;

 private:
  TObjs* objs_;
  int saved_ = 3;
};

}  // namespace

std::string TCtrData::GetColumnList() const { return QuotedList(*this, Columns); }

std::string TCtrData::GetRefColumnList() const { return QuotedList(*this, RefColumns); }

std::string TCtrData::GetUsingIndexText() const {
  if (IndexName.empty()) return "";
  return std::string(CRLF) + (DescendingIndex ? "USING DESC INDEX " : "USING INDEX ") + QuoteName(IndexName);
}

std::string TCtrData::GetConstraintText() const { return ConstraintText(CheckWord); }

// The same text as GetCreateText, but with the fixed word CHECK in place of CheckWord, so two
// checks that differ only in how that word was written compare as equal.
std::string TCtrData::GetComparedText() const { return GetAlterTablePrefix() + " ADD " + ConstraintText("CHECK"); }

std::string TCtrData::ConstraintText(const std::string& checkWord) const {
  std::string text = Name.empty() ? "" : "CONSTRAINT " + QuoteName(Name) + " ";
  switch (ConstraintType) {
    case ctPrimaryKey: return text + "PRIMARY KEY (" + GetColumnList() + ")" + GetUsingIndexText();
    case ctUnique: return text + "UNIQUE (" + GetColumnList() + ")" + GetUsingIndexText();
    case ctForeignKey: {
      text += "FOREIGN KEY (" + GetColumnList() + ") REFERENCES " + QuoteName(RefTableName);
      if (RefColumns.Count() > 0) text += " (" + GetRefColumnList() + ")";
      const int ods = Objs ? Objs->GetTargetODSVersion() : 0;
      // The rules are left out only for a target ODS of 1 to 8. Version 0, which also stands for a
      // constraint without a container, and versions from 9 up get them.
      if (ods < 1 || ods > 8) {
        if (UpdateRule != 0) text += std::string(" ON UPDATE ") + RuleWord(UpdateRule);
        if (DeleteRule != 0) text += std::string(" ON DELETE ") + RuleWord(DeleteRule);
      }
      return text + GetUsingIndexText();
    }
    // Nothing is put between the word and Body, so Body has to open with its own blank or
    // parenthesis.
    case ctCheck: return text + checkWord + Body;
    default: return text;
  }
}

std::string TCtrData::GetDropConstraintClause() const {
  return " DROP CONSTRAINT " + QuoteName(Name.empty() ? SecondName : Name);
}

// Falls back from Name to SecondName to the whole create statement, so a constraint with neither
// name can still be told apart in messages.
std::string TCtrData::GetFullName() {
  if (!Name.empty()) return Name;
  if (!SecondName.empty()) return SecondName;
  return GetCreateText();
}

std::string TCtrData::GetCreateText() { return GetAlterTablePrefix() + " ADD " + GetConstraintText(); }

// A named constraint is keyed by its name. An unnamed one is keyed by its compared text, built
// under dialect 1 and with CR LF line ends, so the key does not vary with the container's dialect.
// The guard changes options the whole container shares, and puts them back when the key has been
// built.
std::string TCtrData::GetKey() const {
  if (!Name.empty()) return Name;
  DialectGuard guard(Objs, 1);
  return StoredTextWithCrLf(GetComparedText());
}

int TCtrData::DropStatementKind() const { return DropsByBlock() ? skProcedure : skStatement; }

// Either name is enough for a plain ALTER TABLE. Without one the choice is a block that drops the
// constraint or, failing that, a comment holding the create text; only a primary key gets a
// statement after the comment, which deletes its row by table name and constraint type.
std::string TCtrData::GetDropText() {
  if (!Name.empty() || !SecondName.empty()) return GetAlterTablePrefix() + GetDropConstraintClause();
  if (DropsByBlock()) return GetDropBlockText();
  std::string text = MakeComment("drop constraint: " + GetCreateText()) + CRLF;
  if (ConstraintType == ctPrimaryKey)
    text += std::string("Delete from Rdb$Relation_Constraints") + CRLF + "where Rdb$Relation_Name = " +
            QuoteStringLiteral(TableName) + CRLF + "and Rdb$Constraint_Type = 'PRIMARY KEY'";
  return text;
}

// The table or table column this constraint rests on must exist first, so its create statements
// are requested before the constraint's own. Other kinds of dependency are passed over.
void TCtrData::DoBeforeCreate() {
  for (const auto& link : DependsOn) {
    TDbObj* target = link->Target;
    auto* column = dynamic_cast<TFldData*>(target);
    if (target && (target->KindCode == kcTable || (column && column->IsTableColumn()))) target->AddCreateStatements();
  }
}

void TCtrData::DoBeforeDrop() {
  // Only primary and unique keys can be the target of a foreign key. The foreign keys that use
  // this one are dropped first, since the server refuses to drop a key that is still referred to.
  if (ConstraintType != ctPrimaryKey && ConstraintType != ctUnique) return;
  if (TCustomSQLExec* exec = GetSQLExec()) exec->AddConnect();
  for (const auto& link : UsedBy)
    if (auto* foreignKey = dynamic_cast<TCtrData*>(link->Target);
        foreignKey && foreignKey->ConstraintType == ctForeignKey)
      foreignKey->AddDropStatements();
}

namespace {

// The compare kind that takes part for a constraint type; none for types of
// other server kinds.
bool TypeCompared(const TCmpObjSetType& kinds, uint8_t type) {
  // Types without a compare kind of their own are let through, so leaving kinds out of
  // CompareObjects does not hold them back.
  switch (type) {
    case TCtrData::ctPrimaryKey: return kinds.Contains(coPrimaryKey);
    case TCtrData::ctUnique: return kinds.Contains(coUnique);
    case TCtrData::ctForeignKey: return kinds.Contains(coForeignKey);
    case TCtrData::ctCheck: return kinds.Contains(coCheck);
    default: return true;
  }
}

TCtrData& ConstraintAt(TObjList& list, int i) { return *static_cast<TCtrData*>(list.Objects(i)); }

}  // namespace

void TDBComparer::CompareConstraintsDrop() {
  TObjList& constraints = TargetObjs()->Constraints;
  for (int i = constraints.Count() - 1; i >= 0; --i) {
    TCtrData& constraint = ConstraintAt(constraints, i);
    if (!TypeCompared(CompareObjects, constraint.ConstraintType)) continue;
    auto* peer = static_cast<TCtrData*>(constraint.Peer);
    // A constraint whose peer has the same stored text stays. One with no peer, or with a changed
    // text, goes on to the drop below.
    if (peer && SameStoredText(peer->GetComparedText(), constraint.GetComparedText())) continue;
    // The flag reads the other way round on the two sides: a target constraint is dropped only
    // when it is set, while CompareConstraintsCreate passes over a master constraint that has it
    // set.
    if (constraint.GetProcessed()) constraint.AddDropStatements();
  }
}

void TDBComparer::CompareConstraintsCreate(uint32_t types) {
  TCustomSQLExec& exec = *SQLExec();
  // The groups run in this order, so primary and unique keys exist before the foreign keys that
  // refer to them. Each mask is cut with types: 223 is binary 11011111, all of bits 0 to 7 but bit
  // 5, so both default groups stay empty in that run, while 1u << 5 opens only those. The second
  // group's mask is 0 unless the target is dbMSSQL.
  const struct {
    TCmpObjType Kind;
    uint32_t Types;
    const char* Comment;
  } groups[] = {
      {coCheck, 1u << 6, "/* Create check(not null)... */"},
      {coCheck, TargetObjs()->DatabaseType == dbMSSQL ? 1u << 5 : 0u, "/* Create Default... */"},
      {coPrimaryKey, 1u << 0, "/* Create Primary Key... */"},
      {coUnique, 1u << 1, "/* Create Unique... */"},
      {coForeignKey, 1u << 2, "/* Create Foreign Key... */"},
      {coCheck, (1u << 3) | (1u << 6), "/* Create Check... */"},
      {coCheck, 1u << 5, "/* Create Default... */"},
  };
  TObjList& list = MasterObjs()->Constraints;
  std::vector<TDbObj*> byKey;
  for (int i = 0; i < list.Count(); ++i) byKey.push_back(list.Objects(i));
  // Checks come in the master's order: the server names unnamed ones by
  // the order they are made, and lists them by those names.
  const std::vector<TDbObj*> asRead = MasterObjs()->InReadingOrder(list);
  bool lastGroupCreated = false;
  for (const auto& group : groups) {
    if (!CompareObjects.Contains(group.Kind)) continue;
    bool started = false;
    for (TDbObj* obj : group.Kind == coCheck ? asRead : byKey) {
      TCtrData& constraint = *static_cast<TCtrData*>(obj);
      const uint32_t bit = 1u << constraint.ConstraintType;
      if (!(group.Types & types & bit) || constraint.GetProcessed()) continue;
      // The heading, and for foreign keys the connect, are written only once a constraint of the
      // group is really due, so an empty group leaves no trace in the script.
      if (!started) {
        exec.AddComment(group.Comment);
        if (group.Kind == coForeignKey) exec.AddConnect();
      }
      started = true;
      constraint.AddCreateStatements();
    }
    // Overwritten by each group that runs, so in the end it tells only whether the last group
    // wrote something.
    lastGroupCreated = started && &group == &groups[6];
  }
  if (lastGroupCreated) exec.AddComment(CRLF);
}

void TDBComparer::AlterProceduresAndCreateDefaults() {
  AlterProcedures();
  // Bit 5 is the one type that CreateAllButDefaultConstraints leaves out; those constraints are
  // created here, after the procedures have been altered.
  if (CompareObjects.Bits() & ((1u << coPrimaryKey) | (1u << coForeignKey) | (1u << coUnique) | (1u << coCheck)))
    CompareConstraintsCreate(1u << 5);
}

}  // namespace quaver
