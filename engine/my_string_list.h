// TMyStringList: the string list that reads the option strings script
// authors write everywhere ("a=1; b=\"x;y\"") and the comma lists of OUTPUT.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace quaver {

class TMyStringList : public TStringList {
 public:
  // Items end at ";" or at any control character (line breaks, tabs);
  // blanks after a separator are skipped, blanks before one stay. Double
  // quotes may enclose any part of an item ("" inside gives one quote) and
  // protect separators; an unclosed quote runs to the end.
  void SetOptionText(const std::string& text);
  // Items are separated by "," or blanks; an item that begins with a single
  // quote runs to the closing quote ('' inside gives one quote).
  void SetQuotedCommaText(const std::string& text);
};

// An item as SetOptionText reads it, and where it stands in the text read.
struct TOptionItem {
  std::string Text;
  size_t Begin;
  size_t End;
};
std::vector<TOptionItem> ReadOptionItems(const std::string& text);
// The items as ReadOptionItems reads them, except that a value in braces
// (ODBC's quoting, "}}" inside) runs to its closing brace whatever it holds
// and stays as written, braces included.
std::vector<TOptionItem> ReadBracedOptionItems(const std::string& text);
// The same items, each handed to take as it is read: a long text holds many.
void ReadBracedOptionItems(std::string_view text, const std::function<void(TOptionItem&&)>& take);

}  // namespace quaver
