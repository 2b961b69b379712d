// The comparison of the columns of a table held on both sides, and the
// statements that alter a target column into its master.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "DBComparer/statements.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

bool IsFloating(uint8_t type) { return type == dtFloat || type == dtDoublePrecision || type == dtDouble; }
bool IsExactNumeric(uint8_t type) { return type == dtNumeric || type == dtDecimal; }

// The field that holds a column's type: its domain's, when it has one.
const TFldData* TypeField(const TFldData& field) {
  // A domain that cannot be resolved yields the field itself, whose type is then still dtDomain;
  // CheckConversion tests for that before it relies on this result. The pointer is borrowed and
  // lives no longer than the field or the domain.
  const TDmnData* domain = field.GetDomain();
  return domain ? domain->Field.get() : &field;
}

// An exact numeric is judged by the type it is stored in, when that is known, so a NUMERIC held in
// an INTEGER compares as an INTEGER. Its scale plays no part here; KeepsScaledValues looks at
// that.
uint8_t ComparedType(const TFldData& field) {
  return IsExactNumeric(field.DataType) && field.StorageType != 0 ? field.StorageType : field.DataType;
}

bool IsIntegerType(uint8_t type) { return type == dtSmallint || type == dtInteger || type == dtBigint; }

// The integer type that holds a field's values, for integers and the
// scaled types stored in them; 0 for any other type or one not known.
uint8_t IntegerStorage(const TFldData& field) {
  if (IsIntegerType(field.DataType)) return field.DataType;
  if (!IsExactNumeric(field.DataType)) return 0;
  // A known storage type settles the matter; the precision is consulted only without one. A
  // storage type that is no integer, such as a double, gives 0, and KeepsScaledValues then makes
  // no judgement.
  if (field.StorageType != 0) return IsIntegerType(field.StorageType) ? field.StorageType : 0;
  if (field.Precision <= 0) return 0;
  // At up to four digits the two types part: NUMERIC(4) fits a SMALLINT, while DECIMAL(4) is held
  // in an INTEGER.
  if (field.Precision <= 4) return field.DataType == dtNumeric ? dtSmallint : dtInteger;
  if (field.Precision <= 9) return dtInteger;
  // Above nine digits the values are 64-bit integers only in dialect 3. A field without Objs is
  // taken as dialect 3.
  return !field.Objs || field.Objs->IBServerOptions().SupportsDialect3() ? dtBigint : 0;
}

long double IntegerLimit(uint8_t storage) {
  return storage == dtSmallint ? 32767.0L : storage == dtInteger ? 2147483647.0L : 9223372036854775807.0L;
}

// Whether the next type holds every value of the current one as it is.
// The server takes a scale raised on the same storage without looking at
// the rows, which then read out of range; a lowered scale rounds them.
bool KeepsScaledValues(const TFldData& next, const TFldData& current) {
  const uint8_t to = IntegerStorage(next), from = IntegerStorage(current);
  if (!to || !from) return true;
  if (next.Scale < current.Scale) return false;
  long double largest = IntegerLimit(from);
  // Each added decimal place multiplies the stored integer by ten. From NUMERIC(9,2) to
  // NUMERIC(9,4), both in an INTEGER, 2147483647 becomes 21474836470 after one step, which is over
  // the limit, so the answer is false. With a BIGINT as the new storage two steps give
  // 214748364700, which fits. The loop stops as soon as the limit is passed.
  for (int32_t digit = current.Scale; digit < next.Scale && largest <= IntegerLimit(to); ++digit) largest *= 10;
  return largest <= IntegerLimit(to);
}

// Whether a current type converts to a new one without loss.
bool Widens(uint8_t current, uint8_t next) {
  switch (current) {
    case dtInteger: return next != dtFloat && next != dtDoublePrecision && next != dtSmallint;
    case dtBigint: return next != dtInteger && next != dtFloat && next != dtDoublePrecision && next != dtSmallint;
    case dtFloat: return next == dtDoublePrecision;
    case dtDoublePrecision: case dtBlob: return false;
    case dtVarchar: case dtChar: return next == dtVarchar || next == dtChar;
    case dtSmallint: return next == dtInteger || next == dtBigint || next == dtFloat || next == dtDoublePrecision;
    // Types without a case of their own count as convertible, among them exact numerics whose
    // storage type is not known.
    default: return true;
  }
}

