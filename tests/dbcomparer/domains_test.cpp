/*
 * Checks which statements bring a target database's domains in line with the master's, and that
 * they work on a live engine. A comparison holds two models; each test fills them with domains,
 * runs Compare once and looks at the statements gathered in Exec. The form of a statement depends
 * on the server version and the compare options, which must therefore be set before Compare. Most
 * tests match a short listing of the statements, while the engine test executes them and reads the
 * resulting domains back from the system tables.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"

namespace quaver {
namespace {

using test::Listing;
using FieldSetup = std::function<void(TFldData&)>;

// Size counts characters and Length counts bytes, at four bytes per character: 40 characters make
// 160 bytes, the pair seen in the RDB$FIELD_LENGTH=160, RDB$CHARACTER_LENGTH=40 update.
void VarChar(TFldData& f, int size) {
  f.DataType = 13;
  f.Size = size;
  f.Length = size * 4;
}

// A comparison whose header is empty: dialect 1, COMMIT statements.
struct DomainComparison : test::Comparison {
  // An empty setup leaves the domain out of that side altogether: no master means the domain is to
  // be dropped, no target means it is to be created.
  DomainComparison(TIBSQLServerVersionType version, const FieldSetup& master, const FieldSetup& target,
                   const std::string& name = "D") {
    Target.Objs().IBServerOptions().SQLDialect = 1;
    Comparer.IBServerOptions().SQLServerVersion = version;
    Comparer.IBServerOptions().IBCompareOptions().GenerateCOMMIT = true;
    // Character set differences are compared only on request, and the charset cases need them.
    Comparer.IBServerOptions().IBCompareOptions().FldCharsetCompare = true;
    if (master) master(*MasterModel.Add<TDmnData>(name).Field);
    if (target) target(*TargetModel.Add<TDmnData>(name).Field);
  }
  // Call it once per comparison, as the statements collect in Exec. A listing entry is a number, a
  // bar and the first line of the statement, so a where clause on a second line does not show.
  std::vector<std::string> Run() {
    Comparer.Compare();
    return Listing(Exec);
  }
};

TEST(DomainSteps, StatementsPerServerVersion) {
  const FieldSetup v20 = [](TFldData& f) { VarChar(f, 20); };
  const FieldSetup v40 = [](TFldData& f) { VarChar(f, 40); };
  const FieldSetup v10 = [](TFldData& f) { VarChar(f, 10); };
  const FieldSetup intNull = [](TFldData& f) { f.DataType = 1; };
  const FieldSetup smallInt = [](TFldData& f) { f.DataType = 50; };
  const FieldSetup intNotNull = [](TFldData& f) { f.DataType = 1; f.Nullable = false; };
  const FieldSetup intDefault = [](TFldData& f) { f.DataType = 1; f.DefaultSource = "5"; };
  // Differs from intDefault only in the spelling of the keyword, which is enough to count as a
  // change and is written back as it stands.
  const FieldSetup intDefaultSmall = [](TFldData& f) { f.DataType = 1; f.DefaultSource = "5"; f.DefaultWord = "default "; };
  const FieldSetup intCheck = [](TFldData& f) { f.DataType = 1; f.CheckSource = "(VALUE > 0)"; };
  const FieldSetup intOtherCheck = [](TFldData& f) { f.DataType = 1; f.CheckSource = "(VALUE > 1)"; };
  // These setups name a character set explicitly; VarChar alone leaves it unset, which is the
  // difference the charset cases build on.
  const FieldSetup winText = [](TFldData& f) { VarChar(f, 20); f.CharSet = "WIN1252"; };
  const FieldSetup winText40 = [](TFldData& f) { VarChar(f, 40); f.CharSet = "WIN1252"; };
  const FieldSetup utf20 = [](TFldData& f) { VarChar(f, 20); f.CharSet = "UTF8"; };
  const FieldSetup utf20Ci = [](TFldData& f) { VarChar(f, 20); f.CharSet = "UTF8"; f.Collation = "UNICODE_CI"; };
  const struct {
    const char* Label;
    TIBSQLServerVersionType Version;
    // Master is the wanted state and Target the present one. In "longer", v40 against v20 gives
    // TYPE VARCHAR(40); in "shorter", v10 against v20 gives TYPE VARCHAR(10).
    FieldSetup Master, Target;
    // Allows type conversion. Going from 20 to 10 characters on Firebird 1.5, it swaps ALTER
    // DOMAIN for a direct system table update with 10 * 4 = 40 bytes. On Firebird 3 the shortening
    // ends as a comment even with the flag on.
    bool Conversion;
    std::vector<std::string> Listing;
  } cases[] = {
      {"longer", st_FireBird_15, v40, v20, false, {"6|ALTER DOMAIN D TYPE VARCHAR(40)"}},
      {"longer fb3", st_FireBird_3x, v40, v20, false, {"6|ALTER DOMAIN D TYPE VARCHAR(40)"}},
      {"shorter", st_FireBird_15, v10, v20, false, {"6|ALTER DOMAIN D TYPE VARCHAR(10)"}},
      {"shorter converted", st_FireBird_15, v10, v20, true, {"6|UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=40, RDB$CHARACTER_LENGTH=10"}},
      {"shorter fb3", st_FireBird_3x, v10, v20, true,
       {"7|/* Alter Domain: D - shortening not supported: ALTER DOMAIN D TYPE VARCHAR(10) */"}},
      {"longer ib5", st_InterBase_5x, v40, v20, false, {"6|UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=160, RDB$CHARACTER_LENGTH=40"}},
      {"narrower fb3", st_FireBird_3x, smallInt, intNull, false,
       {"7|/* Alter Domain: D - conversion not supported: ALTER DOMAIN D TYPE SMALLINT */"}},
      {"wider fb3", st_FireBird_3x, intNull, smallInt, false, {"6|ALTER DOMAIN D TYPE INTEGER"}},
      {"to text fb3", st_FireBird_3x, v20, intNull, false, {"6|ALTER DOMAIN D TYPE VARCHAR(20)"}},
      {"from text fb3", st_FireBird_3x, intNull, v20, false,
       {"7|/* Alter Domain: D - conversion not supported: ALTER DOMAIN D TYPE INTEGER */"}},
      {"default", st_FireBird_15, intDefault, intNull, false, {"6|ALTER DOMAIN D SET DEFAULT 5"}},
      {"no default", st_FireBird_3x, intNull, intDefault, false, {"6|ALTER DOMAIN D DROP DEFAULT"}},
      {"default as written fb3", st_FireBird_3x, intDefaultSmall, intDefault, false,
       {"6|ALTER DOMAIN D SET default 5"}},
      {"default ib5", st_InterBase_5x, intDefault, intNull, false,
       {"6|CREATE DOMAIN IBC$TEMP AS INTEGER DEFAULT 5", "6|Update RDB$Fields set Rdb$Default_Source =",
        "6|DROP DOMAIN IBC$TEMP"}},
      {"check fb1", st_FireBird_1x, intOtherCheck, intCheck, false,
       {"7|/* Alter Domain: D - Check(...) */", "6|ALTER DOMAIN D DROP CONSTRAINT",
        "6|ALTER DOMAIN D ADD CHECK(VALUE > 1)"}},
      {"check ib6", st_InterBase_6x, intCheck, intNull, false,
       {"7|/* Alter Domain: D - Check(...) */", "6|CREATE DOMAIN IBC$TEMP AS INTEGER CHECK(VALUE > 0)",
        "6|Update RDB$Fields set Rdb$Validation_Source =", "6|DROP DOMAIN IBC$TEMP"}},
      {"not null", st_FireBird_15, intNotNull, intNull, false, {"6|Update Rdb$Fields set Rdb$Null_Flag = 1"}},
      {"null", st_FireBird_15, intNull, intNotNull, false, {"6|Update Rdb$Fields set Rdb$Null_Flag = NULL"}},
      {"not null fb3", st_FireBird_3x, intNotNull, intNull, false, {"6|ALTER DOMAIN D SET NOT NULL"}},
      {"null fb3", st_FireBird_3x, intNull, intNotNull, false, {"6|ALTER DOMAIN D DROP NOT NULL"}},
      {"charset", st_FireBird_15, winText, v20, false, {"6|Update Rdb$Fields set Rdb$Character_Set_ID ="}},
      {"charset fb3", st_FireBird_3x, winText, v20, false, {"6|ALTER DOMAIN D TYPE VARCHAR(20) CHARACTER SET WIN1252"}},
      {"same", st_FireBird_3x, winText, winText, false, {}},
      {"longer charset fb3", st_FireBird_3x, winText40, winText, false,
       {"6|ALTER DOMAIN D TYPE VARCHAR(40) CHARACTER SET WIN1252"}},
      {"collation gone fb3", st_FireBird_3x, utf20, utf20Ci, false, {"6|ALTER DOMAIN D TYPE VARCHAR(20) CHARACTER SET UTF8"}},
      {"new", st_FireBird_15, intDefault, nullptr, false,
       {"7|/* Create Domains... */", "6|CREATE DOMAIN D AS INTEGER DEFAULT 5"}},
      {"gone", st_FireBird_15, nullptr, intNull, false, {"7|/* Drop domains... */", "6|/* Drop: D (TDmnData) */"}},
  };
  for (const auto& c : cases) {
    // Each case gets its own comparison, so no statement or option carries over from the case
    // before.
    DomainComparison comparison(c.Version, c.Master, c.Target);
    // The constructor does not cover this option, so it is set here, ahead of Run.
    comparison.Comparer.IBServerOptions().IBCompareOptions().AllowDataTypeConversion = c.Conversion;
    EXPECT_EQ(comparison.Run(), c.Listing) << c.Label;
  }
}

