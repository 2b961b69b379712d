/*
 * Checks the texts, keys and comparison steps of grants and roles. The text tests build objects in
 * one TDBStructure and read back their create, drop and key strings. The step tests fill the
 * master and target of a QuietComparison, run Compare and hold the listing of its Exec against
 * exact expected lines. Grants stored in a model go through AddGrant, which needs their fields set
 * first. Both sides and the compare mask must be in place before Compare runs, and the listing is
 * read after it.
 */
#include <gtest/gtest.h>

#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;
using Lines = std::vector<std::string>;
using G = TGntData;

using test::QuietComparison;

// Describes one grant as a brace list, so that a row of a test table stays on a line. The members
// with defaults come last and may be left out, but a row that sets Option or Kind must also spell
// out those before it, hence the {} for Columns in {0, 13, "R", 8, "U", {}, true}.
struct GrantDef {
  // A bit set of the G::pr flags. It is 0 for a role grant, whose text names no privilege.
  uint8_t Privileges;
  // Read from the expected texts: 0 is a table, 1 a view, 5 a procedure and 13 a role.
  int32_t ObjectType;
  const char* Object;
  // Chooses the word before the grantee's name: 1 gives VIEW, 2 TRIGGER and 5 PROCEDURE, while 8
  // and 13 give none.
  int32_t GranteeType;
  const char* Grantee;
  std::vector<const char*> Columns = {};
  bool Option = false;
  // The category that the compare mask is tested against; it does not show in the grant's text.
  uint8_t Kind = coGrant;
};

// A grant as a reader files it: complete first, then keyed by its text.
TGntData* AddGrant(TObjs& objs, const GrantDef& def) {
  // The grant belongs to this pointer until the last line moves it into objs, so the raw pointer
  // returned owns nothing and must not be deleted by the test.
  auto grant = std::make_unique<TGntData>(&objs);
  grant->Privileges = def.Privileges;
  grant->ObjectType = def.ObjectType;
  grant->ObjectName = def.Object;
  grant->GranteeType = def.GranteeType;
  grant->GranteeName = def.Grantee;
  for (const char* column : def.Columns) grant->Columns.Add(column);
  grant->GrantOption = def.Option;
  grant->GrantKind = def.Kind;
  return objs.AddGrant(std::move(grant));
}

// The five table privileges named singly, without prAll. On a table this set and prAll both print
// as ALL.
constexpr uint8_t kFive = G::prInsert | G::prUpdate | G::prDelete | G::prSelect | G::prReferences;

TEST(GrantTexts, GrantAndRevokeForms) {
  const struct {
    GrantDef Def;
    const char* Grant;
    const char* Revoke;
  } cases[] = {
      {{G::prSelect, 0, "T", 8, "U"}, "GRANT SELECT ON T TO U", "REVOKE SELECT ON T FROM U"},
      {{kFive, 0, "T", 8, "U"}, "GRANT ALL ON T TO U", "REVOKE ALL ON T FROM U"},
      {{G::prAll, 0, "T", 8, "U"}, "GRANT ALL ON T TO U", "REVOKE ALL ON T FROM U"},
      // A view grant never revokes ALL.
      {{kFive, 1, "V", 8, "U"}, "GRANT ALL ON V TO U", "REVOKE DELETE, INSERT, SELECT, UPDATE, REFERENCES ON V FROM U"},
      {{G::prUpdate, 0, "T", 8, "U", {"A", "B"}, true}, "GRANT UPDATE (A, B) ON T TO U WITH GRANT OPTION",
       "REVOKE UPDATE (A, B) ON T FROM U"},
      {{G::prExecute, 5, "P", 5, "Q"}, "GRANT EXECUTE ON PROCEDURE P TO PROCEDURE Q",
       "REVOKE EXECUTE ON PROCEDURE P FROM PROCEDURE Q"},
      {{G::prSelect | G::prInsert, 0, "T", 1, "V"}, "GRANT INSERT, SELECT ON T TO VIEW V",
       "REVOKE INSERT, SELECT ON T FROM VIEW V"},
      {{G::prSelect, 0, "T", 2, "TRG"}, "GRANT SELECT ON T TO TRIGGER TRG", "REVOKE SELECT ON T FROM TRIGGER TRG"},
      {{0, 13, "R", 8, "U", {}, true}, "GRANT R TO U WITH ADMIN OPTION", "REVOKE R FROM U"},
      {{0, 13, "R", 13, "R2"}, "GRANT R TO R2", "REVOKE R FROM R2"},
      // An object the reader did not find: revoked like a table grant.
      {{G::prSelect | G::prDelete, -1, "GONE", 8, "U"}, "GRANT DELETE, SELECT ON GONE TO U",
       "REVOKE DELETE, SELECT ON GONE FROM U"},
      {{kFive, -1, "GONE", 8, "U"}, "GRANT ALL ON GONE TO U", "REVOKE ALL ON GONE FROM U"},
  };
  for (const auto& c : cases) {
    // A new structure for each row: the kFive and the prAll grant on T have the same text and so
    // the same key, and would meet in a shared model.
    TDBStructure structure;
    TGntData* grant = AddGrant(structure.Objs(), c.Def);
    ASSERT_NE(grant, nullptr);
    EXPECT_EQ(grant->GetCreateText(), c.Grant);
    // No name in these rows needs quotes, so key and create text are one string, with the column
    // list and the option included.
    EXPECT_EQ(grant->GetKey(), c.Grant);
    EXPECT_EQ(grant->GetDropText(), c.Revoke) << c.Grant;
  }
}

