// Every form of CREATE TRIGGER Firebird 3 takes reads into one trigger: the
// table, the events, the state and the position wherever they are written;
// a statement the reader stops at names its object as not read.
#include <gtest/gtest.h>

#include "tests/dbcomparer/script_reading.h"

namespace quaver {
namespace {

using test::ReadScript;

// Type packs timing and events. Add 1, then the lowest bit tells AFTER from BEFORE and each
// following pair of bits holds an event: 1 insert, 2 update, 3 delete. For 28 that is 29, binary
// 11101: after, update, delete.
TEST(TriggerForms, EveryFormReadsAsTheLegacyOne) {
  const struct {
    const char* Header;
    const char* Relation;
    int64_t Type;
    bool Active;
    int32_t Position;
    const char* Event;
  } cases[] = {
      {"FOR A1 ACTIVE BEFORE INSERT POSITION 0", "A1", 1, true, 0, ""},
      {"BEFORE INSERT ON A1", "A1", 1, true, 0, ""},
      {"INACTIVE AFTER UPDATE OR DELETE POSITION 3 ON A1", "A1", 28, false, 3, ""},
      {"ACTIVE BEFORE INSERT OR UPDATE ON \"a b\"", "a b", 17, true, 0, ""},
      {"after delete position 7 on a1", "A1", 6, true, 7, ""},
      {"ON CONNECT", "DATABASE", 8192, true, 0, "CONNECT"},
      {"INACTIVE ON TRANSACTION COMMIT POSITION 2", "DATABASE", 8195, false, 2, "TRANSACTION COMMIT"},
  };
  // Parts left out take defaults: active, position 0. An unquoted a1 is found as A1, while a
  // quoted name keeps its case and blank.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Header);
    // The terminator becomes ^ around the trigger, so a semicolon would not end the statement.
    ReadScript read(std::string("SET SQL DIALECT 3;\nCREATE TABLE A1 (ID INTEGER);\nCREATE TABLE \"a b\" (ID INTEGER);\n"
                                "SET TERM ^ ;\nCREATE TRIGGER T1 ") +
                    c.Header + " AS BEGIN END^\nSET TERM ; ^\n");
    EXPECT_EQ(read.MessageTexts(), "");
    EXPECT_TRUE(read.Objs().UnreadObjects.empty());
    auto* trigger = read.Find<TTrgData>(read.Objs().Triggers, "T1");
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->RelationName, c.Relation);
    EXPECT_EQ(trigger->TriggerType, c.Type);
    EXPECT_EQ(trigger->Active, c.Active);
    EXPECT_EQ(trigger->Position, c.Position);
    EXPECT_EQ(trigger->DatabaseEvent, c.Event);
    EXPECT_EQ(trigger->Body, "AS BEGIN END");
  }
}

// Four statements each hold one thing the reader stops at: an unknown type, an unknown event, a
// default without a value, an index column without parentheses.
TEST(TriggerForms, StatementsNotReadNameTheirObjects) {
  ReadScript read(
      "SET SQL DIALECT 3;\n"
      "CREATE TABLE A1 (ID INTEGER);\n"
      "CREATE TABLE A2 (ID INTEGER, Y FROB(3));\n"
      "SET TERM ^ ;\n"
      "CREATE OR ALTER TRIGGER \"t 1\" FOR A1 ACTIVE BEFORE FROB AS BEGIN END^\n"
      "RECREATE PROCEDURE P (X INTEGER = ) AS BEGIN END^\n"
      "SET TERM ; ^\n"
      "CREATE UNIQUE DESC INDEX I1 ON A1 ID;\n"
      "CREATE VIEW V AS SELECT ID FROM A1;\n");
  std::vector<std::string> unread;
  // Each entry is the object's kind number and its name, in script order.
  for (const auto& object : read.Objs().UnreadObjects) unread.push_back(std::to_string(object.Kind) + " " + object.Name);
  EXPECT_EQ(unread, (std::vector<std::string>{"1 A2", "3 t 1", "2 P", "6 I1"}));
  // The view comes after the last unread statement, so finding it shows that reading went on.
  EXPECT_NE(read.Find<TViwData>(read.Objs().Views, "V"), nullptr);
}

}  // namespace
}  // namespace quaver
