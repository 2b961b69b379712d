/*
 * Checks TIBScriptExtract, which reads SQL script files into a TDBStructure, from the choice of
 * files to the links between the objects read. The tests of single features use a Reader: they
 * write scripts to its directory, name them with SetScriptFileName, call ExtractDatabase and then
 * look at the result, the collected errors and the model. EveryKindScripts reads the fixture
 * scripts anew for each of its tests and checks counts, fields and dependencies. The last two
 * tests compare with Firebird itself, through the output of isql and the trigger codes in its
 * system tables.
 */
#include <gtest/gtest.h>

#include "DBComparer/script_extract.h"
#include "tests/dbcomparer/script_reading.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

using test::ReadScript;

// A cast without a check: the caller must know the class from the list or lookup that the object
// came from. Null stays null, so a lookup that found nothing shows up when the result is used.
template <class T>
T* Static(TDbObj* obj) {
  return static_cast<T*>(obj);
}

// A reader of files in a temporary directory, every report kept.
struct Reader {
  Reader() {
    // The name ends the error texts, as in "(TIBScriptExtract) Reader1", so the expected strings
    // below depend on it.
    extract.Name = "Reader1";
    // The handler captures this, so a Reader has to stay where it was built; a copy would still
    // report into the errors of the first one.
    extract.OnErrorMessage = [this](TComponent*, const std::string& text) { errors.push_back(text); };
    extract.OnLogNextLine = [](TComponent*, const std::string&) {};
    structure.Objs().IBServerOptions().SQLServerVersion = st_FireBird_3x;
    extract.SetDBStructure(&structure);
  }
  // Returns the full path as text, ready for SetScriptFileName.
  std::string Write(const std::string& name, const std::string& text) {
    test::WriteFile(dir.Path() / name, text);
    return dir.File(name);
  }
  test::TempDir dir;
  // Declared before extract, which is given its address: members are destroyed in reverse order,
  // so the structure outlives its reader.
  TDBStructure structure;
  TIBScriptExtract extract;
  // Grows over the life of the Reader; a test that extracts more than once must clear it or choose
  // the entry it means.
  std::vector<std::string> errors;
};

TEST(ScriptExtract, FileListsAndPatterns) {
  Reader r;
  const std::string a = r.Write("a.sql", "CREATE TABLE A (X INTEGER);");
  const std::string b = r.Write("b.sql", "CREATE TABLE B (X INTEGER);");
  const std::string c = r.Write("c.sql", "CREATE INDEX IX_A ON A (X);");
  // Must not be matched by the *.sql and ?.sql patterns below.
  r.Write("d.txt", "not a script");
  const struct {
    // Either quoted names with blanks between them, which keep the order given (b before a), or
    // one bare name or pattern, whose matches are expected in name order. A pattern without a
    // match gives an empty list.
    std::string Names;
    std::vector<std::string> Files;
  } cases[] = {
      {"\"" + b + "\" \"" + a + "\"", {b, a}},
      {"\"" + a + "\"", {a}},
      {a, {a}},
      {r.dir.File("*.sql"), {a, b, c}},
      {r.dir.File("?.sql"), {a, b, c}},
      {r.dir.File("*.none"), {}},
  };
  for (const auto& item : cases) {
    r.extract.SetScriptFileName(item.Names);
    std::vector<std::string> files(r.extract.FileList().begin(), r.extract.FileList().end());
    EXPECT_EQ(files, item.Files) << item.Names;
  }
  r.extract.SetScriptFileName(r.dir.File("*.sql"));
  EXPECT_TRUE(r.extract.ExtractDatabase());
  EXPECT_EQ(r.structure.Objs().Tables.Count(), 2);
  // The index is in c.sql and its table in a.sql, so the link to table A and column A.X can come
  // about only if the files are read as one script.
  EXPECT_EQ(ReadScript::Links(r.structure.Objs().FindIndex("IX_A")), "A A.X");
  EXPECT_EQ(r.structure.Objs().SourceValue, 2);
}

