/*
 * Reads and changes INI files as lists of text lines. Nothing is cached between calls: each read
 * loads the file afresh and finds the section, then the key within its line range. A change loads
 * the file, edits single lines and writes the whole document back, so comments, blank lines and
 * unknown text elsewhere survive. Names are compared with SameText, and where a section or key is
 * repeated, reads use the first one.
 */
#include "platform/rtl/ini_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/whole_file.h"

namespace quaver {
namespace {

struct IniLine {
  enum Kind { Other, Section, Key } kind = Other;
  std::string name;
  std::string value;
};

// Takes off one pair of equal quotes, single or double. A lone quote character stays as it is,
// since the pair needs at least two characters.
std::string Unquoted(const std::string& value) {
  bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  return quoted ? value.substr(1, value.size() - 2) : value;
}

// Blank lines, comments (';') and lines without '=' are Other.
IniLine ParseLine(const std::string& line) {
  // The first '=' splits the line, so a = "x=y" gives the name a and the value x=y. A header ends
  // at its first ']' and the rest of the line is ignored; without a ']' the name runs to the end
  // of the line.
  const std::string text = Trim(line);
  if (text.empty() || text[0] == ';') return {};
  if (text[0] == '[') {
    size_t close = text.find(']', 1);
    return {IniLine::Section, Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}};
  }
  size_t eq = text.find('=');
  if (eq == std::string::npos) return {};
  return {IniLine::Key, Trim(text.substr(0, eq)), Unquoted(Trim(text.substr(eq + 1)))};
}

// The file as lines, written back with the line break and the UTF-8
// byte-order mark it came with.
struct IniDocument {
  std::vector<std::string> lines;
  std::string lineBreak = "\r\n";
  bool bom = false;

  // The lines of the first section of that name: [begin, end) after its header.
  bool FindSection(const std::string& section, size_t& begin, size_t& end) const {
    // With the lines [a], x=1, [b], looking for a gives begin 1 and end 2. The header is therefore
    // at begin - 1, which EraseSection relies on. When the section is not found, begin and end are
    // left untouched.
    for (size_t i = 0; i < lines.size(); ++i) {
      IniLine line = ParseLine(lines[i]);
      if (line.kind == IniLine::Section && SameText(line.name, section)) {
        begin = i + 1;
        end = begin;
        while (end < lines.size() && ParseLine(lines[end]).kind != IniLine::Section) ++end;
        return true;
      }
    }
    return false;
  }

