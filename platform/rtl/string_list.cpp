/*
 * Keeps strings and object pointers in two vectors of equal length, so each change that adds,
 * removes or reorders items touches both at the same index. Add, AddStrings and the text setters
 * all end in AddObject, which on a sorted list finds the place and applies Duplicates.
 * CompareStrings decides equality and order for strings in both searching and sorting, so a sorted
 * list is sorted again when its case rule changes. Objects are plain pointers, never freed here.
 */
#include "platform/rtl/string_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/whole_file.h"

namespace quaver {
namespace {

[[noreturn]] void RaiseSortedListError() { throw EStringListError("Operation not allowed on sorted list"); }

// Blanks and control characters end an unquoted item of delimited text.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// An empty s needs no quotes here, so the items a, empty and b are written as a,,b.
bool NeedsQuotes(const std::string& s, char delimiter, char quote) {
  return std::any_of(s.begin(), s.end(), [&](char c) { return IsBlank(c) || c == delimiter || c == quote; });
}

size_t SkipBlanks(const std::string& s, size_t pos) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  return pos;
}

// Items needing it are quoted; a single empty item is written as two quotes
// so that it reads back as one item.
std::string JoinDelimited(const std::vector<std::string>& items, char delimiter, char quote) {
  if (items.size() == 1 && items[0].empty()) return std::string(2, quote);
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += delimiter;
    text += NeedsQuotes(items[i], delimiter, quote) ? AnsiQuotedStr(items[i], quote) : items[i];
  }
  return text;
}

// Blanks and the delimiter separate unquoted items; quoted items keep their
// blanks; two delimiters in a row give an empty item.
std::vector<std::string> SplitDelimited(const std::string& text, char delimiter, char quote) {
  std::vector<std::string> items;
  size_t pos = SkipBlanks(text, 0);
  while (pos < text.size()) {
    if (text[pos] == quote) {
      // pos moves past the closing quote. What follows it directly starts a new item, so "a"b
      // gives a and b.
      items.push_back(AnsiExtractQuotedStr(text, pos, quote));
    } else {
      // A quote inside the run has no effect: a"b stays one item. In a,,b the second comma makes
      // the run empty, and the delimiter test below steps past it, so the loop moves on.
      size_t start = pos;
      while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != delimiter) ++pos;
      items.push_back(text.substr(start, pos - start));
    }
    pos = SkipBlanks(text, pos);
    if (pos < text.size() && text[pos] == delimiter) {
      if (pos + 1 == text.size()) items.emplace_back();  // a trailing delimiter ends with an empty item
      pos = SkipBlanks(text, pos + 1);
    }
  }
  return items;
}

}  // namespace

const std::string& TStringList::operator[](int index) const {
  CheckIndex(index);
  return items_[index];
}

void TStringList::SetStrings(int index, const std::string& s) {
  if (sorted_) RaiseSortedListError();
  CheckIndex(index);
  items_[index] = s;
}

void* TStringList::Objects(int index) const {
  CheckIndex(index);
  return objects_[index];
}

