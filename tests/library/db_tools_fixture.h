// Databases for the tool built-ins, built by isql-fb from the fixture
// script db_tools.sql, and blocks run on them through the library as a host
// runs them.
#pragma once

#include <string>

#include "tests/library/block_builtin_test.h"
#include "tests/support/isql_command.h"

namespace quaver::test {

// Adds the fixture's objects and rows to a fresh database.
void FillToolsDatabase(const std::string& path);

class DbToolsTest : public BlockBuiltinTest {
 protected:
  // Without fill, master and target stay empty databases.
  explicit DbToolsTest(bool fill = true);

  // Runs one block connected to the master: D is its DEFAULT connection,
  // T a connection to the target, X, Y and S are variants; statements
  // before and after the block go with it in one script.
  void RunBlock(const std::string& body, const std::string& after = "", const std::string& before = "");

  const std::string& Master = Database;
  std::string Target;
};

}  // namespace quaver::test
