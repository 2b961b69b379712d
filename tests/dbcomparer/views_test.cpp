/*
 * Checks the text of views and the statements that create, drop and recreate them along with what
 * hangs on them: comments, triggers, grants and dependent objects. A changed view is dropped and
 * created anew, so much of what is tested here is what must go before the DROP and come back after
 * the CREATE. The tests declare dependencies by hand with AddDepend, run Compare and read the
 * first line of each entry through Actions. Views are created in two passes, and the second finds
 * what the first did not manage.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Actions;
using test::QuietComparison;
using Lines = std::vector<std::string>;

// Columns are optional and get a name only. Without them the CREATE text has no column list, as
// view W below shows.
TViwData& AddView(test::ModelBuilder& model, const std::string& name, const std::string& body,
                  std::initializer_list<const char*> columns = {}) {
  TViwData& view = model.Add<TViwData>(name);
  view.Body = body;
  for (const char* column : columns) model.Column(view, column);
  return view;
}

TEST(ViewTexts, CreateWithAndWithoutColumns) {
  TDBStructure structure;
  test::ModelBuilder model(structure);
  structure.Objs().IBServerOptions().SQLDialect = 3;
  // Under dialect 3 the lower-case b must be quoted to keep its case, while A stands as it is.
  TViwData& view = AddView(model, "V", "SELECT A, B FROM T", {"A", "b"});
  EXPECT_EQ(view.GetCreateText(), "CREATE VIEW V(\r\nA,\r\n\"b\")\r\n AS \r\nSELECT A, B FROM T");
  EXPECT_EQ(AddView(model, "W", "SELECT 1 FROM RDB$DATABASE").GetCreateText(),
            "CREATE VIEW W\r\n AS \r\nSELECT 1 FROM RDB$DATABASE");
  EXPECT_EQ(view.GetDropText(), "DROP VIEW V");
}

TEST(ViewSteps, StatementsPerDifference) {
  // These two entries recur in the rows below: each CREATE VIEW is announced by a comment of its
  // own, inside the group that caused it.
  const Lines created = {"c|/* Create view: V (ViwData.CreateDependDef) */", "1|CREATE VIEW V"};
  const struct {
    const char* Label;
    const char* MasterBody;
    const char* TargetBody;
    bool Recreate;
    Lines Actions;
  } cases[] = {
      {"same", "SELECT 1 FROM T", "SELECT 1 FROM T", false, {}},
      {"check option in another case", "SELECT A FROM T WITH CHECK OPTION", "SELECT A FROM T with check option",
       false, {}},
      // The second pass writes its group again, no second CREATE.
      {"master only", "SELECT 1 FROM T", nullptr, false,
       {"c|/* Create Views... */", created[0], created[1], "c|", "c|/* Create Views... */", "c|"}},
      {"target only", nullptr, "SELECT 1 FROM T", false, {"c|/* Drop View... */", "3|DROP VIEW V", "c|"}},
      {"body", "SELECT 2 FROM T", "SELECT 1 FROM T", false,
       {"c|/* Alter View (Drop, Create)... */", "c|/* Drop altered view: V */", "3|DROP VIEW V",
        "c|/* Create altered view: V */", created[0], created[1]}},
      {"recreate", "SELECT 1 FROM T", "SELECT 1 FROM T", true,
       {"c|/* Alter View (Drop, Create)... */", "c|/* Drop altered view: V (recreate) */", "3|DROP VIEW V",
        "c|/* Create altered view: V (recreate) */", created[0], created[1]}},
  };
  // A null body leaves the view out of that side. The recreate flag is set on the master alone and
  // forces DROP and CREATE although the bodies are equal.
  for (const auto& c : cases) {
    QuietComparison comparison;
    if (c.MasterBody) AddView(comparison.MasterModel, "V", c.MasterBody).SetRecreate(c.Recreate);
    if (c.TargetBody) AddView(comparison.TargetModel, "V", c.TargetBody);
    comparison.Comparer.Compare();
    EXPECT_EQ(Actions(comparison.Exec), c.Actions) << c.Label;
  }
}

