/*
 * Checks reading and writing of ini files through TIniFile, mostly against the exact bytes on
 * disk. A test usually puts raw content in a temporary file, calls the shared object and then
 * compares values or the whole file. The cases fix how sections and keys are matched, what a write
 * leaves untouched, and which failures raise instead of damaging the file.
 */
#include "platform/rtl/ini_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  std::string Content() const { return test::ReadFile(path_); }
  void SetContent(const std::string& bytes) { test::WriteFile(path_, bytes); }
  std::vector<std::string> Items(const TStringList& list) { return {list.begin(), list.end()}; }

  // Declaration order matters: path_ is built from dir_ and ini_ from path_. The object exists
  // before a test writes content, so it must not settle on an empty file at construction.
  test::TempDir dir_;
  std::string path_ = dir_.File("settings.ini");
  TIniFile ini_{path_};
};

TEST_F(IniFileTest, AMissingFileReadsAsEmpty) {
  EXPECT_EQ(ini_.ReadString("Main", "Key", "dflt"), "dflt");
  EXPECT_EQ(ini_.ReadInteger("Main", "Key", 7), 7);
  EXPECT_FALSE(ini_.SectionExists("Main"));
  TStringList sections;
  // A leftover entry shows that ReadSections clears the list even when there is nothing to read.
  sections.Add("stale");
  ini_.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
  // Removing from a missing file must not create it, which the last check confirms.
  ini_.EraseSection("Main");
  ini_.DeleteKey("Main", "Key");
  EXPECT_FALSE(std::filesystem::exists(path_));
}