TEST(ScriptExtract, Failures) {
  Reader r;
  // A pattern without a match leaves no file to read, which is reported as an empty name list and
  // not as a missing file.
  r.extract.SetScriptFileName(r.dir.File("*.none"));
  EXPECT_FALSE(r.extract.ExtractDatabase());
  EXPECT_EQ(r.errors, std::vector<std::string>{"ScriptFileName(s) is empty. (TIBScriptExtract) Reader1"});

  // Errors pile up in the Reader; without this the count of one below would include the first
  // failure.
  r.errors.clear();
  const std::string a = r.Write("a.sql", "CREATE TABLE A (X INTEGER);");
  const std::string b = r.Write("b.sql", "CREATE INDEX IX_A ON A (X);");
  const std::string missing = r.dir.File("missing.sql");
  r.extract.SetScriptFileName("\"" + a + "\" \"" + missing + "\" \"" + b + "\"");
  EXPECT_EQ(r.extract.FileList().Count(), 2);  // a name that matches nothing adds nothing
  // Alone, the missing name leaves the list empty, so extraction fails with a single error.
  r.extract.SetScriptFileName(missing);
  EXPECT_FALSE(r.extract.ExtractDatabase());
  EXPECT_EQ(r.errors.size(), 1u);

  // Has neither a structure nor file names. The last error must be the one about the structure.
  TIBScriptExtract alone;
  alone.OnErrorMessage = [&](TComponent*, const std::string& text) { r.errors.push_back(text); };
  alone.Name = "Alone";
  EXPECT_FALSE(alone.ExtractDatabase());
  EXPECT_EQ(r.errors.back(), "DBStructure not assigned. (TIBScriptExtract) Alone");
}

TEST(ScriptExtract, MissingFileAmongOthersMakesNoLinks) {
  Reader r;
  const std::string a = r.Write("a.sql", "CREATE TABLE A (X INTEGER);");
  const std::string b = r.Write("b.sql", "CREATE INDEX IX_A ON A (X);");
  bool first = true;
  r.extract.OnLoadScript = [&](TComponent*, const std::string& name, TStringList& lines, bool& loaded) {
    if (name == "gone.sql") return;
    lines.LoadFromFile(first ? a : b);
    first = false;
    loaded = true;
  };
  // With a load handler no file is opened: names need not exist.
  r.extract.SetScriptFileName("x");
  EXPECT_EQ(r.extract.FileList().Count(), 0);
  r.extract.OnLoadScript = nullptr;
  r.extract.SetScriptFileName("\"" + a + "\" \"" + b + "\"");
  const std::string gone = r.dir.File("gone.sql");
  // The file has to exist while the names are set, since a name that matches nothing is left out
  // of the list. It is removed afterwards, so the failure comes when the files are read.
  r.Write("gone.sql", "");
  r.extract.SetScriptFileName("\"" + a + "\" \"" + gone + "\" \"" + b + "\"");
  std::filesystem::remove(gone);
  EXPECT_FALSE(r.extract.ExtractDatabase());
  EXPECT_EQ(r.errors, std::vector<std::string>{"File not found: " + gone});
  // The missing file does not end the reading: A comes from the file before it and IX_A from the
  // one after it.
  EXPECT_NE(r.structure.Objs().FindTable("A"), nullptr);
  ASSERT_NE(r.structure.Objs().FindIndex("IX_A"), nullptr);
  // Table and index were both read, yet no link is made between them. With a file missing the
  // model may be incomplete, so linking is left out altogether, while the same two statements give
  // "A A.X" in FileListsAndPatterns.
  EXPECT_EQ(r.structure.Objs().FindIndex("IX_A")->DependsOn.Count(), 0);
}

