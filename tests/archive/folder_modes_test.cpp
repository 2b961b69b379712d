// Folders take the modes their entries give as GNU tar and unzip give
// them: an extraction that ends in an error still leaves no folder wider
// than its entry says, and a folder that was there before keeps its mode
// unless existing files are overwritten.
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

// A private folder with a secret in it (the folder's entry before or after
// the secret's), then an entry that is refused: a link out of the target,
// a name climbing out. And a folder d (0750) holding a file.
const char* const kMake = R"PY(
import io, tarfile, zipfile
def tar_entry(t, name, kind=tarfile.REGTYPE, mode=0o644, data=b'', link=''):
    info = tarfile.TarInfo(name)
    info.type, info.mode, info.size, info.linkname = kind, mode, len(data), link
    t.addfile(info, io.BytesIO(data))
def zip_entry(z, name, mode, data=b''):
    info = zipfile.ZipInfo(name)
    info.create_system, info.external_attr = 3, mode << 16 | (0x10 if name.endswith('/') else 0)
    z.writestr(info, data)
for order in ('first', 'after'):
    for bad in ('hardlink', 'climb'):
        with tarfile.open('%s-%s.tar' % (order, bad), 'w', format=tarfile.GNU_FORMAT) as t:
            if order == 'first': tar_entry(t, 'private', tarfile.DIRTYPE, 0o700)
            tar_entry(t, 'private/secret', mode=0o600, data=b'secret\n')
            if order == 'after': tar_entry(t, 'private', tarfile.DIRTYPE, 0o700)
            if bad == 'hardlink': tar_entry(t, 'evil', tarfile.LNKTYPE, link='../outside')
            else: tar_entry(t, '../evil', data=b'evil\n')
    with zipfile.ZipFile('%s-symlink.zip' % order, 'w') as z:
        if order == 'first': zip_entry(z, 'private/', 0o40700)
        zip_entry(z, 'private/secret', 0o100600, b'secret\n')
        if order == 'after': zip_entry(z, 'private/', 0o40700)
        zip_entry(z, 'evil', 0o120777, b'../outside')
with tarfile.open('d.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    tar_entry(t, 'd', tarfile.DIRTYPE, 0o750)
    tar_entry(t, 'd/f', data=b'f\n')
with zipfile.ZipFile('d.zip', 'w') as z:
    zip_entry(z, 'd/', 0o40750)
    zip_entry(z, 'd/f', 0o100644, b'f\n')
)PY";

// Each test gets its own directory with freshly made archives. The expected modes hold only under
// umask 022, so both the reference tools and the extraction in this process run with it.
class FolderModesTest : public ::testing::Test {
 protected:
  FolderModesTest() {
    WriteFile(Dir.Path() / "make.py", kMake);
    const ProcessResult made = Tool("python3 make.py");
    EXPECT_EQ(made.ExitCode, 0) << made.Out;
    // The umask belongs to the whole process, and setting it is also how the old value is
    // obtained, so it is kept for the destructor to put back.
    previous_ = umask(022);
  }
  ~FolderModesTest() override { umask(previous_); }

  // The command sets the umask itself because the constructor already runs a tool before it
  // changes the mask of this process.
  ProcessResult Tool(const std::string& command) const {
    return RunTool(Dir.Path().string(), "umask 022 && " + command);
  }

  // Stored folders and attributes are both switched on, as the tests are about the modes of folder
  // entries. An EArchiveError passes through to the caller.
  void Extract(const std::string& archive, const std::string& target, bool overwrite) const {
    TExtractSettings settings;
    settings.TargetDir = Dir.File(target);
    settings.UseStoredDirs = true;
    settings.RestoreFileAttr = true;
    settings.Overwrite = overwrite;
    ExtractArchive(Dir.File(archive), DetectArchiveFile(Dir.File(archive)), settings, {});
  }

  unsigned Mode(const std::string& path) const { return FileMode(Dir.Path() / path); }

  TempDir Dir;

 private:
  mode_t previous_;
};

