/*
 * Checks the containers that hold the objects of a structure: finding by name, key order, taking
 * over a key, merging grants, dependency links and clearing. Objects are filed through a
 * ModelBuilder on one structure and read back from its TObjs. References returned by the builder
 * stay good after another object takes the same key, and several tests rely on that; Clear ends
 * it.
 */
#include "DBComparer/objs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "DBComparer/extract.h"
#include "DBComparer/kinds.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

class Containers : public ::testing::Test {
 protected:
  TDBStructure Structure;
  // Model and Objs are both initialized from Structure, so it has to be declared before them.
  test::ModelBuilder Model{Structure};
  TObjs& Objs = Structure.Objs();
};

// Names are found as the server keeps them: with their case.
TEST_F(Containers, LookupsKeepCase) {
  TTblData& customers = Model.Add<TTblData>("CUSTOMERS");
  Model.Column(customers, "NAME");
  TPrcData& procedure = Model.Add<TPrcData>("GET_IT");
  TFldData& in = Model.Input(procedure, "A");
  TFldData& out = Model.Output(procedure, "B");
  Model.Add<TRolData>("ADMIN");
  // RoleType separates objects of one class: with 1 this is a login, which FindLogin finds and
  // FindUser does not, while ADMIN is found as a role and not as a login.
  Model.Add<TRolData>("Login").RoleType = 1;

  EXPECT_EQ(Objs.FindTable("CUSTOMERS"), &customers);
  EXPECT_EQ(Objs.FindTable("Customers"), nullptr);
  EXPECT_EQ(Objs.FindTableField("CUSTOMERS", "NAME"), customers.Columns.Find("NAME"));
  EXPECT_NE(customers.Columns.Find("NAME"), nullptr);
  EXPECT_EQ(Objs.FindTableField("CUSTOMERS", "name"), nullptr);
  EXPECT_EQ(Objs.FindTableField("customers", "NAME"), nullptr);
  // Inputs and outputs of a procedure are searched by the same call.
  EXPECT_EQ(Objs.FindProcedureParam("GET_IT", "A"), &in);
  EXPECT_EQ(Objs.FindProcedureParam("get_it", "a"), nullptr);
  EXPECT_EQ(Objs.FindProcedureParam("GET_IT", "B"), &out);
  EXPECT_EQ(Objs.FindRole("admin"), nullptr);
  EXPECT_NE(Objs.FindRole("ADMIN"), nullptr);
  EXPECT_EQ(Objs.FindLogin("ADMIN"), nullptr);
  EXPECT_NE(Objs.FindLogin("Login"), nullptr);
  EXPECT_EQ(Objs.FindUser("Login"), nullptr);
  // Missing and empty names find nothing.
  for (const char* name : {"", "NOPE"}) {
    EXPECT_EQ(Objs.FindTable(name), nullptr);
    EXPECT_EQ(Objs.FindView(name), nullptr);
    EXPECT_EQ(Objs.FindTableField(name, "NAME"), nullptr);
    EXPECT_EQ(Objs.FindTableField("CUSTOMERS", name), nullptr);
    EXPECT_EQ(Objs.FindViewField(name, name), nullptr);
    EXPECT_EQ(Objs.FindProcedureParam("GET_IT", name), nullptr);
    EXPECT_EQ(Objs.FindRole(name), nullptr);
  }
}

TEST_F(Containers, ALaterObjectTakesOverTheKeyAndEarlierLinksStayValid) {
  TTblData& first = Model.Add<TTblData>("ORDERS");
  TViwData& view = Model.Add<TViwData>("V");
  Objs.AddDepend(&view, &first, "", 0, 0);
  TTblData& second = Model.Add<TTblData>("ORDERS");
  TTblData& other = Model.Add<TTblData>("orders");  // a table of its own
  // Three tables were added, but the second ORDERS took the place of the first and did not join
  // it.
  ASSERT_EQ(Objs.Tables.Count(), 2);
  EXPECT_EQ(Objs.FindTable("ORDERS"), &second);
  EXPECT_EQ(Objs.FindTable("orders"), &other);
  // The link still leads to the replaced table and does not move to the new one. The container has
  // to keep that object alive, or the link would point to freed memory.
  EXPECT_EQ(view.DependsOn[0].Target, &first);
  EXPECT_EQ(first.UsedBy[0].Target, &view);  // the first table still lives
}

// Keys sort by their bytes, as the rtl's case-sensitive list does: the
// same on every machine.
TEST_F(Containers, KeysSortInTheRtlCaseSensitiveOrder) {
  for (const char* name : {"b_2", "B1", "a", "_Z", "Ä", "A"}) Model.Add<TTblData>(name);
  std::vector<std::string> keys;
  for (int i = 0; i < Objs.Tables.Count(); ++i) keys.push_back(Objs.Tables.Keys(i));
  // Upper case letters come before the underscore, and that before lower case; Ä is last because
  // its first UTF-8 byte is above all of ASCII. A locale's order would put a next to A.
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "B1", "_Z", "a", "b_2", "Ä"}));
}

