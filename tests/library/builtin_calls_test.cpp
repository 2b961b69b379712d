// Built-ins called from script blocks the way a host runs them: values
// reported through the progress callback, wrong argument counts rejected
// when the block is parsed.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class BuiltinCallsTest : public LibraryTest {
 protected:
  BuiltinCallsTest() : Path(Dir.File("builtins.fdb")) { CreateTestDatabase(Path); }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  std::string Path;
};

TEST_F(BuiltinCallsTest, BlocksReportBuiltinValuesToTheHost) {
  Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; BEGIN\n"
      "vlmc_Progress(vlmc_COPY('abcdef', 2, 3) || VLMC_copy('xyz', 3, 1));\n"
      "vlmc_Progress(vlmc_Format('%.1f', __gfRecursiveSearch));\n"
      "vlmc_Progress(vlmc_Concat('a', 1, 'b'));\n"
      "A = vlmc_Explode(';', 'a;;b;'); vlmc_Progress(vlmc_Length(A[2]) || A[2]);\n"
      "vlmc_Progress(vlmc_FormatIdent('order') || vlmc_FormatIdent('ORDERS'));\n"
      "vlmc_Progress(vlmc_Power(2, 10));\n"
      "END;\n");
  EXPECT_EQ(Log().Of("PROGRESS"), (Lines{"PROGRESS\tbcdz", "PROGRESS\t1.0", "PROGRESS\ta1b", "PROGRESS\t1b",
                                         "PROGRESS\t\"order\"ORDERS", "PROGRESS\t1024"}));
  EXPECT_TRUE(Log().Of("ERROR").empty());
}

TEST_F(BuiltinCallsTest, WrongArgumentCountsAreParseErrors) {
  for (const char* call : {"vlmc_Concat()", "vlmc_Copy('a', 1)", "vlmc_Copy('a', 1, 2, 3)", "vlmc_Length(NULL)"}) {
    Log() = TCallbackLog();
    Run(std::string("EXECUTE VLMBLOCK AS BEGIN vlmc_Progress('never'); vlmc_Progress(") + call + "); END;\n");
    ASSERT_EQ(Log().Of("ERROR").size(), 1u) << call;
    std::cout << Log().Of("ERROR")[0] << "\n";
    EXPECT_EQ(Log().Of("AFTER"), Lines{"AFTER\t0"}) << call;
  }
}

}  // namespace
}  // namespace quaver::test
