// A role created with a quoted mixed-case name is taken by every way of
// connecting, as isql-fb takes it; an unquoted one is upper-cased. The
// embedded engine takes the user's name as given: LOWU holds no rights but
// the roles granted to it.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class QuotedRoleTest : public LibraryTest {
 protected:
  QuotedRoleTest() : Path(Dir.File("roles.fdb")) {
    CreateTestDatabase(Path);
    const std::string out = RunIsqlScript(
        Dir, "CONNECT '" + Path + "';\n"
             "CREATE TABLE SEEN (HOW VARCHAR(20), ROLE_NAME VARCHAR(63), ROWS_SEEN INTEGER);\n"
             "GRANT INSERT ON SEEN TO PUBLIC;\n"
             "CREATE TABLE SECRET (X INTEGER);\nINSERT INTO SECRET VALUES (1);\n"
             "CREATE ROLE \"MyRole\";\nGRANT SELECT ON SECRET TO \"MyRole\";\nGRANT \"MyRole\" TO LOWU;\n"
             "CREATE ROLE Plain;\nGRANT SELECT ON SECRET TO Plain;\nGRANT Plain TO LOWU;\nCOMMIT;\n");
    EXPECT_EQ(out, "");
  }

  // The statement that notes the role and reads what only the role may read.
  static std::string Note(const std::string& how) {
    return "INSERT INTO SEEN SELECT '" + how + "', CURRENT_ROLE, (SELECT COUNT(*) FROM SECRET) FROM RDB$DATABASE;\n";
  }

  std::string Seen() { return QueryRows(Path, "SELECT HOW, ROLE_NAME, ROWS_SEEN FROM SEEN ORDER BY HOW"); }

  std::string Path;
};

TEST_F(QuotedRoleTest, ConnectsParametersTakeAQuotedRoleAsWritten) {
  const struct {
    const char* Role;
    const char* Seen;
  } cases[] = {
      {"\"MyRole\"", "connect|MyRole|1"},
      {"plain", "connect|PLAIN|1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Role);
    const std::string params = "db_name=" + Path + ";user_name=LOWU;password=x;sql_role_name=" + c.Role;
    ASSERT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    Log() = TCallbackLog();
    RunText(Note("connect") + "COMMIT;\n");
    EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
    EXPECT_EQ(Seen(), c.Seen);
    RunIsqlScript(Dir, "CONNECT '" + Path + "';\nDELETE FROM SEEN;\nCOMMIT;\n");
  }
}

TEST_F(QuotedRoleTest, ScriptConnectTakesAQuotedRoleAsWritten) {
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  const std::string connect = "CONNECT '" + Path + "' USER 'LOWU' PASSWORD 'x' ROLE ";
  RunText(connect + "'\"MyRole\"';\n" + Note("literal") + "COMMIT;\n" +  //
          connect + "\"MyRole\";\n" + Note("name") + "COMMIT;\n" +      //
          connect + "'plain';\n" + Note("plain") + "COMMIT;\n");
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  EXPECT_EQ(Seen(), "literal|MyRole|1\nname|MyRole|1\nplain|PLAIN|1");
}

// A block connection, and the clone a built-in opens from it.
TEST_F(QuotedRoleTest, BlockConnectionsTakeAQuotedRoleAsWritten) {
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  const auto connection = [this](const std::string& name, const std::string& role) {
    return "  " + name + " = vlmc_CreateConnection(__ctFirebird, 'DBName=" + Path +
           "; user=LOWU; password=x; role=" + role + "');\n";
  };
  RunText("EXECUTE VLMBLOCK AS\nDECLARE VARIABLE C INTEGER;\nDECLARE VARIABLE Q INTEGER;\n"
          "DECLARE VARIABLE P INTEGER;\nDECLARE VARIABLE R INTEGER;\nBEGIN\n" +
          connection("C", "\"MyRole\"") + connection("P", "plain") +
          "  Q = vlmc_CloneConnection(C);\n"
          "  R = vlmc_UseConnection(C);\n  " + Note("block") + "  COMMIT;\n"
          "  R = vlmc_UseConnection(Q);\n  " + Note("clone") + "  COMMIT;\n"
          "  R = vlmc_UseConnection(P);\n  " + Note("plain") + "  COMMIT;\n"
          "END;\n");
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  EXPECT_EQ(Seen(), "block|MyRole|1\nclone|MyRole|1\nplain|PLAIN|1");
}

}  // namespace
}  // namespace quaver::test
