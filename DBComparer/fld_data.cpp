/*
 * Turns a field, which may be a column, a parameter or a domain's body, into the DDL text that the
 * comparer both compares and writes. GetDataTypeText gives the bare type, GetDefinition adds set,
 * default, nullability, check and collation, and the create texts put a name or ALTER TABLE in
 * front. Sets and collations equal to the default are kept as empty strings, so the helpers fill
 * them in again before comparing. The DoBefore methods add the statements for what a field needs
 * or what rests on it.
 */
#include "DBComparer/fld_data.h"

#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/statements.h"
#include "engine/script_text.h"
#include "platform/fib/character_sets.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Type names by data-type code; 94 is a domain's type and has none.
const char* const kTypeNames[] = {
    "? DataType", "INTEGER", "BIGINT", "FLOAT", "DOUBLE PRECISION", "FLOAT4", "FLOAT8", "TINYINT", "REAL",
    "DOUBLE", "NUMBER", "LONG", "LONG RAW", "VARCHAR", "CHAR", "LONG VARCHAR", "VARCHAR2", "DATE", "TIME",
    "TIMESTAMP", "TIME", "TIMESTAMP", "SMALLDATETIME", "GRAPHIC", "VARGRAPHIC", "Geometry", "Point", "Curve",
    "LineString", "Surface", "Polygon", "GeometryCollection", "MultiPoint", "MultiCurve", "MultiLineString",
    "MultiSurface", "MultiPolygon", "BLOB", "CLOB", "DBCLOB", "BINARY", "LONG BINARY", "NUMERIC", "DECIMAL",
    "TEXT", "NCHAR", "NVARCHAR", "NVARCHAR2", "NTEXT", "NCLOB", "SMALLINT", "QUAD", "CSTRING", "NATIONAL CHAR",
    "RAW", "ROWID", "UROWID", "MEDIUMINT", "YEAR", "DATETIME", "TINYBLOB", "MEDIUMBLOB", "LONGBLOB", "TINYTEXT",
    "MEDIUMTEXT", "LONGTEXT", "ENUM", "SET", "BIT", "VARBIT", "MONEY", "SMALLMONEY", "GUID", "VARBINARY", "IMAGE",
    "BFILE", "UNIQUEIDENTIFIER", "SYSNAME", "SQL_VARIANT", "CURSOR", "CURSOR VARYING", "TABLE", "XML",
    "INTERVAL YEAR TO MONTH", "INTERVAL DAY TO SECOND", "SERIAL", "BIGSERIAL", "BYTEA", "INTERVAL", "INT2", "INT4",
    "INT8", "OID", "BOOLEAN"};
// The codes are indexes into the table, so a name added or lost in the middle would shift all
// types after it. The count catches a change in length, not a swap.
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == 94);

}  // namespace

// The owner decides if there is one. Without it, RelationName is looked up among tables, then
// views, then procedures, and the three tests exclude each other in that order, so a name shared
// by two kinds counts as the first.
bool TFldData::IsTableColumn() const {
  if (Owner) return Owner->KindCode == kcTable;
  return Objs && Objs->FindTable(RelationName);
}

bool TFldData::IsViewColumn() const {
  if (Owner) return Owner->KindCode == kcView;
  return Objs && !Objs->FindTable(RelationName) && Objs->FindView(RelationName);
}

bool TFldData::IsProcedureParameter() const {
  if (Owner) return Owner->KindCode == kcProcedure;
  return Objs && !Objs->FindTable(RelationName) && !Objs->FindView(RelationName) &&
         Objs->FindProcedure(RelationName);
}

// The list holds pointers, so the returned reference stays good while the list grows. Sequence is
// left as the caller set it, unlike in Take and Move.
TFldData& TFieldList::Add(std::unique_ptr<TFldData> field) {
  fields_.push_back(std::move(field));
  return *fields_.back();
}

// Hands ownership to the caller. An index out of range throws before anything is changed.
std::unique_ptr<TFldData> TFieldList::Take(int index) {
  std::unique_ptr<TFldData> field = std::move(fields_.at(index));
  fields_.erase(fields_.begin() + index);
  Renumber();
  return field;
}

// The target index counts after the removal: moving 0 to 2 in A, B, C leaves B, C and then inserts
// at the end, giving B, C, A.
void TFieldList::Move(int from, int to) {
  std::unique_ptr<TFldData> field = Take(from);
  fields_.insert(fields_.begin() + to, std::move(field));
  Renumber();
}

