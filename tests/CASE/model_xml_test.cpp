// The design model's XML form: the member writers, the document writer and
// reader, round trips over the full model fixture, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "CASE/case_editor.h"
#include "CASE/case_table.h"
#include "CASE/link.h"
#include "CASE/model_xml.h"
#include "CASE/shapes.h"
#include "platform/os/process.h"
#include "platform/rtl/strings.h"
#include "platform/xml/entry_reader.h"
#include "tests/CASE/model_fixtures.h"
#include "tests/support/model/model_dump.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

std::string Text(TMemoryStream64& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

std::string MemberXml(TDocumentMember& member, int level, int32_t flags) {
  TMemoryStream64 stream;
  member.ExportToXML(stream, level, flags);
  return Text(stream);
}

std::string DocumentXml(TDocument& document, int32_t flags) {
  TMemoryStream64 stream;
  document.ExportToXML(stream, flags);
  return Text(stream);
}

std::string ImportError(const std::string& xml) {
  TCaseEditor editor;
  EXPECT_FALSE(editor.LoadFromXML(xml)) << xml;
  return editor.LastLoadError;
}

// The full model as its XML form, pretty with curve points.
struct LoadedFullModel {
  LoadedFullModel() { EXPECT_TRUE(LoadBytes(editor, FullModel())) << editor.LastLoadError; }
  TCaseEditor editor;
};

void ExpectWellFormed(const std::string& file) {
  ProcessOptions options;
  options.UseInterpreter = false;
  options.CommandLine = "xmllint --noout " + file;
  options.TimeoutMs = 60000;
  const ProcessResult result = RunProcess(options);
  EXPECT_TRUE(result.Started) << result.ErrorMessage;
  EXPECT_EQ(result.ExitCode, 0) << file << "\n" << result.Err;
}

TEST(ModelXml, LayerWritesItsElementInEachForm) {
  TCaseEditor editor;
  TLayer layer(editor.Document->Layers.get(), "Main", true);
  layer.Handle = 7;
  layer.Visible = true;
  const struct {
    int32_t Flags;
    std::string Xml;
  } cases[] = {
      {2,
       "  <layer>\r\n"
       "    <handle value='7'/>\r\n"
       "    <name>\r\n"
       "      <![CDATA[Main]]>\r\n"
       "    </name>\r\n"
       "    <visible value='true'/>\r\n"
       "    <default value='true'/>\r\n"
       "  </layer>\r\n"},
      {0, "<layer><handle value='7'/><name><![CDATA[Main]]></name><visible value='true'/><default value='true'/></layer>"},
      {4,
       "\t<layer>\r\n\t\t<handle value='7'/>\r\n\t\t<name>\r\n\t\t\t<![CDATA[Main]]>\r\n\t\t</name>\r\n"
       "\t\t<visible value='true'/>\r\n\t\t<default value='true'/>\r\n\t</layer>\r\n"},
      // Blanks win over tabs.
      {6, "  <layer>\r\n    <handle value='7'/>\r\n    <name>\r\n      <![CDATA[Main]]>\r\n    </name>\r\n"
          "    <visible value='true'/>\r\n    <default value='true'/>\r\n  </layer>\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(MemberXml(layer, 1, c.Flags), c.Xml) << c.Flags;
}

TEST(ModelXml, ValuesIndentationAndFontsAsWritten) {
  EXPECT_EQ(XMLFloat(0.1), "0.1000");
  EXPECT_EQ(XMLFloat(-3), "-3.0000");
  EXPECT_EQ(XMLFloat(12.5), "12.5000");
  EXPECT_EQ(XMLAttribute("name", "a'b&c<d>\"e"), " name='a&apos;b&amp;c&lt;d>\"e'");
  // Indentation stops at 77 blanks or 40 tabs.
  for (const auto& [flags, deep] : {std::pair{2, std::string(77, ' ')}, std::pair{4, std::string(40, '\t')}}) {
    TMemoryStream64 stream;
    WriteXMLValue(stream, 60, flags, "x", "1");
    EXPECT_EQ(Text(stream), deep + "<x value='1'/>\r\n");
  }
  const struct {
    int32_t Size, Style, Height;
  } fonts[] = {{8, 0, -11}, {10, 5, -13}, {12, 2, -16}, {9, 15, -12}, {-8, 8, 11}};
  for (const auto& f : fonts) {
    const TLogFont font = MakeLogFont("Segoe \xC9", 204, f.Size, f.Style);
    EXPECT_EQ(LogFontSize(font), f.Size);
    EXPECT_EQ(LogFontStyle(font), f.Style);
    EXPECT_EQ(LogFontCharset(font), 204);
    EXPECT_EQ(LogFontFaceName(font), "Segoe \xC9");
    EXPECT_EQ(static_cast<int8_t>(font.Bytes[0]), f.Height);
    TMemoryStream64 stream;
    WriteXMLFont(stream, 0, 0, font);
    // A Windows-1252 face name goes in UTF-8, marked for the way back.
    EXPECT_EQ(Text(stream), "<font name='Segoe \u00C9' charset='204' size='" + std::to_string(f.Size) + "' style='" +
                                std::to_string(f.Style) + "' codepage='1252'/>");
  }
  // A weight of 700 or more is bold; face names keep 31 characters.
  TLogFont heavy = MakeLogFont(std::string(40, 'f'), 0, 10, 0);
  heavy.Bytes[16] = 0x20, heavy.Bytes[17] = 0x03;  // 800
  EXPECT_EQ(LogFontStyle(heavy), 1);
  EXPECT_EQ(LogFontFaceName(heavy), std::string(31, 'f'));
}

TEST(ModelXml, LinksWriteCurvePointsOnlyWhenAskedAndOnlyForCurvedAreas) {
  LoadedFullModel full;
  TLink* link = nullptr;
  for (TDocumentMember* m : full.editor.Document->Objects->Members())
    if (auto* l = dynamic_cast<TTableLink*>(m)) link = l;
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(link->Paths.size(), 2u);
  ASSERT_TRUE(link->Paths[0].Polyline);
  ASSERT_FALSE(link->Paths[1].Polyline);
  const std::string curved = MemberXml(*link, 1, 3);
  const std::string plain = MemberXml(*link, 1, 2);
  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(curved, "<curve_pt_count"), 1u);
  EXPECT_EQ(count(curved, "<curve_points>"), 1u);
  EXPECT_NE(curved.find("        <curve_pt_count value='" + std::to_string(link->Paths[1].CurvePoints.size()) + "'/>\r\n"),
            std::string::npos);
  EXPECT_EQ(count(plain, "curve"), 0u);
  EXPECT_EQ(count(plain, "<point "), 6u);
  EXPECT_EQ(plain.substr(0, 16), "  <table_link>\r\n");
  // The route one level inside area_info's own level, the curve two.
  EXPECT_NE(plain.find("      <area_info handle='301'>\r\n      <pt_count value='3'/>\r\n      <points>\r\n"
                       "        <point x='700.0000' y='200.0000'/>\r\n"),
            std::string::npos);
  EXPECT_NE(plain.find("    <line_style value='2'/>\r\n"), std::string::npos);
}

TEST(ModelXml, MembersWithoutAnXmlFormRefuse) {
  TCaseEditor editor;
  TSEPacketEntry entry("anything");
  TStateEnd end(false, false);
  TMemoryStream64 stream;
  const struct {
    std::function<void()> Run;
    std::string Message;
  } cases[] = {
      {[&] { editor.Document->Layers->TListCollection::ImportFromXML(entry); },
       "Objects of this type (TListCollection) cannot be loaded."},
      {[&] { end.ImportFromXML(entry); }, "Objects of this type (TStateEnd) aren't be loaded from XML."},
      {[&] { end.ExportToXML(stream, 0, 2); }, "Objects of this type (TStateEnd) cannot be exported."},
      {[&] { end.WriteXMLBody(stream, 0, 2); }, "Objects of this type (TStateEnd) cannot be exported."},
  };
  for (const auto& c : cases) {
    try {
      c.Run();
      ADD_FAILURE() << c.Message;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
  EXPECT_EQ(stream.Size(), 0);
}

// A document of the given layers, areas and objects element texts.
template <class T>
T* FirstOf(TDocument& document) {
  for (TDocumentMember* member : document.Objects->Members())
    if (auto* object = dynamic_cast<T*>(member)) return object;
  return nullptr;
}

std::string FirstNoteText(TDocument& document) {
  TCaseNote* note = FirstOf<TCaseNote>(document);
  return note ? note->Text : "(no note)";
}

std::string Doc(const std::string& layers, const std::string& areas, const std::string& objects) {
  return "<document><size width='100' height='200'/><custom_colors><![CDATA[]]></custom_colors>"
         "<first_free_handle value='500'/><layers>" + layers + "</layers><areas>" + areas + "</areas><objects>" +
         objects + "</objects></document>";
}

const std::string kLayer = "<layer><handle value='101'/><name><![CDATA[L]]></name><visible value='true'/>"
                           "<default value='true'/></layer>";
const std::string kArea = "<area><handle value='102'/><name><![CDATA[A]]></name><default value='true'/></area>";
const std::string kFont = "<font name='Arial' charset='0' size='8' style='0'/>";

std::string Note(const std::string& handle, const std::string& areas = "<area_info handle='102'>"
                                                                        "<rect left='1' top='2' right='3' bottom='4'/>"
                                                                        "</area_info>") {
  return "<note><handle value='" + handle + "'/><border_width value='1'/><border_color value='0'/>"
         "<bk_color value='0'/>" + kFont + "<font_color value='0'/><shadow value='false'/><text><![CDATA[n]]></text>"
         "<exists_on_areas>" + areas + "</exists_on_areas><exists_on_layers/><locked value='false'/></note>";
}

std::string LinkArea(const std::string& count, const std::string& points) {
  return "<area_info handle='102'><pt_count value='" + count + "'/><points>" + points +
         "</points><broken_line value='false'/></area_info>";
}

const std::string kTwoPoints = "<point x='2' y='3'/><point x='10' y='3'/>";

std::string Link(const std::string& source, const std::string& areas, const std::string& drop = {}) {
  std::string tail = "<line_style value='1'/><link_field_name><![CDATA[]]></link_field_name>"
                     "<show_link_name value='false'/>" + kFont + "<font_color value='0'/><color value='0'/>"
                     "<begin_draw_style value='1'/><end_draw_style value='2'/><locked value='false'/>";
  if (!drop.empty()) tail.replace(tail.find(drop), drop.size(), "");
  return "<general_link><handle value='300'/><src_object_handle value='" + source +
         "'/><dest_object_handle value='201'/><exists_on_areas>" + areas + "</exists_on_areas>" + tail +
         "</general_link>";
}

TEST(ModelXml, ImportFailuresNameWhatFailed) {
  const std::string prefix = "XMLImport error in ";
  const std::string goodLink = Link("200", LinkArea("2", kTwoPoints));
  ASSERT_TRUE(TCaseEditor().LoadFromXML(Doc(kLayer, kArea, Note("200") + Note("201") + goodLink)));
  const struct {
    std::string Xml;
    std::string Message;
  } cases[] = {
      // Container children are compared exactly, needed children are not.
      {Doc(kLayer, kArea, "<Table/>"), "TBackdropCollection: unknown child entry ('Table') found."},
      {Doc("<Layer/>", kArea, ""), "TLayersCollection: entry 'layer' expected."},
      {Doc(kLayer, "<areas/>", ""), "TAreasCollection: entry 'area' expected."},
      {Doc(kLayer, kArea, Note("x")), "TCaseNote: entry's 'handle' attribute 'value' value is not an Integer."},
      {Doc(kLayer, kArea, Note("1", "<area_info handle='102'><rect left='1' top='2,5' right='3' bottom='4'/></area_info>")),
       "TCaseNote: entry's 'rect' attribute 'top' value is not a Double."},
      {Doc(kLayer, kArea, Note("1", "<area_info handle='1 2'><rect/></area_info>")),
       "TCaseNote: attribute's 'handle' value is not an Integer."},
      {Doc(kLayer, kArea, Note("1", "<area_info handle='102'><rect left='1' top='2' right='3'/></area_info>")),
       "TCaseNote: attribute 'bottom' not found."},
      {Doc(kLayer, kArea, Note("1", "<Area_Info handle='102'/>")), "TCaseNote: entry 'area_info' expected."},
      {Doc(kLayer, kArea, Note("1", "<area_info handle='102'/>")), "TCaseNote: entry 'rect' not found."},
      {"<document/>", "TDocument: entry 'size' not found."},
      {"<model/>", "TDocument: entry 'document' expected."},
      // The links.
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("999", LinkArea("2", kTwoPoints))),
       "TGeneralLink: entry's 'src_object_handle' value '999' matches no object."},
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", LinkArea("1", "<point x='2' y='3'/>"))),
       "TGeneralLink: entry's 'pt_count' value '1' is below 2."},
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", LinkArea("3", kTwoPoints))),
       "TGeneralLink: entry's 'pt_count' value '3' differs from the 2 'point' entries."},
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", LinkArea("2", "<point x='2' y='3'/><Point/>"))),
       "TGeneralLink: entry 'point' expected."},
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", LinkArea("2", "<point x='2' y='z'/><point/>"))),
       "TGeneralLink: attribute's 'y' value is not a Double."},
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", "<area/>")),
       "TGeneralLink: entry 'area_info' expected."},
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", "<area_info handle='102'/>")),
       "TGeneralLink: entry 'pt_count' not found."},
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", LinkArea("2", kTwoPoints), "<color value='0'/>")),
       "TGeneralLink: entry 'color' not found."},
      {Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", LinkArea("2", kTwoPoints), kFont)),
       "TGeneralLink: entry 'font' not found."},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportError(c.Xml), prefix + c.Message) << c.Xml;
}

