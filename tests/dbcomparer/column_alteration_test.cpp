/*
 * Checks how a difference between two forms of a column becomes script lines, or a comment where
 * the change is refused. Small setup functions describe a column; they are applied to a master
 * model, the wanted state, and a target model, the state to be altered. The comparer runs over
 * both and its listing is matched line by line for several server versions and options. The last
 * tests call TFldData::CheckConversion directly, the rule for whether one type can take over the
 * values of another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;
using Lines = std::vector<std::string>;
using FieldSetup = std::function<void(TFldData&)>;

// The versions stand for different ways of altering a column: older servers get updates of the
// system tables, later ones ALTER COLUMN, so the same difference is tried on several of them.
constexpr TIBSQLServerVersionType IB5 = st_InterBase_5x, FB15 = st_FireBird_15, FB2 = st_FireBird_2x,
                                  FB3 = st_FireBird_3x;

// Returns a function that gives a column its type. Size and Length are set alike, and stay 0 for
// types that have no length.
FieldSetup Type(uint8_t type, int32_t size = 0) {
  return [=](TFldData& f) {
    f.DataType = type;
    f.Size = f.Length = size;
  };
}
// A storage of 0 means that none is stated, as for a column read from a script.
FieldSetup Numeric(int32_t precision, int32_t scale, uint8_t storage) {
  return [=](TFldData& f) {
    f.DataType = dtNumeric;
    f.StorageType = storage;
    f.Precision = precision;
    f.Scale = scale;
  };
}
// The returned function keeps the pointer and not a copy of the text, so the name must outlive it.
// The string literals passed here do.
FieldSetup Domain(const char* name) {
  return [=](TFldData& f) {
    f.DataType = dtDomain;
    f.DomainName = name;
  };
}
// Applies base first and more second, so the second can add to or override what the first has set.
// Both are held by value, which lets temporaries be combined.
FieldSetup With(FieldSetup base, FieldSetup more) {
  return [=](TFldData& f) {
    base(f);
    more(f);
  };
}

// One column C of table T on both sides; the header is empty (dialect 1,
// COMMIT statements).
Lines Compare(const FieldSetup& master, const FieldSetup& target, TIBSQLServerVersionType version, bool conversion,
              bool charsetCompare = false, const char* table = "T") {
  test::Comparison comparison;
  // Together with GenerateCOMMIT below, this leaves the listing without header lines, so an empty
  // result means that the comparer wrote nothing at all.
  comparison.Target.Objs().IBServerOptions().SQLDialect = 1;
  auto& options = comparison.Comparer.IBServerOptions();
  options.SQLServerVersion = version;
  options.IBCompareOptions().GenerateCOMMIT = true;
  options.IBCompareOptions().AllowDataTypeConversion = conversion;
  options.IBCompareOptions().FldCharsetCompare = charsetCompare;
  // Both sides are built by the same steps, so the column's setup is the one thing that can differ
  // between them.
  for (auto [model, setup] : {std::pair{&comparison.MasterModel, &master}, std::pair{&comparison.TargetModel, &target}}) {
    // The domains exist on both sides, so a column that moves from D1 to D2 brings no CREATE
    // DOMAIN into the listing. NOWHERE, used by one case, is deliberately in neither model.
    for (const char* name : {"D1", "D2"}) model->Add<TDmnData>(name).Field->DataType = dtInteger;
    Numeric(9, 2, 0)(*model->Add<TDmnData>("D_SCALED").Field);
    (*setup)(model->Column(model->Add<TTblData>(table), "C"));
  }
  comparison.Comparer.Compare();
  return Listing(comparison.Exec);
}

// In the listing 6 stands before SQL statements and 7 before comments and blank lines. Some
// expected entries hold just the opening of a longer statement, such as the UPDATE that ends at
// SET.
TEST(ColumnAlteration, StatementsByServerAndConversion) {
  const std::string nullComment = "7|/* Alter Field (Null / Not Null)... */";
  const std::string typeTo20 = "6|ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(20)";
  const std::string fieldsUpdate = "6|UPDATE RDB$FIELDS SET";
  const std::string blobComment = "7|/* BLOB-datatype conversion not supported:";
  const struct {
    const char* Label;
    // The master is what the column should become. VARCHAR(20) in the master over VARCHAR(10) in
    // the target is therefore a lengthening and gives TYPE VARCHAR(20).
    FieldSetup Master, Target;
    // Picks the form of the statement. A new default takes a temporary domain and updates of the
    // system tables on FB15, but a single SET DEFAULT on FB2.
    TIBSQLServerVersionType Version;
    // Allows changes that may not hold the present values. VARCHAR(20) to VARCHAR(10) on FB15
    // gives nothing without it and an update of RDB$FIELDS with it; on FB3 even the allowed change
    // is just a comment.
    bool Conversion;
    // The complete listing in order, not a part to search for. Empty braces mean that the
    // difference is passed over without even a comment.
    Lines Expected;
  } cases[] = {
      {"not null, IB5", With(Type(dtInteger), [](TFldData& f) { f.Nullable = false; }), Type(dtInteger), IB5, false,
       {nullComment,
        "6|UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'",
        "7|"}},
      {"nullable, FB3", Type(dtInteger), With(Type(dtInteger), [](TFldData& f) { f.Nullable = false; }), FB3, false,
       {nullComment, "6|ALTER TABLE T ALTER COLUMN C DROP NOT NULL", "7|"}},
      {"default, FB15", With(Type(dtInteger), [](TFldData& f) { f.DefaultSource = "5"; }), Type(dtInteger), FB15,
       false,
       {"6|CREATE DOMAIN IBCXXX INTEGER DEFAULT 5", "6|UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=",
        "6|DROP DOMAIN IBCXXX", "6|UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,"}},
      {"default, FB2", With(Type(dtInteger), [](TFldData& f) { f.DefaultSource = "5"; }), Type(dtInteger), FB2, false,
       {"6|ALTER TABLE T ALTER COLUMN C SET DEFAULT 5"}},
      {"no default, FB3", Type(dtInteger), With(Type(dtInteger), [](TFldData& f) { f.DefaultSource = "5"; }), FB3,
       false, {"6|ALTER TABLE T ALTER COLUMN C DROP DEFAULT"}},
      {"default as written, FB3",
       With(Type(dtInteger), [](TFldData& f) { f.DefaultSource = "5"; f.DefaultWord = "default "; }),
       With(Type(dtInteger), [](TFldData& f) { f.DefaultSource = "5"; }), FB3, false,
       {"6|ALTER TABLE T ALTER COLUMN C SET default 5"}},
      {"longer, FB15", Type(dtVarchar, 20), Type(dtVarchar, 10), FB15, false, {typeTo20}},
      {"longer, FB3", Type(dtVarchar, 20), Type(dtVarchar, 10), FB3, false, {typeTo20}},
      {"longer, IB5", Type(dtVarchar, 20), Type(dtVarchar, 10), IB5, false,
       {"7|/* Alter Field: T.C: (VARCHAR(10) -> VARCHAR(20)) */", fieldsUpdate}},
      {"shorter, FB15", Type(dtVarchar, 10), Type(dtVarchar, 20), FB15, false, {}},
      {"shorter, FB15, conversion", Type(dtVarchar, 10), Type(dtVarchar, 20), FB15, true,
       {"7|/* Alter Field: T.C: (VARCHAR(20) -> VARCHAR(10)) */", fieldsUpdate}},
      {"shorter, FB3, conversion", Type(dtVarchar, 10), Type(dtVarchar, 20), FB3, true,
       {"7|/* Alter Field: T.C - type conversion not supported: ALTER TABLE T ALTER COLUMN C TYPE VARCHAR(10) */"}},
      {"smaller integer, FB15, conversion", Type(dtSmallint), Type(dtInteger), FB15, true,
       {"7|/* Alter Field: T.C: (INTEGER -> SMALLINT) */", fieldsUpdate}},
      {"smaller integer, FB15", Type(dtSmallint), Type(dtInteger), FB15, false, {}},
      {"bigger integer, FB3", Type(dtBigint), Type(dtInteger), FB3, false,
       {"6|ALTER TABLE T ALTER COLUMN C TYPE BIGINT"}},
      {"other domain, IB5", Domain("D2"), Domain("D1"), IB5, false,
       {"6|UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE='D2' WHERE RDB$FIELD_NAME='C' AND RDB$RELATION_NAME='T'"}},
      {"other domain, FB15", Domain("D2"), Domain("D1"), FB15, false, {"6|ALTER TABLE T ALTER COLUMN C TYPE D2"}},
      {"other domain, FB3, conversion", Domain("D2"), Domain("D1"), FB3, true,
       {"6|ALTER TABLE T ALTER COLUMN C TYPE D2"}},
      {"other domain of a scale, FB3", Domain("D_SCALED"), Domain("D1"), FB3, false,
       {"7|/* DataType conversion not supported:"}},
      {"scale added, FB3", Numeric(9, 2, dtInteger), Type(dtInteger), FB3, false,
       {"7|/* DataType conversion not supported:"}},
      {"scale lowered, FB3", Numeric(9, 1, dtInteger), Numeric(9, 2, dtInteger), FB3, false,
       {"7|/* DataType conversion not supported:"}},
      {"scale on a wider storage, FB3", Numeric(18, 4, dtBigint), Type(dtInteger), FB3, false,
       {"6|ALTER TABLE T ALTER COLUMN C TYPE NUMERIC(18,4)"}},
      {"domain added, FB3", Domain("D1"), Type(dtInteger), FB3, false, {"6|ALTER TABLE T ALTER COLUMN C TYPE D1"}},
      {"domain added, IB5", Domain("D1"), Type(dtInteger), IB5, false,
       {"6|Update rdb$Relation_Fields set Rdb$Field_Source = 'D1'"}},
      {"domain the model lacks, FB3", Domain("NOWHERE"), Type(dtInteger), FB3, false, {}},
      {"domain removed, FB3", Type(dtInteger), Domain("D1"), FB3, false,
       {"6|ALTER TABLE T ALTER COLUMN C TYPE INTEGER"}},
      {"domain removed, IB5", Type(dtInteger), Domain("D1"), IB5, false,
       {"6|Alter Table T ADD IBCTEMP INTEGER", "6|Update Rdb$Relation_Fields Set Rdb$Field_Source=",
        "6|Alter Table T DROP IBCTEMP"}},
      // A blob's type text differs too: its conversion is shown, not made.
      {"blob sub type, FB15", With(Type(dtBlob), [](TFldData& f) { f.SubType = 1; }), Type(dtBlob), FB15, false,
       {blobComment, "6|UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = 1"}},
      {"blob sub type, FB3", With(Type(dtBlob), [](TFldData& f) { f.SubType = 1; }), Type(dtBlob), FB3, false,
       {blobComment,
        "7|/* Alter Field: T.C - blob sub type not supported: ALTER TABLE T ALTER COLUMN C TYPE BLOB SUB_TYPE 1 */"}},
      {"segment size to 0", With(Type(dtBlob), [](TFldData& f) { f.SegmentLength = 0; }),
       With(Type(dtBlob), [](TFldData& f) { f.SegmentLength = 100; }), FB15, false, {blobComment}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Compare(c.Master, c.Target, c.Version, c.Conversion), c.Expected) << c.Label;
}

