// The live reader's steps for the kinds that carry types and bodies:
// functions, domains, tables, views, generators, procedures, triggers.
#include "DBComparer/catalogue_fields.h"
#include "DBComparer/dbc_engine.h"
#include "DBComparer/ib_db_extract.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "extract/fib_extract.h"

namespace quaver {

// Reads functions, collations, domains, tables, views, generators, procedures and triggers from
// the RDB$ tables of a live database and turns each row into an object handed to Objs(). The
// Extract methods take turns with the shared query main_; where an object has arguments, columns
// or parameters, a second query is rebound by the object's name for every row. Domains must be in
// Objs() before tables and procedures are read, because TypeByDomain looks them up there.
// QueryLines joins the SQL text and drops empty lines, so a clause the server lacks is passed as
// an empty string.
std::string QueryLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += CRLF;
    text += line;
  }
  return text;
}

namespace {

// The prefix is tested on an upper-case copy but cut from the original, so the source keeps its
// own letter case. CheckCondition and CheckWord both start from this text and therefore agree on
// where the word CHECK is.
std::string CheckClause(const std::string& source) {
  std::string check = Trim(source);
  if (UpperCase(check).starts_with("CONSTRAINT")) check = Trim(check.substr(10));
  return check;
}

}  // namespace

// Returns what follows the word CHECK, with its leading blank: "check (VALUE > 0)" gives " (VALUE
// > 0)". A source without the word comes back trimmed but otherwise whole, and an empty one stays
// empty.
std::string CheckCondition(const std::string& source) {
  const std::string check = CheckClause(source);
  return UpperCase(check).starts_with("CHECK") ? check.substr(5) : check;
}

// Gives the word as the source spells it, so this and CheckCondition together restore the clause.
// Without the word, and so for an empty source too, the answer is CHECK in capitals.
std::string CheckWord(const std::string& source) {
  const std::string check = CheckClause(source);
  return UpperCase(check).starts_with("CHECK") ? check.substr(0, 5) : "CHECK";
}

namespace {

// Tells DDL triggers from connection and transaction events among the types from 8192 up. The bit
// is worth 16384, so 8192 to 8196 do not carry it.
constexpr int64_t kDdlTriggerClass = 0x4000;

std::string SubTypeName(int subType) {
  if (subType == 1) return "TEXT";
  if (subType == 2) return "BLR";
  return "";
}

// True for RDB$ followed by digits alone. RDB$12 passes and RDB$RELATION_NAME fails at its first
// letter. The size test is needed for the bare prefix, where the search would find no wrong
// character and look like a match.
bool IsAutomaticFieldSource(const std::string& source) {
  return source.starts_with("RDB$") && source.size() > 4 &&
         source.find_first_not_of("0123456789", 4) == std::string::npos;
}

}  // namespace

// Has to run before a caller tests IsStringType on DataType or passes FieldType to
// DecodeNumericType, since both are set here.
void TIBDBExtract::SetFieldType(TFldData& field, int fieldType) const {
  field.FieldType = fieldType;
  field.DataType = field.IBFieldTypeToDataType(fieldType);
}

// Turns a field already filled from its source into one typed by name, dropping the check and any
// default that the domain supplies. The name and dtDomain are set before the lookup, so they stay
// even when the domain is unknown and the result is false. With ownDefault the default is known to
// be the field's own and is kept.
bool TIBDBExtract::TypeByDomain(TFldData& field, const std::string& domainName, bool ownDefault) const {
  field.DomainName = domainName;
  field.DataType = dtDomain;
  field.CheckSource.clear();
  auto* domain = dynamic_cast<TDmnData*>(Objs().FindDomain(domainName));
  if (!domain) return false;
  // A default not stored with the field may be its domain's.
  if (ownDefault) return true;
  const std::string value = field.GetDefaultSource();
  // The texts must match exactly: with DEFAULT 0 on the domain, a field showing DEFAULT 0 loses it
  // and one showing DEFAULT 1 keeps it. The word is cleared with the source so that no half of the
  // clause remains.
  if (!value.empty() && value == domain->Field->GetDefaultSource()) {
    field.DefaultSource.clear();
    field.DefaultWord.clear();
  }
  return true;
}

