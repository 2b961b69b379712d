// What the live reader makes of each kind, on a database made for it.
#include <gtest/gtest.h>

#include "tests/dbcomparer/live_reader_fixture.h"

namespace quaver {
namespace {

// The test framework makes a new fixture object for each test, so the script below runs before
// every one of them. The base constructor has closed the database by then, which isql-fb needs. A
// change to the script can shift counts and lists expected in several tests, such as the two
// indices or the three grants.
class LiveReaderKinds : public test::LiveReaderTest {
 protected:
  LiveReaderKinds() {
    // The terminator is switched to ^ for the triggers and the procedure, because a body such as
    // BEGIN SUSPEND; END has semicolons of its own, at which isql would otherwise cut the
    // statement.
    Build(R"(
CREATE DOMAIN D_INT AS INTEGER DEFAULT 7;
CREATE DOMAIN D_TEXT AS VARCHAR(10) DEFAULT 'x' CHECK (VALUE <> '');
CREATE TABLE T (ID INTEGER NOT NULL, A D_INT, B D_INT DEFAULT 8, C D_TEXT default 'x', N NUMERIC(9,2),
  CONSTRAINT PK_T PRIMARY KEY (ID));
CREATE TABLE T_DESC (ID INTEGER NOT NULL, CONSTRAINT PK_DESC PRIMARY KEY (ID) USING DESC INDEX PK_DESC);
CREATE TABLE T_UNIQUE (A INTEGER, B INTEGER, UNIQUE (A, B), CONSTRAINT "it's" CHECK (A > 0));
CREATE TABLE T_REF (ID INTEGER, X INTEGER, Y INTEGER,
  CONSTRAINT FK_CASCADE FOREIGN KEY (X) REFERENCES T (ID) ON UPDATE CASCADE ON DELETE SET NULL,
  CONSTRAINT FK_RESTRICT FOREIGN KEY (Y) REFERENCES T (ID),
  CONSTRAINT FK_NO_ACTION FOREIGN KEY (ID) REFERENCES T (ID) ON UPDATE NO ACTION ON DELETE NO ACTION);
CREATE DESC INDEX IX_REF ON T_REF (X, Y);
CREATE INDEX IX_EXPR ON T_REF COMPUTED BY (X + Y);
CREATE VIEW V_CHECK AS SELECT ID, A FROM T WHERE ID > 0 WITH CHECK OPTION;
CREATE VIEW V_PLAIN (K) AS SELECT ID FROM T;
CREATE TABLE VLM$HIDDEN (A INTEGER);
CREATE GENERATOR VLM$G;
CREATE EXCEPTION "E'Q" 'Größe';
CREATE ROLE R1;
GRANT SELECT, INSERT ON T TO U1;
GRANT UPDATE (ID) ON T TO U2;
GRANT UPDATE (A) ON T TO U2;
GRANT R1 TO U3;
DECLARE EXTERNAL FUNCTION "It's" INTEGER NULL, BLOB RETURNS PARAMETER 2
  ENTRY_POINT 'Integer_To_Blob' MODULE_NAME 'udfpack';
SET TERM ^ ;
CREATE TRIGGER TR_MULTI FOR T BEFORE INSERT OR UPDATE AS BEGIN END^
CREATE TRIGGER TR_AD FOR T AFTER DELETE POSITION 3 AS BEGIN END^
CREATE TRIGGER TR_CONNECT ON CONNECT AS BEGIN END^
CREATE TRIGGER TR_DDL BEFORE CREATE TABLE OR DROP VIEW AS BEGIN END^
CREATE PROCEDURE P_DEFAULTS (D D_INT, E TYPE OF D_INT, A INTEGER = 5, B D_INT = 7, C D_INT default 9)
  RETURNS (R D_TEXT) AS BEGIN SUSPEND; END^
SET TERM ; ^
)");
  }
};

TEST_F(LiveReaderKinds, FunctionsWithTheirResultParameter) {
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  // The name was declared in quotes, so its mixed case and its apostrophe are part of the key.
  auto* function = Find<TUdfData>(Objs().Functions, "It's");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->EntryPoint, "Integer_To_Blob");
  EXPECT_EQ(function->ModuleName, "udfpack");
  // RETURNS PARAMETER 2 makes the second argument the result. The BLOB therefore shows up twice,
  // as Returns with number 2 and as Arguments[1], and the argument count stays 2.
  EXPECT_EQ(function->Returns->ParameterNumber, 2);
  EXPECT_EQ(function->Returns->DataType, dtBlob);
  ASSERT_EQ(function->Arguments.Count(), 2);
  EXPECT_EQ(function->Arguments[0].DataType, dtInteger);
  EXPECT_EQ(function->Arguments[1].DataType, dtBlob);
}

TEST_F(LiveReaderKinds, ColumnDefaultsAgainstTheirDomain) {
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  auto* table = Find<TTblData>(Objs().Tables, "T");
  ASSERT_NE(table, nullptr);
  // DefaultSource holds only what the column itself declares. A takes 7 from D_INT and stays
  // empty, while B has its own 8. The clause repeats the word as it was written, so C gives a
  // lower case "default 'x'" and B an upper case "DEFAULT 8".
  const struct {
    const char* Column;
    uint8_t DataType;
    const char* Domain;
    const char* Default;
    const char* Clause;
  } cases[] = {
      {"ID", dtInteger, "", "", ""},
      {"A", dtDomain, "D_INT", "", ""},
      {"B", dtDomain, "D_INT", "8", "DEFAULT 8"},
      // Its own default, though equal to the domain's.
      {"C", dtDomain, "D_TEXT", "'x'", "default 'x'"},
      {"N", dtNumeric, "", "", ""},
  };
  for (const auto& c : cases) {
    TFldData& column = Field(table->Columns, c.Column);
    EXPECT_EQ(column.DataType, c.DataType) << c.Column;
    EXPECT_EQ(column.DomainName, c.Domain) << c.Column;
    EXPECT_EQ(column.DefaultSource, c.Default) << c.Column;
    EXPECT_EQ(column.GetDefaultClause(), c.Clause) << c.Column;
    // This matters for C: its domain D_TEXT has a CHECK, which must stay with the domain and not
    // be repeated on the column.
    EXPECT_TRUE(column.CheckSource.empty()) << c.Column;
  }
  EXPECT_FALSE(Field(table->Columns, "ID").Nullable);
  EXPECT_EQ(Field(table->Columns, "N").Precision, 9);
  // The scale is positive here, although the engine stores it negated, as -2.
  EXPECT_EQ(Field(table->Columns, "N").Scale, 2);
  // Positions count from 0: ID, A, B and C take 0 to 3, which leaves 4 for N.
  EXPECT_EQ(Field(table->Columns, "N").Sequence, 4);
  auto* domain = Find<TDmnData>(Objs().Domains, "D_TEXT");
  ASSERT_NE(domain, nullptr);
  // The word CHECK is cut off, but the blank after it stays.
  EXPECT_EQ(domain->Field->CheckSource, " (VALUE <> '')");
  EXPECT_EQ(domain->Field->DefaultSource, "'x'");
  EXPECT_EQ(domain->Field->Size, 10);
}

TEST_F(LiveReaderKinds, DomainStepMaskedOffReportsTheColumns) {
  // Without the domain step the reader cannot resolve D_INT. It reports that per column and goes
  // on, so the run still answers true with Errors filled. The column keeps its domain type and
  // name, only the domain object is absent.
  Reader.ObjectMask.Exclude(coDomain);
  EXPECT_TRUE(Read());
  EXPECT_NE(std::find(Errors.begin(), Errors.end(), "Domain: D_INT not found for: T(A)."), Errors.end())
      << ::testing::PrintToString(Errors);
  TFldData& column = Field(Find<TTblData>(Objs().Tables, "T")->Columns, "A");
  EXPECT_EQ(column.DataType, dtDomain);
  EXPECT_EQ(column.DomainName, "D_INT");
}

TEST_F(LiveReaderKinds, ViewsAndTheirColumns) {
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  auto* view = Find<TViwData>(Objs().Views, "V_CHECK");
  ASSERT_NE(view, nullptr);
  // WITH CHECK OPTION belongs to the body, while the view's name and the AS before the select do
  // not.
  EXPECT_EQ(view->Body, "SELECT ID, A FROM T WHERE ID > 0 WITH CHECK OPTION");
  ASSERT_EQ(view->Columns.Count(), 2);
  auto* plain = Find<TViwData>(Objs().Views, "V_PLAIN");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Body, "SELECT ID FROM T");
  // The name comes from the view's own column list, not from the selected column ID.
  EXPECT_EQ(plain->Columns[0].Name, "K");
  // What parsing the select found.
  EXPECT_NE(plain->DependsOn.FindTarget(Objs().FindTableField("T", "ID")), nullptr);
  // Dependencies are looked up by the field objects of this same structure, so the tables' columns
  // have to be there for a target to be found. For the index the only source is its expression X +
  // Y.
  EXPECT_NE(view->DependsOn.FindTarget(Objs().FindTableField("T", "A")), nullptr);
  EXPECT_NE(Find<TIdxData>(Objs().Indices, "IX_EXPR")->DependsOn.FindTarget(Objs().FindTableField("T_REF", "Y")),
            nullptr);
}

