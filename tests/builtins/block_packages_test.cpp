// Block packages: the tree resources are added to, the XML file it is
// written as, and reading it back; then the built-ins over them.
#include "builtins/block_package.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/process.h"
#include "platform/rtl/handle_table.h"
#include "platform/xml/xml_scanner.h"
#include "tests/builtins/block_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

const std::string Declaration = "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n";

// The package text without the declaration and the package's own lines.
std::string ResourcesOf(const TVLMBlockPackage& package) {
  const std::string text = package.GetAsString();
  // Head and tail are fixed here, with an empty Blocks element, so the helper suits only packages
  // built in code that hold nothing but resources. The line break after the head and the one
  // before the tail belong to these strings, so the slice returned starts at the Resources tag and
  // ends with its closing tag.
  const std::string head = Declaration + "<VLMBlockPackage Packed=\"No\">\r\n";
  const std::string tail = "\r\n<Blocks/>\r\n</VLMBlockPackage>";
  // EXPECT does not stop the helper. On a mismatch the test is marked as failed and a shifted
  // slice may still come back, so read this failure before the one in the caller.
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  return text.substr(head.size(), text.size() - head.size() - tail.size());
}

TEST(BlockPackageTest, ANewPackageIsFiveLines) {
  // A package is usable without loading anything: the constructor alone gives it a root with both
  // sections, which is why AddResource works right after it in the tests below.
  TVLMBlockPackage package;
  EXPECT_EQ(package.GetAsString(),
            Declaration + "<VLMBlockPackage Packed=\"No\">\r\n<Resources/>\r\n<Blocks/>\r\n</VLMBlockPackage>");
}

TEST(BlockPackageTest, OneResourceInAGroup) {
  TVLMBlockPackage package;
  // The last part of the path names the item and the parts before it name nested groups. The three
  // bytes of "abc" fill one base64 group, so the text is YWJj without padding.
  EXPECT_TRUE(package.AddResource("scripts/init.sql", "abc"));
  EXPECT_EQ(package.GetAsString(),
            "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n"
            "<VLMBlockPackage Packed=\"No\">\r\n"
            "<Resources>\r\n"
            "<ItemGroup>\r\n"
            "<Name>scripts</Name>\r\n"
            "<ResourceItem>\r\n"
            "<Name>init.sql</Name>\r\n"
            "<Data encoding=\"MIME\">YWJj</Data>\r\n"
            "</ResourceItem>\r\n"
            "</ItemGroup>\r\n"
            "</Resources>\r\n"
            "<Blocks/>\r\n"
            "</VLMBlockPackage>");
}

TEST(BlockPackageTest, ResourcePathsMakeAndShareGroups) {
  const std::string item = "<ResourceItem>\r\n<Name>";
  const std::string data = "</Name>\r\n<Data encoding=\"MIME\">eA==</Data>\r\n</ResourceItem>";
  const struct {
    std::vector<std::string> Names;
    std::string Resources;
  } cases[] = {
      {{"a/b/x", "a\\b\\y"},
       "<Resources>\r\n<ItemGroup>\r\n<Name>a</Name>\r\n<ItemGroup>\r\n<Name>b</Name>\r\n" + item + "x" + data + "\r\n" +
           item + "y" + data + "\r\n</ItemGroup>\r\n</ItemGroup>\r\n</Resources>"},
      {{"a//x"}, "<Resources>\r\n<ItemGroup>\r\n<Name>a</Name>\r\n" + item + "x" + data + "\r\n</ItemGroup>\r\n</Resources>"},
      {{"/x", "\\ /  \\y"}, "<Resources>\r\n" + item + "x" + data + "\r\n" + item + "y" + data + "\r\n</Resources>"},
      // Group names match exactly: case and leading blanks count.
      {{"a/x", "A/y", " a/z"},
       "<Resources>\r\n<ItemGroup>\r\n<Name>a</Name>\r\n" + item + "x" + data + "\r\n</ItemGroup>\r\n" +
           "<ItemGroup>\r\n<Name>A</Name>\r\n" + item + "y" + data + "\r\n</ItemGroup>\r\n" +
           "<ItemGroup>\r\n<Name> a</Name>\r\n" + item + "z" + data + "\r\n</ItemGroup>\r\n</Resources>"},
      {{"g/"}, "<Resources>\r\n<ItemGroup>\r\n<Name>g</Name>\r\n<ResourceItem>\r\n<Name/>\r\n"
               "<Data encoding=\"MIME\">eA==</Data>\r\n</ResourceItem>\r\n</ItemGroup>\r\n</Resources>"},
  };
  for (const auto& c : cases) {
    // A fresh package for each case keeps groups from leaking into the next one; within a case the
    // names are added in order to the same tree, which is what lets them share groups.
    TVLMBlockPackage package;
    for (const std::string& name : c.Names) EXPECT_TRUE(package.AddResource(name, "x")) << name;
    EXPECT_EQ(ResourcesOf(package), c.Resources) << c.Names[0];
  }
}