// Firebird 3's ALTER DOMAIN ... TYPE keeps no collation: a collated domain
// whose type or collation changes is made again and its columns moved
// there and back, unless something besides columns holds it by name or a
// column has a collation of its own; then the loss is said.
TEST(DomainSteps, Firebird3MakesACollatedDomainAgain) {
  // Only the length differs, 40 against 20; the collation is the same on both sides and would be
  // lost by a plain TYPE change.
  const FieldSetup master = [](TFldData& f) { VarChar(f, 40); f.CharSet = "UTF8"; f.Collation = "UNICODE_CI"; };
  const FieldSetup target = [](TFldData& f) { VarChar(f, 20); f.CharSet = "UTF8"; f.Collation = "UNICODE_CI"; };
  // The order matters: a domain cannot be dropped while a column uses it. Column C is parked on
  // IBC$TEMP, D is dropped and created anew, C moves back, and only then is the temporary domain
  // free to go.
  const std::vector<std::string> remade = {
      "7|/* Alter Domain: D - made again with its collation */",
      "6|CREATE DOMAIN IBC$TEMP AS VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_CI",
      "6|ALTER TABLE T ALTER COLUMN C TYPE IBC$TEMP",
      "6|DROP DOMAIN D",
      "6|CREATE DOMAIN D AS VARCHAR(40) CHARACTER SET UTF8 COLLATE UNICODE_CI",
      "6|ALTER TABLE T ALTER COLUMN C TYPE D",
      "6|DROP DOMAIN IBC$TEMP"};
  // The fallback still changes the type, and the comment after it names the collation that could
  // not be kept.
  const std::vector<std::string> said = {
      "6|ALTER DOMAIN D TYPE VARCHAR(40) CHARACTER SET UTF8",
      "7|/* Alter Domain: D - collation not supported: ALTER DOMAIN D TYPE VARCHAR(40) COLLATE UNICODE_CI */"};
  const struct {
    const char* Label;
    std::function<void(test::ModelBuilder&, TTblData&)> Holder;  // on both sides
    std::vector<std::string> Listing;
  } cases[] = {
      {"columns only", [](test::ModelBuilder&, TTblData&) {}, remade},
      {"parameter",
       [](test::ModelBuilder& model, TTblData&) {
         // A parameter typed by the domain holds D by name and cannot be moved the way a table
         // column can, so D may not be dropped.
         TFldData& param = model.Input(model.Add<TPrcData>("P"), "A");
         param.DataType = dtDomain;
         param.DomainName = "D";
       },
       said},
      {"declaration", [](test::ModelBuilder& model, TTblData&) { model.Add<TPrcData>("P").Body = "DECLARE V \"D\"; BEGIN END"; },
       said},
      {"own collation", [](test::ModelBuilder&, TTblData& table) { table.Columns.Find("C")->Collation = "UNICODE"; },
       said},
  };
  for (const auto& c : cases) {
    DomainComparison comparison(st_FireBird_3x, master, target);
    // Both sides get the same table and holder, which leaves the domain as the only difference and
    // keeps table or procedure statements out of the listing.
    for (test::ModelBuilder* model : {&comparison.MasterModel, &comparison.TargetModel}) {
      TTblData& table = model->Add<TTblData>("T");
      TFldData& column = model->Column(table, "C");
      column.DataType = dtDomain;
      column.DomainName = "D";
      // Runs after the column has been added, because the "own collation" case looks up C in the
      // table.
      c.Holder(*model, table);
    }
    EXPECT_EQ(comparison.Run(), c.Listing) << c.Label;
  }
}

