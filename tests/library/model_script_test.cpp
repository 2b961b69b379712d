// The DDL script of a design model, run on a fresh database through the
// library as a host runs it, and the database it leaves.
#include <gtest/gtest.h>

#include "CASE/case_editor.h"
#include "CASE/case_script_producer.h"
#include "CASE/case_table.h"
#include "CASE/document.h"
#include "tests/support/model/model_objects.h"
#include "tests/support/model/object_prop_builtin.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

// Builds design models in memory, renders them as DDL with TCaseScriptProducer, runs that script
// on a new Firebird database and compares the system tables and some inserted rows with what the
// model asked for. The helpers fill the document of the fixture's editor; Script turns the
// document into text, and Run or isql-fb executes the text. The model must be complete before
// Script is called, because the text does not follow later changes. Statement errors do not stop a
// test by themselves: they are collected in the callback log, which is emptied where a test runs a
// second script and wants to judge it alone.
class ModelScriptTest : public LibraryTest {
 protected:
  ModelScriptTest() : Path(Dir.File("model.fdb")) { CreateTestDatabase(Path); }

  // The reference points into the editor's document, so a caller goes on filling the table in
  // place and Script sees the result.
  TCaseTable& NewTable(const std::string& name) { return AddScriptTable(*editor.Document, name); }
  TCaseView& NewView(const std::string& name, const std::string& text) {
    return AddScriptView(*editor.Document, name, text);
  }
  // Types are the model's own numbers. The isql-fb test shows some of them: 2 comes back as
  // INTEGER, 4 as DATE, and 9 with size 20 as VARCHAR(20). A field that takes its type from a
  // domain passes 0 and 0 and sets Domain on the returned pointer.
  TCField* AddField(TCaseTable& table, const std::string& name, int32_t type, int32_t size) {
    TCField* field = table.Fields.Add();
    field->Name = name;
    field->FieldType = type;
    field->Size = size;
    return field;
  }
  // Makes a key over one column. For a foreign key the caller must still set RefTable, RefColumns
  // and the rules on the returned pointer.
  TCKey* AddKey(TCaseTable& table, const std::string& name, uint8_t type, const std::string& column) {
    TCKey* key = table.Keys.Add();
    key->Name = name;
    key->KeyType = type;
    key->Columns.Add(column);
    return key;
  }
  // The type is the model's number, not the server's: 0 here is read back as RDB$TRIGGER_TYPE 1.
  // TableName is taken from the table at the time of the call, so the table needs its final name
  // first.
  TCTrigger* AddTrigger(TCaseTable& table, const std::string& name, int32_t type, int32_t position,
                        const std::string& body) {
    TCTrigger* trigger = table.Triggers.Add();
    trigger->Name = name;
    trigger->TableName = table.Name;
    trigger->Active = true;
    trigger->TriggerType = type;
    trigger->Position = position;
    trigger->Body = body;
    return trigger;
  }

