/*
 * Writes a dataset as one HTML page or a series of them, each a complete document with its own
 * head, caption row and footer. Export fixes the columns, fires OnBeginExport and only then reads
 * the alignments and builds the style sheet, so options set by a handler still count. For each
 * record it opens a page when one is due, writes the row and closes the page when it is full. A
 * cell's value passes through CellText, PageText and EncodeText in that order: formatted, turned
 * into UTF-8, then escaped.
 */
#include "export/html_export.h"

#include <array>
#include <cctype>
#include <string_view>
#include <memory>

#include "export/export_file.h"
#include "platform/os/code_page.h"
#include "platform/os/paths.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// The template colours as written in HTML (0xRRGGBB).
struct TTemplateColors {
  uint32_t Background, Link, VLink, ALink, Text, HeadersRowBg, HeadersRowFont, TableBg, TableFont,
      OddRowBg;
};

// Indexed by the THTMLTemplate value, so the rows must keep the order of that enumeration and the
// colours the order of the members above.
constexpr std::array<TTemplateColors, 9> Templates = {{
    // htBW
    {0xFFFFFF, 0xFF0000, 0x800080, 0x0000FF, 0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xF3F3F3},
    // htClassic
    {0x333399, 0x69EF7D, 0xFF00FF, 0x00FF00, 0xFFFFFF, 0xFF0000, 0xFFFFFF, 0x007AEC, 0xFFFFFF, 0x006BCE},
    // htColorFul
    {0x339966, 0x0066CC, 0x923FC1, 0x0000FF, 0xFFFFFF, 0xCC0033, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFAF100},
    // htGray
    {0xFFFFFF, 0xFF0000, 0x800080, 0x0000FF, 0x000000, 0x808080, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xEEEEEE},
    // htMS_Money
    {0xFFFFFF, 0xFF0000, 0x800080, 0x0000FF, 0x000000, 0xCEC6B5, 0x000000, 0xDEE7DE, 0x000000, 0xFFFBF0},
    // htMurky
    {0x317676, 0xFFE760, 0xCCCC39, 0xFFFF00, 0xFFFFFF, 0x3A9393, 0xFFFFFF, 0x276262, 0xFFE760, 0x367800},
    // htOlive
    {0xFFFFFF, 0xFF0000, 0x800080, 0x0000FF, 0x5F605F, 0xCFC890, 0x000000, 0xFFFFFF, 0x5F605F, 0xFFFFCF},
    // htPlain
    {0xFFFFFF, 0xFF0000, 0x800080, 0x0000FF, 0x000000, 0x068FE6, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFCD9},
    // htSimple
    {0xFFFFFF, 0xFF0000, 0x800080, 0x0000FF, 0x004080, 0x336699, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFFCF},
}};

// TColor holds red in its lowest byte and HTML in its highest, so the outer bytes change places:
// 0x0066CC becomes 0xCC6600.
TColor FromHtml(uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A font name inside the style element: what could end the rule or the
// element is written as a CSS escape.
std::string CssText(const std::string& text) {
  // The space after an escape ends it; without it a following hex digit would be read as part of
  // the number. So ";a" is written as "\3b a".
  std::string result;
  for (char c : text) {
    // std::isalnum is undefined for negative values, which a plain char can have for bytes from
    // 0x80 up.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || std::isalnum(byte) || std::string_view(" ,'\"_.-").find(c) != std::string_view::npos)
      result += c;
    else
      result += Format("\\%x ", {static_cast<int>(byte)});
  }
  return result;
}

// The result is an index into AlignmentWords, where 0 means no align attribute. The word must
// already be in upper case, as ReadAlignments passes it.
int AlignmentCode(const std::string& word) {
  if (word == "L" || word == "LEFT" || word == "ALLEFT") return 1;
  if (word == "R" || word == "RIGHT" || word == "ALRIGHT") return 2;
  if (word == "C" || word == "CENTER" || word == "ALCENTER") return 3;
  return 0;
}

constexpr std::array<const char*, 4> AlignmentWords = {"", "Left", "Right", "Center"};

}  // namespace

std::string ColorToHtml(TColor color) {
  // Two digits per byte keep the leading zeros: 0xCC6600 gives "#0066CC".
  return "#" + IntToHex(color & 0xFF, 2) + IntToHex((color >> 8) & 0xFF, 2) + IntToHex((color >> 16) & 0xFF, 2);
}

TVHTMLExport::TVHTMLExport() {
  Header.Add("<br>");
  Footer.Add("<br>");
  Formats().SetIntegerFormat("");
  Formats().SetFloatFormat("");
  Formats().SetCurrencyFormat("");
  Formats().SetDateTimeFormat("");
  SetHTMLTemplate(htClassic);
}

void TVHTMLExport::SetHTMLTemplate(THTMLTemplate value) {
  // Choosing the template already set changes nothing, so colours altered since then stay.
  // htCustom keeps the current colours as well.
  if (value == template_) return;
  template_ = value;
  if (value != htCustom) ApplyTemplate(value);
}

