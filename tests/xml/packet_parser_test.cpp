// Element trees read from XML texts.
#include "platform/xml/packet_parser.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/xml/xml_scanner.h"

namespace quaver {
namespace {

// The tree as one line per element: depth dots, name, code, attributes and text.
std::string Outline(const TSEPacketEntry* root) {
  // Gives a failed parse a line of its own, so the comparison fails instead of following a null
  // pointer.
  if (!root) return "none";
  std::string outline;
  // A list of pending entries stands in for recursion, so the depth of a tree does not use up the
  // call stack.
  std::vector<std::pair<const TSEPacketEntry*, int>> pending{{root, 0}};
  while (!pending.empty()) {
    // Taken as a copy, because pop_back destroys the element that a reference would point to.
    const auto [entry, depth] = pending.back();
    pending.pop_back();
    outline += std::string(static_cast<size_t>(depth), '.') + entry->Name;
    if (entry->TagCode != 0) outline += "#" + std::to_string(entry->TagCode);
    for (const TSEEntryAttribute& attribute : entry->Attributes()) outline += " " + attribute.Name + "=" + attribute.Value;
    if (!entry->Text.empty()) outline += " [" + entry->Text + "]";
    outline += "\n";
    // Pushed from last to first, so the first child is taken next and the lines come out in
    // document order.
    for (int i = entry->ChildCount() - 1; i >= 0; --i) pending.push_back({entry->Child(i), depth + 1});
  }
  return outline;
}

TEST(PacketParserTest, TreesOfTexts) {
  // A "#" and number appear for names that have a code, such as 402 for get_links; code 0 is left
  // out. In the first MIME case the characters of the alphabet with their padding are "YWJjZA==",
  // which is "abcd".
  const struct {
    std::string Text;
    std::string Outline;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\r\n<P a=\"1\" b=\"2\">\r\n<Add_User/>\r\n<x>  some\r\n text </x>\r\n</P>",
       "P a=1 b=2\n.Add_User#100\n.x [some text]\n"},
      {"<t><get_links>a</get_links><add_app_msg/><other/></t>", "t\n.get_links#402 [a]\n.add_app_msg#500\n.other\n"},
      // Later content replaces earlier content of the same element.
      {"<a>one<b/>two</a>", "a [two]\n.b\n"},
      // MIME content is decoded, characters outside the alphabet skipped.
      {"<d encoding=\"MIME\">YW\r\nJj ZA=*=</d>", "d encoding=MIME [abcd]\n"},
      {"<d encoding=\"MIME\">!!!</d>", "d encoding=MIME\n"},
      {"<d encoding=\"mime\">YWJj</d>", "d encoding=mime [YWJj]\n"},
      // CDATA is passed over.
      {"<a><![CDATA[raw]]></a>", "a\n"},
      // The last element without a parent is the root.
      {"<first/><second><c/></second>", "second\n.c\n"},
  };
  // The parsed tree is a temporary that lives to the end of the full expression, long enough for
  // Outline to read it through the raw pointer.
  for (const auto& c : cases) EXPECT_EQ(Outline(TSEPacketParser::Parse(c.Text).get()), c.Outline) << c.Text;
}

TEST(PacketParserTest, CDataCanBeKeptAsText) {
  TPacketParseOptions options;
  // With this option the section becomes the text of its element, with its blanks and angle
  // brackets untouched.
  options.CDataAsText = true;
  EXPECT_EQ(Outline(TSEPacketParser::Parse("<a><n><![CDATA[ x  <y> ]]></n></a>", options).get()), "a\n.n [ x  <y> ]\n");
}

TEST(PacketParserTest, TextsThatDoNotParseGiveNoTree) {
  // The same texts go through both entry points: Parse reports failure as null, ParseOrRaise as an
  // exception.
  for (const std::string text : {"", "   ", "<a>", "<a><b></a>", "<a", "text", "<a></a></b>", "\x01\x02<\xff>"}) {
    EXPECT_EQ(TSEPacketParser::Parse(text), nullptr) << text;
    EXPECT_THROW(TSEPacketParser::ParseOrRaise(text), EXmlError) << text;
  }
  // The lock is free again after a failure.
  EXPECT_NE(TSEPacketParser::Parse("<a/>"), nullptr);
}

TEST(PacketParserTest, DeepTreesAreBuiltAndFreed) {
  constexpr size_t depth = 1000000;
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += "<e>";
  for (size_t i = 0; i < depth; ++i) text += "</e>";
  std::unique_ptr<TSEPacketEntry> root = TSEPacketParser::Parse(text);
  // Stops the test on null, since the walk below follows the pointer.
  ASSERT_NE(root, nullptr);
  // Counts from 1 for the root, then goes down through the first child of each level.
  size_t levels = 1;
  for (const TSEPacketEntry* entry = root.get(); entry->ChildCount() > 0; entry = entry->Child(0)) ++levels;
  EXPECT_EQ(levels, depth);
}

// Parses from several threads at once take turns.
TEST(PacketParserTest, ThreadsParseOneAtATime) {
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized later, so each thread can write to its own slot
  // without a lock.
  std::vector<std::string> outlines(4);
  for (size_t t = 0; t < outlines.size(); ++t)
    threads.emplace_back([t, &outlines] {
      // Each round overwrites the slot, so round 49 is what remains. The thread's number in "n"
      // would show a tree that ended up with the wrong thread.
      for (int i = 0; i < 50; ++i)
        outlines[t] = Outline(TSEPacketParser::Parse("<r n=\"" + std::to_string(t) + "\"><c>" + std::to_string(i) +
                                                      "</c></r>").get());
    });
  // The slots may be read only after the joins, and destroying a thread that is still joinable
  // would end the program.
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < outlines.size(); ++t) EXPECT_EQ(outlines[t], "r n=" + std::to_string(t) + "\n.c [49]\n");
}

}  // namespace
}  // namespace quaver
