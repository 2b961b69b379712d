// Entry names are their bytes on every path: two names that differ only in
// Unicode normalisation ('e' with U+0301 and U+00E9) are two entries, in
// zips this layer makes and in pax tars, as unzip, GNU tar and Python keep
// them: extracted as two files with their own contents, listed once each,
// and kept as they are stored when an update adds to the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_extract.h"
#include "platform/archive/archive_write.h"
#include "tests/archive/run_tool.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

const std::string kDecomposed = "e\xCC\x81.txt";
const std::string kComposed = "\xC3\xA9.txt";

// Each file under dir with its content, sorted by their bytes.
std::string Files(const fs::path& dir) {
  std::vector<std::string> lines;
  for (const auto& item : fs::recursive_directory_iterator(dir))
    if (item.is_regular_file()) lines.push_back(fs::relative(item.path(), dir).string() + "=" + ReadFile(item.path()));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

class ByteNamesTest : public ::testing::Test {
 protected:
  ByteNamesTest() {
    fs::create_directories(Dir.File("in"));
    WriteFile(Dir.File("in/" + kDecomposed), "decomposed\n");
    WriteFile(Dir.File("in/" + kComposed), "composed\n");
    WriteFile(Dir.File("new.txt"), "new\n");
    // The zip is this layer's own; the pax tar GNU tar's.
    TWriteSettings zip;
    WriteArchive(Dir.File("two.zip"),
                 {{Dir.File("in/" + kDecomposed), kDecomposed}, {Dir.File("in/" + kComposed), kComposed}}, zip, {});
    const ProcessResult tar = RunTool(Dir.File("in"), "tar --format=pax -cf ../two.tar \"$(printf 'e\\314\\201.txt')\" \"$(printf '\\303\\251.txt')\"");
    EXPECT_EQ(tar.ExitCode, 0) << tar.Out;
  }

  ProcessResult Tool(const std::string& command) const { return RunTool(Dir.Path().string(), command); }

  TempDir Dir;
};

const struct {
  const char* Archive;
  const char* Reference;  // extracts into "ref"
  const char* Listing;    // the names, one a line
} kTools[] = {
    {"two.zip", "unzip -q two.zip -d ref", "zipinfo -1 two.zip"},
    {"two.tar", "tar -xf two.tar -C ref", "tar -tf two.tar"},
};

// Two files with their own contents, each name begun once, as the tool.
TEST_F(ByteNamesTest, ExtractedAsTwoFiles) {
  for (const auto& c : kTools) {
    fs::remove_all(Dir.File("ref"));
    fs::create_directories(Dir.File("ref"));
    const ProcessResult tool = Tool(c.Reference);
    ASSERT_EQ(tool.ExitCode, 0) << tool.Out;
    ASSERT_EQ(Files(Dir.File("ref")), kDecomposed + "=decomposed\n\n" + kComposed + "=composed\n\n") << c.Archive;
    TExtractSettings settings;
    settings.TargetDir = Dir.File(std::string("ours-") + c.Archive);
    std::vector<std::string> begun;
    TArchiveEvents events;
    events.OnBegin = [&](const std::string& name, int32_t) { begun.push_back(name); };
    EXPECT_EQ(ExtractArchive(Dir.File(c.Archive), DetectArchiveFile(Dir.File(c.Archive)), settings, events), 2);
    EXPECT_EQ(Files(settings.TargetDir), Files(Dir.File("ref"))) << c.Archive;
    std::sort(begun.begin(), begun.end());
    EXPECT_EQ(begun, (std::vector<std::string>{kDecomposed, kComposed})) << c.Archive;
  }
}

// A listing names each entry once; an update adding a file keeps both names
// with their bytes and contents, as the tool lists and extracts them.
TEST_F(ByteNamesTest, ListedOnceAndKeptByAnUpdate) {
  for (const auto& c : kTools) {
    const std::string archive = Dir.File(c.Archive);
    TWriteSettings settings;
    settings.Format = std::string(c.Archive).ends_with(".tar") ? TArchiveFormat::Tar : TArchiveFormat::Zip;
    settings.ReadOnly = true;
    std::vector<std::string> listed;
    TArchiveEvents events;
    events.OnRead = [&](const std::string& name) { listed.push_back(name); };
    WriteArchive(archive, {}, settings, events);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{kDecomposed, kComposed})) << c.Archive;
    settings.ReadOnly = false;
    settings.KeepExisting = true;
    WriteArchive(archive, {{Dir.File("new.txt"), "new.txt"}}, settings, {});
    const ProcessResult listing = Tool(c.Listing);
    ASSERT_EQ(listing.ExitCode, 0) << listing.Out;
    EXPECT_EQ(listing.Out, kDecomposed + "\n" + kComposed + "\nnew.txt\n") << c.Archive;
    fs::remove_all(Dir.File("ref"));
    fs::create_directories(Dir.File("ref"));
    const ProcessResult tool = Tool(c.Reference);
    ASSERT_EQ(tool.ExitCode, 0) << tool.Out;
    EXPECT_EQ(Files(Dir.File("ref")), kDecomposed + "=decomposed\n\nnew.txt=new\n\n" + kComposed + "=composed\n\n")
        << c.Archive;
  }
}

}  // namespace
}  // namespace quaver::test