TEST(ModelXml, WhatWasReadBeforeAFailureStaysAndHoldsTogether) {
  TCaseEditor editor;
  EXPECT_FALSE(editor.LoadFromXML(
      Doc(kLayer, kArea, Note("200") + Note("201") + Link("200", LinkArea("3", kTwoPoints)) + Note("202"))));
  TDocument& d = *editor.Document;
  EXPECT_EQ(d.Objects->Count(), 2);
  EXPECT_EQ(static_cast<TLinkableObject*>(d.Objects->First()->Member)->SourceLinks.size(), 0u);
  ASSERT_NE(d.CurrentArea, nullptr);
  EXPECT_EQ(d.CurrentArea->Handle, 102);
  // It can be saved and loaded.
  TCaseEditor again;
  EXPECT_TRUE(LoadBytes(again, SaveDocument(d))) << again.LastLoadError;
  EXPECT_EQ(ModelDumpOfXmlForm(*again.Document), ModelDumpOfXmlForm(d));

  // Malformed XML leaves the document as it was.
  const std::string before = ModelDump(d);
  EXPECT_FALSE(editor.LoadFromXML("<document><size width='1'></document>"));
  EXPECT_EQ(editor.LastLoadError.rfind("XML error at line 1, column ", 0), 0u) << editor.LastLoadError;
  EXPECT_EQ(ModelDump(*editor.Document), before);
  EXPECT_FALSE(editor.LoadFromXMLFile("/nonexistent/model.xml"));
  EXPECT_NE(editor.LastLoadError.find("Cannot open file"), std::string::npos);
}