// The declared size of a string column, or of its domain's; 0 for others.
int32_t StringSize(const TFldData& field) {
  // The type and size come from the domain where there is one, but whether the column is computed
  // is asked of the column itself. Callers compare two sizes only when both are above 0, which
  // restricts the truncation test to string against string.
  const TFldData& typed = *TypeField(field);
  return IsStringType(typed.DataType) && !field.IsComputed() ? typed.Size : 0;
}

}  // namespace

int32_t TFldData::CheckConversion(const TFldData& m, const TFldData& t) {
  // The result is 1 when the target can be widened into the master, 0 when nothing needs
  // converting and -1 when values could be lost. With a domain that cannot be found there is no
  // type to compare, and the conversion counts as possible.
  if ((m.DataType == dtDomain && !m.GetDomain()) || (t.DataType == dtDomain && !t.GetDomain())) return 1;
  const TFldData& mf = *TypeField(m);
  const TFldData& tf = *TypeField(t);
  // Comes before the type comparison, because two numerics in the same storage would otherwise
  // compare as equal although their scales differ.
  if (!KeepsScaledValues(mf, tf)) return -1;
  int32_t result;
  const uint8_t a = ComparedType(mf), b = ComparedType(tf);
  if (a == b && mf.StorageType == tf.StorageType) {
    // A target VARCHAR(20) against a master VARCHAR(40) gives 1, the reverse gives -1. Sizes
    // matter for strings only.
    result = (a == dtVarchar || a == dtChar) ? (tf.Size < mf.Size ? 1 : tf.Size > mf.Size ? -1 : 0) : 0;
  } else {
    // The arguments are turned round on purpose: Widens takes the present type first, which is the
    // target's, and the wanted one second, which is the master's.
    result = Widens(b, a) ? 1 : -1;
  }
  // Differing array dimensions override any result reached above, even a harmless widening.
  return mf.DimensionsDiffer(tf) ? -1 : result;
}

namespace {

// The statements that turn one target column into its master.
class ColumnAlteration {
 public:
  ColumnAlteration(TDBComparer& comparer, TTblData& table, TFldData& master, TFldData& target, bool& separate)
      : comparer_(comparer), exec_(*comparer.SQLExec()), table_(table), m_(master), t_(target),
        separate_(separate), fb3_(comparer.UsesFirebird3Forms()),
        conversion_(comparer.IBServerOptions().IBCompareOptions().AllowDataTypeConversion),
        charsetCompare_(comparer.IBServerOptions().IBCompareOptions().FldCharsetCompare) {
    // UsesFirebird3Forms takes precedence over the version: when it holds, both flags below stay
    // false, so the tests on old_ and firebird2_ never pick a form for older servers there.
    const TIBSQLServerVersionType version = comparer.IBServerOptions().SQLServerVersion;
    old_ = !fb3_ && version <= st_InterBase_5x;
    firebird2_ = !fb3_ && version == st_FireBird_2x;
    c_ = target.Name;
    // The column may not carry its table's name, in which case the name of the table being
    // compared is used. c_ and t_name_ go into string literals, cq_ and tq_ are the quoted forms
    // for DDL.
    t_name_ = target.RelationName.empty() ? table.Name : target.RelationName;
    cq_ = comparer.QuoteIdentifier(c_);
    tq_ = comparer.QuoteIdentifier(t_name_);
  }

  void CompareIBColumn();
  void AlterColumnType();
  void AlterColumnBySystemTables();

