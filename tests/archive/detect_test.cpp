// Archives recognised by their signatures, from the standard tools' output
// and from the first bytes of the formats no tool here writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_extract.h"
#include "platform/os/process.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// The explicit size keeps NUL bytes inside a signature, where a string built from the pointer
// alone would stop at the first one: "MZ\x90\x00" with size 4 stays four bytes. The size has to
// match the literal, as nothing here checks it.
std::string Bytes(const char* text, size_t size) { return std::string(text, size); }

// An end record of a zip whose directory lies on disk 2.
std::string LastSplitPart() {
  // After the four signature bytes come little-endian 16-bit fields: this disk 2, the directory's
  // first disk 0, one entry on this disk and one in total.
  std::string end = Bytes("PK\x05\x06\x02\x00\x00\x00\x01\x00\x01\x00", 12);
  // The ten zero bytes stand for the directory's size (4), its offset (4) and the comment length
  // (2), which brings the end record to its full 12 + 10 = 22 bytes. The text in front keeps the
  // record from being at offset 0.
  return "continued data" + end + std::string(10, '\0');
}

// Each row pairs leading bytes with a file name, because the name can settle what the bytes leave
// open: the same -lh5- header gives atLha for a.lha and atLzh for a.LZH. The filler after a
// signature gives the detector more than the bare magic to read.
TEST(DetectTest, SignaturesGiveTheTypes) {
  const struct {
    std::string Bytes;
    const char* Name;
    const char* Type;
  } cases[] = {
      {Bytes("PK\x05\x06", 4) + std::string(18, '\0'), "empty.zip", "atZip"},
      {Bytes("PK\x07\x08PK\x03\x04", 8) + std::string(40, 'x'), "part.z01", "atZipDS"},
      {"PK00" + Bytes("PK\x03\x04", 4) + std::string(40, 'x'), "one.zip", "atZipDS"},
      {LastSplitPart(), "part.zip", "atZipMV"},
      {Bytes("MZ\x90\x00", 4) + std::string(100, '\0') + Bytes("PK\x05\x06", 4) + std::string(18, '\0'), "sfx.exe",
       "atZipExe"},
      {Bytes("MZ\x90\x00", 4) + std::string(100, '\0') + Bytes("Rar!\x1a\x07\x00", 7) + std::string(30, '\0'), "s.exe",
       "atRarExe"},
      {Bytes("Rar!\x1a\x07\x00", 7) + std::string(30, '\0'), "a.rar", "atRar"},
      {Bytes("MSCF\0\0\0\0", 8) + std::string(40, '\0'), "a.cab", "atCab"},
      {Bytes("\x20\x00-lh5-", 7) + std::string(40, '\0'), "a.lha", "atLha"},
      {Bytes("\x20\x00-lh5-", 7) + std::string(40, '\0'), "a.LZH", "atLzh"},
      {Bytes("\x60\xea\x29\x00\x1e\x07\x01\x00\x10\x00\x02", 11) + std::string(40, '\0'), "a.arj", "atArj"},
      {Bytes("\x00\x00\x00\x00\x00\x00\x00**ACE**", 14) + std::string(40, '\0'), "a.ace", "atAce"},
      {Bytes("\x1a\x08NAME.TXT\x00", 11) + std::string(40, '\0'), "a.arc", "atArc"},
      {Bytes("\x1a\x0aNAME.TXT\x00", 11) + std::string(40, '\0'), "a.pak", "atPak"},
      {Bytes("ZOO 2.10 Archive.\x1a\x00\x00\xdc\xa7\xc4\xfd", 24) + std::string(40, '\0'), "a.zoo", "atZoo"},
      {Bytes("BH\x05\x07", 4) + std::string(40, '\0'), "a.bh", "atBh"},
      {Bytes("HA\x01\x00\x21", 5) + std::string(40, '\x01'), "a.ha", "atHA"},
      {Bytes("SZDD\x88\xf0\x27\x33", 8) + std::string(20, '\0'), "a.tx_", "atMsGZ"},
      {"From: x\nbegin 644 a.txt\n&86QP:&$*\n`\nend\n", "a.uue", "atUUE"},
      {"begin-base64 644 a.txt\nYWxwaGEK\n====\n", "a.b64", "atB64"},
      {"plain text, nothing else", "a.txt", "atUnknown"},
      {"", "empty", "atUnknown"},
  };
  // EXPECT_STREQ compares the characters of the two type names, not their addresses.
  for (const auto& c : cases) EXPECT_STREQ(ArcTypeName(DetectArchiveBytes(c.Bytes, c.Name)), c.Type) << c.Name;
}

