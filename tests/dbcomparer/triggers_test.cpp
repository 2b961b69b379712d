/*
 * Checks the text of triggers and the statements a comparison writes to create, alter, empty,
 * restore or drop them. Each comparison test fills a master and a target model, relations before
 * their triggers, runs Compare and reads the outcome through Actions, which shows the first line
 * of an entry. Where two entries share a first line, the test reads the full text from Exec. The
 * tests also follow the emptied body: a trigger gets it so that an object it uses can be dropped,
 * and the master's body is written back later in the same run.
 */
#include <gtest/gtest.h>

#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Actions;
using test::QuietComparison;
using Lines = std::vector<std::string>;

// Active and DatabaseEvent keep their defaults, so a test that needs other values sets them on the
// returned reference.
TTrgData& AddTrigger(test::ModelBuilder& model, const std::string& name, const std::string& relation,
                     int64_t type, const std::string& body, int32_t position = 0) {
  TTrgData& trigger = model.Add<TTrgData>(name);
  // The relation is set through the method and not by writing its name: Relation is left null when
  // the model holds no such table or view, as the MISSING trigger below shows.
  trigger.SetRelationName(relation);
  trigger.TriggerType = type;
  trigger.Position = position;
  trigger.Body = body;
  return trigger;
}

// For table triggers, type 113 plus 1 is 114, binary 1110010: lowest bit 0 for BEFORE, then the
// pairs 01, 10 and 11 for insert, update and delete. In the DDL rows beside 0x4000, bit 1 means
// AFTER, 2 CREATE TABLE, 4 ALTER TABLE and 32 ALTER PROCEDURE; without bit 1 the timing is BEFORE.
TEST(TriggerTexts, HeaderPerTypeAndKind) {
  const struct {
    const char* Relation;
    int64_t Type;
    bool Active;
    const char* Event;
    const char* Header;
  } cases[] = {
      {"T", 1, true, "", "CREATE TRIGGER TRG1 FOR T\r\nACTIVE BEFORE INSERT POSITION 5 \r\n"},
      {"T", 2, true, "", "CREATE TRIGGER TRG1 FOR T\r\nACTIVE AFTER INSERT POSITION 5 \r\n"},
      {"T", 17, true, "", "CREATE TRIGGER TRG1 FOR T\r\nACTIVE BEFORE INSERT OR UPDATE POSITION 5 \r\n"},
      {"T", 6, false, "", "CREATE TRIGGER TRG1 FOR T\r\nINACTIVE AFTER DELETE POSITION 5 \r\n"},
      {"T", 113, true, "", "CREATE TRIGGER TRG1 FOR T\r\nACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 5 \r\n"},
      {"order", 3, true, "", "CREATE TRIGGER TRG1 FOR \"order\"\r\nACTIVE BEFORE UPDATE POSITION 5 \r\n"},
      {"DATABASE", 8192, true, "CONNECT", "CREATE TRIGGER TRG1\r\nACTIVE ON CONNECT\r\n POSITION 5 \r\n"},
      {"DATABASE", 8196, true, "TRANSACTION ROLLBACK",
       "CREATE TRIGGER TRG1\r\nACTIVE ON TRANSACTION ROLLBACK\r\n POSITION 5 \r\n"},
      // DDL triggers: timing and events in place of the ON clause.
      {"DATABASE", 0x4000 | 2, true, "", "CREATE TRIGGER TRG1\r\nACTIVE BEFORE CREATE TABLE\r\n POSITION 5 \r\n"},
      {"DATABASE", 0x4000 | 1 | 4 | 32, true, "",
       "CREATE TRIGGER TRG1\r\nACTIVE AFTER ALTER TABLE OR ALTER PROCEDURE\r\n POSITION 5 \r\n"},
  };
  for (const auto& c : cases) {
    TDBStructure structure;
    test::ModelBuilder model(structure);
    // The row for "order" needs dialect 3, where a lower-case name is written in double quotes.
    structure.Objs().IBServerOptions().SQLDialect = 3;
    TTrgData& trigger = AddTrigger(model, "TRG1", c.Relation, c.Type, " AS BEGIN END", 5);
    trigger.Active = c.Active;
    trigger.DatabaseEvent = c.Event;
    // The body follows the header unchanged, so the blank before AS belongs to the body. The
    // second check expects the same header with the empty body in its place.
    EXPECT_EQ(trigger.GetCreateText(), c.Header + std::string(" AS BEGIN END")) << c.Type;
    EXPECT_EQ(trigger.GetCreateTextEmptyBody(), c.Header + TTrgData::GetEmptyBody());
  }
  TDBStructure structure;
  test::ModelBuilder model(structure);
  TTrgData& trigger = AddTrigger(model, "TRG1", "MISSING", 1, " AS BEGIN END");
  EXPECT_EQ(trigger.Relation, nullptr);  // written by its name alone
  EXPECT_EQ(trigger.GetCreateText(), "CREATE TRIGGER TRG1 FOR MISSING\r\nACTIVE BEFORE INSERT POSITION 0 \r\n AS BEGIN END");
  // ALTER carries the name and the body but no relation, state or position, so a changed position
  // cannot be written this way; the next test expects DROP and CREATE for it.
  EXPECT_EQ(trigger.GetAlterText(), "ALTER TRIGGER TRG1\r\n AS BEGIN END");
  EXPECT_EQ(trigger.GetDropText(), "DROP TRIGGER TRG1");
  EXPECT_EQ(TTrgData::GetEmptyBody(), " AS Declare variable I integer;\r\nBEGIN I = 0; END");
}

