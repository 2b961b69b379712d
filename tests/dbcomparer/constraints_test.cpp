/*
 * Checks how constraints are written, dropped and ordered, from single texts up to their effect on
 * a Firebird database. The first test reads the texts of constraints in one structure. The step
 * tests run a comparison with an empty header, so that the listing holds nothing but constraint
 * work. The engine tests execute the texts and read the system tables back, which shows whether
 * the right constraint was hit.
 */
#include <gtest/gtest.h>

#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;
using C = TCtrData;

// The role, ODS version and server version of the one structure change as the test goes on, and
// the texts follow them, so the expectations hold only in this order.
TEST(ConstraintTexts, CreateAndDropTexts) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  TObjs& objs = structure.Objs();
  C& pk = model.Constraint(C::ctPrimaryKey, "PK_ORDERS", "ORDERS", {"ID"});
  C& fk = model.Constraint(C::ctForeignKey, "", "ITEMS", {"ORDER_ID"}, [](C& c) {
    c.RefTableName = "ORDERS";
    c.RefColumns.Add("ID");
    // Delete rule 2 is written as CASCADE and update rule 4 as SET NULL, with the update clause
    // first whatever the order of assignment.
    c.DeleteRule = 2;
    c.UpdateRule = 4;
  });
  C& check = model.Constraint(C::ctCheck, "", "T", {}, [](C& c) { c.Body = "(QTY > 0)"; });
  C& unique = model.Constraint(C::ctUnique, "Uq", "T", {"A", "b"}, [](C& c) {
    c.IndexName = "IX_U";
    c.DescendingIndex = true;
  });
  EXPECT_EQ(pk.GetCreateText(), "ALTER TABLE ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID)");
  EXPECT_EQ(fk.GetCreateText(),
            "ALTER TABLE ITEMS ADD FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ID) ON UPDATE SET NULL ON DELETE CASCADE");
  EXPECT_EQ(check.GetCreateText(), "ALTER TABLE T ADD CHECK(QTY > 0)");
  // Names with lower case letters are quoted, because the server would otherwise fold them to
  // upper case: Uq and b get quotes, A and IX_U do not.
  EXPECT_EQ(unique.GetCreateText(), "ALTER TABLE T ADD CONSTRAINT \"Uq\" UNIQUE (A, \"b\")\r\nUSING DESC INDEX IX_U");
  // The key is the bare name, without quotes. A check without a name has its create text as key,
  // which is how two unnamed checks with the same text find each other.
  EXPECT_EQ(unique.GetKey(), "Uq");
  EXPECT_EQ(check.GetKey(), "ALTER TABLE T ADD CHECK(QTY > 0)");
  EXPECT_EQ(objs.IBServerOptions().SQLDialect, 3);  // restored after the key
  // NO ACTION is kept apart from a key without a rule, which the server
  // stores as RESTRICT.
  C& noAction = model.Constraint(C::ctForeignKey, "FK_N", "ITEMS", {"ORDER_ID"}, [](C& c) {
    c.RefTableName = "ORDERS";
    c.DeleteRule = C::RuleNoAction;
  });
  EXPECT_EQ(noAction.GetConstraintText(), "CONSTRAINT FK_N FOREIGN KEY (ORDER_ID) REFERENCES ORDERS ON DELETE NO ACTION");
  // ODS 8 has no referential actions; ODS 0 (not read) and 12 have.
  objs.SetRole(2);
  objs.IBServerOptions().DatabaseOptions().ODSMajorVersion = 8;
  // The rules are still set on the object and only left out of the text; they come back below when
  // the version is 12.
  EXPECT_EQ(fk.GetConstraintText(), "FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ID)");
  objs.IBServerOptions().DatabaseOptions().ODSMajorVersion = 12;
  EXPECT_NE(fk.GetConstraintText().find("ON DELETE CASCADE"), std::string::npos);

  EXPECT_EQ(pk.GetDropText(), "ALTER TABLE ORDERS DROP CONSTRAINT PK_ORDERS");
  // A constraint without a name of its own is dropped by SecondName once that is filled.
  fk.SecondName = "INTEG_12";
  EXPECT_EQ(fk.GetDropText(), "ALTER TABLE ITEMS DROP CONSTRAINT INTEG_12");
  check.Body = "(A > 0) /* done */";
  objs.IBServerOptions().DatabaseOptions().ODSMajorVersion = 11;
  // With no name to drop by, this check gets only a comment. The end mark inside its body is split
  // by a space, since it would otherwise close the outer comment too early.
  EXPECT_EQ(check.GetDropText(), "/* drop constraint: ALTER TABLE T ADD CHECK(A > 0) /* done * / */\r\n");
  C& unnamed = model.Constraint(C::ctPrimaryKey, "", "O'K", {"ID"});
  // The table name appears in two forms: in double quotes as an identifier, where the apostrophe
  // stays single, and in a string literal, where it is doubled.
  EXPECT_EQ(unnamed.GetDropText(),
            "/* drop constraint: ALTER TABLE \"O'K\" ADD PRIMARY KEY (ID) */\r\n"
            "Delete from Rdb$Relation_Constraints\r\nwhere Rdb$Relation_Name = 'O''K'\r\n"
            "and Rdb$Constraint_Type = 'PRIMARY KEY'");
  EXPECT_EQ(unnamed.DropStatementKind(), skStatement);
  // Firebird 3 refuses direct changes to its system tables, so the DELETE gives way to an EXECUTE
  // BLOCK. The statement kind changes with it, and the unnamed check, until now only a comment,
  // gets a real drop as well.
  objs.IBServerOptions().SQLServerVersion = st_FireBird_3x;
  EXPECT_EQ(unnamed.DropStatementKind(), skProcedure);
  EXPECT_EQ(unnamed.GetDropText().rfind("EXECUTE BLOCK AS", 0), 0u);
  EXPECT_EQ(check.GetDropText().rfind("EXECUTE BLOCK AS", 0), 0u);
}

