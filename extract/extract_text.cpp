/*
 * Builds pieces of script text, SQL name filters and numbered file names, and looks names up in
 * lists. The functions keep no state and run no query: callers hand in a list or a text and get a
 * value back. TNameIndex records the positions of a list when it is constructed, so it has to be
 * built again after the list changes.
 */
#include "extract/extract_text.h"

#include "platform/os/paths.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

constexpr int BoxWidth = 76;
constexpr int NamesPerGroup = 200;
constexpr size_t ChunkLength = 100;

std::string Blanks(int count) { return count > 0 ? std::string(count, ' ') : std::string(); }

// The name without its extension and without any ".$$vlm$$" marker.
std::string BaseName(const std::string& name) {
  const std::string marker = ".$$vlm$$";
  return StringReplace(ChangeFileExt(name, marker), marker, "", {.ReplaceAll = true, .IgnoreCase = true});
}

std::string PadNumber(int64_t number) {
  std::string digits = IntToStr(number);
  return digits.size() < 4 ? std::string(4 - digits.size(), '0') + digits : digits;
}

}  // namespace

std::string CommentBox(const std::string& title) {
  const std::string rule = "/*" + std::string(BoxWidth, '*') + "*/";
  const int length = static_cast<int>(title.size());
  // An odd blank goes to the right: a title of 11 characters gets 32 on the left and 33 on the
  // right.
  const int left = (BoxWidth - length) / 2;
  const int right = BoxWidth - length - left;
  return rule + "\r\n/*" + Blanks(left) + title + Blanks(right) + "*/\r\n" + rule;
}

std::string BuildNameFilter(const TStringList& names, const std::string& column) {
  std::string result = "(" + column + " in (";
  std::string chunk;
  const int last = names.Count() - 1;
  for (int i = 0; i <= last; ++i) {
    chunk += QuotedStr(names[i]);
    // Starts a new IN group after the names at index 200, 400 and so on, so the first group holds
    // up to 201 names and later ones up to 200. The test against last avoids opening a group that
    // would stay empty.
    if (i > 0 && i % NamesPerGroup == 0 && i != last)
      chunk += ")) or (" + column + " in (";
    else if (i != last)
      chunk += ",";
    if (chunk.size() > ChunkLength) {
      result += chunk + "\r\n";
      chunk.clear();
    }
  }
  return "(" + result + chunk + "))" + ")";
}

std::string NextPartName(const std::string& path, bool bare) {
  const std::string extension = ExtractFileExt(ExtractFileName(path));
  std::string name = BaseName(ExtractFileName(path));
  int64_t next = 1;
  int32_t number = 0;
  // out.0001.sql has the base name out.0001 and becomes out.0002.sql; out.sql has no number and
  // becomes out.0001.sql.
  if (name.size() >= 5 && name[name.size() - 5] == '.' && TryStrToInt(name.substr(name.size() - 4), number) &&
      number > 0) {
    next = int64_t{number} + 1;
    name.resize(name.size() - 5);
  }
  const std::string part = name + "." + PadNumber(next) + extension;
  return bare ? part : ExtractFilePath(path) + part;
}

bool NamesDomain(const std::string& fieldSource) {
  if (fieldSource.empty()) return false;
  // RDB$ followed by digits alone, as in RDB$12, is a name the server generates for a column typed
  // without a domain; RDB$ADMIN still counts as a domain.
  if (!StartsStr("RDB$", fieldSource)) return true;
  const std::string number = fieldSource.substr(4);
  return number.empty() || number.find_first_not_of("0123456789") != std::string::npos;
}

int IndexOfExact(const TStringList& list, const std::string& name) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == name) return i;
  return -1;
}

TNameIndex::TNameIndex(const TStringList& list, bool queryFiltered) : queryFiltered_(queryFiltered) {
  for (int i = 0; i < list.Count(); ++i) indices_.emplace(list[i], i);
}

int TNameIndex::IndexOf(const std::string& name) const {
  const auto found = indices_.find(name);
  return found == indices_.end() ? -1 : found->second;
}

}  // namespace quaver