TEST(GrantTexts, NamesAreQuotedButNotInTheKey) {
  TDBStructure structure;
  // Quoting depends on the options of the structure. In dialect 3 the mixed-case Order and Sum and
  // the blank in "my view" need quotes; the key leaves them out, so it does not depend on the
  // dialect's quoting.
  structure.SetDatabaseType(dbInterBase);
  structure.Objs().IBServerOptions().SQLDialect = 3;
  TGntData* grant = AddGrant(structure.Objs(), {G::prUpdate, 0, "Order", 1, "my view", {"Sum"}});
  EXPECT_EQ(grant->GetCreateText(), "GRANT UPDATE (\"Sum\") ON \"Order\" TO VIEW \"my view\"");
  EXPECT_EQ(grant->GetKey(), "GRANT UPDATE (Sum) ON Order TO VIEW my view");
  EXPECT_EQ(grant->GetDropText(), "REVOKE UPDATE (\"Sum\") ON \"Order\" FROM VIEW \"my view\"");
  // This grant is not added to the model. GrantText is its only filled field, and GetCreateText
  // returns it as it stands instead of composing a text.
  auto literal = std::make_unique<TGntData>(&structure.Objs());
  literal->GrantText = "GRANT SELECT ON X TO Y";
  EXPECT_EQ(literal->GetCreateText(), "GRANT SELECT ON X TO Y");
}

TEST(RoleTexts, OwnerCommentKeyAndDrop) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  structure.Objs().IBServerOptions().SQLDialect = 3;
  TRolData& role = model.Add<TRolData>("Clerk");
  EXPECT_EQ(role.GetKey(), "Role: Clerk");
  EXPECT_EQ(role.GetCreateText(), "CREATE ROLE \"Clerk\"");
  role.OwnerName = "SYSDBA";
  EXPECT_EQ(role.GetUpdateCreateText(), "/* Role: Clerk, Owner: SYSDBA */\r\nCREATE ROLE \"Clerk\"");
  EXPECT_EQ(role.GetDropText(), "DROP ROLE \"Clerk\"");
  TRolData user(&structure.Objs());
  user.Name = "Clerk";
  // RoleType 2 changes the prefix of the key, so a user and a role that are both called Clerk keep
  // different keys.
  user.RoleType = 2;
  EXPECT_EQ(user.GetKey(), "User: Clerk");
}

// A grant is matched by its whole text, so there is no step that alters one. In the row "changed",
// SELECT against INSERT gives two unrelated keys: the target's is revoked first, then the master's
// is granted.
TEST(GrantSteps, StatementsPerDifference) {
  const GrantDef select{G::prSelect, 0, "T", 8, "U"};
  const GrantDef insert{G::prInsert, 0, "T", 8, "U"};
  const struct {
    const char* Label;
    std::vector<GrantDef> Master, Target;
    Lines Listing;
  } cases[] = {
      {"same", {select}, {select}, {}},
      {"target only", {}, {select}, {"7|/* DROP: -- GRANT SELECT ON T TO U */", "6|REVOKE SELECT ON T FROM U"}},
      {"master only", {select}, {}, {"7|/* Create(Add) Crant */", "6|GRANT SELECT ON T TO U", "7|"}},
      {"changed", {insert}, {select},
       {"7|/* DROP: -- GRANT SELECT ON T TO U */", "6|REVOKE SELECT ON T FROM U", "7|/* Create(Add) Crant */",
        "6|GRANT INSERT ON T TO U", "7|"}},
      // The master keeps B's grant: only A is revoked, B's stays as it is.
      {"one column of two", {{G::prUpdate, 0, "T", 8, "U", {"B"}, true}},
       {{G::prUpdate, 0, "T", 8, "U", {"A"}}, {G::prUpdate, 0, "T", 8, "U", {"B"}, true}},
       {"7|/* DROP: -- GRANT UPDATE (A) ON T TO U */", "6|REVOKE UPDATE (A) ON T FROM U"}},
  };
  for (const auto& c : cases) {
    // A new comparison for each row keeps the grants and statements of one row out of the next.
    QuietComparison comparison;
    for (const GrantDef& def : c.Master) AddGrant(comparison.Master.Objs(), def);
    for (const GrantDef& def : c.Target) AddGrant(comparison.Target.Objs(), def);
    comparison.Comparer.Compare();
    EXPECT_EQ(Listing(comparison.Exec), c.Listing) << c.Label;
  }
}

