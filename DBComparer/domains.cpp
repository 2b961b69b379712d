// Domains: their texts and the comparer's three domain steps.
#include <vector>

#include "DBComparer/comment_text.h"
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "DBComparer/step_group.h"
#include "platform/rtl/strings.h"

namespace quaver {

// Everything after AS comes from Field, whose GetCreateText puts a name in front only if Field has
// one. Field's own Name therefore has to be empty here, or a second name would stand between AS
// and the type.
std::string TDmnData::GetCreateText() { return "CREATE DOMAIN " + GetQuotedName() + " AS " + Field->GetCreateText(); }

// Domains this one depends on are written first, since the script runs from top to bottom. Each
// link is switched off once served, so a later call does not write the same domain again.
void TDmnData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
  for (const auto& link : DependsOn)
    if (link->Active && link->Target && link->Target->KindCode == kcDomain) {
      link->Target->AddCreateStatements();
      link->Active = false;
    }
}

// Clears the way for dropping or altering the domain. Domains and views built on it are dropped
// outright and their links switched off, while users of other kinds, columns apart, are passed
// over.
void TDmnData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
  for (const auto& link : UsedBy) {
    if (!link->Active || !link->Target) continue;
    TDbObj* user = link->Target;
    if (user->KindCode == kcDomain || user->KindCode == kcView) {
      user->AddDropStatements();
      link->Active = false;
    } else if (user->KindCode == kcField) {
      // The column itself stays. Its own preparation drops the indices, constraints, computed
      // columns and views that rest on it and empties the procedures. This link stays active, so a
      // repeated call asks the column again, which then skips its own links already switched off.
      user->DoBeforeDrop();
    }
  }
}

namespace {

bool IsDateTime(uint8_t type) { return type == dtDate || type == dtTime || type == dtTimestamp; }
bool IsExactNumeric(uint8_t type) { return type == dtNumeric || type == dtDecimal; }

// Decides where a word ends for NamesWord. Because _ and $ count as part of a name, IBC is not
// found as a word in IBC$TEMP.
bool IsNameChar(char c) { return IsAsciiLetterOrDigit(c) || c == '_' || c == '$'; }

// Whether text holds name as a word of its own, in any case.
bool NamesWord(const std::string& text, const std::string& name) {
  // Both sides are upper-cased, so case never hides a use. Looking for D_ID in "declare x d_id2;
  // declare y d_id;" rejects the first hit, as a 2 follows it, and accepts the second, as a
  // semicolon does.
  const std::string upper = UpperCase(text), word = UpperCase(name);
  for (size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1))
    if ((at == 0 || !IsNameChar(upper[at - 1])) &&
        (at + word.size() == upper.size() || !IsNameChar(upper[at + word.size()])))
      return true;
  return false;
}

// A TYPE OF COLUMN parameter names the column, not its domain.
bool BasedOn(const TFldData& field, const std::string& domain) {
  return field.DataType == dtDomain && field.TypeOfRelation.empty() && field.DomainName == domain;
}

// The statements that turn one target domain into its master.
class DomainAlteration {
 public:
  // The version tests use the order of the enum, so its values have to run from older to newer
  // servers. With Firebird 3 forms in use both system table switches stay off, whatever version is
  // set.
  DomainAlteration(TDBComparer& comparer, TDmnData& master, TDmnData& target)
      : comparer_(comparer), exec_(*comparer.SQLExec()), m_(master), t_(target), mf_(*master.Field),
        tf_(*target.Field), d_(target.Name), dq_(comparer.QuoteIdentifier(target.Name)),
        fb3_(comparer.UsesFirebird3Forms()) {
    const TIBSQLServerVersionType version = comparer.IBServerOptions().SQLServerVersion;
    old_ = !fb3_ && version <= st_InterBase_5x;
    checkBySystemTables_ = !fb3_ && version <= st_InterBase_6x;
    charsetCompare_ = comparer.IBServerOptions().IBCompareOptions().FldCharsetCompare;
  }

  void Run();

