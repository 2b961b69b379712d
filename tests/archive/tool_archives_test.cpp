// Archives made by the everyday tools, with the features they use (GNU
// incremental folders, sparse files, names in Latin-1, appended gzip
// members, zips of '\' names, empty uuencoded files, ACLs, MS-DOS zips),
// extract as the tools themselves extract them: the same names, bytes and
// modes under the same umask. Archives that contradict themselves or end
// early end in an error, as the tools refuse them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_error.h"
#include "platform/archive/archive_extract.h"
#include "platform/os/process.h"
#include "tests/archive/bounded_child.h"
#include "tests/archive/run_tool.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Made by the tools in the suite's directory; python3 crafts the zips and
// the damage.
const char* const kMake = R"SH(set -e
umask 022
mkdir -p src/d/e && echo one > src/d/f.txt && echo two > src/d/e/g.txt
tar -g snap -C src -cf inc.tar d
mkdir sp && truncate -s 1M sp/hole
for v in 0.0 0.1 1.0; do tar -C sp --sparse --format=pax --sparse-version=$v -cf sparse$v.tar hole; done
tar -C sp --sparse --format=oldgnu -cf sparse-oldgnu.tar hole
mkdir l1 && printf 'latin\n' > "l1/$(printf 'caf\351.txt')" && echo n > l1/n.txt
LC_ALL=C tar -C l1 --format=pax --owner="$(printf 'jos\351'):1234" -cf latin1.tar .
echo first > app.log && gzip -c app.log > app.log.gz
echo second > app.log && gzip -c app.log >> app.log.gz
echo third > app.log && gzip -c app.log >> app.log.gz
echo alpha > a.txt && echo bravo > b.txt && gzip -k a.txt b.txt && cat a.txt.gz b.txt.gz > ab.gz
: > empty && chmod 640 empty && uuencode empty e1.txt > empty.uue
chmod 600 empty && uuencode -m empty e2.txt > empty.b64
python3 - <<'EOF'
import bz2, io, random, struct, tarfile, zipfile
def reorder(name, order):
    data = open(name, 'rb').read()
    end = data.rfind(b'PK\x05\x06')
    size, offset = struct.unpack('<2L', data[end + 12:end + 20])
    central, records, at = data[offset:offset + size], [], 0
    while at < len(central):
        n, x, c = struct.unpack('<3H', central[at + 28:at + 34])
        records.append(central[at:at + 46 + n + x + c])
        at += 46 + n + x + c
    open(name, 'wb').write(data[:offset] + b''.join(records[i] for i in order) + data[offset + size:])
with zipfile.ZipFile('slashes.zip', 'w') as z:
    for name, text in (('a/b.txt', b'slash\n'), ('a\\b.txt', b'backslash and longer\n'), ('c.txt', b'c\n')):
        info = zipfile.ZipInfo(name)
        info.create_system, info.external_attr = 3, 0o100644 << 16
        z.writestr(info, text)
reorder('slashes.zip', [2, 1, 0])
rng = random.Random(145)
for n in range(6):
    names = rng.sample(['a/b.txt', 'a\\b.txt', 'a/c', 'a\\c', 'x\\y\\z', 'x/y\\z', 'q'], 5)
    with zipfile.ZipFile('order%d.zip' % n, 'w') as z:
        for name in names:
            info = zipfile.ZipInfo(name)
            info.create_system, info.external_attr = 3, 0o100644 << 16
            z.writestr(info, name.encode() * rng.randrange(1, 50), compress_type=rng.choice([0, 8]))
    reorder('order%d.zip' % n, rng.sample(range(5), 5))
with zipfile.ZipFile('dos.zip', 'w') as z:
    info = zipfile.ZipInfo('dos.txt')
    info.create_system, info.external_attr = 0, 0x20
    z.writestr(info, b'dos\n')
with zipfile.ZipFile('empties.zip', 'w') as z:
    for method, name in ((zipfile.ZIP_STORED, 's'), (zipfile.ZIP_DEFLATED, 'd'), (zipfile.ZIP_BZIP2, 'b'),
                         (zipfile.ZIP_LZMA, 'l')):
        z.writestr(zipfile.ZipInfo(name + '.txt'), b'', compress_type=method)
    z.writestr('after.txt', b'after\n')
