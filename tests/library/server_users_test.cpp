// The user built-ins run by blocks through the library against a real
// server on a loopback port, whose security database holds Srp users.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/fb_server.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class ServerUsersTest : public BlockBuiltinTest {
 protected:
  void SetUp() override {
    if (!TestFbServer::Available()) GTEST_SKIP() << "no Firebird server program";
    server_ = std::make_unique<TestFbServer>();
    // Holds the quotes of a block literal already, so it is pasted into a call as it stands. It
    // needs Host() and therefore comes after the server is created.
    Admin = "'ServerName=" + server_->Host() + "; USER=SYSDBA; PASSWORD=" + TestFbServer::Password + "'";
  }

  // The result of the call: "NULL" or its text.
  std::string Result(const std::string& call) {
    Log() = TCallbackLog();
    // X is reported without a prefix, so answers compare directly with the message, as with 'Empty
    // user name.'
    RunBody("X = " + call + ";\nIF (X IS NULL) THEN vlmc_Progress('NULL'); ELSE vlmc_Progress(X);");
    EXPECT_EQ(Errors(), Lines{});
    return Progress().empty() ? std::string() : Progress().back();
  }

  // The result of vlmc_GetUsers, then "name|full data" for each user.
  Lines Users(const std::string& connectParams, bool fullData) {
    Log() = TCallbackLog();
    const std::string item = fullData ? "A[K] || '|' || B[K]" : "A[K] || '|'";
    const std::string empty = fullData ? "A[0] IS NULL AND B[0] IS NULL" : "A[0] IS NULL";
    // Both variables start as 'old', so the line 'empty' appears only if vlmc_GetUsers itself
    // cleared them, also when it fails. Without fullData, B is not passed, and the check and the
    // item leave it out. A good run returns NULL, then lines such as ALICE|.
    RunBody("A = 'old'; B = 'old';\nX = vlmc_GetUsers(" + connectParams + ", A" + (fullData ? ", B" : "") +
            ");\nIF (X IS NULL) THEN vlmc_Progress('NULL'); ELSE vlmc_Progress(X);\n"
            "IF (" + empty + ") THEN vlmc_Progress('empty');\n"
            "ELSE FOR K = 0 TO vlmc_High(A) DO vlmc_Progress(" + item + ");");
    EXPECT_EQ(Errors(), Lines{});
    return Progress();
  }

  // Compares the whole line with its bar, so ANN| does not match ANNA|. It runs Users and so
  // clears the log: progress lines needed later must be taken before.
  bool HasUser(const std::string& name) {
    const Lines users = Users(Admin, false);
    return std::any_of(users.begin(), users.end(), [&](const std::string& line) { return line == name + "|"; });
  }

  std::unique_ptr<TestFbServer> server_;
  std::string Admin;
};

TEST_F(ServerUsersTest, CreateListAlterRecreateDrop) {
  EXPECT_EQ(Result("vlmc_CreateUser(" + Admin +
                   ", 'UserName=ALICE; Password=first; FirstName=Alice; MiddleName=B; LastName=Smith')"),
            "NULL");
  const Lines names = Users(Admin, false);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "NULL");
  EXPECT_NE(std::find(names.begin(), names.end(), "ALICE|"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "SYSDBA|"), names.end());

  // Each record is compared as one string, so field order and CR LF count too. The password given
  // on creation is not in it.
  const Lines full = Users(Admin, true);
  EXPECT_NE(std::find(full.begin(), full.end(),
                      "ALICE|[UserData]\r\nUserName=ALICE\r\nFirstName=Alice\r\nMiddleName=B\r\nLastName=Smith\r\n"
                      "UserID=0\r\nGroupID=0"),
            full.end());

  // The user is found although the name is in lower case. MiddleName is not given and comes back
  // empty rather than as the earlier B, so a name part left out is cleared, not kept.
  EXPECT_EQ(Result("vlmc_AlterUser(" + Admin + ", 'UserName=alice; FirstName=Alicia; LastName=Jones')"), "NULL");
  const Lines altered = Users(Admin, true);
  EXPECT_NE(std::find(altered.begin(), altered.end(),
                      "ALICE|[UserData]\r\nUserName=ALICE\r\nFirstName=Alicia\r\nMiddleName=\r\nLastName=Jones\r\n"
                      "UserID=0\r\nGroupID=0"),
            altered.end());

  // Recreating a user that is missing adds it; one that is there is replaced.
  EXPECT_EQ(Result("vlmc_RecreateUser(" + Admin + ", 'UserName=BOB; Password=b0b')"), "NULL");
  EXPECT_TRUE(HasUser("BOB"));
  // The name bob meets the existing BOB, and the new LastName shows that the record was replaced.
  EXPECT_EQ(Result("vlmc_RecreateUser(" + Admin + ", 'UserName=bob; Password=again; LastName=Builder')"), "NULL");
  const Lines bob = Users(Admin, true);
  EXPECT_NE(std::find(bob.begin(), bob.end(),
                      "BOB|[UserData]\r\nUserName=BOB\r\nFirstName=\r\nMiddleName=\r\nLastName=Builder\r\n"
                      "UserID=0\r\nGroupID=0"),
            bob.end());

  // The name is sent as written, blanks and all.
  const std::string blanks = Result("vlmc_DropUser(" + Admin + ", ' ALICE ')");
  EXPECT_NE(blanks, "NULL");
  EXPECT_TRUE(HasUser("ALICE"));
  EXPECT_EQ(Result("vlmc_DropUser(" + Admin + ", 'ALICE')"), "NULL");
  EXPECT_FALSE(HasUser("ALICE"));
  // A second drop and the creation of the existing BOB have to fail, whereas vlmc_RecreateUser
  // above accepted both a missing and an existing user.
  EXPECT_NE(Result("vlmc_DropUser(" + Admin + ", 'ALICE')"), "NULL");
  EXPECT_NE(Result("vlmc_CreateUser(" + Admin + ", 'UserName=BOB; Password=x')"), "NULL");
}

