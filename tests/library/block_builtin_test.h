// A connected library run of one block whose body reports through
// vlmc_Progress: the messages and the error messages it left come back
// without their callback names.
#pragma once

#include <string>
#include <vector>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {

class BlockBuiltinTest : public LibraryTest {
 protected:
  BlockBuiltinTest() : Database(Dir.File("blocks.fdb")) { CreateTestDatabase(Database); }

  // Runs "EXECUTE VLMBLOCK AS <declarations> BEGIN <body> END;" with the
  // variables A, B, X (variants), K and N (integers) declared, then the
  // statements after it (a COMMIT keeps what the block wrote).
  void RunBody(const std::string& body, const std::string& after = "") {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Database).c_str(), OnConnectError), 0);
    RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE B VARIANT;\n"
            "DECLARE VARIABLE X VARIANT; DECLARE VARIABLE K INTEGER; DECLARE VARIABLE N INTEGER;\nBEGIN\n" +
            body + "\nEND;\n" + after);
  }

  static std::vector<std::string> Fields(const std::string& word, size_t field) {
    std::vector<std::string> texts;
    for (const std::string& line : Log().Of(word)) {
      size_t at = 0;
      for (size_t i = 0; i < field && at != std::string::npos; ++i) at = line.find('\t', at + 1);
      texts.push_back(at == std::string::npos ? std::string() : line.substr(at + 1));
    }
    return texts;
  }
  static std::vector<std::string> Progress() { return Fields("PROGRESS", 1); }
  // The message of each error.
  static std::vector<std::string> Errors() { return Fields("ERROR", 2); }

  // The path in the test's directory, as a quoted block literal.
  std::string Quoted(const std::string& name) const { return "'" + Dir.File(name) + "'"; }

  std::string Database;
};

}  // namespace quaver::test