with tarfile.open('acl.tar', 'w', format=tarfile.PAX_FORMAT) as t:
    info = tarfile.TarInfo('acl.txt')
    info.size, info.mode = 4, 0o664
    info.pax_headers = {'SCHILY.acl.access': 'user::rw-,group::r-x,mask::rw-,other::r--'}
    t.addfile(info, io.BytesIO(b'acl\n'))
# Damage: a second bzip2 stream cut in its first bytes.
one, two = bz2.compress(b'one\n'), bz2.compress(b'two\n')
for n in (1, 3, 4, 8, 12):
    open('cut%d.bz2' % n, 'wb').write(one + two[:n])
open('garbage.bz2', 'wb').write(one + two + b'BZx trailing garbage')
# Empty zip entries whose records declare data.
def empty_zip(name, crc=0, method=0, packed=0):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        z.writestr('e.txt', b'')
        z.writestr('n.txt', b'next\n')
    data = bytearray(buf.getvalue())
    for at, shift in ((0, 0), (data.find(b'PK\x01\x02'), 2)):
        struct.pack_into('<H', data, at + 8 + shift, method)
        struct.pack_into('<LL', data, at + 14 + shift, crc, packed)
    open(name, 'wb').write(data)
empty_zip('crc.zip', crc=0x12345678)
empty_zip('implode.zip', method=6, packed=2)
empty_zip('aes.zip', method=99, packed=2)
empty_zip('stored.zip', packed=1000)
empty_zip('stored-2g.zip', packed=0x7fffffff)
with tarfile.open('link.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    info = tarfile.TarInfo('b.bin')
    info.size = 1071
    t.addfile(info, io.BytesIO(b'x' * 1071))
    info = tarfile.TarInfo('b.bin')
    info.type, info.linkname = tarfile.LNKTYPE, ''
    t.addfile(info)
# The same link with data of its own in a pax tar: its header's type made '1'.
buf = io.BytesIO()
with tarfile.open(fileobj=buf, mode='w', format=tarfile.PAX_FORMAT) as t:
    for size, pax in ((1071, {}), (619, {'comment': 'link'})):
        info = tarfile.TarInfo('b.bin')
        info.size, info.pax_headers = size, pax
        t.addfile(info, io.BytesIO(b'x' * size))
data = bytearray(buf.getvalue())
at = data.rfind(b'b.bin\0', 0, len(data) - 1024 - 619)
data[at + 156] = ord('1')
data[at + 148:at + 156] = b'%06o\0 ' % (sum(data[at:at + 148]) + 8 * 32 + sum(data[at + 156:at + 512]))
open('link-data.tar', 'wb').write(data)
EOF
)SH";

// Ends in a space so that a case can append the archive's name, which becomes sys.argv[1]. Reading
// an entry makes zipfile decompress it and check its CRC, so a bad entry raises and python3 exits
// with a non-zero code.
const char* const kPythonReadsAll =
    "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); [z.read(n) for n in z.namelist()]\" ";

// The archives are made once for the whole suite, and the tests then extract side by side in the
// same directory. They keep apart by name: "ours-", "ref-" and "bad-" plus the archive's name,
// while plain "ref" is emptied before each use. A new test needs output names of its own.
class ToolArchivesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Comes first because both the path of the script and the working directory of Tool are taken
    // from Dir.
    Dir = new TempDir();
    WriteFile(Dir->Path() / "make.sh", kMake);
    const ProcessResult made = Tool("bash make.sh");
    // The script runs under `set -e`, so a command that fails ends it with a non-zero code instead
    // of leaving a later test to stumble over an absent archive.
    ASSERT_EQ(made.ExitCode, 0) << made.Out;
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }

  // Runs in the suite's directory, which is why the commands in the tests can name archives and
  // "ref" by relative paths.
  static ProcessResult Tool(const std::string& command) { return RunTool(Dir->Path().string(), command); }

  // modes must be the same value that is later given to Tree: permissions are restored only for
  // the cases that also compare them.
  static TExtractSettings Settings(const std::string& target, bool modes) {
    TExtractSettings settings;
    settings.TargetDir = target;
    settings.UseStoredDirs = true;
    settings.Overwrite = true;
    settings.RestoreFileAttr = modes;
    return settings;
  }

  // Every name under dir with its kind, a hash of its bytes and, when
  // asked, its mode.
  static std::string Tree(const std::string& dir, bool modes) {
    // Gives one line for each name, such as "d/f.txt 4 <hash>" for a file holding "one\n", so two
    // extractions compare as plain strings and a mismatch prints both listings. The hash is
    // std::hash, which need only be stable within one run; both trees are therefore listed by the
    // same process and no value is stored.
    std::vector<std::string> lines;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
      // Relative to dir, since the two trees being compared have different roots.
      std::string line = fs::relative(item.path(), dir).string();
      if (item.is_directory()) {
        // The slash tells a folder from a file of the same name; folders get no size or hash.
        line += "/";
      } else {
        // Read at once: byte-wise reading of a few MB is slow unoptimised.
        std::string bytes(static_cast<size_t>(item.file_size()), '\0');
        std::ifstream(item.path(), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        line += " " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>()(bytes));
      }
      // Written in decimal: a file of mode 0640 shows as 416.
      if (modes) line += " " + std::to_string(FileMode(item.path()));
      lines.push_back(line);
    }
    // Directory iteration has no fixed order, so the lines are sorted before they are joined.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  static TempDir* Dir;
};