void TFieldList::Renumber() {
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->Sequence = static_cast<int32_t>(i);
}

// Names are compared exactly, case included, and the first match wins.
int TFieldList::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i]->Name == name) return static_cast<int>(i);
  return -1;
}

TFldData* TFieldList::Find(const std::string& name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : fields_[index].get();
}

TDmnData* TFldData::GetDomain() const {
  if (DataType != dtDomain || !Objs) return nullptr;
  return dynamic_cast<TDmnData*>(Objs->FindDomain(DomainName));
}

std::string TFldData::GetDefaultSource() const {
  const std::string& d = DefaultSource;
  // A default in double quotes becomes an SQL string literal, so "abc" turns into 'abc'. The size
  // test keeps a lone quote mark from counting as both ends.
  if (d.size() >= 2 && d.front() == '"' && d.back() == '"') return QuotedStr(d.substr(1, d.size() - 2));
  return d;
}

std::string TFldData::GetDefaultClause() const {
  const std::string value = GetDefaultSource();
  if (value.empty()) return "";
  // Decides which keyword is allowed. A stored word "= " with the value 0 gives "= 0" for a
  // parameter, but "DEFAULT 0" for a column, where the word is replaced.
  const bool parameter = IsProcedureParameter();
  // Only a parameter's default may stand after "=".
  if (!DefaultWord.empty() && (parameter || UpperCase(DefaultWord).starts_with("DEFAULT"))) return DefaultWord + value;
  return (parameter ? "= " : "DEFAULT ") + value;
}

bool TFldData::HasCharSet() const {
  switch (DataType) {
    case dtVarchar: case dtChar: case dtNChar: case dtCString: return true;
    case dtBlob: return SubType == 1;
    case dtDomain: {
      const TDmnData* domain = GetDomain();
      // A domain's own field must not ask itself, or the call would never end.
      return domain && domain->Field.get() != this && domain->Field->HasCharSet();
    }
    default: return false;
  }
}

// Looks from the nearest to the farthest: the field's own set, its domain's, then the database's
// for InterBase. An empty answer means either that the type has no set or that none is known.
std::string TFldData::GetEffectiveCharSet() const {
  if (!HasCharSet()) return "";
  if (!CharSet.empty()) return CharSet;
  if (const TDmnData* domain = GetDomain(); domain && !domain->Field->CharSet.empty()) return domain->Field->CharSet;
  if (Objs && Objs->DatabaseType == dbInterBase) return Objs->IBServerOptions().DBCharSet();
  return "";
}

// Stores the values and then blanks whatever is only the default, so that a set named outright and
// the same set taken from the database look alike later on.
void TFldData::SetCharSetCollation(int32_t charSetId, const std::string& charSet, const std::string& collation,
                                   int32_t collationId) {
  if (!HasCharSet()) {
    Collation.clear();
    CollationId = 0;
    return;
  }
  CharSetId = charSetId;
  CharSet = charSet;
  Collation = collation;
  CollationId = collationId;
  const TDmnData* domain = GetDomain();
  // A domain's column drops a collation equal to the domain's, any other field one named like its
  // set. This has to follow the assignment of CharSet, which GetEffectiveCharSet reads. With
  // WIN1251 as set, collation and database set, both end up empty.
  if (domain ? Collation == domain->Field->Collation : Collation == GetEffectiveCharSet()) {
    Collation.clear();
    CollationId = 0;
  }
  const std::string databaseSet = Objs ? Objs->IBServerOptions().DBCharSet() : "";
  if (CharSet == databaseSet || (CharSet == "NONE" && databaseSet.empty())) {
    CharSet.clear();
    CharSetId = 0;
  }
}