// A new view brings its comment and its triggers with empty bodies;
// AlterTriggers writes the real ones.
TEST(ViewSteps, ANewViewsTriggersComeEmptyThenGetTheirBodies) {
  QuietComparison comparison;
  TViwData& view = AddView(comparison.MasterModel, "V", "SELECT A FROM T", {"A"});
  view.Description = "it's new";
  TTrgData& trigger = comparison.MasterModel.Add<TTrgData>("TV");
  // The trigger belongs to the view, so the view has to be in the model by now. The target has
  // neither of them.
  trigger.SetRelationName("V");
  trigger.Body = " AS BEGIN END";
  comparison.Comparer.Compare();
  // The order matters: the view is created first, then its comment and the trigger that needs it,
  // and the real body is written only after both create passes are through.
  EXPECT_EQ(Actions(comparison.Exec),
            (Lines{"c|/* Create Views... */", "c|/* Create view: V (ViwData.CreateDependDef) */", "1|CREATE VIEW V(",
                   "11|DESCRIBE VIEW V", "6|CREATE TRIGGER TV FOR V", "c|", "c|/* Create Views... */", "c|",
                   "c|/* Alter created trigger... */", "2|ALTER TRIGGER TV"}));
  // Entry 4 is the CREATE TRIGGER and entry 9 the ALTER that follows the view groups. Their first
  // lines do not show the bodies, so the full texts are searched.
  EXPECT_NE(comparison.Exec.GetStatement(4)->Lines.Text().find(TTrgData::GetEmptyBody()), std::string::npos);
  EXPECT_EQ(comparison.Exec.GetStatement(4)->StatementKind, skTrigger);
  EXPECT_EQ(comparison.Exec.GetStatement(9)->Lines.Text(), "ALTER TRIGGER TV\r\n AS BEGIN END\r\n");
  // With the real body written, the trigger must not stay marked as emptied.
  EXPECT_FALSE(trigger.Emptied);
}

// A view only the target has: what uses it is emptied or dropped before
// DROP VIEW, and a view reading it comes back later in the master's form.
TEST(ViewSteps, ATargetOnlyViewTakesItsUsersAlong) {
  QuietComparison comparison;
  comparison.Comparer.CompareObjects.Exclude(coProcedure);  // the procedure keeps its emptied body here
  test::ModelBuilder& target = comparison.TargetModel;
  TObjs& objs = comparison.Target.Objs();
  TViwData& old = AddView(target, "V_OLD", "SELECT A FROM T");
  TViwData& reader = AddView(target, "V_DEP", "SELECT A FROM V_OLD");
  // The user comes first and the object it uses second: V_DEP reads V_OLD, and so does the
  // procedure added below.
  objs.AddDepend(&reader, &old, "", 0, 0);
  TPrcData& procedure = target.Add<TPrcData>("PR");
  procedure.Body = "BEGIN FOR SELECT A FROM V_OLD INTO :R DO SUSPEND; END";
  target.Output(procedure, "R").DataType = dtInteger;
  objs.AddDepend(&procedure, &old, "", 0, 0);
  // The master's V_DEP reads T directly and V_OLD is missing there, which makes V_OLD the view to
  // drop.
  AddView(comparison.MasterModel, "V_DEP", "SELECT A FROM T");
  TPrcData& masterProcedure = comparison.MasterModel.Add<TPrcData>("PR");
  // Both procedures have the same body, so the ALTER PROCEDURE expected below comes from the
  // dropped view and not from a difference.
  masterProcedure.Body = procedure.Body;
  comparison.MasterModel.Output(masterProcedure, "R").DataType = dtInteger;
  comparison.Comparer.Compare();
  // V_OLD can go only when nothing uses it any more: the procedure is emptied, keeping its output
  // parameter, and V_DEP is dropped, both before it. V_DEP is created again in a later group.
  EXPECT_EQ(Actions(comparison.Exec),
            (Lines{"c|/* Drop View... */", "4|ALTER PROCEDURE PR RETURNS(R INTEGER)", "3|DROP VIEW V_DEP",
                   "3|DROP VIEW V_OLD", "c|", "c|/* Create Views... */",
                   "c|/* Create view: V_DEP (ViwData.CreateDependDef) */", "1|CREATE VIEW V_DEP", "c|"}));
  // The mark is set on the master's procedure, which holds the body to be written back.
  EXPECT_TRUE(masterProcedure.Emptied);  // restored by the procedure steps
}