// A blank user name is refused before the server is asked: even one that
// cannot be reached gives the same answer.
TEST_F(ServerUsersTest, ABlankUserNameIsRefused) {
  // Taken before the calls and compared after them, so a user added or dropped by a refused call
  // would show.
  const Lines before = Users(Admin, false);
  const ReservedLoopbackPort closed;
  const std::string nowhere = "'ServerName=127.0.0.1/" + std::to_string(closed.Port()) + "; USER=SYSDBA'";
  for (const std::string& server : {Admin, nowhere})
    for (const char* call : {"vlmc_CreateUser(%s, 'Password=x; FirstName=Nobody')",
                             "vlmc_CreateUser(%s, 'UserName=  ; Password=x')", "vlmc_CreateUser(%s, NULL)",
                             "vlmc_AlterUser(%s, 'UserName=; FirstName=Nobody')",
                             "vlmc_RecreateUser(%s, 'Password=x')", "vlmc_DropUser(%s, '')",
                             "vlmc_DropUser(%s, '   ')"}) {
      const std::string text = call;
      // Puts the server literal in place of %s, skipping its two characters; the pattern is cut by
      // hand and never goes through printf.
      EXPECT_EQ(Result(text.substr(0, text.find("%s")) + server + text.substr(text.find("%s") + 2)),
                "Empty user name.")
          << call;
    }
  EXPECT_EQ(Users(Admin, false), before);
}

TEST_F(ServerUsersTest, AWrongAdministratorPasswordLeavesTheArraysEmpty) {
  // Names the server with Server and Protocol, where Admin uses ServerName.
  const std::string wrong = "'Server=" + server_->Host() + "; Protocol=tcp; USER=SYSDBA; PASSWORD=guess'";
  const Lines lines = Users(wrong, true);
  // These are the answer and 'empty': no user lines may follow a refused login.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("password"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("guess"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "empty");
  const std::string created = Result("vlmc_CreateUser(" + wrong + ", 'UserName=EVE; Password=x')");
  EXPECT_NE(created.find("password"), std::string::npos) << created;
  // Asks with the right password from Admin, as the wrong one could not list the users.
  EXPECT_FALSE(HasUser("EVE"));
  // PAS stands in for an empty PASSWORD.
  EXPECT_EQ(Users("'ServerName=" + server_->Host() + "; USER=SYSDBA; PASSWORD=; PAS=masterkey'", false).front(),
            "NULL");
}

TEST_F(ServerUsersTest, AnUnreachableServerIsAnsweredAsText) {
  const ReservedLoopbackPort closed;
  const std::string nowhere = "'ServerName=127.0.0.1/" + std::to_string(closed.Port()) + "; USER=SYSDBA'";
  // The name X is not blank, so the call gets past the name check and fails on the connection,
  // whose message holds the address.
  EXPECT_NE(Result("vlmc_CreateUser(" + nowhere + ", 'UserName=X; Password=y')").find("127.0.0.1"),
            std::string::npos);
  // The last line is 'empty' only if the array variables were cleared although no connection was
  // made.
  EXPECT_EQ(Users(nowhere, true).back(), "empty");
}

}  // namespace
}  // namespace quaver::test
