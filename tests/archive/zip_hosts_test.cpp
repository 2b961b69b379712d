// Zip entries extract as unzip writes them whatever system made them:
// names with '\' from MS-DOS and Windows take the modes and times their
// attributes give, read-only bits included; a link is a link for every
// system unzip knows to have links, and refused where it leads out; a
// name flagged UTF-8 that is none is written as its bytes, with the
// entries after it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_error.h"
#include "platform/archive/archive_extract.h"
#include "tests/archive/run_tool.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Several numbers here are relied on by the tests. Five systems with five names give the 25 lines
// of names.txt; the t.txt entries are left out of it and are checked for their time alone.
// links.zip holds 13 systems with 5 modes each and target.txt, 66 entries. In badname.zip the two
// UTF-8 bytes of the odd letter are swapped for two others, in the local and the central record
// alike, so every length and offset still holds.
const char* const kMake = R"PY(
import struct, zipfile
def add(z, name, host, attributes, data=b'', extra=b''):
    info = zipfile.ZipInfo(name)
    info.create_system, info.external_attr, info.extra = host, attributes, extra
    z.writestr(info, data)
stamp = struct.pack('<HHBi', 0x5455, 5, 1, -100000000)
names = open('names.txt', 'w')
with zipfile.ZipFile('backslash.zip', 'w') as z:
    for host in (0, 6, 10, 11, 14):
        for name, dos in (('rw.txt', 0x20), ('ro.txt', 0x21), ('sub\\ro.txt', 0x01), ('bdir\\', 0x10),
                          ('rodir\\', 0x11)):
            name = 'h%d\\%s' % (host, name)
            add(z, name, host, dos, b'' if name.endswith('\\') else b'x')
            print(host, name, file=names)
        add(z, 'h%d\\t.txt' % host, host, 0x20, b't', stamp)
        add(z, 's%d/t.txt' % host, host, 0x20, b't', stamp)
names.close()
# bzip2: libarchive reads no link's target of it.
with zipfile.ZipFile('links.zip', 'w', zipfile.ZIP_BZIP2) as z:
    add(z, 'target.txt', 3, 0o100644 << 16, b'hello')
    for host in (0, 1, 2, 3, 4, 5, 6, 11, 13, 16, 18, 19, 30):
        for mode, dos in ((0o120777, 0), (0o120644, 0x20), (0o120600, 0), (0o120755, 0x10), (0o100644, 0x20)):
            add(z, 'l-%d-%o-%x' % (host, mode, dos), host, mode << 16 | dos, b'target.txt')
for host in (2, 5, 16, 30, 0):
    with zipfile.ZipFile('out%d.zip' % host, 'w') as z:
        add(z, 'out', host, 0o120644 << 16 | 0x20, b'../outside')
with zipfile.ZipFile('badname.zip', 'w') as z:
    for name in ('a.txt', 'b\u00ff.txt', 'c.txt'):
        z.writestr(name, name[0] * 3)
data = open('badname.zip', 'rb').read()
# The name stays flagged UTF-8; its bytes become Latin-1.
open('badname.zip', 'wb').write(data.replace('b\u00ff.txt'.encode(), b'b\xe9\xe9.txt'))
)PY";

// The archives are made once and shared; each test extracts into "ours-" and "ref-" folders named
// after itself. Extract and Unzip do the same job with the code under test and with unzip, and
// Describe reduces what either left at a path to a string that can be compared.
class ZipHostsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new TempDir();
    WriteFile(Dir->Path() / "make.py", kMake);
    const ProcessResult made = Tool("python3 make.py");
    ASSERT_EQ(made.ExitCode, 0) << made.Out;
  }
  static void TearDownTestSuite() {
    // Extracted entries can lack the owner's write or search permission, so those are given back
    // before the directory goes. It has to come before the delete, as Tool takes its path from
    // Dir.
    Tool("chmod -R u+rwx .");
    delete Dir;
    Dir = nullptr;
  }

  static ProcessResult Tool(const std::string& command) { return RunTool(Dir->Path().string(), command); }

  // Extracts with stored folders and permissions under the umask.
  static void Extract(const std::string& archive, const std::string& target, mode_t mask) {
    // Overwrite is left at its default, so callers pass a target that does not exist yet.
    TExtractSettings settings;
    settings.TargetDir = target;
    settings.UseStoredDirs = true;
    settings.RestoreFileAttr = true;
    // The umask belongs to the whole process, so it is put back on both ways out. The exception is
    // thrown on after that, because the test of links leading out expects to see it.
    const mode_t previous = umask(mask);
    try {
      ExtractArchive(Dir->File(archive), atZip, settings, {});
    } catch (...) {
      umask(previous);
      throw;
    }
    umask(previous);
  }

  // unzip's extraction of archive into a new folder.
  static std::string Unzip(const std::string& archive, const std::string& target, const std::string& mask) {
    // The umask is set inside the command's own shell and leaves this process alone. target is
    // relative to the suite's directory; the full path is what is returned.
    const ProcessResult unzip = Tool("umask " + mask + " && unzip -q " + archive + " -d " + target);
    EXPECT_LE(unzip.ExitCode, 1) << unzip.Out;  // 1: a warning of '\' names
    return Dir->File(target);
  }

  static TempDir* Dir;
};

TempDir* ZipHostsTest::Dir = nullptr;