TEST(BlockPackageTest, APathThroughAResourceIsRefused) {
  TVLMBlockPackage package;
  ASSERT_TRUE(package.AddResource("r", "1"));
  const std::string before = package.GetAsString();
  // "r" is an item and not a group, so nothing can be put below it. The call reports this by its
  // result, without an exception, and must not leave a half-made group behind, hence the
  // comparison with the text taken before.
  EXPECT_FALSE(package.AddResource("r/x", "2"));
  EXPECT_EQ(package.GetAsString(), before);
  // Items are matched by exact case as well: "R" is not the item "r", so a new group is made for
  // it.
  EXPECT_TRUE(package.AddResource("R/x", "2"));
}

TEST(BlockPackageTest, DataAreWrittenAsBase64Lines) {
  TVLMBlockPackage package;
  package.AddResource("empty", "");
  package.AddResource("hundred", std::string(100, '\x07'));
  const std::string text = ResourcesOf(package);
  // Empty data still get a Data element, in its short form, so the reader can tell an empty
  // resource from an item without data.
  EXPECT_NE(text.find("<Name>empty</Name>\r\n<Data encoding=\"MIME\"/>"), std::string::npos) << text;
  const std::string open = "<Data encoding=\"MIME\">";
  // The search starts at the item's name, so the element measured is the one that belongs to
  // "hundred".
  const size_t start = text.find(open, text.find("hundred")) + open.size();
  const size_t lineBreak = text.find("\r\n", start);
  // A full line of 76 characters carries 57 bytes. The other 43 bytes need 15 groups of four
  // characters, the last one padded, which makes the 60 on the second line.
  EXPECT_EQ(lineBreak - start, 76u);
  EXPECT_EQ(text.find("</Data>", lineBreak) - lineBreak - 2, 60u);
}

TEST(BlockPackageTest, SavedAndLoadedPackagesKeepTheirResources) {
  TempDir dir;
  std::string allBytes;
  // The counter is an int because a char could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  TVLMBlockPackage package;
  ASSERT_TRUE(package.AddResource("bin/all", allBytes));
  ASSERT_TRUE(package.AddResource("bin/sub/empty", ""));
  ASSERT_TRUE(package.AddResource("text", "line 1\r\nline 2"));
  // Written escaped, these load back unchanged.
  ASSERT_TRUE(package.AddResource("a&b<c>/\"q\"", "x"));
  package.SaveToFile(dir.File("p.xml"));
  // The file holds the same bytes as the string, with no further conversion of line breaks on the
  // way to disk.
  EXPECT_EQ(ReadFile(dir.File("p.xml")), package.GetAsString());

  TVLMBlockPackage loaded;
  loaded.LoadFromFile(dir.File("p.xml"));
  EXPECT_EQ(loaded.GetAsString(), package.GetAsString());
  ASSERT_NE(loaded.Resources(), nullptr);
  EXPECT_EQ(loaded.Resources()->Child(0)->FindChild("Name")->Text, "bin");
  // Child 0 of a group is its Name element, so the first item is child 1. Text holds the decoded
  // bytes here, not the base64 that stands in the file.
  EXPECT_EQ(loaded.Resources()->Child(0)->Child(1)->FindChild("Data")->Text, allBytes);
  EXPECT_EQ(loaded.Resources()->Child(2)->FindChild("Name")->Text, "a&b<c>");
  EXPECT_EQ(loaded.Resources()->Child(2)->TagCode, 0);
}