// A comparison whose header is empty: dialect 1, COMMIT statements.
struct ConstraintComparison : test::Comparison {
  // Both sides get the same primary key and the same unnamed check. These pair up and add nothing,
  // so whatever a test finds in the listing comes from its own additions.
  ConstraintComparison() {
    Target.Objs().IBServerOptions().SQLDialect = 1;
    Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
    for (test::ModelBuilder* model : {&MasterModel, &TargetModel}) {
      model->Constraint(C::ctPrimaryKey, "PK_O", "O", {"ID"});
      model->Constraint(C::ctCheck, "", "O", {}, [](C& c) { c.Body = "(ID > 0)"; });
    }
  }
  // Adds the same foreign key to either model with just the delete rule open: 2 gives ON DELETE
  // CASCADE, 0 gives no clause. The reference returned lets a test link it as a dependency.
  C& ForeignKey(test::ModelBuilder& model, uint8_t deleteRule) {
    return model.Constraint(C::ctForeignKey, "FK_I", "I", {"O_ID"}, [&](C& c) {
      c.RefTableName = "O";
      c.RefColumns.Add("ID");
      c.DeleteRule = deleteRule;
    });
  }
};

TEST(ConstraintSteps, EqualConstraintsAndUnnamedChecksAddNothing) {
  ConstraintComparison comparison;
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec), std::vector<std::string>{});
}

// A constraint cannot be altered in place, so a different rule means a drop and a new one. The
// drop comes first because both use the name FK_I.
TEST(ConstraintSteps, AChangedRuleIsDroppedAndCreated) {
  ConstraintComparison comparison;
  comparison.ForeignKey(comparison.MasterModel, 2);
  comparison.ForeignKey(comparison.TargetModel, 0);
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec),
            (std::vector<std::string>{"6|ALTER TABLE I DROP CONSTRAINT FK_I", "7|/* Create Foreign Key... */",
                                      "1|RECONNECT",
                                      "6|ALTER TABLE I ADD CONSTRAINT FK_I FOREIGN KEY (O_ID) REFERENCES O (ID) ON "
                                      "DELETE CASCADE"}));
  // Left out of the comparison, foreign keys are neither dropped nor created.
  comparison.Comparer.CompareObjects.Exclude(coForeignKey);
  // The rules still differ, so the empty list comes from the excluded kind alone.
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec), std::vector<std::string>{});
}

