// An update that adds or drops files keeps every other entry of the
// archive, of any type: a GNU tar's FIFO, character and block devices,
// symbolic and hard links, a zip's FIFO entry. The archive comes out as
// `tar -r`, `tar --delete`, `zip` and `zip -d` leave it, as GNU tar and
// Python's zipfile list it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/archive/archive_write.h"
#include "tests/archive/run_tool.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// python3 makes the archives: every type GNU tar keeps, a zip with a FIFO.
const char* const kMake = R"(
import io, tarfile, zipfile
def add(t, name, kind, data=b'', **more):
    info = tarfile.TarInfo(name)
    info.type, info.mtime, info.mode, info.size = kind, 1700000000, 0o640, len(data)
    for key, value in more.items(): setattr(info, key, value)
    t.addfile(info, io.BytesIO(data) if data else None)
with tarfile.open('special.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    add(t, 'a.txt', tarfile.REGTYPE, b'a\n')
    add(t, 'fifo', tarfile.FIFOTYPE)
    add(t, 'tty', tarfile.CHRTYPE, devmajor=4, devminor=1)
    add(t, 'disk', tarfile.BLKTYPE, devmajor=8, devminor=16)
    add(t, 'dir', tarfile.DIRTYPE)
    add(t, 'soft', tarfile.SYMTYPE, linkname='a.txt')
    add(t, 'hard', tarfile.LNKTYPE, linkname='a.txt')
    add(t, 'b.txt', tarfile.REGTYPE, b'b\n')
with zipfile.ZipFile('special.zip', 'w') as z:
    for name, mode, data in (('a.txt', 0o100640, b'a\n'), ('fifo', 0o10640, b''), ('b.txt', 0o100640, b'b\n')):
        info = zipfile.ZipInfo(name, (2023, 11, 14, 22, 13, 20))
        info.create_system, info.external_attr = 3, mode << 16
        z.writestr(info, data)
)";

// Each zip entry's name, type and mode, size and contents.
const char* const kZipListing =
    "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
    "[print(i.filename, oct(i.external_attr >> 16), i.file_size, z.read(i)) for i in z.infolist()]\" ";

class KeptEntriesTest : public ::testing::Test {
 protected:
  KeptEntriesTest() {
    WriteFile(Dir.File("make.py"), kMake);
    WriteFile(Dir.File("new.txt"), "new\n");
    const ProcessResult made = Tool("python3 make.py");
    EXPECT_EQ(made.ExitCode, 0) << made.Out;
  }

  ProcessResult Tool(const std::string& command) const { return RunTool(Dir.Path().string(), command); }

  TempDir Dir;
};

TEST_F(KeptEntriesTest, AddAndDeleteKeepEveryOtherEntry) {
  const struct {
    const char* Archive;
    bool Add;  // else b.txt is dropped
    const char* Reference;  // the tool's update of ref.<ext>, a copy
    const char* Listing;
  } cases[] = {
      {"special.tar", true, "tar -rf ref.tar new.txt", "tar --numeric-owner -tvf "},
      {"special.tar", false, "tar --delete -f ref.tar b.txt", "tar --numeric-owner -tvf "},
      {"special.zip", true, "zip -q ref.zip new.txt", kZipListing},
      {"special.zip", false, "zip -q -d ref.zip b.txt", kZipListing},
  };
  for (const auto& c : cases) {
    const std::string archive = c.Archive;
    const std::string ext = archive.substr(archive.find('.'));
    fs::copy_file(Dir.File(archive), Dir.File("ref" + ext), fs::copy_options::overwrite_existing);
    fs::copy_file(Dir.File(archive), Dir.File("ours" + ext), fs::copy_options::overwrite_existing);
    const ProcessResult tool = Tool(c.Reference);
    ASSERT_EQ(tool.ExitCode, 0) << c.Reference << ": " << tool.Out;
    TWriteSettings settings;
    settings.Format = ext == ".tar" ? TArchiveFormat::Tar : TArchiveFormat::Zip;
    settings.KeepExisting = true;
    std::vector<TArchiveItem> items;
    if (c.Add) {
      items.push_back({Dir.File("new.txt"), "new.txt"});
    } else {
      settings.DropExisting = {"b.txt"};
      settings.DropOnly = true;
    }
    WriteArchive(Dir.File("ours" + ext), items, settings, {});
    const ProcessResult ours = Tool(c.Listing + ("ours" + ext));
    const ProcessResult ref = Tool(c.Listing + ("ref" + ext));
    ASSERT_EQ(ref.ExitCode, 0) << ref.Out;
    EXPECT_EQ(ours.ExitCode, 0) << ours.Out;
    EXPECT_EQ(ours.Out, ref.Out) << c.Reference;
  }
}

}  // namespace
}  // namespace quaver::test