// A change the script only says it cannot make drops and recreates none of
// the views over the table.
TEST(ColumnAlteration, ARefusedChangeLeavesTheViewsAlone) {
  // Each case is a change that FB3 gets as a comment and not as a statement.
  const struct {
    const char* Label;
    FieldSetup Master, Target;
  } cases[] = {
      {"shorter", Type(dtVarchar, 10), Type(dtVarchar, 20)},
      {"scale added", Numeric(9, 2, dtInteger), Type(dtInteger)},
      {"character set", With(Type(dtVarchar, 10), [](TFldData& f) { f.CharSet = "UTF8"; }),
       With(Type(dtVarchar, 10), [](TFldData& f) { f.CharSet = "WIN1252"; })},
      {"other domain of a scale", Domain("D_SCALED"), Domain("D1")},
  };
  for (const auto& c : cases) {
    test::Comparison comparison;
    comparison.Comparer.IBServerOptions().SQLServerVersion = FB3;
    // Without this option the two character sets would not be compared, and that case would have
    // no refusal to count.
    comparison.Comparer.IBServerOptions().IBCompareOptions().FldCharsetCompare = true;
    for (auto [model, setup] : {std::pair{&comparison.MasterModel, &c.Master}, std::pair{&comparison.TargetModel, &c.Target}}) {
      model->Add<TDmnData>("D1").Field->DataType = dtInteger;
      Numeric(9, 2, 0)(*model->Add<TDmnData>("D_SCALED").Field);
      TTblData& table = model->Add<TTblData>("T");
      (*setup)(model->Column(table, "C"));
      // The view and its dependency on the table are in both models, so the view itself is no
      // difference. It could enter the script only through the change to the table beneath it.
      TViwData& view = model->Add<TViwData>("V");
      view.Body = "SELECT C FROM T";
      model->Objs().AddDepend(&view, &table, "", 0, 0);
    }
    comparison.Comparer.Compare();
    const Lines listing = Listing(comparison.Exec);
    // Exactly one refusal is expected. With none, the check for views below would pass merely
    // because no difference had been seen.
    EXPECT_EQ(std::count_if(listing.begin(), listing.end(), [](const std::string& line) {
                return line.find("not supported") != std::string::npos;
              }),
              1)
        << c.Label;
    // Looks for the word anywhere in a line, so a DROP, a CREATE and a comment about views would
    // all fail the test.
    for (const std::string& line : listing) EXPECT_EQ(line.find("VIEW"), std::string::npos) << c.Label << ": " << line;
  }
}