 private:
  // With noted set, the text also goes to the comparer's warnings, tied to its statement. That is
  // used for changes a user should look at before running the script.
  void Add(const std::string& text, bool noted);
  void Comment(const std::string& text) { exec_.AddComment(m_.MakeComment(text)); }
  // A change the engine here refuses or ignores: a comment with the DDL it
  // would need, a note and a log line.
  void NotSupported(const std::string& what, const std::string& ddl);
  void AlterType();
  void AlterTypeBySystemTables();
  void AlterLength();
  void AlterCharSet();
  void AlterCollation();
  void AlterBlob();
  void AlterCheck();
  void AlterCheckBySystemTables();
  void AlterDefault();
  void AlterDefaultBySystemTables();
  void AlterNullable();
  // CREATE DOMAIN IBC$TEMP with the master's definition.
  void AddTemporaryDomain();
  // Firebird 3's ALTER DOMAIN ... TYPE gives the domain its character
  // set's own collation and takes no COLLATE: a master collation that
  // such a change would lose.
  bool LosesCollation() const;
  // Nothing but table columns holds the target's domain by its name
  // (parameters and declarations in bodies would keep it from being
  // dropped), and no column has a collation of its own (moving a column
  // to another domain clears it).
  bool CanRecreate() const;
  void Recreate();
  // Points into the target structure and owns nothing, so it holds only while that structure's
  // tables and columns stay in place.
  struct TableColumn {
    const TTblData* Table;
    const TFldData* Column;
  };
  // The target's table columns based on the domain.
  std::vector<TableColumn> Columns() const;
  // ALTER DOMAIN ... TYPE with the master's type; on Firebird 3 with the
  // character set kept (the server gives the database's otherwise).
  void AddType();
  // Said when Firebird 3 cannot give the domain this collation.
  void CollationLost(const std::string& collation);
  std::string Lit(const std::string& text) const { return QuoteStringLiteral(text); }

  TDBComparer& comparer_;
  TCustomSQLExec& exec_;
  TDmnData& m_;
  TDmnData& t_;
  TFldData& mf_;
  TFldData& tf_;
  // d_ is the bare name, for string literals compared with RDB$FIELD_NAME and for labels. dq_ is
  // the quoted form, for DDL. Swapping them would make the WHERE clauses miss a quoted name.
  std::string d_, dq_;
  bool fb3_, old_ = false, checkBySystemTables_ = false, charsetCompare_ = false;
  // An ALTER DOMAIN ... TYPE was written: Firebird 3 has reset the collation.
  bool collationReset_ = false;
};

// Takes at most one of four ways to deal with the type, then compares character set, collation,
// blob settings, check, default and nullability one by one. The type goes first because its
// statement may reset the collation, which the later steps need to know through collationReset_.
void DomainAlteration::Run() {
  // Firebird 3 refuses to narrow or shorten a domain's type: said once, and
  // what uses the domain stays as it is.
  if (fb3_ && mf_.GetDataTypeText() != tf_.GetDataTypeText() && TFldData::CheckConversion(mf_, tf_) < 0) {
    NotSupported(IsStringType(mf_.DataType) && IsStringType(tf_.DataType) ? "shortening" : "conversion",
                 "ALTER DOMAIN " + dq_ + " TYPE " + mf_.GetDataTypeText());
  } else if (LosesCollation() && CanRecreate()) {
    // Nothing is left to compare after this: the domain is made from the master's full create
    // text, which already holds its default, check, nullability and collation.
    return Recreate();
  } else if (mf_.Size != tf_.Size && IsStringType(mf_.DataType) && mf_.DataType == tf_.DataType) {
    // What rests on the domain has to go before its type changes, because the server refuses the
    // change while dependents are there.
    t_.DoBeforeDrop();
    // On servers after InterBase 5, going from VARCHAR(10) to VARCHAR(20) has 20 >= 10 and takes
    // AlterType. Going from 20 to 10 takes AlterLength if AllowDataTypeConversion is on, and
    // AlterType if it is off.
    if (old_)
      AlterLength();
    else if (mf_.Size >= tf_.Size || !comparer_.IBServerOptions().IBCompareOptions().AllowDataTypeConversion)
      AlterType();
    else
      AlterLength();
  } else if (!SameStoredText(mf_.GetDefinition(), tf_.GetDefinition())) {
    // This branch is reached by any difference in the definition, a changed default or check
    // included. The dependents are therefore prepared even where the type text is the same and
    // AlterType adds no statement.
    t_.DoBeforeDrop();
    if (old_)
      AlterTypeBySystemTables();
    else
      AlterType();
  }
  if (charsetCompare_) {
    // Has to run before the collation test: on Firebird 3 it writes a new type and sets
    // collationReset_, which the next line reads.
    if (mf_.CharSetDiffers(tf_)) AlterCharSet();
    // The second half covers collations that are equal on both sides. If a type statement was
    // written above, the target has lost its collation by now, although the structures still show
    // no difference.
    if (mf_.Collation != tf_.Collation || (collationReset_ && !mf_.Collation.empty())) AlterCollation();
  } else if (collationReset_ && !tf_.Collation.empty()) {
    // Sets and collations are not being compared here, but the type change still took away one the
    // target had, so this is reported.
    CollationLost(tf_.Collation);
  }
  // Covers sub type and segment size, which AlterType leaves alone when both sides are blobs.
  if (mf_.DataType == dtBlob && tf_.DataType == dtBlob) AlterBlob();
  if (!SameStoredText(mf_.CheckSource, tf_.CheckSource))
    checkBySystemTables_ ? AlterCheckBySystemTables() : AlterCheck();
  if (!SameStoredText(mf_.GetDefaultClause(), tf_.GetDefaultClause()))
    old_ ? AlterDefaultBySystemTables() : AlterDefault();
  if (mf_.Nullable != tf_.Nullable) AlterNullable();
}