// Many objects filed at once come out as filing them one by one would: in
// key order, a later object taking over an earlier one's key whether that
// one was listed yet or not. Sorting again puts a later-listed object of an
// equal key first.
TEST_F(Containers, ManyObjectsFileInKeyOrderAndResortPutsEqualKeysLaterFirst) {
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    // 7 and 40 have no common factor, so i * 7 % 40 meets each number from 0 to 39 once: the names
    // are T100 to T139, starting T100, T107, T114.
    const std::string name = "T" + std::to_string(100 + i * 7 % 40);
    Model.Add<TTblData>(name);
    expected.push_back(name);
  }
  ASSERT_EQ(Objs.Tables.Count(), 40);
  // The count has just been read, so this T105 replaces an object already in the list. U103 below
  // is added twice before anything reads its batch, which is the other case.
  TTblData& listed = Model.Add<TTblData>("T105");
  for (int i = 0; i < 30; ++i) Model.Add<TTblData>("U" + std::to_string(100 + i * 11 % 30));
  TTblData& waiting = Model.Add<TTblData>("U103");
  EXPECT_EQ(Objs.FindTable("T105"), &listed);
  EXPECT_EQ(Objs.FindTable("U103"), &waiting);
  // The same thirty names, U100 to U129, that the shuffled loop above produced. The second T105
  // and U103 add no keys, so seventy are expected.
  for (int i = 0; i < 30; ++i) expected.push_back("U" + std::to_string(100 + i));
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> keys;
  for (int i = 0; i < Objs.Tables.Count(); ++i) keys.push_back(Objs.Tables.Keys(i));
  EXPECT_EQ(keys, expected);
  // T100 to T104 stand before it, so T105 is at index 5 and must be the later object.
  EXPECT_EQ(Objs.Tables.Objects(5), &listed);

  TTblData& a = Model.Add<TTblData>("A");
  TTblData& b = Model.Add<TTblData>("B");
  // Changing the name of a filed object does not move it; Resort takes the keys anew. Unlike
  // filing, it keeps both objects of an equal key.
  b.Name = "A";
  Objs.Tables.Resort();
  EXPECT_EQ(Objs.Tables.Objects(0), &b);
  EXPECT_EQ(Objs.Tables.Objects(1), &a);
}

TEST_F(Containers, GrantsMergeByObjectGranteeAndOption) {
  using G = TGntData;
  TGntData* first = Model.Grant(G::prSelect, "T", "U");
  ASSERT_NE(first, nullptr);
  // Null means that the privilege was merged into an existing grant and no new one was filed; the
  // earlier object now carries both bits.
  EXPECT_EQ(Model.Grant(G::prInsert, "T", "U"), nullptr);
  EXPECT_EQ(first->Privileges, G::prSelect | G::prInsert);
  // Another grantee, or the grant option, is a grant of its own.
  EXPECT_NE(Model.Grant(G::prSelect, "T", "V"), nullptr);
  EXPECT_NE(Model.Grant(G::prSelect, "T", "U", {}, true), nullptr);

  TGntData* columns = Model.Grant(G::prUpdate, "T2", "U", {"A"});
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(Model.Grant(G::prUpdate, "T2", "U", {"B", "A", "a"}), nullptr);
  // A was there already and is not repeated, while a is a different column. New names go to the
  // end.
  EXPECT_EQ(columns->Columns.CommaText(), "A,B,a");
  // Other privileges with columns do not merge.
  EXPECT_NE(Model.Grant(G::prReferences, "T2", "U", {"C"}), nullptr);
  // The five are T to U, T to V, T to U with grant option, and for T2 the update and the
  // references grant. The two merged calls added none.
  EXPECT_EQ(Objs.Grants.Count(), 5);
}

