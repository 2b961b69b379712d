// Archives of the standard tools read as the tools read them: links and
// modes of encrypted, split and bzip2 zips, empty entries of any method,
// archives without entries, appended gzip members and empty encoded files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// src: a.txt (0644), x755 (0755), r600 (0600, 100 KB of random bytes),
// the file N (a name of 100 n's) and the links l -> a.txt and ln -> N.
const char* const kSource =
    "mkdir src && cd src && N=$(printf 'n%.0s' $(seq 100)) && printf 'hello\\n' > a.txt && printf 'long\\n' > $N"
    " && printf '#!/bin/sh\\n' > x755 && head -c 100000 /dev/urandom > r600 && chmod 644 a.txt $N"
    " && chmod 755 x755 && chmod 600 r600 && ln -s a.txt l && ln -s $N ln";

// Python's zipfile writes LZMA entries and links of any text; zip copies
// such a zip into parts.
const char* const kPython = R"(python3 - <<'PY'
import os, stat, zipfile
def put(z, name, data, mode, method=zipfile.ZIP_STORED):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = mode << 16
    z.writestr(info, data, compress_type=method)
def link(z, name, target, method=zipfile.ZIP_STORED):
    put(z, name, target, stat.S_IFLNK | 0o777, method)
with zipfile.ZipFile('lzma.zip', 'w') as z:
    for name, data in [('a.txt', b'hello\n'), ('empty', b''), ('b.txt', b'after\n')]:
        put(z, name, data, stat.S_IFREG | 0o640, zipfile.ZIP_LZMA)
with zipfile.ZipFile('bzip2.zip', 'w', zipfile.ZIP_BZIP2) as z:
    z.writestr('a.txt', b'hello\n')
    link(z, 'l', 'a.txt', zipfile.ZIP_BZIP2)
with zipfile.ZipFile('empty.zip', 'w'):
    pass
for name, target in [('up', '../x'), ('abs', '/etc/passwd'), ('nul', 'a/../..\0/x/y')]:
    with zipfile.ZipFile(name + '.zip', 'w') as z:
        z.writestr('pad', os.urandom(100000))
        link(z, name, target)
PY
)";

// Unpacks archives made by zip, 7z, tar, gzip, uuencode and Python's zipfile and compares the
// result with what the tools themselves extract. SetUp creates the source files and the Python
// archives in the temporary directory, so each test starts from a fresh set and can build further
// archives with shell commands. Extract runs vlmc_DecompressFile and returns one text, either the
// error or the count followed by Tree's listing of names, modes, sizes and link targets. That lets
// a table of cases hold the whole expected result as a single string.
class ArchiveReadingTest : public ArchiveTest {
 protected:
  void SetUp() override {
    // The source commands end inside src, so "cd .." is needed for the Python archives to land in
    // the test directory. The "&&" makes a failure of either half show in the exit code, and a
    // fatal failure in SetUp keeps the test itself from running.
    const TShell made = Run(std::string(kSource) + " && cd .. && " + kPython);
    ASSERT_EQ(made.Code, 0) << made.Out;
  }

  // name:mode:size of every file under dir and name->target of every
  // link, sorted.
  std::string Tree(const std::string& dir) const {
    std::vector<std::string> seen;
    // The iterator does not follow links to directories, so the walk stays inside the extracted
    // tree. It throws when the directory is missing, so the target has to exist even after an
    // archive without entries.
    for (const auto& entry : fs::recursive_directory_iterator(P(dir))) {
      const std::string name = entry.path().lexically_relative(P(dir)).string();
      // Links are tested first because is_regular_file follows them and would report "l" as
      // another copy of a.txt.
      if (entry.is_symlink()) {
        seen.push_back(name + "->" + fs::read_symlink(entry.path()).string());
      } else if (entry.is_regular_file()) {
        struct stat st{};
        // The raw mode is needed for the octal text. 07777 removes the file type and keeps the
        // permission and special bits, at most four digits, which fit in the buffer.
        stat(entry.path().c_str(), &st);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
        seen.push_back(name + ":" + mode + ":" + std::to_string(entry.file_size()));
      }
    }
    std::sort(seen.begin(), seen.end());
    std::string text;
    for (const std::string& s : seen) text += (text.empty() ? "" : " ") + s;
    return text;
  }

  // The count, then the tree extracted.
  std::string Extract(const std::string& archive, const std::string& options, const std::string& dir) const {
    const Lines count = Body("R = vlmc_DecompressFile(D || '" + archive + "', '', '', D || '" + dir + "', '" +
                             options + "', NULL); SUSPEND;");
    // An error row is returned as it is, so callers can compare it with the expected message. No
    // row or several rows never pass as a count.
    if (count.size() != 1 || count[0].starts_with("ERROR")) return count.empty() ? "nothing" : count[0];
    // The blank is added even when the tree is empty, so an archive without entries gives "0 "
    // with the blank at the end.
    return count[0] + " " + Tree(dir);
  }
};

