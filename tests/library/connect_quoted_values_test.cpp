// Quoted values of the Connect string: a leading double quote takes the
// first and the last character off, whatever that last one is.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class ConnectQuotedValuesTest : public LibraryTest {};

TEST_F(ConnectQuotedValuesTest, ALeadingQuoteDropsTheFirstAndLastCharacter) {
  const std::string path = Dir.File("quoted.fdb");
  CreateTestDatabase(path);
  const std::string values[] = {
      "\"" + path + "\"",
      "\"" + path + "x",              // never closed: the last character goes all the same
      " \t\"" + path + "\" ",         // blanks around the quotes are trimmed first
      "\"  " + path + " \"",          // and blanks inside them afterwards
      "\"" + path + "\";clientlib=\"fbclient.dll\"",
  };
  for (const std::string& value : values) {
    Log() = TCallbackLog();
    EXPECT_EQ(Quaver().Connect(("db_name=" + value + ";user_name=SYSDBA").c_str(), OnConnectError), 0) << value;
    EXPECT_EQ(Log().Lines, std::vector<std::string>{}) << value;
    EXPECT_EQ(Quaver().Disconnect(), 0);
  }
  // The same rule for the client library: an unclosed name loses its last letter.
  EXPECT_NE(Quaver().Connect(("db_name=" + path + ";clientlib=\"fbclient.dll").c_str(), OnConnectError), 0);
  ASSERT_EQ(Log().Lines.size(), 1u);
  EXPECT_NE(Log().Lines[0].find("\"fbclient.dl\""), std::string::npos) << Log().Lines[0];
  // A quote alone leaves no name: the connection fails through the callback.
  Log() = TCallbackLog();
  EXPECT_NE(Quaver().Connect("db_name=\";user_name=SYSDBA", OnConnectError), 0);
  EXPECT_EQ(Log().Of("CONNECT-ERROR").size(), 1u);
}

}  // namespace
}  // namespace quaver::test
