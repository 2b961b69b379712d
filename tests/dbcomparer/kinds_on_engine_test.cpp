/*
 * Runs the SQL texts that the model builds for procedures, triggers, generators and grants on a
 * real Firebird 3 engine, and reads the results back by query or from the system tables. The
 * fixture sets the model to dialect 3 and the matching server version and creates table T, on
 * which the table triggers and grants depend. Each test fills model objects, executes their texts
 * in the order create, alter, drop as far as it needs them, and compares what the engine stored.
 */
#include <gtest/gtest.h>

#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

// The texts of the model's kinds as Firebird 3 takes them.
class KindsOnEngine : public test::FbFixture {
 protected:
  KindsOnEngine() : Model(Structure) {
    Structure.Objs().IBServerOptions().SQLDialect = 3;
    Structure.Objs().IBServerOptions().SQLServerVersion = st_FireBird_3x;
    ExecSQL("CREATE TABLE T (A INTEGER)");
  }
  TTrgData& Trigger(const std::string& name, const std::string& relation, int64_t type, const std::string& event = "") {
    TTrgData& trigger = Model.Add<TTrgData>(name);
    trigger.SetRelationName(relation);
    trigger.TriggerType = type;
    trigger.DatabaseEvent = event;
    trigger.Body = " AS BEGIN END";
    return trigger;
  }
  // Structure has to be declared before Model, because members are built in this order and Model
  // is constructed from it.
  TDBStructure Structure;
  test::ModelBuilder Model;
};

// Empty bodies, database and DDL trigger headers: the engine stores the
// type the model holds.
TEST_F(KindsOnEngine, EmptyBodiesAndTriggerHeadersAreValid) {
  // One procedure has no output and the other returns R, since their empty bodies differ.
  TPrcData& plain = Model.Add<TPrcData>("P_EXIT");
  Model.Input(plain, "X").DataType = dtInteger;
  TPrcData& rows = Model.Add<TPrcData>("P_SUSPEND");
  Model.Output(rows, "R").DataType = dtInteger;
  ExecSQL(plain.GetCreateEmptyText());
  ExecSQL(rows.GetCreateEmptyText());
  rows.Body = "BEGIN R = 7; SUSPEND; END";
  ExecSQL(rows.GetAlterText());
  EXPECT_EQ(QueryValue("SELECT R FROM P_SUSPEND"), "7");
  ExecSQL(rows.GetAlterEmptyText());
  // One row shows that the empty body of a procedure with output still returns a row and can be
  // selected from.
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM P_SUSPEND"), "1");

  // The DDL rows give no event text, so their headers have to come from the type number alone.
  const struct {
    const char* Name;
    const char* Relation;
    int64_t Type;
    const char* Event;
  } triggers[] = {
      {"TR_BIU", "T", 17, ""},
      {"TR_AD", "T", 6, ""},
      {"TR_CONNECT", "DATABASE", 8192, "CONNECT"},
      {"TR_COMMIT", "DATABASE", 8195, "TRANSACTION COMMIT"},
      {"TR_DDL", "DATABASE", 0x4000 | 2, ""},
      {"TR_DDL_AFTER", "DATABASE", 0x4000 | 1 | 4 | 32, ""},
  };
  for (const auto& t : triggers) {
    TTrgData& trigger = Trigger(t.Name, t.Relation, t.Type, t.Event);
    ExecSQL(trigger.GetCreateTextEmptyBody());
    // This body differs from the empty one, so the query below shows that the ALTER took effect,
    // and also that it kept the trigger type.
    trigger.Body = " AS BEGIN IF (1 = 0) THEN EXIT; END";
    ExecSQL(trigger.GetAlterText());
    EXPECT_EQ(QueryValue(std::string("SELECT RDB$TRIGGER_TYPE || '|' || TRIM(COALESCE(RDB$RELATION_NAME, '-')) || '|' || "
                                     "CAST(RDB$TRIGGER_SOURCE AS VARCHAR(100)) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '") +
                         t.Name + "'"),
              std::to_string(t.Type) + "|" + (std::string(t.Relation) == "T" ? "T" : "-") +
                  "|AS BEGIN IF (1 = 0) THEN EXIT; END")
        << t.Name;
    // Each trigger goes before the next row, so that a DDL trigger is not in force while the
    // following statements run.
    ExecSQL(trigger.GetDropText());
  }
}

// Firebird 3 refuses the old generator drop: its forms use DROP GENERATOR.
TEST_F(KindsOnEngine, GeneratorsDropWithTheStatement) {
  TGnrData& generator = Model.Add<TGnrData>("G_Old");
  ExecSQL(generator.GetCreateText());
  // The drop text is built for the version set at the time of the call, so switching the version
  // is enough to get the older form.
  Structure.Objs().IBServerOptions().SQLServerVersion = st_InterBase_6x;
  EXPECT_ANY_THROW(ExecSQL(generator.GetDropText()));
  Structure.Objs().IBServerOptions().SQLServerVersion = st_FireBird_3x;
  ExecSQL(generator.GetDropText());
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G_Old'"), "0");
}

// A column's privilege is revoked on that column alone: the grant the other
// column keeps stays with its grant option.
TEST_F(KindsOnEngine, AColumnRevokeKeepsTheOtherColumnsGrant) {
  ExecSQL("ALTER TABLE T ADD B INTEGER");
  // The grant is built outside the model and executed at once. The caller gets the object back
  // only to build its REVOKE; for B the result is discarded and the grant lives on in the engine.
  auto grant = [&](const char* column, bool option) {
    auto made = std::make_unique<TGntData>(&Structure.Objs());
    made->Privileges = TGntData::prUpdate;
    made->ObjectType = 0;
    made->ObjectName = "T";
    made->GranteeType = 8;
    made->GranteeName = "U";
    made->Columns.Add(column);
    made->GrantOption = option;
    ExecSQL(made->GetCreateText());
    return made;
  };
  auto dropped = grant("A", false);
  grant("B", true);
  ExecSQL(dropped->GetDropText());
  // The user and the update privilege are both written U in this table. B:1 means that only column
  // B is left, with its grant option.
  EXPECT_EQ(QueryValue("SELECT LIST(TRIM(RDB$FIELD_NAME) || ':' || RDB$GRANT_OPTION) FROM RDB$USER_PRIVILEGES "
                       "WHERE RDB$USER = 'U' AND RDB$PRIVILEGE = 'U'"),
            "B:1");
}

}  // namespace
}  // namespace quaver
