// The DDL texts of the model's objects and the identifier rule.
#include <gtest/gtest.h>

#include "CASE/case_editor.h"
#include "CASE/case_table.h"
#include "CASE/document.h"

namespace quaver::test {
namespace {

// The second column is the upper-case option. Without it a mixed-case name is quoted to keep its
// case; with it a plain name is folded and stays bare, so Customer gives CUSTOMER. Reserved words
// and names with characters such as \xe9 are quoted with their case unchanged even under the
// option: position gives "position", not "POSITION". A quote inside a name is doubled, and an
// empty name gives empty text rather than a pair of quotes.
TEST(ModelDDL, IdentifierRule) {
  struct Case {
    const char* name;
    bool upper;
    const char* text;
  } cases[] = {
      {"CUSTOMER_2$", false, "CUSTOMER_2$"}, {"Customer", false, "\"Customer\""}, {"MY NAME", false, "\"MY NAME\""},
      {"Customer", true, "CUSTOMER"},       {"type", true, "\"type\""},           {"Index", false, "\"Index\""},
      {"VALUE", true, "\"VALUE\""},         {"Caf\xe9", true, "\"Caf\xe9\""},     {"A\"B", false, "\"A\"\"B\""},
      {"1ST", false, "1ST"},                {"", true, ""},                       {"_X", false, "_X"},
      // Firebird 3 refuses its reserved words unquoted, in any case.
      {"ORDER", false, "\"ORDER\""},       {"User", true, "\"User\""},         {"position", true, "\"position\""},
      {"DATE", true, "\"DATE\""},          {"OFFSET", false, "\"OFFSET\""},     {"RDB$RECORD_VERSION", true, "\"RDB$RECORD_VERSION\""},
      {"ORDERS", true, "ORDERS"},           {"NAME", false, "NAME"},             {"KEY", false, "KEY"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatModelIdentifier(c.name, c.upper), c.text) << c.name << " " << c.upper;
}

// Sizes are in bytes for the numeric codes: for code 11, size 8 gives 15 digits and size 4 gives
// 9, while size 2 has no text at all. Scale is stored negative and printed positive, so 11 with
// size 8 and scale -2 is NUMERIC(15,2). The row with a precision of 18 prints that value instead.
// A BLOB of size 0 leaves out its SEGMENT SIZE, and codes without a type, here 0, 13 and 99, give
// UNKNOWN.
TEST(ModelDDL, TypeTexts) {
  struct Case {
    int32_t type, size, subType, scale, precision;
    const char* text;
  } cases[] = {
      {1, 2, 0, 0, 0, "SMALLINT"},           {2, 4, 0, 0, 0, "INTEGER"},
      {3, 4, 0, 0, 0, "FLOAT"},              {4, 4, 0, 0, 0, "DATE"},
      {5, 4, 0, 0, 0, "TIME"},               {6, 12, 0, 0, 0, "CHAR(12)"},
      {7, 8, 0, 0, 0, "DOUBLE PRECISION"},   {8, 8, 0, 0, 0, "TIMESTAMP"},
      {9, 80, 0, 0, 0, "VARCHAR(80)"},       {10, 0, 1, 0, 0, "BLOB SUB_TYPE 1"},
      {10, 80, 1, 0, 0, "BLOB SUB_TYPE 1 SEGMENT SIZE 80"},
      {11, 8, 0, -2, 0, "NUMERIC(15,2)"},    {11, 4, 0, -3, 0, "NUMERIC(9,3)"},
      {11, 2, 0, -2, 0, ""},                 {12, 8, 0, -2, 18, "DECIMAL(18,2)"},
      {14, 8, 0, 0, 0, "BIGINT"},            {15, 1, 0, 0, 0, "BOOLEAN"},
      {16, 8, 0, -4, 0, "__MONEY(-4)"},      {17, 8, 0, -2, 0, "__NMONEY(-2)"},
      {0, 0, 0, 0, 0, "UNKNOWN"},            {13, 0, 0, 0, 0, "UNKNOWN"},
      {99, 0, 0, 0, 0, "UNKNOWN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModelTypeText(c.type, c.size, c.subType, c.scale, c.precision), c.text) << c.type << "/" << c.size;
}

// Sets name, type and size and leaves the rest at the defaults of TCField. Table tests assign the
// result over the element that Fields.Add() returned, so the list keeps its own object and a
// pointer taken from Add() stays valid.
TCField Field(const std::string& name, int32_t type, int32_t size) {
  TCField f;
  f.Name = name;
  f.FieldType = type;
  f.Size = size;
  return f;
}

TEST(ModelDDL, FieldTexts) {
  // The clauses come in a fixed order, DEFAULT, NOT NULL, CHECK, whatever the order of assignment.
  // Check holds the bare condition; the text adds the parentheses.
  TCField plain = Field("ID", 2, 4);
  plain.NotNull = true;
  plain.DefaultValue = "0";
  plain.Check = "ID > 0";
  EXPECT_EQ(plain.GetDDLText(), "ID INTEGER DEFAULT 0 NOT NULL CHECK (ID > 0)");
  TCField text = Field("NAME", 9, 40);
  text.CharacterSet = "UTF8";
  text.Collate = "UNICODE";
  EXPECT_EQ(text.GetDDLText(), "NAME VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE");
  // A domain stands in for the whole type: neither VARCHAR(40) nor the character set is written,
  // although both are set.
  TCField typed = Field("CODE", 9, 40);
  typed.Domain = "dCode";
  typed.CharacterSet = "UTF8";
  EXPECT_EQ(typed.GetDDLText(), "CODE \"dCode\"");
  // The domain as its CREATE DOMAIN names it under the same option.
  typed.UpperCaseNames = true;
  EXPECT_EQ(typed.GetDDLText(), "CODE DCODE");
  // A reserved word as domain name keeps its quotes and its case, even with UpperCaseNames still
  // on from the step before.
  typed.Domain = "Value";
  EXPECT_EQ(typed.GetDDLText(), "CODE \"Value\"");
  // A computed field drops its type and its NOT NULL; just the name and the expression remain.
  TCField computed = Field("TOTAL", 7, 8);
  computed.ComputedBy = "A + B";
  computed.NotNull = true;
  EXPECT_EQ(computed.GetDDLText(), "TOTAL COMPUTED BY (A + B)");
}

// Unlike a field, a domain puts each clause after the type on its own CRLF line, with COLLATE
// last. DefaultValue holds SQL text, so '' is written as it stands, while Check is trimmed before
// its parentheses go round it.
TEST(ModelDDL, DomainTexts) {
  TCDomain d;
  d.Name = "DNAME";
  d.FieldType = 9;
  d.Size = 20;
  d.CharacterSet = "WIN1252";
  d.DefaultValue = "''";
  d.NotNull = true;
  d.Check = "  VALUE <> ''  ";
  d.Collate = "PXW_INTL";
  EXPECT_EQ(d.GetDDLText(),
            "CREATE DOMAIN DNAME AS \r\nVARCHAR(20) CHARACTER SET WIN1252\r\nDEFAULT ''\r\nNOT NULL\r\n"
            "CHECK (VALUE <> '')\r\nCOLLATE PXW_INTL");
  // The match with NONE is exact in case: NONE suppresses the clause, and none is written like the
  // name of a collation.
  d.Collate = "NONE";
  EXPECT_EQ(d.GetDDLText().find("COLLATE"), std::string::npos);
  d.Collate = "none";
  EXPECT_NE(d.GetDDLText().find("\r\nCOLLATE none"), std::string::npos);
  // Type 10 is the BLOB, which gets no COLLATE clause even with a collation set.
  d.FieldType = 10;
  d.Collate = "PXW_INTL";
  EXPECT_EQ(d.GetDDLText().find("COLLATE"), std::string::npos);
}

// Types 0, 1 and 2 are primary, foreign and unique. A name like INTEG_12, the form Firebird gives
// to unnamed constraints, is left out so that the server can choose its own; the match is
// case-sensitive, so integ_12 is kept and quoted. A blank name is left out too. Rules 1, 2 and 3
// are CASCADE, SET NULL and SET DEFAULT, 0 writes nothing, and ON DELETE comes before ON UPDATE.
// An unknown type leaves the name part with its trailing blank.
TEST(ModelDDL, KeyTexts) {
  struct Case {
    const char* name;
    uint8_t type, deleteRule, updateRule;
    const char* text;
  } cases[] = {
      {"PK_T", 0, 0, 0, "CONSTRAINT PK_T PRIMARY KEY (A, \"b\")"},
      {"INTEG_12", 0, 0, 0, "PRIMARY KEY (A, \"b\")"},
      {"integ_12", 2, 0, 0, "CONSTRAINT \"integ_12\" UNIQUE (A, \"b\")"},
      {" ", 2, 0, 0, "UNIQUE (A, \"b\")"},
      {"FK", 1, 0, 1, "CONSTRAINT FK FOREIGN KEY (A, \"b\") REFERENCES \"Master\" (ID) ON UPDATE CASCADE"},
      {"FK", 1, 2, 3, "CONSTRAINT FK FOREIGN KEY (A, \"b\") REFERENCES \"Master\" (ID) ON DELETE SET NULL ON UPDATE SET DEFAULT"},
      {"FK", 1, 3, 0, "CONSTRAINT FK FOREIGN KEY (A, \"b\") REFERENCES \"Master\" (ID) ON DELETE SET DEFAULT"},
      {"K", 7, 0, 0, "CONSTRAINT K "},
  };
  for (const Case& c : cases) {
    TCKey key;
    key.Name = c.name;
    key.KeyType = c.type;
    key.DeleteRule = c.deleteRule;
    key.UpdateRule = c.updateRule;
    key.Columns.Add("A");
    key.Columns.Add("b");
    // The reference is filled in for every row, so the primary and unique rows also show that it
    // is written for foreign keys alone.
    key.RefTable = "Master";
    key.RefColumns.Add("ID");
    EXPECT_EQ(key.GetConstraintText(), c.text) << c.name << " " << int(c.type);
  }
}

// A body that already starts with AS, in any case and after leading blanks, is appended untouched;
// otherwise a line with AS goes before it.
TEST(ModelDDL, TriggerCheckAndExceptionTexts) {
  TCTrigger t;
  t.Name = "BI_T";
  t.TableName = "T";
  t.Active = true;
  t.TriggerType = 17;
  t.Position = 3;
  t.Body = "  as begin end";
  EXPECT_EQ(t.GetDDLText(), "CREATE TRIGGER BI_T FOR T\r\nACTIVE AFTER INSERT OR UPDATE POSITION 3\r\n  as begin end");
  t.Body = "BEGIN END";
  t.Active = false;
  // Code 6 has no event text here, so the blanks on either side of it meet and INACTIVE is
  // followed by two.
  t.TriggerType = 6;
  EXPECT_EQ(t.GetDDLText(), "CREATE TRIGGER BI_T FOR T\r\nINACTIVE  POSITION 3\r\nAS\r\nBEGIN END");
  TCCheck check;
  check.Name = "ck lower";
  check.Condition = "X > 0";
  EXPECT_EQ(check.GetConstraintText(), "CONSTRAINT \"ck lower\" CHECK (X > 0)");
  check.Name = "ck_upper";
  check.UpperCaseNames = true;
  EXPECT_EQ(check.GetConstraintText(), "CONSTRAINT CK_UPPER CHECK (X > 0)");
  // Quotes inside the message are doubled. The three at the end of the expected text are the
  // doubled quote after bad and the closing one.
  TCException e;
  e.Name = "E_BAD";
  e.Message = "It's 'bad'";
  EXPECT_EQ(e.GetDDLText(), "CREATE EXCEPTION E_BAD 'It''s ''bad'''");
}

// GoogleTest builds a new fixture for each test, so each starts with its own editor and document
// and no table carries over.
class TableDDL : public testing::Test {
 protected:
  // The table is handed to the document's list and must not be deleted by the test; the reference
  // is good while it stays there.
  TCaseTable& NewTable(const std::string& name) {
    auto* table = new TCaseTable(editor.Document->Objects.get(), name, DocRect(0, 0, 1, 1));
    editor.Document->Objects->AddLast(table);
    return *table;
  }
  // Fills the reference for every key type, though only foreign keys print it. The key belongs to
  // the table; the returned pointer is for later changes, such as switching Generate off.
  TCKey* AddKey(TCaseTable& t, const std::string& name, uint8_t type) {
    TCKey* key = t.Keys.Add();
    key->Name = name;
    key->KeyType = type;
    key->Columns.Add("ID");
    key->RefTable = "M";
    key->RefColumns.Add("ID");
    return key;
  }
  TCaseEditor editor;
};

TEST_F(TableDDL, CreateText) {
  TCaseTable& t = NewTable("Orders");
  EXPECT_EQ(t.GetCreateText(), "CREATE TABLE \"Orders\" (\r\n);");
  *t.Fields.Add() = Field("ID", 2, 4);
  *t.Fields.Add() = Field("NAME", 9, 20);
  TCField* hidden = t.Fields.Add();
  *hidden = Field("HIDDEN", 2, 4);
  // A field that is not generated must not leave a comma behind: NAME is the last one written, so
  // it is followed directly by the closing parenthesis.
  hidden->Generate = false;
  t.SetUpperCaseNames(true);
  EXPECT_EQ(t.GetCreateText(), "CREATE TABLE ORDERS (\r\n    ID INTEGER,\r\n    NAME VARCHAR(20));");
}

// Of two primary keys only the first is written, as a table can have one. FK3 is left out by its
// Generate flag. Foreign key statements have a CRLF between them and none at the end, whereas the
// checks text ends with one.
TEST_F(TableDDL, KeyAndCheckStatements) {
  TCaseTable& t = NewTable("T");
  AddKey(t, "PK1", ktPrimary);
  AddKey(t, "PK2", ktPrimary);
  AddKey(t, "FK1", ktForeign);
  AddKey(t, "FK2", ktForeign);
  AddKey(t, "FK3", ktForeign)->Generate = false;
  TCCheck* check = t.Checks.Add();
  check->Name = "CK";
  check->Condition = "ID > 0";
  EXPECT_EQ(t.GetPrimaryKeyText(), "ALTER TABLE T ADD CONSTRAINT PK1 PRIMARY KEY (ID);");
  EXPECT_EQ(t.GetForeignKeysText(),
            "ALTER TABLE T ADD CONSTRAINT FK1 FOREIGN KEY (ID) REFERENCES M (ID);\r\n"
            "ALTER TABLE T ADD CONSTRAINT FK2 FOREIGN KEY (ID) REFERENCES M (ID);");
  EXPECT_EQ(t.GetUniqueKeysText(), "");
  EXPECT_EQ(t.GetChecksText(), "ALTER TABLE T ADD CONSTRAINT CK CHECK (ID > 0);\r\n");
  std::vector<std::string> seen;
  // The callback gets each statement by reference, and what it leaves there is what the table
  // returns. One call is expected because PK2 is passed over before it reaches the callback.
  t.OnFormatStatement = [&](TCaseTable*, std::string& statement) {
    seen.push_back(statement);
    statement = "-- " + statement;
  };
  EXPECT_EQ(t.GetPrimaryKeyText(), "-- ALTER TABLE T ADD CONSTRAINT PK1 PRIMARY KEY (ID);");
  EXPECT_EQ(seen.size(), 1u);
}

// The upper-case option folds the table t and the column name, but the index name keeps its case
// and therefore its quotes. The third index, not generated, leaves no empty line.
TEST_F(TableDDL, IndexStatements) {
  TCaseTable& t = NewTable("t");
  t.SetUpperCaseNames(true);
  TCIndex* lower = t.Indexes.Add();
  lower->Name = "ix_name";
  lower->Unique = true;
  lower->Descending = true;
  lower->Columns.Add("name");
  lower->Columns.Add("ID");
  TCIndex* computed = t.Indexes.Add();
  computed->Name = "IX_UP";
  computed->ComputedBy = "(UPPER(NAME))";
  t.Indexes.Add()->Generate = false;
  EXPECT_EQ(t.GetIndexesText(),
            "CREATE UNIQUE DESCENDING INDEX \"ix_name\" ON T (NAME, ID);\r\n"
            "CREATE INDEX IX_UP ON T COMPUTED BY (UPPER(NAME));");
  // The server wants the expression in one pair of parentheses.
  const std::pair<const char*, const char*> expressions[] = {
      {"UPPER(NAME)", "(UPPER(NAME))"}, {"(A) || (B)", "((A) || (B))"}, {"((A) || (B))", "((A) || (B))"}};
  // Looking at the first and last character is not enough: (A) || (B) begins and ends with
  // parentheses that do not match each other, so it needs a further pair, while ((A) || (B)) is
  // enclosed already and stays as it is.
  for (const auto& [stored, written] : expressions) {
    computed->ComputedBy = stored;
    EXPECT_NE(t.GetIndexesText().find(std::string("COMPUTED BY ") + written + ";"), std::string::npos) << stored;
  }
}

// A field without an expression gets no statement, and an expression of blanks counts as none.
TEST_F(TableDDL, ComputedFieldStatements) {
  TCaseTable& t = NewTable("T");
  *t.Fields.Add() = Field("A", 2, 4);
  TCField* total = t.Fields.Add();
  *total = Field("TOTAL", 2, 4);
  total->ComputedBy = "A * 2";
  TCField* blank = t.Fields.Add();
  *blank = Field("B", 2, 4);
  blank->ComputedBy = "   ";
  EXPECT_EQ(t.GetComputedFieldsText(), "ALTER TABLE T ADD TOTAL COMPUTED BY (A * 2);");
}

// Property names match in any case. FormattedName gives the name as DDL writes it, Name the raw
// one. A name that the object does not offer reads as null instead of failing, even Size on a
// field whose Size is 4.
TEST_F(TableDDL, PropertiesForBlockCode) {
  TCaseTable& t = NewTable("Orders");
  t.Description = "all orders";
  EXPECT_EQ(t.GetPropValue("formattedname").AsString(), "\"Orders\"");
  EXPECT_EQ(t.GetPropValue("NAME").AsString(), "Orders");
  EXPECT_EQ(t.GetPropValue("Description").AsString(), "all orders");
  EXPECT_FALSE(t.GetPropValue("Generate").AsBoolean());
  EXPECT_TRUE(t.GetPropValue("Color").IsNull());
  TCField f = Field("x", 2, 4);
  EXPECT_TRUE(f.GetPropValue("Generate").AsBoolean());
  EXPECT_TRUE(f.GetPropValue("Size").IsNull());
}

}  // namespace
}  // namespace quaver::test
