/*
 * Splits option strings and comma lists into items. One loop, ReadItemsOf, drives a TextCursor
 * over the text, has a reader function take each item and hands it on with its begin and end
 * offsets. The list setters keep the text alone, while the TOptionItem readers keep the offsets
 * too. The braced variant runs on the same loop and then widens or drops the items it gets.
 */
#include "engine/my_string_list.h"

#include <string_view>
#include <utility>

#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Walks 8-bit text the way the option readers do: a character with code 0
// ends the text.
class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  size_t Pos() const { return pos_; }
  // Gives 0 at the end, which both item readers take as a stop, so they need no end test of their
  // own.
  unsigned char Current() const { return AtEnd() ? 0 : static_cast<unsigned char>(text_[pos_]); }
  void Step() { ++pos_; }
  void SkipBlanks() {
    while (!AtEnd() && Current() <= 32) ++pos_;
  }
  // After an item: blanks, one separator, blanks.
  void SkipSeparator(char separator) {
    SkipBlanks();
    if (Current() == static_cast<unsigned char>(separator)) {
      Step();
      SkipBlanks();
    }
  }
  std::string ExtractQuoted(char quote) { return AnsiExtractQuotedStr(text_, pos_, quote); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::string ReadOptionItem(TextCursor& cursor) {
  std::string item;
  while (true) {
    const unsigned char c = cursor.Current();
    // A blank is 32 and does not end the item. With a="x;y"z ;b the first item is a=x;yz and the
    // blank after it.
    if (c < 32 || c == ';') return item;
    if (c == '"') {
      item += cursor.ExtractQuoted('"');
    } else {
      item += static_cast<char>(c);
      cursor.Step();
    }
  }
}

std::string ReadCommaItem(TextCursor& cursor) {
  // The item ends at the closing quote, so text right behind it starts another item: 'a'b gives a
  // and b.
  if (cursor.Current() == '\'') return cursor.ExtractQuoted('\'');
  std::string item;
  for (unsigned char c = cursor.Current(); c > 32 && c != ','; c = cursor.Current()) {
    item += static_cast<char>(c);
    cursor.Step();
  }
  return item;
}

class UpdateGuard {
 public:
  // The destructor ends the update even when reading throws.
  explicit UpdateGuard(TStringList& list) : list_(list) { list_.BeginUpdate(); }
  ~UpdateGuard() { list_.EndUpdate(); }
  UpdateGuard(const UpdateGuard&) = delete;
  UpdateGuard& operator=(const UpdateGuard&) = delete;

 private:
  TStringList& list_;
};

// The items of text: blanks, an item, blanks, a separator, and so on; each
// handed to take as it is read.
template <typename Take>
void ReadItemsOf(std::string_view text, char separator, std::string (*readItem)(TextCursor&), Take take) {
  TextCursor cursor(text);
  cursor.SkipBlanks();
  // A reader may return an empty item, but SkipSeparator then passes the character that stopped
  // it, so the loop moves on. "a;;b" gives a, an empty item and b; "a;" gives a alone.
  while (!cursor.AtEnd()) {
    const size_t begin = cursor.Pos();
    std::string item = readItem(cursor);
    take(TOptionItem{std::move(item), begin, cursor.Pos()});
    cursor.SkipSeparator(separator);
  }
}

void ReadItems(TStringList& list, const std::string& text, char separator, std::string (*readItem)(TextCursor&)) {
  UpdateGuard guard(list);
  list.Clear();
  ReadItemsOf(text, separator, readItem, [&](TOptionItem&& item) { list.Add(item.Text); });
}

// The index after a value in braces that opens at open ("}}" stays inside);
// the end of text when it never closes.
size_t BracedValueEnd(std::string_view text, size_t open) {
  for (size_t j = open + 1; j < text.size(); ++j) {
    if (text[j] != '}') continue;
    // In "{a}}b}" the pair at 2 and 3 is stepped over and the brace at 5 closes, giving 6.
    if (j + 1 < text.size() && text[j + 1] == '}') {
      ++j;
      continue;
    }
    return j + 1;
  }
  return text.size();
}

}  // namespace

std::vector<TOptionItem> ReadOptionItems(const std::string& text) {
  std::vector<TOptionItem> items;
  ReadItemsOf(text, ';', ReadOptionItem, [&](TOptionItem&& item) { items.push_back(std::move(item)); });
  return items;
}

void ReadBracedOptionItems(std::string_view text, const std::function<void(TOptionItem&&)>& take) {
  const std::string_view read = text.substr(0, text.find('\0'));
  // The items a braced value holds are passed with it.
  size_t passed = 0;
  // In "a={x;y};b=1" the plain reader gives a={x at 0 to 4, y} at 5 to 7 and b=1 at 8. The first
  // is widened to end at 7, the second begins before 7 and is dropped, and the third is handed on.
  ReadItemsOf(read, ';', ReadOptionItem, [&](TOptionItem&& item) {
    if (item.Begin < passed) return;
    const size_t equals = read.find('=', item.Begin);
    // An equals sign or brace beyond this item belongs to a later one; npos fails the same
    // comparisons.
    const size_t open = equals < item.End ? read.find_first_not_of(' ', equals + 1) : std::string::npos;
    if (open < item.End && read[open] == '{') {
      const size_t end = BracedValueEnd(read, open);
      item = {std::string(read.substr(item.Begin, end - item.Begin)), item.Begin, end};
    }
    passed = item.End;
    take(std::move(item));
  });
}

std::vector<TOptionItem> ReadBracedOptionItems(const std::string& text) {
  std::vector<TOptionItem> items;
  ReadBracedOptionItems(text, [&](TOptionItem&& item) { items.push_back(std::move(item)); });
  return items;
}

void TMyStringList::SetOptionText(const std::string& text) { ReadItems(*this, text, ';', ReadOptionItem); }

void TMyStringList::SetQuotedCommaText(const std::string& text) { ReadItems(*this, text, ',', ReadCommaItem); }

}  // namespace quaver
