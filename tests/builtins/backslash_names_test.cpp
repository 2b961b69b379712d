// Entries are placed as GNU tar, unzip and gzip place them on Linux: a
// '\\' is a character of a name made on Unix and parts folders only in a
// zip made on Windows; nothing lands outside the target either way.
#include <gtest/gtest.h>

#include <map>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Python's tarfile, zipfile and gzip write the names as given; each zip
// says which system made it.
const char* const kCraft = R"(python3 - <<'PY'
import gzip, tarfile, io, zipfile
names = ['q\\aa', 'q/aa', 'a\\b', 'b', '..\\x', '\\lead', 'd/f\\g']
with tarfile.open('unix.tar', 'w') as t:
    for n in names:
        info = tarfile.TarInfo(n)
        info.size = len(n)
        t.addfile(info, io.BytesIO(n.encode()))
    link = tarfile.TarInfo('hl')
    link.type, link.linkname = tarfile.LNKTYPE, '\\lead'
    t.addfile(link)
def zip(name, system, entries):
    with zipfile.ZipFile(name, 'w') as z:
        for n in entries:
            info = zipfile.ZipInfo(n)
            info.create_system = system
            z.writestr(info, n.encode())
zip('unix.zip', 3, names)
zip('win.zip', 0, ['d\\e.txt', 'q\\aa', 'a\\b', 'b'])
zip('ntfs.zip', 11, ['d\\e.txt', 'b'])
zip('winclimb.zip', 0, ['ok\\f', '..\\x'])
with open('g.gz', 'wb') as f, gzip.GzipFile('g\\z', 'wb', fileobj=f) as g:
    g.write(b'gz')
PY
)";

// The files under dir and their bytes, by their path under it.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  return files;
}

class BackslashNamesTest : public ArchiveTest {};

TEST_F(BackslashNamesTest, EntriesLandWhereTarUnzipAndGzipPutThem) {
  const TShell made = Run(kCraft);
  ASSERT_EQ(made.Code, 0) << made.Out;
  const char* const flat = "--skip-old-files --transform='s,.*/,,'";
  const struct {
    const char* Archive;
    const char* Options;
    std::string Reference;  // run in a folder of its own
    const char* Refused;    // the entry that would climb out, as read, or none
  } cases[] = {
      {"unix.tar", "USESTOREDDIRS", "tar -xf ../unix.tar", nullptr},
      {"unix.tar", "", std::string("tar -xf ../unix.tar ") + flat, nullptr},
      {"unix.zip", "USESTOREDDIRS", "unzip -qn ../unix.zip", nullptr},
      {"unix.zip", "", "unzip -qnj ../unix.zip", nullptr},
      {"win.zip", "USESTOREDDIRS", "unzip -qn ../win.zip", nullptr},
      {"win.zip", "", "unzip -qnj ../win.zip", nullptr},
      // unzip keeps the '\\' of a name made on NTFS, which cannot hold one.
      {"ntfs.zip", "USESTOREDDIRS", "unzip -qn ../ntfs.zip; mkdir d; mv 'd\\e.txt' d/e.txt", nullptr},
      {"winclimb.zip", "USESTOREDDIRS", "unzip -qn ../winclimb.zip", "../x"},
      {"winclimb.zip", "", "unzip -qnj ../winclimb.zip", "../x"},
      {"g.gz", "USESTOREDDIRS", "cp ../g.gz . && gzip -dN g.gz", nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string name = c.Archive + std::string(" ") + c.Options;
    const std::string ours = "t" + std::to_string(i) + "/target";
    const std::string theirs = "r" + std::to_string(i);
    fs::create_directories(P(theirs));
    Shell(P(theirs), c.Reference);
    std::map<std::string, std::string> expected = Tree(P(theirs));
    ASSERT_FALSE(expected.empty()) << name << ": " << c.Reference;
    const Lines log = Body("R = vlmc_DecompressFile(D || '" + std::string(c.Archive) + "', '', '', D || '" + ours +
                           "', '" + c.Options + "', NULL); SUSPEND;");
    if (c.Refused) {
      // unzip drops the climbing part and writes the rest; it is refused here.
      ASSERT_EQ(expected.erase("x"), 1u) << name;
      EXPECT_EQ(log, Lines{"ERROR Cannot extract file\r\nFile name: " + std::string(c.Refused) +
                           "\r\nEntry name leads outside the target directory"})
          << name;
    } else {
      EXPECT_EQ(log, Lines{std::to_string(expected.size())}) << name;
    }
    EXPECT_EQ(Tree(P(ours)), expected) << name;
    // The target's folder holds the target alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(P("t" + std::to_string(i))), fs::directory_iterator()), 1) << name;
  }
  EXPECT_FALSE(fs::exists(P("x")));
}

}  // namespace
}  // namespace quaver::test
