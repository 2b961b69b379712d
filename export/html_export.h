// TVHTMLExport: the exported columns of a dataset as an HTML page holding
// one table, styled by a style sheet whose colours come from nine built-in
// templates. The records can be split over pages of at most MaxRecords rows,
// and the style sheet can go into a file of its own.
#pragma once

#include <string>
#include <vector>

#include "export/vexport.h"

namespace quaver {

class TExportFile;

enum TUsingCSS { usInternal = 0, usExternal = 1 };

enum THTMLTemplate { htBW, htClassic, htColorFul, htGray, htMS_Money, htMurky, htOlive, htPlain, htSimple, htCustom };

struct TTableOptions {
  int Border = 1;
  int CellPadding = 4;
  int CellSpacing = 1;
  TStringList AdvancedAttributes;
  TColor HeadersRowBgColor = 0;
  TColor HeadersRowFontColor = 0;
  TColor TableBgColor = 0;
  TColor TableFontColor = 0;
  TColor OddRowBgColor = 0;
};

struct THTMLOptions {
  TColor BackgroundColor = 0;
  TColor LinkColor = 0;
  TColor VLinkColor = 0;
  TColor ALinkColor = 0;
  std::string BackgroundFileName;
  TFont TextFont;
  TStringList AdvancedAttributes;
};

// "#RRGGBB".
std::string ColorToHtml(TColor color);

class TVHTMLExport : public TVExport {
 public:
  TVHTMLExport();

  bool Export() override;
  // Replaces the double quote, "&", "<", ">" and carriage return by their
  // entities.
  std::string EncodeText(const std::string& text) const override;

  THTMLTemplate HTMLTemplate() const { return template_; }
  // Copies the template's colours into the options (htCustom copies none).
  void SetHTMLTemplate(THTMLTemplate value);
  int MaxRecords() const { return maxRecords_; }
  // Rows per page; 0 puts all on one page, a negative value counts as 0.
  void SetMaxRecords(int value) { maxRecords_ = value < 0 ? 0 : value; }

  TUsingCSS UsingCSS = usInternal;
  bool UseGraphics = false;
  TTableOptions TableOptions;
  THTMLOptions HTMLOptions;
  // The style-sheet file of usExternal; the page's name with ".css" when empty.
  std::string CSSFileName;
  // field name=alignment lines: L, LEFT, ALLEFT, R, RIGHT, ALRIGHT, C, CENTER, ALCENTER.
  TStringList ColumnsAllign;
  // The iconv set of the dataset's text; "" for bytes of no known set. Pages
  // are UTF-8 and say so.
  std::string TextCharset = "UTF-8";

 private:
  void ApplyTemplate(THTMLTemplate value);
  void ReadAlignments();
  std::vector<std::string> StyleSheet() const;
  std::string PageFileName(int page) const;
  void StartPage(std::unique_ptr<TExportFile>& page, int number, const std::vector<std::string>& style);
  void WriteRecord(TExportFile& page, bool odd) const;
  void ClosePage(TExportFile& page) const;
  std::string CellText(const TField& field) const;
  std::string PageText(const std::string& text) const;

  THTMLTemplate template_ = htCustom;
  int maxRecords_ = 0;
  std::vector<TField*> fields_;
  // Per column: 0 none, 1 left, 2 right, 3 center.
  std::vector<int> alignments_;
};

}  // namespace quaver