TEST(ModelXml, ImportedHandlesAreTheFilesAndLoadFixUpsApply) {
  // Handle 0 takes a new one; no main area or default layer marks the
  // first; an area or layer handle that matches nothing adds nothing; a
  // note on no area goes on the main area.
  const std::string layers = "<layer><handle value='0'/><name><![CDATA[L]]></name><visible value='true'/>"
                             "<default value='false'/></layer>";
  const std::string areas = "<area><handle value='102'/><name><![CDATA[A]]></name><default value='false'/></area>";
  TCaseEditor editor;
  ASSERT_TRUE(editor.LoadFromXML(Doc(layers, areas, Note("0", "<area_info handle='77'><rect left='1' top='2' "
                                                              "right='3' bottom='4'/></area_info>"))))
      << editor.LastLoadError;
  const std::string dump = ModelDumpOfXmlForm(*editor.Document);
  EXPECT_NE(dump.find("Layer 501 \"L\" visible=1 default=1\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Area 102 \"A\" main=1 current\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Note \"n\" handle=504 "), std::string::npos) << dump;
  EXPECT_NE(dump.find("areas=[102(0,0,0,0)] layers=[]"), std::string::npos) << dump;

  // Without layers the default layer is made, and tables go on it.
  ASSERT_TRUE(editor.LoadFromXML(Doc("", kArea, "")));
  ASSERT_EQ(editor.Document->Layers->Count(), 1);
  EXPECT_EQ(editor.Document->Layers->Layer(0)->Name, "Default Layer");
  EXPECT_TRUE(editor.Document->Layers->Layer(0)->IsDefault);
}