TEST(ColumnAlteration, CharacterSetsWhenCompared) {
  // Type and length are the same on both sides, so the character set is the sole difference. With
  // the option off nothing is written; with it on FB15 gets an update of the system table and FB3
  // a comment.
  const FieldSetup master = With(Type(dtVarchar, 10), [](TFldData& f) { f.CharSet = "UTF8"; });
  const FieldSetup target = With(Type(dtVarchar, 10), [](TFldData& f) { f.CharSet = "WIN1252"; });
  EXPECT_EQ(Compare(master, target, FB15, false), Lines{});
  EXPECT_EQ(Compare(master, target, FB15, false, true), Lines{"6|UPDATE RDB$FIELDS SET RDB$Character_Set_ID ="});
  EXPECT_EQ(Compare(master, target, FB3, false, true),
            Lines{"7|/* Alter Field: T.C - character set not supported: ALTER TABLE T ALTER COLUMN C TYPE "
                  "VARCHAR(10) CHARACTER SET UTF8 */"});
}

// A text column computed in another set than the script's connection gives
// states its type; a set of its own makes it another column.
TEST(ColumnAlteration, AComputedTextColumnKeepsTheSetItIsStoredIn) {
  const struct {
    const char* Label;
    // The default set of both databases. It stands in for a set the master leaves out: with NONE
    // here and no set in the master, a target column in WIN1252 is rebuilt with CHARACTER SET
    // NONE.
    const char* DatabaseSet;
    // A type of 0 means that the master states none. The target's set is then no difference, even
    // though WIN1252 is not the database's UTF8.
    uint8_t MasterType;
    const char* MasterSet;
    const char* TargetSet;
    // A computed column is changed by dropping it and adding it again. ADD puts a column at the
    // end of its table, so a POSITION statement follows to bring it back to its place.
    Lines Expected;
  } cases[] = {
      {"the script's set", "UTF8", dtChar, "", "", {}},
      {"a set of its own", "UTF8", dtChar, "NONE", "",
       {"7|/* Alter Field (Computed)... */", "6|ALTER TABLE T DROP C",
        "6|ALTER TABLE T ADD C CHAR(5) CHARACTER SET NONE COMPUTED BY ('x')", "7|",
        "6|ALTER TABLE T ALTER COLUMN C POSITION 1"}},
      {"the script names none", "NONE", dtChar, "", "WIN1252",
       {"7|/* Alter Field (Computed)... */", "6|ALTER TABLE T DROP C",
        "6|ALTER TABLE T ADD C CHAR(5) CHARACTER SET NONE COMPUTED BY ('x')", "7|",
        "6|ALTER TABLE T ALTER COLUMN C POSITION 1"}},
      {"a type the master does not say", "UTF8", 0, "", "WIN1252", {}},
  };
  for (const auto& c : cases) {
    test::Comparison comparison;
    comparison.Comparer.IBServerOptions().SQLServerVersion = FB3;
    // The target is always CHAR, as a live column has a type even where the script's text gives
    // none.
    for (auto [model, type, set] : {std::tuple{&comparison.MasterModel, c.MasterType, c.MasterSet},
                                    std::tuple{&comparison.TargetModel, uint8_t{dtChar}, c.TargetSet}}) {
      TFldData& column = model->Column(model->Add<TTblData>("T"), "C");
      column.DataType = type;
      column.Size = 5;
      column.CharSet = set;
      // The expression is the same on both sides, so a rebuild can come only from the type or the
      // character set.
      column.Body = "('x')";
    }
    for (TDBStructure* side : {&comparison.Master, &comparison.Target})
      side->Objs().IBServerOptions().SetDBCharSet(c.DatabaseSet);
    comparison.Comparer.Compare();
    Lines changes;  // the header left out
    // Dialect and COMMIT are left alone here, so the listing does begin with header lines. Keeping
    // the entries marked 6 and 7 removes them.
    for (const std::string& line : Listing(comparison.Exec))
      if (line.starts_with("6|") || line.starts_with("7|")) changes.push_back(line);
    EXPECT_EQ(changes, c.Expected) << c.Label;
  }
}