// A statement not read is skipped whole: what follows it is finished as
// in a script without it (a foreign key without columns takes the primary
// key's), and a grant of a kind the model does not hold grants nothing.
TEST(ScriptExtract, WhatFollowsAStatementNotReadIsFinished) {
  Reader r;
  // Two statements here cannot be taken over, the stored function and the grant to it, and they
  // make ExtractDatabase return false. TB12 follows them and names no column of TB5.
  r.extract.SetScriptFileName(r.Write("unread.sql",
                                      "SET SQL DIALECT 3;\nCREATE TABLE TB5 (ID INTEGER NOT NULL PRIMARY KEY);\n"
                                      "SET TERM ^ ;\nCREATE FUNCTION F1 RETURNS INTEGER AS BEGIN RETURN 1; END^\n"
                                      "SET TERM ; ^\nGRANT SELECT ON TB5 TO FUNCTION F1;\n"
                                      "CREATE TABLE TB12 (C37 INTEGER REFERENCES TB5);\n"));
  EXPECT_FALSE(r.extract.ExtractDatabase());
  TObjs& objs = r.structure.Objs();
  // The primary key of TB5 and the foreign key of TB12.
  ASSERT_EQ(objs.Constraints.Count(), 2);
  for (int i = 0; i < objs.Constraints.Count(); ++i) {
    auto* key = Static<TCtrData>(objs.Constraints.Objects(i));
    // The script gives no column for the reference. ID is filled in from the primary key of TB5
    // when reading is finished, so that step must run even though the extraction as a whole
    // reports failure.
    if (key->ConstraintType == TCtrData::ctForeignKey) EXPECT_EQ(key->RefColumns.CommaText(), "ID");
  }
  EXPECT_EQ(objs.Grants.Count(), 0);
}

TEST(ScriptExtract, LoadHandlerSuppliesTexts) {
  Reader r;
  // Empty files, needed so that the two names get into the file list.
  test::WriteFile(r.dir.Path() / "one.sql", "");
  test::WriteFile(r.dir.Path() / "two.sql", "");
  r.extract.SetScriptFileName("\"" + r.dir.File("one.sql") + "\" \"" + r.dir.File("two.sql") + "\"");
  // Removed before the extraction: if a file were opened in spite of the handler, this one would
  // make the test fail.
  std::filesystem::remove(r.dir.Path() / "one.sql");
  std::vector<std::string> asked;
  r.extract.OnLoadScript = [&](TComponent*, const std::string& name, TStringList& lines, bool& loaded) {
    asked.push_back(name);
    // The text depends on the number of calls, so R1 and R2 both exist only if each name was asked
    // for once and both texts were read into the same model.
    lines.SetText("CREATE ROLE R" + std::to_string(asked.size()) + ";");
    loaded = true;
  };
  EXPECT_TRUE(r.extract.ExtractDatabase());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_NE(r.structure.Objs().FindRole("R1"), nullptr);
  EXPECT_NE(r.structure.Objs().FindRole("R2"), nullptr);

  // This handler leaves loaded untouched, which counts as a script that was not loaded. Checking
  // the front of the list also shows that the successful extraction before it reported no error.
  r.extract.OnLoadScript = [&](TComponent*, const std::string&, TStringList&, bool&) {};
  EXPECT_FALSE(r.extract.ExtractDatabase());
  EXPECT_EQ(r.errors.front(), "Script not load: " + r.dir.File("one.sql"));
}

TEST(ScriptExtract, NewStructureReplacesTheParser) {
  Reader r;
  r.extract.SetScriptFileName(r.Write("bad.sql", "CREATE WHATEVER;"));
  // Leaves messages in the parser on purpose, so that the later count of 0 means something.
  EXPECT_FALSE(r.extract.ExtractDatabase());
  EXPECT_GT(r.extract.GetMessages().Count(), 0);
  TDBStructure other;
  // Giving the reader another structure has to do three things: bind the parser to the new
  // objects, drop the messages of the old run, and enter the reader as the Extractor of the new
  // structure.
  r.extract.SetDBStructure(&other);
  ASSERT_NE(r.extract.Parser(), nullptr);
  EXPECT_EQ(r.extract.Parser()->Objs(), &other.Objs());
  EXPECT_EQ(r.extract.GetMessages().Count(), 0);
  EXPECT_EQ(other.Extractor, &r.extract);
}