void DomainAlteration::Add(const std::string& text, bool noted) {
  // The script gets the text as converted by the master's ScriptText, while the warning below
  // keeps it unconverted.
  TStatement* statement = exec_.AddStatement(m_.ScriptText(text), skStatement, d_, 7, 2, "", "");
  if (noted) comparer_.Warnings.AddObject("Domain " + d_ + ": " + text, statement);
}

// Adds no statement that would run. The DDL appears only inside the comment, the warning and the
// log line, so the target domain keeps what it has.
void DomainAlteration::NotSupported(const std::string& what, const std::string& ddl) {
  const std::string note = "Alter Domain: " + dq_ + " - " + what + " not supported: " + ddl;
  Comment(note);
  comparer_.Warnings.Add(note);
  comparer_.DoLogNextLine(note);
}

void DomainAlteration::AlterType() {
  // A blob domain stays a blob, and its sub type and segment size have their own step in
  // AlterBlob.
  if (mf_.DataType == dtBlob && tf_.DataType == dtBlob) return;
  t_.DoBeforeDrop();
  // Only the type text counts here. A definition that differs just in its default, check or
  // nullability is left to the later steps of Run.
  if (mf_.GetDataTypeText() != tf_.GetDataTypeText()) {
    if (fb3_ && IsStringType(mf_.DataType) && IsStringType(tf_.DataType) && mf_.Size < tf_.Size)
      NotSupported("shortening", "ALTER DOMAIN " + dq_ + " TYPE " + mf_.GetDataTypeText());
    else
      AddType();
  }
}

void DomainAlteration::AddType() {
  std::string type = mf_.GetDataTypeText();
  if (fb3_) {
    // When sets are not compared, the target's own set is restated, so a longer VARCHAR does not
    // change its set unasked. With WIN1251 the text becomes VARCHAR(20) CHARACTER SET WIN1251. A
    // field without a named set adds nothing.
    const std::string& set = (charsetCompare_ ? mf_ : tf_).CharSet;
    if (mf_.HasCharSet() && !set.empty()) type += " CHARACTER SET " + set;
    // Set for each type written this way, text or not. Run acts on it only where there is a
    // collation to lose.
    collationReset_ = true;
  }
  Add("ALTER DOMAIN " + dq_ + " TYPE " + type, true);
}