// Blanks are layout to the reader; tabs and line breaks are written as
// references and come back.
TEST(BlockPackageTest, BlanksInNamesComeBackNormalised) {
  TVLMBlockPackage package;
  package.AddResource("  two  blanks /\tname\r\nwith a break ", "x");
  TVLMBlockPackage loaded;
  loaded.SetAsString(package.GetAsString());
  const TSEPacketEntry* group = loaded.Resources()->Child(0);
  // The slash splits the path into "  two  blanks " and a second part that starts with a tab. On
  // reading, outer blanks go and a run of blanks inside becomes one. The second part loses only
  // its trailing blank.
  EXPECT_EQ(group->FindChild("Name")->Text, "two blanks");
  EXPECT_EQ(group->Child(1)->FindChild("Name")->Text, "\tname\r\nwith a break");
}

// Names with tabs, line breaks and control characters: the file is XML
// that lxml reads (base64 where encoding="MIME") as the package does.
TEST(BlockPackageTest, ControlCharactersInNamesComeBackFromTheFile) {
  TempDir dir;
  // The first name has a slash and becomes a group with one item; the other four become items
  // directly under Resources. That makes five children there but six Name elements in the file.
  const std::string names[] = {"g\tx/tab\tname", "line\nfeed", "car\rriage\r\n", "ctrl\x01", "x\x1F\ty"};
  TVLMBlockPackage package;
  for (const std::string& name : names) ASSERT_TRUE(package.AddResource(name, "d"));
  package.SaveToFile(dir.File("p.xml"));
  // XML 1.0 has no way to write characters such as U+0001, not even as a reference, so such names
  // stand in base64 and the script must decode them by their encoding attribute. Printing JSON
  // turns control characters into visible escapes that can be compared as plain text.
  WriteFile(dir.File("names.py"),
            "import sys, json, base64\n"
            "from lxml import etree\n"
            "def text(e):\n"
            "    return base64.b64decode(e.text).decode('latin-1') if e.get('encoding') == 'MIME' else e.text\n"
            "print(json.dumps([text(n) for n in etree.parse(sys.argv[1]).iter('Name')]))\n");
  ProcessOptions options;
  options.UseInterpreter = false;
  options.CommandLine = "/usr/bin/python3 " + dir.File("names.py") + " " + dir.File("p.xml");
  options.TimeoutMs = 60000;
  const ProcessResult read = RunProcess(options);
  // The exit code is checked first and shows the script's error output, so a missing lxml is not
  // mistaken for a wrong file.
  EXPECT_EQ(read.ExitCode, 0) << read.Err;
  EXPECT_EQ(read.Out, "[\"g\\tx\", \"tab\\tname\", \"line\\nfeed\", \"car\\rriage\\r\\n\", \"ctrl\\u0001\", "
                      "\"x\\u001f\\ty\"]\n");
  TVLMBlockPackage loaded;
  loaded.LoadFromFile(dir.File("p.xml"));
  const TSEPacketEntry* resources = loaded.Resources();
  ASSERT_NE(resources, nullptr);
  ASSERT_EQ(resources->ChildCount(), 5);
  EXPECT_EQ(resources->Child(0)->FindChild("Name")->Text, "g\tx");
  EXPECT_EQ(resources->Child(0)->Child(1)->FindChild("Name")->Text, "tab\tname");
  // Starts at 1 because names[0] was split into a group and an item, checked just above. From
  // there on the child index and the array index agree.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(resources->Child(i)->FindChild("Name")->Text, names[i]);
  EXPECT_EQ(loaded.GetAsString(), package.GetAsString());
  // An attribute read from a reference XML cannot hold cannot be written
  // back: saving fails and makes no file.
  loaded.SetAsString("<P a=\"x&#1;\"><Resources/></P>");
  // The root must be checked first: a package without one saves as an empty file and does not
  // throw, which would blur what the next line tests.
  ASSERT_NE(loaded.Root(), nullptr);
  EXPECT_THROW(loaded.SaveToFile(dir.File("bad.xml")), EXmlError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("bad.xml")));
}

