// The scanner's parts of an XML text, in order, and its errors.
#include "platform/xml/xml_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaver {
namespace {

using Lines = std::vector<std::string>;

// Each part as one line: "<a x=1>", "</a>", "<b/>", "[text]", "CDATA[text]".
class TRecorder : public TXmlHandler {
 public:
  Lines Parts;

  void StartTag(const std::string& name, const TXmlAttributes& attributes) override {
    Parts.push_back("<" + name + Attributes(attributes) + ">");
  }
  void EndTag(const std::string& name) override { Parts.push_back("</" + name + ">"); }
  void EmptyTag(const std::string& name, const TXmlAttributes& attributes) override {
    Parts.push_back("<" + name + Attributes(attributes) + "/>");
  }
  void Content(const std::string& text) override { Parts.push_back("[" + text + "]"); }
  void CData(const std::string& text) override { Parts.push_back("CDATA[" + text + "]"); }

 private:
  // Values are written without quotes or escapes, so the expected lines show them as the handler
  // receives them, after references are replaced.
  static std::string Attributes(const TXmlAttributes& attributes) {
    std::string text;
    for (const TXmlAttribute& attribute : attributes) text += " " + attribute.Name + "=" + attribute.Value;
    return text;
  }
};

// Returns a copy of the parts, as the recorder ends with the call. An EXmlError passes through to
// the caller.
Lines Scan(const std::string& text) {
  TRecorder recorder;
  TXmlScanner::Scan(text, recorder);
  return recorder.Parts;
}

TEST(XmlScannerTest, PartsInDocumentOrder) {
  // Attributes stay in the order written, here z, b, a. Runs of white space in content shrink to
  // one blank and the ends are trimmed. References become single bytes, so 233 gives E9 and 8364
  // gives 80, while 0x2603 has no such byte and gives "?". Unknown references and a bare "&" stay
  // as text. Two elements at the top level are accepted.
  const struct {
    std::string Text;
    Lines Parts;
  } cases[] = {
      {"<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<a z=\"1\" b='2' a=\"3\"><b/><c></c>t</a>",
       {"<a z=1 b=2 a=3>", "<b/>", "<c>", "</c>", "[t]", "</a>"}},
      {"<a>\r\n  one \t two\r\n  three  <b x='y &gt; z'/>  </a>", {"<a>", "[one two three]", "<b x=y > z/>", "</a>"}},
      // White space alone is no content; comments, instructions and the
      // document type give nothing.
      {"<!DOCTYPE a><a> \r\n <!-- c --> <?pi x?> </a>", {"<a>", "</a>"}},
      {"<a>x<![CDATA[ <raw> & ]]>y</a>", {"<a>", "[x]", "CDATA[ <raw> & ]", "[y]", "</a>"}},
      {"<a>&lt;&amp;&gt;&quot;&apos; &#65;&#x42; &#233;&#8364;&#x2603; &unknown; & ;</a>",
       {"<a>", "[<&>\"' AB \xE9\x80? &unknown; & ;]", "</a>"}},
      // References are replaced after the white space is normalised.
      {"<a>x&#10;&#32; y&#0;</a>", {"<a>", "[x\n  y?]", "</a>"}},
      {"<a v=\"line&#10;next\ttab\"/>", {"<a v=line\nnext tab/>"}},
      // Bytes above 127 pass as they are.
      {"<a n=\"\xE4\">\xF6\xFC</a>", {"<a n=\xE4>", "[\xF6\xFC]", "</a>"}},
      {"<a/><b/>", {"<a/>", "<b/>"}},
      {"<a><b><c/></b></a>", {"<a>", "<b>", "<c/>", "</b>", "</a>"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Scan(c.Text), c.Parts) << c.Text;
}

TEST(XmlScannerTest, TextsThatAreNoXmlRaiseWithThePlace) {
  // Lines and columns count from 1, and CR LF is one line break. In "<a x=1/>" column 6 is the 1
  // where a quote was needed; in the third case column 6 is the name in the wrong end tag. For
  // "just text" the place is one past its nine characters.
  const struct {
    std::string Text;
    std::string Message;
  } cases[] = {
      {"", "XML error at line 1, column 1: No document element found"},
      {"just text", "XML error at line 1, column 10: No document element found"},
      {"<a>\r\n<b></a>", "XML error at line 2, column 6: Start-end tags mismatch"},
      {"<a>\n<b>", "XML error at line 2, column 3: Start-end tags mismatch"},
      {"<a x=1/>", "XML error at line 1, column 6: Error parsing element attribute"},
      {"<a><!-- open", "XML error at line 1, column 12: Error parsing comment"},
  };
  for (const auto& c : cases) {
    // Declared outside the try block so that its parts can still be checked after the exception.
    TRecorder recorder;
    try {
      TXmlScanner::Scan(c.Text, recorder);
      // Reached when the scan did not raise; without it a text wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const EXmlError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Text;
    }
    // Nothing was handed on before the error.
    EXPECT_TRUE(recorder.Parts.empty()) << c.Text;
  }
}

TEST(XmlScannerTest, WritingEscapesWhatWouldEndTheText) {
  // Text escapes "&", "<" and ">" but no quotes. An attribute value, by default meant for double
  // quotes, escapes the double quote and leaves ">" and the apostrophe.
  EXPECT_EQ(XmlEscapeText("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d\"e'f");
  EXPECT_EQ(XmlEscapeAttribute("a&b<c>d\"e'f"), "a&amp;b&lt;c>d&quot;e'f");
  EXPECT_EQ(XmlEscapeText("plain \xE4 text"), "plain \xE4 text");
  const std::string text = "x & <y> \"z\"";
  // One text goes through both escapes and has to come back unchanged. It has single blanks only,
  // so the normalising of white space does not alter it.
  EXPECT_EQ(Scan("<a v=\"" + XmlEscapeAttribute(text) + "\">" + XmlEscapeText(text) + "</a>"),
            (Lines{"<a v=" + text + ">", "[" + text + "]", "</a>"}));
}

// Tab, line feed and carriage return go as references, which the scanner
// gives back as they are in either way of reading content; characters XML
// cannot hold are refused.
TEST(XmlScannerTest, LineCharactersAreWrittenAsReferencesAndComeBack) {
  // The last value is U+FFFD followed by a lone byte E4: neither is escaped or refused, although
  // that byte is not valid UTF-8.
  const struct {
    std::string Value;
    std::string Written;
  } cases[] = {
      {"a\tb", "a&#9;b"}, {"x\ny", "x&#10;y"}, {"c\r\n", "c&#13;&#10;"}, {"\t\r", "&#9;&#13;"},
      {"\xEF\xBF\xBD \xE4", "\xEF\xBF\xBD \xE4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XmlEscapeText(c.Value), c.Written);
    // None of the values holds a quote, so choosing the apostrophe as delimiter makes no
    // difference to what is written.
    EXPECT_EQ(XmlEscapeAttribute(c.Value, '\''), c.Written);
    const std::string xml = "<a v=\"" + XmlEscapeAttribute(c.Value) + "\">" + XmlEscapeText(c.Value) + "</a>";
    const Lines parts = {"<a v=" + c.Value + ">", "[" + c.Value + "]", "</a>"};
    EXPECT_EQ(Scan(xml), parts) << xml;
    TRecorder recorder;
    TXmlScanOptions options;
    // The default scan above shrinks literal white space, while this option reads content the XML
    // way. Written as references, the line characters survive both.
    options.XmlContent = true;
    TXmlScanner::Scan(xml, recorder, options);
    EXPECT_EQ(recorder.Parts, parts) << xml;
  }
  // Refused are control characters below 32 other than tab, line feed and carriage return, and
  // U+FFFE and U+FFFF, recognised from their three UTF-8 bytes. The message gives the code in
  // decimal, so 1F is #31, and the text before it. The zero byte needs an explicit length, or the
  // string would end there.
  const struct {
    std::string Value;
    std::string Message;
  } refused[] = {
      {"c\x01", "XML 1.0 cannot hold the character #1 after \"c\""},
      {std::string("\0x", 2), "XML 1.0 cannot hold the character #0 at the start of a text"},
      {"a\tb\x1F", "XML 1.0 cannot hold the character #31 after \"a\tb\""},
      {"\xEF\xBF\xBE", "XML 1.0 cannot hold the character #65534 at the start of a text"},
      {"z\xEF\xBF\xBF", "XML 1.0 cannot hold the character #65535 after \"z\""},
  };
  for (const auto& c : refused) {
    // The list needs one type for both entries. XmlEscapeAttribute also takes a quote parameter,
    // so a lambda wraps it, and the "+" turns that into a plain function pointer like
    // XmlEscapeText.
    for (const auto& escape : {XmlEscapeText, +[](const std::string& v) { return XmlEscapeAttribute(v); }}) {
      try {
        escape(c.Value);
        ADD_FAILURE() << "no error for " << c.Value;
      } catch (const EXmlError& e) {
        EXPECT_EQ(e.Message(), c.Message);
      }
    }
  }
}

// A million levels pass without recursion.
TEST(XmlScannerTest, DeepNestingIsWalkedWithoutRecursion) {
  constexpr size_t depth = 1000000;
  std::string text;
  // Each level takes 7 characters, 3 for the start tag and 4 for the end tag; the 8 more leave
  // room for the "x".
  text.reserve(depth * 7 + 8);
  for (size_t i = 0; i < depth; ++i) text += "<e>";
  text += "x";
  for (size_t i = 0; i < depth; ++i) text += "</e>";
  // Counts instead of recording, so two million tags do not become two million strings.
  struct TCounter : TXmlHandler {
    size_t Open = 0, Deepest = 0, Closed = 0;
    std::string Text;
    // Open is raised before the comparison, so the outermost element counts as depth 1.
    void StartTag(const std::string&, const TXmlAttributes&) override { Deepest = std::max(Deepest, ++Open); }
    void EndTag(const std::string&) override { --Open, ++Closed; }
    void EmptyTag(const std::string&, const TXmlAttributes&) override {}
    // Keeps the last content alone, which is enough because the text has a single "x" at its
    // centre.
    void Content(const std::string& text) override { Text = text; }
  } counter;
  TXmlScanner::Scan(text, counter);
  EXPECT_EQ(counter.Deepest, depth);
  // As many ends as starts shows that the walk also came all the way back up.
  EXPECT_EQ(counter.Closed, depth);
  EXPECT_EQ(counter.Text, "x");
}

}  // namespace
}  // namespace quaver