TEST(DomainSteps, OlderFormsDoubleQuotesInNames) {
  // The name D'Q contains an apostrophe, which must be doubled inside the literal of the where
  // clause or the statement would end early.
  DomainComparison comparison(st_FireBird_15, [](TFldData& f) { f.DataType = 1; f.Nullable = false; },
                              [](TFldData& f) { f.DataType = 1; }, "D'Q");
  comparison.Run();
  ASSERT_EQ(comparison.Exec.GetStatementCount(), 1);
  // Compares the full text, because the name stands on the second line, which a listing leaves
  // out.
  EXPECT_EQ(comparison.Exec.GetStatement(0)->Lines.Text(),
            "Update Rdb$Fields set Rdb$Null_Flag = 1\r\nwhere Rdb$Field_Name='D''Q'\r\n");
  // A direct system table update comes with a warning, and the warning's object points to the
  // statement it is about.
  ASSERT_EQ(comparison.Comparer.Warnings.Count(), 1);
  EXPECT_EQ(comparison.Comparer.Warnings.Objects(0), comparison.Exec.GetStatement(0));
}

TEST(DomainSteps, ADroppedDomainTakesItsViewsAlongAndTheMastersViewComesBack) {
  DomainComparison comparison(st_FireBird_15, nullptr, [](TFldData& f) { f.DataType = 1; });
  TViwData& masterView = comparison.MasterModel.Add<TViwData>("V");
  TViwData& view = comparison.TargetModel.Add<TViwData>("V");
  // The dependency is recorded in the target only. The two views are otherwise alike, so nothing
  // but the drop of D can cause V to be dropped and created again.
  comparison.Target.Objs().AddDepend(&view, comparison.Target.Objs().FindDomain("D"), "", 0, 0);
  // Adds a new, described domain to fix the overall order: creation first, its description
  // straight after, then the drops, and the views last.
  comparison.MasterModel.Add<TDmnData>("NEW").Field->DataType = 1;
  comparison.MasterModel.Objs().FindDomain("NEW")->Description = "new one";
  comparison.Comparer.Compare();
  EXPECT_EQ(Listing(comparison.Exec),
            (std::vector<std::string>{"7|/* Create Domains... */", "6|CREATE DOMAIN NEW AS INTEGER",
                                      "13|UPDATE RDB$FIELDS SET RDB$DESCRIPTION = ", "7|/* Drop domains... */",
                                      "6|DROP VIEW V", "6|/* Drop: D (TDmnData) */",
                                      "7|/* Create view: V (ViwData.CreateDependDef) */", "6|CREATE VIEW V"}));
  // Recreate is a working flag on the view objects; it has to be down again on both sides once the
  // view has been written.
  EXPECT_FALSE(view.Recreate);
  EXPECT_FALSE(masterView.Recreate);
}

