// Extraction with stored folders and permissions gives what `tar -xpf`
// gives under the same umask: a shared folder keeps its sticky bit (a
// file's set-user-id bit still goes), links and folders their times. A
// later volume of a multi-volume tar is refused for what it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_error.h"
#include "platform/archive/archive_extract.h"
#include "tests/archive/run_tool.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// GNU tar packs a shared folder st (01777) with a set-user-id file, a
// folder d with a link in it, each with its own time, and a file in three
// volumes.
const char* const kMake =
    "mkdir -p src/st src/d && echo f > src/st/f && chmod 4755 src/st/f && chmod 1777 src/st && echo g > src/d/g && "
    "ln -s g src/d/ln && touch -h -d @1200000000 src/d/ln && touch -d @1400000000 src/d && "
    "touch -d @1300000000 src/st && tar -cf attrs.tar -C src st d && "
    "head -c 20000 /dev/zero > big && tar -cM -L 10 -f v1.tar -f v2.tar -f v3.tar big";

class RestoredAttributesTest : public ::testing::Test {
 protected:
  RestoredAttributesTest() {
    const ProcessResult made = Tool(kMake);
    EXPECT_EQ(made.ExitCode, 0) << made.Out;
  }

  ProcessResult Tool(const std::string& command) const { return RunTool(Dir.Path().string(), command); }

  void Extract(const std::string& archive, const std::string& target, mode_t mask) const {
    TExtractSettings settings;
    settings.TargetDir = Dir.File(target);
    settings.UseStoredDirs = true;
    settings.RestoreFileAttr = true;
    const mode_t previous = umask(mask);
    try {
      ExtractArchive(Dir.File(archive), DetectArchiveFile(Dir.File(archive)), settings, {});
    } catch (...) {
      umask(previous);
      throw;
    }
    umask(previous);
  }

  struct stat Status(const std::string& path) const {
    struct stat st{};
    EXPECT_EQ(lstat(Dir.File(path).c_str(), &st), 0) << path;
    return st;
  }

  TempDir Dir;
};

TEST_F(RestoredAttributesTest, FoldersKeepTheStickyBitAndLinksAndFoldersTheirTimes) {
  const struct {
    const char* Path;
    unsigned Mode;  // tar's, but for the set-user-id bit
    time_t MTime;   // 0: not checked
  } cases[] = {
      {"st", 01777, 1300000000},
      {"st/f", 0755, 0},
      {"d", 0755, 1400000000},
      {"d/ln", 0, 1200000000},
  };
  for (const char* mask : {"022", "077"}) {
    const std::string ref = std::string("ref") + mask, ours = std::string("ours") + mask;
    fs::create_directories(Dir.File(ref));
    const ProcessResult tar = Tool(std::string("umask ") + mask + " && tar -xpf attrs.tar -C " + ref);
    ASSERT_EQ(tar.ExitCode, 0) << tar.Out;
    Extract("attrs.tar", ours, static_cast<mode_t>(std::stoi(mask, nullptr, 8)));
    for (const auto& c : cases) {
      const std::string label = std::string(c.Path) + " umask " + mask;
      const struct stat theirs = Status(ref + "/" + c.Path), mine = Status(ours + "/" + c.Path);
      if (c.Mode) {
        EXPECT_EQ(mine.st_mode & 07777, c.Mode) << label;
        EXPECT_EQ(mine.st_mode & 07777, theirs.st_mode & 07777 & ~S_ISUID) << label;
      }
      if (c.MTime) EXPECT_EQ(mine.st_mtime, c.MTime) << label;
      EXPECT_EQ(mine.st_mtime, theirs.st_mtime) << label;
    }
    EXPECT_EQ(ReadFile(Dir.File(ours + "/d/ln")), "g\n") << mask;
    EXPECT_EQ(ReadFile(Dir.File(ours + "/st/f")), "f\n") << mask;
  }
}

TEST_F(RestoredAttributesTest, AContinuationVolumeIsRefusedAsOne) {
  const ProcessResult tar = Tool("mkdir ref && tar -xf v2.tar -C ref");
  EXPECT_NE(tar.ExitCode, 0) << tar.Out;
  EXPECT_NE(tar.Out.find("continued from another volume"), std::string::npos) << tar.Out;
  try {
    Extract("v2.tar", "ours", 022);
    ADD_FAILURE() << "a continuation volume was extracted";
  } catch (const EArchiveError& e) {
    EXPECT_NE(e.Message().find("continuation volume of a multi-volume tar"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("big"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(fs::exists(Dir.File("ours/big")));
}

}  // namespace
}  // namespace quaver::test
