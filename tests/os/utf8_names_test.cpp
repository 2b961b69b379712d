#include "platform/os/utf8_names.h"

#include <langinfo.h>

#include <gtest/gtest.h>

#include <string>

namespace quaver {
namespace {

// The test program never sets a locale: it runs in the C locale.
TEST(Utf8NamesScope, UTF8OnlyWhileItLives) {
  const std::string before = nl_langinfo(CODESET);
  ASSERT_NE(before, "UTF-8");
  {
    const TUtf8NamesScope scope;
    EXPECT_EQ(std::string(nl_langinfo(CODESET)), "UTF-8");
    const TUtf8NamesScope nested;
    EXPECT_EQ(std::string(nl_langinfo(CODESET)), "UTF-8");
  }
  EXPECT_EQ(std::string(nl_langinfo(CODESET)), before);
}

}  // namespace
}  // namespace quaver