TEST(ModelXml, FullModelRoundTrips) {
  LoadedFullModel full;
  TDocument& original = *full.editor.Document;
  for (const int32_t flags : {0, 2, 3, 4}) {
    SCOPED_TRACE(flags);
    const std::string xml = DocumentXml(original, flags);
    TCaseEditor imported;
    ASSERT_TRUE(imported.LoadFromXML(xml)) << imported.LastLoadError;
    EXPECT_EQ(ModelDumpOfXmlForm(*imported.Document), ModelDumpOfXmlForm(original));

    // Saved and loaded again, the same.
    const std::string saved = SaveDocument(*imported.Document);
    TCaseEditor reloaded;
    ASSERT_TRUE(LoadBytes(reloaded, saved)) << reloaded.LastLoadError;
    EXPECT_EQ(ModelDumpOfXmlForm(*reloaded.Document), ModelDumpOfXmlForm(original));

    // Exported again, the same text but for the handle counter, which the
    // twelve members made on import advanced.
    TCaseEditor second;
    ASSERT_TRUE(second.LoadFromXML(xml));
    const std::string counter = "<first_free_handle value='";
    std::string expected = xml;
    const size_t at = expected.find(counter) + counter.size();
    const size_t end = expected.find('\'', at);
    expected.replace(at, end - at, std::to_string(std::stoi(expected.substr(at, end - at)) + 12));
    EXPECT_EQ(DocumentXml(*second.Document, flags), expected);
  }
}