// Gives "missing", "link to" and the target, or the permission bits in decimal, so 0644 is "420".
// lstat looks at the link itself: following it would describe the target and hide whether a link
// was made. The mask 07777 keeps the set-id and sticky bits in the comparison.
std::string Describe(const fs::path& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
  return std::to_string(st.st_mode & 07777);
}

TEST_F(ZipHostsTest, BackslashNamesTakeUnzipsModesAndTimes) {
  std::vector<std::pair<int, std::string>> entries;
  {
    std::istringstream lines(ReadFile(Dir->Path() / "names.txt"));
    int host;
    std::string name;
    while (lines >> host >> name) entries.emplace_back(host, name);
  }
  // Guards the loop below, which would pass without checking anything if names.txt were empty or
  // cut short.
  ASSERT_EQ(entries.size(), 25u);
  for (const char* mask : {"022", "077", "002"}) {
    const std::string ours = Dir->File(std::string("ours-bs") + mask);
    // The mask stays text because it is also part of the folder names and of unzip's command; base
    // 8 turns "022" into 18.
    Extract("backslash.zip", ours, static_cast<mode_t>(std::stoi(mask, nullptr, 8)));
    const std::string ref = Unzip("backslash.zip", std::string("ref-bs") + mask, mask);
    for (const auto& [host, name] : entries) {
      // unzip parts folders at '\' in names made on MS-DOS alone.
      std::string slashed = name;
      std::replace(slashed.begin(), slashed.end(), '\\', '/');
      // For system 6, "h6\sub\ro.txt" is a single file with backslashes in its name in unzip's
      // folder, but h6/sub/ro.txt in ours. The two sides are therefore looked up under different
      // paths and only their modes are compared.
      const std::string theirs = Describe(fs::path(ref) / (host == 0 ? slashed : name));
      EXPECT_EQ(Describe(fs::path(ours) / slashed), theirs) << name << " umask " << mask;
    }
    // The extended time, before 1970, as on the same entry named with '/'.
    for (const int host : {0, 6, 10, 11, 14})
      for (const std::string& name : {"h" + std::to_string(host) + "/t.txt", "s" + std::to_string(host) + "/t.txt"}) {
        struct stat st{};
        ASSERT_EQ(stat((fs::path(ours) / name).c_str(), &st), 0) << name;
        // The stored time is a signed 32-bit number; read as unsigned it would come out as
        // 4194967296.
        EXPECT_EQ(st.st_mtime, -100000000) << name;
      }
  }
}

TEST_F(ZipHostsTest, LinksForEverySystemUnzipKnows) {
  const std::string ours = Dir->File("ours-links");
  Extract("links.zip", ours, 022);
  const std::string ref = Unzip("links.zip", "ref-links", "022");
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(ref)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  // 13 systems times 5 modes, and target.txt. As the names are taken from unzip's folder, an entry
  // it skipped would otherwise go unchecked.
  ASSERT_EQ(names.size(), 66u);
  for (const std::string& name : names)
    EXPECT_EQ(Describe(fs::path(ours) / name), Describe(fs::path(ref) / name)) << name;
  // These three do not lean on unzip, so the test cannot pass by both sides writing plain files. A
  // name reads as system, octal mode and hex attributes: the last is system 0 with the MS-DOS
  // folder bit 0x10 set, and is still a link.
  EXPECT_EQ(Describe(fs::path(ours) / "l-5-120644-20"), "link to target.txt");
  EXPECT_EQ(Describe(fs::path(ours) / "l-0-120644-20"), "link to target.txt");
  EXPECT_EQ(Describe(fs::path(ours) / "l-0-120755-10"), "link to target.txt");
}

TEST_F(ZipHostsTest, ALinkLeadingOutIsRefusedNeverAFile) {
  for (const int host : {2, 5, 16, 30, 0}) {
    const std::string archive = "out" + std::to_string(host) + ".zip";
    const std::string ours = Dir->File("ours-" + archive);
    EXPECT_THROW(Extract(archive, ours, 022), EArchiveError) << archive;
    // The refusal must also leave nothing behind. Since "../outside" is never created, a link made
    // before the error would dangle, and only the lstat in Describe can tell that from no entry at
    // all.
    EXPECT_EQ(Describe(fs::path(ours) / "out"), "missing") << archive;
  }
}

TEST_F(ZipHostsTest, ANameThatIsNoUtf8IsWrittenAsItsBytes) {
  const std::string ours = Dir->File("ours-badname");
  Extract("badname.zip", ours, 022);
  const std::string ref = Unzip("badname.zip", "ref-badname", "022");
  std::vector<std::string> theirs, mine;
  for (const auto& item : fs::directory_iterator(ref)) theirs.push_back(item.path().filename().string());
  for (const auto& item : fs::directory_iterator(ours)) mine.push_back(item.path().filename().string());
  std::sort(theirs.begin(), theirs.end());
  std::sort(mine.begin(), mine.end());
  // unzip's names are checked against fixed bytes first, so that the comparison after it rests on
  // a known result.
  EXPECT_EQ(theirs, (std::vector<std::string>{"a.txt", "b\xE9\xE9.txt", "c.txt"}));
  EXPECT_EQ(mine, theirs);
  // The entry after the odd name has its own data, its first letter three times, so extraction
  // neither stopped nor lost its place there.
  EXPECT_EQ(ReadFile(fs::path(ours) / "c.txt"), "ccc");
}

}  // namespace
}  // namespace quaver::test