// The foreign key is the same on both sides and goes only because the key it refers to changes.
// The server will not drop a primary key while a foreign key uses it, so FK_I is dropped before
// PK_O and made again after it.
TEST(ConstraintSteps, DroppingAReferencedKeyDropsTheForeignKeyFirst) {
  ConstraintComparison comparison;
  C& masterKey = static_cast<C&>(*comparison.Master.Objs().Constraints.Find("PK_O"));
  // This is the one difference between the two sides: the master's key is (ID, CODE), the target's
  // still (ID).
  masterKey.Columns.Add("CODE");
  comparison.ForeignKey(comparison.MasterModel, 0);
  C& foreignKey = comparison.ForeignKey(comparison.TargetModel, 0);
  C& targetKey = static_cast<C&>(*comparison.Target.Objs().Constraints.Find("PK_O"));
  // The models are filled by hand, so the link from the foreign key to the key it refers to has to
  // be recorded by hand too.
  comparison.Target.Objs().AddDepend(&foreignKey, &targetKey, "", 0, 0);
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec),
            (std::vector<std::string>{"1|RECONNECT", "6|ALTER TABLE I DROP CONSTRAINT FK_I",
                                      "6|ALTER TABLE O DROP CONSTRAINT PK_O", "7|/* Create Primary Key... */",
                                      "6|ALTER TABLE O ADD CONSTRAINT PK_O PRIMARY KEY (ID, CODE)",
                                      "7|/* Create Foreign Key... */", "1|RECONNECT",
                                      "6|ALTER TABLE I ADD CONSTRAINT FK_I FOREIGN KEY (O_ID) REFERENCES O (ID)"}));
}

// The server names unnamed checks in the order they are made: they come in
// the order the master's reader met them, not in the order of their texts.
TEST(ConstraintSteps, ChecksAreMadeInTheMastersOrder) {
  ConstraintComparison comparison;
  for (const auto& check : {std::pair{"T", "(Z > 0)"}, {"S", "(B > 0)"}, {"T", "(A > 0)"}})
    comparison.MasterModel.Constraint(C::ctCheck, "", check.first, {}, [&](C& c) { c.Body = check.second; });
  comparison.Comparer.Compare();
  // Sorted by text, the check on S would come first and A > 0 before Z > 0. The order expected is
  // that of the Add calls, and the check on O is absent because both sides have it.
  EXPECT_EQ(Listing(comparison.Exec),
            (std::vector<std::string>{"7|/* Create Check... */", "6|ALTER TABLE T ADD CHECK(Z > 0)",
                                      "6|ALTER TABLE S ADD CHECK(B > 0)", "6|ALTER TABLE T ADD CHECK(A > 0)"}));
}

class ConstraintsOnEngine : public test::FbFixture {};

