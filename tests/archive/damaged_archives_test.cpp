// Archives whose headers, checksums, sizes or records are damaged or
// disagree with each other: extraction ends with an error, never with
// success and fewer or other files, in bounded memory; the standard tools
// refuse them too. A gzip of several members gives what gzip -dc gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

const char* const kCraft = R"(
import bz2, gzip, io, struct, tarfile, zipfile
def member(data, name=''):
    buf = io.BytesIO()
    with gzip.GzipFile(filename=name, mode='wb', fileobj=buf, mtime=0) as g:
        g.write(data)
    return buf.getvalue()
open('joined.gz', 'wb').write(member(b'first\n') + member(b'second\n'))
open('empty-first.gz', 'wb').write(member(b'', 'e.txt') + member(b'two\n'))
open('named.gz', 'wb').write(member(b'one\n', 'a.txt') + member(b'two\n') + member(b'three\n', 'b.txt'))
def tar(entries, form=tarfile.USTAR_FORMAT):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode='w', format=form) as t:
        for name, data, kind, pax in entries:
            info = tarfile.TarInfo(name)
            info.type, info.size, info.pax_headers = kind, len(data), pax
            t.addfile(info, io.BytesIO(data))
    return bytearray(buf.getvalue())
def files(*names): return [(n, n.encode() * 10, tarfile.REGTYPE, {}) for n in names]
checksum = tar(files('a.txt', 'b.txt', 'c.txt'))
checksum[1024 + 148:1024 + 154] = b'000001'
open('checksum.tar', 'wb').write(checksum)
open('cut.tar', 'wb').write(tar([('a.txt', b'a' * 1000, tarfile.REGTYPE, {})])[:512])
open('pax.tar', 'wb').write(tar([('big.txt', b'big', tarfile.REGTYPE, {'size': '5000000000'})] + files('c.txt'),
                                tarfile.PAX_FORMAT))
open('folder.tar', 'wb').write(tar([('d', b'x' * 512, tarfile.DIRTYPE, {})] + files('c.txt')))
whole = bz2.compress(b'hello\n')
for n in range(1, 14):
    open('cut%d.bz2' % n, 'wb').write(whole[:n])
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w') as z:
    z.writestr('a.txt', b'alpha\n')
    z.writestr('b.txt', b'bravo\n')
body = buf.getvalue()
end = body.rfind(b'PK\x05\x06')
size, offset = struct.unpack('<2L', body[end + 12:end + 20])
records = body[offset:offset + size]
second = records.find(b'PK\x01\x02', 4)
def central(recs):
    joined = b''.join(recs)
    return body[:offset] + joined + struct.pack('<4s4H2LH', b'PK\x05\x06', 0, 0, len(recs), len(recs), len(joined),
                                                offset, 0)
a, b = records[:second], records[second:]
open('shared.zip', 'wb').write(central([a, b, a.replace(b'a.txt', b'c.txt')]))
open('renamed.zip', 'wb').write(central([a, b.replace(b'b.txt', b'd.txt')]))
)";

class DamagedArchivesTest : public ::testing::Test {
 protected:
  // The archives are made once for the suite.
  static void SetUpTestSuite() {
    Dir = new TempDir();
    ProcessOptions options;
    options.Arguments = {"python3", "-c", kCraft};
    options.Directory = Dir->Path().string();
    options.MergeOutput = true;
    options.TimeoutMs = 60000;
    const auto made = RunProcess(options);
    ASSERT_EQ(made.ExitCode, 0) << made.Out;
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }

  // The error extraction raised, or the count and the files it wrote, in
  // the order of their names.
  std::string Extract(const std::string& archive) {
    TExtractSettings settings;
    settings.TargetDir = Dir->File("target-" + archive);
    try {
      const int32_t count = ExtractArchive(Dir->File(archive), DetectArchiveFile(Dir->File(archive)), settings, {});
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(settings.TargetDir)) names.push_back(entry.path().filename());
      std::sort(names.begin(), names.end());
      std::string out = "extracted " + std::to_string(count);
      for (const std::string& name : names) out += " " + name + "=" + ReadFile(settings.TargetDir + "/" + name);
      return out;
    } catch (const EArchiveError& e) {
      return "error " + e.Message();
    }
  }

  ProcessResult Tool(const std::string& command) { return RunTool(Dir->Path().string(), command); }

  static TempDir* Dir;
};

TempDir* DamagedArchivesTest::Dir = nullptr;

TEST_F(DamagedArchivesTest, GzipMembersJoinAsGzipJoinsThem) {
  const struct {
    const char* Archive;
    const char* Expected;
    const char* Joined;  // the files' bytes in order
  } cases[] = {
      {"joined.gz", "extracted 1 joined=first\nsecond\n", "first\nsecond\n"},
      // Every member goes on with the file the first names, as gzip -d
      // joins them; a nameless member after a named empty one too.
      {"named.gz", "extracted 1 a.txt=one\ntwo\nthree\n", "one\ntwo\nthree\n"},
      {"empty-first.gz", "extracted 1 e.txt=two\n", "two\n"},
  };
  for (const auto& c : cases) {
    const TChildResult result = InChild([&] { return Extract(c.Archive); });
    EXPECT_EQ(result.Code, 0) << c.Archive;
    EXPECT_EQ(result.Out, c.Expected) << c.Archive;
    EXPECT_EQ(Tool(std::string("gzip -dc ") + c.Archive).Out, c.Joined) << c.Archive;
  }
}

TEST_F(DamagedArchivesTest, DamagedOrSelfContradictingArchivesEndInAnError) {
  std::vector<std::pair<std::string, std::string>> cases = {
      // GNU tar: "Skipping to next header", "Unexpected EOF in archive".
      {"checksum.tar", "tar -tf checksum.tar"},
      {"cut.tar", "tar -xOf cut.tar"},
      {"pax.tar", "tar -xOf pax.tar"},
      {"folder.tar", "tar -tf folder.tar"},
      // unzip: "overlapped components", and a warning of the names that
      // differ (Python refuses them).
      {"shared.zip", "unzip -tq shared.zip"},
      {"renamed.zip", "unzip -tq renamed.zip"},
  };
  for (int n = 1; n < 14; ++n) {
    const std::string name = "cut" + std::to_string(n) + ".bz2";
    cases.emplace_back(name, "bzip2 -t " + name);
  }
  for (const auto& [archive, tool] : cases) {
    const std::string& name = archive;
    const TChildResult result = InChild([&] { return Extract(name); });
    EXPECT_EQ(result.Code, 0) << archive;
    EXPECT_TRUE(result.Out.starts_with("error ")) << archive << ": " << result.Out;
    EXPECT_NE(Tool(tool).ExitCode, 0) << tool;
  }
}

}  // namespace
}  // namespace quaver::test
