// Files packed by vlmc_CompressFile, checked with the standard tools, and
// archives of those tools unpacked by vlmc_DecompressFile.
#include <gtest/gtest.h>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

TEST_F(ArchiveTest, ZipOfATreeHoldsTheExpectedNames) {
  MakeTree();
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/*.txt, ' || D || 'in/*.log', '*.log', 1, D || 'out.zip',"
                 " 'RECURSEDIRS; STOREDDIRS=RELATIVE', NULL);"),
            Lines{});
  const TShell test = Run("unzip -t out.zip");
  EXPECT_EQ(test.Code, 0) << test.Out;
  EXPECT_EQ(Run("unzip -Z1 out.zip | sort").Out, "a.txt\nsub/c.txt\nsub/deep/d.txt\n");
}

}  // namespace
}  // namespace quaver::test
