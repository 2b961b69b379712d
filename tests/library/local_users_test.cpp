// The user built-ins without a server name: the embedded service manager of
// a private Firebird root whose security database (a copy of the packaged
// one) holds Srp users. The root is set before the library loads the engine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/library/block_builtin_test.h"
#include "tests/support/fb_server.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Comes first among the bases: the engine reads its root once.
struct TPrivateFirebirdRoot {
  TPrivateFirebirdRoot() {
    if (!TestFbServer::Available()) return;
    MakeFirebirdRoot(Root.Path(), "");
    setenv("FIREBIRD", Root.Path().c_str(), 1);
    // Lock tables of its own, so that engines in other test processes never
    // share this one's user mapping and service state. They outlive the
    // engine, which stops after the last test.
    static const TempDir lock;
    setenv("FIREBIRD_LOCK", lock.Path().c_str(), 1);
  }
  TempDir Root;
};

class LocalUsersTest : public TPrivateFirebirdRoot, public BlockBuiltinTest {
 protected:
  void SetUp() override {
    if (!TestFbServer::Available()) GTEST_SKIP() << "no packaged security database";
  }

  Lines Run(const std::string& body) {
    Log() = TCallbackLog();
    RunBody(body);
    EXPECT_EQ(Errors(), Lines{});
    return Progress();
  }
};

TEST_F(LocalUsersTest, WithoutAServerNameTheLocalServiceManagerServes) {
  // The protocol does not count without a server name.
  const std::string local = "'USER=SYSDBA; Protocol=spx'";
  const Lines lines = Run(
      "X = vlmc_RecreateUser(" + local + ", 'UserName=CAROL; Password=c4r0l; FirstName=Carol');\n"
      "IF (X IS NULL) THEN vlmc_Progress('created'); ELSE vlmc_Progress(X);\n"
      "X = vlmc_GetUsers(" + local + ", A, B);\n"
      "IF (X IS NULL) THEN FOR K = 0 TO vlmc_High(A) DO IF (A[K] = 'CAROL') THEN vlmc_Progress(B[K]);\n"
      "X = vlmc_DropUser(" + local + ", 'CAROL');\n"
      "IF (X IS NULL) THEN vlmc_Progress('dropped'); ELSE vlmc_Progress(X);\n"
      "X = vlmc_GetUsers(" + local + ", A);\n"
      "IF (X IS NULL) THEN FOR K = 0 TO vlmc_High(A) DO IF (A[K] = 'CAROL') THEN vlmc_Progress('still there');");
  EXPECT_EQ(lines, (Lines{"created",
                          "[UserData]\r\nUserName=CAROL\r\nFirstName=Carol\r\nMiddleName=\r\nLastName=\r\n"
                          "UserID=0\r\nGroupID=0",
                          "dropped"}));
}

}  // namespace
}  // namespace quaver::test