// Copies the description of the field but not its place: Owner and RelationName remain those of
// the receiver. The default is taken through GetDefaultSource, so double quotes are already turned
// into a literal.
void TFldData::Assign(const TFldData& source) {
  Name = source.Name;
  DataType = source.DataType;
  Length = source.Length;
  Size = source.Size;
  FieldType = source.FieldType;
  Precision = source.Precision;
  Scale = source.Scale;
  Nullable = source.Nullable;
  Sequence = source.Sequence;
  DefaultSource = source.GetDefaultSource();
  DefaultWord = source.DefaultWord;
  DomainName = source.DomainName;
  CharSet = source.CharSet;
  CharSetId = source.CharSetId;
  Body = source.Body;
  CheckSource = source.CheckSource;
  CheckWord = source.CheckWord;
  Collation = source.Collation;
  CollationId = source.CollationId;
  Description = source.Description;
  SubType = source.SubType;
  SubTypeName = source.SubTypeName;
  SegmentLength = source.SegmentLength;
  Direction = source.Direction;
  ByValue = source.ByValue;
  ByDescriptor = source.ByDescriptor;
  ParameterNumber = source.ParameterNumber;
  SortOrder = source.SortOrder;
  TypeOf = source.TypeOf;
  TypeOfRelation = source.TypeOfRelation;
  TypeOfField = source.TypeOfField;
  Identity = source.Identity;
  IdentityStart = source.IdentityStart;
}

bool TFldData::DimensionsDiffer(const TFldData& other) const { return Dimensions != other.Dimensions; }

// Maps RDB$FIELD_TYPE codes to indexes of kTypeNames: 7 gives 50, which is SMALLINT. An unknown
// code gives 0, whose name is the "? DataType" placeholder.
uint8_t TFldData::IBFieldTypeToDataType(int systemType) const {
  switch (systemType) {
    case 7: return 50;
    case 8: return 1;
    case 9: return 51;
    case 10: return 3;
    case 12: return 17;
    case 13: return 18;
    case 14: return 14;
    case 16: return 2;
    case 17: case 23: return 93;  // 23: Firebird 3's BOOLEAN
    case 27: return 4;
    // The same stored type is TIMESTAMP in dialect 3 and DATE in the older ones. Without Objs
    // dialect 3 is assumed.
    case 35: return !Objs || Objs->IBServerOptions().SQLDialect == 3 ? 19 : 17;
    case 37: return 13;
    case 40: return 52;
    case 261: return 37;
    default: return 0;
  }
}

// The order of the tests sets the priority: a parameter number hides all else, and a column
// reference comes before the domain test, so the field's DataType is not looked at for it.
std::string TFldData::GetDataTypeText() const {
  if (ParameterNumber != 0) return "PARAMETER " + IntToStr(ParameterNumber);
  if (!TypeOfRelation.empty()) return "TYPE OF COLUMN " + QuoteName(TypeOfRelation) + "." + QuoteName(TypeOfField);
  if (DataType == dtDomain) return (TypeOf ? "TYPE OF " : "") + QuoteName(DomainName);
  // Stored sources may end in a -- comment; whatever follows goes on a new line.
  if (IsComputed()) return ComputedTypeClause() + "COMPUTED BY " + CloseLineComment(Body, "\r\n");
  return PlainTypeText();
}

std::string TFldData::PlainTypeText() const {
  // Before dialect 3 DATE is the only name for these types.
  if (Objs && Objs->IBServerOptions().SQLDialect != 3 && (DataType == dtTime || DataType == dtTimestamp))
    return "DATE";
  // Codes from dtDomain upwards lie past the end of the table and get the placeholder.
  std::string text = DataType < dtDomain ? kTypeNames[DataType] : kTypeNames[0];
  // CHAR without a size means one character, so CHAR(1) is written as CHAR. VARCHAR has no such
  // default, and there a size of 1 is written too.
  if ((DataType == dtChar || DataType == dtNChar) && Size > 1) text += "(" + IntToStr(Size) + ")";
  if ((DataType == dtVarchar || DataType == dtNVarchar || DataType == dtCString) && Size > 0)
    text += "(" + IntToStr(Size) + ")";
  if (!Dimensions.empty()) {
    text += " [";
    // Each dimension is written with its lower and upper bound, as in [1:3, 0:4].
    for (size_t i = 0; i < Dimensions.size(); ++i)
      text += (i ? ", " : "") + IntToStr(Dimensions[i].first) + ":" + IntToStr(Dimensions[i].second);
    text += "]";
  }
  if (DataType == dtBlob) {
    if (SubType != 0) text += " SUB_TYPE " + IntToStr(SubType);
    // 80 is the server's default segment size and is left out, so a stated default and none
    // compare as equal. Parameters of external functions never show a segment size.
    if (SegmentLength != 0 && SegmentLength != 80 && !dynamic_cast<const TUdfData*>(Owner))
      text += " SEGMENT SIZE " + IntToStr(SegmentLength);
  }
  // Precision 15 with scale 2 gives (15,2), and with scale 0 just (15). Without a precision the
  // scale is not written either.
  if ((DataType == dtNumeric || DataType == dtDecimal || DataType == dtNumber) && Precision != 0)
    text += "(" + IntToStr(Precision) + (Scale != 0 ? "," + IntToStr(Scale) : "") + ")";
  return text;
}

