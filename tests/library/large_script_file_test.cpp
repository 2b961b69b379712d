// A script file larger than 2 GiB runs through the exports exactly like the
// same statements in a small file. The large file is sparse: its zero bytes
// take no disk space and read as blanks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// The statements with zero bytes between them: one statement crosses the
// offset `mark`, the last ones lie beyond it.
void WriteScript(const std::string& fileName, int64_t mark) {
  const int fd = ::open(fileName.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::pair<int64_t, std::string> pieces[] = {
      {0, "CREATE TABLE T (X INTEGER, S VARCHAR(20));\n"},
      {mark - 12, "INSERT INTO T VALUES (1, 'across');\n"},
      {mark + 4096, "/* far */ INSERT INTO T VALUES (2, 'be''yond');\nCOMMIT;\nBAD STATEMENT;\n"},
  };
  for (const auto& [offset, text] : pieces)
    EXPECT_EQ(::pwrite(fd, text.data(), text.size(), offset), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

class LargeScriptFileTest : public LibraryTest {};

TEST_F(LargeScriptFileTest, StatementsBeyondTwoGiBRunLikeInASmallFile) {
  Lines lines[2];
  std::string rows[2];
  const int64_t marks[2] = {100, int64_t{1} << 31};
  for (int run = 0; run < 2; ++run) {
    const std::string path = Dir.File("script" + std::to_string(run) + ".fdb");
    const std::string script = Dir.File("script" + std::to_string(run) + ".sql");
    CreateTestDatabase(path);
    WriteScript(script, marks[run]);
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunFile(script);
    std::filesystem::remove(script);
    lines[run] = Log().Lines;
    rows[run] = QueryRows(path, "SELECT X, S FROM T ORDER BY X");
  }
  EXPECT_EQ(lines[1], lines[0]);
  EXPECT_EQ(rows[0], "1|across\n2|be'yond");
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(lines[0].size(), 11u) << testing::PrintToString(lines[0]);
}

}  // namespace
}  // namespace quaver::test