// True where the master's collation cannot be reached by altering in place: the type or set
// changes, which resets the collation, or the collation itself differs. VARCHAR(10) to VARCHAR(20)
// counts even with the same collation on both sides. Arrays and target blobs are left to the
// ordinary steps.
bool DomainAlteration::LosesCollation() const {
  if (!fb3_ || !charsetCompare_ || mf_.Collation.empty() || !IsStringType(mf_.DataType) ||
      tf_.DataType == dtBlob || !mf_.Dimensions.empty() || !tf_.Dimensions.empty())
    return false;
  return mf_.GetDataTypeText() != tf_.GetDataTypeText() || mf_.CharSet != tf_.CharSet ||
         mf_.Collation != tf_.Collation;
}

std::vector<DomainAlteration::TableColumn> DomainAlteration::Columns() const {
  // Gathered anew on each call from the target's tables. Columns declared with TYPE OF COLUMN are
  // not included, as BasedOn turns them down.
  std::vector<TableColumn> columns;
  const TObjs& target = *comparer_.TargetObjs();
  for (int i = 0; i < target.Tables.Count(); ++i) {
    const auto* table = static_cast<const TTblData*>(target.Tables.Objects(i));
    for (const auto& column : table->Columns)
      if (BasedOn(*column, d_)) columns.push_back({table, column.get()});
  }
  return columns;
}

// A false answer is no error: Run goes on to its other branches, and the collation ends up as a
// note instead.
bool DomainAlteration::CanRecreate() const {
  for (const TableColumn& column : Columns())
    if (!column.Column->Collation.empty()) return false;
  const TObjs& target = *comparer_.TargetObjs();
  for (int i = 0; i < target.Procedures.Count(); ++i) {
    const auto& procedure = *static_cast<TPrcData*>(target.Procedures.Objects(i));
    for (const TFieldList* params : {&procedure.InputParams, &procedure.OutputParams})
      for (const auto& param : *params)
        if (BasedOn(*param, d_)) return false;
  }
  // A plain word search, so a body that uses the same word for something else, even in a comment,
  // also prevents the rebuild. It errs towards leaving the domain in place.
  for (const TObjList* bodies : {&target.Procedures, &target.Triggers, &target.Views})
    for (int i = 0; i < bodies->Count(); ++i)
      if (NamesWord(bodies->Objects(i)->Body, d_)) return false;
  return true;
}

// Made again under a temporary name with the master's definition: the
// columns move there and back, the data converted once by the server, and
// what follows a column's domain (views, TYPE OF COLUMN parameters)
// follows along.
void DomainAlteration::Recreate() {
  Comment("Alter Domain: " + dq_ + " - made again with its collation");
  t_.DoBeforeDrop();
  // Each entry ends just before the type name, so one list serves both moves: "ALTER TABLE T ALTER
  // COLUMN C TYPE " is followed first by IBC$TEMP and then by the domain's own name.
  std::vector<std::string> columns;
  for (const TableColumn& column : Columns())
    columns.push_back("ALTER TABLE " + comparer_.QuoteIdentifier(column.Table->Name) + " ALTER COLUMN " +
                      comparer_.QuoteIdentifier(column.Column->Name) + " TYPE ");
  // The order matters, because a domain cannot be dropped while a column uses it. The columns move
  // to the temporary domain, the old one is dropped and made again, the columns move back, and
  // only then can the temporary one go. Without columns just the creates and drops remain.
  AddTemporaryDomain();
  for (const std::string& column : columns) Add(column + "IBC$TEMP", true);
  Add("DROP DOMAIN " + dq_, false);
  Add(m_.GetCreateText(), false);
  for (const std::string& column : columns) Add(column + m_.GetQuotedName(), true);
  Add("DROP DOMAIN IBC$TEMP", false);
  // Dropping the domain loses its description. Where the two sides differ, AlterDomains writes it
  // anyway, so it is written here only if they are equal; otherwise it would appear twice.
  if (comparer_.CompareObjects.Contains(coDescription) && !m_.Description.empty() &&
      !m_.DescriptionDiffers(t_))
    exec_.AddDescriptionStatement(&m_);
}