// A view dropped because a view it reads changed comes back with its own
// comment and its columns'.
TEST(ViewSteps, AViewRecreatedThroughADependencyKeepsItsComments) {
  QuietComparison comparison;
  for (auto* model : {&comparison.MasterModel, &comparison.TargetModel}) {
    // Only V1 differs between the sides. V2 is the same in both and is dropped and created solely
    // because it reads V1.
    TViwData& read = AddView(*model, "V1", model == &comparison.MasterModel ? "SELECT 2 FROM T" : "SELECT 1 FROM T");
    TViwData& reader = AddView(*model, "V2", "SELECT A FROM V1", {"A"});
    reader.Description = "v2";
    reader.Columns[0].Description = "a";
    model->Objs().AddDepend(&reader, &read, "", 0, 0);
  }
  comparison.Comparer.Compare();
  const Lines actions = Actions(comparison.Exec);
  const auto created = std::find(actions.begin(), actions.end(), "1|CREATE VIEW V2(");
  // The three entries below are read from this position on, so the test has to stop here if V2 was
  // not created.
  ASSERT_NE(created, actions.end());
  EXPECT_EQ(Lines(created, created + 3), (Lines{"1|CREATE VIEW V2(", "11|DESCRIBE VIEW V2", "11|DESCRIBE FIELD A VIEW V2"}));
  // Creation runs in two passes, yet the comment on V2 may be written only once.
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "11|DESCRIBE VIEW V2"), 1);
}

TEST(ViewSteps, AGrantOnARecreatedViewIsGrantedAgain) {
  QuietComparison comparison;
  for (auto* model : {&comparison.MasterModel, &comparison.TargetModel}) {
    // The bodies differ, so the view is dropped and created again. The grant below is equal on
    // both sides and would need no statement by itself, but DROP VIEW takes it away on the server.
    AddView(*model, "V", model == &comparison.MasterModel ? "SELECT 2 FROM T" : "SELECT 1 FROM T");
    model->Grant(TGntData::prSelect, "V", "U")->ObjectType = 1;
  }
  comparison.Comparer.Compare();
  const Lines actions = Actions(comparison.Exec);
  // The grant has to be the last group, since the view must exist again before anyone can be
  // granted a right on it.
  EXPECT_EQ(Lines(actions.end() - 3, actions.end()),
            (Lines{"c|/* Create(Add) Crant */", "1|GRANT SELECT ON V TO U", "c|"}));
}

// An exception in the first pass is reported and the comparison goes on;
// the second pass writes what is still missing.
TEST(ViewSteps, TheFirstCreatePassReportsAnExceptionAndGoesOn) {
  // A view whose text fails exactly once. The second call falls into the first create pass, after
  // the announcing comment has gone out, so that comment stands there without a CREATE. Later
  // calls succeed, which lets the second pass write the view.
  struct FailingOnce : TViwData {
    using TViwData::TViwData;
    int Calls = 0;
    std::string GetCreateText() override {
      if (++Calls == 2) throw EAssertionFailed("no text yet");
      return "CREATE VIEW " + Name;
    }
  };
  QuietComparison comparison;
  // Built by hand because this view is a local subclass. It is made for the master's object list
  // and then moved into it, so the list owns it from there on.
  auto view = std::make_unique<FailingOnce>(&comparison.Master.Objs());
  view->Name = "V";
  comparison.Master.Objs().AddObject(std::move(view));
  std::vector<std::string> errors;
  // Receives the text of the exception. Exactly one entry is expected, so the second pass must run
  // without an error.
  comparison.Comparer.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
  comparison.Comparer.Compare();
  EXPECT_EQ(errors, Lines{"no text yet"});
  EXPECT_EQ(Actions(comparison.Exec),
            (Lines{"c|/* Create Views... */", "c|/* Create view: V (ViwData.CreateDependDef) */", "c|",
                   "c|/* Create Views... */", "c|/* Create view: V (ViwData.CreateDependDef) */", "1|CREATE VIEW V",
                   "c|"}));
}

}  // namespace
}  // namespace quaver