  // Domains, generators, an exception, a procedure, two tables with every
  // kind of constraint and index, two views and their descriptions.
  void BuildModel() {
    TDocument& doc = *editor.Document;
    doc.PreScript = "/* made from a model */";
    doc.PostScript = "COMMIT;";
    TCDomain* name = doc.Domains.Add();
    name->Name = "D_NAME";
    name->FieldType = 9;
    name->Size = 40;
    name->CharacterSet = "UTF8";
    name->Collate = "UNICODE_CI";
    name->DefaultValue = "'none'";
    name->Check = "VALUE <> ''";
    // The trailing spaces are part of the case: the description is expected back as "a name", and
    // that of the column NAME as "name".
    name->Description = "a name  ";
    TCGenerator* big = doc.Generators.Add();
    // As the trigger names it: GEN_ID(gen_a, 1) is GEN_A.
    big->Name = "GEN_A";
    // 2 to the power 40 is 1099511627776, which needs more than 32 bits. The cast comes before the
    // shift because shifting a 32-bit int by 40 is undefined.
    big->Value = int64_t(1) << 40;
    TCException* exception = doc.Exceptions.Add();
    exception->Name = "E_BAD";
    // The apostrophe has to be doubled inside the script's string literal and must arrive single
    // in RDB$MESSAGE.
    exception->Message = "It's bad";
    TCProcedure* procedure = doc.Procedures.Add();
    procedure->Name = "P_SUM";
    // The text starts at the parameter list, without a CREATE PROCEDURE head, and ends in a line
    // comment with no line break. A terminator put on that same line would become part of the
    // comment, so the script has to place it on a new line.
    procedure->Text = "(A INTEGER, B INTEGER)\r\nRETURNS (S INTEGER)\r\nAS\r\nDECLARE VARIABLE X INTEGER;\r\n"
                      "BEGIN\r\n  X = A + B;\r\n  S = X;\r\n  SUSPEND;\r\nEND -- sum";
    procedure->Description = "adds";

    TCaseTable& master = NewTable("ORDERS");
    AddField(master, "ID", 14, 8)->NotNull = true;
    AddField(master, "NAME", 0, 0)->Domain = "D_NAME";
    TCField* count = AddField(master, "N_ITEMS", 2, 4);
    // This computed column of ORDERS reads PARTS, which joins the model later and has a foreign
    // key back to ORDERS. Neither table can be created complete before the other, so the script
    // has to split the work.
    count->ComputedBy = "(SELECT COUNT(*) FROM PARTS D WHERE D.ORDERS_ID = ORDERS.ID)";
    master.Description = "It's the master";
    master.Fields.Items(1)->Description = "name   ";
    AddKey(master, "PK_ORDERS", ktPrimary, "ID");
    // The name has the form Firebird gives to constraints declared without one.
    AddKey(master, "INTEG_1", ktUnique, "NAME");
    AddTrigger(master, "ORDERS_BI", 0, 5, "AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gen_a, 1); END");

    TCaseTable& detail = NewTable("PARTS");
    AddField(detail, "ID", 2, 4)->NotNull = true;
    AddField(detail, "ORDERS_ID", 14, 8);
    AddField(detail, "CODE", 9, 10);
    AddField(detail, "OK", 15, 1);
    AddKey(detail, "PK_PARTS", ktPrimary, "ID");
    TCKey* foreign = AddKey(detail, "FK_PARTS_ORDERS", ktForeign, "ORDERS_ID");
    foreign->RefTable = "ORDERS";
    foreign->RefColumns.Add("ID");
    // Read back from RDB$REF_CONSTRAINTS, delete rule 1 is CASCADE and update rule 2 is SET NULL.
    foreign->DeleteRule = 1;
    foreign->UpdateRule = 2;
    TCCheck* check = detail.Checks.Add();
    check->Name = "CK_PARTS_ID";
    check->Condition = "ID > 0";
    TCIndex* unique = detail.Indexes.Add();
    unique->Name = "IX_PARTS_CODE";
    unique->Unique = true;
    unique->Descending = true;
    unique->Columns.Add("CODE");
    TCIndex* computed = detail.Indexes.Add();
    computed->Name = "IX_PARTS_UPPER";
    // An expression index has no Columns. The server keeps its source with parentheses around it,
    // hence "(UPPER(CODE))" in the check.
    computed->ComputedBy = "UPPER(CODE)";
    // GEN_PARTS is not among the document's generators; only this trigger names it. The test still
    // expects it on the server with the value 0, so the first part gets ID 1, which also satisfies
    // CK_PARTS_ID.
    AddTrigger(detail, "PARTS_BI", 0, 0, "AS BEGIN NEW.ID = GEN_ID(GEN_PARTS, 1); END");

    // V_A reads V_B but is added first, so the script cannot simply follow the model's order. Its
    // text also ends in a line comment, as the procedure's does.
    NewView("V_A", "CREATE VIEW V_A AS SELECT ID FROM V_B -- through V_B").Description = "reads V_B";
    NewView("V_B", "CREATE VIEW V_B AS SELECT ID FROM ORDERS");
  }

  // Uses a new producer for each call, so one document can be rendered several times with
  // different options. Document and options must be set before GenerateScript; the producer gets a
  // plain pointer and the editor keeps the document.
  std::string Script(TCaseScriptOptions options) {
    TCaseScriptProducer producer;
    producer.SetDocument(editor.Document.get());
    producer.Options = options;
    producer.GenerateScript();
    return producer.Text;
  }

  // A failed ASSERT leaves only this function: the script is then skipped, but the calling test
  // goes on. Errors of single statements do not show here, so callers look in Log() afterwards.
  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  std::string Path;
  TCaseEditor editor;
};