// Overwrites the colours and the text font's name, so a caller's own choices belong after the
// template is set.
void TVHTMLExport::ApplyTemplate(THTMLTemplate value) {
  const TTemplateColors& colors = Templates[value];
  HTMLOptions.BackgroundColor = FromHtml(colors.Background);
  HTMLOptions.LinkColor = FromHtml(colors.Link);
  HTMLOptions.VLinkColor = FromHtml(colors.VLink);
  HTMLOptions.ALinkColor = FromHtml(colors.ALink);
  HTMLOptions.TextFont.Color = FromHtml(colors.Text);
  HTMLOptions.TextFont.Name = "Arial";
  TableOptions.HeadersRowBgColor = FromHtml(colors.HeadersRowBg);
  TableOptions.HeadersRowFontColor = FromHtml(colors.HeadersRowFont);
  TableOptions.TableBgColor = FromHtml(colors.TableBg);
  TableOptions.TableFontColor = FromHtml(colors.TableFont);
  TableOptions.OddRowBgColor = FromHtml(colors.OddRowBg);
}

std::string TVHTMLExport::EncodeText(const std::string& text) const {
  std::string result;
  result.reserve(text.size());
  // Going byte by byte suits UTF-8, whose multi-byte characters contain no ASCII bytes. Each
  // source byte is looked at once, so the "&" of an inserted entity is not escaped again.
  for (char c : text) {
    switch (c) {
      case '"': result += "&quot;"; break;
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      // Readers turn a raw one into a line feed.
      case '\r': result += "&#13;"; break;
      default: result += c;
    }
  }
  return result;
}

bool TVHTMLExport::Export() {
  fields_.clear();
  const bool result = TVExport::Export();
  fields_ = ExportedFields();
  Fire(OnBeginExport);
  ReadAlignments();
  const std::vector<std::string> style = StyleSheet();
  std::unique_ptr<TExportFile> page;
  int record = 0;
  // A dataset without records still gives one page with the caption row.
  if (Data().Eof()) StartPage(page, 1, style);
  for (TDataSet& data = Data(); !data.Eof(); data.Next()) {
    ++record;
    // A limit of 0 puts all records on one page. With 10 per page, record 11 gives row 0 and page
    // (11 - 1) / 10 + 1 = 2.
    const int rowOnPage = maxRecords_ == 0 ? record - 1 : (record - 1) % maxRecords_;
    if (rowOnPage == 0) StartPage(page, maxRecords_ == 0 ? 1 : (record - 1) / maxRecords_ + 1, style);
    WriteRecord(*page, rowOnPage % 2 == 0);
    FireRecordExported(OnRecordExported);
    // The page is closed with its last record, not before the next one, so 20 records at 10 per
    // page leave two files and no empty third.
    if (maxRecords_ != 0 && record % maxRecords_ == 0) {
      ClosePage(*page);
      page->Close();
      page.reset();
    }
  }
  if (page) {
    ClosePage(*page);
    page->Close();
  }
  Fire(OnEndExport);
  return result;
}

void TVHTMLExport::ReadAlignments() {
  // WriteRecord indexes this list by column, so it must be sized again whenever the exported
  // fields change.
  alignments_.assign(fields_.size(), 0);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string name = UpperCase(fields_[i]->DisplayName());
    std::string lineName, value;
    for (const std::string& line : ColumnsAllign) {
      if (SplitOptionLine(line, lineName, value) && UpperCase(lineName) == name) {
        // The last matching line wins, and an unknown word sets the column back to no alignment.
        alignments_[i] = AlignmentCode(UpperCase(Trim(value)));
      }
    }
  }
}

std::vector<std::string> TVHTMLExport::StyleSheet() const {
  const THTMLOptions& html = HTMLOptions;
  const TTableOptions& table = TableOptions;
  std::vector<std::string> lines = {
      "  BODY { background: " + ColorToHtml(html.BackgroundColor) + ";" + " color: " +
          ColorToHtml(html.TextFont.Color) + ";",
      "         font-family: " + CssText(html.TextFont.Name) + ";"};
  // This line goes inside the BODY rule, which is still open here; the brace added next closes it.
  if (!html.BackgroundFileName.empty()) {
    lines.push_back(Format("background-image: url(%s)", {html.BackgroundFileName}));
  }
  lines.insert(lines.end(),
               {"  }", "  A:link { color: " + ColorToHtml(html.LinkColor) + " }",
                "  A:visited { color: " + ColorToHtml(html.VLinkColor) + " }",
                "  A:active { color: " + ColorToHtml(html.ALinkColor) + " }",
                "  .ThRows { background-color: " + ColorToHtml(table.HeadersRowBgColor) + "; " + " color: " +
                    ColorToHtml(table.HeadersRowFontColor) + ";",
                "            font-weight: bold; text-align: center }",
                "  .TrRows { background-color: " + ColorToHtml(table.TableBgColor) + "; " + " color: " +
                    ColorToHtml(table.TableFontColor) + " }",
                "  .TrOdd  { background-color: " + ColorToHtml(table.OddRowBgColor) + "; " + " color: " +
                    ColorToHtml(table.TableFontColor) + " }"});
  return lines;
}