 private:
  void Add(const std::string& text, bool noted);
  void Comment(const std::string& text) { exec_.AddComment(m_.MakeComment(text)); }
  // A change the rules refuse: the comment with the DDL it would need; on
  // Firebird 3 also a note and a log line. The column stays as it is, and
  // so does what uses it.
  void Refused(const std::string& text);
  // A type that would lose values: said as a string shortened or a type
  // converted.
  void RefuseConversion();
  // Views over the table are made again, unless the change was refused.
  void MarkViews() {
    // refused_ is never cleared while this object lives, so callers may call this without checking
    // whether the step before it was refused.
    if (!refused_) table_.MarkViewsForRecreate();
  }
  void NotSupported(const std::string& what, const std::string& ddl) {
    Refused("Alter Field: " + tq_ + "." + cq_ + " - " + what + " not supported: " + ddl);
  }
  std::string AlterColumn() const { return "ALTER TABLE " + tq_ + " ALTER COLUMN " + cq_; }
  std::string TypeDDL() const { return AlterColumn() + " TYPE " + m_.GetDataTypeText(); }
  // Selects the row of RDB$FIELDS that describes the column's type, found through the column's
  // field source. It starts with a line break and can be appended directly to an UPDATE.
  std::string Where() const {
    return std::string(CRLF) + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
           "  WHERE RDB$FIELD_NAME=" + Lit(c_) + " AND RDB$RELATION_NAME=" + Lit(t_name_) + ")";
  }
  std::string Where3() const {
    return std::string(CRLF) + "  WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
           "  WHERE RDB$FIELD_NAME = " + Lit(c_) + " AND RDB$RELATION_NAME = " + Lit(t_name_) + ")";
  }
  // Selects the column's own row in RDB$RELATION_FIELDS, where its domain, default, collation and
  // null flag are kept. Unlike Where it starts with the bare word, so the caller supplies the
  // space or line break before it.
  std::string RelationFieldWhere() const {
    return "WHERE RDB$FIELD_NAME=" + Lit(c_) + " AND RDB$RELATION_NAME=" + Lit(t_name_);
  }
  static std::string Lit(const std::string& text) { return QuoteStringLiteral(text); }

  void TypeCase();
  void DomainChanged();
  void CharSetCase();
  void AlterCollation();
  void AlterBlob();
  void AlterNullability();
  void AlterDefault();
  void AlterIdentity();
  void AlterDefaultByDomain();
  void DomainAdded();
  void PlainTypesBySystemTables();
  std::string PlainTypeStatement() const;
  void NumericAttributes();
  void ArrayBounds();

  TDBComparer& comparer_;
  TCustomSQLExec& exec_;
  TTblData& table_;
  TFldData& m_;
  TFldData& t_;
  // Belongs to AlterColumns and is shared by the columns of all tables: a step sets it, and none
  // resets it.
  bool& separate_;
  bool fb3_, conversion_, charsetCompare_, old_ = false, firebird2_ = false, refused_ = false;
  std::string c_, t_name_, cq_, tq_;
};

void ColumnAlteration::Add(const std::string& text, bool noted) {
  TStatement* statement = exec_.AddStatement(m_.ScriptText(text), skStatement, c_, 11, 2, t_name_, "");
  // The warning carries the statement as its object, which ties the note to the line of the script
  // it speaks of.
  if (noted) comparer_.Warnings.AddObject("Column " + t_name_ + "." + c_ + ": " + text, statement);
}

void ColumnAlteration::Refused(const std::string& text) {
  refused_ = true;
  t_.KeptAsItIs = true;
  Comment(text);
  if (!fb3_) return;
  comparer_.Warnings.Add(text);
  comparer_.DoLogNextLine(text);
}

void ColumnAlteration::CompareIBColumn() {
  const bool computed = m_.IsComputed();
  // The tests form a chain and only the first that fits is acted on, so their order matters. A
  // master column based on a domain is kept out of this first branch: a change of domain is the
  // next test, and a plain column that gains a domain is left to DomainAdded at the end.
  if (m_.GetDataTypeText() != t_.GetDataTypeText() && !computed && m_.DataType != dtDomain) {
    TypeCase();
  } else if (m_.DataType == dtDomain && t_.DataType == dtDomain && m_.DomainName != t_.DomainName) {
    DomainChanged();
  } else if (!SameStoredText(m_.Body, t_.Body) || m_.ComputedTypeDiffers(t_)) {
    Comment("Alter Field (Computed)...");
    separate_ = true;
    // The column is made anew rather than altered. The drop has to come first, since both columns
    // have the same name and a table cannot hold two of them.
    t_.AddDropStatements();
    m_.SetProcessed(false);
    m_.AddCreateStatements();
    MarkViews();
  } else if (m_.Size != t_.Size && !computed && IsStringType(m_.DataType) && t_.DataType == m_.DataType) {
    Comment("Alter Field (Length): from " + IntToStr(t_.Size) + " to " + IntToStr(m_.Size) + "...");
    separate_ = true;
    if (!old_)
      AlterColumnType();
    else
      Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + IntToStr(m_.Length) + ", RDB$CHARACTER_LENGTH=" +
              IntToStr(m_.Size) + CRLF + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" +
              CRLF + "  WHERE RDB$RELATION_NAME=" + Lit(t_name_) + " AND  RDB$FIELD_NAME=" + Lit(c_) + ")",
          true);
    MarkViews();
  } else if (charsetCompare_ && m_.CharSetDiffers(t_) && (IsStringType(m_.DataType) || m_.DataType == dtBlob)) {
    CharSetCase();
  }
  // These steps run whichever branch was taken above, even after a refusal, and each decides for
  // itself whether there is anything to do.
  AlterCollation();
  AlterBlob();
  AlterNullability();
  AlterDefault();
  AlterIdentity();
  DomainAdded();
}