// A function is complete, arguments included, before AddObject takes it, and the cancel test comes
// last in the loop. A cancelled run therefore leaves no half-read function behind.
void TIBDBExtract::ExtractFunctions() {
  LogNextLine("Extracting functions...");
  // Firebird 3 keeps PSQL and packaged functions in the same table.
  const std::string legacyOnly = features_.Firebird3 ? "and rdb$legacy_flag = 1 and rdb$package_name is null " : "";
  // The null test is needed beside the comparison: in SQL null <> 1 is not true, so rows without a
  // system flag would be lost.
  OpenMain("select * from rdb$Functions where (rdb$system_flag<>1 or rdb$system_flag is null) " + legacyOnly +
           "order by Rdb$Function_Name ");
  // The name is bound, never written into the text: a quote in it would
  // end the statement.
  std::unique_ptr<TDBCQuery> arguments = connection_->CreateQuery();
  // The character set's name and width come from subselects and not from a join, so an argument
  // without a character set still yields its row, with nulls in those two columns.
  arguments->SQL()->SetText(QueryLines(
      {"Select A.Rdb$Field_Type, A.Rdb$Field_Length, A.Rdb$Field_Scale,",
       "A.Rdb$Field_Sub_Type, A.Rdb$Character_Set_ID, A.Rdb$Mechanism,", "A.Rdb$Argument_Position,",
       features_.ArgumentPrecision ? "A.Rdb$Field_Precision," : "",
       "(Select C.RDB$Character_Set_Name from Rdb$Character_Sets C",
       "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Character_Set_Name,",
       "(Select C.RDB$Bytes_Per_Character from Rdb$Character_Sets C",
       "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Bytes_Per_Character",
       "from Rdb$Function_Arguments A", "where A.Rdb$Function_Name=:FUNCTION_NAME",
       features_.Firebird3 ? "and A.Rdb$Package_Name is null" : "", "Order by A.Rdb$Argument_Position"}));
  for (; !main_->Eof(); main_->Next()) {
    auto function = std::make_unique<TUdfData>(&Objs());
    function->SetName(TrimmedField(*main_, "RDB$FUNCTION_NAME"));
    function->EntryPoint = TrimmedField(*main_, "RDB$ENTRYPOINT");
    function->ModuleName = TrimmedField(*main_, "RDB$MODULE_NAME");
    function->SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    SetParam(*arguments, "FUNCTION_NAME", Variant(function->Name));
    arguments->Open();
    ReadFunctionArguments(*function, FieldInt(*main_, "RDB$RETURN_ARGUMENT"), *arguments);
    arguments->Close();
    // Logged before the move below, which leaves function empty.
    FullLog("---" + function->Name);
    Objs().AddObject(std::move(function));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

// Sorts each row into the return value, the argument list or both. The row at returnArgument fills
// function.Returns, and position 0 is never added as an argument. With a returnArgument of 2, the
// row at position 2 fills Returns, sets ParameterNumber to 2 and is added to Arguments as well.
void TIBDBExtract::ReadFunctionArguments(TUdfData& function, int returnArgument, TDBCQuery& arguments) {
  auto fill = [&](TFldData& column) {
    SetFieldType(column, FieldInt(arguments, "RDB$FIELD_TYPE"));
    column.Length = FieldInt(arguments, "RDB$FIELD_LENGTH");
    column.Size = column.Length;
    // The length counts bytes, so a string of 40 bytes at 4 bytes per character gets a Size of 10.
    // The floor of 1 keeps a zero width from causing a division by zero.
    if (IsStringType(column.DataType)) column.Size /= std::max(1, FieldInt(arguments, "RDB$BYTES_PER_CHARACTER"));
    const bool precision = features_.ArgumentPrecision;
    // The precision column is in the query only when ArgumentPrecision is set, so it must not be
    // asked for otherwise; Null takes its place.
    DecodeNumericType(column.FieldType, FieldInt(arguments, "RDB$FIELD_SUB_TYPE"), precision, column,
                      FieldInt(arguments, "RDB$FIELD_SCALE"),
                      precision ? FieldOf(arguments, "RDB$FIELD_PRECISION").Value() : Variant::Null());
    column.SubType = FieldInt(arguments, "RDB$FIELD_SUB_TYPE");
    column.SetCharSetCollation(FieldInt(arguments, "RDB$CHARACTER_SET_ID"),
                               TrimmedField(arguments, "RDB$CHARACTER_SET_NAME"), "", 0);
    column.Owner = &function;
    column.RelationName = function.Name;
  };
  for (; !arguments.Eof(); arguments.Next()) {
    const int position = FieldInt(arguments, "RDB$ARGUMENT_POSITION");
    const int mechanism = FieldInt(arguments, "RDB$MECHANISM");
    if (position == returnArgument) {
      TFldData& result = *function.Returns;
      fill(result);
      if (mechanism == -1) function.FreeIt = true;
      if (mechanism == 0) result.ByValue = true;
      if (mechanism == 2) result.ByDescriptor = true;
      if (returnArgument != 0) result.ParameterNumber = returnArgument;
    }
    if (position == 0) continue;
    auto argument = std::make_unique<TFldData>(&Objs());
    fill(*argument);
    // The query brings no names for arguments, so each one carries the function's.
    argument->SetName(function.Name);
    if (mechanism == 2) argument->ByDescriptor = true;
    function.Arguments.Add(std::move(argument));
  }
}

// User collations go with the domains: Firebird 3 keeps them with a
// system flag of 0.
void TIBDBExtract::ExtractCollations() {
  OpenMain(QueryLines({"select C.RDB$COLLATION_NAME, S.RDB$CHARACTER_SET_NAME, C.RDB$BASE_COLLATION_NAME,",
                       "C.RDB$COLLATION_ATTRIBUTES, C.RDB$SPECIFIC_ATTRIBUTES, C.RDB$DESCRIPTION",
                       "from RDB$COLLATIONS C",
                       "join RDB$CHARACTER_SETS S on S.RDB$CHARACTER_SET_ID = C.RDB$CHARACTER_SET_ID",
                       "where C.RDB$SYSTEM_FLAG = 0 order by C.RDB$COLLATION_NAME"}));
  for (; !main_->Eof(); main_->Next()) {
    auto collation = std::make_unique<TColData>(&Objs());
    collation->SetName(TrimmedField(*main_, "RDB$COLLATION_NAME"));
    collation->CharSet = TrimmedField(*main_, "RDB$CHARACTER_SET_NAME");
    collation->BaseCollation = TrimmedField(*main_, "RDB$BASE_COLLATION_NAME");
    // Keeps the three lowest bits, so a stored 9 becomes 1.
    collation->Attributes = FieldInt(*main_, "RDB$COLLATION_ATTRIBUTES") & 7;
    collation->Specific = RawField(*main_, "RDB$SPECIFIC_ATTRIBUTES");
    collation->SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    FullLog("---" + collation->Name);
    Objs().AddObject(std::move(collation));
  }
  main_->Close();
}

void TIBDBExtract::ExtractDomains() {
  // Collations are read to their end first, because both methods use main_ and the domain query
  // below takes it over.
  if (features_.Firebird3) ExtractCollations();
  LogNextLine("Extracting domains...");
  // Names starting with RDB$ are left out, since the server makes such entries itself for columns
  // declared without a domain. As a result TypeByDomain finds no RDB$ name in Objs(), and its
  // callers have to allow for that.
  OpenMain(
      "select F.*, (Select C.Rdb$Character_Set_Name from Rdb$Character_Sets C where "
      "C.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) RDB$CHARACTER_SET_NAME, (Select C1.Rdb$Collation_Name from "
      "Rdb$Collations C1 where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID and "
      "C1.Rdb$Collation_ID=F.Rdb$Collation_ID) RDB$COLLATION_NAME from RDB$fields F where " +
      UserObjects("F.rdb$system_flag") + " and (F.rdb$field_name not like 'RDB$%') order by F.rdb$field_name ");
  for (; !main_->Eof(); main_->Next()) {
    auto domain = std::make_unique<TDmnData>(&Objs());
    TFldData& field = *domain->Field;
    domain->SetName(TrimmedField(*main_, "RDB$FIELD_NAME"));
    SetFieldType(field, FieldInt(*main_, "RDB$FIELD_TYPE"));
    SetDefault(field, RawField(*main_, "RDB$DEFAULT_SOURCE"));
    field.Length = FieldInt(*main_, "RDB$FIELD_LENGTH");
    field.Size = FieldInt(*main_, "RDB$CHARACTER_LENGTH");
    // When no character length is stored, the byte length stands in, so a string field with 20
    // bytes and a character length of 0 gets a Size of 20.
    if (field.Size == 0 && IsStringType(field.DataType)) field.Size = field.Length;
    field.SetBody(TrimmedField(*main_, "RDB$COMPUTED_SOURCE"));
    // The flag is 1 for NOT NULL, so its sense is turned round here.
    field.Nullable = FieldInt(*main_, "RDB$NULL_FLAG") == 0;
    const int subType = FieldInt(*main_, "RDB$FIELD_SUB_TYPE");
    DecodeNumericType(field.FieldType, subType, Precision(), field, FieldInt(*main_, "RDB$FIELD_SCALE"),
                      Precision() ? FieldOf(*main_, "RDB$FIELD_PRECISION").Value() : Variant::Null());
    // Set after DecodeNumericType, which is given the same field, so the stored code is what
    // remains whatever the decoding did.
    field.SubType = subType;
    field.SubTypeName = SubTypeName(subType);
    field.SegmentLength = FieldInt(*main_, "RDB$SEGMENT_LENGTH");
    field.SetCharSetCollation(FieldInt(*main_, "RDB$CHARACTER_SET_ID"), TrimmedField(*main_, "RDB$CHARACTER_SET_NAME"),
                              TrimmedField(*main_, "RDB$COLLATION_NAME"), FieldInt(*main_, "RDB$COLLATION_ID"));
    domain->SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    field.CheckSource = CheckCondition(RawField(*main_, "RDB$VALIDATION_SOURCE"));
    field.CheckWord = CheckWord(RawField(*main_, "RDB$VALIDATION_SOURCE"));
    FullLog("---" + domain->Name);
    Objs().AddObject(std::move(domain));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

void TIBDBExtract::ExtractTables() {
  const std::string vlm = VLMFilter(" and rdb$relation_name not like 'VLM$%' ");
  // The count and the main select share this condition and vlm, so the total given to StepStart
  // fits the rows walked. A new condition belongs in these strings, not in one of the queries.
  const std::string where = " where (rdb$system_flag <> 1 or Rdb$System_Flag is null) ";
  const int total = CountRows(QueryLines({" select Count(*)", " from rdb$relations ", where, " and Rdb$View_BLR is null ", vlm}));
  StepStart(total, "Tables");
  LogNextLine("Extracting tables...");
  std::unique_ptr<TDBCQuery> columns = connection_->CreateQuery();
  const bool fb3 = features_.Firebird3;
  // Joins each column R to its source field F. Where both have a value, the F_ alias marks the
  // source field's: RDB$DEFAULT_SOURCE is the column's own, F_DEFAULT_SOURCE the other. The two
  // fb3 lines form one subselect and must be switched together.
  columns->SQL()->SetText(QueryLines(
      {"Select R.Rdb$Field_Name, R.rdb$field_position,", "R.Rdb$default_Value,R.Rdb$default_source,",
       " R.Rdb$null_flag, R.Rdb$collation_ID,", "F.Rdb$Character_Set_ID F_Character_Set_ID,", "R.Rdb$DESCRIPTION,",
       "F.Rdb$field_name F_Fld_Name,", "F.Rdb$field_type,", "F.Rdb$field_length F_Fld_length,",
       "F.Rdb$character_length F_chr_length,", "F.Rdb$field_sub_type F_Fld_sub_type,",
       "F.Rdb$Segment_Length F_Segment_Length,", "F.Rdb$VALIDATION_Source F_VALIDATION_SOURCE,",
       "F.Rdb$default_Value F_DEFAULT_VALUE,", "F.Rdb$default_Source F_DEFAULT_SOURCE,", "F.Rdb$COMPUTED_Source,",
       Precision() ? "F.RDB$FIELD_PRECISION," : "",
       fb3 ? "R.RDB$IDENTITY_TYPE, (Select G.RDB$INITIAL_VALUE from RDB$GENERATORS G" : "",
       fb3 ? "where G.RDB$GENERATOR_NAME = R.RDB$GENERATOR_NAME) IDENTITY_START," : "",
       "F.Rdb$Field_Scale F_Field_Scale,", "F.Rdb$Dimensions,",
       "(Select C1.Rdb$Collation_Name from Rdb$Collations C1", "where C1.Rdb$Collation_ID=R.Rdb$Collation_ID",
       "and C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Collation_Name,",
       "(Select C3.Rdb$Collation_Name from Rdb$Collations C3", "where C3.Rdb$Collation_ID=F.Rdb$Collation_ID",
       "and C3.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) F_Collation_Name, F.Rdb$Collation_ID F_Collation_ID,",
       "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
       "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
       "from rdb$Relation_Fields R, RDB$FIELDS F",
       "where R.Rdb$Relation_Name = :NAME and F.rdb$field_name=R.Rdb$field_source",
       "order by R.rdb$field_position, R.rdb$field_name"}));
  columns->Prepare();
  OpenMain(QueryLines({" select rdb$Relation_Name, Rdb$Description, rdb$External_File,",
                       features_.RelationType ? " rdb$Relation_Type, " : "", " rdb$System_Flag, rdb$View_BLR",
                       " from rdb$relations ", where, " and Rdb$View_BLR is null ", vlm,
                       " order by rdb$relation_name "}));
  int n = 0;
  for (; !main_->Eof(); main_->Next()) {
    auto owned = std::make_unique<TTblData>(&Objs());
    TTblData& table = *owned;
    table.SetName(TrimmedField(*main_, "RDB$RELATION_NAME"));
    const std::string description = RawField(*main_, "RDB$DESCRIPTION");
    if (!description.empty()) table.SetDescription(description);
    table.ExternalFile = RawField(*main_, "RDB$EXTERNAL_FILE");
    // The relation type may read as words or as a number, so both are tested: 5 or GLOBAL
    // TEMPORARY DELETE gives OnCommit 1, while 4 or GLOBAL TEMPORARY PRESERVE gives 2. A permanent
    // table matches none of these and keeps its defaults.
    if (features_.RelationType) {
      const std::string kind = TrimmedField(*main_, "RDB$RELATION_TYPE");
      if (kind.starts_with("GLOBAL TEMPORARY") || kind == "4" || kind == "5") table.Temporary = true;
      if (kind == "GLOBAL TEMPORARY DELETE" || kind == "5") table.OnCommit = 1;
      if (kind == "GLOBAL TEMPORARY PRESERVE" || kind == "4") table.OnCommit = 2;
    }
    // After the move owned is empty, but table still refers to the same object, since only the
    // pointer changed hands. Reading the columns below relies on Objs() keeping that object alive.
    Objs().AddObject(std::move(owned));
    SetParam(*columns, "NAME", Variant(table.Name));
    columns->Open();
    ReadTableColumns(table, *columns);
    columns->Close();
    StepDone(total, ++n, table.Name);
    FullLog("---" + table.Name);
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

// Fills each column with the storage type of its source field first and turns to the domain near
// the end. TypeByDomain replaces DataType and clears the check, so the size and numeric steps have
// to be finished by then.
void TIBDBExtract::ReadTableColumns(TTblData& table, TDBCQuery& q) {
  // Sequence counts the ordered rows from 0 and does not copy RDB$FIELD_POSITION, so stored
  // positions 0, 1 and 4 become 0, 1 and 2 without a gap.
  for (int ordinal = 0; !q.Eof(); q.Next(), ++ordinal) {
    auto column = std::make_unique<TFldData>(&Objs());
    TFldData& c = *column;
    c.SetName(TrimmedField(q, "RDB$FIELD_NAME"));
    const std::string source = TrimmedField(q, "F_FLD_NAME");
    c.Owner = &table;
    c.RelationName = table.Name;
    c.Sequence = ordinal;
    SetFieldType(c, FieldInt(q, "RDB$FIELD_TYPE"));
    c.SetDescription(RawField(q, "RDB$DESCRIPTION"));
    // The compiled default decides whose text is used: the column's own if it has one, otherwise
    // the source field's.
    const bool ownDefault = !FieldIsNull(q, "RDB$DEFAULT_VALUE");
    SetDefault(c, RawField(q, ownDefault ? "RDB$DEFAULT_SOURCE" : "F_DEFAULT_SOURCE"));
    c.Nullable = FieldInt(q, "RDB$NULL_FLAG") == 0;
    const int subType = FieldInt(q, "F_FLD_SUB_TYPE");
    DecodeNumericType(c.FieldType, subType, Precision(), c, FieldInt(q, "F_FIELD_SCALE"),
                      Precision() ? FieldOf(q, "RDB$FIELD_PRECISION").Value() : Variant::Null());
    c.CheckSource = CheckCondition(RawField(q, "F_VALIDATION_SOURCE"));
    c.SetBody(TrimmedField(q, "RDB$COMPUTED_SOURCE"));
    c.SubType = subType;
    // Subtype numbers mean other things for other types. A NUMERIC column can have subtype 1 as
    // well and would be called TEXT without this test.
    if (c.FieldType == 261) c.SubTypeName = SubTypeName(subType);
    c.SegmentLength = FieldInt(q, "F_SEGMENT_LENGTH");
    c.Length = FieldInt(q, "F_FLD_LENGTH");
    c.Size = FieldInt(q, "F_CHR_LENGTH");
    if (c.Size == 0 && IsStringType(c.DataType)) c.Size = c.Length;
    // A computed column's collation is its field source's alone.
    const bool computed = c.IsComputed();
    c.SetCharSetCollation(FieldInt(q, "F_CHARACTER_SET_ID"), TrimmedField(q, "RDB$CHARACTER_SET_NAME"),
                          TrimmedField(q, computed ? "F_COLLATION_NAME" : "RDB$COLLATION_NAME"),
                          FieldInt(q, computed ? "F_COLLATION_ID" : "RDB$COLLATION_ID"));
    // The bounds are stored under the source field's name, so source is passed and not the
    // column's name. The null test saves a query for every column that is no array.
    if (!FieldIsNull(q, "RDB$DIMENSIONS")) ReadFieldDimensions(c, source);
    // The identity columns are in the query under Firebird 3 only, so the feature test has to come
    // before the null test.
    if (features_.Firebird3 && !FieldIsNull(q, "RDB$IDENTITY_TYPE")) {
      c.Identity = true;
      c.IdentityStart = FieldOf(q, "IDENTITY_START").AsLargeInt();
    }
    // Firebird 3 keeps a column's default with the column only when the
    // column declares it.
    if (!source.starts_with("RDB$") && !TypeByDomain(c, source, ownDefault && features_.Firebird3))
      DoErrorMessage("Domain: " + source + " not found for: " + table.Name + "(" + c.Name + ").");
    // A column whose domain was not found is added all the same, with DomainName already set by
    // TypeByDomain.
    table.Columns.Add(std::move(column));
  }
}

// Needs a query of its own, because the caller's still stands on the column's row. Rows come in
// dimension order, so an array declared [1:3, 0:9] gives the pairs (1, 3) and (0, 9).
void TIBDBExtract::ReadFieldDimensions(TFldData& column, const std::string& fieldSource) {
  column.Dimensions.clear();
  std::unique_ptr<TDBCQuery> query = connection_->CreateQuery();
  query->SQL()->SetText(QueryLines({"Select dm.*", "from rdb$field_dimensions dm",
                                    "where dm.rdb$field_name = :field_name", "order by dm.rdb$dimension"}));
  SetParam(*query, "FIELD_NAME", Variant(fieldSource));
  query->Open();
  for (; !query->Eof(); query->Next())
    column.Dimensions.emplace_back(FieldInt(*query, "RDB$LOWER_BOUND"), FieldInt(*query, "RDB$UPPER_BOUND"));
  query->Close();
  query->SQL()->Clear();
}

void TIBDBExtract::ExtractViews() {
  LogNextLine("Extracting views...");
  std::unique_ptr<TDBCQuery> columns = connection_->CreateQuery();
  columns->SQL()->SetText(QueryLines({"Select R.Rdb$Field_Name, R.Rdb$Field_Position, R.Rdb$Field_Source, R.Rdb$Description",
                                      "from Rdb$Relation_Fields R", "where R.Rdb$Relation_Name = :NAME",
                                      "order by R.Rdb$Field_Position, R.Rdb$Field_Name"}));
  // The test on RDB$VIEW_BLR is the reverse of the one in ExtractTables, so no relation is read as
  // both a table and a view.
  OpenMain(QueryLines({"select R.Rdb$Relation_Name, R.Rdb$View_Source, R.Rdb$Description ", "from Rdb$Relations R ",
                       "where (R.Rdb$System_Flag <> 1 or R.Rdb$System_Flag is Null) ",
                       "and not R.Rdb$View_BLR is null and R.Rdb$Flags = 1 ",
                       VLMFilter(" and R.Rdb$relation_name not like 'VLM$%' "), "Order by R.Rdb$Relation_Name "}));
  for (; !main_->Eof(); main_->Next()) {
    auto view = std::make_unique<TViwData>(&Objs());
    view->SetName(TrimmedField(*main_, "RDB$RELATION_NAME"));
    view->SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    // No terminator: a view read from a script has none either.
    std::string body = TrimmedField(*main_, "RDB$VIEW_SOURCE");
    // A source that stops at WITH CHECK, in any letter case, has those ten characters replaced by
    // the full WITH CHECK OPTION. The size test comes first, because on a shorter body the
    // subtraction would wrap round.
    if (body.size() >= 10 && UpperCase(body.substr(body.size() - 10)) == "WITH CHECK")
      body = body.substr(0, body.size() - 10) + "WITH CHECK OPTION";
    view->SetBody(body);
    FullLog("---" + view->Name);
    // What the view uses comes from parsing its select, as for a view read
    // from a script: the base column or domain a column's source names lies
    // beneath any views in between, which a script does not show.
    SetParam(*columns, "NAME", Variant(view->Name));
    columns->Open();
    for (; !columns->Eof(); columns->Next()) {
      // Columns of a view get a name, an owner and a description here, but no type.
      auto column = std::make_unique<TFldData>(&Objs());
      column->SetName(TrimmedField(*columns, "RDB$FIELD_NAME"));
      column->Owner = view.get();
      column->RelationName = view->Name;
      column->SetDescription(RawField(*columns, "RDB$DESCRIPTION"));
      view->Columns.Add(std::move(column));
    }
    columns->Close();
    // The move has to come last, because the columns take their owner from view.get() and their
    // relation name through view.
    Objs().AddObject(std::move(view));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

void TIBDBExtract::ExtractGenerators() {
  LogNextLine("Extracting generators...");
  const std::string where = "where " + UserObjects("Rdb$System_Flag") + " ";
  const std::string vlm = VLMFilter(" and rdb$generator_name not like 'VLM$%' ");
  const int total = CountRows(QueryLines({"select Count(*)", "from rdb$generators", where, vlm}));
  StepStart(total, "Generators");
  // Selecting every column lets one text serve all server versions; columns that some versions
  // lack are read below behind their feature flags.
  OpenMain(QueryLines({"select * from rdb$generators ", where, vlm, "order by rdb$generator_name "}));
  int n = 0;
  for (; !main_->Eof(); main_->Next()) {
    auto generator = std::make_unique<TGnrData>(&Objs());
    generator->SetName(TrimmedField(*main_, "RDB$GENERATOR_NAME"));
    if (features_.GeneratorDescription) generator->SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    if (features_.Firebird3) {
      generator->StartWith = FieldOf(*main_, "RDB$INITIAL_VALUE").AsLargeInt();
      generator->Increment = FieldInt(*main_, "RDB$GENERATOR_INCREMENT");
    }
    // Copied before the move, since the progress and log calls still need the name once generator
    // is empty.
    const std::string name = generator->Name;
    Objs().AddObject(std::move(generator));
    StepDone(total, ++n, name);
    FullLog("---" + name);
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

void TIBDBExtract::ExtractProcedures() {
  LogNextLine("Extracting procedures...");
  const bool fb3 = features_.Firebird3;
  std::unique_ptr<TDBCQuery> params = connection_->CreateQuery();
  // Optional columns are switched by feature flags, and ReadProcedureParams tests the same flags
  // before reading them, so both must change together. Each optional column brings its own comma,
  // which keeps the list valid when it drops out. Sorting by type and then number keeps each
  // parameter list in declared order.
  params->SQL()->SetText(QueryLines(
      {"select P.RDB$PARAMETER_NAME,", "P.RDB$PARAMETER_TYPE,", "P.RDB$PARAMETER_NUMBER,", "P.RDB$DESCRIPTION,",
       "P.RDB$FIELD_SOURCE,", "F.RDB$FIELD_TYPE F_FLD_TYPE,", "F.RDB$FIELD_LENGTH F_FLD_LENGTH,",
       "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH,", "F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,",
       "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,", "F.RDB$DEFAULT_SOURCE FLD_DEFAULT_SOURCE,",
       Precision() ? "F.RDB$FIELD_PRECISION F_FLD_PRECISION," : "",
       features_.ParameterMechanism ? "P.Rdb$Parameter_Mechanism, P.RDB$NULL_FLAG PROC_NULL_FLAG," : "",
       fb3 ? "P.RDB$RELATION_NAME TYPE_OF_RELATION, P.RDB$FIELD_NAME TYPE_OF_FIELD," : "",
       features_.ParameterDefault ? "P.Rdb$DEFAULT_SOURCE as PROC_DEFAULT_SOURCE," : "",
       features_.ParameterCollation ? "P.Rdb$COLLATION_ID as PROC_COLLATION_ID," : "",
       "F.RDB$FIELD_SCALE F_FLD_SCALE,", "F.RDB$Character_Set_ID,", "F.RDB$Collation_ID, F.RDB$DEFAULT_SOURCE,",
       "(Select C1.Rdb$Collation_Name from Rdb$Collations C1", "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
       "and C1.Rdb$Collation_ID=F.Rdb$Collation_ID) Rdb$Collation_Name,",
       features_.ParameterCollation ? "(Select C1.Rdb$Collation_Name from Rdb$Collations C1" : "",
       features_.ParameterCollation ? "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID" : "",
       features_.ParameterCollation ? "and C1.Rdb$Collation_ID=P.Rdb$Collation_ID) as Proc_Collation_Name," : "",
       "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
       "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
       "from rdb$procedure_parameters P, rdb$fields F",
       "where P.rdb$procedure_name = :RDB$PROCEDURE_NAME and F.rdb$field_name = P.rdb$field_source",
       fb3 ? "and P.rdb$package_name is null" : "", "Order by P.rdb$parameter_type, P.rdb$parameter_number"}));
  // Packaged procedures are left out here and in the parameter query. Without the second test, a
  // packaged procedure of the same name would mix its parameters into this one's.
  OpenMain(QueryLines({" Select rdb$Procedure_Name, rdb$System_Flag, rdb$Description, ",
                       " rdb$Procedure_Source, rdb$Procedure_BLR ", " from rdb$procedures ",
                       " where (Rdb$System_Flag <> 1 or Rdb$System_Flag is Null) ",
                       fb3 ? " and rdb$package_name is null " : "",
                       VLMFilter(" and rdb$procedure_name not like 'VLM$%' "), " order by rdb$procedure_name "}));
  for (; !main_->Eof(); main_->Next()) {
    auto procedure = std::make_unique<TPrcData>(&Objs());
    procedure->SetName(TrimmedField(*main_, "RDB$PROCEDURE_NAME"));
    procedure->SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    procedure->SetBody(TrimmedField(*main_, "RDB$PROCEDURE_SOURCE"));
    SetParam(*params, "RDB$PROCEDURE_NAME", Variant(procedure->Name));
    params->Open();
    ReadProcedureParams(*procedure, *params);
    params->Close();
    FullLog("---" + procedure->Name);
    Objs().AddObject(std::move(procedure));
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

// Fills a parameter with its storage type, default, collation and null flag before TypeByDomain
// may replace the type. At the end RDB$PARAMETER_TYPE picks the list: 0 goes to InputParams,
// anything else to OutputParams.
void TIBDBExtract::ReadProcedureParams(TPrcData& procedure, TDBCQuery& q) {
  for (; !q.Eof(); q.Next()) {
    auto param = std::make_unique<TFldData>(&Objs());
    TFldData& p = *param;
    p.SetName(TrimmedField(q, "RDB$PARAMETER_NAME"));
    p.Owner = &procedure;
    p.RelationName = procedure.Name;
    p.SetDescription(RawField(q, "RDB$DESCRIPTION"));
    SetFieldType(p, FieldInt(q, "F_FLD_TYPE"));
    p.Length = FieldInt(q, "F_FLD_LENGTH");
    p.Size = FieldInt(q, "F_CHR_LENGTH");
    if (p.Size == 0 && IsStringType(p.DataType)) p.Size = p.Length;
    const int subType = FieldInt(q, "F_FLD_SUB_TYPE");
    p.SubType = subType;
    if (p.FieldType == 261) p.SubTypeName = SubTypeName(subType);
    p.SegmentLength = FieldInt(q, "F_SEGMENT_LENGTH");
    // Firebird 3 keeps every parameter's default only with the parameter,
    // and only when the parameter declares it.
    const bool ownDefault = features_.ParameterDefault && !FieldIsNull(q, "PROC_DEFAULT_SOURCE");
    // Without a default of its own the parameter first shows the source field's. If that source is
    // a named domain, TypeByDomain then removes the text again as a repeat.
    SetDefault(p, RawField(q, ownDefault ? "PROC_DEFAULT_SOURCE" : "RDB$DEFAULT_SOURCE"));
    DecodeNumericType(p.FieldType, subType, Precision(), p, FieldInt(q, "F_FLD_SCALE"),
                      Precision() ? FieldOf(q, "F_FLD_PRECISION").Value() : Variant::Null());
    const int charSetId = FieldInt(q, "RDB$CHARACTER_SET_ID");
    const std::string charSet = TrimmedField(q, "RDB$CHARACTER_SET_NAME");
    // A collation stored with the parameter wins over the source field's. The feature test comes
    // first, because without it the column is not in the result.
    if (features_.ParameterCollation && !FieldIsNull(q, "PROC_COLLATION_ID"))
      p.SetCharSetCollation(charSetId, charSet, TrimmedField(q, "PROC_COLLATION_NAME"), FieldInt(q, "PROC_COLLATION_ID"));
    else
      p.SetCharSetCollation(charSetId, charSet, TrimmedField(q, "RDB$COLLATION_NAME"), FieldInt(q, "RDB$COLLATION_ID"));
    if (features_.ParameterMechanism) {
      p.TypeOf = FieldInt(q, "RDB$PARAMETER_MECHANISM") != 0;
      // NOT NULL as the parameter declares it; a domain's stays the domain's.
      p.Nullable = FieldInt(q, "PROC_NULL_FLAG") == 0;
    }
    // Typed last: the numeric decoding would take the domain's code for the
    // storage type.
    // A named source is a domain, a system one (RDB$RELATION_NAME) too;
    // only RDB$ and a number is the parameter's own.
    const std::string source = TrimmedField(q, "RDB$FIELD_SOURCE");
    // RDB$7 leaves the parameter its own type. RDB$RELATION_NAME is passed on and gets its domain
    // name, although ExtractDomains loads no RDB$ names and the lookup fails; for that reason the
    // result is not treated as an error.
    if (!IsAutomaticFieldSource(source)) TypeByDomain(p, source, ownDefault && features_.Firebird3);
    if (features_.Firebird3 && !FieldIsNull(q, "TYPE_OF_RELATION")) {
      p.TypeOfRelation = TrimmedField(q, "TYPE_OF_RELATION");
      p.TypeOfField = TrimmedField(q, "TYPE_OF_FIELD");
    }
    (FieldInt(q, "RDB$PARAMETER_TYPE") == 0 ? procedure.InputParams : procedure.OutputParams).Add(std::move(param));
  }
}

void TIBDBExtract::ExtractTriggers() {
  LogNextLine("Extracting triggers...");
  // Leaves out triggers that carry out check constraints, and a view's CHECK triggers without
  // source text, since the server makes these itself. The text names the aliases T and R, which a
  // query using it has to define.
  const std::string filter = QueryLines(
      {" where (R.rdb$system_flag <> 1 or R.rdb$system_flag is Null) ",
       " and NOT EXISTS (SELECT * FROM RDB$CHECK_CONSTRAINTS CHK WHERE ", " T.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME) ",
       " and not (R.rdb$view_blr is not null", " and T.rdb$trigger_name like 'CHECK_%' ",
       " and T.rdb$trigger_source is null)", VLMFilter(" and T.rdb$trigger_name not like 'VLM$%' ")});
  const int total = CountRows(QueryLines({" select Count(*)", " from rdb$triggers T ",
                                          " join rdb$relations R on R.rdb$relation_name = T.rdb$relation_name", filter}));
  StepStart(total, "Triggers");
  // The left join keeps triggers that belong to no relation, such as those on database events. R's
  // columns are null for them, and the filter's null test on the system flag lets them through.
  OpenMain(QueryLines({" select T.RDB$TRIGGER_NAME, T.RDB$RELATION_NAME, T.RDB$TRIGGER_SOURCE, T.RDB$DESCRIPTION,",
                       " T.RDB$TRIGGER_TYPE, T.RDB$TRIGGER_BLR, T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_INACTIVE,",
                       " T.RDB$SYSTEM_FLAG ", " from rdb$triggers T ",
                       " left join rdb$relations R on R.rdb$relation_name = T.rdb$relation_name", filter,
                       " order by T.rdb$trigger_name "}));
  // Indexed by the type minus 8192, so the order is fixed: 8192 is CONNECT and 8195 is TRANSACTION
  // COMMIT. The test against 8196 below keeps the index within the five entries.
  static const char* const databaseEvents[] = {"CONNECT", "DISCONNECT", "TRANSACTION START", "TRANSACTION COMMIT",
                                               "TRANSACTION ROLLBACK"};
  int n = 0;
  for (; !main_->Eof(); main_->Next()) {
    auto trigger = std::make_unique<TTrgData>(&Objs());
    TTrgData& t = *trigger;
    t.SetName(TrimmedField(*main_, "RDB$TRIGGER_NAME"));
    t.SetRelationName(TrimmedField(*main_, "RDB$RELATION_NAME"));
    t.Position = FieldInt(*main_, "RDB$TRIGGER_SEQUENCE");
    t.SetBody(TrimmedField(*main_, "RDB$TRIGGER_SOURCE"));
    t.SourceBody = t.Body;
    t.Active = FieldInt(*main_, "RDB$TRIGGER_INACTIVE") == 0;
    t.SetDescription(RawField(*main_, "RDB$DESCRIPTION"));
    // Read in 64 bits: a DDL trigger's type does not fit an integer.
    const TField& typeField = FieldOf(*main_, "RDB$TRIGGER_TYPE");
    // A null type becomes 0, which matches none of the branches below.
    const int64_t type = typeField.IsNull() ? 0 : typeField.AsLargeInt();
    t.TriggerType = type;
    // Has to be tested before the plain 8192 branch, whose condition a DDL type meets as well.
    if (type >= 8192 && (type & kDdlTriggerClass)) {
      // The events without their timing, as a script's trigger records them.
      t.SetRelationName("DATABASE");
      // Here an odd type gives 2, the reverse of the table triggers below, where odd types give 1.
      t.Timing = (type & 1) ? 2 : 1;
      const std::string text = TriggerTypeText(type);
      // Drops the first word: "BEFORE CREATE TABLE" would leave "CREATE TABLE". A text without a
      // blank stays whole, because npos plus 1 is 0.
      t.DatabaseEvent = text.substr(text.find(' ') + 1);
    } else if (type >= 8192) {
      t.SetRelationName("DATABASE");
      if (type <= 8196) t.DatabaseEvent = databaseEvents[type - 8192];
    } else if (type >= 1 && type <= 6) {
      // Types 1 to 6 pair before and after for insert, update and delete. Type 3 gives Timing 1
      // and Events 2 << 1 = 4; type 6 gives Timing 2 and Events 2 << 2 = 8.
      t.Timing = type % 2 == 1 ? 1 : 2;
      t.Events = static_cast<uint8_t>(2 << ((type - 1) / 2));
    }
    const std::string name = t.Name;
    Objs().AddObject(std::move(trigger));
    StepDone(total, ++n, name);
    FullLog("---" + name);
    DbcProcessMessages();
    if (Cancelled()) break;
  }
  main_->Close();
}

}  // namespace quaver
