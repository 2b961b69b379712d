// Updates find entries under the names extraction reads them by: a folder
// entry by its last part ("sub/" is "sub", "./" is "."), an empty mask
// none; a zip made on MS-DOS by its names with '/' for '\', so an added
// file replaces the entry of its path. A tar's volume label stays when the
// entry after it goes, as `tar --delete` keeps it. GNU tar and unzip list
// the results.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/archive/archive_write.h"
#include "tests/archive/run_tool.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Python writes a zip made on MS-DOS (and a name with '\\' made on Unix,
// where it parts nothing); GNU tar a tar with folder entries and one with a
// volume label.
const char* const kMake = R"PY(
import zipfile
with zipfile.ZipFile('dos.zip', 'w') as z:
    for host, name, data in ((0, 'h00\\rw.txt', b'old'), (0, 'h00\\ro.txt', b'r'), (0, 'h00\\sub\\ro.txt', b's'),
                             (0, 'h00\\bdir\\', b''), (3, 'u\\ro.txt', b'u')):
        info = zipfile.ZipInfo(name)
        info.create_system, info.external_attr = host, 0x10 if name.endswith('\\') else 0x20
        z.writestr(info, data)
)PY";
const char* const kMakeTars =
    "mkdir -p tree/ed tree/sub && echo 1 > tree/one && echo x > tree/sub/x && "
    "tar -cf folders.tar -C tree --no-recursion . one ed sub sub/x && tar -cf label.tar -V MYLABEL one two";

// Each archive's entries: a zip's stored names and data as unzip gives
// them, a tar's names as GNU tar lists them.
const char* const kList =
    "for f in ours-*; do echo \"== $f\"; case $f in *.zip) unzip -Z1 $f && unzip -p $f && echo;; "
    "*) tar -tf $f;; esac; done";

class UpdateNamesTest : public ::testing::Test {
 protected:
  UpdateNamesTest() {
    WriteFile(Dir.File("make.py"), kMake);
    WriteFile(Dir.File("one"), "a\n");
    WriteFile(Dir.File("two"), "b\n");
    fs::create_directories(Dir.File("add/h00"));
    WriteFile(Dir.File("add/h00/rw.txt"), "new");
    const ProcessResult made = Tool(std::string("python3 make.py && ") + kMakeTars);
    EXPECT_EQ(made.ExitCode, 0) << made.Out;
  }

  ProcessResult Tool(const std::string& command) const { return RunTool(Dir.Path().string(), command); }

  // Drops the entries the masks match, or adds the item.
  void Update(const std::string& archive, const std::vector<std::string>& masks, const TArchiveItem* item) const {
    TWriteSettings settings;
    settings.Format = archive.ends_with(".zip") ? TArchiveFormat::Zip : TArchiveFormat::Tar;
    settings.KeepExisting = true;
    settings.DropExisting = masks;
    settings.DropOnly = item == nullptr;
    std::vector<TArchiveItem> items;
    if (item) items.push_back(*item);
    WriteArchive(Dir.File(archive), items, settings, {});
  }

  TempDir Dir;
};

TEST_F(UpdateNamesTest, MasksAndAddedNamesFindTheEntriesExtractionReads) {
  const TArchiveItem added{Dir.File("add/h00/rw.txt"), "h00/rw.txt"};
  const TArchiveItem one{Dir.File("one"), "one"};
  const struct {
    const char* Archive;
    std::vector<std::string> Masks;
    const TArchiveItem* Item;
    const char* Listing;
  } cases[] = {
      {"folders.tar", {""}, nullptr, "./\none\ned/\nsub/\nsub/x\n"},
      {"folders.tar", {"ed"}, nullptr, "./\none\nsub/\nsub/x\n"},
      {"folders.tar", {"sub"}, nullptr, "./\none\ned/\nsub/x\n"},
      {"folders.tar", {"."}, nullptr, "one\ned/\nsub/\nsub/x\n"},
      {"folders.tar", {"sub/"}, nullptr, "./\none\ned/\nsub/x\n"},
      {"folders.tar", {"*d"}, nullptr, "./\none\nsub/\nsub/x\n"},
      {"dos.zip", {"ro.txt"}, nullptr, "h00\\rw.txt\nh00\\bdir\\\nu\\ro.txt\noldu\n"},
      {"dos.zip", {"bdir"}, nullptr, "h00\\rw.txt\nh00\\ro.txt\nh00\\sub\\ro.txt\nu\\ro.txt\noldrsu\n"},
      {"dos.zip", {"h00/sub/*"}, nullptr, "h00\\rw.txt\nh00\\ro.txt\nh00\\bdir\\\nu\\ro.txt\noldru\n"},
      {"dos.zip", {}, &added, "h00\\ro.txt\nh00\\sub\\ro.txt\nh00\\bdir\\\nu\\ro.txt\nh00/rw.txt\nrsunew\n"},
      {"label.tar", {}, &one, "MYLABEL\ntwo\none\n"},
      {"label.tar", {"one"}, nullptr, "MYLABEL\ntwo\n"},
  };
  std::string expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string archive = c.Archive;
    const std::string ours = "ours-" + std::to_string(10 + i) + archive.substr(archive.find('.'));
    fs::copy_file(Dir.File(archive), Dir.File(ours));
    Update(ours, c.Masks, c.Item);
    expected += "== " + ours + "\n" + c.Listing;
  }
  const ProcessResult listed = Tool(kList);
  EXPECT_EQ(listed.ExitCode, 0);
  EXPECT_EQ(listed.Out, expected);
  // The last as `tar --delete` leaves it, its label first.
  const ProcessResult tar = Tool("cp label.tar ref.tar && tar --delete -f ref.tar one && tar -tvf ref.tar");
  ASSERT_EQ(tar.ExitCode, 0) << tar.Out;
  EXPECT_NE(tar.Out.find("MYLABEL--Volume Header--"), std::string::npos) << tar.Out;
  EXPECT_EQ(Tool("tar -tvf ours-21.tar").Out, tar.Out);
}

}  // namespace
}  // namespace quaver::test