// The fixture scripts of every kind, read as one list.
class EveryKindScripts : public ::testing::Test {
 protected:
  // The scripts are read in the constructor, so the model is filled before a test body starts.
  // gtest builds a new fixture for each test, which keeps the tests independent of each other.
  EveryKindScripts() {
    const auto dir = test::SourceDir() / "tests/support/fixtures";
    std::string names;
    // The paths are quoted, so that a blank in the source directory does not split a name, and
    // they are read in the order listed here.
    for (const char* file : {"every_kind_1_objects.sql", "every_kind_2_code.sql", "every_kind_3_data.sql"})
      names += (names.empty() ? "\"" : " \"") + (dir / file).string() + "\"";
    r.extract.SetScriptFileName(names);
    ok = r.extract.ExtractDatabase();
    // ADD_FAILURE because the ASSERT macros need a function that returns void and cannot be used
    // in a constructor.
    for (const std::string& error : r.errors) ADD_FAILURE() << error;
  }
  TObjs& Objs() { return r.structure.Objs(); }
  Reader r;
  // Tests that follow pointers from lookups assert this first, since a failed read may leave those
  // objects out.
  bool ok = false;
};

TEST_F(EveryKindScripts, ReadWithoutMessages) {
  std::string messages;
  // Joined into one string, so that a failure prints the messages themselves and not just their
  // number.
  for (int i = 0; i < r.extract.GetMessages().Count(); ++i) messages += r.extract.GetMessages().Items(i).Text + "\n";
  EXPECT_EQ(messages, "");
  EXPECT_TRUE(ok);
  // These counts belong to the fixture scripts and change with them; the isql test below repeats
  // those of the procedures and triggers.
  EXPECT_EQ(Objs().Domains.Count(), 8);
  EXPECT_EQ(Objs().Tables.Count(), 12);
  EXPECT_EQ(Objs().Views.Count(), 4);
  EXPECT_EQ(Objs().Procedures.Count(), 3);
  EXPECT_EQ(Objs().Triggers.Count(), 7);
  EXPECT_EQ(Objs().Functions.Count(), 4);
  EXPECT_EQ(Objs().Exceptions.Count(), 2);
  EXPECT_EQ(Objs().Generators.Count(), 2);
  EXPECT_EQ(Objs().Roles.Count(), 2);
}

