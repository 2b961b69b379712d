// Strings written as q'<c>...<c>' hold terminators, quotes and comment marks
// as plain text: in statements, in procedure bodies under SET TERM and in
// bodies collected under ";".
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class AlternativeLiteralsTest : public LibraryTest {};

TEST_F(AlternativeLiteralsTest, EveryStatementRunsOnceWithItsTexts) {
  const std::string path = Dir.File("q.fdb");
  CreateTestDatabase(path);
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  // Each text holds something that could end a statement too early: ";" under the default
  // terminator, "^" under SET TERM, "end;" inside P2's body. The comment after the third insert
  // contains q'( and must not open a literal that swallows what follows.
  RunText(
      "CREATE TABLE T (N INTEGER, S VARCHAR(20));\n"
      "INSERT INTO T VALUES (1, q'{a;b}');\n"
      "INSERT INTO T VALUES (2, q'!it's!');\n"
      "INSERT INTO T VALUES (3, Q'(x ^ y)') /* q'( */;\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P AS BEGIN\n"
      "  INSERT INTO T VALUES (4, q'{a;b}');\n"
      "  INSERT INTO T VALUES (5, q'!it's!');\n"
      "  INSERT INTO T VALUES (6, q'(x ^ y)');\n"
      "END^\n"
      "SET TERM ; ^\n"
      "CREATE PROCEDURE P2 AS BEGIN\n"
      "  INSERT INTO T VALUES (7, q'[end; -- x]');\n"
      "  INSERT INTO T VALUES (8, q'<begin /*>');\n"
      "END;\n"
      "EXECUTE PROCEDURE P;\n"
      "EXECUTE PROCEDURE P2;\n"
      "COMMIT;\n");
  // The streamed part is evaluated only on failure, so [0] never indexes an empty list.
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  // One table, three inserts, two procedures, two calls and the commit make nine; the SET TERM
  // lines are not counted.
  EXPECT_EQ(Log().Of("BEFORE").size(), 9u);
  EXPECT_EQ(Log().Of("AFTER").size(), 9u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  for (const std::string& line : Log().Of("AFTER")) EXPECT_EQ(line.rfind("AFTER\t1\t", 0), 0u) << line;
  EXPECT_EQ(QueryRows(path, "SELECT N, S FROM T ORDER BY N"),
            "1|a;b\n2|it's\n3|x ^ y\n4|a;b\n5|it's\n6|x ^ y\n7|end; -- x\n8|begin /*");
}

}  // namespace
}  // namespace quaver::test
