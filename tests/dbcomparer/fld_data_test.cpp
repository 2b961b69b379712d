/*
 * Checks the SQL that field objects write about themselves: the type alone, the full definition,
 * and the ALTER TABLE statements that add or drop a column. The first fixture compares texts from
 * a small in-memory model, and a separate test compares two models and then drops a column to see
 * what has to go before it. The last fixture runs the generated statements on a Firebird engine
 * and reads the system tables and an inserted row back. The server options belong to the whole
 * model, so a test that changes the dialect or character set affects the assertions after it.
 */
#include "DBComparer/fld_data.h"

#include <gtest/gtest.h>

#include "DBComparer/comparer.h"
#include "DBComparer/sql_exec.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

class FieldTexts : public ::testing::Test {
 protected:
  // The members declared below are initialised before this body runs, so Model and Objs can be
  // used here. D_AMOUNT has a default of its own, which lets the cases set a column's default
  // against its domain's.
  FieldTexts() {
    Objs.IBServerOptions().SetDBCharSet("UTF8");
    Objs.IBServerOptions().IBCompareOptions().FldCharsetCompare = true;
    TDmnData& domain = Model.Add<TDmnData>("D_AMOUNT");
    domain.Field->DataType = 42;
    domain.Field->Precision = 9;
    domain.Field->Scale = 2;
    domain.Field->DefaultSource = "0";
    Model.Add<TDmnData>("D_TEXT").Field->DataType = 13;
  }
  // A column of table T set up by setup.
  template <class Setup>
  TFldData& Column(Setup setup) {
    // The count is read before the column is added, giving C0, C1 and so on, so repeated calls
    // never reuse a name.
    TFldData& column = Model.Column(Table, "C" + std::to_string(Table.Columns.Count()));
    setup(column);
    return column;
  }
  // These four must keep this order, because members are initialised as declared: Model is built
  // on Structure, and Table is added through Model.
  TDBStructure Structure;
  test::ModelBuilder Model{Structure};
  TObjs& Objs = Structure.Objs();
  TTblData& Table = Model.Add<TTblData>("T");
};