// A changed body alone is altered in place on both Firebird versions, but dropped and created on
// InterBase 5. A changed position takes DROP and CREATE on Firebird 1.5 too.
TEST(TriggerSteps, StatementsPerDifference) {
  const std::string header = "CREATE TRIGGER TR FOR T";
  const struct {
    const char* Label;
    TIBSQLServerVersionType Version;
    int32_t MasterPosition;
    const char* MasterBody;
    const char* TargetBody;
    Lines Actions;
  } cases[] = {
      {"same", st_FireBird_15, 0, " AS BEGIN END", " AS BEGIN END", {}},
      {"body on Firebird 1.5", st_FireBird_15, 0, " AS BEGIN NEW.A = 1; END", " AS BEGIN END",
       {"c|/* Alter exist trigger... */", "2|ALTER TRIGGER TR"}},
      {"body on Firebird 3", st_FireBird_3x, 0, " AS BEGIN NEW.A = 1; END", " AS BEGIN END",
       {"c|/* Alter exist trigger... */", "2|ALTER TRIGGER TR"}},
      {"body on InterBase 5", st_InterBase_5x, 0, " AS BEGIN NEW.A = 1; END", " AS BEGIN END",
       {"c|/* Alter exist trigger... */", "3|DROP TRIGGER TR", "1|" + header}},
      {"position", st_FireBird_15, 3, " AS BEGIN END", " AS BEGIN END",
       {"c|/* Alter exist trigger... */", "3|DROP TRIGGER TR", "1|" + header}},
      {"master only", st_FireBird_15, 0, " AS BEGIN END", nullptr,
       {"c|/* Create trigger... */", "1|" + header, "c|"}},
      {"target only", st_FireBird_15, 0, nullptr, " AS BEGIN END",
       {"c|/* Drop Trigger... */", "3|DROP TRIGGER TR", "c|"}},
  };
  for (const auto& c : cases) {
    QuietComparison comparison;
    comparison.Comparer.IBServerOptions().SQLServerVersion = c.Version;
    for (auto* model : {&comparison.MasterModel, &comparison.TargetModel}) model->Add<TTblData>("T");
    // A null body leaves the trigger out of that side. Only the master takes a position from the
    // row; the target stays at 0, so 3 in the "position" row is the difference.
    if (c.MasterBody) AddTrigger(comparison.MasterModel, "TR", "T", 1, c.MasterBody, c.MasterPosition);
    if (c.TargetBody) AddTrigger(comparison.TargetModel, "TR", "T", 1, c.TargetBody);
    comparison.Comparer.Compare();
    EXPECT_EQ(Actions(comparison.Exec), c.Actions) << c.Label;
  }
}