TEST_F(ArchiveReadingTest, LinksModesAndEmptyEntriesComeOutAsTheToolsGiveThem) {
  // The same 100-letter name that the shell built as $N, used both as a file name and as a link
  // target.
  const std::string n(100, 'n');
  const std::string all = "a.txt:0644:6 l->a.txt ln->" + n + " " + n + ":0644:5";
  // x755 holds the line "#!/bin/sh", which is 10 bytes with its newline.
  const std::string modes = "a.txt:0644:6 l->a.txt r600:0600:100000 x755:0755:10";
  // Links count as extracted entries, so a.txt, l, the long name and ln make 4. Reference runs one
  // level below the archives, hence the "../" in its paths.
  const struct {
    const char* Archive;
    std::string Make;       // in the directory, after src is made
    std::string Reference;  // the tool that extracts it, in an empty directory
    std::string Expected;
  } cases[] = {
      {"crypt.zip", "cd src && zip -qy -P PW ../crypt.zip a.txt l " + n + " ln", "unzip -q -P PW ../crypt.zip",
       "4 " + all},
      {"aes.zip", "cd src && 7z a -tzip -pPW -mem=AES256 -snl ../aes.zip a.txt l " + n + " ln",
       "7z x -pPW ../aes.zip", "4 " + all},
      {"bz.zip", "cd src && 7z a -tzip -mm=BZip2 -snl ../bz.zip a.txt l " + n + " ln", "7z x ../bz.zip",
       "4 " + all},
      {"bzip2.zip", "true", "unzip -q ../bzip2.zip", "2 a.txt:0600:6 l->a.txt"},
      {"split.zip", "cd src && zip -qy -s 64k ../split.zip r600 x755 l a.txt", "7z x ../split.zip", "4 " + modes},
      {"own.zip", "true", "7z x ../own.zip", "3 a.txt:0644:6 r600:0600:100000 x755:0755:10"},
      {"lzma.zip", "true", "7z x ../lzma.zip", "3 a.txt:0640:6 b.txt:0640:6 empty:0640:0"},
      {"empty.zip", "true", "7z x ../empty.zip", "0 "},
      {"empty.tar", "tar -cf empty.tar -T /dev/null", "tar -xf ../empty.tar", "0 "},
      // Appended members are one file; empty encoded files keep their
      // header's mode; an MS-DOS zip's files get a new file's mode.
      {"app.log.gz",
       "echo one > app.log && gzip -c app.log > app.log.gz && echo two > app.log && gzip -c app.log >> app.log.gz",
       "gzip -dc ../app.log.gz | tee app.log", "1 app.log:0644:8"},
      {"empty.uue", ": > e1 && chmod 640 e1 && uuencode e1 e1.txt > empty.uue", "uudecode ../empty.uue",
       "1 e1.txt:0640:0"},
      {"empty.b64", ": > e2 && chmod 600 e2 && uuencode -m e2 e2.txt > empty.b64", "uudecode ../empty.b64",
       "1 e2.txt:0600:0"},
      {"dos.zip",
       "python3 -c \"import zipfile; i = zipfile.ZipInfo('dos.txt'); i.create_system, i.external_attr = 0, 0x20; "
       "zipfile.ZipFile('dos.zip', 'w').writestr(i, b'dos')\"",
       "unzip -q ../dos.zip", "1 dos.txt:0644:3"},
  };
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'src/a.txt,' || D || 'src/r600,' || D || 'src/x755', '', 1, "
                 "D || 'own.zip', 'STOREDDIRS=NONE;PARTSIZE=65KB', NULL);"),
            Lines{});
  // The 100000 random bytes of r600 exceed one part of 66560 bytes, so a first part must exist.
  // Without it the own.zip case would not test a split archive.
  ASSERT_TRUE(fs::exists(P("own.z01")));
  int i = 0;
  for (const auto& c : cases) {
    const TShell made = Run(c.Make);
    ASSERT_EQ(made.Code, 0) << c.Archive << ": " << made.Out;
    // Each case gets a target of its own, x1, x2 and so on, and a directory refx1, refx2 and so on
    // for the tool.
    const std::string dir = "x" + std::to_string(++i);
    // All cases use the same options, so the password is also given for archives that are not
    // encrypted and must not disturb them.
    EXPECT_EQ(Extract(c.Archive, "USESTOREDDIRS;RESTOREFILEATTR;PASSWORD=PW", dir), c.Expected) << c.Archive;
    fs::create_directories(P("ref" + dir));
    const TShell reference = Run("cd ref" + dir + " && " + c.Reference + " >/dev/null");
    EXPECT_EQ(reference.Code, 0) << c.Archive << ": " << reference.Out;
    // Cuts off the count and compares the rest with the tool's own tree, so the expected text is
    // confirmed by both sides. For "0 " an empty text remains.
    EXPECT_EQ(c.Expected.substr(c.Expected.find(' ') + 1), Tree("ref" + dir)) << c.Archive;
  }
}

