// Archives whose end records or headers declare more than the file holds:
// every reader refuses them with a clear error, in bounded memory, before
// a declared number sizes an allocation. Each case runs in a child process
// that may not take more than kLimit at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_error.h"
#include "platform/archive/archive_extract.h"
#include "platform/archive/archive_write.h"
#include "platform/os/process.h"
#include "tests/archive/bounded_child.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// A zip of one stored entry written by Python, then its end records
// rewritten: 32-bit and Zip64 records whose sizes, offsets and counts
// reach past the file, and a split zip whose last part declares 4 GiB.
const char* const kCraft = R"(
import io, struct, tarfile, zipfile
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w') as z:
    z.writestr('a.txt', b'alpha\n')
whole = buf.getvalue()
at = whole.rfind(b'PK\x05\x06')
size, offset = struct.unpack('<2L', whole[at + 12:at + 20])
body = whole[:at]
def end32(entries, size, offset, disk=0):
    return struct.pack('<4s4H2LH', b'PK\x05\x06', disk, 0, entries, entries, size, offset, 0)
def zip64(entries, size, offset, record_at=None):
    record = struct.pack('<4sQ2H2L4Q', b'PK\x06\x06', 44, 45, 45, 0, 0, entries, entries, size, offset)
    locator = struct.pack('<4sLQL', b'PK\x06\x07', 0, len(body) if record_at is None else record_at, 1)
    return body + record + locator + end32(0xffff, 0xffffffff, 0xffffffff)
cases = {
    'whole.zip': whole,
    'z64-size.zip': zip64(1, 3 << 30, offset),
    'z64-size-max.zip': zip64(1, 2**64 - 1, offset),
    'z64-offset-wraps.zip': zip64(1, size, 2**64 - 16),
    'z64-count.zip': zip64(2**40, size, offset),
    'z64-record-beyond.zip': zip64(1, size, offset, 2**62),
    'z32-size.zip': body + end32(1, 0xffffff00, offset),
    'z32-offset.zip': body + end32(1, size, 0xfffffff0),
    'z32-count.zip': body + end32(0xfffe, size, offset),
    'z32-one-past.zip': body + end32(1, size + 1, offset),
    'split.zip': end32(1, 0xffffff00, 0, disk=1),
}
for name, data in cases.items():
    open(name, 'wb').write(data)
open('split.z01', 'wb').write(body)
with zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('big.bin', b'alpha\n')
data = bytearray(open('big.zip', 'rb').read())
struct.pack_into('<L', data, 22, 0xffffff00)
struct.pack_into('<L', data, data.find(b'PK\x01\x02') + 24, 0xffffff00)
open('big.zip', 'wb').write(data)
info = tarfile.TarInfo('huge.bin')
info.size = 1 << 60
with open('huge.tar', 'wb') as t:
    t.write(info.tobuf(tarfile.GNU_FORMAT) + b'x' * 4096 + b'\0' * 1024)
)";

const char* const kBeyond = "The zip's end record places its central directory beyond the file";
const char* const kCount = "The zip's end record declares more entries than its central directory holds";

class DeclaredSizesTest : public ::testing::Test {
 protected:
  DeclaredSizesTest() {
    for (const auto& entry : fs::directory_iterator(Crafted->Path())) fs::copy(entry.path(), Dir.Path());
    WriteFile(Dir.File("new.txt"), "new\n");
  }

  // The archives are made once for the suite.
  static void SetUpTestSuite() {
    Crafted = new TempDir();
    ProcessOptions options;
    options.Arguments = {"python3", "-c", kCraft};
    options.Directory = Crafted->Path().string();
    options.MergeOutput = true;
    options.TimeoutMs = 60000;
    const auto made = RunProcess(options);
    ASSERT_EQ(made.ExitCode, 0) << made.Out;
  }
  static void TearDownTestSuite() {
    delete Crafted;
    Crafted = nullptr;
  }

  // The error extraction raised, or what it wrote.
  std::string Extract(const std::string& archive) {
    TExtractSettings settings;
    settings.TargetDir = Dir.File("target-" + archive);
    const std::string& target = settings.TargetDir;
    try {
      const int32_t count = ExtractArchive(Dir.File(archive), DetectArchiveFile(Dir.File(archive)), settings, {});
      return "extracted " + std::to_string(count);
    } catch (const EArchiveError& e) {
      std::error_code ignored;
      return e.Message() + (fs::is_empty(target, ignored) || !fs::exists(target) ? "" : " [target written]");
    }
  }