// Under umask 022 a folder created without its entry's mode would normally come out as 0755, so
// finding 0700 shows that the entry's mode was applied although the run failed.
TEST_F(FolderModesTest, AFailedRunLeavesNoFolderWiderThanItsEntry) {
  const struct {
    const char* Archive;
    // The target folder's name is appended to the command, which is why each one ends in -C. The
    // zip rows have no reference and are checked against the fixed mode alone.
    const char* Reference;  // extracts into "ref-<archive>", or none
  } cases[] = {
      {"first-hardlink.tar", "tar -xpf first-hardlink.tar -C"},
      {"after-hardlink.tar", "tar -xpf after-hardlink.tar -C"},
      {"first-climb.tar", "tar -xpf first-climb.tar -C"},
      {"after-climb.tar", "tar -xpf after-climb.tar -C"},
      {"first-symlink.zip", nullptr},
      {"after-symlink.zip", nullptr},
  };
  for (const auto& c : cases) {
    const std::string archive = c.Archive;
    if (c.Reference) {
      // tar -C needs a folder that exists already.
      fs::create_directories(Dir.File("ref-" + archive));
      const ProcessResult tar = Tool(std::string(c.Reference) + " ref-" + archive);
      // The reference has to fail as well, or its mode would say nothing about a run that ends in
      // an error.
      EXPECT_NE(tar.ExitCode, 0) << archive << ": " << tar.Out;
      EXPECT_EQ(Mode("ref-" + archive + "/private"), 0700u) << archive;
    }
    // Overwriting is off, yet in the "after" archives the folder already exists when its entry
    // arrives, made for the secret inside it. Its entry's mode must still count, unlike that of a
    // folder from before the run.
    EXPECT_THROW(Extract(archive, "ours-" + archive, false), EArchiveError) << archive;
    // The secret precedes the refused entry, so its presence shows that extraction got that far
    // and did not give up at the start.
    EXPECT_EQ(ReadFile(Dir.File("ours-" + archive + "/private/secret")), "secret\n") << archive;
    EXPECT_EQ(Mode("ours-" + archive + "/private"), 0700u) << archive;
  }
}

TEST_F(FolderModesTest, AnExistingFolderKeepsItsModeUnlessOverwriting) {
  const struct {
    const char* Archive;
    bool Overwrite;
    // The overwriting d.zip row takes tar on d.tar as its reference; both archives hold the same
    // folder mode and file.
    const char* Reference;  // extracts into "ref" holding d (0700)
    unsigned Mode;
  } cases[] = {
      {"d.zip", false, "unzip -q d.zip -d ref", 0700},
      {"d.tar", false, "tar --no-overwrite-dir -xpf d.tar -C ref", 0700},
      {"d.zip", true, "tar -xpf d.tar -C ref", 0750},
      {"d.tar", true, "tar -xpf d.tar -C ref", 0750},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.Archive) + (c.Overwrite ? " overwrite" : " skip");
    for (const char* target : {"ref", "ours"}) {
      // Leftovers of the previous row would hide a difference, so both targets start again with
      // nothing but an empty d.
      fs::remove_all(Dir.File(target));
      fs::create_directories(Dir.File(std::string(target) + "/d"));
      // create_directories leaves d at 0777 less the umask, 0755; this replaces it with 0700,
      // which differs from the entry's 0750, so a kept mode and an applied one can be told apart.
      fs::permissions(Dir.File(std::string(target) + "/d"), fs::perms::owner_all);
    }
    const ProcessResult tool = Tool(c.Reference);
    EXPECT_EQ(tool.ExitCode, 0) << label << ": " << tool.Out;
    Extract(c.Archive, "ours", c.Overwrite);
    // The table's number is held against the tool's result too, so a wrong expectation shows up
    // here and not as a fault of the extraction.
    EXPECT_EQ(Mode("ref/d"), c.Mode) << label;
    EXPECT_EQ(Mode("ours/d"), c.Mode) << label;
    // Keeping the folder's mode must not mean skipping its contents: f is new in each row and has
    // to be written.
    EXPECT_EQ(ReadFile(Dir.File("ours/d/f")), "f\n") << label;
  }
}

}  // namespace
}  // namespace quaver::test