// Names match without regard to case, and the first match wins for both sections and keys, so Late
// under the second MAIN stays hidden. A line splits at its first equals sign, giving Path the
// value a=b. Blanks around names and values are trimmed, and one matching pair of quotes is
// removed, which is how Quoted keeps its inner blanks. A lone quote stays.
TEST_F(IniFileTest, ReadingFollowsTheFileRules) {
  SetContent(
      "orphan=before any section\n"
      "[Main]\n"
      "; comment=not a key\n"
      "  Name =  padded value  \n"
      "Quoted=\"  kept inside  \"\n"
      "Single='x'\n"
      "Half=\"open\n"
      "Empty=\n"
      "no equals sign\n"
      "Path=a=b\n"
      "name=second occurrence\n"
      "[ Other ]\n"
      "Count=42\n"
      "[MAIN]\n"
      "Late=hidden by the first section\n");
  struct Case {
    const char* section;
    const char* ident;
    const char* value;
  } cases[] = {
      {"main", "NAME", "padded value"}, {"Main", "Quoted", "  kept inside  "},
      {"Main", "Single", "x"},          {"Main", "Half", "\"open"},
      {"Main", "Empty", ""},            {"Main", "Path", "a=b"},
      {"Main", "comment", "<none>"},    {"Main", "orphan", "<none>"},
      {"Other", "count", "42"},         {"Main", "Late", "<none>"},
      {"Main", "Count", "<none>"},      {"Nothing", "Name", "<none>"},
  };
  // The default is a text that no line holds, so an absent key can be told from one with an empty
  // value.
  for (const Case& c : cases) {
    EXPECT_EQ(ini_.ReadString(c.section, c.ident, "<none>"), c.value) << c.section << "/" << c.ident;
  }
  TStringList list;
  ini_.ReadSection("MAIN", list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Name", "Quoted", "Single", "Half", "Empty", "Path"}));
  ini_.ReadSections(list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Main", "Other"}));
  ini_.ReadSectionValues("other", list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Count=42"}));
  EXPECT_TRUE(ini_.ValueExists("main", "empty"));
  EXPECT_FALSE(ini_.ValueExists("main", "late"));
}

TEST_F(IniFileTest, NumbersAndBooleans) {
  SetContent("[N]\nInt=-12\nHex=0x1F\nDollar=$10\nBad=12abc\nFloat=2.5\nZero=0\nTwo=2\nWord=yes\n");
  struct Case {
    const char* ident;
    int32_t integer;  // read with default -1
    bool boolean;     // read with default true
  } cases[] = {
      {"Int", -12, true}, {"Hex", 31, true},  {"Dollar", 16, true}, {"Bad", -1, true},
      {"Zero", 0, false}, {"Two", 2, true},   {"Word", -1, true},   {"Missing", -1, true},
  };
  // Integers may be written in hex with 0x or a dollar sign, so $10 is 16. Text that is not wholly
  // a number, such as 12abc, yields the default rather than its leading digits. A boolean is true
  // for any nonzero integer, and yes is not understood.
  for (const Case& c : cases) {
    EXPECT_EQ(ini_.ReadInteger("N", c.ident, -1), c.integer) << c.ident;
    EXPECT_EQ(ini_.ReadBool("N", c.ident, true), c.boolean) << c.ident;
  }
  // Read with the opposite default, this shows that the true in the table came from the default
  // and not from the word.
  EXPECT_FALSE(ini_.ReadBool("N", "Word", false));
  EXPECT_DOUBLE_EQ(ini_.ReadFloat("N", "Float", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini_.ReadFloat("N", "Word", 9.5), 9.5);
  EXPECT_DOUBLE_EQ(ini_.ReadFloat("N", "Missing", 1.25), 1.25);

  ini_.WriteBool("W", "On", true);
  ini_.WriteBool("W", "Off", false);
  // Too large for 32 bits, so the write must take a 64-bit value.
  ini_.WriteInteger("W", "Big", 1234567890123LL);
  ini_.WriteFloat("W", "F", 0.1);
  EXPECT_EQ(ini_.ReadString("W", "On", ""), "1");
  EXPECT_EQ(ini_.ReadString("W", "Off", ""), "0");
  EXPECT_EQ(ini_.ReadString("W", "Big", ""), "1234567890123");
  EXPECT_EQ(ini_.ReadString("W", "F", ""), "0.1");
  EXPECT_DOUBLE_EQ(ini_.ReadFloat("W", "F", 0), 0.1);
}

TEST_F(IniFileTest, WritesGoStraightToTheFile) {
  ini_.WriteString("Main", "Host", "localhost");
  // A file that starts empty gets CRLF line ends.
  EXPECT_EQ(Content(), "[Main]\r\nHost=localhost\r\n");
  ini_.WriteString("MAIN", "port", "3050");
  ini_.WriteString("Second", "A", "1");
  // Replacing a value rewrites the whole line with the caller's spelling of the key, in its old
  // place, while the section header keeps its first spelling.
  ini_.WriteString("main", "HOST", "remote");
  EXPECT_EQ(Content(), "[Main]\r\nHOST=remote\r\nport=3050\r\n[Second]\r\nA=1\r\n");
  // Another object on the same file sees the writes at once.
  EXPECT_EQ(TIniFile(path_).ReadString("Main", "Host", ""), "remote");
}

// A new key goes after the section's last entry and before the blank line that separates it from
// the next section. Added lines take over the LF ends already in the file.
TEST_F(IniFileTest, WritingKeepsCommentsLayoutAndLineBreaks) {
  SetContent("; settings\n[A]\nx=1\n\n[B]\ny=2\n");
  ini_.WriteString("A", "z", "3");
  EXPECT_EQ(Content(), "; settings\n[A]\nx=1\nz=3\n\n[B]\ny=2\n");
  ini_.DeleteKey("a", "X");
  EXPECT_EQ(Content(), "; settings\n[A]\nz=3\n\n[B]\ny=2\n");
  ini_.EraseSection("b");
  EXPECT_EQ(Content(), "; settings\n[A]\nz=3\n\n");
  ini_.UpdateFile();
  EXPECT_EQ(ini_.ReadString("A", "z", ""), "3");
}

// A text editor's UTF-8 byte-order mark is no part of the first section's
// name, and a write keeps it.
TEST_F(IniFileTest, AByteOrderMarkIsReadThroughAndKept) {
  // The literal is split before the final e because a hex escape takes in every hex digit that
  // follows, and e is one.
  SetContent("\xEF\xBB\xBF[Main]\r\nName=Gr\xC3\xBC\xC3\x9F" "e\r\nSize=10\r\n");
  EXPECT_EQ(ini_.ReadString("Main", "Name", "DEF"), "Gr\xC3\xBC\xC3\x9F" "e");
  TStringList sections;
  ini_.ReadSections(sections);
  EXPECT_EQ(Items(sections), std::vector<std::string>{"Main"});
  ini_.WriteString("Main", "Size", "11");
  EXPECT_EQ(Content(), "\xEF\xBB\xBF[Main]\r\nName=Gr\xC3\xBC\xC3\x9F" "e\r\nSize=11\r\n");
}

TEST_F(IniFileTest, EraseAndDeleteRemoveEveryOccurrence) {
  SetContent("[A]\nk=1\nK=2\n[B]\nk=3\n[a]\nk=4\n");
  // Both k and K have to go; removing just the first would let K=2 show through in the next read.
  ini_.DeleteKey("A", "k");
  EXPECT_EQ(ini_.ReadString("A", "k", "gone"), "gone");
  EXPECT_EQ(ini_.ReadString("B", "k", ""), "3");
  EXPECT_FALSE(ini_.SectionExists("A"));  // an empty section counts as absent
  // Takes out the [A] and [a] headers together, though a read would stop at the first.
  ini_.EraseSection("A");
  EXPECT_EQ(Content(), "[B]\nk=3\n");
  EXPECT_TRUE(ini_.SectionExists("b"));
}

// Each case would read back as something else: a line break starts a new line, an equals sign in
// the key moves the split, and a leading bracket or semicolon looks like a header or comment. The
// final check shows that a refused write leaves the file as it was.
TEST_F(IniFileTest, ValuesThatWouldBreakTheFileAreRefused) {
  ini_.WriteString("S", "ok", "v");
  struct Case {
    const char* section;
    const char* ident;
    const char* value;
  } cases[] = {
      {"S", "k", "two\nlines"}, {"S", "k", "cr\rhere"}, {"S", "a=b", "v"},  {"S", "", "v"},
      {"S", "[x", "v"},         {"S", ";c", "v"},       {"S]", "k", "v"},   {"S\nT", "k", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(ini_.WriteString(c.section, c.ident, c.value), EIniFileException) << c.ident;
  }
  EXPECT_EQ(Content(), "[S]\r\nok=v\r\n");
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenRaises) {
  // The parent directories do not exist, and writing does not create them.
  TIniFile ini(dir_.File("missing/dir/x.ini"));
  try {
    ini.WriteString("S", "k", "v");
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + dir_.File("missing/dir/x.ini"));
  }
}

TEST_F(IniFileTest, AnUnreadableFileIsNotOverwritten) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  SetContent("[Keep]\nk=v\n");
  // Leaves the file writable but not readable. A write that took the failed read for an empty file
  // would succeed and wipe out [Keep].
  std::filesystem::permissions(path_, std::filesystem::perms::owner_write);
  EXPECT_EQ(ini_.ReadString("Keep", "k", "unread"), "unread");
  EXPECT_THROW(ini_.WriteString("New", "k", "v"), EFCreateError);
  // Access has to be restored before Content can read the file.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
  EXPECT_EQ(Content(), "[Keep]\nk=v\n");
}

}  // namespace
}  // namespace quaver
