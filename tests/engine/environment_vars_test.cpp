/*
 * Checks how variables are read and how %NAME% references in a text are replaced by their values.
 * The tests use the real environment of the process, so the fixture sets its variables before each
 * test and removes them afterwards.
 */
#include "engine/environment_vars.h"

#include <gtest/gtest.h>

#include "platform/os/environment.h"

namespace quaver {
namespace {

class EnvironmentVars : public testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariable("QUAVER_TEST_A", "alpha");
    SetEnvironmentVariable("QUAVER_TEST_B", "%QUAVER_TEST_A%/x");
    SetEnvironmentVariable("QUAVER_TEST_EMPTY", "");
  }
  void TearDown() override {
    for (const char* name : {"QUAVER_TEST_A", "QUAVER_TEST_B", "QUAVER_TEST_EMPTY"}) UnsetEnvironmentVariable(name);
  }
};

TEST_F(EnvironmentVars, ReadsSetVariables) {
  std::string value = "old";
  EXPECT_TRUE(GetEnvVariable("QUAVER_TEST_B", value, false));
  EXPECT_EQ(value, "%QUAVER_TEST_A%/x");
  EXPECT_TRUE(GetEnvVariable("QUAVER_TEST_B", value, true));
  EXPECT_EQ(value, "alpha/x");
}

// A variable that is set but empty gives the same answer as a missing one.
TEST_F(EnvironmentVars, MissingOrEmptyVariablesClearTheOutput) {
  for (const char* name : {"QUAVER_TEST_MISSING", "QUAVER_TEST_EMPTY", "", "A=B"}) {
    std::string value = "old";
    EXPECT_FALSE(GetEnvVariable(name, value, true)) << name;
    EXPECT_EQ(value, "");
  }
}

TEST_F(EnvironmentVars, ExpandsKnownReferencesOnly) {
  std::string text = "%QUAVER_TEST_A%-%QUAVER_TEST_MISSING%-%%-100%-%QUAVER_TEST_A";
  EXPECT_TRUE(ExpandEnvironmentVars(text));
  EXPECT_EQ(text, "alpha-%QUAVER_TEST_MISSING%-%%-100%-%QUAVER_TEST_A");
  // %x% names no variable, so its second percent sign stays free to open the next reference, and
  // only %QUAVER_TEST_A% is replaced.
  text = "%x%QUAVER_TEST_A%";
  EXPECT_TRUE(ExpandEnvironmentVars(text));
  EXPECT_EQ(text, "%xalpha");
}

}  // namespace
}  // namespace quaver