  // The error an update of the archive raised, and whether it was rewritten.
  std::string Update(const std::string& archive, TWriteSettings settings) {
    const std::string before = ReadFile(Dir.File(archive));
    settings.KeepExisting = true;
    std::string message = "updated";
    try {
      WriteArchive(Dir.File(archive), {{Dir.File("new.txt"), "new.txt"}}, settings, {});
    } catch (const EArchiveError& e) {
      message = e.Message();
    }
    return ReadFile(Dir.File(archive)) == before ? message : message + " (rewritten)";
  }

  static TempDir* Crafted;
  TempDir Dir;
};

TempDir* DeclaredSizesTest::Crafted = nullptr;

TEST_F(DeclaredSizesTest, EndRecordsBeyondTheFileAreRefusedInBoundedMemory) {
  const std::string cannotRead = "Archive cannot be read: ";
  const std::string existing = "Existing archive cannot be read: ";
  const struct {
    const char* Archive;
    const char* Why;
  } cases[] = {
      {"z64-size.zip", kBeyond},         {"z64-size-max.zip", kBeyond}, {"z64-offset-wraps.zip", kBeyond},
      {"z64-count.zip", kCount},         {"z64-record-beyond.zip", kBeyond}, {"z32-size.zip", kBeyond},
      {"z32-offset.zip", kBeyond},       {"z32-count.zip", kCount},     {"z32-one-past.zip", kBeyond},
  };
  for (const auto& c : cases) {
    const TChildResult result = InChild([&] {
      TWriteSettings split;
      split.PartSize = 1 << 20;
      TWriteSettings drop;
      drop.DropOnly = true;
      drop.DropExisting = {"a.txt"};
      return Extract(c.Archive) + "\n" + Update(c.Archive, {}) + "\n" + Update(c.Archive, split) + "\n" +
             Update(c.Archive, drop);
    });
    EXPECT_EQ(result.Code, 0) << c.Archive << " took more than " << kLimit << " bytes at once";
    EXPECT_EQ(result.Out, cannotRead + c.Why + "\n" + existing + c.Why + "\n" + existing + c.Why + "\n" + existing +
                              c.Why)
        << c.Archive;
  }
  // The zip they were made from reads and updates as ever.
  const TChildResult whole = InChild([&] { return Extract("whole.zip") + " " + Update("whole.zip", {}); });
  EXPECT_EQ(whole.Code, 0);
  EXPECT_EQ(whole.Out, "extracted 1 updated (rewritten)");
}

TEST_F(DeclaredSizesTest, SplitZipsAndTarSizesAreRefusedInBoundedMemory) {
  const TChildResult split = InChild([&] { return Extract("split.zip"); });
  EXPECT_EQ(split.Code, 0);
  EXPECT_EQ(split.Out, std::string("Archive cannot be read: ") + kBeyond);
  // A tar entry declaring 2^60 bytes is refused before anything is written,
  // and an update stops where the data ends; a zip entry declaring 4 GiB
  // goes into no tar header that would pad it out to that size.
  const TChildResult tar = InChild([&] {
    TWriteSettings settings;
    settings.Format = TArchiveFormat::Tar;
    const std::string huge = Extract("huge.tar").substr(0, 74) + "\n" + Update("huge.tar", settings) + "\n";
    const uint64_t before = Written();
    const std::string big = Update("big.zip", settings);
    return huge + big + (Written() - before < kLimit / 2 ? "" : " (padded out)");
  });
  EXPECT_EQ(tar.Code, 0);
  EXPECT_EQ(tar.Out, "Cannot extract file: Not enough free space on the target: the entry needs \n"
                     "Existing archive cannot be read: Truncated input file (needed 1152921504606846976 bytes, only "
                     "5120 available)\n"
                     "Existing archive cannot be read: ZIP uncompressed data is wrong size (read 6, expected "
                     "4294967040)\n");
}

}  // namespace
}  // namespace quaver::test
