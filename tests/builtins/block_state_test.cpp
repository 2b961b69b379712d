// Feature switches and the host's answers, seen from blocks.
#include <gtest/gtest.h>

#include "builtins/host_hook.h"
#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

TEST(BlockStateBuiltinsTest, FeatureSwitchesIgnoreWhatTheyCannotSwitch) {
  RegisterBuiltins();
  // They set no result: R keeps the previous call's.
  EXPECT_EQ(RunBody("R = vlmc_Length('ab') || vlmc_DisableFeature(7); vlmc_DisableFeature(-100);"
                    " vlmc_EnableFeature(5000); vlmc_DisableFeature('x'); vlmc_DisableFeature(NULL);"
                    " vlmc_DisableFeature(3001); SUSPEND;"),
            Lines{"22"});
  EXPECT_FALSE(FeatureEnabled(7));
  EXPECT_FALSE(FeatureEnabled(-100));
  EXPECT_TRUE(FeatureEnabled(3000));
  EXPECT_TRUE(FeatureEnabled(8));
  EXPECT_EQ(RunBody("vlmc_DisableFeature(0);"), Lines{});
  EXPECT_FALSE(FeatureEnabled(3000));
  EXPECT_EQ(RunBody("vlmc_EnableFeature(0);"), Lines{});
  EXPECT_TRUE(FeatureEnabled(7));
  EXPECT_TRUE(FeatureEnabled(-100));
}

TEST(BlockStateBuiltinsTest, HostBuiltinsAnswerThroughAnInstalledHook) {
  const std::string calls =
      "R = vlmc_vlm_GetDatabaseProp(3, 'Alias') || '|' || vlmc_vlm_SetDatabaseProp(4, 'Role', 'ADMIN') || '|' ||"
      " vlmc_vlm_GetActiveDatabaseID(); SUSPEND;"
      " R = 'x' || vlmc_vlm_GetActiveDatabaseID(); SUSPEND;";
  EXPECT_EQ(RunBody(calls), (Lines{"", ""}));
  std::string set;
  THostServiceHook hook;
  hook.GetDatabaseProp = [](TVLMBlock*, int32_t id, const std::string& name, Variant& result) {
    result = name + std::to_string(id);
  };
  hook.SetDatabaseProp = [&set](TVLMBlock*, int32_t id, const std::string& name, Variant& result) {
    set = name + std::to_string(id) + "=" + result.AsString();
    result = "set";
  };
  hook.GetActiveDatabaseID = [](TVLMBlock*, Variant& result) { result = 12; };
  SetHostServiceHook(&hook);
  EXPECT_EQ(RunBody(calls), (Lines{"Alias3|set|12", "x12"}));
  EXPECT_EQ(set, "Role4=ADMIN");
  SetHostServiceHook(nullptr);
  EXPECT_EQ(RunBody("R = vlmc_vlm_GetDatabaseProp(NULL, 'x'); SUSPEND;"),
            Lines{"ERROR Invalid variant type conversion"});
}

}  // namespace
}  // namespace quaver::test