void ColumnAlteration::TypeCase() {
  // The sign steers the choice below: 0 or more means that plain DDL will do, -1 that values could
  // be lost. A target INTEGER with a BIGINT master gives 1 and goes to AlterColumnType, while a
  // target VARCHAR(40) with a master VARCHAR(20) gives -1 and needs conversion_. Floating types
  // against a timestamp are picked out before the sign is looked at.
  const int32_t check = TFldData::CheckConversion(m_, t_);
  if (old_) {
    if (conversion_ || check >= 0) AlterColumnBySystemTables();
  } else if ((IsFloating(m_.DataType) && t_.DataType == dtTimestamp) ||
             (IsFloating(t_.DataType) && m_.DataType == dtTimestamp)) {
    AlterColumnBySystemTables();
  } else if (check >= 0) {
    AlterColumnType();
  } else if (conversion_) {
    AlterColumnBySystemTables();
  } else if (fb3_) {
    // No DDL narrows a column: said in the script, never passed over.
    RefuseConversion();
  }
}

void ColumnAlteration::RefuseConversion() {
  // From VARCHAR(40) to VARCHAR(20) the sizes are 20 and 40, and the text speaks of truncation.
  // From INTEGER to SMALLINT both are 0, and it speaks of a type conversion.
  const int32_t lm = StringSize(m_), lt = StringSize(t_);
  Refused(std::string(lm > 0 && lt > 0 && lm < lt ? "String-length truncation" : "DataType conversion") +
          " not supported:" + CRLF + TypeDDL());
}

void ColumnAlteration::DomainChanged() {
  // Pointing the column at another domain is a single update of its field source and converts no
  // data. The other path goes through AlterColumnType, which may refuse; MarkViews then does
  // nothing.
  if ((old_ || conversion_) && !fb3_)
    Add("UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE=" + Lit(m_.DomainName) + " " + RelationFieldWhere(), true);
  else
    AlterColumnType();
  MarkViews();
}

void ColumnAlteration::CharSetCase() {
  const std::string& set = m_.CharSet;
  // Firebird 3 does not let statements update its system tables, so the updates of the branches
  // below are not open to it.
  if (fb3_) {
    NotSupported("character set",
                 TypeDDL() + " CHARACTER SET " + (set.empty() ? std::string("NONE") : set));
  } else if (set.empty() || set == "NONE") {
    // An empty character set on the master means the same as NONE. If the target already says
    // NONE, the two differ in wording only and no statement is added.
    if (t_.CharSet == "NONE") return MarkViews();
    t_.DoBeforeDrop();
    Add(std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID = NULL") + CRLF +
            "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
            "  WHERE RDB$RELATION_NAME=" + Lit(t_name_) + " and RDB$FIELD_NAME=" + Lit(c_) + ")",
        true);
  } else {
    t_.DoBeforeDrop();
    Add(std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID =") + CRLF +
            "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
            "where C.Rdb$Character_Set_Name=" + Lit(set) + ")" + Where(),
        true);
  }
  MarkViews();
}