TEST_F(EveryKindScripts, Fields) {
  ASSERT_TRUE(ok);
  // Takes table and column name and reports a miss with both. The dynamic_cast also checks that
  // what was found is a TFldData.
  auto column = [&](const char* table, const char* name) -> TFldData& {
    auto* found = dynamic_cast<TFldData*>(Objs().FindTableField(table, name));
    EXPECT_NE(found, nullptr) << table << "." << name;
    return *found;
  };
  // A column typed by a domain keeps what was written at the column itself and does not copy the
  // domain: D_NAME is NOT NULL with the default 'nobody', yet CUSTOMER.NAME is nullable and has no
  // default, and NICK has its own 'anon'.
  const struct {
    TFldData* Field;
    uint8_t DataType;
    const char* Domain;
    // 0 means that the size is not compared in this row, not that it must be 0.
    int32_t Size;
    const char* CharSet;
    const char* Collation;
    const char* Default;
    bool Nullable;
  } cases[] = {
      {&column("CUSTOMER", "ID"), dtInteger, "", 0, "", "", "", false},
      {&column("CUSTOMER", "NAME"), dtDomain, "D_NAME", 0, "", "", "", true},
      {&column("CUSTOMER", "NICK"), dtDomain, "D_NAME", 0, "", "", "'anon'", true},
      {&column("CUSTOMER", "CITY"), dtVarchar, "", 40, "", "UNICODE_CI", "", true},
      {&column("CUSTOMER", "LATIN"), dtVarchar, "", 10, "WIN1252", "", "", true},
      {&column("MixedCase", "lower"), dtInteger, "", 0, "", "", "5", true},
      {&column("B_ORDERS", "RATE"), dtDoublePrecision, "", 0, "", "", "", true},
      {&column("T_VALUES", "OK"), 93, "", 0, "", "", "", true},
      {&column("T_VALUES", "C"), dtChar, "", 5, "", "", "", true},
      {&column("T_VALUES", "O"), dtChar, "", 4, "OCTETS", "", "", true},
      {Static<TDmnData>(Objs().FindDomain("D_NAME"))->Field.get(), dtVarchar, "", 20, "", "", "'nobody'", false},
      {Static<TDmnData>(Objs().FindDomain("D_FLAG"))->Field.get(), 93, "", 0, "", "", "FALSE", true},
      {&Static<TPrcData>(Objs().FindProcedure("P_CALLER"))->InputParams[1], dtDomain, "D_NAME", 0, "", "", "", true},
      {&Static<TPrcData>(Objs().FindProcedure("P_HELPER"))->InputParams[1], dtVarchar, "", 10, "", "", "'x'", true},
  };
  for (const auto& c : cases) {
    // Names the field in the failure texts, since the rows have no label of their own.
    const std::string where = c.Field->RelationName + "." + c.Field->Name;
    EXPECT_EQ(c.Field->DataType, c.DataType) << where;
    EXPECT_EQ(c.Field->DomainName, c.Domain) << where;
    if (c.Size) {
      EXPECT_EQ(c.Field->Size, c.Size) << where;
    }
    EXPECT_EQ(c.Field->CharSet, c.CharSet) << where;
    EXPECT_EQ(c.Field->Collation, c.Collation) << where;
    EXPECT_EQ(c.Field->DefaultSource, c.Default) << where;
    EXPECT_EQ(c.Field->Nullable, c.Nullable) << where;
  }
  // The second parameter, counted from 0. Its data type is dtDomain just as for a plain use of the
  // domain, so this flag is what records TYPE OF.
  EXPECT_TRUE(Static<TPrcData>(Objs().FindProcedure("P_CALLER"))->InputParams[1].TypeOf);
  EXPECT_EQ(column("B_ORDERS", "DOUBLED").Body, "(AMOUNT * 2)");
  // One pair for each dimension, the lower bound first and then the upper one.
  EXPECT_EQ(column("MixedCase", "GRID").Dimensions, (std::vector<std::pair<int32_t, int32_t>>{{1, 10}, {0, 5}}));
  auto* memo = Static<TDmnData>(Objs().FindDomain("D_MEMO"));
  EXPECT_EQ(memo->Field->SubType, 1);
  EXPECT_EQ(memo->Field->SegmentLength, 80);
  // As with ALTER DOMAIN, the text starts after the word CHECK and keeps the blank before the
  // bracket.
  EXPECT_EQ(Static<TDmnData>(Objs().FindDomain("D_NAME"))->Field->CheckSource, " (VALUE <> '')");
  auto* udf = Static<TUdfData>(Objs().FindFunction("INTEGER_TO_BLOB"));
  EXPECT_EQ(udf->Returns->ParameterNumber, 2);
  EXPECT_EQ(udf->Arguments.Count(), 2);
  EXPECT_EQ(udf->ModuleName, "udfpack");
  EXPECT_TRUE(Static<TUdfData>(Objs().FindFunction("NOWUTC"))->FreeIt);
  auto* child = Static<TCtrData>(Objs().Constraints.Find("FK_CHILD2"));
  EXPECT_EQ(child->DeleteRule, 2);
  EXPECT_EQ(child->UpdateRule, 4);
  EXPECT_EQ(child->RefColumns.CommaText(), "X,Y");
  auto* rate = Static<TIdxData>(Objs().FindIndex("IX_ORDERS_RATE"));
  EXPECT_FALSE(rate->Active);
  // An index on an expression keeps it in Body, brackets included; its link to the column CITY is
  // checked in DependencyLinks.
  EXPECT_EQ(Static<TIdxData>(Objs().FindIndex("IX_CUSTOMER_CITY"))->Body, "(UPPER(CITY))");
  EXPECT_EQ(Objs().FindTable("CUSTOMER")->Description, "   Leading blanks stay");
  EXPECT_EQ(Objs().FindViewField("V_CUSTOMER", "CITY")->Description, "City of the view");
  EXPECT_EQ(Objs().FindProcedureParam("P_HELPER", "R")->Description, "Result");
  auto* gtt = Static<TTblData>(Objs().FindTable("GTT_SESSION"));
  EXPECT_TRUE(gtt->Temporary);
  EXPECT_EQ(gtt->OnCommit, 2);
  EXPECT_EQ(Static<TTrgData>(Objs().FindTrigger("TR_CUSTOMER_BIU"))->TriggerType, 17);
  EXPECT_EQ(Static<TTrgData>(Objs().FindTrigger("TR_SOME_DDL"))->DatabaseEvent, "CREATE TABLE OR ALTER PROCEDURE");
}

