/*
 * Checks the SQL that sets object descriptions, first as text and then by running it on a live
 * engine. A model structure is filled with named objects, a description is assigned, and
 * GetDescriptionText builds the statement from the object's kind, the update mode, the server
 * version and the target's ODS version. All of these settings sit in the structure's shared
 * options, so they must be set before the text is asked for, and they stay in force until changed.
 * AddDescriptionStatement wraps the same information in a statement for the executor. The engine
 * test reads the descriptions back from the system tables.
 */
#include <gtest/gtest.h>
#include <ibase.h>

#include "DBComparer/comparer.h"
#include "DBComparer/sql_exec.h"
#include "platform/fib/query.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

// One object of each described kind, each described "it's".
struct DescribedModel {
  // Every object has a name of its own across all kinds, which lets Find take a bare name. The
  // builder keeps working on the caller's structure, so the structure must outlive this object.
  explicit DescribedModel(TDBStructure& structure) : Model(structure) {
    Model.Add<TDmnData>("D");
    TTblData& table = Model.Add<TTblData>("T");
    Model.Column(table, "C");
    TViwData& view = Model.Add<TViwData>("V");
    Model.Column(view, "VC");
    TPrcData& procedure = Model.Add<TPrcData>("P");
    Model.Input(procedure, "A");
    Model.Add<TTrgData>("TR");
    Model.Add<TExcData>("E");
    Model.Add<TIdxData>("I");
    Model.Add<TUdfData>("F");
    Model.Add<TGnrData>("G");
    Model.Add<TRolData>("R");
    Model.Add<TCtrData>("CK").SetConstraintType(TCtrData::ctCheck);
  }
  // All lookups run, and the first that is not null wins. Columns and parameters are searched only
  // under T, V and P. An unknown name throws, so a typing error in a case table fails the test
  // instead of dereferencing null.
  TDbObj& Find(const std::string& name) {
    TObjs& objs = Model.Objs();
    for (TDbObj* obj : {objs.FindDomain(name), objs.FindTable(name), objs.FindView(name),
                        objs.FindProcedure(name), objs.FindTrigger(name), objs.FindException(name),
                        objs.FindIndex(name), objs.FindFunction(name), objs.FindGenerator(name),
                        objs.FindRole(name), objs.Constraints.Find(name), objs.FindTableField("T", name),
                        objs.FindViewField("V", name), objs.FindProcedureParam("P", name)})
      if (obj) return *obj;
    throw std::runtime_error("no object " + name);
  }
  test::ModelBuilder Model;
};