void ColumnAlteration::AlterCollation() {
  if (!charsetCompare_ || m_.Collation == t_.Collation || m_.IsComputed() || !m_.HasCharSet()) return;
  if (fb3_) {
    NotSupported("collation", TypeDDL() + (m_.Collation.empty() ? "" : " COLLATE " + m_.QuoteName(m_.Collation)));
    return;
  }
  const std::string where = std::string(CRLF) + "  WHERE RDB$FIELD_NAME=" + Lit(c_) + " AND RDB$RELATION_NAME=" +
                            Lit(t_name_);
  // Collation numbers are unique only within a character set, so the lookup asks for the name
  // together with the character set's own number. An empty master collation clears the column's
  // value, which leaves the default of the character set in force.
  if (m_.Collation.empty())
    Add("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID = Null" + where, true);
  else
    Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID =") + CRLF +
            "(Select C.Rdb$Collation_ID from Rdb$Collations C" + CRLF + "where C.Rdb$Collation_Name=" +
            Lit(m_.Collation) + CRLF +
            " and C.Rdb$Character_Set_ID = (select Rdb$Character_Set_ID from Rdb$character_Sets where "
            "Rdb$character_set_name = " +
            Lit(m_.GetEffectiveCharSet()) + "))" + where,
        true);
  MarkViews();
}

void ColumnAlteration::AlterBlob() {
  if (m_.DataType != dtBlob || t_.DataType != dtBlob) return;
  if (m_.SubType != t_.SubType) {
    if (fb3_)
      NotSupported("blob sub type", TypeDDL());
    else
      Add("UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = " + IntToStr(m_.SubType) + Where(), true);
  }
  // A master segment length of 0 says nothing about the size, so the target keeps the one it has.
  if (m_.SegmentLength != t_.SegmentLength && m_.SegmentLength != 0) {
    if (fb3_)
      NotSupported("segment size", TypeDDL() + " SEGMENT SIZE " + IntToStr(m_.SegmentLength));
    else
      Add("UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = " + IntToStr(m_.SegmentLength) + Where(), true);
  }
}

void ColumnAlteration::AlterNullability() {
  if (m_.Nullable == t_.Nullable || m_.IsComputed()) return;
  // An identity column is NOT NULL whatever the other side says.
  if (m_.Nullable && (m_.Identity || t_.Identity)) return;
  // Comes after the guards, so that the heading appears only when a statement follows it.
  Comment("Alter Field (Null / Not Null)...");
  separate_ = true;
  if (fb3_)
    Add(AlterColumn() + (m_.Nullable ? " DROP NOT NULL" : " SET NOT NULL"), true);
  else
    Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = ") + (m_.Nullable ? "NULL" : "1") + " " +
            RelationFieldWhere(),
        true);
}

// The server stores the default from its word on, as SET gives it, and
// changes it in place: what uses the column stays.
void ColumnAlteration::AlterDefault() {
  // The clause includes its leading word: a clause of DEFAULT 0 gives SET DEFAULT 0, and an empty
  // one, when the target has a default, gives DROP DEFAULT.
  const std::string clause = m_.GetDefaultClause();
  if (SameStoredText(clause, t_.GetDefaultClause()) || m_.IsComputed()) return;
  // The ALTER COLUMN form is used for Firebird 2 and 3 only; for the other servers the default
  // travels through a temporary domain.
  if (!fb3_ && !firebird2_) return AlterDefaultByDomain();
  Add(AlterColumn() + " " + (clause.empty() ? "DROP DEFAULT" : "SET " + clause), false);
}

// Firebird 3 makes a column an identity only when it makes the column, and
// keeps an identity's start for its life (RESTART moves its value only):
// each such difference is said, not passed over.
void ColumnAlteration::AlterIdentity() {
  const std::string start = " (START WITH " + IntToStr(m_.IdentityStart) + ")";
  // When the last test is reached with an identity on the master, the target has one too, because
  // this first test has failed. Starts are therefore compared only between two identities.
  if (m_.Identity && !t_.Identity)
    NotSupported("adding identity", "GENERATED BY DEFAULT AS IDENTITY" + start);
  else if (!m_.Identity && t_.Identity)
    NotSupported("dropping identity", "GENERATED BY DEFAULT AS IDENTITY");
  else if (m_.Identity && m_.IdentityStart != t_.IdentityStart)
    NotSupported("identity start", "GENERATED BY DEFAULT AS IDENTITY" + start);
}