TEST_F(LiveReaderKinds, TriggersByType) {
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  // Timing is 1 for BEFORE and 2 for AFTER, and the connect trigger has 1 as well. Events is 8 for
  // the single event DELETE but 0 for TR_MULTI, whose events can be told only from its type 17.
  // Triggers without a table carry DATABASE as relation name and their event as text. In the type
  // of TR_DDL, 0x2 stands for CREATE TABLE and 0x200000 for DROP VIEW.
  const struct {
    const char* Name;
    const char* Relation;
    int64_t Type;
    uint8_t Timing, Events;
    int Position;
    const char* Event;
  } cases[] = {
      {"TR_MULTI", "T", 17, 1, 0, 0, ""},
      {"TR_AD", "T", 6, 2, 8, 3, ""},
      {"TR_CONNECT", "DATABASE", 8192, 1, 0, 0, "CONNECT"},
      // The DDL class, one bit per event and the after bit clear.
      {"TR_DDL", "DATABASE", 0x4000 | 0x2 | 0x200000, 1, 0, 0,
       "CREATE TABLE OR DROP VIEW"},
  };
  for (const auto& c : cases) {
    auto* trigger = Find<TTrgData>(Objs().Triggers, c.Name);
    ASSERT_NE(trigger, nullptr) << c.Name;
    EXPECT_EQ(trigger->RelationName, c.Relation) << c.Name;
    EXPECT_EQ(trigger->TriggerType, c.Type) << c.Name;
    EXPECT_EQ(trigger->Timing, c.Timing) << c.Name;
    EXPECT_EQ(trigger->Events, c.Events) << c.Name;
    EXPECT_EQ(trigger->Position, c.Position) << c.Name;
    EXPECT_EQ(trigger->DatabaseEvent, c.Event) << c.Name;
    // A trigger's body begins with AS, unlike a procedure's, which begins with BEGIN.
    EXPECT_EQ(trigger->Body, "AS BEGIN END") << c.Name;
  }
  // Compares pointers: the trigger must refer to the very table object held by this structure, not
  // just to one of the same name.
  EXPECT_EQ(Find<TTrgData>(Objs().Triggers, "TR_MULTI")->Relation, Objs().FindTable("T"));
}