// The Firebird 3 drop of a constraint the server named removes that
// constraint and nothing else: the table's primary key, the unique on
// just its columns in their order, the foreign key on its columns to its table, the
// check of its source whatever its line ends.
TEST_F(ConstraintsOnEngine, UnnamedConstraintsAreDroppedByTheirStoredNames) {
  // Each constraint to be dropped has near matches beside it: UNIQUE (CODE, A) stands next to CODE
  // alone and (A, ID), one check next to another, and the foreign key on K to this table next to
  // one on K to OTHER and one on L to this table. A drop that looked at less than the full
  // definition would take a wrong one.
  ExecSQL("CREATE TABLE \"O'K\" (ID INTEGER NOT NULL PRIMARY KEY, CODE INTEGER NOT NULL UNIQUE, A INTEGER NOT NULL, "
          "UNIQUE (A, ID), UNIQUE (CODE, A), CHECK (A > 0), CHECK (A <>\n  5))");
  ExecSQL("CREATE TABLE OTHER (ID INTEGER NOT NULL PRIMARY KEY, K INTEGER REFERENCES \"O'K\" (CODE), "
          "L INTEGER REFERENCES \"O'K\" (CODE), CONSTRAINT FK_OTHER FOREIGN KEY (K) REFERENCES OTHER)");
  TDBStructure structure;
  test::ModelBuilder model(structure);
  structure.Objs().IBServerOptions().SQLServerVersion = st_FireBird_3x;
  for (C* constraint : {
           &model.Constraint(C::ctForeignKey, "", "OTHER", {"K"}, [](C& c) { c.RefTableName = "O'K"; }),
           &model.Constraint(C::ctUnique, "", "O'K", {"CODE", "A"}),
           &model.Constraint(C::ctCheck, "", "O'K", {}, [](C& c) { c.Body = "(A <>\r\n  5)"; }),
           &model.Constraint(C::ctPrimaryKey, "", "O'K", {"ID"}),
       }) {
    EXPECT_EQ(constraint->DropStatementKind(), skProcedure);
    ExecSQL(constraint->GetDropText());
  }
  // Left open at the end: the query below adds the position and the closing bracket, 0 for the
  // first column and 1 for the second. C is the constraint row of the outer query.
  const std::string segment =
      "(SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = C.RDB$INDEX_NAME AND "
      "S.RDB$FIELD_POSITION = ";
  // Gives one line for each constraint left, with table, type, up to two columns, the table
  // referred to and the check source; COALESCE blanks the parts a type lacks. A check has more
  // than one trigger, so FIRST 1 keeps that subquery to a single row. Of ten constraints made
  // above, four are dropped and six remain.
  EXPECT_EQ(test::SelectColumn(
                DatabasePath,
                "SELECT TRIM(C.RDB$RELATION_NAME) || ' ' || TRIM(C.RDB$CONSTRAINT_TYPE) || COALESCE(' ' || " + segment +
                    "0), '') || COALESCE(',' || " + segment + "1), '') || "
                    "COALESCE(' -> ' || (SELECT TRIM(U.RDB$RELATION_NAME) FROM RDB$REF_CONSTRAINTS R JOIN "
                    "RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
                    "WHERE R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME), '') || "
                    "COALESCE(' ' || (SELECT FIRST 1 CAST(G.RDB$TRIGGER_SOURCE AS VARCHAR(40)) FROM "
                    "RDB$CHECK_CONSTRAINTS K JOIN RDB$TRIGGERS G ON G.RDB$TRIGGER_NAME = K.RDB$TRIGGER_NAME "
                    "WHERE K.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME), '') "
                    "FROM RDB$RELATION_CONSTRAINTS C WHERE C.RDB$CONSTRAINT_TYPE <> 'NOT NULL' "
                    "AND C.RDB$RELATION_NAME NOT STARTING 'RDB$' ORDER BY 1"),
            "O'K CHECK CHECK (A > 0)\nO'K UNIQUE A,ID\nO'K UNIQUE CODE\n"
            "OTHER FOREIGN KEY K -> OTHER\nOTHER FOREIGN KEY L -> O'K\nOTHER PRIMARY KEY ID");
}

TEST_F(ConstraintsOnEngine, TheTargetTakesTheMastersConstraints) {
  // The tables are made to match the target model by hand, since the comparison sees only the
  // model and not this database.
  ExecSQL("CREATE TABLE O (ID INTEGER NOT NULL, CONSTRAINT PK_O PRIMARY KEY (ID), CHECK (ID > 0))");
  ExecSQL("CREATE TABLE I (O_ID INTEGER, Q INTEGER, CONSTRAINT FK_I FOREIGN KEY (O_ID) REFERENCES O (ID))");
  ExecSQL("INSERT INTO O VALUES (1)");
  // The row has to satisfy what is added later: 5 is below 10 for the check, and O_ID 1 exists in
  // O for the new foreign key.
  ExecSQL("INSERT INTO I VALUES (1, 5)");
  ConstraintComparison comparison;
  comparison.Target.Objs().IBServerOptions().SQLDialect = 3;
  comparison.ForeignKey(comparison.MasterModel, 2);
  comparison.ForeignKey(comparison.TargetModel, 0);
  comparison.MasterModel.Constraint(C::ctCheck, "CK_Q", "I", {}, [](C& c) { c.Body = "(Q < 10)"; });
  comparison.MasterModel.Constraint(C::ctUnique, "UQ_Q", "I", {"Q"});
  comparison.Comparer.Compare();
  // Comments, dialect and reconnect lines are for a script runner and not SQL for the engine, so
  // only plain statements are executed, in list order.
  for (int i = 0; i < comparison.Exec.GetStatementCount(); ++i)
    if (comparison.Exec.GetStatement(i)->StatementKind == skStatement)
      ExecSQL(comparison.Exec.GetStatement(i)->Lines.Text());
  EXPECT_EQ(QueryValue("SELECT TRIM(RDB$DELETE_RULE) FROM RDB$REF_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_I'"),
            "CASCADE");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'I'"), "3");
  ExecSQL("DELETE FROM O");
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM I"), "0");
}

}  // namespace
}  // namespace quaver