// A link whose target leads out of the extraction directory, or holds a NUL byte, must be refused
// even when its text comes from encrypted data or from a split zip.
TEST_F(ArchiveReadingTest, LinksReadFromDataKeepToTheTarget) {
  const std::string outside = "Link points outside the target directory: ";
  // The last three archives were written by Python in SetUp. Their 100000 bytes of random padding
  // make zip split them at 64 KB, and both parts are then renamed so that they share the base name
  // again.
  const struct {
    const char* Archive;
    const char* Make;
    std::string Why;
  } cases[] = {
      {"crypt.zip", "ln -s ../x src/up && cd src && zip -qy -P PW ../crypt.zip up", outside + "../x"},
      {"aes.zip", "ln -s /etc/passwd src/abs && cd src && 7z a -tzip -pPW -mem=AES256 -snl ../aes.zip abs",
       outside + "/etc/passwd"},
      {"up.zip", "zip -q up.zip --out upsplit.zip -s 64k && mv upsplit.zip up.zip && mv upsplit.z01 up.z01",
       outside + "../x"},
      {"abs.zip", "zip -q abs.zip --out abssplit.zip -s 64k && mv abssplit.zip abs.zip && mv abssplit.z01 abs.z01",
       outside + "/etc/passwd"},
      {"nul.zip", "zip -q nul.zip --out nulsplit.zip -s 64k && mv nulsplit.zip nul.zip && mv nulsplit.z01 nul.z01",
       "Link target holds a NUL byte"},
  };
  for (const auto& c : cases) {
    const TShell made = Run(c.Make);
    ASSERT_EQ(made.Code, 0) << c.Archive << ": " << made.Out;
    const std::string name = std::string(c.Archive).substr(0, std::string(c.Archive).find('.'));
    // In the archives made from src the link is named up or abs, while the Python archives name
    // the link like the archive itself.
    const std::string entry = name == "crypt" ? "up" : name == "aes" ? "abs" : name;
    EXPECT_EQ(Extract(c.Archive, "USESTOREDDIRS;PASSWORD=PW", "t/" + name),
              "ERROR Cannot extract file\r\nFile name: " + entry + "\r\n" + c.Why)
        << c.Archive;
    // symlink_status looks at the link itself. A plain exists would follow it and report false for
    // a link to a missing file, hiding a link that was created.
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("t/" + name + "/" + entry)))) << c.Archive;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("x"))));
  // From a link in "t/up" the target "../x" means "t/x", so this is where a followed link would
  // have left something.
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("t/x"))));
}

// An archive whose last entry was deleted must stay a valid archive that can be read, unpacked and
// added to.
TEST_F(ArchiveReadingTest, EmptiedArchivesReadAsEmptyAndTakeAnAdd) {
  // 22 bytes is a zip with nothing but its end record, and 1024 bytes is the pair of 512-byte zero
  // blocks that ends a tar.
  const struct {
    const char* Archive;
    int ArcType;
    const char* Size;
    const char* Check;
    const char* Listing;
  } cases[] = {
      {"e.zip", 1, "22", "unzip -Z1 e.zip", "a.txt\n"},
      {"e.tar", 4, "1024", "tar -tf e.tar", "a.txt\n"},
  };
  for (const auto& c : cases) {
    const std::string type = std::to_string(c.ArcType);
    // An SQL expression to be placed in the calls below, not a path for use in C++.
    const std::string arc = std::string("D || '") + c.Archive + "'";
    // Adds one file and deletes it again, so the archive is emptied by the built-in itself. The
    // mask of the DELETE is the stored name, which STOREDDIRS=NONE reduced to "x755".
    ASSERT_EQ(Body("vlmc_CompressFile(D || 'src/x755', '', " + type + ", " + arc + ", 'STOREDDIRS=NONE', NULL);"
                   "vlmc_CompressFile('x755', '', " + type + ", " + arc + ", 'ACTION=DELETE', NULL);"),
              Lines{})
        << c.Archive;
    EXPECT_EQ(std::to_string(fs::file_size(P(c.Archive))), c.Size) << c.Archive;
    // The row "read" shows that READ on an empty archive ended without an error and the block went
    // on.
    EXPECT_EQ(Body("vlmc_CompressFile(D || 'src/a.txt', '', " + type + ", " + arc + ", 'ACTION=READ', NULL); R = 'read'; SUSPEND;"),
              Lines{"read"})
        << c.Archive;
    // Unpacking gives a count of 0 and no files, not an error about an unknown archive type.
    EXPECT_EQ(Extract(c.Archive, "", std::string("x") + c.Archive), "0 ") << c.Archive;
    EXPECT_EQ(Body("vlmc_CompressFile(D || 'src/a.txt', '', " + type + ", " + arc + ", 'STOREDDIRS=NONE;ACTION=ADD', "
                   "NULL);"),
              Lines{})
        << c.Archive;
    // a.txt must be the single name listed, so the ADD made a proper archive and the deleted x755
    // did not come back.
    EXPECT_EQ(Run(c.Check).Out, c.Listing) << c.Archive;
  }
}

}  // namespace
}  // namespace quaver::test