// Handles only date and time types among themselves in dialect 3, and NUMERIC or DECIMAL among
// themselves. Other type changes add no statement here.
void DomainAlteration::AlterTypeBySystemTables() {
  const std::string where = std::string(CRLF) + "  WHERE RDB$FIELD_NAME = " + Lit(d_);
  if (IsDateTime(mf_.DataType) && IsDateTime(tf_.DataType) && comparer_.IBServerOptions().SQLDialect == 3) {
    const char* code = mf_.DataType == dtDate ? "12" : mf_.DataType == dtTime ? "13" : "35";
    Add(std::string("UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=") + code + where, true);
  } else if (IsExactNumeric(mf_.DataType) && IsExactNumeric(tf_.DataType)) {
    // The system table holds the scale as a negative power of ten, so NUMERIC(9,2) is stored with
    // -2. Scale and precision are updated separately, each only if it differs.
    if (mf_.Scale != tf_.Scale) {
      Comment("Alter Domain: " + dq_ + " - scale conversion");
      Add("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + IntToStr(-mf_.Scale) + where, true);
    }
    if (mf_.Precision != tf_.Precision) {
      Comment("Alter Domain: " + dq_ + " - precision conversion");
      Add("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + IntToStr(mf_.Precision) + where, true);
    }
  }
}

void DomainAlteration::AlterLength() {
  if (fb3_) {
    NotSupported("shortening", "ALTER DOMAIN " + dq_ + " TYPE " + mf_.GetDataTypeText());
    return;
  }
  // Length is the size in bytes and Size the size in characters. They differ for multi-byte sets:
  // 10 characters at 3 bytes each give 30 and 10. Both columns have to change together.
  Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + IntToStr(mf_.Length) + ", RDB$CHARACTER_LENGTH=" +
          IntToStr(mf_.Size) + CRLF + "  WHERE RDB$FIELD_NAME=" + Lit(d_),
      true);
}

void DomainAlteration::AlterCharSet() {
  if (fb3_) {
    // Firebird 3 takes the set only as part of a full type. If the master names none, the
    // database's set is written out, and NONE if that is unknown too, so the statement always
    // states one.
    std::string charSet = mf_.GetEffectiveCharSet();
    if (charSet.empty()) charSet = "NONE";
    Add("ALTER DOMAIN " + dq_ + " TYPE " + mf_.GetDataTypeText() + " CHARACTER SET " + charSet, true);
    collationReset_ = true;
    return;
  }
  const std::string where = std::string(CRLF) + "where Rdb$Field_Name=" + Lit(d_);
  // A master without a set clears the id, unless the target already says NONE. A named set is
  // looked up by name when the script runs, so the id comes from the database being changed.
  if (mf_.CharSet.empty() && tf_.CharSet != "NONE")
    Add("Update Rdb$Fields set Rdb$Character_Set_ID = NULL" + where, true);
  else if (!mf_.CharSet.empty() && mf_.CharSet != "NONE")
    Add(std::string("Update Rdb$Fields set Rdb$Character_Set_ID =") + CRLF +
            "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
            "where C.Rdb$Character_Set_Name=" + Lit(mf_.CharSet) + ")" + where,
        true);
}

void DomainAlteration::CollationLost(const std::string& collation) {
  NotSupported("collation",
               "ALTER DOMAIN " + dq_ + " TYPE " + mf_.GetDataTypeText() + " COLLATE " + mf_.QuoteName(collation));
}

void DomainAlteration::AlterCollation() {
  if (fb3_) {
    // An empty master collation asks for the set's default, which any type statement brings along.
    // One is written only if no earlier step has done so. A named collation cannot be given here
    // and is reported.
    if (!mf_.Collation.empty())
      CollationLost(mf_.Collation);
    else if (!collationReset_)
      AddType();
    return;
  }
  if (!mf_.Collation.empty())
    Add(std::string("Update Rdb$Fields set Rdb$Collation_ID =") + CRLF +
            "(Select C.Rdb$Collation_ID from Rdb$Collations C" + CRLF +
            "where C.Rdb$Collation_Name=" + Lit(mf_.Collation) + ")" + CRLF + "where Rdb$Field_Name=" + Lit(d_),
        true);
  else
    Add(std::string("Update Rdb$Fields set Rdb$Collation_ID = NULL") + CRLF + "where Rdb$Field_Name = " + Lit(d_),
        true);
}

void DomainAlteration::AlterBlob() {
  const std::string where = std::string(CRLF) + "where Rdb$Field_Name=" + Lit(d_);
  if (mf_.SubType != tf_.SubType) {
    if (fb3_)
      NotSupported("blob sub type", "SUB_TYPE " + IntToStr(mf_.SubType));
    else
      Add("Update Rdb$Fields set RDB$FIELD_SUB_TYPE = " + IntToStr(mf_.SubType) + where, true);
  }
  if (mf_.SegmentLength != tf_.SegmentLength) {
    if (fb3_)
      NotSupported("segment size", "SEGMENT SIZE " + IntToStr(mf_.SegmentLength));
    else
      Add("Update Rdb$Fields set RDB$SEGMENT_LENGTH = " + IntToStr(mf_.SegmentLength) + where, true);
  }
}

// A domain holds a single check, so the old one has to be dropped before the new one is added. If
// either side has none, its half is left out.
void DomainAlteration::AlterCheck() {
  Comment("Alter Domain: " + dq_ + " - Check(...)");
  if (!tf_.CheckSource.empty()) Add("ALTER DOMAIN " + dq_ + " DROP CONSTRAINT", false);
  if (!mf_.CheckSource.empty()) Add("ALTER DOMAIN " + dq_ + " ADD " + mf_.CheckWord + mf_.CheckSource, false);
}

void DomainAlteration::AddTemporaryDomain() {
  // GetCreateText reads Name, so the master lends its definition under the temporary name. The
  // real name has to be back before returning, since later statements, quoting and lookups use it.
  const std::string name = m_.Name;
  m_.Name = "IBC$TEMP";
  Add(m_.GetCreateText(), false);
  m_.Name = name;
}

// The compiled form of a check cannot be written by hand, so the server compiles it for a
// temporary domain and both columns are copied from there. If the master has no check, the copies
// are NULL and the target's check goes away. The temporary domain may be dropped only after the
// copy.
void DomainAlteration::AlterCheckBySystemTables() {
  Comment("Alter Domain: " + dq_ + " - Check(...)");
  AddTemporaryDomain();
  Add(std::string("Update RDB$Fields set Rdb$Validation_Source =") + CRLF +
          "(Select Rdb$Validation_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," + CRLF +
          "Rdb$Validation_BLR =" + CRLF +
          "(Select Rdb$Validation_BLR from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
          "where RDB$FIELD_NAME=" + Lit(d_),
      true);
  Add("DROP DOMAIN IBC$TEMP", false);
}

void DomainAlteration::AlterDefault() {
  // The clause already begins with its keyword, so a default of 0 gives SET DEFAULT 0.
  const std::string clause = mf_.GetDefaultClause();
  if (!clause.empty())
    Add("ALTER DOMAIN " + dq_ + " SET " + clause, false);
  else
    Add("ALTER DOMAIN " + dq_ + " DROP DEFAULT", false);
}

// Copies source and compiled value from a temporary domain, as is done for checks. A master
// without a default leaves NULL in both, which removes the target's.
void DomainAlteration::AlterDefaultBySystemTables() {
  AddTemporaryDomain();
  Add(std::string("Update RDB$Fields set Rdb$Default_Source =") + CRLF +
          "(Select Rdb$Default_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," + CRLF +
          "Rdb$Default_Value =" + CRLF +
          "(Select Rdb$Default_Value from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
          "where RDB$FIELD_NAME=" + Lit(d_),
      true);
  Add("DROP DOMAIN IBC$TEMP", false);
}

// In the system table a null flag of 1 means NOT NULL, and NULL means the domain takes nulls.
void DomainAlteration::AlterNullable() {
  if (fb3_)
    Add("ALTER DOMAIN " + dq_ + (mf_.Nullable ? " DROP NOT NULL" : " SET NOT NULL"), false);
  else
    Add(std::string("Update Rdb$Fields set Rdb$Null_Flag = ") + (mf_.Nullable ? "NULL" : "1") + CRLF +
            "where Rdb$Field_Name=" + Lit(d_),
        true);
}

// The cast is unchecked, so this may be used only on lists that hold domains.
TDmnData& DomainAt(TObjList& list, int i) { return *static_cast<TDmnData*>(list.Objects(i)); }

}  // namespace

