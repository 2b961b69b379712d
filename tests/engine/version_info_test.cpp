/*
 * Reads version items embedded in the running program and formats a file version for display.
 */
#include "engine/version_info.h"

#include <gtest/gtest.h>

#include "platform/os/dynamic_library.h"

// One Name=Value item per line; the first test reads these back.
QUAVER_HOST_VERSION_INFO("CompanyName=Quaver test\nFileVersion=5.3.7.120\n");

namespace quaver {
namespace {

TEST(VersionInfo, ReadsTheHostsItems) {
  EXPECT_EQ(GetFileVersionString(), "5.3.7.120");
  EXPECT_EQ(GetVersionInfoString("CompanyName"), "Quaver test");
  EXPECT_EQ(GetVersionInfoString("ProductName"), "");
  EXPECT_EQ(FormatFileVersion(), "5.03.07.120");
}

TEST(VersionInfo, FormatsFileVersions) {
  const std::pair<const char*, const char*> table[] = {
      {"5.3.7.120", "5.03.07.120"}, {"2.10.1.1", "2.10.01"}, {"2.10.1.0", "2.10.01"},
      {"", ""},                     {"5.3", "5.03.00"},      {"5", "5.00.00"},
      {"1.2.3.x", "1.02.03"},       {"1.2.3. 7 ", "1.02.03.7"}, {"1.2.3.4.5", "1.02.03.4"},
      {"...", ".00.00"}};
  for (const auto& [version, expected] : table) EXPECT_EQ(FormatFileVersion(version), expected) << version;
}

}  // namespace
}  // namespace quaver
