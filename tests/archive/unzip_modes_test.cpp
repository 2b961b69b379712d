// Extraction that restores permissions gives every zip entry the mode
// unzip gives it, whatever system made the entry and whatever its
// attributes hold: Unix modes, MS-DOS read-only and folder bits, a Unix
// mode in an MS-DOS entry's high half, Amiga and THEOS bits, ASi Unix and
// VMS extra fields; files and folders, under two umasks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_extract.h"
#include "tests/archive/run_tool.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// One entry for each system, attribute and Unix mode.
const char* const kMake = R"(
import struct, zipfile
hosts = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 30]
asi = struct.pack('<HHIHIHH', 0x756e, 14, 0, 0o100640, 0, 0, 0)
vms = struct.pack('<HHI', 0x000c, 4, 0)
with zipfile.ZipFile('modes.zip', 'w') as z:
    def add(name, host, attributes, extra=b''):
        info = zipfile.ZipInfo(name)
        info.create_system, info.external_attr, info.extra = host, attributes, extra
        z.writestr(info, b'' if name.endswith('/') else b'x')
    for host in hosts:
        for dos in (0, 0x20, 0x01, 0x21):
            for mode in (0, 0o100600, 0o100644, 0o100755, 0o100444, 0o104755, 0o600):
                add('f-%d-%x-%o' % (host, dos, mode), host, mode << 16 | dos)
        for dos in (0x10, 0x11, 0):
            for mode in (0, 0o40755, 0o40555, 0o40700):
                add('d-%d-%x-%o/' % (host, dos, mode), host, mode << 16 | dos)
        add('asi-%d' % host, host, 0, asi)
        add('vms-%d' % host, host, 1, vms)
)";

// Each name under dir with its permission bits, sorted.
std::string Modes(const fs::path& dir) {
  std::vector<std::string> lines;
  for (const auto& item : fs::directory_iterator(dir)) lines.push_back(item.path().filename().string() + " " +
                                                                       std::to_string(FileMode(item.path())));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(UnzipModesTest, ModesAsUnzipGivesThem) {
  TempDir dir;
  WriteFile(dir.File("make.py"), kMake);
  const ProcessResult made = RunTool(dir.Path().string(), "python3 make.py");
  ASSERT_EQ(made.ExitCode, 0) << made.Out;
  for (const mode_t mask : {022, 027}) {
    const std::string umaskText = mask == 022 ? "022" : "027";
    const std::string ref = dir.File("ref" + umaskText), ours = dir.File("ours" + umaskText);
    const ProcessResult unzip = RunTool(dir.Path().string(), "umask " + umaskText + " && unzip -q modes.zip -d " + ref);
    ASSERT_EQ(unzip.ExitCode, 0) << unzip.Out;
    TExtractSettings settings;
    settings.TargetDir = ours;
    settings.UseStoredDirs = true;
    settings.RestoreFileAttr = true;
    const mode_t previous = umask(mask);
    ExtractArchive(dir.File("modes.zip"), atZip, settings, {});
    umask(previous);
    const std::string expected = Modes(ref);
    EXPECT_EQ(Modes(ours), expected) << "umask " << umaskText;
    // An MS-DOS entry's Unix mode that agrees with its attributes stands,
    // a read-only folder is r-x for all, less the umask.
    EXPECT_NE(expected.find("f-0-20-100600 384\n"), std::string::npos);
    EXPECT_NE(expected.find(mask == 022 ? "d-0-11-0 365\n" : "d-0-11-0 360\n"), std::string::npos);
  }
  RunTool(dir.Path().string(), "chmod -R u+rwx .");
}

}  // namespace
}  // namespace quaver::test