TEST(DetectTest, ToolArchivesOnDisk) {
  TempDir dir;
  ProcessOptions options;
  options.Directory = dir.Path().string();
  // With the tools' errors merged into the output, the assertion on the exit code can print what
  // went wrong.
  options.MergeOutput = true;
  // The steps are joined by && so that a failure in one of them reaches the exit code. The jar
  // gets its manifest as the first entry. For sfx a zip is appended to a program, and zip -A then
  // adjusts the stored offsets for the bytes now in front.
  options.CommandLine =
      "mkdir -p META-INF && echo 'Manifest-Version: 1.0' > META-INF/MANIFEST.MF && echo alpha > a.txt"
      " && zip -q a.zip a.txt && zip -q a.jar META-INF/MANIFEST.MF a.txt && tar -cf a.tar a.txt"
      " && gzip -c a.txt > a.txt.gz && tar -czf a.tgz a.txt && bzip2 -c a.txt > a.txt.bz2 && tar -cjf a.tbz a.txt"
      " && cat /bin/true a.zip > sfx && zip -qA sfx";
  const ProcessResult made = RunProcess(options);
  // Fatal, since the checks below need these files.
  ASSERT_EQ(made.ExitCode, 0) << made.Out;
  const struct {
    const char* Name;
    const char* Type;
  } cases[] = {
      {"a.zip", "atZip"},        {"a.jar", "atJar"},         {"a.tar", "atTar"},         {"a.txt.gz", "atGZip"},
      {"a.tgz", "atTarGZip"},    {"a.txt.bz2", "atBz2"},     {"a.tbz", "atTarBZip"},     {"sfx", "atZipExe"},
      {"missing", "atFileOpenErr"}, {"META-INF", "atFileOpenErr"},
  };
  // A folder is expected to give the same atFileOpenErr as a path that does not exist, so META-INF
  // stands beside "missing".
  for (const auto& c : cases)
    EXPECT_STREQ(ArcTypeName(DetectArchiveFile((dir.Path() / c.Name).string())), c.Type) << c.Name;
  // The self-extracting zip and the encoded files unpack too.
  WriteFile(dir.Path() / "a.uue", "begin 644 u.txt\n&86QP:&$*\n`\nend\n");
  WriteFile(dir.Path() / "a.b64", "begin-base64 644 b.txt\nYWxwaGEK\n====\n");
  TExtractSettings settings;
  settings.TargetDir = (dir.Path() / "out").string();
  // The three archives unpack into one folder, so their entries need different names. Each holds a
  // single file, and the call is expected to return 1 for each.
  for (const char* name : {"sfx", "a.uue", "a.b64"}) {
    const std::string path = (dir.Path() / name).string();
    EXPECT_EQ(ExtractArchive(path, DetectArchiveFile(path), settings, {}), 1) << name;
  }
  // u.txt and b.txt are the names on the begin lines, not ones derived from a.uue and a.b64.
  for (const char* name : {"a.txt", "u.txt", "b.txt"}) EXPECT_EQ(ReadFile(dir.Path() / "out" / name), "alpha\n") << name;
}

}  // namespace
}  // namespace quaver::test
