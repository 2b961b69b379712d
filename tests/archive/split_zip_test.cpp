// Split zips with their Zip64 records: the limits of the 32- and 16-bit
// fields lowered, so that small archives hold the sizes, offsets, part
// numbers and counts that large ones do, read back by 7z, unzip and
// Python's zipfile and by the archive layer itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_entry_source.h"
#include "platform/archive/archive_sink.h"
#include "platform/os/process.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Checks every entry of a zip against the files of a directory (a link's
// data is its target) and prints how many central records hold a Zip64
// field, and whether the end records are Zip64.
const char* const kZipfileCheck = R"(
import os, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
z.setpassword(sys.argv[3].encode() if len(sys.argv) > 3 else None)
wide = 0
for info in z.infolist():
    path = os.path.join(sys.argv[2], info.filename)
    want = b'' if info.is_dir() else os.readlink(path).encode() if os.path.islink(path) else open(path, 'rb').read()
    assert z.read(info) == want, info.filename
    assert info.file_size == len(want), info.filename
    at = 0
    while at + 4 <= len(info.extra):
        if int.from_bytes(info.extra[at:at + 2], 'little') == 1: wide += 1
        at += 4 + int.from_bytes(info.extra[at + 2:at + 4], 'little')
tail = open(sys.argv[1], 'rb').read()[-200:]
print(len(z.infolist()), wide, b'PK\x06\x06' in tail)
)";

struct TShell {
  int Code;
  std::string Out;
};

class SplitZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(In("dir"));
    std::string noise(30000, '\0');
    uint32_t seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    Put("stored.bin", noise, true);
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + "\n";
    Put("deflated.txt", text, false);
    Put("empty.txt", "", false);
    for (int i = 0; i < 5; ++i) Put("dir/small" + std::to_string(i) + ".txt", "small " + std::to_string(i), i % 2);
    fs::create_symlink("stored.bin", In("link"));
    WriteFile(Dir.File("check.py"), kZipfileCheck);
  }

  std::string In(const std::string& name) const { return (Dir.Path() / "in" / name).string(); }

  void Put(const std::string& name, const std::string& data, bool store) {
    WriteFile(In(name), data);
    files_[name] = {data, store};
  }

  // The files in the order they go in, the directory and the link last.
  void Write(const std::string& arcName, const TWriteSettings& settings, const TZipLimits& limits) {
    std::unique_ptr<TArchiveSink> sink = OpenSplitZipSink(arcName, arcName, settings, limits);
    for (const auto& [name, file] : files_) {
      TSinkEntry entry;
      entry.Name = name;
      entry.Store = file.second;
      entry.Size = static_cast<int64_t>(file.first.size());
      entry.MTime = 1000000000;
      sink->Begin(entry);
      sink->Write(file.first.data(), file.first.size());
      sink->End();
    }
    TSinkEntry dir;
    dir.Name = "dir";
    dir.IsDir = true;
    sink->Begin(dir);
    sink->End();
    TSinkEntry link;
    link.Name = "link";
    link.Link = "stored.bin";
    sink->Begin(link);
    sink->End();
    sink->Finish();
  }

  // What the archive layer reads back, against the files.
  void ReadBack(const std::string& arcName, const std::string& password) {
    std::unique_ptr<TEntrySource> source = OpenEntrySource(arcName, DetectArchiveFile(arcName), password);
    TArchiveEntry entry;
    size_t seen = 0;
    while (source->Next(entry)) {
      std::string data;
      char buffer[4096];
      for (size_t n; (n = source->Read(buffer, sizeof buffer)) > 0;) data.append(buffer, n);
      ++seen;
      if (entry.Kind == TEntryKind::Dir) continue;
      // Read as a stream, a link is a file holding its target.
      if (entry.Name == "link") {
        EXPECT_EQ(entry.Kind == TEntryKind::Symlink ? entry.LinkTarget : data, "stored.bin");
        continue;
      }
      ASSERT_TRUE(files_.count(entry.Name)) << entry.Name;
      EXPECT_EQ(data, files_[entry.Name].first) << entry.Name;
    }
    EXPECT_EQ(seen, files_.size() + 2);
  }

  TShell Run(const std::string& command) const {
    ProcessOptions options;
    options.CommandLine = command;
    options.Directory = Dir.Path().string();
    options.MergeOutput = true;
    const ProcessResult result = RunProcess(options);
    return {result.ExitCode, result.Out};
  }

  TempDir Dir;
  std::map<std::string, std::pair<std::string, bool>> files_;
};

TEST_F(SplitZipTest, Zip64RecordsWhereFieldsOverflow) {
  const TZipLimits ordinary;
  const TZipLimits lowered{1000, 1};
  const struct {
    const char* Name;
    TZipLimits Limits;
    int64_t PartSize;
    const char* Password;
    const char* Zipfile;  // entries, records with a Zip64 field, Zip64 end records
  } cases[] = {
      {"plain", ordinary, 20000, "", "10 0 False\n"},
      {"wide", lowered, 20000, "", "10 10 True\n"},
      {"secret", lowered, 20000, "secret", "10 10 True\n"},
      {"whole", lowered, 1 << 20, "", "10 10 True\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string arcName = Dir.File(std::string(c.Name) + ".zip");
    TWriteSettings settings;
    settings.PartSize = c.PartSize;
    settings.Password = c.Password;
    Write(arcName, settings, c.Limits);
    const bool split = fs::exists(Dir.File(std::string(c.Name) + ".z02"));
    EXPECT_EQ(split, c.PartSize < (1 << 20));
    ReadBack(arcName, c.Password);
    const std::string pass = *c.Password ? std::string(" -p") + c.Password : "";
    const TShell tested = Run("7z t" + pass + " " + arcName);
    EXPECT_EQ(tested.Code, 0) << tested.Out;
    EXPECT_NE(tested.Out.find("Everything is Ok"), std::string::npos) << tested.Out;
    // unzip and zipfile read no parts: a split zip is joined first.
    std::string whole = arcName;
    if (split) {
      whole = Dir.File(std::string(c.Name) + "-joined.zip");
      const TShell joined = Run("zip -q -s 0 " + arcName + " --out " + whole);
      ASSERT_EQ(joined.Code, 0) << joined.Out;
    }
    const TShell unzipped = Run("unzip -t" + (*c.Password ? std::string(" -P ") + c.Password : "") + " " + whole);
    EXPECT_EQ(unzipped.Code, 0) << unzipped.Out;
    EXPECT_NE(unzipped.Out.find("No errors detected"), std::string::npos) << unzipped.Out;
    const TShell read = Run("/usr/bin/python3 check.py " + whole + " in " + c.Password);
    EXPECT_EQ(read.Code, 0) << read.Out;
    if (!split) EXPECT_EQ(read.Out, c.Zipfile);
  }
}

}  // namespace
}  // namespace quaver::test