TEST_F(LiveReaderKinds, ProcedureParameterDefaults) {
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  auto* procedure = Find<TPrcData>(Objs().Procedures, "P_DEFAULTS");
  ASSERT_NE(procedure, nullptr);
  EXPECT_EQ(procedure->Body, "BEGIN SUSPEND; END");
  // The clause keeps the form of the declaration, "= 5" or "default 9". B's 7 equals the default
  // of D_INT and still counts as its own, while D and E declare none and stay empty. TYPE OF D_INT
  // is read as a domain type just like D_INT itself.
  const struct {
    const char* Param;
    uint8_t DataType;
    const char* Default;
    const char* Clause;
  } cases[] = {{"A", dtInteger, "5", "= 5"},
               {"B", dtDomain, "7", "= 7"},
               {"C", dtDomain, "9", "default 9"},
               {"D", dtDomain, "", ""},
               {"E", dtDomain, "", ""}};
  for (const auto& c : cases) {
    TFldData& param = Field(procedure->InputParams, c.Param);
    EXPECT_EQ(param.DataType, c.DataType) << c.Param;
    EXPECT_EQ(param.DefaultSource, c.Default) << c.Param;
    EXPECT_EQ(param.GetDefaultClause(), c.Clause) << c.Param;
  }
  EXPECT_EQ(Field(procedure->OutputParams, "R").DomainName, "D_TEXT");
}

TEST_F(LiveReaderKinds, IgnoreVLMObjectsOff) {
  ASSERT_TRUE(Read());
  EXPECT_EQ(Objs().FindTable("VLM$HIDDEN"), nullptr);
  EXPECT_EQ(Objs().FindGenerator("VLM$G"), nullptr);
  // The option lives in the structure that the reader fills, so the second read finds the hidden
  // table and generator only if the run leaves the option as it was set.
  Objs().IBServerOptions().IBCompareOptions().IgnoreVLMObjects = false;
  ASSERT_TRUE(Read());
  EXPECT_NE(Objs().FindTable("VLM$HIDDEN"), nullptr);
  EXPECT_NE(Objs().FindGenerator("VLM$G"), nullptr);
}