// A stored default consists of its text and a compiled form that only the server can produce.
// Creating a domain with the wanted default makes the server compile it; the update then copies
// both parts to the column, and the domain is dropped. The three statements have to stay in this
// order.
void ColumnAlteration::AlterDefaultByDomain() {
  TFldData scratch(m_.Objs);
  scratch.Assign(m_);
  // A domain cannot be based on another domain, so the scratch field takes over the type behind
  // the column's domain. This overwrites the default as well, which is why the column's own
  // default is set again below.
  if (const TDmnData* domain = m_.GetDomain()) scratch.Assign(*domain->Field);
  scratch.Name = "IBCXXX";
  scratch.DefaultSource = m_.DefaultSource;
  scratch.DefaultWord = m_.DefaultWord;
  Add("CREATE DOMAIN " + scratch.GetCreateText(), false);
  Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=") + CRLF +
          "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')," + CRLF +
          "RDB$DEFAULT_VALUE=" + CRLF + "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')" +
          CRLF + RelationFieldWhere(),
      true);
  Add("DROP DOMAIN IBCXXX", false);
  // For a column based on a domain, the row cleared below would be the domain's own, and clearing
  // it would take the default away from the domain itself. For a plain column the row serves the
  // column alone.
  if (m_.DataType == dtDomain) return;
  Add(std::string("UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,") + CRLF +
          "RDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =" + CRLF +
          "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF + "WHERE RDB$FIELD_NAME = " + Lit(c_) +
          " AND RDB$RELATION_NAME = " + Lit(t_name_) + ")",
      true);
}

void ColumnAlteration::DomainAdded() {
  if (m_.DataType != dtDomain || t_.DataType == dtDomain) return;
  const TDmnData* domain = m_.GetDomain();
  if (!domain) return;
  // The comparison is with the type inside the domain, since the target is still a plain column. A
  // result of 0 or more leads to DDL, or to the system tables on an old server; a negative one
  // needs conversion_.
  const int32_t check = TFldData::CheckConversion(*domain->Field, t_);
  if (check >= 0 && !old_)
    AlterColumnType();
  else if (conversion_ || check >= 0)
    AlterColumnBySystemTables();
  else
    Refused("DataType conversion not supported: " + std::string(CRLF) + TypeDDL());
}


void ColumnAlteration::AlterColumnType() {
  if (m_.GetDataTypeText() == t_.GetDataTypeText()) return;
  const int32_t lm = StringSize(m_), lt = StringSize(t_);
  const std::string ddl = "ALTER TABLE " + comparer_.QuoteIdentifier(m_.RelationName) + " ALTER COLUMN " + cq_ +
                          " TYPE " + m_.GetDataTypeText();
  // Looks through domains, so a blob behind a domain name is caught too. One blob side is enough
  // for the refusal, and two blobs whose type texts differ are refused as well.
  if (TypeField(m_)->DataType == dtBlob || TypeField(t_)->DataType == dtBlob) {
    Refused("BLOB-datatype conversion not supported:" + std::string(CRLF) + ddl);
  } else if (lm > 0 && lt > 0 && lm < lt) {
    if (conversion_)
      AlterColumnBySystemTables();
    else
      Refused("String-length truncation not supported:" + std::string(CRLF) + ddl);
  } else {
    const bool bySystemTables = conversion_ && m_.DataType == dtSmallint && t_.DataType == dtInteger;
    if (!bySystemTables && m_.DimensionsDiffer(t_))
      return Refused("Array conversion not supported:" + std::string(CRLF) + TypeDDL());
    // Another domain may hold a narrower type or another scale.
    if (fb3_ && TFldData::CheckConversion(m_, t_) < 0) return RefuseConversion();
    // Placed after the refusals, so that a column that keeps its type is left alone entirely.
    t_.DoBeforeDrop();
    if (bySystemTables)
      AlterColumnBySystemTables();
    else
      Add(TypeDDL(), true);
  }
}