void TStringList::SetObjects(int index, void* object) {
  CheckIndex(index);
  objects_[index] = object;
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, void* object) {
  // This default appends. On a sorted list Find overwrites it even when it returns false: adding b
  // to a, c gives 1. With dupIgnore the passed object is dropped; with dupAccept the new item goes
  // in front of its equals.
  int index = Count();
  if (sorted_ && Find(s, index)) {
    if (Duplicates == TDuplicates::dupIgnore) return index;
    if (Duplicates == TDuplicates::dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, void* object) {
  if (sorted_) RaiseSortedListError();
  if (index < 0 || index > Count()) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  InsertItem(index, s, object);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  objects_.erase(objects_.begin() + index);
}

void TStringList::Clear() {
  items_.clear();
  objects_.clear();
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[a], items_[b]);
  std::swap(objects_[a], objects_[b]);
}

void TStringList::Move(int from, int to) {
  if (from == to) return;
  // Checked before anything changes, so a failed move loses nothing.
  if (sorted_) RaiseSortedListError();
  CheckIndex(from);
  CheckIndex(to);
  std::string s = std::move(items_[from]);
  void* object = objects_[from];
  Delete(from);
  // The index counts in the shortened list: moving 0 to 2 in a, b, c gives b, c, a. Checked
  // against the longer list, it is now at most Count(), as InsertItem needs.
  InsertItem(to, s, object);
}

void TStringList::Assign(const TStringList& other) {
  // Without this, Clear would empty the source too. Only items and objects are taken; sorting and
  // Duplicates stay this list's own.
  if (&other == this) return;
  Clear();
  AddStrings(other);
}

void TStringList::AddStrings(const TStringList& other) {
  // Copies first, so adding a list to itself doubles it once.
  const std::vector<std::string> items = other.items_;
  const std::vector<void*> objects = other.objects_;
  for (size_t i = 0; i < items.size(); ++i) AddObject(items[i], objects[i]);
}

int TStringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i) {
    if (CompareStrings(items_[i], s) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfName(const std::string& name) const {
  // Scans a sorted list too, because its order is that of whole items, not names: a!=1 comes
  // before a=1. An item without the separator never matches.
  for (int i = 0; i < Count(); ++i) {
    size_t at = items_[i].find(NameValueSeparator);
    if (at != std::string::npos && CompareStrings(items_[i].substr(0, at), name) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const void* object) const {
  auto it = std::find(objects_.begin(), objects_.end(), object);
  return it == objects_.end() ? -1 : static_cast<int>(it - objects_.begin());
}

bool TStringList::Find(const std::string& s, int& index) const {
  // Needs the items in CompareStrings order. In a, c, e, looking for c gives true and 1, d gives
  // false and 2, f gives false and 3, the place after the last item.
  auto it = std::lower_bound(items_.begin(), items_.end(), s,
                             [this](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && CompareStrings(*it, s) == 0;
}

void TStringList::SetSorted(bool sorted) {
  // Only the change from unsorted to sorted sorts. Duplicates already in the list stay, and
  // switching off leaves the order as it is.
  if (sorted && !sorted_) {
    sorted_ = true;
    Sort();
  }
  sorted_ = sorted;
}

void TStringList::Sort() {
  // Positions are sorted instead of items, so that strings and objects can take the same new
  // order: c, a, b gives 1, 2, 0. Equal items keep their earlier order.
  std::vector<size_t> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return CompareStrings(items_[a], items_[b]) < 0; });
  std::vector<std::string> items;
  std::vector<void*> objects;
  items.reserve(order.size());
  objects.reserve(order.size());
  for (size_t i : order) {
    items.push_back(std::move(items_[i]));
    objects.push_back(objects_[i]);
  }
  items_ = std::move(items);
  objects_ = std::move(objects);
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  caseSensitive_ = value;
  // Find relies on the order of the current comparison: a, B without regard to case becomes B, a
  // with it.
  if (sorted_) Sort();
}

std::string TStringList::Names(int index) const {
  const std::string& s = (*this)[index];
  size_t at = s.find(NameValueSeparator);
  return at == std::string::npos ? std::string() : s.substr(0, at);
}

std::string TStringList::Values(const std::string& name) const {
  int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValues(const std::string& name, const std::string& value) {
  int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string item = name + NameValueSeparator + value;
  if (index < 0) {
    Add(item);
  } else if (sorted_) {
    // A sorted list keeps its order: the new item goes where it belongs.
    Delete(index);
    Add(item);
  } else {
    items_[index] = item;
  }
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& s = (*this)[index];
  size_t at = s.find(NameValueSeparator);
  return at == std::string::npos ? std::string() : s.substr(at + 1);
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string& s : items_) text.append(s).append("\r\n");
  return text;
}

void TStringList::SetText(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
    // In this order CR LF is one break, while LF CR is two. A break ends a line and does not start
    // one, so a with CR LF gives one item.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  AssignItems(lines);
}

std::string TStringList::CommaText() const { return JoinDelimited(items_, ',', '"'); }

void TStringList::SetCommaText(const std::string& text) { AssignItems(SplitDelimited(text, ',', '"')); }

std::string TStringList::DelimitedText() const { return JoinDelimited(items_, Delimiter, QuoteChar); }

void TStringList::SetDelimitedText(const std::string& text) { AssignItems(SplitDelimited(text, Delimiter, QuoteChar)); }

void TStringList::LoadFromFile(const std::string& fileName) {
  // Binary mode hands the line breaks to SetText unchanged. The list is not touched before that
  // call, so a failed open leaves it as it was.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EReadError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  SetText(bytes);
}

void TStringList::SaveToFile(const std::string& fileName, mode_t mode) const {
  const TWholeFileResult saved = ReplaceFileWhole(fileName, Text(), mode);
  if (!saved.Created) throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(saved.Error));
  if (saved.Error) throw EWriteError("Cannot write file \"" + fileName + "\". " + std::strerror(saved.Error));
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
  return caseSensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

void TStringList::InsertItem(int index, const std::string& s, void* object) {
  // Checks nothing: the caller gives an index from 0 to Count() and, on a sorted list, the right
  // place.
  items_.insert(items_.begin() + index, s);
  objects_.insert(objects_.begin() + index, object);
}

void TStringList::AssignItems(const std::vector<std::string>& items) {
  // The old content is gone before the first Add, so an exception for a duplicate leaves only the
  // items added so far.
  Clear();
  for (const std::string& s : items) Add(s);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace quaver