// The target holds three grants and the master none, so each grant that takes part shows up as a
// revoke. The bit of coObjGrant alone yields nothing, while coUserGrant alone brings U and also W,
// whose kind is the default coGrant. The steps come in the order O, U, W although the grants are
// added as U, W, O.
TEST(GrantSteps, CategoriesFollowTheCompareMask) {
  const GrantDef user{G::prSelect, 0, "T", 8, "U", {}, false, coUserGrant};
  const GrantDef plain{G::prSelect, 0, "T", 8, "W"};
  const GrantDef object{G::prSelect, 0, "T", 8, "O", {}, false, coObjGrant};
  const struct {
    const char* Label;
    // One bit for each category, at the position given by its co constant; the second row clears a
    // single bit from the full set.
    uint32_t Mask;
    Lines Listing;
  } cases[] = {
      {"all", TCmpObjSetType::AllMembers,
       {"7|/* DROP: -- GRANT SELECT ON T TO O */", "6|REVOKE SELECT ON T FROM O",
        "7|/* DROP: -- GRANT SELECT ON T TO U */", "6|REVOKE SELECT ON T FROM U",
        "7|/* DROP: -- GRANT SELECT ON T TO W */", "6|REVOKE SELECT ON T FROM W"}},
      {"no user grants", TCmpObjSetType::AllMembers & ~(1u << coUserGrant),
       {"7|/* DROP: -- GRANT SELECT ON T TO O */", "6|REVOKE SELECT ON T FROM O",
        "7|/* DROP: -- GRANT SELECT ON T TO W */", "6|REVOKE SELECT ON T FROM W"}},
      {"object grants alone open no step", 1u << coObjGrant, {}},
      {"user grants alone", 1u << coUserGrant,
       {"7|/* DROP: -- GRANT SELECT ON T TO U */", "6|REVOKE SELECT ON T FROM U",
        "7|/* DROP: -- GRANT SELECT ON T TO W */", "6|REVOKE SELECT ON T FROM W"}},
  };
  for (const auto& c : cases) {
    QuietComparison comparison;
    comparison.Comparer.CompareObjects = TCmpObjSetType(c.Mask);
    for (const GrantDef& def : {user, plain, object}) AddGrant(comparison.Target.Objs(), def);
    comparison.Comparer.Compare();
    EXPECT_EQ(Listing(comparison.Exec), c.Listing) << c.Label;
  }
}

// The server needs this order: a role must exist before a GRANT names it, and here the grant of
// OLD_ROLE is revoked before the role is dropped. KEPT differs in its description alone, so it
// gets a DESCRIBE and is neither created nor dropped.
TEST(RoleSteps, CreatedBeforeGrantsDroppedAfterThem) {
  QuietComparison comparison;
  comparison.MasterModel.Add<TRolData>("NEW_ROLE").OwnerName = "SYSDBA";
  comparison.MasterModel.Add<TRolData>("PLAIN");
  comparison.MasterModel.Add<TRolData>("KEPT").Description = "new";
  comparison.TargetModel.Add<TRolData>("KEPT").Description = "old";
  comparison.TargetModel.Add<TRolData>("OLD_ROLE");
  AddGrant(comparison.Master.Objs(), {0, 13, "NEW_ROLE", 8, "U", {}, true});
  AddGrant(comparison.Target.Objs(), {0, 13, "OLD_ROLE", 8, "U"});
  comparison.Comparer.Compare();
  // The listing shows the first line of each statement. For NEW_ROLE that is the owner comment, so
  // its CREATE ROLE line is checked separately below; PLAIN has no owner and shows its CREATE ROLE
  // at once.
  EXPECT_EQ(Listing(comparison.Exec),
            (Lines{"7|/* Creating roles */", "6|/* Role: NEW_ROLE, Owner: SYSDBA */", "6|CREATE ROLE PLAIN", "7|",
                   "13|DESCRIBE ROLE KEPT", "7|/* DROP: -- GRANT OLD_ROLE TO U */", "6|REVOKE OLD_ROLE FROM U",
                   "7|/* Create(Add) Crant */", "6|GRANT NEW_ROLE TO U WITH ADMIN OPTION", "7|",
                   "7|/* Dropping roles */", "6|DROP ROLE OLD_ROLE", "7|"}));
  // Statements count from 0: 0 is the heading "Creating roles", 1 creates NEW_ROLE, and 8 is the
  // GRANT after its own heading.
  EXPECT_EQ(comparison.Exec.GetStatement(1)->Lines[1], "CREATE ROLE NEW_ROLE");
  EXPECT_EQ(comparison.Exec.GetStatement(1)->ObjectKind, 21);
  EXPECT_EQ(comparison.Exec.GetStatement(8)->ObjectKind, 22);
  // The statement carries the full text of the grant as its object name, option included.
  EXPECT_EQ(comparison.Exec.GetStatement(8)->ObjectName, "GRANT NEW_ROLE TO U WITH ADMIN OPTION");
}

}  // namespace
}  // namespace quaver