void TDBComparer::CompareIBDomain(TDmnData& master, TDmnData& target) {
  DomainAlteration(*this, master, target).Run();
}

void TDBComparer::CreateDomains() {
  // Collations come first because a domain's definition may name one.
  CreateCollations();
  TCustomSQLExec& exec = *SQLExec();
  bool first = true;
  TObjList& domains = MasterObjs()->Domains;
  for (int i = 0; i < domains.Count(); ++i) {
    TDmnData& domain = DomainAt(domains, i);
    // A domain with a peer is left to AlterDomains. One already processed was written earlier, for
    // instance by DoBeforeCreate of a domain that depends on it.
    if (domain.Peer || domain.GetProcessed()) continue;
    if (first) exec.AddComment("/* Create Domains... */");
    first = false;
    domain.AddCreateStatements();
    if (CompareObjects.Contains(coDescription) && !domain.Description.empty()) exec.AddDescriptionStatement(&domain);
  }
}

void TDBComparer::AlterDomains() {
  TObjList& domains = MasterObjs()->Domains;
  for (int i = 0; i < domains.Count(); ++i) {
    TDmnData& domain = DomainAt(domains, i);
    auto* peer = dynamic_cast<TDmnData*>(domain.Peer);
    if (!peer) continue;
    CompareIBDomain(domain, *peer);
    // Descriptions are compared apart from the definition, so a domain that differs in nothing
    // else still gets its new text.
    if (CompareObjects.Contains(coDescription) && domain.DescriptionDiffers(*peer))
      SQLExec()->AddDescriptionStatement(&domain);
  }
}

