// Files rewritten whole in a folder that takes no new file (read-only, the
// file in it still writable) by a process whose files hold at most 2048
// bytes, less than the new text: each save fails with its error and leaves
// the file exactly as it was.
#include "platform/rtl/whole_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <functional>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/mem_ini_file.h"
#include "platform/rtl/string_list.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_child.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// What a save raised, or "saved".
std::string Outcome(const std::function<void()>& save) {
  // Turns the error into text, so that the result can be handed back from the child as a plain
  // string.
  try {
    save();
    return "saved";
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
}

TEST(WholeFileTest, AFolderThatTakesNoNewFileKeepsTheFile) {
  TempDir dir;
  // The source file lies beside the folder, not in it, so it does not disturb the count of entries
  // at the end.
  const std::string folder = dir.File("settings"), file = folder + "/app.ini", source = dir.File("source.ini");
  std::string sections;
  for (int s = 1; s <= 30; ++s)
    sections += "[Section" + std::to_string(s) + "]\r\nName=" + std::string(64, static_cast<char>('a' + s % 26)) + "\r\n\r\n";
  // The thirty sections come to 2571 bytes; at 2048 or less the size limit would not stop a
  // rewrite.
  ASSERT_GT(sections.size(), 2048u);
  fs::create_directory(folder);
  // Taken from the system, so the expected messages match its wording.
  const std::string denied = std::strerror(EACCES);
  const struct {
    const char* Saver;
    std::function<void()> Save;
    std::string Outcome;
  } cases[] = {
      {"memory INI file",
       [&] {
         TMemIniFile ini(file);
         ini.WriteString("Section31", "Name", "value 31");
         ini.UpdateFile();
       },
       "EFCreateError: Cannot create file \"" + file + "\". " + denied},
      {"INI file", [&] { TIniFile(file).WriteString("Section31", "Name", "value 31"); },
       "EFCreateError: Unable to write to " + file},
      {"string list for a secret",
       [&] {
         TStringList lines;
         lines.SetText(sections + "[Section31]\r\n");
         lines.SaveToFile(file, 0600);
       },
       "EFCreateError: Cannot create file \"" + file + "\". " + denied},
      {"copy",
       [&] {
         // Copying reports failure in its result and does not throw. The "written: " prefix would
         // show up if the target had been created, so the expected text also requires that it was
         // not.
         const TWholeFileResult copied = CopyFileWhole(source, file);
         if (copied.Error)
           throw EFCreateError(std::string(copied.Created ? "written: " : "") + std::strerror(copied.Error));
       },
       "EFCreateError: " + denied},
  };
  for (const auto& c : cases) {
    WriteFile(file, sections);
    // One section header longer than the target, so a copy that went through would change the
    // file.
    WriteFile(source, sections + "[Section31]\r\n");
    GiveToUnprivilegedUser(dir.Path());
    // Without write permission on the folder, no entry can be added to it. The child must be
    // unprivileged because root is not held back by these bits.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string outcome = InUnprivilegedChild([&] {
      TFileSizeLimit limit(2048);
      return Outcome(c.Save);
    });
    // Gives write access back before the next case rewrites the file.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(outcome, c.Outcome) << c.Saver;
    EXPECT_EQ(ReadFile(file), sections) << c.Saver;
    // A second entry would be a temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << c.Saver;
  }
}

}  // namespace
}  // namespace quaver::test