// Names inside the older forms' string literals have their quotes doubled.
TEST(ColumnAlteration, NamesWithQuotesInSystemTableStatements) {
  test::Comparison comparison;
  comparison.Target.Objs().IBServerOptions().SQLDialect = 1;
  comparison.Comparer.IBServerOptions().SQLServerVersion = IB5;
  comparison.Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
  for (test::ModelBuilder* model : {&comparison.MasterModel, &comparison.TargetModel}) {
    // Both names contain an apostrophe, which would end the string literal early if it were
    // written undoubled.
    TFldData& column = model->Column(model->Add<TTblData>("O'K"), "C'1");
    column.DataType = dtInteger;
    // The master's column is NOT NULL and the target's is not, which on IB5 is changed by an
    // UPDATE that names table and column in literals.
    column.Nullable = model == &comparison.TargetModel;
  }
  comparison.Comparer.Compare();
  // Entry 0 is the comment above the change and entry 1 the UPDATE, so there must be two before
  // the second is read.
  ASSERT_GE(comparison.Exec.GetStatementCount(), 2);
  EXPECT_EQ(comparison.Exec.GetStatement(1)->Lines.Text(),
            "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='C''1' AND "
            "RDB$RELATION_NAME='O''K'\r\n");
}

TEST(ColumnAlteration, CheckConversion) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  // Makes a column that belongs to no table. It is still tied to the model's objects, through
  // which a domain name can be looked up, and the caller owns it.
  auto field = [&](uint8_t type, int32_t size = 0) {
    auto f = std::make_unique<TFldData>(&model.Objs());
    f->DataType = type;
    f->Size = size;
    return f;
  };
  const struct {
    uint8_t M;
    int32_t MSize;
    uint8_t T;
    int32_t TSize;
    // Describes the first type taken over the second: 1 where it can replace it, -1 where it
    // cannot hold the values or is not supported, 0 where nothing changes. VARCHAR(20) over
    // VARCHAR(10) gives 1, the reverse -1.
    int32_t Result;
  } cases[] = {
      {dtVarchar, 20, dtVarchar, 10, 1}, {dtVarchar, 10, dtVarchar, 20, -1}, {dtVarchar, 10, dtVarchar, 10, 0},
      {dtChar, 10, dtVarchar, 5, 1},     {dtBigint, 0, dtInteger, 0, 1},      {dtSmallint, 0, dtInteger, 0, -1},
      {dtInteger, 0, dtBigint, 0, -1},   {dtDoublePrecision, 0, dtFloat, 0, 1}, {dtFloat, 0, dtDoublePrecision, 0, -1},
      {dtInteger, 0, dtBlob, 0, -1},     {dtInteger, 0, dtSmallint, 0, 1},    {dtVarchar, 10, dtDate, 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TFldData::CheckConversion(*field(c.M, c.MSize), *field(c.T, c.TSize)), c.Result)
        << int(c.M) << " over " << int(c.T);
  // Neither precision nor scale is set, so the two differ in storage alone, and that decides the
  // result both ways.
  auto numeric = field(dtNumeric), wider = field(dtNumeric);
  numeric->StorageType = dtInteger;
  wider->StorageType = dtBigint;
  EXPECT_EQ(TFldData::CheckConversion(*wider, *numeric), 1);
  EXPECT_EQ(TFldData::CheckConversion(*numeric, *wider), -1);
  // Array bounds on one side rule the conversion out, although the wider storage gave 1 a moment
  // ago.
  wider->Dimensions = {{1, 5}};
  EXPECT_EQ(TFldData::CheckConversion(*wider, *numeric), -1);
  // A domain that the model lacks gives 1 and not a refusal. That alone does not lead to a
  // statement: the comparison of such a column above expects an empty listing.
  auto missing = field(dtDomain);
  missing->DomainName = "NOWHERE";
  EXPECT_EQ(TFldData::CheckConversion(*missing, *numeric), 1);
}