TEST_F(LiveReaderKinds, IndicesAndKeys) {
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  EXPECT_EQ(Objs().Indices.Count(), 2);  // the keys' own indices are no indices here
  auto* index = Find<TIdxData>(Objs().Indices, "IX_REF");
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->Descending);
  EXPECT_EQ(index->TableName, "T_REF");
  EXPECT_EQ(index->Columns.CommaText(), "X,Y");
  EXPECT_EQ(Find<TIdxData>(Objs().Indices, "IX_EXPR")->Body, "(X + Y)");

  // The constraint was declared without a name, so it cannot be looked up by one and is searched
  // by type. T_UNIQUE has the only UNIQUE constraint of the script.
  TCtrData* unique = nullptr;
  for (int i = 0; i < Objs().Constraints.Count(); ++i) {
    auto* c = dynamic_cast<TCtrData*>(Objs().Constraints.Objects(i));
    if (c->ConstraintType == TCtrData::ctUnique) unique = c;
  }
  ASSERT_NE(unique, nullptr);
  EXPECT_EQ(unique->Name, "");
  // The name INTEG_n is made up by the server. It goes to SecondName and leaves Name empty, which
  // keeps it apart from a name given by the user.
  EXPECT_TRUE(unique->SecondName.starts_with("INTEG_")) << unique->SecondName;
  EXPECT_EQ(unique->IndexName, "");
  EXPECT_EQ(unique->Columns.CommaText(), "A,B");

  auto* pk = Find<TCtrData>(Objs().Constraints, "PK_T");
  ASSERT_NE(pk, nullptr);
  // PK_T has a plain ascending index, for which no index name is kept. PK_DESC keeps its index
  // name although it equals the constraint's, because the descending order can only be declared in
  // a USING clause, and that needs the name.
  EXPECT_EQ(pk->IndexName, "");
  EXPECT_FALSE(pk->DescendingIndex);
  auto* pkDesc = Find<TCtrData>(Objs().Constraints, "PK_DESC");
  ASSERT_NE(pkDesc, nullptr);
  EXPECT_EQ(pkDesc->IndexName, "PK_DESC");
  EXPECT_TRUE(pkDesc->DescendingIndex);

  // CASCADE gives 2, SET NULL 4 and NO ACTION 5. FK_RESTRICT was declared without rules and gives
  // 0, so a written NO ACTION stays distinct from no clause at all.
  const struct {
    const char* Name;
    uint8_t Update, Delete;
  } rules[] = {{"FK_CASCADE", 2, 4}, {"FK_RESTRICT", 0, 0}, {"FK_NO_ACTION", 5, 5}};
  for (const auto& r : rules) {
    auto* fk = Find<TCtrData>(Objs().Constraints, r.Name);
    ASSERT_NE(fk, nullptr) << r.Name;
    EXPECT_EQ(fk->RefTableName, "T");
    EXPECT_EQ(fk->RefColumns.CommaText(), "ID");
    EXPECT_EQ(fk->UpdateRule, r.Update) << r.Name;
    EXPECT_EQ(fk->DeleteRule, r.Delete) << r.Name;
  }
  auto* check = Find<TCtrData>(Objs().Constraints, "it's");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->Body, " (A > 0)");
  EXPECT_EQ(check->TableName, "T_UNIQUE");
}

TEST_F(LiveReaderKinds, GrantsMergedByGranteeAndObject) {
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  // Each grant becomes one line of grantee, object, privilege bits, columns and kind. The lines
  // are sorted, so the order in the list does not matter. The two UPDATE grants to U2, on ID and
  // on A, must arrive as a single grant with the columns A,ID. A grant without columns leaves two
  // blanks in a row, and the role grant to U3 has no privilege bits.
  std::vector<std::string> grants;
  for (int i = 0; i < Objs().Grants.Count(); ++i) {
    auto* g = dynamic_cast<TGntData*>(Objs().Grants.Objects(i));
    grants.push_back(g->GranteeName + " " + g->ObjectName + " " + std::to_string(g->Privileges) + " " +
                     g->Columns.CommaText() + " " + std::to_string(g->GrantKind));
  }
  std::sort(grants.begin(), grants.end());
  // No owner rows: SYSDBA owns every table here.
  EXPECT_EQ(grants, (std::vector<std::string>{
                        "U1 T " + std::to_string(TGntData::prInsert | TGntData::prSelect) + "  " + std::to_string(coUserGrant),
                        "U2 T " + std::to_string(TGntData::prUpdate) + " A,ID " + std::to_string(coUserGrant),
                        "U3 R1 0  " + std::to_string(coUserGrant),
                    }));
  // Roles are keyed with the prefix "Role: ", while a grant names the same role as plain R1.
  auto* role = Find<TRolData>(Objs().Roles, "Role: R1");
  ASSERT_NE(role, nullptr);
  EXPECT_EQ(role->OwnerName, "SYSDBA");
}

TEST_F(LiveReaderKinds, ExceptionsOfAUtf8DatabaseKeepTheirBytes) {
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  auto* exception = Find<TExcData>(Objs().Exceptions, "E'Q");
  ASSERT_NE(exception, nullptr);
  // The literal is split before the e, since a hex escape takes every hex digit that follows and
  // would read \x9Fe as one number. C3 B6 and C3 9F are the UTF-8 bytes of ö and ß.
  EXPECT_EQ(exception->Message, "Gr\xC3\xB6\xC3\x9F" "e");
}

}  // namespace
}  // namespace quaver