TEST_F(Containers, DependenciesAreRecordedOnceEachWay) {
  TTblData& table = Model.Add<TTblData>("T");
  TFldData& column = Model.Column(table, "C");
  TViwData& view = Model.Add<TViwData>("V");
  TDmnData& domain = Model.Add<TDmnData>("D");
  TPrcData& procedure = Model.Add<TPrcData>("P");

  Objs.AddDepend(&view, &table, "", 3, 4);
  Objs.AddDepend(&view, &table, "", 3, 4);
  ASSERT_EQ(view.DependsOn.Count(), 1);
  EXPECT_EQ(table.UsedBy.Count(), 1);
  // A link carries the name and kind of its target besides the pointer, and the view is entered in
  // the table's UsedBy at the same time.
  EXPECT_EQ(view.DependsOn[0].Name, "T");
  EXPECT_EQ(view.DependsOn[0].KindCode, kcTable);
  EXPECT_EQ(view.DependsOn[0].Column, 3);
  EXPECT_EQ(view.DependsOn[0].Line, 4);
  EXPECT_EQ(table.UsedBy[0].Name, "V");

  // A field name links the column; a missing column links nothing.
  Objs.AddDepend(&view, &table, "C", 0, 0);
  // The link to the column stands beside the one to the table and does not replace it.
  EXPECT_EQ(view.DependsOn.Count(), 2);
  EXPECT_EQ(view.DependsOn[1].Target, &column);
  EXPECT_EQ(column.UsedBy[0].Target, &view);
  Objs.AddDepend(&view, &table, "NOT_THERE", 0, 0);
  Objs.AddDepend(&view, &table, "c", 0, 0);  // another column's name
  EXPECT_EQ(view.DependsOn.Count(), 2);

  // A table whose column uses a domain: the table and the column depend on it.
  Objs.AddDepend(&table, &domain, "C", 0, 0);
  EXPECT_NE(table.DependsOn.FindTarget(&domain), nullptr);
  EXPECT_NE(column.DependsOn.FindTarget(&domain), nullptr);
  // One call made both links. The field name here belongs to the first argument, the table,
  // whereas for the view above it named a column of the second.
  EXPECT_EQ(domain.UsedBy.Count(), 2);

  // A procedure drops the field name.
  Objs.AddDepend(&view, &procedure, "X", 0, 0);
  EXPECT_NE(view.DependsOn.FindTarget(&procedure), nullptr);

  // Nothing for missing objects.
  Objs.AddDepend(nullptr, &table, "", 0, 0);
  Objs.AddDepend(&view, nullptr, "C", 0, 0);
  // The table, its column C and the procedure; the calls with a missing column or a null object
  // added nothing.
  EXPECT_EQ(view.DependsOn.Count(), 3);
}

TEST_F(Containers, AnUnknownClassIsReportedThroughTheExtractor) {
  TCustomExtract extractor;
  std::vector<std::string> errors;
  extractor.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
  // The container has no error event of its own. It reports through the extractor attached to its
  // structure, so this must come before the first AddObject.
  extractor.SetDBStructure(&Structure);
  EXPECT_EQ(Structure.Extractor, &extractor);

  // A column belongs in its table's Columns, and the container has no list for it. The object is
  // refused and the result is null.
  EXPECT_EQ(Objs.AddObject(std::make_unique<TFldData>(&Objs)), nullptr);
  // With false the object is refused and reported just the same, but the call does not return
  // null.
  auto kept = Objs.AddObject(std::make_unique<TDbObj>(&Objs), false);
  EXPECT_NE(kept, nullptr);
  EXPECT_EQ(Objs.AddObject(nullptr), nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"Unknown DbObject to add (TFldData)",
                                               "Unknown DbObject to add (TDbObj)"}));
  // Each error is also kept in the extractor's message list. A null object returned null without a
  // message, so there are two.
  ASSERT_EQ(extractor.GetMessages().Count(), 2);
  EXPECT_EQ(extractor.GetMessages().Items(1).Kind, 2);
  for (TObjList* list : Objs.KindLists()) EXPECT_EQ(list->Count(), 0);
}

TEST_F(Containers, ClearFreesEverythingAndResetsTheContainer) {
  Model.Add<TTblData>("T");
  Model.Add<TTblData>("t");
  // These are set to something other than their defaults so that the reset can be seen.
  Objs.Terminator = "^";
  Objs.SourceValue = 2;
  Objs.IBServerOptions().DatabaseOptions().ODSMajorVersion = 12;
  Structure.Clear();
  EXPECT_EQ(Objs.Tables.Count(), 0);
  EXPECT_EQ(Objs.Terminator, ";");
  EXPECT_EQ(Objs.SourceValue, 0);
  EXPECT_EQ(Objs.IBServerOptions().DatabaseOptions().ODSMajorVersion, 0);
}

// Either one may be freed first. The block frees the extractor before the structure, the second
// half does the reverse, and each time the survivor must be left with null instead of a dead
// pointer.
TEST_F(Containers, ExtractorAndStructureForgetEachOtherWhenFreed) {
  auto structure = std::make_unique<TDBStructure>();
  {
    TCustomExtract extractor;
    extractor.SetDBStructure(structure.get());
    EXPECT_EQ(structure->Extractor, &extractor);
  }
  EXPECT_EQ(structure->Extractor, nullptr);
  TCustomExtract extractor;
  extractor.SetDBStructure(structure.get());
  structure.reset();
  EXPECT_EQ(extractor.DBStructure(), nullptr);
  // Without a structure, reading fails with false.
  EXPECT_FALSE(extractor.ExtractDatabase());
}

}  // namespace
}  // namespace quaver