// A scaled type must hold every value of the current one unchanged: no
// digit after the point lost, no value out of its storage's range. The
// storage comes from the live reader or, where a script gave none, from
// the precision.
TEST(ColumnAlteration, CheckConversionOfScales) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  // Matters where the storage is worked out from the precision: in dialect 3 a NUMERIC(18) is a
  // 64-bit integer, in dialect 1 a floating-point number.
  structure.Objs().IBServerOptions().SQLDialect = 3;
  // Hides the setup function of the same name within this test.
  struct Type {
    // A storage of 0 leaves it to be derived from the precision. For the plain integer types it is
    // 0 as well, as the type itself says how wide they are.
    uint8_t DataType, Storage;
    int32_t Precision, Scale;
  };
  const auto field = [&](const Type& type) {
    auto f = std::make_unique<TFldData>(&model.Objs());
    f->DataType = type.DataType;
    f->StorageType = type.Storage;
    f->Precision = type.Precision;
    f->Scale = type.Scale;
    return f;
  };
  const Type integer{dtInteger, 0, 0, 0}, bigint{dtBigint, 0, 0, 0}, smallint{dtSmallint, 0, 0, 0};
  const struct {
    Type M, T;
    // Largest value times the power of ten must fit the storage. Over INTEGER, 2147483647 at scale
    // 9 is about 2.1E18 and fits 64 bits, at scale 10 it does not. Over SMALLINT, 32767 at scale 4
    // is 327670000 and fits 32 bits, at scale 5 it does not. With equal storage and scale the
    // result is 0, whatever the precision.
    int32_t Result;
  } cases[] = {
      {{dtNumeric, dtInteger, 9, 2}, integer, -1},           // same storage, scale added
      {{dtNumeric, 0, 9, 2}, integer, -1},                   // the same, read from a script
      {{dtNumeric, dtBigint, 18, 4}, bigint, -1},
      {{dtNumeric, dtInteger, 9, 3}, {dtNumeric, dtInteger, 9, 2}, -1},  // raised
      {{dtNumeric, dtInteger, 9, 1}, {dtNumeric, dtInteger, 9, 2}, -1},  // lowered: rounded
      {integer, {dtNumeric, 0, 9, 2}, -1},
      {bigint, {dtNumeric, dtBigint, 18, 2}, -1},
      {{dtNumeric, dtBigint, 18, 4}, integer, 1},            // a wider storage holds them
      {{dtNumeric, dtBigint, 18, 9}, integer, 1},
      {{dtNumeric, dtBigint, 18, 10}, integer, -1},
      {{dtDecimal, 0, 18, 2}, {dtDecimal, 0, 9, 2}, 0},
      {{dtNumeric, dtInteger, 9, 4}, smallint, 1},
      {{dtNumeric, dtInteger, 9, 5}, smallint, -1},
      {{dtDecimal, 0, 4, 2}, {dtNumeric, 0, 4, 2}, 1},       // DECIMAL(4) is stored as INTEGER
      {{dtNumeric, 0, 4, 2}, {dtDecimal, 0, 4, 2}, -1},
      {{dtNumeric, dtInteger, 9, 2}, {dtNumeric, dtInteger, 5, 2}, 0},
      {{dtDoublePrecision, 0, 0, 0}, {dtNumeric, dtInteger, 9, 2}, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TFldData::CheckConversion(*field(c.M), *field(c.T)), c.Result)
        << int(c.M.DataType) << "(" << c.M.Precision << "," << c.M.Scale << ") over " << int(c.T.DataType) << "("
        << c.T.Precision << "," << c.T.Scale << ")";
  // A domain's type counts as the column's.
  TDmnData& domain = model.Add<TDmnData>("D_AMOUNT");
  // No storage is set on the domain, so it follows from the precision of 9, which means 32 bits.
  domain.Field->DataType = dtNumeric;
  domain.Field->Precision = 9;
  domain.Field->Scale = 2;
  auto column = field({dtDomain, 0, 0, 0});
  column->DomainName = "D_AMOUNT";
  // The domain is resolved on either side of the call. As NUMERIC(9,2) it cannot take over INTEGER
  // or BIGINT, and BIGINT over it would lose the two decimals. NUMERIC(18,2) keeps the scale in a
  // wider storage and so gives 1.
  EXPECT_EQ(TFldData::CheckConversion(*column, *field(integer)), -1);
  EXPECT_EQ(TFldData::CheckConversion(*column, *field(bigint)), -1);
  EXPECT_EQ(TFldData::CheckConversion(*field(bigint), *column), -1);
  EXPECT_EQ(TFldData::CheckConversion(*field({dtNumeric, dtBigint, 18, 2}), *column), 1);
}

}  // namespace
}  // namespace quaver