TEST(ModelXml, WrittenFilesAreWellFormedAndTextsComeBackByteForByte) {
  TempDir dir;
  LoadedFullModel full;
  TDocument& d = *full.editor.Document;
  // Texts that would end a CDATA section or an attribute early, line ends
  // and Windows-1252 letters.
  auto* note = new TCaseNote(d.Objects.get(), "a ]]> b ]]]]>> c\r\nline \xE9\xFC\r\n", DocRect(1, 2, 3, 4));
  d.Objects->AddFirst(note);
  note->Font = MakeLogFont("O'Neil & <Sons>", 238, 11, 6);
  d.CustomColors = "ColorA=FFFFFF\r\nColorB=]]>";
  for (const int32_t flags : {0, 2, 3, 4}) {
    const std::string file = dir.File("model" + std::to_string(flags) + ".xml");
    full.editor.SaveToXMLFile(file, flags);
    ExpectWellFormed(file);
    TCaseEditor imported;
    ASSERT_TRUE(imported.LoadFromXMLFile(file)) << imported.LastLoadError;
    EXPECT_EQ(ModelDumpOfXmlForm(*imported.Document), ModelDumpOfXmlForm(d)) << flags;
  }
  const std::string text = ReadFile(dir.File("model2.xml"));
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<document>\r\n  <size width='8000' "
                       "height='6000'/>\r\n",
                       0),
            0u);
  // Windows-1252 letters go in UTF-8, marked for the way back.
  EXPECT_NE(text.find("<text codepage='1252'>\r\n"), std::string::npos);
  EXPECT_NE(text.find("<![CDATA[a ]]]]><![CDATA[> b ]]]]]]><![CDATA[>> c]]>&#13;<![CDATA[\nline \u00E9\u00FC]]>&#13;"
                      "<![CDATA[\n]]>"),
            std::string::npos);
  EXPECT_NE(text.find("<font name='O&apos;Neil &amp; &lt;Sons>' charset='238' size='11' style='6'/>"),
            std::string::npos);
}


