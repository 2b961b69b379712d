/*
 * Checks which objects and columns the parser links to a view, procedure, trigger, check, index or
 * computed column by reading its body, and how it reports bodies it cannot read. Most tests put a
 * script after a common set of tables and let the reader build the objects, then compare the links
 * as one line of text. Another test fills the container by hand and calls ParseBody on single
 * objects. Messages collect in the parser, so their count shows whether an error was reported once
 * or repeated, and later statements show whether reading went on.
 */
#include <gtest/gtest.h>

#include "tests/dbcomparer/script_reading.h"

namespace quaver {
namespace {

using test::ReadScript;

// X belongs to T1 and Y to T2 alone, so an unqualified name can be traced to one table, while ID
// is in both and needs the query's context. The five lines also shift the line numbers in
// messages.
const char* const kTables =
    "CREATE TABLE T1 (ID INTEGER, X INTEGER);\r\n"
    "CREATE TABLE T2 (ID INTEGER, Y INTEGER);\r\n"
    "CREATE TABLE T (PRICE INTEGER, A INTEGER);\r\n"
    "CREATE GENERATOR G;\r\n"
    "CREATE EXCEPTION E 'e';\r\n";

TEST(IbExParser, BodyLinks) {
  // A table is linked as well as its columns, so SELECT * gives the table alone. A name that is
  // not known yet gives no link and no message: calling Q links to it only where Q was created
  // earlier. A procedure calling itself and the system table RDB$DATABASE give none either. A
  // local variable G hides the generator G, whereas NEXT VALUE FOR G and GEN_ID(G, 1) reach it.
  const struct {
    const char* Script;
    const char* Object;
    const char* Links;
  } cases[] = {
      {"CREATE VIEW V AS SELECT A.X, B.Y FROM T1 A JOIN T2 B ON A.ID = B.ID;", "V", "T1 T1.ID T1.X T2 T2.ID T2.Y"},
      {"CREATE VIEW V (N) AS SELECT COUNT(*) FROM T1 WHERE X IN (SELECT Y FROM T2);", "V", "T1 T1.X T2 T2.Y"},
      {"CREATE VIEW V AS SELECT X FROM T1 UNION SELECT Y FROM T2;", "V", "T1 T1.X T2 T2.Y"},
      {"CREATE VIEW V AS SELECT * FROM T1;", "V", "T1"},
      {"CREATE VIEW V AS SELECT D.X FROM (SELECT X FROM T1) D;", "V", "T1 T1.X"},
      {"CREATE VIEW V AS SELECT RDB$RELATION_ID FROM RDB$DATABASE;", "V", ""},
      {"SET TERM ^;\r\nCREATE TRIGGER TR FOR T BEFORE UPDATE AS BEGIN NEW.PRICE = OLD.PRICE + 1; END^", "TR",
       "T T.PRICE"},
      {"SET TERM ^;\r\nCREATE PROCEDURE P AS BEGIN EXECUTE PROCEDURE P; END^", "P", ""},
      {"SET TERM ^;\r\nCREATE PROCEDURE P AS BEGIN EXECUTE PROCEDURE Q; END^", "P", ""},
      {"SET TERM ^;\r\nCREATE PROCEDURE Q AS BEGIN EXIT; END^\r\n"
       "CREATE PROCEDURE P AS BEGIN EXECUTE PROCEDURE Q; END^", "P", "Q"},
      {"SET TERM ^;\r\nCREATE PROCEDURE P AS DECLARE I INTEGER; BEGIN I = NEXT VALUE FOR G; I = GEN_ID(G, 1); "
       "END^", "P", "G"},
      {"SET TERM ^;\r\nCREATE PROCEDURE P AS DECLARE VARIABLE G INTEGER; BEGIN G = G + 1; END^", "P", ""},
      {"SET TERM ^;\r\nCREATE PROCEDURE P AS BEGIN INSERT INTO T (PRICE) VALUES (1); "
       "UPDATE T1 SET X = 2 WHERE ID = 3; DELETE FROM T2; EXCEPTION E; END^", "P",
       "E T T.PRICE T1 T1.ID T1.X T2"},
      {"SET TERM ^;\r\nCREATE PROCEDURE P RETURNS (R INTEGER) AS BEGIN FOR SELECT X FROM T1 INTO :R DO "
       "BEGIN IF (R > 0) THEN SUSPEND; END WHEN ANY DO EXIT; END^", "P", "T1 T1.X"},
      {"CREATE VIEW V AS WITH A AS (SELECT X FROM T1), B AS (SELECT Y FROM T2) SELECT X FROM A;", "V",
       "T1 T1.X T2 T2.Y"},
      {"SET TERM ^;\r\nCREATE PROCEDURE P AS DECLARE I VARCHAR(9) DEFAULT (CAST(GEN_ID(G, 0) AS VARCHAR(9))); "
       "BEGIN I = CAST(:I AS INTEGER); END^", "P", "G"},
  };
  for (const auto& c : cases) {
    ReadScript read(std::string(kTables) + c.Script);
    EXPECT_EQ(read.MessageTexts(), "") << c.Script;
    // The cases do not say what kind of object they name, so the kinds are tried in turn.
    TDbObj* obj = read.Objs().FindView(c.Object);
    if (!obj) obj = read.Objs().FindProcedure(c.Object);
    if (!obj) obj = read.Objs().FindTrigger(c.Object);
    ASSERT_NE(obj, nullptr) << c.Script;
    EXPECT_EQ(ReadScript::Links(obj), c.Links) << c.Script;
  }
}

TEST(IbExParser, TypesInsideBodiesAreTypesOnly) {
  // A variable's or a CAST's type never makes a constraint or a computed body.
  ReadScript read(std::string(kTables) +
                  "SET TERM ^;\r\nCREATE PROCEDURE P AS DECLARE Y INTEGER CHECK (Y > 0); "
                  "BEGIN Y = CAST(1 AS COMPUTED BY (CAST(2 AS COMPUTED BY (1)))); END^");
  // The faulty types are reported, but the procedure is still kept, and the CHECK on the variable
  // must not end up among the table constraints.
  EXPECT_TRUE(read.Parser.Messages().HasErrors());
  EXPECT_EQ(read.Objs().Constraints.Count(), 0);
  ASSERT_NE(read.Objs().FindProcedure("P"), nullptr);
}

// The script's lines end in CR LF: the code's do not.
TEST(IbExParser, StoredBodies) {
  // No SET TERM is used, so the procedure has to be read to its own END past the inner semicolons.
  // The generator after it shows that reading resumed in the right place. The closing semicolon is
  // not stored.
  ReadScript read(std::string(kTables) +
                  "CREATE VIEW V AS SELECT X FROM T1;\r\n"
                  "CREATE PROCEDURE P AS\r\nBEGIN\r\n  EXIT;\r\nEND;\r\n"
                  "CREATE GENERATOR AFTER_P;");
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(read.Objs().FindView("V")->Body, "SELECT X FROM T1");
  EXPECT_EQ(read.Objs().FindProcedure("P")->Body, "BEGIN\n  EXIT;\nEND");
  EXPECT_NE(read.Objs().FindGenerator("AFTER_P"), nullptr);
}

TEST(IbExParser, ContextVariablesOutsideTriggersAreErrors) {
  ReadScript read(std::string(kTables) + "SET TERM ^;\r\nCREATE PROCEDURE P AS\r\nBEGIN\r\n  NEW.PRICE = 1;\r\nEND^");
  ASSERT_EQ(read.Parser.Messages().Count(), 1);
  const TMsgData& message = read.Parser.Messages().Items(0);
  EXPECT_EQ(message.Text, "Procedure P: NEW./OLD. context variable is not into trigger body.");
  EXPECT_EQ(message.Line, 9);
  EXPECT_EQ(message.Source, "test.sql");
  ASSERT_EQ(read.Shown.size(), 1u);
  EXPECT_EQ(read.Shown[0].rfind("Procedure P: NEW./OLD.", 0), 0u);
}

TEST(IbExParser, BrokenSelectIsReadOnce) {
  ReadScript read(std::string(kTables) + "CREATE VIEW V AS SELECT X + FROM T1;");
  // A second message here would mean the faulty SELECT had been read again. The view itself is
  // kept in spite of the error.
  ASSERT_EQ(read.Parser.Messages().Count(), 1) << read.MessageTexts();
  EXPECT_EQ(read.Parser.Messages().Items(0).Text.rfind("View V: ", 0), 0u);
  EXPECT_NE(read.Objs().FindView("V"), nullptr);
}

TEST(IbExParser, DeepNestingGivesOneError) {
  // Far more parentheses than the parser will follow, so it has to stop at its own limit instead
  // of recursing until the stack runs out.
  const std::string parens(100000, '(');
  ReadScript read(std::string(kTables) + "CREATE VIEW V AS SELECT " + parens + "1 FROM T1;\r\nCREATE ROLE R;");
  ASSERT_EQ(read.Parser.Messages().Count(), 1) << read.MessageTexts().substr(0, 300);
  EXPECT_EQ(read.Parser.Messages().Items(0).Text, "View V: Nesting too deep.");
  EXPECT_NE(read.Objs().FindRole("R"), nullptr);  // the next statement is read again
}

TEST(IbExParser, NestedSelectsAreReadOnceEach) {
  // Each level used to be read again for every enclosing pass: 2^30 reads.
  std::string select = "SELECT X FROM T1";
  // The innermost SELECT gives T1 and T1.X. The 30 around it add T2 without a column, however
  // often it is repeated.
  for (int i = 0; i < 30; ++i) select = "SELECT (" + select + ") FROM T2";
  ReadScript read(std::string(kTables) + "CREATE VIEW V AS " + select + ";");
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(ReadScript::Links(read.Objs().FindView("V")), "T1 T1.X T2");
}

// What the live reader does: objects already in the container, their bodies
// parsed one by one.
TEST(IbExParser, ParseBodyOfHeldObjects) {
  TDBStructure structure;
  TObjs& objs = structure.Objs();
  auto table = std::make_unique<TTblData>(&objs);
  table->Name = "T";
  for (const char* name : {"A", "B"}) {
    auto column = std::make_unique<TFldData>(&objs);
    column->Name = name;
    column->RelationName = "T";
    column->Owner = table.get();
    table->Columns.Add(std::move(column));
  }
  // The plain pointer is taken before the object is moved into the container, which leaves the
  // unique_ptr empty. The same is done for the check, procedure and index below.
  TTblData* t = table.get();
  objs.AddObject(std::move(table));
  auto function = std::make_unique<TUdfData>(&objs);
  function->Name = "F";
  objs.AddObject(std::move(function));
  auto check = std::make_unique<TCtrData>(&objs);
  check->Name = "CK";
  check->SetConstraintType(TCtrData::ctCheck);
  check->TableName = "T";
  check->Body = "CHECK (A > B)";
  TCtrData* ck = check.get();
  objs.AddObject(std::move(check));
  auto procedure = std::make_unique<TPrcData>(&objs);
  procedure->Name = "P";
  procedure->Body = "DECLARE X INTEGER;\r\nBEGIN\r\n  SELECT MAX(A) FROM T INTO :X;\r\nEND";
  TPrcData* p = procedure.get();
  objs.AddObject(std::move(procedure));
  auto index = std::make_unique<TIdxData>(&objs);
  index->Name = "IX";
  index->TableName = "T";
  index->Body = "(F(B))";
  TIdxData* ix = index.get();
  objs.AddObject(std::move(index));
  TFldData& computed = t->Columns[1];
  computed.Body = "(A * 2)";

  TIbExParser parser(&objs);
  parser.OnError = [](TCustomParser*, const std::string&) {};
  parser.ProgressEnabled = false;
  // The list type is spelled out because the pointers are of different classes, and a bare braced
  // list could not settle on one.
  for (TDbObj* obj : std::initializer_list<TDbObj*>{ck, p, ix, &computed}) parser.ParseBody(obj);
  EXPECT_EQ(parser.Messages().Count(), 0);
  // The check, index and computed column link to the columns they use but not to the table T,
  // while the procedure selects from T and so links to it too.
  EXPECT_EQ(ReadScript::Links(ck), "T.A T.B");
  EXPECT_EQ(ReadScript::Links(p), "T T.A");
  EXPECT_EQ(ReadScript::Links(ix), "F T.B");
  EXPECT_EQ(ReadScript::Links(&computed), "T.A");

  // Neither this exception nor the procedure after it is added to the container, as ParseBody
  // takes the object it is given. Messages add up over the calls, so the count goes from 1 to 2.
  TExcData exception(&objs);
  exception.Name = "E";
  exception.Body = "x";
  parser.ParseBody(&exception);
  ASSERT_EQ(parser.Messages().Count(), 1);
  EXPECT_EQ(parser.Messages().Items(0).Text, "Body parsing for DB-Obj: (TExcData) not implemented.");
  // The variable is free again after the earlier move. It keeps ownership this time, so the object
  // is still alive when the message's Obj is compared with it.
  procedure = std::make_unique<TPrcData>(&objs);
  procedure->Body = "BEGIN SELECT FROM; END";
  procedure->Name = "BAD";
  parser.ParseBody(procedure.get());
  ASSERT_EQ(parser.Messages().Count(), 2);
  EXPECT_EQ(parser.Messages().Items(1).Text.rfind("Procedure BAD: ", 0), 0u);
  EXPECT_EQ(parser.Messages().Items(1).Obj, procedure.get());
}

// Firebird 3's PSQL as isql-fb -x writes it: each body is read without a
// message and keeps the links of what it uses.
TEST(IbExParser, Firebird3BodiesAreRead) {
  // P has a parameter X that shares its name with a column of T1. Inside a SELECT from T1 a plain
  // X is the column and gives T1.X, while in X = X + 1 it is the parameter and gives nothing. SQL
  // held in a string for EXECUTE STATEMENT adds no links, nor does TYPE OF COLUMN T1.X. What a
  // local procedure such as STEP uses is counted for P.
  const struct {
    const char* Body;
    const char* Links;
  } cases[] = {
      {"BEGIN IF (X < 0) THEN EXCEPTION E USING (X, 'range'); END", "E"},
      {"BEGIN EXCEPTION E 'text ' || X; END", "E"},
      {"BEGIN BEGIN X = 1; WHEN ANY DO EXCEPTION; END END", ""},
      {"BEGIN WHILE (X < 3) DO BEGIN X = X + 1; IF (X = 2) THEN CONTINUE; LEAVE; END END", ""},
      {"DECLARE FUNCTION HALF (A INTEGER) RETURNS INTEGER AS BEGIN RETURN A / 2; END\r\n"
       "BEGIN X = HALF(X); END", ""},
      {"DECLARE FUNCTION LATER (A INTEGER) RETURNS INTEGER;\r\n"
       "DECLARE FUNCTION LATER (A INTEGER) RETURNS INTEGER AS DECLARE N INTEGER = 1; BEGIN RETURN A + N; END\r\n"
       "BEGIN X = LATER(X); END", ""},
      {"DECLARE PROCEDURE STEP (A INTEGER = 0) RETURNS (B INTEGER) AS\r\n"
       "BEGIN SELECT T1.X FROM T1 WHERE T1.ID = :A INTO :B; SUSPEND; END\r\n"
       "BEGIN SELECT B FROM STEP(:X) INTO :X; EXECUTE PROCEDURE STEP(1) RETURNING_VALUES :X; END",
       "T1 T1.ID T1.X"},
      {"DECLARE C SCROLL CURSOR FOR (SELECT ID FROM T2);\r\n"
       "BEGIN OPEN C; FETCH FIRST FROM C INTO :X; FETCH ABSOLUTE 2 FROM C INTO :X; FETCH C INTO :X; "
       "CLOSE C; END",
       "T2 T2.ID"},
      {"DECLARE C NO SCROLL CURSOR FOR (SELECT Y FROM T2); BEGIN OPEN C; CLOSE C; END", "T2 T2.Y"},
      {"BEGIN FOR SELECT ID FROM T1 INTO :X AS CURSOR K DO UPDATE T1 SET X = 1 WHERE CURRENT OF K; END",
       "T1 T1.ID T1.X"},
      {"BEGIN EXECUTE STATEMENT ('SELECT 1 FROM T2 WHERE ID = :A') (A := X) WITH AUTONOMOUS TRANSACTION "
       "AS USER 'SYSDBA' INTO :X; END",
       ""},
      {"BEGIN FOR EXECUTE STATEMENT 'SELECT 1 FROM T2' ON EXTERNAL 'db' INTO :X DO X = X + 1; END", ""},
      {"BEGIN BEGIN X = 1; WHEN SQLSTATE '22012' DO X = 0; WHEN GDSCODE arith_except, EXCEPTION E DO X = 2; "
       "END END",
       "E"},
      {"BEGIN X = IIF(TRUE IS DISTINCT FROM FALSE, 1, 0); "
       "SELECT COUNT(*) FROM T1 WHERE (X > 0) IS TRUE INTO :X; END",
       "T1 T1.X"},
      {"BEGIN SELECT ROW_NUMBER() OVER (PARTITION BY X ORDER BY ID) FROM T1 ROWS 1 INTO :X; END", "T1 T1.ID T1.X"},
      {"BEGIN WITH RECURSIVE R (N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 3) "
       "SELECT MAX(N) FROM R INTO :X; END",
       ""},
      {"BEGIN UPDATE OR INSERT INTO T2 (ID, Y) VALUES (1, 2) MATCHING (ID) RETURNING Y INTO :X; END",
       "T2 T2.ID T2.Y"},
      {"BEGIN MERGE INTO T2 USING T1 S ON S.ID = T2.ID WHEN MATCHED AND S.X > 0 THEN UPDATE SET Y = S.X "
       "WHEN NOT MATCHED THEN INSERT (ID, Y) VALUES (S.ID, S.X); END",
       "T1 T1.ID T1.X T2 T2.ID T2.Y"},
      {"BEGIN IN AUTONOMOUS TRANSACTION DO INSERT INTO T2 (ID) VALUES (NEXT VALUE FOR G); "
       "X = RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION'); END",
       "G T2 T2.ID"},
      {"DECLARE D TYPE OF COLUMN T1.X; DECLARE B BOOLEAN = FALSE; BEGIN D = 1; B = NOT B; END", ""},
  };
  for (const auto& c : cases) {
    // The header is the same for every case, and SET TERM lets the semicolons inside the body pass
    // until the closing ^.
    ReadScript read(std::string(kTables) + "SET TERM ^;\r\nCREATE PROCEDURE P (X INTEGER) AS\r\n" + c.Body + "^");
    EXPECT_EQ(read.MessageTexts(), "") << c.Body;
    TDbObj* procedure = read.Objs().FindProcedure("P");
    ASSERT_NE(procedure, nullptr) << c.Body;
    EXPECT_EQ(ReadScript::Links(procedure), c.Links) << c.Body;
  }
}

// A body the reader cannot read costs only its own links: the bodies after
// it are read with theirs, and each shows its own first error.
TEST(IbExParser, AnUnreadBodyLeavesTheNextOnesTheirLinks) {
  ReadScript read(std::string(kTables) +
                  "SET TERM ^;\r\n"
                  "CREATE PROCEDURE BAD1 AS BEGIN X = = 1; END^\r\n"
                  "CREATE PROCEDURE GOOD AS DECLARE N INTEGER; BEGIN SELECT X FROM T1 INTO :N; END^\r\n"
                  "CREATE PROCEDURE BAD2 AS BEGIN SELECT FROM; END^\r\n"
                  "SET TERM ;^\r\n"
                  "CREATE VIEW V AS SELECT Y FROM T2;\r\n");
  // GOOD stands between the two faulty procedures and V after both, so each shows that reading
  // recovered. The two errors shown are one for each faulty body.
  EXPECT_EQ(ReadScript::Links(read.Objs().FindProcedure("GOOD")), "T1 T1.X");
  EXPECT_EQ(ReadScript::Links(read.Objs().FindView("V")), "T2 T2.Y");
  EXPECT_EQ(read.Shown.size(), 2u) << testing::PrintToString(read.Shown);
}

}  // namespace
}  // namespace quaver
