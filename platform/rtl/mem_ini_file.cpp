/*
 * Keeps an INI file as a list of sections, each holding its lines as text and an index from
 * upper-cased name to line number. SetStrings parses text through AddSection and AddLine; reads
 * and writes then go through FindSection and FindLine, and UpdateFile turns the list back into
 * text with GetStrings. An index must change together with the list it points into, which is why
 * sections and lines are added through those two helpers.
 */
#include "platform/rtl/mem_ini_file.h"

#include <filesystem>
#include <iterator>
#include <utility>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/strings.h"

namespace quaver {

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName_, ec)) return;
  TStringList list;
  list.LoadFromFile(fileName_);
  // The mark is cut off before parsing: a first line that still carried it would not start with
  // '[', and its section would be lost.
  if (list.Count() > 0 && Utf8BomSize(list[0]) > 0) {
    bom_ = true;
    list.SetStrings(0, list[0].substr(Utf8BomSize(list[0])));
  }
  SetStrings(list);
}

void TMemIniFile::TSection::AddLine(std::string line) {
  // Lines.size() is read before the push, so it is the index the new line gets. emplace leaves an
  // existing entry alone, so of "A=1" and "a=2" the first is found. A line without '=' is kept for
  // writing back but gets no entry.
  const size_t eq = line.find('=');
  if (eq != std::string::npos) Keys.emplace(UpperCase(Trim(line.substr(0, eq))), Lines.size());
  Lines.push_back(std::move(line));
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& name) const {
  const auto found = sectionIndex_.find(UpperCase(name));
  return found == sectionIndex_.end() ? nullptr : &*found->second.front();
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& name) {
  return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

TMemIniFile::TSection& TMemIniFile::AddSection(const std::string& name) {
  sections_.push_back(TSection{name, {}, {}});
  sectionIndex_[UpperCase(name)].push_back(std::prev(sections_.end()));
  return sections_.back();
}

int TMemIniFile::FindLine(const TSection& section, const std::string& ident) {
  const auto found = section.Keys.find(UpperCase(ident));
  return found == section.Keys.end() ? -1 : static_cast<int>(found->second);
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
  const TSection* found = FindSection(section);
  const int line = found ? FindLine(*found, ident) : -1;
  if (line < 0) return defaultValue;
  const std::string& text = found->Lines[static_cast<size_t>(line)];
  return Trim(text.substr(text.find('=') + 1));
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  // Checked before the section is looked up, so a refused entry leaves no new, empty section
  // behind.
  CheckIniEntry(section, ident, value);
  TSection* found = FindSection(section);
  if (!found) found = &AddSection(section);
  const int line = FindLine(*found, ident);
  if (line < 0) found->AddLine(ident + "=" + value);
  else found->Lines[static_cast<size_t>(line)] = ident + "=" + value;
}

void TMemIniFile::EraseSection(const std::string& section) {
  const auto found = sectionIndex_.find(UpperCase(section));
  if (found == sectionIndex_.end()) return;
  sections_.erase(found->second.front());
  // A second section of that name becomes the first.
  found->second.erase(found->second.begin());
  // FindSection calls front() on the entry it finds, so no empty vector may stay in the index.
  if (found->second.empty()) sectionIndex_.erase(found);
}

void TMemIniFile::Clear() {
  sections_.clear();
  sectionIndex_.clear();
}

void TMemIniFile::UpdateFile() const {
  TStringList list;
  GetStrings(list);
  if (bom_ && list.Count() > 0) list.SetStrings(0, std::string(Utf8Bom) + list[0]);
  list.SaveToFile(fileName_);
}

void TMemIniFile::GetStrings(TStringList& list) const {
  list.Clear();
  for (const TSection& section : sections_) {
    list.Add("[" + section.Name + "]");
    for (const std::string& line : section.Lines) list.Add(line);
    list.Add("");
  }
}

void TMemIniFile::SetStrings(const TStringList& list) {
  Clear();
  TSection* current = nullptr;
  for (const std::string& item : list) {
    const std::string line = Trim(item);
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = &AddSection(line.substr(1, line.size() - 2));
    } else if (current) {
      current->AddLine(line);
    }
  }
}

}  // namespace quaver