// UTF-8, the bytes Windows-1252 leaves undefined and control characters:
// the file is well-formed UTF-8 and every text comes back byte for byte,
// through the XML form and a binary save after it.
TEST(ModelXml, AnyTextBytesMakeWellFormedXmlAndComeBack) {
  TempDir dir;
  LoadedFullModel full;
  TDocument& d = *full.editor.Document;
  TCaseTable* table = FirstOf<TCaseTable>(d);
  TCaseView* view = FirstOf<TCaseView>(d);
  TCaseNote* note = FirstOf<TCaseNote>(d);
  ASSERT_TRUE(table && view && note);
  const std::string texts[] = {
      "Kunden_\u00DC\u540D\u524D",                // UTF-8
      "\x81\x8D\x8F\x90\x9D \xE9",                 // undefined in Windows-1252, and no UTF-8
      std::string("a\x01" "b\x1F\x0B\x00" "c \u00DC", 11),  // control characters in UTF-8
      "\xC4\x01\x81",                             // control characters in Windows-1252
      "\u03A9 ]]> \xEF\xBF\xBF",                    // a noncharacter XML cannot hold
  };
  table->Name = texts[0];
  note->Text = texts[1];
  table->Description = texts[2];
  view->Description = texts[3];
  view->Name = texts[4];
  d.CustomColors = texts[0];
  note->Font = MakeLogFont("Schrift_\u00DC", 0, 9, 0);
  table->Font = MakeLogFont("Fett_\xDC\x81", 0, 9, 1);
  const auto check = [&](TDocument& read) {
    EXPECT_EQ(FirstOf<TCaseTable>(read)->Name, texts[0]);
    EXPECT_EQ(FirstOf<TCaseNote>(read)->Text, texts[1]);
    EXPECT_EQ(FirstOf<TCaseTable>(read)->Description, texts[2]);
    EXPECT_EQ(FirstOf<TCaseView>(read)->Description, texts[3]);
    EXPECT_EQ(FirstOf<TCaseView>(read)->Name, texts[4]);
    EXPECT_EQ(LogFontFaceName(FirstOf<TCaseTable>(read)->Font), "Fett_\xDC\x81");
    EXPECT_EQ(ModelDumpOfXmlForm(read), ModelDumpOfXmlForm(d));
  };
  for (const int32_t flags : {0, 2}) {
    SCOPED_TRACE(flags);
    const std::string file = dir.File("texts" + std::to_string(flags) + ".xml");
    full.editor.SaveToXMLFile(file, flags);
    ExpectWellFormed(file);
    TCaseEditor imported;
    ASSERT_TRUE(imported.LoadFromXMLFile(file)) << imported.LastLoadError;
    check(*imported.Document);
    TCaseEditor reloaded;
    ASSERT_TRUE(LoadBytes(reloaded, SaveDocument(*imported.Document))) << reloaded.LastLoadError;
    check(*reloaded.Document);
  }
  const std::string text = ReadFile(dir.File("texts2.xml"));
  EXPECT_NE(text.find("<![CDATA[Kunden_\u00DC\u540D\u524D]]>"), std::string::npos);  // as it is
  EXPECT_NE(text.find("<font name='Schrift_\u00DC' charset='0'"), std::string::npos);
}

// A font record holds 31 bytes of its name: a longer UTF-8 name is cut
// between two characters, so that the record's name reads back as the same
// characters on every later write. Names of 20 to 40 letters of several
// scripts, the letters drawn by a seeded generator.
TEST(ModelXml, LongFontNamesAreCutBetweenCharactersAndComeBackTheSame) {
  const std::vector<std::vector<std::string>> scripts = {
      {"Ж", "и", "р", "н", "ы", "й", " "},  // Cyrillic, two bytes
      {"α", "β", "Ω", "a", "b"},                            // Greek and ASCII
      {"日", "本", "書", "体"},                            // three bytes
      {"😀", "x", "é"},                                       // four bytes
  };
  std::vector<std::string> names = {"Жирный шрифт "
                                    "заголовков"};
  std::mt19937 random(31);
  for (const auto& letters : scripts)
    for (int n = 0; n < 4; ++n) {
      std::string name;
      for (size_t length = 20 + random() % 21; length > 0; --length) name += letters[random() % letters.size()];
      names.push_back(name);
    }
  LoadedFullModel full;
  TCaseNote* note = FirstOf<TCaseNote>(*full.editor.Document);
  ASSERT_TRUE(note);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    note->Font = MakeLogFont(name, 204, 10, 1);
    const std::string face = LogFontFaceName(note->Font);
    EXPECT_TRUE(IsUtf8(face));
    EXPECT_EQ(name.compare(0, face.size(), face), 0);
    EXPECT_GE(face.size(), 28u);
    const std::string xml = DocumentXml(*full.editor.Document, 0);
    const std::string written = "<font name='" + face + "' charset='204'";
    const size_t at = xml.find(written);
    ASSERT_NE(at, std::string::npos);
    // The same file with the whole name, as another tool writes it.
    const std::string whole = xml.substr(0, at) + "<font name='" + name + "' charset='204'" + xml.substr(at + written.size());
    TCaseEditor imported;
    ASSERT_TRUE(imported.LoadFromXML(whole)) << imported.LastLoadError;
    EXPECT_NE(DocumentXml(*imported.Document, 0).find(written), std::string::npos);
    TCaseEditor reloaded;
    ASSERT_TRUE(LoadBytes(reloaded, SaveDocument(*imported.Document))) << reloaded.LastLoadError;
    EXPECT_NE(DocumentXml(*reloaded.Document, 0).find(written), std::string::npos);
  }
}