// Set by SetUpTestSuite and null again after TearDownTestSuite, so the helpers that use it work
// only between the two.
TempDir* ToolArchivesTest::Dir = nullptr;

TEST_F(ToolArchivesTest, ExtractAsTheirToolsExtractThem) {
  // Where the tool writes to standard output, Reference itself names the file expected. For ab.gz
  // that is a.txt, the name stored in the first member, holding both members' data:
  // "alpha\nbravo\n", 12 bytes. Modes is set where the permissions are the point: uudecode takes
  // 640 and 600 from the files' headers, and `tar -p` keeps the stored 0664 that a umask of 022
  // would cut to 0644.
  const struct {
    const char* Archive;
    const char* Reference;  // extracts into the directory "ref"
    bool Modes;
  } cases[] = {
      {"inc.tar", "tar -xf inc.tar -C ref", false},
      {"sparse0.0.tar", "tar -xf sparse0.0.tar -C ref", false},
      {"sparse0.1.tar", "tar -xf sparse0.1.tar -C ref", false},
      {"sparse1.0.tar", "tar -xf sparse1.0.tar -C ref", false},
      {"sparse-oldgnu.tar", "tar -xf sparse-oldgnu.tar -C ref", false},
      {"latin1.tar", "LC_ALL=C tar -xf latin1.tar -C ref", false},
      {"app.log.gz", "gzip -dc app.log.gz > ref/app.log", false},
      {"ab.gz", "gzip -dNc ab.gz > ref/a.txt", false},
      {"slashes.zip", "unzip -q slashes.zip -d ref", false},
      {"empties.zip", "python3 -c \"import zipfile; zipfile.ZipFile('empties.zip').extractall('ref')\"", false},
      {"garbage.bz2", "bzip2 -dc garbage.bz2 > ref/garbage", false},
      {"empty.uue", "uudecode -o ref/e1.txt empty.uue", true},
      {"empty.b64", "uudecode -o ref/e2.txt empty.b64", true},
      {"acl.tar", "tar -xpf acl.tar -C ref", true},
      {"dos.zip", "unzip -q dos.zip -d ref", true},
  };
  // ExtractArchive runs in this process and so under its umask, while each reference command sets
  // 022 in its own shell. Both sides must agree or the compared modes would differ for that reason
  // alone.
  const mode_t previous = umask(022);
  for (const auto& c : cases) {
    const std::string ref = Dir->File("ref");
    // All cases share "ref", so files left by the case before would show up in this one's tree. It
    // is made anew because `tar -C` and the shell's redirections need it to exist.
    fs::remove_all(ref);
    fs::create_directories(ref);
    const ProcessResult tool = Tool(std::string("umask 022 && ") + c.Reference);
    ASSERT_EQ(tool.ExitCode, 0) << c.Reference << ": " << tool.Out;
    const std::string ours = Dir->File(std::string("ours-") + c.Archive);
    try {
      // The format is detected from the file rather than given, so a wrong detection fails the
      // case too.
      ExtractArchive(Dir->File(c.Archive), DetectArchiveFile(Dir->File(c.Archive)), Settings(ours, c.Modes), {});
      EXPECT_EQ(Tree(ours, c.Modes), Tree(ref, c.Modes)) << c.Archive;
    } catch (const EArchiveError& e) {
      // Records the failure and goes on, so one archive that cannot be extracted does not hide the
      // results of the rest.
      ADD_FAILURE() << c.Archive << ": " << e.Message();
    }
  }
  umask(previous);
}

