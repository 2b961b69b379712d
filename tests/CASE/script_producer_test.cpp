// The DDL script of a design document: section order and boxes, the order
// of tables and views, generators, the formatting block.
#include <gtest/gtest.h>

#include "CASE/case_editor.h"
#include "CASE/case_script_producer.h"
#include "CASE/case_table.h"
#include "CASE/document.h"
#include "tests/support/model/model_objects.h"
#include "tests/support/model/object_prop_builtin.h"

namespace quaver::test {
namespace {

// Builds the expected heading by hand instead of calling MakeBoxedComment, so the tests don't
// check the producer against itself. The edge is 80 characters wide, which leaves 76 between the
// comment marks. Callers pass both paddings, and an odd blank goes to the right: "Domains" has 7
// letters, 69 are left, hence 34 and 35.
std::string Box(int before, const std::string& title, int after) {
  const std::string edge = "/*" + std::string(76, '*') + "*/";
  return edge + "\r\n/*" + std::string(before, ' ') + title + std::string(after, ' ') + "*/\r\n" + edge;
}

// Has to stay above EmptyScript, which is built from it: dynamic initialisation within one source
// file runs in order of definition.
const std::string NL2 = "\r\n\r\n";

// The members are public because the lambdas in the DependencyOrder table reach them through a
// ScriptProducer reference, which protected access would not allow from inside a test body.
class ScriptProducer : public testing::Test {
 public:
  TCaseTable& NewTable(const std::string& name) { return AddScriptTable(*editor.Document, name); }
  TCaseView& NewView(const std::string& name, const std::string& text) {
    return AddScriptView(*editor.Document, name, text);
  }
  // Type 2 with size 4 is what the expected scripts show as INTEGER. The field is returned so that
  // a test can go on to set a description, Generate or AutoIncrement on it.
  TCField* AddField(TCaseTable& table, const std::string& name, const std::string& computedBy = "") {
    TCField* field = table.Fields.Add();
    field->Name = name;
    field->FieldType = 2;
    field->Size = 4;
    field->ComputedBy = computedBy;
    return field;
  }
  // Uses a new producer for each call, so two scripts in one test differ only by the document and
  // the options, not by what an earlier run left behind.
  std::string Script(TCaseScriptOptions options = 0) {
    TCaseScriptProducer producer;
    producer.SetDocument(editor.Document.get());
    producer.Options = options;
    producer.GenerateScript();
    return producer.Text;
  }
  // Lists the tables, then the views, and returns the names as ResolveDependencies leaves them.
  // The producer gets no document here, only the list, so an expected order depends on the names
  // and on what the attached objects read.
  std::vector<std::string> Order() {
    TCaseScriptProducer producer;
    TStringList list;
    TStringList& tables = editor.Document->GetTables();
    // The inner cast names the concrete class and the outer one converts it to its TLinkableObject
    // base, where the compiler can adjust the address. The views below are stored through the same
    // base, so the resolver finds one pointer type in the whole list.
    for (int i = 0; i < tables.Count(); ++i)
      list.AddObject(tables[i], static_cast<TLinkableObject*>(static_cast<TCaseTable*>(tables.Objects(i))));
    TStringList& views = editor.Document->GetViews();
    for (int i = 0; i < views.Count(); ++i)
      list.AddObject(views[i], static_cast<TLinkableObject*>(static_cast<TCaseView*>(views.Objects(i))));
    // Reorders the list in place; the names are read back from it afterwards.
    producer.ResolveDependencies(list);
    return {list.begin(), list.end()};
  }
  TCaseEditor editor;
};

// The script of a document with nothing in it, used as the baseline by the next tests. Boxes and
// SET TERM pairs are written even for empty sections, and Procedures comes twice, before the
// tables and at the end. Generators has no box here, as that one appears only when there is a
// generator to write.
const std::string EmptyScript =
    Box(34, "Domains", 35) + NL2 +                                                          //
    Box(33, "Exceptions", 33) + NL2 +                                                       //
    Box(33, "Procedures", 33) + NL2 + "SET TERM ^ ;" + NL2 + "SET TERM ; ^" + NL2 +         //
    NL2 + Box(30, "Tables and Views", 30) + NL2 +                                           //
    NL2 + Box(32, "Primary keys", 32) + NL2 +                                               //
    NL2 + Box(29, "Unique constraints", 29) + NL2 +                                         //
    NL2 + Box(32, "Foreign keys", 32) + NL2 +                                               //
    NL2 + Box(29, "Check constraints", 30) + NL2 +                                          //
    NL2 + Box(34, "Indices", 35) + NL2 +                                                    //
    NL2 + Box(34, "Triggers", 34) + NL2 + "SET TERM ^ ;" + NL2 + "SET TERM ; ^" + NL2 +     //
    Box(33, "Procedures", 33) + NL2 + "SET TERM ^ ;" + NL2 + "SET TERM ; ^" + NL2;

TEST_F(ScriptProducer, EmptyDocument) {
  EXPECT_EQ(Script(), EmptyScript);
  // The baseline already ends in two line breaks and the descriptions section brings two more of
  // its own, so four stand before its box.
  EXPECT_EQ(Script(csoDescriptions),
            EmptyScript + NL2 + Box(28, "Object descriptions", 29) + NL2);
}

// A title wider than the 76 columns is neither cut nor wrapped: it gets no padding and its line
// sticks out 4 characters beyond the edges.
TEST_F(ScriptProducer, BoxOfLongTitle) {
  const std::string title(80, 'x');
  EXPECT_EQ(TCaseScriptProducer::MakeBoxedComment(title), Box(0, title, 0));
}

// The pre-script and post-script stand outside everything else, each set off by NL2, and leave the
// text between them unchanged.
TEST_F(ScriptProducer, ProgressAndFraming) {
  editor.Document->PreScript = "-- before";
  editor.Document->PostScript = "-- after";
  TCaseScriptProducer producer;
  producer.SetDocument(editor.Document.get());
  std::vector<std::string> messages;
  producer.OnProgress = [&](TCaseScriptProducer&, const std::string& message) { messages.push_back(message); };
  producer.GenerateScript();
  EXPECT_EQ(producer.Text, "-- before" + NL2 + EmptyScript + NL2 + "-- after");
  // The steps do not match the boxes one to one. Autoincrement fields and generators are reported
  // though the empty script has no box for them, while Unique constraints has a box but no
  // message.
  const std::vector<std::string> expected = {
      "Processing autoincrement fields...", "Processing domains...", "Processing generators...",
      "Processing exceptions...", "Processing procedures...", "Resolving dependencies of tables and views...",
      "Processing tables and views...", "Processing primary keys...", "Processing foreign keys...",
      "Processing check constraints...", "Processing indices...", "Processing triggers...",
      "Processing procedures..."};
  EXPECT_EQ(messages, expected);
}

// The expected orders fit one rule: of what is not placed yet, take the first in the list whose
// readings are already placed. Objects that don't depend on each other so keep their given order,
// and a cycle is placed as one group.
TEST_F(ScriptProducer, DependencyOrder) {
  struct Case {
    const char* what;
    std::function<void(ScriptProducer&)> build;
    std::vector<std::string> order;
  } cases[] = {
      {"tables before views",
       [](ScriptProducer& t) {
         // The view is added first and also sorts first by name, yet the table leads, because
         // Order() lists tables ahead of views.
         t.NewView("A_V", "CREATE VIEW A_V AS SELECT * FROM Z_T");
         t.NewTable("Z_T");
       },
       {"Z_T", "A_V"}},
      {"a view moved behind a later view",
       [](ScriptProducer& t) {
         t.NewView("V_A", "CREATE VIEW V_A AS SELECT * FROM V_B");
         // RDB$DATABASE is not in the list, so reading it holds nothing back. The line break
         // between AS and SELECT must not hide the query.
         t.NewView("V_B", "CREATE VIEW V_B AS\r\n  SELECT * FROM RDB$DATABASE");
         t.NewView("V_C", "CREATE VIEW V_C AS SELECT 1 FROM RDB$DATABASE");
       },
       {"V_B", "V_A", "V_C"}},
      {"a computed SELECT field",
       [](ScriptProducer& t) {
         // The unquoted t2 has to find the table T2. T1 moves just behind it and stays ahead of
         // T3, which nothing ties to either.
         t.AddField(t.NewTable("T1"), "TOTAL", "(SELECT MAX(ID) FROM t2)");
         t.AddField(t.NewTable("T2"), "ID");
         t.NewTable("T3");
       },
       {"T2", "T1", "T3"}},
      {"a computed CASE field",
       [](ScriptProducer& t) {
         // The SELECT sits inside EXISTS within a CASE, so looking only at the start of the
         // computed text would miss it.
         t.AddField(t.NewTable("T1"), "C", "CASE WHEN EXISTS (SELECT 1 FROM T2) THEN 1 END");
         t.NewTable("T2");
       },
       {"T2", "T1"}},
      {"a view without AS SELECT stays",
       [](ScriptProducer& t) {
         // V_B is named in the text, but with no AS SELECT ahead of it this does not count as a
         // reading; otherwise V_B would come first.
         t.NewView("V_A", "CREATE VIEW V_A (X) FROM V_B");
         t.NewView("V_B", "CREATE VIEW V_B AS SELECT 1 X FROM RDB$DATABASE");
       },
       {"V_A", "V_B"}},
      {"a commented reading is no reading",
       [](ScriptProducer& t) {
         t.NewView("V_A", "CREATE VIEW V_A AS SELECT 1 X FROM RDB$DATABASE /* V_B */ -- V_B");
         t.NewView("V_B", "CREATE VIEW V_B AS SELECT 1 X FROM RDB$DATABASE");
       },
       {"V_A", "V_B"}},
      {"two views reading each other end the walk",
       [](ScriptProducer& t) {
         t.NewView("V_A", "CREATE VIEW V_A AS SELECT * FROM V_B");
         t.NewView("V_B", "CREATE VIEW V_B AS SELECT * FROM V_A");
         t.NewView("V_C", "CREATE VIEW V_C AS SELECT * FROM RDB$DATABASE");
       },
       {"V_A", "V_B", "V_C"}},
      {"a view with common table expressions",
       [](ScriptProducer& t) {
         // Only V5 is a view here; c and d are names the WITH defines for itself. V0 therefore
         // waits for V5 but not for V9.
         t.NewView("V0", "CREATE VIEW V0 (X) AS\r\nWITH c AS (SELECT X FROM V5), d AS (SELECT X FROM c) SELECT X FROM d");
         t.NewView("V5", "CREATE VIEW V5 AS SELECT 1 X FROM RDB$DATABASE");
         t.NewView("V9", "CREATE VIEW V9 AS SELECT 1 X FROM RDB$DATABASE");
       },
       {"V5", "V0", "V9"}},
      {"a recursive WITH names no view by its own names",
       [](ScriptProducer& t) {
         // Inside this statement V9 means the common table expression, not the view of that name.
         // Were it taken for the view, the order would be V5, V9, V0.
         t.NewView("V0", "create view V0 as with recursive V9 (N) as (select 1 from V5 union all "
                         "select N + 1 from V9 where N < 3) select N from V9");
         t.NewView("V5", "CREATE VIEW V5 AS SELECT 1 X FROM RDB$DATABASE");
         t.NewView("V9", "CREATE VIEW V9 AS SELECT 1 X FROM RDB$DATABASE");
       },
       {"V5", "V0", "V9"}},
      {"a SELECT right after its word",
       [](ScriptProducer& t) {
         t.NewView("V0", "CREATE VIEW V0 AS SELECT*FROM V5");
         t.NewView("V5", "CREATE VIEW V5 AS SELECT 1 X FROM RDB$DATABASE");
       },
       {"V5", "V0"}},
      {"a computed field and a view reading each other",
       [](ScriptProducer& t) {
         // Table and view wait for each other, so neither can go first by its readings; the given
         // order decides, which has tables ahead of views.
         t.AddField(t.NewTable("T"), "N", "(SELECT COUNT(*) FROM V)");
         t.NewView("V", "CREATE VIEW V AS SELECT * FROM T");
       },
       {"T", "V"}},
      {"a chain listed against its order",
       [](ScriptProducer& t) {
         // V0 reads V1 and so on up to V4, which reads V5. No V5 is in the list, so V4 is free to
         // go first and the whole chain turns round.
         for (int v = 0; v < 5; ++v)
           t.NewView("V" + std::to_string(v),
                     "CREATE VIEW V" + std::to_string(v) + " AS SELECT * FROM V" + std::to_string(v + 1));
       },
       {"V4", "V3", "V2", "V1", "V0"}},
      {"a cycle after what it reads and before what reads it",
       [](ScriptProducer& t) {
         // V_A and V_C form the cycle. V_B is free and goes first; the cycle waits for V_E because
         // V_C reads it; then come V_A and V_C in list order, and last V_D, which reads V_A
         // without belonging to the cycle.
         t.NewView("V_A", "CREATE VIEW V_A AS SELECT * FROM V_C");
         t.NewView("V_B", "CREATE VIEW V_B AS SELECT 1 X FROM RDB$DATABASE");
         t.NewView("V_C", "CREATE VIEW V_C AS SELECT * FROM V_A, V_E");
         t.NewView("V_D", "CREATE VIEW V_D AS SELECT * FROM V_A");
         t.NewView("V_E", "CREATE VIEW V_E AS SELECT 1 X FROM RDB$DATABASE");
       },
       {"V_B", "V_E", "V_A", "V_C", "V_D"}},
      {"names read in any case",
       [](ScriptProducer& t) {
         t.NewView("V_A", "CREATE VIEW V_A AS SELECT * FROM v_b");
         t.NewView("v_B", "CREATE VIEW v_B AS SELECT 1 X FROM RDB$DATABASE");
       },
       {"v_B", "V_A"}},
  };
  for (const Case& c : cases) {
    // Has to run before the build, or the tables and views of earlier cases would turn up in the
    // order of this one.
    editor.Clear();
    c.build(*this);
    EXPECT_EQ(Order(), c.order) << c.what;
  }
}

// Views from a small generator that read each other in cycles: the script
// is made, holds every view and names each cycle ahead of its first view,
// in the given order. A table that reads itself is no cycle.
TEST_F(ScriptProducer, CyclesAreNamedInTheScript) {
  // Pads to three digits, 7 to V007 and 42 to V042, so that sorting by name and counting up give
  // the same order.
  const auto name = [](int v) { return "V" + std::string(v < 10 ? "00" : v < 100 ? "0" : "") + std::to_string(v); };
  std::string ring;
  for (int v = 0; v < 100; ++v) {
    // The remainder closes the ring: V099 reads V000.
    NewView(name(v), "CREATE VIEW " + name(v) + " AS SELECT * FROM " + name((v + 1) % 100));
    ring += (v ? ", " : "") + name(v);
  }
  // A2 is added before A1, yet the comment is expected to read "A1, A2": the given order is not
  // the order in which the views were added.
  NewView("A2", "CREATE VIEW A2 AS SELECT * FROM A1");
  // The quoted form of a name has to count as a reading as well, or this pair would be no cycle.
  NewView("A1", "CREATE VIEW A1 AS SELECT * FROM \"A2\"");
  // Reads a view of the ring without being read by it, so Z has to follow the ring and must not be
  // named in its comment.
  NewView("Z", "CREATE VIEW Z AS SELECT * FROM V050");
  AddField(NewTable("SELF"), "N", "(SELECT COUNT(*) FROM SELF)");
  const std::string script = Script();
  const std::string comment = "-- These read each other in a cycle, which no order of creation resolves: ";
  EXPECT_NE(script.find(comment + "A1, A2" + NL2 + "CREATE VIEW A1 "), std::string::npos);
  const size_t cycle = script.find(comment + ring + NL2 + "CREATE VIEW V000 ");
  EXPECT_NE(cycle, std::string::npos);
  // Each search starts at the previous hit, so the loop proves that the 100 views follow the
  // comment in ascending order, not merely that they are present.
  size_t at = cycle;
  for (int v = 0; v < 100; ++v) {
    const size_t next = script.find("CREATE VIEW " + name(v) + " AS", at);
    ASSERT_NE(next, std::string::npos) << name(v);
    at = next;
  }
  EXPECT_NE(script.find("CREATE VIEW Z AS", at), std::string::npos);
  size_t comments = 0;
  // Two comments are right: one for A1 and A2, one for the ring. A third would mean that SELF or Z
  // was taken for a cycle.
  for (size_t p = script.find(comment); p != std::string::npos; p = script.find(comment, p + 1)) ++comments;
  EXPECT_EQ(comments, 2u);
}

// A line break in a name would end the comment early.
TEST_F(ScriptProducer, ACycleCommentHoldsOneLine) {
  // The names in the statements, X1 and X2, differ from the names in the model. The cycle is found
  // through the model names, which are also the ones in the comment.
  NewView("V\nDROP", "CREATE VIEW X1 AS SELECT * FROM V2");
  NewView("V2", "CREATE VIEW X2 AS SELECT * FROM \"V\nDROP\"");
  const std::string script = Script();
  // The line break inside the name becomes a blank, and the line ends right after the last name.
  EXPECT_NE(script.find("resolves: V DROP, V2\r\n"), std::string::npos) << script;
}

TEST_F(ScriptProducer, TablesAndViewsSection) {
  TCaseTable& orders = NewTable("ORDERS");
  orders.PreScript = "-- pre";
  AddField(orders, "ID");
  // This text brings its own semicolon, so no second one is added.
  NewView("V_B", "CREATE VIEW V_B AS SELECT ID FROM ORDERS;");
  // The text ends in a line comment, where a semicolon put straight behind it would be part of the
  // comment; it has to go on a line of its own. V_A also reads V_B and therefore comes after it.
  NewView("V_A", "CREATE VIEW V_A AS SELECT ID FROM V_B -- all of them");
  const std::string script = Script();
  const std::string section = Box(30, "Tables and Views", 30) + NL2 + "-- pre" + NL2 +
                              "CREATE TABLE ORDERS (\r\n    ID INTEGER);" + NL2 + "\r\n" +
                              "CREATE VIEW V_B AS SELECT ID FROM ORDERS;" + NL2 +
                              "CREATE VIEW V_A AS SELECT ID FROM V_B -- all of them\r\n;" + NL2 + NL2 +
                              Box(32, "Primary keys", 32);
  EXPECT_NE(script.find(section), std::string::npos) << script;
}

TEST_F(ScriptProducer, Generators) {
  TCGenerator* big = editor.Document->Generators.Add();
  big->Name = "gen_a";
  // 2 to the power of 40 is 1099511627776, too large for 32 bits, so a value narrowed on its way
  // into the script would show.
  big->Value = int64_t(1) << 40;
  TCGenerator* zero = editor.Document->Generators.Add();
  zero->Name = "B_GEN";
  TCaseTable& t = NewTable("T");
  TCTrigger* trigger = t.Triggers.Add();
  trigger->Name = "T_BI";
  trigger->TableName = "T";
  trigger->Active = true;
  trigger->TriggerType = 1;
  // Three ways to name a generator: gen_a without quotes is folded to GEN_A, "Quoted" keeps its
  // case, and C_GEN is not in the model at all. Generators known only from a trigger are created
  // too.
  trigger->Body = "AS BEGIN NEW.ID = GEN_ID(gen_a, 1) + GEN_ID(\"Quoted\", 1) + GEN_ID(C_GEN, 1); END";
  const std::string head = NL2 + Box(33, "Generators", 33) + NL2;
  std::string script = Script();
  // The model's gen_a is named as other model names are: quoted, unlike the
  // trigger's gen_a, which is GEN_A.
  EXPECT_NE(script.find(head + "CREATE GENERATOR \"gen_a\";\r\nCREATE GENERATOR \"Quoted\";\r\n"
                               "CREATE GENERATOR B_GEN;\r\nCREATE GENERATOR C_GEN;\r\nCREATE GENERATOR GEN_A;\r\n" +
                        Box(33, "Exceptions", 33)),
            std::string::npos)
      << script;
  // Only generators of the model get a SET line, since a trigger gives a name but no value. B_GEN
  // was never given one and is set to 0. The expected list fits sorting by the written name
  // without regard to case, with the quote mark ahead of letters.
  script = Script(csoSetGenerators);
  EXPECT_NE(script.find(head + "CREATE GENERATOR \"gen_a\";\r\nSET GENERATOR \"gen_a\" TO 1099511627776;" + NL2 +
                        "CREATE GENERATOR \"Quoted\";\r\nCREATE GENERATOR B_GEN;\r\nSET GENERATOR B_GEN TO 0;" +
                        NL2 + "CREATE GENERATOR C_GEN;\r\nCREATE GENERATOR GEN_A;\r\n" + Box(33, "Exceptions", 33)),
            std::string::npos)
      << script;
  // Upper-cased, the model's gen_a is the trigger's; a name with a blank or
  // a reserved word is quoted under either option.
  TCGenerator* blank = editor.Document->Generators.Add();
  blank->Name = "gen lower";
  TCGenerator* reserved = editor.Document->Generators.Add();
  reserved->Name = "ORDER";
  // "Quoted" comes from the trigger text and keeps its case under this option too. GEN_A is now
  // created once and carries the value of the model's gen_a.
  script = Script(csoSetGenerators | csoUpperCaseNames);
  EXPECT_NE(script.find(head + "CREATE GENERATOR \"gen lower\";\r\nSET GENERATOR \"gen lower\" TO 0;" + NL2 +
                        "CREATE GENERATOR \"ORDER\";\r\nSET GENERATOR \"ORDER\" TO 0;" + NL2 +
                        "CREATE GENERATOR \"Quoted\";\r\nCREATE GENERATOR B_GEN;\r\nSET GENERATOR B_GEN TO 0;" +
                        NL2 + "CREATE GENERATOR C_GEN;\r\nCREATE GENERATOR GEN_A;\r\n" +
                        "SET GENERATOR GEN_A TO 1099511627776;" + NL2 + Box(33, "Exceptions", 33)),
            std::string::npos)
      << script;
}

TEST_F(ScriptProducer, FormattingBlocks) {
  TCaseTable& t = NewTable("T");
  AddField(t, "ID");
  TCKey* key = t.Keys.Add();
  key->Name = "PK_T";
  key->Columns.Add("ID");
  // Taken before any block is set; the four cases below must give exactly this text.
  const std::string plain = Script();
  struct Case {
    const char* what;
    const char* block;
    std::string expected;
  } cases[] = {
      {"identity", "EXECUTE VLMBLOCK (S VARCHAR(2000)) RETURNS (R VARCHAR(2000)) AS BEGIN R = S; END", plain},
      {"syntax error", "EXECUTE VLMBLOCK (S VARCHAR(2000)) RETURNS (R VARCHAR(2000)) AS BEGIN R = ; END", plain},
      {"no output", "EXECUTE VLMBLOCK (S VARCHAR(2000)) AS BEGIN END", plain},
      {"NULL output", "EXECUTE VLMBLOCK (S VARCHAR(2000)) RETURNS (R VARCHAR(2000)) AS BEGIN R = NULL; END", plain},
  };
  for (const Case& c : cases) {
    editor.Document->FormatBlockText = c.block;
    EXPECT_EQ(Script(), c.expected) << c.what;
  }
  // The brackets show what the block receives: one statement at a time, with its terminator and
  // without the line breaks around it. SET TERM lines pass through it as well.
  editor.Document->FormatBlockText =
      "EXECUTE VLMBLOCK (S VARCHAR(2000)) RETURNS (R VARCHAR(2000)) AS BEGIN R = '<' || S || '>'; END";
  const std::string rewritten = Script();
  for (const char* statement : {"<SET TERM ^ ;>", "<SET TERM ; ^>", "<CREATE TABLE T (\r\n    ID INTEGER);>",
                                "<ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID);>"})
    EXPECT_NE(rewritten.find(statement), std::string::npos) << statement << "\n" << rewritten;
}

TEST_F(ScriptProducer, RaisingFormattingBlockKeepsWhatWasWritten) {
  TCDomain* domain = editor.Document->Domains.Add();
  domain->Name = "D_ID";
  domain->FieldType = 2;
  domain->Size = 4;
  // Divides by zero only for CREATE DOMAIN and returns other statements unchanged, so the run
  // stops at a known place, the first statement after the Domains box.
  editor.Document->FormatBlockText =
      "EXECUTE VLMBLOCK (S VARCHAR(2000)) RETURNS (R VARCHAR(2000)) AS BEGIN "
      "R = S; IF (S LIKE 'CREATE DOMAIN%') THEN R = 1 / 0; END";
  // Keeps its own producer instead of calling Script(), which would lose the text along with the
  // exception.
  TCaseScriptProducer producer;
  producer.SetDocument(editor.Document.get());
  EXPECT_ANY_THROW(producer.GenerateScript());
  EXPECT_EQ(producer.Text, Box(34, "Domains", 35) + NL2);
}

TEST_F(ScriptProducer, Descriptions) {
  TCaseTable& t = NewTable("Orders");
  // The trailing blanks are dropped and the apostrophe is doubled, giving 'It''s'. The mixed-case
  // table name has to be quoted in DESCRIBE.
  t.Description = "It's   ";
  AddField(t, "ID")->Description = "key";
  TCField* hidden = AddField(t, "X");
  hidden->Generate = false;
  hidden->Description = "hidden";
  NewView("v", "CREATE VIEW \"v\" AS SELECT 1 X FROM RDB$DATABASE").Description = "view";
  EXPECT_NE(Script(csoDescriptions).find(Box(28, "Object descriptions", 29) + NL2 +
                                         "DESCRIBE TABLE \"Orders\" 'It''s';" + NL2 +
                                         "DESCRIBE FIELD ID TABLE \"Orders\" 'key';" + NL2 +
                                         "DESCRIBE VIEW \"v\" 'view';" + NL2),
            std::string::npos);
  // A field the table does not get has no description either.
  for (const TCaseScriptOptions options : {TCaseScriptOptions{csoDescriptions}, csoDescriptions | csoDescriptionsAsUpdate})
    EXPECT_EQ(Script(options).find("hidden"), std::string::npos) << options;
  // The update form names the table in a string literal, not as an identifier, so upper-casing has
  // to reach the literal too: Orders becomes 'ORDERS'.
  EXPECT_NE(Script(csoDescriptions | csoDescriptionsAsUpdate | csoUpperCaseNames)
                .find("UPDATE RDB$RELATIONS\r\nSET RDB$DESCRIPTION = 'It''s'\r\nWHERE (RDB$RELATION_NAME = 'ORDERS');" +
                      NL2 +
                      "UPDATE RDB$RELATION_FIELDS\r\nSET RDB$DESCRIPTION = 'key'\r\n"
                      "WHERE (RDB$RELATION_NAME = 'ORDERS') AND (RDB$FIELD_NAME = 'ID');" +
                      NL2),
            std::string::npos);
}

// The block runs for each autoincrement field, here ID and M; N lies between them and must leave
// no trace.
TEST_F(ScriptProducer, AutoIncrementBlocks) {
  TCaseTable& t = NewTable("T");
  AddField(t, "ID")->AutoIncrement = true;
  AddField(t, "N");
  AddField(t, "M")->AutoIncrement = true;
  const std::string plain = Script();
  // The document, table and field arrive as handles, registered in that
  // order; the block names its objects after the table and field it reads.
  RegisterObjectPropBuiltin();
  // G goes to the generators and TR to the triggers, while X belongs to neither and is dropped. G
  // is set only if the three handles ascend, so a wrong order of arguments would show as missing
  // generators.
  editor.Document->AutoIncrementBlockText =
      "EXECUTE VLMBLOCK (D INTEGER, TB INTEGER, F INTEGER) RETURNS (G VARCHAR(200), TR VARCHAR(200), X VARCHAR(20)) "
      "AS DECLARE VARIABLE N VARCHAR(100); BEGIN "
      "N = vlmc_test_GetObjectProp(TB, 'Name') || '_' || vlmc_test_GetObjectProp(F, 'Name'); "
      "IF (D > 0 AND TB > D AND F > TB) THEN G = 'CREATE GENERATOR GEN_' || N || ';'; "
      "TR = '  -- trigger ' || N; X = 'ignored'; END";
  const std::string script = Script();
  EXPECT_NE(script.find("\r\n" + Box(20, "Generators for autoincrement fields", 21) + NL2 +
                        "CREATE GENERATOR GEN_T_ID;\r\nCREATE GENERATOR GEN_T_M;\r\n"),
            std::string::npos)
      << script;
  // The first trigger has lost its two leading blanks and the second has kept them: the joined
  // text is trimmed, not each piece. It stands ahead of the closing SET TERM.
  EXPECT_NE(script.find(NL2 + Box(21, "Triggers for autoincrement fields", 22) + NL2 +
                        "-- trigger T_ID\r\n  -- trigger T_M" + NL2 + "SET TERM ; ^"),
            std::string::npos)
      << script;
  EXPECT_EQ(script.find("ignored"), std::string::npos);
  // The first block fails while running, the second does not parse. Both give the script of a
  // document without a block, and neither throws, unlike a formatting block that raises.
  for (const char* failing : {"EXECUTE VLMBLOCK RETURNS (G VARCHAR(20)) AS BEGIN G = 1 / 0; END",
                              "EXECUTE VLMBLOCK RETURNS (G VARCHAR(20)) AS BEGIN G = ; END"}) {
    editor.Document->AutoIncrementBlockText = failing;
    EXPECT_EQ(Script(), plain) << failing;
  }
}

}  // namespace
}  // namespace quaver::test