TEST_F(ModelScriptTest, ScriptBuildsTheModelOnTheServer) {
  BuildModel();
  Run(Script(csoDescriptions | csoSetGenerators));
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  // Each pair is a query and its expected rows, with "|" between columns and a line break between
  // rows. GEN_ID with step 0 reads a generator without advancing it, so GEN_A still stands at
  // 1099511627776 for the insert further down.
  const std::pair<const char*, const char*> checks[] = {
      {"SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
       "GEN_A\nGEN_PARTS"},
      {"SELECT GEN_ID(GEN_A, 0), GEN_ID(GEN_PARTS, 0) FROM RDB$DATABASE", "1099511627776|0"},
      {"SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$DELETE_RULE), TRIM(RDB$UPDATE_RULE) FROM RDB$REF_CONSTRAINTS",
       "FK_PARTS_ORDERS|CASCADE|SET NULL"},
      {"SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_TYPE) FROM RDB$RELATION_CONSTRAINTS "
       "WHERE RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY', 'CHECK') AND RDB$RELATION_NAME NOT STARTING WITH 'RDB$' ORDER BY 1, 2",
       "ORDERS|PRIMARY KEY\nORDERS|UNIQUE\nPARTS|CHECK\nPARTS|FOREIGN KEY\nPARTS|PRIMARY KEY"},
      {"SELECT TRIM(RDB$INDEX_NAME), COALESCE(RDB$UNIQUE_FLAG, 0), COALESCE(RDB$INDEX_TYPE, 0), "
       "COALESCE(CAST(RDB$EXPRESSION_SOURCE AS VARCHAR(100)), '') FROM RDB$INDICES "
       "WHERE RDB$INDEX_NAME STARTING WITH 'IX_' ORDER BY 1",
       "IX_PARTS_CODE|1|1|\nIX_PARTS_UPPER|0|0|(UPPER(CODE))"},
      {"SELECT TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS "
       "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
       "ORDERS_BI|1|5|0\nPARTS_BI|1|0|0"},
      {"SELECT CAST(RDB$DESCRIPTION AS VARCHAR(100)) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('ORDERS', 'V_A') "
       "ORDER BY RDB$RELATION_NAME",
       "It's the master\nreads V_B"},
      {"SELECT CAST(RDB$DESCRIPTION AS VARCHAR(100)) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'NAME'", "name"},
      {"SELECT CAST(RDB$DESCRIPTION AS VARCHAR(100)) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'D_NAME'", "a name"},
      {"SELECT CAST(RDB$DESCRIPTION AS VARCHAR(100)) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'P_SUM'", "adds"},
      {"SELECT RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E_BAD'", "It's bad"},
      {"SELECT S FROM P_SUM(2, 3)", "5"},
  };
  for (const auto& [sql, rows] : checks) EXPECT_EQ(QueryRows(Path, sql), rows) << sql;
  // Compares the complete metadata extract with a stored file, so a change in what the script
  // creates needs the same change in that fixture.
  EXPECT_EQ(IsqlMetadata(Path), ReadFile(SourceDir() / "tests/support/fixtures/builder_model_extract.sql"));
  // Empties the log so that the next error check covers the inserts alone.
  Log() = TCallbackLog();
  // The order leaves out its ID, so ORDERS_BI takes 1099511627776 + 1 = 1099511627777 from GEN_A.
  // The part names exactly that value, and its foreign key fails if the generator was not set.
  Run("INSERT INTO ORDERS (NAME) VALUES ('m');\nINSERT INTO PARTS (ORDERS_ID, CODE, OK) VALUES (1099511627777, 'c', TRUE);\n"
      "COMMIT;\n");
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  // N_ITEMS is 1 because the computed column counts the one part that refers to this order.
  EXPECT_EQ(QueryRows(Path, "SELECT ID, N_ITEMS FROM ORDERS"), "1099511627777|1");
}