// Texts that do not parse leave no tree: nothing to write, nothing to add to.
TEST(BlockPackageTest, BadTextsLeaveNoRoot) {
  TVLMBlockPackage good;
  good.AddResource("a/b", "data");
  const std::string text = good.GetAsString();
  std::string deep;
  // A million nested tags that are never closed. A reader that called itself for each level could
  // run out of stack here instead of reporting a bad text.
  for (int i = 0; i < 1000000; ++i) deep += "<g>";
  for (const std::string& bad : {text.substr(0, text.size() / 2), std::string("\x9a\x01<<&\xff>"), deep,
                                 std::string(), std::string("<VLMBlockPackage>"), std::string("<a></b>")}) {
    // A new package starts with a tree, so a null root afterwards shows that the bad text removed
    // the old tree rather than leaving it in place. SetAsString itself does not throw for these
    // texts.
    TVLMBlockPackage package;
    package.SetAsString(bad);
    EXPECT_EQ(package.Root(), nullptr);
    EXPECT_FALSE(package.AddResource("x", "y"));
    EXPECT_EQ(package.GetAsString(), "");
  }
  // Well-formed but without Resources: a root, nothing can be added.
  TVLMBlockPackage other;
  other.SetAsString("<Other><resources2/></Other>");
  ASSERT_NE(other.Root(), nullptr);
  // The root alone is not enough: AddResource needs a Resources element below it and does not
  // create one. "resources2" is not taken for it.
  EXPECT_FALSE(other.AddResource("x", "y"));
  EXPECT_EQ(other.GetAsString(), Declaration + "<Other>\r\n<resources2/>\r\n</Other>");
  // Invalid base64 is read leniently.
  TVLMBlockPackage lenient;
  // The section is found in lower case and under a root of another name. Without the characters
  // outside the base64 alphabet the data read "YWJj=", and the surplus padding is ignored, which
  // leaves "abc".
  lenient.SetAsString("<P><resources><ResourceItem><Name>n</Name><Data encoding=\"MIME\">Y!W?Jj=</Data>"
                      "</ResourceItem></resources></P>");
  EXPECT_EQ(lenient.Resources()->Child(0)->FindChild("Data")->Text, "abc");
  EXPECT_TRUE(lenient.AddResource("n2", ""));
}