TEST(DescriptionText, PerKindAndMode) {
  TDBStructure structure;
  DescribedModel model(structure);
  // In each expected text the apostrophe of it's is doubled to form an SQL literal. The check
  // constraint CK is the exception: it gets a plain comment with the text unchanged in system
  // table mode and nothing in the other two modes.
  const struct {
    const char* Name;
    TUpdateDescriptionType Mode;
    const char* Text;
  } cases[] = {
      {"D", udSysTables, "UPDATE RDB$FIELDS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$FIELD_NAME = 'D'"},
      {"T", udSysTables, "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$RELATION_NAME = 'T'"},
      {"V", udSysTables, "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$RELATION_NAME = 'V'"},
      {"TR", udSysTables, "UPDATE RDB$TRIGGERS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$TRIGGER_NAME = 'TR'"},
      {"F", udSysTables, "UPDATE RDB$FUNCTIONS SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$FUNCTION_NAME = 'F'"},
      {"R", udSysTables, "UPDATE RDB$ROLES SET RDB$DESCRIPTION = \r\n'it''s'\r\nWHERE RDB$ROLE_NAME = 'R'"},
      {"C", udSysTables,
       "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'it''s'\r\n"
       "WHERE RDB$RELATION_NAME = 'T' AND RDB$FIELD_NAME = 'C'"},
      {"A", udSysTables,
       "UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = \r\n'it''s'\r\n"
       "WHERE RDB$PROCEDURE_NAME = 'P' AND RDB$PARAMETER_NAME = 'A'"},
      {"CK", udSysTables, "/* it's */"},
      {"D", udDescribe, "DESCRIBE DOMAIN D\r\n'it''s'"},
      {"F", udDescribe, "DESCRIBE FUNCTION F\r\n'it''s'"},
      {"G", udDescribe, "DESCRIBE GENERATOR G\r\n'it''s'"},
      {"C", udDescribe, "DESCRIBE FIELD C TABLE T\r\n'it''s'"},
      {"VC", udDescribe, "DESCRIBE FIELD VC VIEW V\r\n'it''s'"},
      {"A", udDescribe, "DESCRIBE PARAMETER A PROCEDURE P\r\n'it''s'"},
      // The script engine has no DESCRIBE INDEX.
      {"I", udDescribe, "COMMENT ON INDEX I IS\r\n'it''s'"},
      {"CK", udDescribe, ""},
      {"F", udComment, "COMMENT ON EXTERNAL FUNCTION F IS\r\n'it''s'"},
      {"I", udComment, "COMMENT ON INDEX I IS\r\n'it''s'"},
      {"E", udComment, "COMMENT ON EXCEPTION E IS\r\n'it''s'"},
      {"C", udComment, "COMMENT ON COLUMN T.C IS\r\n'it''s'"},
      {"VC", udComment, "COMMENT ON COLUMN V.VC IS\r\n'it''s'"},
      {"A", udComment, "COMMENT ON PARAMETER P.A IS\r\n'it''s'"},
      {"CK", udComment, ""},
  };
  TObjs& objs = structure.Objs();
  for (const auto& c : cases) {
    TDbObj& obj = model.Find(c.Name);
    obj.Description = "it's";
    // The mode belongs to the structure's options, not to the object, so it is set again for every
    // case.
    objs.IBServerOptions().IBCompareOptions().UpdateDescriptionMode = c.Mode;
    EXPECT_EQ(obj.GetDescriptionText(), c.Text) << c.Name << " mode " << int(c.Mode);
  }
  // Names are quoted as the dialect asks.
  TDbObj& lower = model.Model.Add<TTblData>("lower");
  lower.Description = "x";
  EXPECT_EQ(lower.GetDescriptionText(), "COMMENT ON TABLE \"lower\" IS\r\n'x'");
  // With descriptions excluded from the comparison, every object gives an empty text although its
  // Description is still set.
  objs.CompareObjects.Exclude(coDescription);
  for (const auto& c : cases) EXPECT_EQ(model.Find(c.Name).GetDescriptionText(), "") << c.Name;
}

TEST(DescriptionText, Firebird3WritesCommentsInPlaceOfSystemTableUpdates) {
  TDBStructure structure;
  DescribedModel model(structure);
  TObjs& objs = structure.Objs();
  TDbObj& table = model.Find("T");
  table.Description = "d";
  // System table updates are the default mode, and the mode is never changed in this test: only
  // the version settings turn the result into COMMENT ON.
  EXPECT_EQ(objs.IBServerOptions().IBCompareOptions().UpdateDescriptionMode, udSysTables);
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with the prefix.
  EXPECT_EQ(table.GetDescriptionText().rfind("UPDATE RDB$RELATIONS", 0), 0u);
  objs.IBServerOptions().SQLServerVersion = st_FireBird_3x;
  EXPECT_EQ(table.GetDescriptionText(), "COMMENT ON TABLE T IS\r\n'd'");
  // ODS 12 of the target does the same for an older version setting.
  objs.IBServerOptions().SQLServerVersion = st_FireBird_15;
  // Role 2 marks the structure as the target, whose ODS version is consulted as well. With the
  // version set to Firebird 1.5, ODS 12 gives COMMENT ON and ODS 11 goes back to the update.
  objs.SetRole(2);
  objs.IBServerOptions().DatabaseOptions().ODSMajorVersion = 12;
  EXPECT_EQ(table.GetDescriptionText(), "COMMENT ON TABLE T IS\r\n'd'");
  objs.IBServerOptions().DatabaseOptions().ODSMajorVersion = 11;
  EXPECT_EQ(table.GetDescriptionText().rfind("UPDATE RDB$RELATIONS", 0), 0u);
}