void ColumnAlteration::AlterColumnBySystemTables() {
  const bool masterDomain = m_.DataType == dtDomain, targetDomain = t_.DataType == dtDomain;
  if (masterDomain && targetDomain) return;
  // With a domain on exactly one side, Firebird 3 can reach the new type through DDL, so this case
  // is taken before the branches that update system tables.
  if (fb3_ && masterDomain != targetDomain) {
    t_.DoBeforeDrop();
    Add(TypeDDL(), true);
  } else if (masterDomain) {
    Add("Update rdb$Relation_Fields set Rdb$Field_Source = " + Lit(m_.DomainName) + CRLF + RelationFieldWhere(),
        true);
  } else if (targetDomain) {
    // The column must get a type description of its own in place of the domain's. Adding the
    // helper column IBCTEMP with the master's definition makes the server create one, the update
    // points the real column at it, and the helper is dropped. The update reads IBCTEMP's row, so
    // it has to stand between the other two.
    TFldData scratch(m_.Objs);
    scratch.Assign(m_);
    scratch.Name = "IBCTEMP";
    Add("Alter Table " + tq_ + " ADD " + scratch.GetCreateText(), false);
    Add(std::string("Update Rdb$Relation_Fields Set Rdb$Field_Source=") + CRLF +
            "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R" + CRLF +
            "where R.Rdb$Relation_Name = " + Lit(t_name_) + " and R.Rdb$Field_Name='IBCTEMP')" + CRLF +
            RelationFieldWhere(),
        true);
    Add("Alter Table " + tq_ + " DROP IBCTEMP", false);
  } else {
    if (m_.IsComputed() || m_.GetDataTypeText() == t_.GetDataTypeText()) return;
    return PlainTypesBySystemTables();
  }
  MarkViews();
}

void ColumnAlteration::PlainTypesBySystemTables() {
  // Only the statement texts below touch the system tables, which Firebird 3 keeps closed to
  // updates, so the wanted DDL is reported instead.
  if (fb3_) return NotSupported("type conversion", TypeDDL());
  Comment("Alter Field: " + comparer_.QuoteIdentifier(m_.RelationName) + "." + cq_ + ": (" + t_.GetDefinition() +
          " -> " + m_.GetDefinition() + ")");
  // Taken after the heading comment, so that the comment cannot count as a change. Views are
  // marked only if one of the three steps below really added something.
  const int before = exec_.GetStatementCount();
  const std::string statement = PlainTypeStatement();
  if (!statement.empty()) Add(statement, true);
  NumericAttributes();
  ArrayBounds();
  if (exec_.GetStatementCount() > before) MarkViews();
}

std::string ColumnAlteration::PlainTypeStatement() const {
  const std::string head = std::string("UPDATE RDB$FIELDS SET") + CRLF + " RDB$FIELD_LENGTH=";
  switch (m_.DataType) {
    case dtDoublePrecision: return head + "8, RDB$FIELD_TYPE=27" + Where();
    case dtFloat: return head + "4, RDB$FIELD_TYPE=10" + Where();
    case dtBigint: return head + "8, RDB$FIELD_TYPE=16" + Where();
    case dtInteger: return head + "4, RDB$FIELD_TYPE=8" + Where();
    case dtSmallint: return head + "2, RDB$FIELD_TYPE=7" + Where();
    case dtNumeric: case dtDecimal: {
      // The number of digits picks the storage. NUMERIC(15,2) becomes type 16, a 64-bit integer,
      // in dialect 3 and type 27, a double, otherwise, with length 8 either way. Its scale is
      // written as -2, as the server stores decimal places negated, and the sub type tells NUMERIC
      // (1) from DECIMAL (2).
      const bool dialect3 = t_.Objs && t_.Objs->IBServerOptions().SupportsDialect3();
      const char* type = m_.Precision <= 4 ? "7" : m_.Precision <= 9 ? "8" : dialect3 ? "16" : "27";
      const char* length = m_.Precision <= 4 ? "2" : m_.Precision <= 9 ? "4" : "8";
      return std::string("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=") + length + ", RDB$FIELD_TYPE=" + type + "," +
             CRLF + "RDB$CHARACTER_LENGTH=0, RDB$FIELD_PRECISION=" + IntToStr(m_.Precision) +
             ", RDB$FIELD_SCALE=" + IntToStr(-m_.Scale) +
             ", RDB$FIELD_SUB_TYPE=" + (m_.DataType == dtNumeric ? "1" : "2") + Where();
    }
    case dtVarchar: case dtChar:
      // Length is the size in bytes and Size the one in characters; they differ for multi-byte
      // character sets. Without a byte length no statement can be formed, and the caller adds none
      // for an empty text.
      if (m_.Length == 0) return "";
      return head + IntToStr(m_.Length) + ", RDB$CHARACTER_LENGTH=" + IntToStr(m_.Size) + "," + CRLF +
             " RDB$FIELD_TYPE=" + (m_.DataType == dtVarchar ? "37" : "14") + Where();
    case dtBlob:
      return std::string("UPDATE RDB$FIELDS") + CRLF + " SET RDB$FIELD_LENGTH=8," + CRLF +
             " RDB$FIELD_TYPE=261, RDB$FIELD_SUB_TYPE=" + IntToStr(m_.SubType) + Where();
    case dtDate: case dtTime: case dtTimestamp: {
      // In dialect 1 a DATE also holds the time of day, so it is stored as a timestamp: type 35
      // with 8 bytes, where a dialect 3 DATE is type 12 with 4.
      const bool stamp = m_.DataType == dtTimestamp ||
                         (m_.DataType == dtDate && comparer_.IBServerOptions().SQLDialect == 1);
      const char* code = stamp ? "35" : m_.DataType == dtDate ? "12" : "13";
      return std::string("UPDATE RDB$FIELDS") + CRLF + " SET RDB$FIELD_LENGTH=" + (stamp ? "8" : "4") + "," + CRLF +
             "  RDB$FIELD_TYPE = " + code + Where3();
    }
    default: return "";
  }
}