std::string TFldData::StoredCharSet() const {
  if (!CharSet.empty()) return CharSet;
  const std::string databaseSet = Objs ? Objs->IBServerOptions().DBCharSet() : "";
  return databaseSet.empty() ? "NONE" : databaseSet;
}

// The server types a text column computed from literals by the set of the
// attachment that makes it, so the type is stated, set included. A stated
// type takes its set's default collation (Firebird takes no COLLATE beside
// COMPUTED BY), so a column of another collation is left to its source,
// which gave it that collation.
std::string TFldData::ComputedTypeClause() const {
  if ((DataType != dtChar && DataType != dtVarchar) || !Collation.empty()) return "";
  return PlainTypeText() + " CHARACTER SET " + StoredCharSet() + " ";
}

// A parameter of its database's set names that set where its peer names
// the same stored set: as with columns, a set named on one side only is no
// difference where it is what the other side stores.
std::string TFldData::PeerNamedCharSet() const {
  if (!CharSet.empty() || !IsProcedureParameter() || !HasCharSet() || !Objs || !Objs->PeerObjs) return "";
  auto* peer = dynamic_cast<const TFldData*>(Objs->PeerObjs->FindProcedureParam(RelationName, Name));
  // The set is named only if the peer names one and both come to the same stored set. A real
  // difference is left to show in the text.
  if (!peer || peer->CharSet.empty() || CharSetDiffers(*peer)) return "";
  return StoredCharSet();
}

bool TFldData::ComputedTypeDiffers(const TFldData& other) const {
  // A type code of 0 means the type is not known, and an unknown type is not reported as a
  // difference.
  if (!IsComputed() || !other.IsComputed() || DataType == 0 || other.DataType == 0) return false;
  if (PlainTypeText() != other.PlainTypeText()) return true;
  if (Collation != other.Collation) return true;
  return HasCharSet() && StoredCharSet() != other.StoredCharSet();
}

// Compares the spelling first, then the canonical names of the stored sets. An unnamed set
// therefore equals the database's set named outright, and two spellings of one set are equal too.
bool TFldData::CharSetDiffers(const TFldData& other) const {
  return CharSet != other.CharSet &&
         CanonicalCharacterSet(StoredCharSet()) != CanonicalCharacterSet(other.StoredCharSet());
}

std::string TFldData::GetDefinition() const {
  std::string text = GetDataTypeText();
  if (ParameterNumber != 0) return text;
  if (Identity) {
    text += " GENERATED BY DEFAULT AS IDENTITY";
    if (IdentityStart != 0) text += " (START WITH " + IntToStr(IdentityStart) + ")";
  }
  if (ByDescriptor) text += " BY DESCRIPTOR";
  if (ByValue) text += " BY VALUE";
  // A column's type taken whole brings its set and collation along.
  const bool charsetCompare =
      Objs && Objs->IBServerOptions().IBCompareOptions().FldCharsetCompare && TypeOfRelation.empty();
  const std::string databaseSet = Objs ? Objs->IBServerOptions().DBCharSet() : "";
  // The database's own set is normally left unsaid, but it is written where a collation follows,
  // so that the collation stands beside the set it belongs to.
  const std::string set =
      !CharSet.empty() && (CharSet != databaseSet || !Collation.empty()) ? CharSet : PeerNamedCharSet();
  if (!set.empty() && DataType != dtDomain && !IsComputed() && charsetCompare) text += " CHARACTER SET " + set;
  const std::string collate =
      charsetCompare && !Collation.empty() && !IsComputed() ? " COLLATE " + QuoteName(Collation) : "";
  // A parameter is declared type, NOT NULL, COLLATE, then its default.
  if (IsProcedureParameter()) {
    if (!Nullable) text += " NOT NULL";
    text += collate;
    if (const std::string own = GetDefaultClause(); !own.empty()) text += " " + CloseLineComment(own, "\r\n");
    return text;
  }
  // A default is the field's own, also where it equals its domain's.
  if (const std::string own = GetDefaultClause(); !own.empty()) text += " " + CloseLineComment(own, "\r\n");
  // A computed column is never NOT NULL on Firebird 3, which refuses it
  // (an older database may still say so).
  if (!Nullable && !IsComputed()) text += " NOT NULL";
  if (!CheckSource.empty()) text += " " + CheckWord + CloseLineComment(CheckSource, "\r\n");
  // For columns and domains the collation comes last, after NOT NULL and the check. For parameters
  // it was placed earlier, above.
  return text + collate;
}