TEST(DescriptionText, StatementsCarryKindAndSecondName) {
  TDBStructure structure;
  DescribedModel model(structure);
  TIBSQLExec exec;
  structure.Objs().SQLExec = &exec;
  TDbObj& column = model.Find("C");
  column.Description = "c";
  // For a column, SecondName carries the owning table, since the column name alone would not
  // identify it.
  TStatement* statement = exec.AddDescriptionStatement(&column);
  ASSERT_NE(statement, nullptr);
  EXPECT_EQ(statement->StatementKind, skDescription);
  EXPECT_EQ(statement->ObjectKind, 11);
  EXPECT_EQ(statement->SecondName, "T");
  EXPECT_EQ(statement->Action, 11);
  EXPECT_EQ(statement->DescriptionText, "c");
  EXPECT_EQ(exec.AddDescriptionStatement(&model.Find("A"))->ObjectKind, 12);
  EXPECT_EQ(exec.AddDescriptionStatement(&model.Find("G"))->ObjectKind, 9);
  // Both an excluded description and a null object give nullptr, so callers must check the result
  // before using it.
  structure.Objs().CompareObjects.Exclude(coDescription);
  EXPECT_EQ(exec.AddDescriptionStatement(&column), nullptr);
  EXPECT_EQ(exec.AddDescriptionStatement(nullptr), nullptr);
}

class DescriptionOnEngine : public test::FbFixture {};

// The statements the model writes for Firebird 3 set the descriptions
// exactly, quote and line break included.
TEST_F(DescriptionOnEngine, CommentStatementsSetTheDescriptions) {
  // The model below repeats these names. The mixed-case "Orders" and "Total" exist only under
  // their exact spelling, so the statements fail if the quoting is lost.
  ExecSQL("CREATE DOMAIN D AS INTEGER");
  ExecSQL("CREATE TABLE \"Orders\" (C INTEGER, \"Total\" D)");
  ExecSQL("CREATE GENERATOR G");
  ExecSQL("CREATE EXCEPTION E 'e'");
  ExecSQL("CREATE PROCEDURE P (A INTEGER) AS BEGIN EXIT; END");
  const std::string text = "it's\r\nsecond line";
  // Firebird 3 refuses direct updates of its system tables. The udSysTables round can therefore
  // succeed only if the ODS version makes the model write COMMENT ON instead.
  for (TUpdateDescriptionType mode : {udComment, udSysTables}) {
    TDBStructure structure;
    test::ModelBuilder model(structure);
    TObjs& objs = structure.Objs();
    objs.SetRole(2);
    objs.IBServerOptions().DatabaseOptions().ODSMajorVersion =
        static_cast<int>(Database.DatabaseInfoInt(isc_info_ods_version));
    objs.IBServerOptions().IBCompareOptions().UpdateDescriptionMode = mode;
    TTblData& table = model.Add<TTblData>("Orders");
    TPrcData& procedure = model.Add<TPrcData>("P");
    // The second round writes a different text, ending in " (ODS)", so descriptions left by the
    // first round cannot satisfy its checks.
    const std::string suffix = mode == udComment ? "" : " (ODS)";
    // The casts give the list a single element type; the builder calls return references to
    // different classes.
    for (TDbObj* obj : {static_cast<TDbObj*>(&model.Add<TDmnData>("D")), static_cast<TDbObj*>(&table),
                        static_cast<TDbObj*>(&model.Column(table, "Total")),
                        static_cast<TDbObj*>(&model.Add<TGnrData>("G")),
                        static_cast<TDbObj*>(&model.Add<TExcData>("E")), static_cast<TDbObj*>(&procedure),
                        static_cast<TDbObj*>(&model.Input(procedure, "A"))}) {
      obj->Description = text + suffix;
      // Runs each statement at once, so a syntax error is tied to the object being described.
      ExecSQL(obj->GetDescriptionText());
    }
    const std::string expected = text + suffix;
    EXPECT_EQ(QueryValue("SELECT RDB$DESCRIPTION FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'D'"), expected);
    EXPECT_EQ(QueryValue("SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'Orders'"),
              expected);
    EXPECT_EQ(QueryValue("SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'Total'"),
              expected);
    EXPECT_EQ(QueryValue("SELECT RDB$DESCRIPTION FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G'"), expected);
    EXPECT_EQ(QueryValue("SELECT RDB$DESCRIPTION FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E'"), expected);
    EXPECT_EQ(QueryValue("SELECT RDB$DESCRIPTION FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'P'"), expected);
    EXPECT_EQ(QueryValue("SELECT RDB$DESCRIPTION FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PARAMETER_NAME = 'A'"),
              expected);
  }
}

}  // namespace
}  // namespace quaver