TEST_F(FieldTexts, DataTypeTexts) {
  struct Case {
    std::function<void(TFldData&)> Setup;
    const char* Text;
  };
  // A CHAR length of 1 is left out, being the SQL default, and so is a VARCHAR length of 0.
  // Segment lengths 80 and 0 are not written, while 100 is. A computed body or a parameter number
  // replaces the type altogether, so an integer with ParameterNumber 2 gives just PARAMETER 2.
  const Case cases[] = {
      {[](TFldData& f) { f.DataType = 14; f.Size = 1; }, "CHAR"},
      {[](TFldData& f) { f.DataType = 14; f.Size = 2; }, "CHAR(2)"},
      {[](TFldData& f) { f.DataType = 13; f.Size = 0; }, "VARCHAR"},
      {[](TFldData& f) { f.DataType = 13; f.Size = 40; }, "VARCHAR(40)"},
      {[](TFldData& f) { f.DataType = 42; f.Precision = 15; f.Scale = 2; }, "NUMERIC(15,2)"},
      {[](TFldData& f) { f.DataType = 43; f.Precision = 9; }, "DECIMAL(9)"},
      {[](TFldData& f) { f.DataType = 37; f.SubType = 1; f.SegmentLength = 100; }, "BLOB SUB_TYPE 1 SEGMENT SIZE 100"},
      {[](TFldData& f) { f.DataType = 37; f.SegmentLength = 80; }, "BLOB"},
      {[](TFldData& f) { f.DataType = 37; f.SegmentLength = 0; }, "BLOB"},
      {[](TFldData& f) { f.DataType = 1; f.Dimensions = {{1, 10}, {0, 5}}; }, "INTEGER [1:10, 0:5]"},
      {[](TFldData& f) { f.DataType = 4; }, "DOUBLE PRECISION"},
      {[](TFldData& f) { f.DataType = 93; }, "BOOLEAN"},
      {[](TFldData& f) { f.DataType = 94; f.DomainName = "d_text"; }, "\"d_text\""},
      {[](TFldData& f) { f.DataType = 94; f.DomainName = "D_TEXT"; f.TypeOf = true; }, "TYPE OF D_TEXT"},
      {[](TFldData& f) { f.DataType = 1; f.Body = "(A + B)"; }, "COMPUTED BY (A + B)"},
      {[](TFldData& f) { f.DataType = 1; f.ParameterNumber = 2; }, "PARAMETER 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Column(c.Setup).GetDataTypeText(), c.Text) << c.Text;

  // Both columns exist before the dialect changes, so the option has to be looked up when the text
  // is asked for, not when the field is made.
  TFldData& stamp = Column([](TFldData& f) { f.DataType = 19; });
  TFldData& time = Column([](TFldData& f) { f.DataType = 18; });
  Objs.IBServerOptions().SQLDialect = 1;
  EXPECT_EQ(stamp.GetDataTypeText(), "DATE");
  EXPECT_EQ(time.GetDataTypeText(), "DATE");

  TUdfData& function = Model.Add<TUdfData>("F");
  TFldData argument(&Objs);
  argument.Owner = &function;
  argument.DataType = 37;
  argument.SegmentLength = 100;
  EXPECT_EQ(argument.GetDataTypeText(), "BLOB");
}

TEST_F(FieldTexts, Definitions) {
  struct Case {
    std::function<void(TFldData&)> Setup;
    const char* Text;
  };
  // A source ending in a line comment gets a line break, or the comment would swallow the next
  // clause: "0 -- zero" is closed before NOT NULL. Text in double quotes is rewritten in single
  // quotes with inner ones doubled, so "it's" becomes 'it''s'. The database's own UTF8 is left out
  // of a plain CHAR(3) but written once a collation is named.
  const Case cases[] = {
      // A default of its own, also one equal to its domain's, with the word it was read with.
      {[](TFldData& f) { f.DataType = 94; f.DomainName = "D_AMOUNT"; f.DefaultSource = "0"; }, "D_AMOUNT DEFAULT 0"},
      {[](TFldData& f) { f.DataType = 94; f.DomainName = "D_AMOUNT"; f.DefaultSource = "0"; f.DefaultWord = "default "; },
       "D_AMOUNT default 0"},
      {[](TFldData& f) { f.DataType = 1; f.DefaultSource = "1"; f.DefaultWord = "DEFAULT\n  "; }, "INTEGER DEFAULT\n  1"},
      // Only a parameter's default follows "=".
      {[](TFldData& f) { f.DataType = 1; f.DefaultSource = "1"; f.DefaultWord = "= "; }, "INTEGER DEFAULT 1"},
      {[](TFldData& f) { f.DataType = 1; f.DefaultWord = "default "; }, "INTEGER"},
      {[](TFldData& f) { f.DataType = 94; f.DomainName = "D_AMOUNT"; f.DefaultSource = "0"; f.TypeOf = true; },
       "TYPE OF D_AMOUNT DEFAULT 0"},
      {[](TFldData& f) { f.DataType = 94; f.DomainName = "D_AMOUNT"; f.DefaultSource = "1"; }, "D_AMOUNT DEFAULT 1"},
      {[](TFldData& f) { f.DataType = 94; f.DomainName = "D_AMOUNT"; f.TypeOf = true; }, "TYPE OF D_AMOUNT"},
      {[](TFldData& f) { f.DataType = 13; f.Size = 5; f.DefaultSource = "\"abc\""; }, "VARCHAR(5) DEFAULT 'abc'"},
      {[](TFldData& f) { f.DataType = 13; f.Size = 5; f.DefaultSource = "\"it's\""; }, "VARCHAR(5) DEFAULT 'it''s'"},
      {[](TFldData& f) { f.DataType = 1; f.Nullable = false; f.CheckSource = " (VALUE > 0)"; },
       "INTEGER NOT NULL CHECK (VALUE > 0)"},
      {[](TFldData& f) { f.DataType = 1; f.CheckSource = "\n  (VALUE > 0)"; }, "INTEGER CHECK\n  (VALUE > 0)"},
      {[](TFldData& f) { f.DataType = 1; f.Nullable = false; f.DefaultSource = "0 -- zero"; },
       "INTEGER DEFAULT 0 -- zero\r\n NOT NULL"},
      {[](TFldData& f) { f.DataType = 1; f.CheckSource = "(VALUE > 0) -- positive"; },
       "INTEGER CHECK(VALUE > 0) -- positive\r\n"},
      {[](TFldData& f) { f.Body = "(A || B) -- joined"; }, "COMPUTED BY (A || B) -- joined\r\n"},
      {[](TFldData& f) { f.DataType = 13; f.Size = 10; f.Body = "(CODE)"; },
       "VARCHAR(10) CHARACTER SET UTF8 COMPUTED BY (CODE)"},
      {[](TFldData& f) { f.DataType = 13; f.Size = 10; f.Body = "(CODE)"; f.Collation = "UNICODE_CI"; },
       "COMPUTED BY (CODE)"},
      {[](TFldData& f) { f.DataType = 14; f.Size = 3; f.CharSet = "WIN1252"; }, "CHAR(3) CHARACTER SET WIN1252"},
      {[](TFldData& f) { f.DataType = 14; f.Size = 3; f.CharSet = "UTF8"; }, "CHAR(3)"},
      {[](TFldData& f) { f.DataType = 14; f.Size = 3; f.CharSet = "UTF8"; f.Collation = "UNICODE_CI"; },
       "CHAR(3) CHARACTER SET UTF8 COLLATE UNICODE_CI"},
      {[](TFldData& f) { f.DataType = 1; f.Identity = true; f.Nullable = false; },
       "INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL"},
      {[](TFldData& f) { f.DataType = 2; f.Identity = true; f.IdentityStart = 100; },
       "BIGINT GENERATED BY DEFAULT AS IDENTITY (START WITH 100)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Column(c.Setup).GetDefinition(), c.Text) << c.Text;

  // With the character set comparison off, neither set nor collation is written, though both are
  // filled in.
  TFldData& column = Column([](TFldData& f) { f.DataType = 14; f.Size = 3; f.CharSet = "WIN1252"; f.Collation = "PXW_CSY"; });
  Objs.IBServerOptions().IBCompareOptions().FldCharsetCompare = false;
  EXPECT_EQ(column.GetDefinition(), "CHAR(3)");
  EXPECT_EQ(column.GetUpdateCreateText(), "ALTER TABLE T ADD " + column.Name + " CHAR(3)");
  EXPECT_EQ(column.GetDropText(), "ALTER TABLE T DROP " + column.Name);

  TPrcData& procedure = Model.Add<TPrcData>("P");
  // For a procedure's input, "=" introduces the default when no word was read, whereas a column
  // always falls back to DEFAULT there. A word that was read is repeated exactly, so "=" without a
  // space gives "A INTEGER =5".
  TFldData& param = Model.Input(procedure, "A");
  param.DataType = 1;
  param.DefaultSource = "5";
  EXPECT_EQ(param.GetCreateText(), "A INTEGER = 5");
  for (const char* word : {"=", "default ", "DEFAULT "}) {
    param.DefaultWord = word;
    EXPECT_EQ(param.GetCreateText(), "A INTEGER " + std::string(word) + "5");
  }
  TFldData& result = Model.Output(procedure, "R");
  result.DataType = 1;
  result.ParameterNumber = 2;
  result.Nullable = false;
  EXPECT_EQ(result.GetDefinition(), "PARAMETER 2");
}

// What was read is reduced to what has to be written: a set or collation the field would get
// anyway is stored as empty, which keeps needless clauses out of the definition.
TEST_F(FieldTexts, CharacterSetsAndCollationsAsRead) {
  TFldData& plain = Column([](TFldData& f) { f.DataType = 13; f.Size = 9; });
  plain.SetCharSetCollation(4, "UTF8", "UTF8", 0);
  EXPECT_EQ(plain.CharSet, "");  // the database's set
  EXPECT_EQ(plain.Collation, "");  // the set's default collation
  plain.SetCharSetCollation(53, "WIN1252", "PXW_INTL", 3);
  EXPECT_EQ(plain.CharSet, "WIN1252");
  EXPECT_EQ(plain.Collation, "PXW_INTL");
  TFldData& number = Column([](TFldData& f) { f.DataType = 1; });
  number.SetCharSetCollation(53, "WIN1252", "PXW_INTL", 3);
  EXPECT_EQ(number.Collation, "");
  Objs.FindDomain("D_TEXT");
  static_cast<TDmnData*>(Objs.FindDomain("D_TEXT"))->Field->Collation = "UNICODE_CI";
  // The domain names no set, so the effective one is the database's UTF8. The collation is
  // measured against the domain's: UNICODE_CI matches and is dropped, UNICODE differs and is kept.
  TFldData& typed = Column([](TFldData& f) { f.DataType = 94; f.DomainName = "D_TEXT"; });
  EXPECT_TRUE(typed.HasCharSet());
  EXPECT_EQ(typed.GetEffectiveCharSet(), "UTF8");
  typed.SetCharSetCollation(4, "UTF8", "UNICODE_CI", 1);
  EXPECT_EQ(typed.Collation, "");  // the domain's own
  typed.SetCharSetCollation(4, "UTF8", "UNICODE", 2);
  EXPECT_EQ(typed.Collation, "UNICODE");
  Objs.IBServerOptions().SetDBCharSet("");
  TFldData& none = Column([](TFldData& f) { f.DataType = 14; f.Size = 1; });
  none.SetCharSetCollation(0, "NONE", "NONE", 0);
  EXPECT_EQ(none.CharSet, "");
  EXPECT_EQ(none.IBFieldTypeToDataType(23), 93);
  EXPECT_EQ(none.IBFieldTypeToDataType(35), 19);
  Objs.IBServerOptions().SQLDialect = 1;
  EXPECT_EQ(none.IBFieldTypeToDataType(35), 17);
  EXPECT_EQ(none.IBFieldTypeToDataType(99), 0);
}

TEST_F(FieldTexts, AssignCopiesTheTypeButNotTheOwner) {
  TFldData& source = Column([](TFldData& f) {
    f.DataType = 42; f.Precision = 12; f.Scale = 2; f.DefaultSource = "\"x\""; f.Nullable = false;
    f.Dimensions = {{1, 2}};
  });
  TFldData copy(&Objs);
  // Assign turns the default's double quotes into single ones. The array bounds stay behind, so
  // the type text has no [1:2] and DimensionsDiffer reports a difference from the source.
  copy.Assign(source);
  EXPECT_EQ(copy.GetDataTypeText(), "NUMERIC(12,2)");
  EXPECT_EQ(copy.DefaultSource, "'x'");
  EXPECT_FALSE(copy.Nullable);
  EXPECT_EQ(copy.Owner, nullptr);
  EXPECT_TRUE(copy.DimensionsDiffer(source));
}

// Dropping a column clears what uses it first.
TEST(FieldDrop, ComputedColumnsIndicesAndViewsGoFirst) {
  test::Comparison comparison;
  TDBStructure& target = comparison.Target;
  test::ModelBuilder& model = comparison.TargetModel;
  TIBSQLExec& exec = comparison.Exec;
  TTblData& table = model.Add<TTblData>("T");
  TFldData& used = model.Column(table, "C1");
  used.DataType = 1;
  TFldData& computed = model.Column(table, "C2");
  computed.Body = "(C1 * 2)";
  TIdxData& index = model.Add<TIdxData>("IX");
  comparison.MasterModel.Add<TIdxData>("IX");  // paired: only the column's drop takes it
  TViwData& view = model.Add<TViwData>("V");
  // The user comes first and what it uses second. V is linked to the table and not to a column,
  // yet it still goes before the first column is dropped.
  target.Objs().AddDepend(&computed, &used, "", 0, 0);
  target.Objs().AddDepend(&index, &used, "", 0, 0);
  target.Objs().AddDepend(&view, &table, "", 0, 0);
  target.Objs().IBServerOptions().SQLDialect = 1;
  comparison.Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
  comparison.Comparer.CompareObjects.Exclude(coTable);  // the table itself stays
  comparison.Comparer.CompareObjects.Exclude(coView);  // and so does the view, until the column goes
  // The statements from this comparison are cleared below, so the list checked holds just what
  // AddDropStatements adds.
  comparison.Comparer.Compare();
  exec.Clear();
  used.AddDropStatements();
  // Keeping one line per statement means that a statement opening with a comment, such as the one
  // for IX, shows the comment and not the SQL below it.
  std::vector<std::string> firstLines;
  for (int i = 0; i < exec.GetStatementCount(); ++i) firstLines.push_back(exec.GetStatement(i)->Lines[0]);
  // The view on the table goes with the first column dropped.
  EXPECT_EQ(firstLines, (std::vector<std::string>{"/* Drop T(C2) for drop T(C1) */", "DROP VIEW V",
                                                  "ALTER TABLE T DROP C2", "RECONNECT",
                                                  "/* Drop: IX (TIdxData) */", "ALTER TABLE T DROP C1"}));
  EXPECT_TRUE(table.PositionsChanged);
  EXPECT_FALSE(used.Processed);
}

class FieldsOnEngine : public test::FbFixture {};

// The engine takes the definitions the model writes, and reads back the
// types and attributes they name.
TEST_F(FieldsOnEngine, DefinitionsCreateTheColumnsTheyDescribe) {
  ExecSQL("CREATE DOMAIN D_AMOUNT AS NUMERIC(9,2) DEFAULT 0");
  TDBStructure structure;
  test::ModelBuilder model(structure);
  TObjs& objs = structure.Objs();
  objs.IBServerOptions().SetDBCharSet("UTF8");
  objs.IBServerOptions().IBCompareOptions().FldCharsetCompare = true;
  TDmnData& domain = model.Add<TDmnData>("D_AMOUNT");
  domain.Field->DataType = 42;
  domain.Field->DefaultSource = "0";
  TTblData& table = model.Add<TTblData>("Orders");
  // The order matters, as TWICE can be added only once ID exists. ZERO has a line comment before
  // NOT NULL: without a break after it, the engine would read NOT NULL as comment and accept the
  // column as nullable.
  const struct {
    const char* Name;
    std::function<void(TFldData&)> Setup;
  } columns[] = {
      {"ID", [](TFldData& f) { f.DataType = 1; f.Identity = true; f.IdentityStart = 10; f.Nullable = false; }},
      {"Name", [](TFldData& f) { f.DataType = 13; f.Size = 20; f.CharSet = "WIN1252"; f.Collation = "PXW_INTL"; }},
      {"AMOUNT", [](TFldData& f) { f.DataType = 94; f.DomainName = "D_AMOUNT"; f.DefaultSource = "\"1.5\""; }},
      {"NOTE", [](TFldData& f) { f.DataType = 37; f.SubType = 1; f.SegmentLength = 100; }},
      {"FLAGS", [](TFldData& f) { f.DataType = 50; f.Dimensions = {{1, 4}}; }},
      {"DONE", [](TFldData& f) { f.DataType = 93; f.DefaultSource = "FALSE"; f.Nullable = false; }},
      {"TWICE", [](TFldData& f) { f.Body = "(ID * 2) -- doubled"; }},
      {"ZERO", [](TFldData& f) { f.DataType = 1; f.DefaultSource = "0 -- zero"; f.Nullable = false; }},
  };
  // A table needs at least one column, so X is there until the modelled ones are added. The quotes
  // keep the name's mixed case.
  ExecSQL("CREATE TABLE \"Orders\" (X INTEGER)");
  for (const auto& c : columns) {
    TFldData& column = model.Column(table, c.Name);
    c.Setup(column);
    ExecSQL(column.GetUpdateCreateText());
  }
  EXPECT_EQ(QueryValue("SELECT RDB$IDENTITY_TYPE FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'ID'"), "1");
  // Collation numbers repeat between character sets, so the join needs the set's number from
  // RDB$FIELDS as well as the column's collation number.
  EXPECT_EQ(QueryValue("SELECT TRIM(C.RDB$COLLATION_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                       "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE JOIN RDB$COLLATIONS C ON C.RDB$CHARACTER_SET_ID = "
                       "F.RDB$CHARACTER_SET_ID AND C.RDB$COLLATION_ID = RF.RDB$COLLATION_ID WHERE "
                       "RF.RDB$FIELD_NAME = 'Name'"),
            "PXW_INTL");
  // Had the definition spelled out the type instead of naming the domain, the source would be a
  // domain generated by the engine.
  EXPECT_EQ(QueryValue("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'AMOUNT'"),
            "D_AMOUNT");
  EXPECT_EQ(QueryValue("SELECT F.RDB$SEGMENT_LENGTH FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                       "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$FIELD_NAME = 'NOTE'"),
            "100");
  EXPECT_EQ(QueryValue("SELECT F.RDB$DIMENSIONS FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                       "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$FIELD_NAME = 'FLAGS'"),
            "1");
  // X alone is given, so the other values come from the definitions. TWICE is 11 * 2 = 22, and
  // AMOUNT shows its own default 1.5 at the domain's two decimals, not the domain's 0.
  ExecSQL("INSERT INTO \"Orders\" (X) VALUES (1)");
  EXPECT_EQ(QueryValue("SELECT ID || ' ' || AMOUNT || ' ' || DONE || ' ' || TWICE || ' ' || ZERO FROM \"Orders\""),
            "11 1.50 FALSE 22 0");  // Firebird 3 counts on from the start value
  // TWICE can go because nothing uses it. X and the eight added columns make nine, so eight
  // remain.
  ExecSQL(table.Columns.Find("TWICE")->GetDropText());
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'Orders'"), "8");
}

}  // namespace
}  // namespace quaver