void ColumnAlteration::NumericAttributes() {
  if (!IsExactNumeric(m_.DataType) || !IsExactNumeric(t_.DataType)) return;
  // Negated for the same reason as in the type statement: two decimal places are stored as -2.
  if (m_.Scale != t_.Scale) Add("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + IntToStr(-m_.Scale) + Where3(), true);
  if (m_.Precision != t_.Precision)
    Add("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + IntToStr(m_.Precision) + Where3(), true);
}

void ColumnAlteration::ArrayBounds() {
  if (!m_.DimensionsDiffer(t_)) return;
  // Existing bounds can be rewritten in place, but no dimension is added or removed, so a
  // different number of them is refused.
  if (m_.Dimensions.size() != t_.Dimensions.size())
    return Refused("Array conversion - not supported: " + tq_ + "(" + cq_ + ")");
  // Only the dimensions that differ are touched, and the server numbers them from 0 like the
  // index. Going from [1:5, 1:10] to [1:5, 1:20] skips index 0 and writes the bounds 1 and 20 for
  // dimension 1.
  for (size_t i = 0; i < m_.Dimensions.size(); ++i) {
    if (m_.Dimensions[i] == t_.Dimensions[i]) continue;
    Add("update rdb$field_dimensions set rdb$lower_bound = " + IntToStr(m_.Dimensions[i].first) +
            ", rdb$upper_bound = " + IntToStr(m_.Dimensions[i].second) + CRLF +
            "where rdb$field_name = (select rdb$field_source from rdb$relation_fields" + CRLF +
            "where rdb$relation_name = " + Lit(t_name_) + " and rdb$field_name = " + Lit(c_) + ")" + CRLF +
            "and rdb$dimension = " + IntToStr(static_cast<int64_t>(i)),
        true);
  }
}

}  // namespace

void TDBComparer::AlterColumns() {
  // Gathers over all tables whether a step asked for a separator; a single line break then closes
  // the whole block.
  bool separate = false;
  const bool descriptions = CompareObjects.Contains(coDescription);
  TObjList& tables = MasterObjs()->Tables;
  for (int i = 0; i < tables.Count(); ++i) {
    auto* table = dynamic_cast<TTblData*>(tables.Objects(i));
    auto* peer = table ? dynamic_cast<TTblData*>(table->Peer) : nullptr;
    // A table that exists on one side only has no columns to compare, and a master column without
    // a counterpart is passed over in the same way below.
    if (!peer) continue;
    for (const auto& column : table->Columns) {
      TFldData* other = peer->Columns.Find(column->Name);
      if (!other) continue;
      // The full create texts act as a gate: the detailed comparison starts only if they differ.
      // Each column gets a ColumnAlteration of its own, so a refusal for one does not carry over
      // to the next.
      if (!SameStoredText(column->GetCreateText(), other->GetCreateText()))
        ColumnAlteration(*this, *table, *column, *other, separate).CompareIBColumn();
      // Stands outside the gate above, so a changed description is written even when the column
      // itself is the same.
      if (descriptions && column->DescriptionDiffers(*other)) SQLExec()->AddDescriptionStatement(column.get());
    }
  }
  if (separate) SQLExec()->AddComment(CRLF);
}

}  // namespace quaver