TEST(BlockPackageTest, FilesThatCannotBeOpenedOrCreated) {
  TempDir dir;
  TVLMBlockPackage package;
  const std::string missing = dir.File("missing.xml");
  EXPECT_THROW(
      {
        try {
          package.LoadFromFile(missing);
        } catch (const EFOpenError& e) {
          EXPECT_EQ(e.Message(), "Cannot open file " + missing);
          // The inner catch is there to compare the message; rethrowing lets EXPECT_THROW see the
          // exception and check its type.
          throw;
        }
      },
      EFOpenError);
  // A directory exists but cannot be read as a file, and it fails with the same exception type as
  // a missing path.
  EXPECT_THROW(package.LoadFromFile(dir.Path().string()), EFOpenError);
  const std::string unwritable = dir.File("no/such/dir/p.xml");
  EXPECT_THROW(
      {
        try {
          package.SaveToFile(unwritable);
        } catch (const EFCreateError& e) {
          EXPECT_EQ(e.Message(), "Cannot create file " + unwritable);
          throw;
        }
      },
      EFCreateError);
  // The package is untouched by the failures.
  EXPECT_NE(package.Resources(), nullptr);
  // Without a root the file is made, empty.
  package.SetAsString("not xml");
  // Old content is put there first so that the check below can tell an emptied file from one that
  // was left alone.
  WriteFile(dir.File("old.xml"), "old content");
  package.SaveToFile(dir.File("old.xml"));
  EXPECT_EQ(ReadFile(dir.File("old.xml")), "");
}

TEST(BlockPackageBuiltinsTest, CalledFromBlocks) {
  // R is joined from several results, so one NULL makes the whole row empty: that is how the "||
  // 'null'" cases show that SetAsString and a broken package's GetAsString give NULL. 'MS41' is
  // base64 for "1.5", the number stored as text. Zero, a freed handle and the handle of a regular
  // expression get the same error, while 'x' fails earlier, when it is converted to a number.
  const struct {
    std::string Body;
    Lines Log;
  } cases[] = {
      {"X = vlmc_pkg_Create(''); R = vlmc_pkg_AddResource(X, 'a/b', 'data', '') || vlmc_pkg_AddResource(X, 'b/c', 1.5, 'ignored')"
       " || vlmc_pkg_AddResource(X, 'a/b/c', 'x', ''); SUSPEND; A = vlmc_pkg_GetAsString(X);"
       " R = vlmc_Pos('<Name>b</Name>' || vlmc_CRLF() || '<Data encoding=\"MIME\">ZGF0YQ==</Data>', A) > 0; SUSPEND;"
       " R = vlmc_Pos('MS41', A) > 0; SUSPEND; vlmc_pkg_Free(X);",
       {"TrueTrueFalse", "True", "True"}},
      // The text of one package replaces the tree of another.
      {"X = vlmc_pkg_Create(NULL); vlmc_pkg_AddResource(X, 'g/r', 'v', NULL); A = vlmc_pkg_Create('');"
       " R = vlmc_pkg_SetAsString(A, vlmc_pkg_GetAsString(X)) || 'null'; SUSPEND;"
       " R = vlmc_pkg_GetAsString(A) = vlmc_pkg_GetAsString(X); SUSPEND;"
       " R = vlmc_pkg_AddResource(A, 'g/r/x', '', ''); SUSPEND;",
       {"", "True", "False"}},
      {"X = vlmc_pkg_Create(''); vlmc_pkg_SetAsString(X, '<broken'); R = vlmc_pkg_GetAsString(X) || 'null'; SUSPEND;"
       " R = vlmc_pkg_AddResource(X, 'a', 'b', ''); SUSPEND;",
       {"", "False"}},
      {"R = vlmc_pkg_GetAsString(0); SUSPEND;", {"ERROR Wrong value specified as block package"}},
      {"X = vlmc_pkg_Create(''); vlmc_pkg_Free(X); R = vlmc_pkg_AddResource(X, 'a', 'b', ''); SUSPEND;",
       {"ERROR Wrong value specified as block package"}},
      {"X = vlmc_pkg_Create(''); vlmc_pkg_Free(X); vlmc_pkg_Free(X);", {"ERROR Wrong value specified as block package"}},
      {"X = vlmc_re_Create('a'); vlmc_pkg_SaveToFile(X, 'x.xml');", {"ERROR Wrong value specified as block package"}},
      {"R = vlmc_pkg_LoadFromFile('x', 'f.xml'); SUSPEND;", {"ERROR Invalid variant type conversion"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBody(c.Body), c.Log) << c.Body;
}

}  // namespace
}  // namespace quaver::test