// What the writer writes, an XML reader of another kind (libxml2's
// xmllint) reads as the model holds it: line ends with their CRs, "]]>",
// non-ASCII letters.
TEST(ModelXml, OtherXmlReadersReadTheTextsAsTheModelHoldsThem) {
  TempDir dir;
  LoadedFullModel full;
  TDocument& d = *full.editor.Document;
  const std::string text = "one\r\ntwo\rthree\n]]> \u00C4\u03A9\r\n";
  d.Objects->AddFirst(new TCaseNote(d.Objects.get(), text, DocRect(1, 2, 3, 4)));
  for (const int32_t flags : {0, 2, 4}) {
    SCOPED_TRACE(flags);
    const std::string file = dir.File("cr" + std::to_string(flags) + ".xml");
    full.editor.SaveToXMLFile(file, flags);
    ProcessOptions options;
    options.UseInterpreter = false;
    options.CommandLine = "xmllint --xpath string(/document/objects/note[1]/text) " + file;
    options.TimeoutMs = 60000;
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // xmllint ends with a line feed; the pretty forms' layout is around.
    if (flags == 0)
      EXPECT_EQ(result.Out, text + "\n");
    else
      EXPECT_NE(result.Out.find(text), std::string::npos) << result.Out;
    TCaseEditor imported;
    ASSERT_TRUE(imported.LoadFromXMLFile(file)) << imported.LastLoadError;
    EXPECT_EQ(FirstNoteText(*imported.Document), text);
  }
}

// Tabs, line breaks and control characters in a text and a font name: the
// file is XML that lxml reads as the model holds them (base64 where
// encoding='MIME'), and the model reads them back.
TEST(ModelXml, ControlCharactersInTextsAndFontNamesComeBack) {
  TempDir dir;
  WriteFile(dir.File("note.py"),
            "import sys, base64\n"
            "from lxml import etree\n"
            "note = etree.parse(sys.argv[1]).find('objects/note')\n"
            "def value(e, s):\n"
            "    return base64.b64decode(s) if e.get('encoding') == 'MIME' else s.encode('utf-8')\n"
            "text, font = note.find('text'), note.find('font')\n"
            "sys.stdout.buffer.write(value(text, text.text) + b'|' + value(font, font.get('name')))\n");
  const struct {
    std::string Text;
    std::string Face;
  } cases[] = {
      {"a\tb", "Face\tTab"},       {"x\ny\n", "Face\nLine"},      {"c\r", "Face\rReturn\r\n"},
      {"c\x01 \t", "Face\x01One"}, {"\x1F\r\n", "Face\x1F\r"}, {"plain", "Arial"},
  };
  for (const auto& c : cases) {
    LoadedFullModel full;
    TDocument& d = *full.editor.Document;
    auto* note = new TCaseNote(d.Objects.get(), c.Text, DocRect(1, 2, 3, 4));
    note->Font = MakeLogFont(c.Face, 0, 9, 0);
    d.Objects->AddFirst(note);
    const std::string file = dir.File("controls.xml");
    full.editor.SaveToXMLFile(file, 0);
    ExpectWellFormed(file);
    ProcessOptions options;
    options.UseInterpreter = false;
    options.CommandLine = "/usr/bin/python3 " + dir.File("note.py") + " " + file;
    options.TimeoutMs = 60000;
    const ProcessResult read = RunProcess(options);
    EXPECT_EQ(read.ExitCode, 0) << read.Err;
    EXPECT_EQ(read.Out, c.Text + "|" + c.Face);
    TCaseEditor imported;
    ASSERT_TRUE(imported.LoadFromXMLFile(file)) << imported.LastLoadError;
    TCaseNote* back = FirstOf<TCaseNote>(*imported.Document);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Text, c.Text);
    EXPECT_EQ(LogFontFaceName(back->Font), c.Face);
  }
}

// Names and texts written by other tools: references decoded into the
// UTF-8 the file declares, text outside CDATA kept as written.
TEST(ModelXml, TextsWrittenByOtherToolsReadAsXml) {
  const std::string layer = "<layer><handle value='101'/><name>T&#228;ble &#937;mega</name>"
                            "<visible value='true'/><default value='true'/></layer>";
  const std::string note = Note("200");
  const std::string written = note.substr(0, note.find("<text>")) + "<text>line one&#10;&#9;line  two &amp; more</text>" +
                              note.substr(note.find("</text>") + 7);
  TCaseEditor editor;
  ASSERT_TRUE(editor.LoadFromXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Doc(layer, kArea, written)))
      << editor.LastLoadError;
  EXPECT_EQ(editor.Document->Layers->Layer(0)->Name, "T\u00E4ble \u03A9mega");
  EXPECT_EQ(FirstNoteText(*editor.Document), "line one\n\tline  two & more");
}