class DomainsOnEngine : public test::FbFixture {
 protected:
  // Executes the statements in the order they were generated and skips entries of other kinds,
  // such as descriptions.
  void Run(const TCustomSQLExec& exec) {
    for (int i = 0; i < exec.GetStatementCount(); ++i)
      if (exec.GetStatement(i)->StatementKind == skStatement) ExecSQL(exec.GetStatement(i)->Lines.Text());
  }
  // Sums a domain up in one string: type, character length, null flag, character set, default and
  // check. COALESCE is needed on each nullable part, since one NULL would make the whole
  // concatenation NULL. The left join keeps domains without a character set. A missing domain is
  // expected to give an empty string.
  std::string Domain(const std::string& name) {
    return QueryValue(
        "SELECT F.RDB$FIELD_TYPE || ' ' || COALESCE(F.RDB$CHARACTER_LENGTH, 0) || ' ' || COALESCE(F.RDB$NULL_FLAG, 0) "
        "|| ' ' || COALESCE(TRIM(C.RDB$CHARACTER_SET_NAME), '-') || ' ' || COALESCE(F.RDB$DEFAULT_SOURCE, '-') || ' ' "
        "|| COALESCE(F.RDB$VALIDATION_SOURCE, '-') FROM RDB$FIELDS F LEFT JOIN RDB$CHARACTER_SETS C ON "
        "C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID WHERE F.RDB$FIELD_NAME = '" + name + "'");
  }
};