TEST_F(ModelScriptTest, FaultyObjectsFailAlone) {
  TCaseTable& t = NewTable("T");
  AddField(t, "ID", 2, 4);
  // No trigger can be made of type 99. Together with the procedure that has no BEGIN and the view
  // that has no AS SELECT, it accounts for the three errors expected below.
  AddTrigger(t, "T_ODD", 99, 0, "AS BEGIN END");
  TCProcedure* procedure = editor.Document->Procedures.Add();
  procedure->Name = "P_NO_BEGIN";
  procedure->Text = "(A INTEGER)\r\nAS\r\nDECLARE VARIABLE X INTEGER;";
  NewView("V_ODD", "CREATE VIEW V_ODD (X) FROM T");
  NewView("V_OK", "CREATE VIEW V_OK AS SELECT ID FROM T");
  Run(Script(0));
  EXPECT_EQ(Log().Of("ERROR").size(), 3u);
  // RDB$RELATIONS lists tables and views alike: T and V_OK must exist although faulty objects
  // stand between them in the model.
  EXPECT_EQ(QueryRows(Path, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
            "T\nV_OK");
}

TEST_F(ModelScriptTest, AutoIncrementFieldTakesItsIdFromTheGenerator) {
  TCaseTable& t = NewTable("ITEMS");
  AddField(t, "ITEM_ID", 14, 8)->AutoIncrement = true;
  AddField(t, "NAME", 9, 10);
  // The block names the generator and trigger after the table and field.
  RegisterObjectPropBuiltin();
  // The block returns two pieces of script: G creates the generator and sets it to 41, TR creates
  // the trigger. TR ends in "^" because the trigger body holds semicolons of its own. The built-in
  // it calls must be registered before Script runs the block.
  editor.Document->AutoIncrementBlockText =
      "EXECUTE VLMBLOCK (D INTEGER, TB INTEGER, F INTEGER) RETURNS (G VARCHAR(200), TR VARCHAR(300)) "
      "AS DECLARE VARIABLE T VARCHAR(31); DECLARE VARIABLE C VARCHAR(31); BEGIN "
      "T = vlmc_test_GetObjectProp(TB, 'FormattedName'); C = vlmc_test_GetObjectProp(F, 'FormattedName'); "
      "G = 'CREATE GENERATOR GEN_' || T || '_' || C || ';\r\nSET GENERATOR GEN_' || T || '_' || C || ' TO 41;'; "
      "TR = 'CREATE TRIGGER ' || T || '_BI FOR ' || T || ' ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
      "IF (NEW.' || C || ' IS NULL) THEN NEW.' || C || ' = GEN_ID(GEN_' || T || '_' || C || ', 1); END\r\n^'; END";
  // The options are 0, so the start value comes from the block's own SET GENERATOR and not from
  // csoSetGenerators. The insert gives no ITEM_ID, and the trigger supplies 41 + 1 = 42.
  Run(Script(0) + "\r\nINSERT INTO ITEMS (NAME) VALUES ('a');\r\nCOMMIT;\r\n");
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  EXPECT_EQ(QueryRows(Path, "SELECT ITEM_ID, NAME FROM ITEMS"), "42|a");
  EXPECT_EQ(QueryRows(Path, "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0"),
            "GEN_ITEMS_ITEM_ID");
}

TEST_F(ModelScriptTest, UpperCaseNamesOnMixedCaseAndReservedNames) {
  TCaseTable& customer = NewTable("Customer");
  AddField(customer, "Id", 14, 8)->NotNull = true;
  AddField(customer, "type", 9, 10)->Description = "kind";
  AddField(customer, "Index", 2, 4);
  AddKey(customer, "pk_Customer", ktPrimary, "Id");
  customer.Description = "who buys";
  // With csoUpperCaseNames, Customer and Id become CUSTOMER and ID, while "type" and "Index" keep
  // their case. The view text therefore quotes "type" and leaves the other names bare.
  NewView("v_Customer", "CREATE VIEW V_CUSTOMER AS SELECT ID, \"type\" FROM CUSTOMER");
  Run(Script(csoDescriptions | csoSetGenerators | csoUpperCaseNames));
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  EXPECT_EQ(QueryRows(Path, "SELECT TRIM(RDB$FIELD_NAME), CAST(RDB$DESCRIPTION AS VARCHAR(20)) FROM RDB$RELATION_FIELDS "
                            "WHERE RDB$RELATION_NAME = 'CUSTOMER' ORDER BY RDB$FIELD_POSITION"),
            "ID|\ntype|kind\nIndex|");
  EXPECT_EQ(QueryRows(Path, "SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                            "WHERE RDB$RELATION_NAME = 'CUSTOMER' AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
            "PK_CUSTOMER");
  EXPECT_EQ(QueryRows(Path, "SELECT CAST(RDB$DESCRIPTION AS VARCHAR(20)) FROM RDB$RELATIONS "
                            "WHERE RDB$RELATION_NAME = 'CUSTOMER'"),
            "who buys");
}

// Reserved words as names, a generator and a check in lower case, a
// lower-case domain, a described field the table does not get and a view
// written WITH common table expressions: the script builds the model in
// isql-fb, under either option, and isql-fb -x shows the names.
TEST_F(ModelScriptTest, ReservedAndLowerCaseNamesBuildInIsql) {
  TDocument& doc = *editor.Document;
  TCDomain* domain = doc.Domains.Add();
  domain->Name = "d_name";
  domain->FieldType = 9;
  domain->Size = 20;
  // The space makes quotes necessary under both options, so the expected CREATE GENERATOR line is
  // the same in both cases.
  doc.Generators.Add()->Name = "gen lower";
  TCaseTable& order = NewTable("ORDER");
  AddField(order, "USER", 2, 4)->NotNull = true;
  AddField(order, "POSITION", 2, 4);
  AddField(order, "DATE", 4, 4);
  AddField(order, "NAME", 0, 0)->Domain = "d_name";
  TCField* hidden = AddField(order, "nodesc", 2, 4);
  // The field stays in the model but not in the table. A description written for it would name a
  // column that does not exist, so its name must not occur in the script at all.
  hidden->Generate = false;
  hidden->Description = "not in the table";
  AddKey(order, "PK_ORDER", ktPrimary, "USER");
  TCCheck* check = order.Checks.Add();
  check->Name = "ck lower";
  check->Condition = "\"USER\" > 0";
  AddTrigger(order, "ORDER_BI", 0, 0, "AS BEGIN NEW.\"POSITION\" = GEN_ID(\"gen lower\", 1); END");
  // V0 comes first but needs V5, and it names V5 only inside the common table expression. The name
  // c in its outer FROM is no view and must not be taken for one.
  NewView("V0", "CREATE VIEW V0 (X) AS WITH c AS (SELECT X FROM V5) SELECT X FROM c");
  NewView("V5", "CREATE VIEW V5 (X) AS SELECT \"USER\" FROM \"ORDER\"");
  // Only the domain's name depends on the option: d_name stays quoted in lower case under 0 and
  // becomes D_NAME under csoUpperCaseNames.
  const struct {
    TCaseScriptOptions options;
    const char* domainName;
  } cases[] = {{0, "\"d_name\""}, {csoUpperCaseNames, "D_NAME"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // isql-fb has no DESCRIBE: descriptions are looked at in the text.
    const std::string described = Script(c.options | csoDescriptions);
    EXPECT_EQ(described.find("nodesc"), std::string::npos);
    // The option value is part of both file names, so each case has its own script and a database
    // of its own.
    const std::string script = Dir.File("isql" + std::to_string(c.options) + ".sql");
    const std::string target = Dir.File("isql" + std::to_string(c.options) + ".fdb");
    WriteFile(script, Script(c.options));
    CreateTestDatabase(target);
    // With -bail isql-fb stops at the first failing statement, and the output is searched for its
    // error text.
    const std::string output = RunIsqlFb("-bail -i \"" + script + "\" \"" + target + "\"");
    EXPECT_EQ(output.find("Statement failed"), std::string::npos) << output;
    const std::string metadata = IsqlMetadata(target);
    // The fragments follow the layout of isql-fb -x, line breaks and indentation included.
    for (const std::string& expected :
         {"CREATE DOMAIN " + std::string(c.domainName) + " AS VARCHAR(20)", std::string("CREATE GENERATOR \"gen lower\";"),
          "CREATE TABLE \"ORDER\" (\"USER\" INTEGER NOT NULL,\n        \"POSITION\" INTEGER,\n        \"DATE\" DATE,\n"
          "        NAME " + std::string(c.domainName) + ",",
          std::string("CONSTRAINT \"ck lower\" CHECK (\"USER\" > 0)"), std::string("CREATE VIEW V5 (X) AS"),
          std::string("CREATE VIEW V0 (X) AS\nWITH c AS (SELECT X FROM V5) SELECT X FROM c;")})
      EXPECT_NE(metadata.find(expected), std::string::npos) << expected << "\n" << metadata;
    EXPECT_EQ(QueryRows(target, "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0"),
              "ORDER_BI");
  }
}

}  // namespace
}  // namespace quaver::test