// Files written before the texts went in UTF-8 declare windows-1252 and
// hold the bytes as they are; they read as they always did.
TEST(ModelXml, Windows1252FilesReadAsBefore) {
  const std::string layer = "<layer><handle value='101'/><name><![CDATA[\xC4nderung \x80]]></name>"
                            "<visible value='true'/><default value='true'/></layer>";
  TCaseEditor editor;
  ASSERT_TRUE(editor.LoadFromXML("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n" +
                                 Doc(layer, kArea, Note("200"))))
      << editor.LastLoadError;
  EXPECT_EQ(editor.Document->Layers->Layer(0)->Name, "\xC4nderung \x80");
}

// Coordinates out of reach in a model file are reset when it loads, so the
// XML form never holds a number its reader refuses.
TEST(ModelXml, CoordinatesOutOfReachAreResetBeforeWriting) {
  LoadedFullModel full;
  TDocument& d = *full.editor.Document;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  FirstOf<TCaseTable>(d)->Bounds[0] = DocRect(nan, 0, inf, 10);
  TLink* link = FirstOf<TLink>(d);
  ASSERT_TRUE(link && link->Paths[0].Points.size() >= 2);
  link->Paths[0].Points[1] = {-inf, nan};
  TCaseEditor loaded;
  ASSERT_TRUE(LoadBytes(loaded, SaveDocument(d))) << loaded.LastLoadError;
  EXPECT_TRUE(SameDocRect(FirstOf<TCaseTable>(*loaded.Document)->Bounds[0], DocRect(0, 0, 100, 100)));
  const TDocPoint point = FirstOf<TLink>(*loaded.Document)->Paths[0].Points[1];
  EXPECT_TRUE(std::isfinite(point.X) && std::isfinite(point.Y));
  for (const int32_t flags : {2, 3}) {
    const std::string xml = DocumentXml(*loaded.Document, flags);
    EXPECT_EQ(xml.find("nan'"), std::string::npos);
    EXPECT_EQ(xml.find("inf'"), std::string::npos);
    TCaseEditor imported;
    EXPECT_TRUE(imported.LoadFromXML(xml)) << imported.LastLoadError;
  }
}

TEST(ModelXml, TruncatedFilesFailCleanly) {
  LoadedFullModel full;
  const std::string xml = DocumentXml(*full.editor.Document, 2);
  for (size_t cut = 0; cut < xml.size(); cut += 97) {
    TCaseEditor editor;
    EXPECT_FALSE(editor.LoadFromXML(xml.substr(0, cut)));
    EXPECT_FALSE(editor.LastLoadError.empty());
  }
}

// Cuts, dropped and doubled spans, stray bytes and spoilt numbers of a
// written form: each imports or fails with a message, and what came in is
// written and saved again.
TEST(ModelXml, SeededMutationsImportCleanly) {
  LoadedFullModel full;
  const std::string seeds[] = {DocumentXml(*full.editor.Document, 3), DocumentXml(*full.editor.Document, 0)};
  std::mt19937 random(20261213);
  for (int round = 0; round < 1500; ++round) {
    std::string xml = seeds[round % 2];
    for (int edit = 0; edit < 1 + static_cast<int>(random() % 3); ++edit) {
      const size_t at = random() % xml.size();
      const size_t span = std::min<size_t>(1 + random() % 60, xml.size() - at);
      switch (random() % 5) {
        case 0: xml[at] = static_cast<char>(random()); break;
        case 1: xml.resize(std::max<size_t>(at, 1)); break;
        case 2: xml.erase(at, span); break;
        case 3: xml.insert(at, xml.substr(at, span)); break;
        default:
          if (const size_t digit = xml.find_first_of("0123456789", at); digit != std::string::npos) xml[digit] = 'x';
      }
    }
    TCaseEditor editor;
    if (!editor.LoadFromXML(xml)) {
      EXPECT_FALSE(editor.LastLoadError.empty());
    }
    EXPECT_NO_THROW(DocumentXml(*editor.Document, 3)) << round;
    EXPECT_NO_THROW(SaveDocument(*editor.Document)) << round;
  }
}

}  // namespace
}  // namespace quaver::test