TEST_F(EveryKindScripts, DependencyLinks) {
  ASSERT_TRUE(ok);
  const struct {
    TDbObj* Obj;
    // The names depended on, in sorted order with blanks between them, and columns written as
    // table.column. Links are direct: V_ACTIVE lists V_CUSTOMER and its columns but not the table
    // CUSTOMER behind that view. A foreign key lists both tables, their columns and also the
    // unique key it refers to.
    const char* Links;
  } cases[] = {
      // A view reading a table column also depends on the domains of that table.
      {Objs().FindView("V_CUSTOMER"),
       "CUSTOMER CUSTOMER.CITY CUSTOMER.ID CUSTOMER.NAME D_FLAG D_MEMO D_MONEY D_NAME D_STAMP"},
      {Objs().FindView("V_ACTIVE"), "V_CUSTOMER V_CUSTOMER.CITY V_CUSTOMER.CUSTOMER_ID V_CUSTOMER.CUSTOMER_NAME"},
      {Objs().FindView("V_HELPER"), "P_HELPER"},
      {Objs().FindProcedure("P_CALLER"), "P_HELPER"},
      {Objs().FindTrigger("TR_CUSTOMER_BIU"), "CUSTOMER CUSTOMER.NAME"},
      {Objs().FindTrigger("TR_V_CUSTOMER"),
       "CUSTOMER CUSTOMER.ID CUSTOMER.NAME V_CUSTOMER V_CUSTOMER.CUSTOMER_ID V_CUSTOMER.CUSTOMER_NAME"},
      {Objs().Constraints.Find("CK_AMOUNT"), "B_ORDERS B_ORDERS.AMOUNT"},
      {Objs().FindTableField("B_ORDERS", "DOUBLED"), "B_ORDERS.AMOUNT"},
      {Objs().FindTableField("A_TOTALS", "ORDER_COUNT"), "B_ORDERS"},
      {Objs().FindIndex("IX_CUSTOMER_NAME"), "CUSTOMER CUSTOMER.NAME"},
      {Objs().FindIndex("IX_CUSTOMER_CITY"), "CUSTOMER CUSTOMER.CITY"},
      {Objs().Constraints.Find("FK_CHILD2"), "CHILD2 CHILD2.A CHILD2.B PARENT2 PARENT2.X PARENT2.Y UQ_PARENT2"},
  };
  for (const auto& c : cases) {
    // The objects come from lookups made while the table was built, so a missing one has to stop
    // the test before its name and links are read.
    ASSERT_NE(c.Obj, nullptr);
    EXPECT_EQ(ReadScript::Links(c.Obj), c.Links) << c.Obj->Name;
  }
}