TEST(TriggerSteps, ATargetOnlyViewTriggerIsEmptiedThenDropped) {
  // The second body is the empty body with extra blanks at both ends. Its second character is a
  // blank while that of the first is 'A', and the check on body[1] below uses this to tell them
  // apart.
  for (const char* body : {" AS BEGIN END", "  AS Declare variable I integer;\r\nBEGIN I = 0; END  "}) {
    QuietComparison comparison;
    for (auto* model : {&comparison.MasterModel, &comparison.TargetModel}) model->Add<TViwData>("V");
    AddTrigger(comparison.TargetModel, "TV", "V", 1, body);
    comparison.Comparer.Compare();
    // The full sequence for a body with its own text. For the body that is empty already, the
    // first two entries, the comment and the ALTER, are taken off again.
    Lines expected = {"c|/* Empty trigger body before drop... */", "7|ALTER TRIGGER TV", "c|/* Drop Trigger... */",
                      "3|DROP TRIGGER TV", "c|"};
    // A body empty already, blanks aside, is not emptied again.
    if (body[1] == ' ') expected.erase(expected.begin(), expected.begin() + 2);
    EXPECT_EQ(Actions(comparison.Exec), expected) << body;
  }
}

// A trigger emptied because what it uses was dropped gets its body back,
// though both sides had the same body.
TEST(TriggerSteps, AnEmptiedTriggerGetsItsMasterBodyBack) {
  QuietComparison comparison;
  for (auto* model : {&comparison.MasterModel, &comparison.TargetModel}) {
    model->Add<TTblData>("T");
    AddTrigger(*model, "TR", "T", 1, " AS BEGIN EXCEPTION E; END");
    model->Add<TExcData>("E").Message = "m";
  }
  TObjs& target = comparison.Target.Objs();
  // Records on the target side that TR uses E, user first and used object second. Without it
  // nothing would tie the trigger to the exception that is dropped.
  target.AddDepend(target.FindTrigger("TR"), target.FindException("E"), "", 0, 0);
  comparison.Master.Objs().FindException("E")->Name = "E2";  // the target's E goes
  // The name was changed directly in the object, so the list has to be put in order again before
  // Compare works with it.
  comparison.Master.Objs().Exceptions.Resort();
  comparison.Comparer.Compare();
  // ALTER TRIGGER TR appears twice, before the exception is dropped and at the very end. Entries 1
  // and 8 are read in full below, as their first lines do not tell the empty body from the
  // restored one.
  EXPECT_EQ(Actions(comparison.Exec), (Lines{"c|/* Drop Exception... */", "2|ALTER TRIGGER TR", "3|/* Drop: E (TExcData) */", "c|",
                            "c|/* Create Exception... */", "1|CREATE EXCEPTION E2 'm'", "c|",
                            "c|/* Alter exist trigger... */", "2|ALTER TRIGGER TR"}));
  EXPECT_EQ(comparison.Exec.GetStatement(1)->Lines.Text(),
            "ALTER TRIGGER TR\r\n AS Declare variable I integer;\r\nBEGIN I = 0; END\r\n");
  EXPECT_EQ(comparison.Exec.GetStatement(8)->Lines.Text(), "ALTER TRIGGER TR\r\n AS BEGIN EXCEPTION E; END\r\n");
  // The kind is skTrigger, so a loop that runs only skStatement entries would pass this one over.
  EXPECT_EQ(comparison.Exec.GetStatement(8)->StatementKind, skTrigger);
}

}  // namespace
}  // namespace quaver