std::string TFldData::GetCreateText() {
  // A domain's field has no name, so its text begins with the type.
  return (Name.empty() ? "" : GetQuotedName() + " ") + GetDefinition();
}

std::string TFldData::GetUpdateCreateText() {
  return "ALTER TABLE " + QuoteName(RelationName) + " ADD " + GetCreateText();
}

std::string TFldData::GetDropText() {
  return "ALTER TABLE " + QuoteName(RelationName) + " DROP " + GetQuotedName();
}

void TFldData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
  if (DataType == dtDomain) {
    // The column may belong to the target while the domain to create is the master's, so the
    // domain is looked up there. One already processed has been written before and is skipped.
    TObjs* master = Objs ? Objs->GetMasterObjs() : nullptr;
    TDbObj* domain = master ? master->FindDomain(DomainName) : nullptr;
    if (domain && !domain->GetProcessed()) domain->AddCreateStatements();
  }
  if (!IsComputed()) return;
  // Only a computed column calls external functions in its type text, and those have to be
  // declared before the column is made.
  for (const auto& link : DependsOn)
    if (link->Active && dynamic_cast<TUdfData*>(link->Target)) {
      link->Target->AddCreateStatements();
      link->Active = false;
    }
}

// Removes or empties what would make the server refuse to drop or change the column. Procedures
// lose their body, while computed columns, indices and constraints are dropped. Each link served
// is switched off, so a second call adds nothing for it, and users of other kinds keep theirs.
void TFldData::DoBeforeDrop() {
  TCustomSQLExec* exec = GetSQLExec();
  const std::string dropped = RelationName + "(" + Name + ")";
  for (const auto& link : UsedBy) {
    if (!link->Active || !link->Target) continue;
    TDbObj* user = link->Target;
    auto* procedure = dynamic_cast<TPrcData*>(user);
    auto* column = dynamic_cast<TFldData*>(user);
    if (procedure) {
      // A procedure that is already empty no longer uses the column, so neither comment nor
      // statement is written again.
      if (procedure->Body == procedure->EmptyBodyText()) continue;
      if (exec) exec->AddComment(user->MakeComment("Empty " + user->Name + " for drop " + dropped));
      procedure->EmptyBody(true);
    } else if (column && column->IsComputed()) {
      if (exec)
        exec->AddComment(
            user->MakeComment("Drop " + column->RelationName + "(" + user->Name + ") for drop " + dropped));
      user->AddDropStatements();
    } else if (user->KindCode == kcIndex || dynamic_cast<TCtrData*>(user)) {
      user->AddDropStatements();
    } else {
      continue;
    }
    link->Active = false;
  }
  // Views are reached through the whole table, not the column: any target view with an active link
  // to a table of this name is dropped, whether or not it shows this column.
  if (TObjs* target = Objs ? Objs->GetTargetObjs() : nullptr)
    for (int i = 0; i < target->Views.Count(); ++i) {
      TDbObj* view = target->Views.Objects(i);
      for (const auto& link : view->DependsOn)
        if (link->Active && link->Target && link->Target->KindCode == kcTable && link->Name == RelationName) {
          // Switched off before the call, because dropping the view may lead back here through
          // other objects and would find the same link again.
          link->Active = false;
          view->AddDropStatements();
        }
    }
  TDbObj::DoBeforeDrop();
}

void TFldData::ResetProcessed() {
  TDbObj::ResetProcessed();
  // The owning table is told as well, since a field to be handled again may change the order of
  // the columns.
  if (auto* table = dynamic_cast<TTblData*>(Owner)) table->SetPositionsChanged(true);
}

}  // namespace quaver