// Zips of seeded random names with '/' and '\\', their central records in
// a random order: each entry's data under its own name, as unzip has it.
TEST_F(ToolArchivesTest, ZipEntriesKeepTheirOwnDataInAnyOrder) {
  // The bound matches the six archives order0.zip to order5.zip that the script writes.
  for (int n = 0; n < 6; ++n) {
    const std::string archive = "order" + std::to_string(n) + ".zip";
    const std::string ref = Dir->File("ref-" + archive);
    const ProcessResult tool = Tool("unzip -q " + archive + " -d " + ref);
    ASSERT_EQ(tool.ExitCode, 0) << tool.Out;
    const std::string ours = Dir->File("ours-" + archive);
    ExtractArchive(Dir->File(archive), atZip, Settings(ours, false), {});
    // The script fills each entry with its own name repeated 1 to 49 times, so data that landed
    // under another entry's name, say "a/c" under "a\c", changes the hash even where the sizes
    // agree.
    EXPECT_EQ(Tree(ours, false), Tree(ref, false)) << archive;
  }
}

// A tar of a few KB holding a 2 GiB file of two pieces of data: the file
// written takes the space of its data, not of its size.
TEST_F(ToolArchivesTest, SparseFilesKeepTheirHoles) {
  // `truncate` makes a file that is all hole, and conv=notrunc keeps dd from cutting it after each
  // write. "abc" lands at 100000 and "xyz" at 2147483645, the last three bytes of 2147483648, so
  // the file ends in data and not in a hole.
  const ProcessResult made = Tool(
      "mkdir -p big && truncate -s 2G big/big && printf abc | dd of=big/big bs=1 seek=100000 conv=notrunc "
      "status=none && printf xyz | dd of=big/big bs=1 seek=2147483645 conv=notrunc status=none && "
      "tar -C big -S -cf big.tar big");
  ASSERT_EQ(made.ExitCode, 0) << made.Out;
  // Proves that tar stored the holes as holes. With a full-size archive the check of the space
  // taken would say nothing about reading sparse entries.
  ASSERT_LT(fs::file_size(Dir->File("big.tar")), 64u * 1024);
  ExtractArchive(Dir->File("big.tar"), atTar, Settings(Dir->File("ours-big"), false), {});
  const std::string file = Dir->File("ours-big/big");
  struct stat st{};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // 2147483648 is one more than a signed 32-bit number can hold, so a size kept in 32 bits shows
  // here.
  EXPECT_EQ(st.st_size, 2147483648);
  // st_blocks counts units of 512 bytes whatever the file system's block size, so the limit of 1
  // MiB means fewer than 2048 of them.
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
  std::FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_TRUE(in);
  char piece[3];
  // The middle piece, 99997 to 99999, is the end of the hole right before "abc": it must read as
  // zeros, and data written a few bytes too early would show there.
  for (const auto& [at, text] : {std::pair<long, const char*>{100000, "abc"}, {99997, "\0\0\0"}, {2147483645, "xyz"}}) {
    ASSERT_EQ(fseeko(in, at, SEEK_SET), 0);
    ASSERT_EQ(std::fread(piece, 1, 3, in), 3u);
    // The length is given because text for the hole is three NUL bytes, which a plain conversion
    // from a C string would read as empty.
    EXPECT_EQ(std::string(piece, 3), std::string(text, 3)) << at;
  }
  std::fclose(in);
}

// Sparse files of seeded random shapes (data at the start or not, holes
// at the end or not, pieces of any length) in each of GNU tar's sparse
// formats: the same bytes as tar gives, and no more space than its files.
const char* const kShapes = R"SH(set -e
mkdir shapes
python3 - <<'EOF'
import os, random
rng = random.Random(145)
for n in range(8):
    size = rng.choice([0, 1, 511, 4096, 1 << 20, 3 << 20])
    with open('shapes/shape%d' % n, 'wb') as f:
        f.truncate(size)
        for _ in range(rng.randrange(0, 4) if size else 0):
            at = rng.randrange(0, size)
            f.seek(at)
            f.write(os.urandom(min(size - at, rng.choice([1, 700, 5000, 70000]))))
EOF
for v in 0.0 0.1 1.0; do tar -C shapes --sparse --format=pax --sparse-version=$v -cf shapes$v.tar .; done
tar -C shapes --sparse --format=oldgnu -cf shapes-oldgnu.tar .
mkdir shapes-ref && tar -xf shapes1.0.tar -C shapes-ref
)SH";