  // The result is an index into all lines, not an offset from begin, so callers can use it on
  // lines directly.
  size_t FindKey(size_t begin, size_t end, const std::string& ident) const {
    for (size_t i = begin; i < end; ++i) {
      IniLine line = ParseLine(lines[i]);
      if (line.kind == IniLine::Key && SameText(line.name, ident)) return i;
    }
    return std::string::npos;
  }
};

// A missing or unreadable file reads as an empty one; before an update an
// unreadable file that exists is an error, so the update cannot wipe it.
IniDocument Load(const std::string& fileName, bool forUpdate = false) {
  IniDocument document;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    std::error_code error;
    if (forUpdate && std::filesystem::exists(fileName, error)) throw EFCreateError("Unable to write to " + fileName);
    return document;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  document.bom = Utf8BomSize(bytes) > 0;
  bytes.erase(0, Utf8BomSize(bytes));
  // One "\r\n" anywhere is enough to keep the default, so a file with mixed line breaks is written
  // back with "\r\n" throughout.
  if (bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos) document.lineBreak = "\n";
  TStringList lines;
  lines.SetText(bytes);
  document.lines.assign(lines.begin(), lines.end());
  return document;
}

// The last line gets a line break too, even if the loaded file ended without one.
void Save(const std::string& fileName, const IniDocument& document) {
  std::string bytes(document.bom ? Utf8Bom : "");
  for (const std::string& line : document.lines) bytes.append(line).append(document.lineBreak);
  if (ReplaceFileWhole(fileName, bytes).Error) throw EFCreateError("Unable to write to " + fileName);
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// Refuses names and values that would not parse back as the same entry: a section a]b would read
// as a, and a key a=b would read as the key a. An empty ident passes here; WriteString rejects it
// itself.
void CheckIniEntry(const std::string& section, const std::string& ident, const std::string& value) {
  if (HasLineBreak(section) || section.find(']') != std::string::npos) {
    throw EIniFileException("Invalid INI section name \"" + section + "\"");
  }
  const std::string name = Trim(ident);
  const bool readsAsOther = !name.empty() && (name[0] == '[' || name[0] == ';');
  // The file gives a name back without its edge blanks.
  if (HasLineBreak(ident) || ident.find('=') != std::string::npos || readsAsOther || name != ident) {
    throw EIniFileException("Invalid INI key name \"" + ident + "\"");
  }
  if (HasLineBreak(value)) throw EIniFileException("Invalid INI value for \"" + ident + "\": it contains a line break");
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  const IniDocument document = Load(fileName_);
  size_t begin = 0, end = 0;
  if (!document.FindSection(section, begin, end)) return defaultValue;
  size_t key = document.FindKey(begin, end, ident);
  // A key that is present with nothing after its '=' gives an empty string, not the default.
  return key == std::string::npos ? defaultValue : ParseLine(document.lines[key]).value;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t defaultValue) const {
  // A missing key becomes empty text here, which leaves it to StrToIntDef to supply the default,
  // as it does for text that is no number.
  return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
  // Any nonzero integer counts as true, so 2 reads as true, while a word such as yes is no number
  // and gives the default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& ident, double defaultValue) const {
  // Reads with the DecimalSeparator in force, so it must be the same one as when WriteFloat wrote
  // the value.
  return StrToFloatDef(ReadString(section, ident, ""), defaultValue);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  if (Trim(ident).empty()) throw EIniFileException("Invalid INI key name \"" + ident + "\"");
  // Both checks run before the file is loaded, so a refused entry leaves it untouched.
  CheckIniEntry(section, ident, value);
  IniDocument document = Load(fileName_, true);
  const std::string line = ident + "=" + value;
  size_t begin = 0, end = 0;
  if (!document.FindSection(section, begin, end)) {
    document.lines.push_back("[" + section + "]");
    document.lines.push_back(line);
  } else if (size_t key = document.FindKey(begin, end, ident); key != std::string::npos) {
    // The whole line is replaced, including any blanks around its '=' and quotes around the old
    // value.
    document.lines[key] = line;
  } else {
    // After the section's last line that is not blank, so blank separators stay.
    while (end > begin && Trim(document.lines[end - 1]).empty()) --end;
    // For [a], x=1, a blank line and [b], end goes from 3 back to 2, and the new key lands right
    // below x=1. In a section of blank lines only, it lands directly below the header.
    document.lines.insert(document.lines.begin() + end, line);
  }
  Save(fileName_, document);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int64_t value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  // FloatToStr keeps 15 significant digits, so a double that needs more does not read back
  // exactly.
  WriteString(section, ident, FloatToStr(value));
}

void TIniFile::ReadSection(const std::string& section, TStringList& strings) const {
  strings.Clear();
  const IniDocument document = Load(fileName_);
  size_t begin = 0, end = 0;
  if (!document.FindSection(section, begin, end)) return;
  // The search for an earlier key of the same name stops before line i, so the first occurrence
  // finds nothing and is added in its own spelling.
  for (size_t i = begin; i < end; ++i) {
    IniLine line = ParseLine(document.lines[i]);
    // A repeated key is read from its first line only, so it is listed once.
    if (line.kind == IniLine::Key && document.FindKey(begin, i, line.name) == std::string::npos) {
      strings.Add(line.name);
    }
  }
}

// Lists each name once, in file order and in the spelling of its first header. Sections without
// keys are listed too, although SectionExists answers false for them.
void TIniFile::ReadSections(TStringList& strings) const {
  strings.Clear();
  const IniDocument document = Load(fileName_);
  std::vector<std::string> seen;
  for (const std::string& text : document.lines) {
    IniLine line = ParseLine(text);
    if (line.kind != IniLine::Section) continue;
    bool repeated = std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return SameText(s, line.name); });
    if (!repeated) {
      seen.push_back(line.name);
      strings.Add(line.name);
    }
  }
}

void TIniFile::ReadSectionValues(const std::string& section, TStringList& strings) const {
  TStringList keys;
  ReadSection(section, keys);
  strings.Clear();
  // Each ReadString loads the file again, so three keys cost four loads with the one in
  // ReadSection. The values come out without their quotes.
  for (const std::string& key : keys) strings.Add(key + "=" + ReadString(section, key, ""));
}

bool TIniFile::SectionExists(const std::string& section) const {
  TStringList keys;
  ReadSection(section, keys);
  // A section counts only if it has a key; a header followed by just comments or blank lines
  // answers false.
  return keys.Count() > 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  const IniDocument document = Load(fileName_);
  size_t begin = 0, end = 0;
  // FindKey runs only after FindSection has set the range. A key with an empty value exists.
  return document.FindSection(section, begin, end) && document.FindKey(begin, end, ident) != std::string::npos;
}

void TIniFile::EraseSection(const std::string& section) {
  IniDocument document = Load(fileName_, true);
  size_t begin = 0, end = 0;
  bool changed = false;
  // Every section of that name goes, so none can show through afterwards.
  while (document.FindSection(section, begin, end)) {
    // Starts at the header, begin - 1, and goes up to the next header, so comments and blank lines
    // in between are removed as well.
    document.lines.erase(document.lines.begin() + (begin - 1), document.lines.begin() + end);
    changed = true;
  }
  if (changed) Save(fileName_, document);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  IniDocument document = Load(fileName_, true);
  size_t begin = 0, end = 0;
  if (!document.FindSection(section, begin, end)) return;
  bool changed = false;
  // Repeated keys all go, since a remaining one would become the first and be read from then on.
  // Only the first section of that name is searched.
  for (size_t key = document.FindKey(begin, end, ident); key != std::string::npos;
       key = document.FindKey(begin, end, ident)) {
    document.lines.erase(document.lines.begin() + key);
    // The lines below have moved up by one. Without this, after two removals the range would reach
    // past the next header and take in a key of the following section.
    --end;
    changed = true;
  }
  // When nothing matched, the file is not rewritten, and a missing file is not created.
  if (changed) Save(fileName_, document);
}

}  // namespace quaver