// The Firebird 3 forms turn the target's domains into the master's.
TEST_F(DomainsOnEngine, Firebird3FormsChangeTheDomains) {
  // These domains are the real counterpart of the target model filled below. The two must agree,
  // or the generated statements would start from a state the database does not have.
  ExecSQL("CREATE DOMAIN D_LEN AS VARCHAR(20)");
  ExecSQL("CREATE DOMAIN D_NN AS INTEGER");
  ExecSQL("CREATE DOMAIN D_NULL AS INTEGER NOT NULL");
  ExecSQL("CREATE DOMAIN D_DEF AS INTEGER DEFAULT 1");
  ExecSQL("CREATE DOMAIN D_CHK AS INTEGER CHECK (VALUE > 0)");
  ExecSQL("CREATE DOMAIN D_CS AS VARCHAR(10)");
  ExecSQL("CREATE DOMAIN D_GONE AS INTEGER");
  // D_LEN and D_NN are in use by a table with a row, so they are altered with data present. The 7
  // in B satisfies the NOT NULL that D_NN receives.
  ExecSQL("CREATE TABLE T (A D_LEN, B D_NN)");
  ExecSQL("INSERT INTO T VALUES ('kept', 7)");
  test::Comparison comparison;
  comparison.Comparer.IBServerOptions().SQLServerVersion = st_FireBird_3x;
  comparison.Comparer.IBServerOptions().IBCompareOptions().FldCharsetCompare = true;
  // The models need the database's default character set on both sides, as most text domains here
  // name none of their own.
  for (TDBStructure* s : {&comparison.Master, &comparison.Target}) s->Objs().IBServerOptions().SetDBCharSet("UTF8");
  // Each pair of calls below describes one domain as it is in the target and as the master wants
  // it; the tests of the results follow the same names.
  auto add = [](test::ModelBuilder& model, const char* name, const FieldSetup& setup) { setup(*model.Add<TDmnData>(name).Field); };
  test::ModelBuilder& target = comparison.TargetModel;
  test::ModelBuilder& master = comparison.MasterModel;
  add(target, "D_LEN", [](TFldData& f) { VarChar(f, 20); });
  add(master, "D_LEN", [](TFldData& f) { VarChar(f, 40); });
  add(target, "D_NN", [](TFldData& f) { f.DataType = 1; });
  add(master, "D_NN", [](TFldData& f) { f.DataType = 1; f.Nullable = false; });
  add(target, "D_NULL", [](TFldData& f) { f.DataType = 1; f.Nullable = false; });
  add(master, "D_NULL", [](TFldData& f) { f.DataType = 1; });
  add(target, "D_DEF", [](TFldData& f) { f.DataType = 1; f.DefaultSource = "1"; });
  add(master, "D_DEF", [](TFldData& f) { f.DataType = 1; f.DefaultSource = "2"; });
  add(target, "D_CHK", [](TFldData& f) { f.DataType = 1; f.CheckSource = "(VALUE > 0)"; });
  add(master, "D_CHK", [](TFldData& f) { f.DataType = 1; f.CheckSource = "(VALUE < 100)"; });
  add(target, "D_CS", [](TFldData& f) { VarChar(f, 10); });
  add(master, "D_CS", [](TFldData& f) { VarChar(f, 10); f.CharSet = "WIN1252"; });
  add(target, "D_GONE", [](TFldData& f) { f.DataType = 1; });
  // Exists in the master only, so it is created, with a default and NOT NULL in the same
  // statement. D_GONE above is the reverse and is dropped.
  add(master, "D_NEW", [](TFldData& f) { f.DataType = 2; f.DefaultSource = "0"; f.Nullable = false; });
  comparison.Comparer.Compare();
  Run(comparison.Exec);
  // Type 37 is VARCHAR, now with 40 characters, nullable and in UTF8; the dashes stand for no
  // default and no check. In the lines below, type 8 is INTEGER.
  EXPECT_EQ(Domain("D_LEN"), "37 40 0 UTF8 - -");
  EXPECT_EQ(Domain("D_NN"), "8 0 1 - - -");
  EXPECT_EQ(Domain("D_NULL"), "8 0 0 - - -");
  EXPECT_EQ(Domain("D_DEF"), "8 0 0 - DEFAULT 2 -");
  // The old check is gone and not merely joined by the new one, as a domain holds a single check.
  EXPECT_EQ(Domain("D_CHK"), "8 0 0 - - CHECK(VALUE < 100)");
  EXPECT_EQ(Domain("D_CS"), "37 10 0 WIN1252 - -");
  EXPECT_EQ(Domain("D_NEW"), "16 0 1 - DEFAULT 0 -");
  EXPECT_EQ(Domain("D_GONE"), "");
  // The row survives the changes to both of its domains: 'kept' and 7 join to kept7.
  EXPECT_EQ(QueryValue("SELECT A || B FROM T"), "kept7");
}

}  // namespace
}  // namespace quaver