namespace {

// Whether a target column whose change was refused is still of the domain.
bool KeptColumnOf(TObjs& target, const std::string& domain) {
  for (int i = 0; i < target.Tables.Count(); ++i)
    for (const auto& column : static_cast<TTblData*>(target.Tables.Objects(i))->Columns)
      if (column->KeptAsItIs && BasedOn(*column, domain)) return true;
  return false;
}

}  // namespace

// Works in three passes: mark the views to be made again, drop the domains, then drop and create
// the marked views. Only target domains without a peer and with Processed set are dropped, whereas
// CreateDomains skips processed ones.
void TDBComparer::DropDomains() {
  TCustomSQLExec& exec = *SQLExec();
  TObjs& master = *MasterObjs();
  TObjList& domains = TargetObjs()->Domains;
  for (int i = 0; i < domains.Count(); ++i) {
    TDmnData& domain = DomainAt(domains, i);
    if (domain.Peer || !domain.GetProcessed()) continue;
    // Only views that the master also has are marked. A view unknown to the master is not brought
    // back after its domain is gone.
    for (const auto& link : domain.UsedBy)
      if (auto* view = dynamic_cast<TViwData*>(link->Target); view && master.FindView(view->Name))
        view->SetRecreate(true);
  }
  bool first = true;
  for (int i = 0; i < domains.Count(); ++i) {
    TDmnData& domain = DomainAt(domains, i);
    if (domain.Peer || !domain.GetProcessed()) continue;
    // The server would refuse to drop a domain that a column still uses, so the script gets a
    // comment instead and the loop goes on.
    if (KeptColumnOf(*TargetObjs(), domain.Name)) {
      exec.AddComment(MakeCommentText("Left as it is, still in use: DOMAIN " + domain.Name));
      continue;
    }
    if (first) exec.AddComment("/* Drop domains... */");
    first = false;
    domain.AddDropStatements();
  }
  TObjList& views = TargetObjs()->Views;
  for (int i = 0; i < views.Count(); ++i) {
    auto* view = static_cast<TViwData*>(views.Objects(i));
    // Picks up every view with the mark, whichever step set it. The create text comes from the
    // master's view, and CompareText is copied so that the pair no longer differs.
    if (!view->Recreate) continue;
    view->AddDropStatements();
    if (auto* peer = dynamic_cast<TViwData*>(view->Peer)) {
      peer->AddCreateStatements();
      view->CompareText = peer->CompareText;
      peer->SetRecreate(false);
    }
    // Cleared on both sides, so that a later step reading the mark does not make the view a second
    // time.
    view->SetRecreate(false);
  }
  // Last, because a collation cannot be dropped while a domain still uses it.
  DropCollations();
}

}  // namespace quaver
