/*
 * Sets, reads and removes variables of the running process, then asks which file holds the code at
 * a given address. The variable tests change the real environment, so the first removes what it
 * set.
 */
#include "platform/os/environment.h"

#include <gtest/gtest.h>

#include "platform/os/paths.h"

namespace quaver {
namespace {

TEST(Environment, SetGetAndUnset) {
  const std::string name = "QUAVER_OS_TEST_VARIABLE";
  ASSERT_TRUE(SetEnvironmentVariable(name, "value with = sign"));
  EXPECT_EQ(GetEnvironmentVariable(name), "value with = sign");
  EXPECT_TRUE(EnvironmentVariableExists(name));
  // An empty value is not an unset variable. Reading gives an empty string for both, and only the
  // existence check tells them apart.
  ASSERT_TRUE(SetEnvironmentVariable(name, ""));
  EXPECT_TRUE(EnvironmentVariableExists(name));
  EXPECT_EQ(GetEnvironmentVariable(name), "");
  ASSERT_TRUE(UnsetEnvironmentVariable(name));
  EXPECT_FALSE(EnvironmentVariableExists(name));
  EXPECT_EQ(GetEnvironmentVariable(name), "");
}

TEST(Environment, InvalidNamesAreRefused) {
  // The explicit length keeps the NUL inside the name; without it the string would end at "A" and
  // be valid.
  for (const std::string& name : {std::string(), std::string("A=B"), std::string("A\0B", 3)}) {
    EXPECT_FALSE(SetEnvironmentVariable(name, "x"));
    EXPECT_EQ(GetEnvironmentVariable(name), "");
  }
  EXPECT_FALSE(SetEnvironmentVariable("QUAVER_OS_TEST_VARIABLE", std::string("a\0b", 3)));
}

TEST(Environment, ExecutableAndModulePaths) {
  std::string exe = ExecutableFileName();
  EXPECT_EQ(ExtractFileName(exe), "os_tests");
  EXPECT_EQ(exe.front(), '/');
  // Code linked into the executable lives in the executable.
  EXPECT_EQ(ModuleFileName(reinterpret_cast<const void*>(&ExecutableFileName)), exe);
  EXPECT_EQ(ModuleDirectory(reinterpret_cast<const void*>(&ExecutableFileName)), ExtractFilePath(exe));
  // A libc function lives in libc.
  std::string libc = ModuleFileName(reinterpret_cast<const void*>(&getenv));
  EXPECT_NE(ExtractFileName(libc).find("libc"), std::string::npos) << libc;
  EXPECT_EQ(libc.front(), '/');
  int onTheStack = 0;
  // A stack address belongs to no loaded file, so the name is empty.
  EXPECT_EQ(ModuleFileName(&onTheStack), "");
}

}  // namespace
}  // namespace quaver