TEST_F(ToolArchivesTest, SparseFilesOfAnyShapeAsTarGivesThem) {
  WriteFile(Dir->Path() / "shapes.sh", kShapes);
  const ProcessResult made = Tool("bash shapes.sh");
  ASSERT_EQ(made.ExitCode, 0) << made.Out;
  // One reference serves all four archives, since each packs the same shapes folder and only the
  // sparse format differs.
  const std::string expected = Tree(Dir->File("shapes-ref"), false);
  for (const char* archive : {"shapes0.0.tar", "shapes0.1.tar", "shapes1.0.tar", "shapes-oldgnu.tar"}) {
    const std::string ours = Dir->File(std::string("ours-") + archive);
    ExtractArchive(Dir->File(archive), atTar, Settings(ours, false), {});
    EXPECT_EQ(Tree(ours, false), expected) << archive;
    // A flat listing is enough, as the shapes lie directly in the archived folder.
    for (const auto& item : fs::directory_iterator(ours)) {
      struct stat mine{}, theirs{};
      ASSERT_EQ(stat(item.path().c_str(), &mine), 0);
      ASSERT_EQ(stat((Dir->Path() / "shapes-ref" / item.path().filename()).c_str(), &theirs), 0);
      // Allows 8 units of 512 bytes, 4096 bytes a file, beyond what tar's copy takes; a hole of
      // any real length written out as zeros goes over that.
      EXPECT_LE(mine.st_blocks, theirs.st_blocks + 8) << archive << " " << item.path().filename();
    }
  }
}

TEST_F(ToolArchivesTest, DamageTheToolsRefuseEndsInAnError) {
  // Each cutN.bz2 is a whole stream and the first N bytes of a second: 1 is a lone 'B', 4 the
  // complete "BZh9" header, 8 stops inside the block's six-byte mark, 12 inside its checksum.
  // Unlike the bytes after garbage.bz2, these begin a real stream, so they count as a cut and not
  // as garbage. The zips hold an empty e.txt whose two records both declare a checksum, method or
  // packed size that does not fit it.
  const struct {
    const char* Archive;
    std::string Tool;
  } cases[] = {
      {"cut1.bz2", "bzip2 -t cut1.bz2"},
      {"cut3.bz2", "bzip2 -t cut3.bz2"},
      {"cut4.bz2", "bzip2 -t cut4.bz2"},
      {"cut8.bz2", "bzip2 -t cut8.bz2"},
      {"cut12.bz2", "bzip2 -t cut12.bz2"},
      {"crc.zip", std::string(kPythonReadsAll) + "crc.zip"},
      {"implode.zip", std::string(kPythonReadsAll) + "implode.zip"},
      {"aes.zip", std::string(kPythonReadsAll) + "aes.zip"},
      // unzip: "ucsize 0 <> csize 1000 for STORED entry".
      {"stored.zip", "unzip -tq stored.zip"},
      {"stored-2g.zip", "unzip -tq stored-2g.zip"},
      {"link.tar", "mkdir -p link-ref && tar -xf link.tar -C link-ref"},
      {"link-data.tar", "mkdir -p link-data-ref && tar -xf link-data.tar -C link-data-ref"},
  };
  for (const auto& c : cases) {
    // Checks the premise first: should an installed tool accept the archive, the case no longer
    // shows what the test claims.
    EXPECT_NE(Tool(c.Tool).ExitCode, 0) << c.Tool;
    // The closure turns the outcome into text, "extracted" or "error " and the message, because
    // the checks below see only what the child hands back.
    const TChildResult result = InChild([&] {
      try {
        const std::string archive = Dir->File(c.Archive);
        ExtractArchive(archive, DetectArchiveFile(archive), Settings(Dir->File(std::string("bad-") + c.Archive), false),
                       {});
        return std::string("extracted");
      } catch (const EArchiveError& e) {
        return "error " + e.Message();
      }
    });
    EXPECT_EQ(result.Code, 0) << c.Archive;
    // Code 0 alone would also fit an extraction that succeeded; the prefix is given only when an
    // EArchiveError was caught.
    EXPECT_TRUE(result.Out.starts_with("error ")) << c.Archive << ": " << result.Out;
  }
}

}  // namespace
}  // namespace quaver::test
