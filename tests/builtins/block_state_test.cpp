// Global variables, feature switches and the host's answers, seen from
// blocks.
#include <gtest/gtest.h>

#include "builtins/host_hook.h"
#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

// Each body runs in a block of its own, after the one before it.
TEST(BlockStateBuiltinsTest, GlobalVariablesOutliveTheirBlocks) {
  // The order of the rows matters, since each builds on what the earlier ones stored. The first
  // clears what other tests may have left. Names ignore case, and storing a new name returns 0.
  // Freeing returns how many variables went: '' frees all of them, so with Total and B stored the
  // row reads "2" and then "0".
  const struct {
    const char* Body;
    Lines Rows;
  } cases[] = {
      {"R = vlmc_FreeGlobalVar('');", {}},
      {"R = vlmc_SetGlobalVar('Total', 5) || '|' || vlmc_GetGlobalVar('TOTAL', 0); SUSPEND;", {"0|5"}},
      {"R = vlmc_GetGlobalVar('total', 0) + 1; SUSPEND;", {"6"}},
      // A second store replaces the value; a copy is stored, not the variable.
      {"A = 'x'; vlmc_SetGlobalVar('TOTAL', A); A = 'y'; R = vlmc_GetGlobalVar('Total', NULL); SUSPEND;", {"x"}},
      {"vlmc_SetGlobalVar('list', vlmc_Array(1, 'two', NULL)); SUSPEND;", {""}},
      {"A = vlmc_GetGlobalVar('LIST', 0); R = vlmc_High(A) || A[1]; SUSPEND;", {"2two"}},
      {"R = vlmc_GetGlobalVar('missing', 'default') || vlmc_GetGlobalVar('', 'none'); SUSPEND;", {"defaultnone"}},
      {"R = vlmc_FreeGlobalVar('Missing') || vlmc_FreeGlobalVar('list') || vlmc_FreeGlobalVar('list'); SUSPEND;",
       {"010"}},
      {"vlmc_SetGlobalVar('B', 2); R = vlmc_FreeGlobalVar('') || vlmc_FreeGlobalVar(''); SUSPEND;", {"20"}},
      {"R = vlmc_GetGlobalVar('Total', 'gone'); SUSPEND;", {"gone"}},
      // A NULL name is no text.
      {"vlmc_SetGlobalVar(NULL, 1);", {"ERROR Invalid variant type conversion"}},
      {"R = vlmc_GetGlobalVar(NULL, 1);", {"ERROR Invalid variant type conversion"}},
      {"R = vlmc_FreeGlobalVar(NULL);", {"ERROR Invalid variant type conversion"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBody(c.Body), c.Rows) << c.Body;
}

TEST(BlockStateBuiltinsTest, FeatureSwitchesIgnoreWhatTheyCannotSwitch) {
  RegisterBuiltins();
  // They set no result: R keeps the previous call's.
  EXPECT_EQ(RunBody("R = vlmc_Length('ab') || vlmc_DisableFeature(7); vlmc_DisableFeature(-100);"
                    " vlmc_EnableFeature(5000); vlmc_DisableFeature('x'); vlmc_DisableFeature(NULL);"
                    " vlmc_DisableFeature(3001); SUSPEND;"),
            Lines{"22"});
  // Checked from outside the block: the switch outlasts the block that set it, and the bad
  // arguments after it neither raised an error nor undid it.
  EXPECT_FALSE(FeatureEnabled(7));
  EXPECT_FALSE(FeatureEnabled(-100));
  EXPECT_TRUE(FeatureEnabled(3000));
  EXPECT_TRUE(FeatureEnabled(8));
  // Zero stands for all features at once, so 3000, still on above, is now off.
  EXPECT_EQ(RunBody("vlmc_DisableFeature(0);"), Lines{});
  EXPECT_FALSE(FeatureEnabled(3000));
  // Switching everything on also lifts the single switches for 7 and -100, and leaves the features
  // on for the tests that run later.
  EXPECT_EQ(RunBody("vlmc_EnableFeature(0);"), Lines{});
  EXPECT_TRUE(FeatureEnabled(7));
  EXPECT_TRUE(FeatureEnabled(-100));
}

TEST(BlockStateBuiltinsTest, HostBuiltinsAnswerThroughAnInstalledHook) {
  const std::string calls =
      "R = vlmc_vlm_GetDatabaseProp(3, 'Alias') || '|' || vlmc_vlm_SetDatabaseProp(4, 'Role', 'ADMIN') || '|' ||"
      " vlmc_vlm_GetActiveDatabaseID(); SUSPEND;"
      " R = 'x' || vlmc_vlm_GetActiveDatabaseID(); SUSPEND;";
  // Without a hook the answers are NULL, not empty text: 'x' joined to an empty text would have
  // shown "x" in the second row.
  EXPECT_EQ(RunBody(calls), (Lines{"", ""}));
  std::string set;
  THostServiceHook hook;
  hook.GetDatabaseProp = [](TVLMBlock*, int32_t id, const std::string& name, Variant& result) {
    result = name + std::to_string(id);
  };
  // The last parameter works both ways: it brings the new value in and takes the answer out, so
  // the value must be read before it is overwritten.
  hook.SetDatabaseProp = [&set](TVLMBlock*, int32_t id, const std::string& name, Variant& result) {
    set = name + std::to_string(id) + "=" + result.AsString();
    result = "set";
  };
  hook.GetActiveDatabaseID = [](TVLMBlock*, Variant& result) { result = 12; };
  SetHostServiceHook(&hook);
  EXPECT_EQ(RunBody(calls), (Lines{"Alias3|set|12", "x12"}));
  EXPECT_EQ(set, "Role4=ADMIN");
  // The hook is a local object and its lambda refers to the local string, so it is taken out
  // before both go out of scope. The call below therefore also shows that a NULL id is refused
  // with no hook installed.
  SetHostServiceHook(nullptr);
  EXPECT_EQ(RunBody("R = vlmc_vlm_GetDatabaseProp(NULL, 'x'); SUSPEND;"),
            Lines{"ERROR Invalid variant type conversion"});
}

}  // namespace
}  // namespace quaver::test