// What the engine's own client writes for the fixture database reads
// without a message, in its CREATE OR ALTER and ALTER forms.
TEST(ScriptExtractOfIsql, MetadataOfTheFixtureDatabase) {
  test::TempDir dir;
  const std::string database = dir.File("every_kind.fdb");
  // The server builds the objects from the fixture scripts, and isql then writes them out in its
  // own form. The data script is not run, because only metadata is read back.
  test::CreateTestDatabase(database);
  const auto fixtures = test::SourceDir() / "tests/support/fixtures";
  for (const char* file : {"every_kind_1_objects.sql", "every_kind_2_code.sql"})
    test::RunIsqlFb("-i " + (fixtures / file).string() + " " + database);
  Reader r;
  r.extract.SetScriptFileName(r.Write("isql.sql", test::IsqlMetadata(database)));
  EXPECT_TRUE(r.extract.ExtractDatabase());
  std::string messages;
  for (int i = 0; i < r.extract.GetMessages().Count(); ++i) messages += r.extract.GetMessages().Items(i).Text + "\n";
  EXPECT_EQ(messages, "");
  TObjs& objs = r.structure.Objs();
  EXPECT_EQ(objs.Procedures.Count(), 3);
  EXPECT_EQ(objs.Triggers.Count(), 7);
  EXPECT_EQ(ReadScript::Links(objs.FindProcedure("P_CALLER")), "P_HELPER");
  // Looks for one statement inside the body, so the check does not depend on the layout around it.
  EXPECT_NE(objs.FindProcedure("P_HELPER")->Body.find("R = A + C;"), std::string::npos);
  EXPECT_EQ(Static<TTrgData>(objs.FindTrigger("TR_ANY_DDL"))->TriggerType, 0x7FFFFFFFFFFFDFFE);
  // Computed sources and domain checks come in later ALTER statements.
  TDbObj* doubled = objs.FindTableField("B_ORDERS", "DOUBLED");
  // The same value that EveryKindScripts gets from the hand-written script, so both ways of
  // writing the column must end in the same model, links included.
  EXPECT_EQ(doubled->Body, "(AMOUNT * 2)");
  EXPECT_EQ(ReadScript::Links(doubled), "B_ORDERS.AMOUNT");
  EXPECT_EQ(Static<TDmnData>(objs.FindDomain("D_NAME"))->Field->CheckSource, " (VALUE <> '')");
  EXPECT_EQ(objs.FindProcedureParam("P_HELPER", "A")->Description, "First");
  EXPECT_EQ(objs.FindFunction("NOWUTC")->Description, "UTC now");
  EXPECT_EQ(ReadScript::Links(objs.FindView("V_ACTIVE")),
            "V_CUSTOMER V_CUSTOMER.CITY V_CUSTOMER.CUSTOMER_ID V_CUSTOMER.CUSTOMER_NAME");
}

// Firebird 3 stores a DDL trigger's events as bits of a 64-bit type; the
// reader must give the codes the server gives.
class DdlTriggerCodes : public test::FbFixture {};

TEST_F(DdlTriggerCodes, SameAsTheServerStores) {
  // Covers ANY before and after, a single event, and lists joined by OR, whose events have to come
  // together in one code.
  const char* const headers[] = {
      "BEFORE ANY DDL STATEMENT", "AFTER ANY DDL STATEMENT", "BEFORE CREATE TABLE",
      "AFTER CREATE TABLE OR ALTER PROCEDURE", "BEFORE DROP SEQUENCE OR CREATE INDEX OR ALTER DOMAIN",
      "AFTER CREATE PACKAGE BODY OR DROP MAPPING OR ALTER CHARACTER SET",
  };
  std::string script = "SET TERM ^ ;\r\n";
  int n = 0;
  for (const char* header : headers) {
    // The counter goes into the name, so TDDL0 belongs to headers[0] and so on; the checking loop
    // rebuilds the names from its index and depends on this.
    const std::string text =
        "CREATE TRIGGER TDDL" + std::to_string(n++) + " ACTIVE " + header + " POSITION 0 AS BEGIN END";
    // The server and the reader get the same text. Only the script needs the ^ terminator, as
    // ExecSQL is given a single statement.
    ExecSQL(text);
    script += text + "^\r\n";
  }
  ReadScript read(script);
  EXPECT_EQ(read.MessageTexts(), "");
  for (int i = 0; i < n; ++i) {
    const std::string name = "TDDL" + std::to_string(i);
    auto* trigger = read.Find<TTrgData>(read.Objs().Triggers, name);
    ASSERT_NE(trigger, nullptr);
    // Compared as decimal text, because the code is queried from the server as a string.
    EXPECT_EQ(std::to_string(trigger->TriggerType),
              QueryValue("select rdb$trigger_type from rdb$triggers where rdb$trigger_name = '" + name + "'"))
        << headers[i];
  }
}

}  // namespace
}  // namespace quaver