// The page number goes before the first "." of the file's own name, so a
// dot in a folder name never moves it into another folder.
std::string TVHTMLExport::PageFileName(int page) const {
  if (maxRecords_ == 0) return FileName;
  const std::string name = ExtractFileName(FileName);
  const size_t dot = name.find('.');
  const std::string number = IntToStr(page);
  // Page 2 of "out.dir/report.html" becomes "out.dir/report2.html"; a name without a dot gets the
  // number at its end.
  const std::string paged = dot == std::string::npos ? name + number : name.substr(0, dot) + number + name.substr(dot);
  return FileName.substr(0, FileName.size() - name.size()) + paged;
}

void TVHTMLExport::StartPage(std::unique_ptr<TExportFile>& page, int number,
                             const std::vector<std::string>& style) {
  // The new page is left open with its table begun; the caller must finish it with ClosePage and
  // then Close.
  page.reset();
  page = std::make_unique<TExportFile>(PageFileName(number), TExportFile::omCreate);
  page->WriteLine("<HTML>");
  page->WriteLine("<HEAD>");
  page->WriteLine(" <meta charset=" + Quoted("utf-8") + ">");
  page->WriteLine(" <Title>" + EncodeText(Title) + "</Title>");
  if (UsingCSS == usInternal) {
    page->WriteLine(" <Style type=" + Quoted("text/css") + ">");
    for (const std::string& line : style) page->WriteLine(line);
    page->WriteLine(" </Style>");
  } else {
    // The default name comes from FileName, not from the numbered page name, so the pages of an
    // export share one style sheet.
    if (CSSFileName.empty()) CSSFileName = ChangeFileExt(FileName, ".css");
    page->WriteLine(" <link rel=" + Quoted("stylesheet") + " type=" + Quoted("text/css") +
                    " href=" + Quoted(EncodeText(CSSFileName)) + ">");
    // Written along with the first page; later pages only link to it.
    if (number == 1) {
      TExportFile css(CSSFileName, TExportFile::omCreate);
      for (const std::string& line : style) css.WriteLine(line);
      css.Close();
    }
  }
  page->WriteLine("</HEAD>");
  page->WriteLine("<BODY>");
  // Header and Footer lines go out unescaped because they hold markup, such as the default "<br>".
  for (const std::string& line : Header) page->WriteLine(line);
  page->WriteLine("<Table Border=" + Quoted(IntToStr(TableOptions.Border)) +
                  " Cellpadding=" + Quoted(IntToStr(TableOptions.CellPadding)) +
                  " Cellspacing=" + Quoted(IntToStr(TableOptions.CellSpacing)) + ">");
  page->WriteLine("  <tr>");
  for (const std::string& caption : CaptionList()) {
    page->WriteLine("    <td class=" + Quoted("ThRows") + ">" + EncodeText(PageText(caption)) + "</td>");
  }
  page->WriteLine("  </tr>");
}

// The flag is true for the first row of a page and every second one after it; the count starts
// again on each page.
void TVHTMLExport::WriteRecord(TExportFile& page, bool odd) const {
  page.WriteLine("  <tr>");
  for (size_t i = 0; i < fields_.size(); ++i) {
    std::string cell = "    <td class=" + Quoted(odd ? "TrOdd" : "TrRows");
    if (alignments_[i] != 0) cell += std::string(" align=") + AlignmentWords[alignments_[i]];
    const std::string text = PageText(CellText(*fields_[i]));
    // A null or empty value is written as a non-breaking space, so the cell is not left without
    // content.
    page.WriteLine(cell + ">" + (text.empty() ? "&nbsp" : EncodeText(text)) + "</td>");
  }
  page.WriteLine("  </tr>");
}

// Ends only the markup. The file stays open until the caller's Close, which is where a failed
// write is reported.
void TVHTMLExport::ClosePage(TExportFile& page) const {
  page.WriteLine("</Table>");
  for (const std::string& line : Footer) page.WriteLine(line);
  page.WriteLine("</BODY>");
  page.WriteLine("</HTML>");
}

// The dataset's text in the page's UTF-8; what is not valid in its set is
// read as Windows-1252 where the set is none, else becomes "?".
std::string TVHTMLExport::PageText(const std::string& text) const {
  // Valid UTF-8 passes unchanged only where the set is none or UTF-8. In another set the same
  // bytes mean something else: C3 A9 is one character in UTF-8 but two in Windows-1252.
  if (IsUtf8(text) && (TextCharset.empty() || SameText(TextCharset, "UTF-8"))) return text;
  return ToUtf8(text, TextCharset.empty() ? AnsiCharset : TextCharset);
}

// Date and time columns keep their own text unless a UserFormats line
// formats them.
std::string TVHTMLExport::CellText(const TField& field) const {
  if (field.IsNull()) return {};
  // The date-time value is read from date and time fields only; other kinds pass 0 in its place.
  return FormatField(field, field.FieldName(), IsDateTimeField(field) ? field.AsDateTime() : 0, false);
}

}  // namespace quaver
