/*
 * Checks how the bytes of a database file name become UTF-8. A name that is valid UTF-8 already
 * stays as it is, whatever set is given; otherwise its bytes are read in that set, so \xC4 under
 * WIN1251 becomes \xD0\x94.
 */
#include "platform/fib/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quaver {
namespace {

TEST(Utf8FileName, NamesThatAreNoUtf8AreReadInTheirSet) {
  const struct {
    std::string Name;
    const char* Set;
    std::string Utf8;
  } cases[] = {
      {"/db/Datenbank_\xC3\xA4.fdb", "WIN1252", "/db/Datenbank_\xC3\xA4.fdb"},
      {"/db/Datenbank_\xE4.fdb", "WIN1252", "/db/Datenbank_\xC3\xA4.fdb"},
      {"/db/\xC4.fdb", "WIN1251", "/db/\xD0\x94.fdb"},
      // No set, or one that converts nothing: the ANSI code page.
      {"/db/\x80.fdb", "NONE", "/db/\xE2\x82\xAC.fdb"},
      {"/db/\xE4.fdb", "UTF8", "/db/\xC3\xA4.fdb"},
      {"/db/\xE4.fdb", "OCTETS", "/db/\xC3\xA4.fdb"},
      {"plain.fdb", "WIN1251", "plain.fdb"},
      {"", "NONE", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8FileName(c.Name, c.Set), c.Utf8) << c.Name << " " << c.Set;
}

}  // namespace
}  // namespace quaver
