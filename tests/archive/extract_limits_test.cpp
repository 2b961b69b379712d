// Entries that hold more than they declare, and entries that declare more
// than the target has room for: neither is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/archive/archive_error.h"
#include "platform/archive/archive_extract.h"
#include "platform/os/process.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// A zip whose entry declares 1,000 bytes and holds 3,000,000 (the sizes of
// both its headers rewritten), and a tar whose entry declares 2^60 bytes.
const char* const kCraft = R"(
import random, struct, tarfile, zipfile
with zipfile.ZipFile('more.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('more.bin', random.Random(7).randbytes(3000000))
data = bytearray(open('more.zip', 'rb').read())
struct.pack_into('<I', data, 22, 1000)
central = data.find(b'PK\x01\x02')
struct.pack_into('<I', data, central + 24, 1000)
open('more.zip', 'wb').write(data)
info = tarfile.TarInfo('huge.bin')
info.size = 1 << 60
with open('huge.tar', 'wb') as t:
    t.write(info.tobuf(tarfile.GNU_FORMAT) + b'\0' * 4096 + b'\0' * 1024)
)";

class ExtractLimitsTest : public ::testing::Test {
 protected:
  ExtractLimitsTest() {
    ProcessOptions options;
    options.Arguments = {"python3", "-c", kCraft};
    options.Directory = Dir.Path().string();
    options.MergeOutput = true;
    const auto made = RunProcess(options);
    EXPECT_EQ(made.ExitCode, 0) << made.Out;
  }

  // The error extraction raised; the target must stay empty.
  std::string Refusal(const std::string& archive, TArcType type) {
    TExtractSettings settings;
    settings.TargetDir = Dir.File("target");
    std::string message;
    try {
      ExtractArchive(Dir.File(archive), type, settings, {});
    } catch (const EArchiveError& e) {
      message = e.Message();
    }
    EXPECT_TRUE(fs::is_empty(settings.TargetDir)) << archive;
    return message;
  }

  TempDir Dir;
};

TEST_F(ExtractLimitsTest, DataBeyondTheDeclaredSizeIsACorruptArchive) {
  EXPECT_EQ(Refusal("more.zip", atZip),
            "Cannot extract file: The archive is corrupt: the entry holds more data than its declared size of "
            "1000 bytes");
}

TEST_F(ExtractLimitsTest, AnEntryLargerThanTheFreeSpaceIsRefusedBeforeWriting) {
  const std::string message = Refusal("huge.tar", atTar);
  EXPECT_TRUE(message.starts_with("Cannot extract file: Not enough free space on the target: the entry needs "
                                  "1152921504606846976 bytes, "))
      << message;
}

}  // namespace
}  // namespace quaver::test
