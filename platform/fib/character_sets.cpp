/*
 * Maps Firebird character set names and ids onto fixed tables, measures text in those sets, and
 * converts text between them. A name is first reduced to an alias and then to the server's own
 * spelling, and the later lookups by name work on that spelling; lookups by id go straight to the
 * tables. Sets missing from the wide table count one byte per character, UTF-8 goes to helpers of
 * its own, and the other wide sets are walked from lead byte to lead byte. TTextConversion settles
 * in its constructor whether a converter is needed, and afterwards text passes either through it
 * or through unchanged.
 */
#include "platform/fib/character_sets.h"

#include <ibase.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/xsqlvar.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/windows_1252.h"

namespace quaver {
namespace {

constexpr int kNoneSet = 0;
constexpr int kOctetsSet = 1;

// Several aliases may share one Name. FindName strips "_" and "-" from the input only, so a row
// whose Alias kept either character would never match.
struct TCharacterSetName {
  const char* Alias;  // upper case, without "_" and "-"
  const char* Name;   // as the server names the set
};

// The server's names and aliases of its sets (RDB$TYPES).
constexpr TCharacterSetName kNames[] = {
    {"NONE", "NONE"},           {"OCTETS", "OCTETS"},       {"BINARY", "OCTETS"},        {"ASCII", "ASCII"},
    {"ASCII7", "ASCII"},        {"USASCII", "ASCII"},       {"UNICODEFSS", "UNICODE_FSS"}, {"UTFFSS", "UNICODE_FSS"},
    {"SQLTEXT", "UNICODE_FSS"}, {"UTF8", "UTF8"},           {"SJIS", "SJIS_0208"},       {"SJIS0208", "SJIS_0208"},
    {"EUCJ", "EUCJ_0208"},      {"EUCJ0208", "EUCJ_0208"},  {"DOS437", "DOS437"},        {"DOS737", "DOS737"},
    {"DOS775", "DOS775"},       {"DOS850", "DOS850"},       {"DOS852", "DOS852"},        {"DOS857", "DOS857"},
    {"DOS858", "DOS858"},       {"DOS860", "DOS860"},       {"DOS861", "DOS861"},        {"DOS862", "DOS862"},
    {"DOS863", "DOS863"},       {"DOS864", "DOS864"},       {"DOS865", "DOS865"},        {"DOS866", "DOS866"},
    {"DOS869", "DOS869"},       {"ANSI", "ISO8859_1"},      {"LATIN1", "ISO8859_1"},     {"ISO88591", "ISO8859_1"},
    {"LATIN2", "ISO8859_2"},    {"ISO88592", "ISO8859_2"},  {"LATIN3", "ISO8859_3"},     {"ISO88593", "ISO8859_3"},
    {"LATIN4", "ISO8859_4"},    {"ISO88594", "ISO8859_4"},  {"ISO88595", "ISO8859_5"},   {"ISO88596", "ISO8859_6"},
    {"ISO88597", "ISO8859_7"},  {"ISO88598", "ISO8859_8"},  {"LATIN5", "ISO8859_9"},     {"ISO88599", "ISO8859_9"},
    {"LATIN7", "ISO8859_13"},   {"ISO885913", "ISO8859_13"}, {"KSC5601", "KSC_5601"},    {"DOS949", "KSC_5601"},
    {"WIN949", "KSC_5601"},     {"WIN1250", "WIN1250"},     {"WIN1251", "WIN1251"},      {"WIN1252", "WIN1252"},
    {"WIN1253", "WIN1253"},     {"WIN1254", "WIN1254"},     {"WIN1255", "WIN1255"},      {"WIN1256", "WIN1256"},
    {"WIN1257", "WIN1257"},     {"WIN1258", "WIN1258"},     {"BIG5", "BIG_5"},           {"DOS950", "BIG_5"},
    {"WIN950", "BIG_5"},        {"GB2312", "GB_2312"},      {"DOS936", "GB_2312"},       {"WIN936", "GB_2312"},
    {"KOI8R", "KOI8R"},         {"KOI8U", "KOI8U"},         {"TIS620", "TIS620"},        {"GBK", "GBK"},
    {"CP943C", "CP943C"},       {"GB18030", "GB18030"},     {"CYRL", "CYRL"},            {"NEXT", "NEXT"},
};

// Server names are found through their stripped form too: " iso8859_1 " becomes "ISO88591" and
// gives the ISO8859_1 row. The result points into the constant table and stays valid; null means
// the name is unknown.
const TCharacterSetName* FindName(const std::string& name) {
  std::string alias = UpperCase(Trim(name));
  std::erase_if(alias, [](char c) { return c == '_' || c == '-'; });
  const auto found =
      std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return alias == n.Alias; });
  return found == std::end(kNames) ? nullptr : &*found;
}

// How the bytes of a multi-byte set's characters are told apart.
enum class TLeadBytes { Utf8, ShiftJis, EucJp, DoubleByte, Gb18030 };

// Id and Name are both lookup keys, so a new row has to agree with the set's entries in kSetIds
// and kNames, or one of the two FindWideSet overloads misses it.
struct TWideSet {
  int Id;            // RDB$CHARACTER_SET_ID
  const char* Name;  // as the server names the set
  // One fixed figure for the set, whereas CharacterBytes measures each single character: GB18030
  // has 4 here, yet its characters measure 1, 2 or 4.
  int Bytes;         // RDB$BYTES_PER_CHARACTER
  TLeadBytes Encoding;
};

// The sets whose characters take more than one byte.
constexpr TWideSet kWideSets[] = {
    {3, "UNICODE_FSS", 3, TLeadBytes::Utf8},     {4, "UTF8", 4, TLeadBytes::Utf8},
    {5, "SJIS_0208", 2, TLeadBytes::ShiftJis},   {6, "EUCJ_0208", 2, TLeadBytes::EucJp},
    {44, "KSC_5601", 2, TLeadBytes::DoubleByte}, {56, "BIG_5", 2, TLeadBytes::DoubleByte},
    {57, "GB_2312", 2, TLeadBytes::DoubleByte},  {67, "GBK", 2, TLeadBytes::DoubleByte},
    {68, "CP943C", 2, TLeadBytes::ShiftJis},     {69, "GB18030", 4, TLeadBytes::Gb18030},
};

// Every set's id (RDB$CHARACTER_SET_ID) and name.
constexpr std::pair<int, const char*> kSetIds[] = {
    {0, "NONE"},       {1, "OCTETS"},     {2, "ASCII"},      {3, "UNICODE_FSS"}, {4, "UTF8"},      {5, "SJIS_0208"},
    {6, "EUCJ_0208"},  {9, "DOS737"},     {10, "DOS437"},    {11, "DOS850"},     {12, "DOS865"},   {13, "DOS860"},
    {14, "DOS863"},    {15, "DOS775"},    {16, "DOS858"},    {17, "DOS862"},     {18, "DOS864"},   {19, "NEXT"},
    {21, "ISO8859_1"}, {22, "ISO8859_2"}, {23, "ISO8859_3"}, {34, "ISO8859_4"},  {35, "ISO8859_5"}, {36, "ISO8859_6"},
    {37, "ISO8859_7"}, {38, "ISO8859_8"}, {39, "ISO8859_9"}, {40, "ISO8859_13"}, {44, "KSC_5601"}, {45, "DOS852"},
    {46, "DOS857"},    {47, "DOS861"},    {48, "DOS866"},    {49, "DOS869"},     {50, "CYRL"},     {51, "WIN1250"},
    {52, "WIN1251"},   {53, "WIN1252"},   {54, "WIN1253"},   {55, "WIN1254"},    {56, "BIG_5"},    {57, "GB_2312"},
    {58, "WIN1255"},   {59, "WIN1256"},   {60, "WIN1257"},   {63, "KOI8R"},      {64, "KOI8U"},    {65, "WIN1258"},
    {66, "TIS620"},    {67, "GBK"},       {68, "CP943C"},    {69, "GB18030"},
};

const TWideSet* FindWideSet(int id) {
  const auto found =
      std::find_if(std::begin(kWideSets), std::end(kWideSets), [id](const auto& wide) { return wide.Id == id; });
  return found == std::end(kWideSets) ? nullptr : &*found;
}

// Aliases work because the name is made canonical first: "sjis" becomes SJIS_0208 and finds the
// row with id 5. Null covers single-byte, NONE, OCTETS and unknown sets alike.
const TWideSet* FindWideSet(const std::string& set) {
  const std::string name = CanonicalCharacterSet(set);
  const auto found = std::find_if(std::begin(kWideSets), std::end(kWideSets),
                                  [&](const auto& wide) { return name == wide.Name; });
  return found == std::end(kWideSets) ? nullptr : &*found;
}

// The bytes of the character at pos of a set other than UTF-8, told by its
// first byte (and, in GB18030, its second): a trailing byte is never read
// as a character of its own.
size_t CharacterBytes(const std::string& text, size_t pos, TLeadBytes encoding) {
  // The cast matters where char is signed: a byte such as 0x82 would otherwise be negative and
  // pass the ASCII test below. The caller must keep pos inside the text, and the length returned
  // may reach past its end when the last character is cut off.
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return 1;
  switch (encoding) {
    case TLeadBytes::ShiftJis:
      // Bytes 0xA1 to 0xDF lie between the two lead ranges and are single-byte characters, the
      // half-width katakana.
      return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    case TLeadBytes::EucJp:
      // 0x8F introduces a three-byte character; any other byte from 0x80 up is taken as the first
      // of two.
      return lead == 0x8F ? 3 : 2;
    case TLeadBytes::Gb18030:
      // A digit as second byte marks the four-byte form: 81 30 81 30 is one character. With
      // another second byte, or none left, the two-byte rule below decides.
      if (pos + 1 < text.size() && text[pos + 1] >= '0' && text[pos + 1] <= '9') return 4;
      [[fallthrough]];
    default:
      return lead >= 0x81 && lead <= 0xFE ? 2 : 1;
  }
}

}  // namespace

std::string IconvName(const std::string& set) {
  const TCharacterSetName* found = FindName(set);
  if (!found) return "";
  const std::string name = found->Name;
  // Both UTF-8 sets get the same name here, which is why TTextConversion finds nothing to convert
  // between UTF8 and UNICODE_FSS.
  return name == "UTF8" || name == "UNICODE_FSS" ? "UTF-8" : FirebirdCharset(name);
}

// An unknown name keeps its "_" and "-", since only FindName's own copy is stripped: " my_set "
// gives "MY_SET". IconvName returns "" for the same input.
std::string CanonicalCharacterSet(const std::string& name) {
  const TCharacterSetName* found = FindName(name);
  return found ? found->Name : UpperCase(Trim(name));
}

bool IsUtf8CharacterSet(const std::string& set) { return IconvName(set) == "UTF-8"; }

int CharacterSetBytes(const std::string& set) {
  const TWideSet* wide = FindWideSet(set);
  return wide ? wide->Bytes : 1;
}

// Goes by the encoding and not by one id, so 3 (UNICODE_FSS) and 4 (UTF8) both qualify.
bool IsUtf8CharacterSet(int setId) {
  const TWideSet* wide = FindWideSet(setId);
  return wide && wide->Encoding == TLeadBytes::Utf8;
}

int CharacterSetBytes(int setId) {
  const TWideSet* wide = FindWideSet(setId);
  return wide ? wide->Bytes : 1;
}

size_t SetTextPrefix(const std::string& text, int count, int setId) {
  const TWideSet* wide = FindWideSet(setId);
  // A negative count is raised to 0 before the cast; cast as it is, -1 would become a huge size
  // and select the whole text.
  if (!wide) return std::min(text.size(), static_cast<size_t>(std::max(count, 0)));
  if (wide->Encoding == TLeadBytes::Utf8) return Utf8Prefix(text, count);
  size_t pos = 0;
  // For the SJIS_0208 bytes 82 A0 41, a count of 1 gives 2 and a count of 2 gives 3. The minimum
  // keeps a character cut off at the end from moving pos past the text, so the result is always a
  // usable length.
  for (int i = 0; i < count && pos < text.size(); ++i)
    pos += std::min(CharacterBytes(text, pos, wide->Encoding), text.size() - pos);
  return pos;
}

size_t SetTextLength(const std::string& text, const std::string& set) {
  const TWideSet* wide = FindWideSet(set);
  if (!wide) return text.size();
  if (wide->Encoding == TLeadBytes::Utf8) return CharacterCount(text);
  size_t count = 0;
  // A character cut off at the end still counts as one, because pos then passes the size and ends
  // the loop: 82 A0 82 in SJIS_0208 gives 2.
  for (size_t pos = 0; pos < text.size(); ++count) pos += CharacterBytes(text, pos, wide->Encoding);
  return count;
}

// An empty function is the answer for single-byte, UTF-8 and unknown sets, so callers must test it
// before calling. The function returned does not clamp to the end of the text.
std::function<size_t(const std::string& text, size_t pos)> SetCharacterBytes(const std::string& set) {
  const TWideSet* wide = FindWideSet(set);
  if (!wide || wide->Encoding == TLeadBytes::Utf8) return {};
  return [encoding = wide->Encoding](const std::string& text, size_t pos) {
    return CharacterBytes(text, pos, encoding);
  };
}

std::string DosCharacterSet(const std::string& set) {
  static const std::pair<const char*, const char*> kPairs[] = {
      {"WIN1250", "DOS852"},    {"ISO8859_2", "DOS852"},  {"WIN1251", "DOS866"},    {"KOI8R", "DOS866"},
      {"KOI8U", "DOS866"},      {"ISO8859_5", "DOS866"},  {"WIN1253", "DOS737"},    {"ISO8859_7", "DOS737"},
      {"WIN1254", "DOS857"},    {"ISO8859_9", "DOS857"},  {"WIN1255", "DOS862"},    {"ISO8859_8", "DOS862"},
      {"WIN1256", "DOS864"},    {"ISO8859_6", "DOS864"},  {"WIN1257", "DOS775"},    {"ISO8859_4", "DOS775"},
      {"ISO8859_13", "DOS775"}, {"EUCJ_0208", "SJIS_0208"},
  };
  // The pairs are keyed by server names, so aliases have to be resolved first. They also have to
  // be searched before the test for sets that are their own: EUCJ_0208 is a wide set and would
  // otherwise return itself instead of SJIS_0208.
  const std::string name = CanonicalCharacterSet(set);
  for (const auto& [from, to] : kPairs)
    if (name == from) return to;
  // DOS pages, CJK sets and the Thai and Vietnamese pages are their own.
  const bool own = name.starts_with("DOS") || name == "TIS620" || name == "WIN1258" ||
                   (FindWideSet(name) && !IsUtf8CharacterSet(name));
  return own ? name : "DOS850";
}

std::string CharacterSetName(int setId) {
  const auto found =
      std::find_if(std::begin(kSetIds), std::end(kSetIds), [setId](const auto& set) { return set.first == setId; });
  return found == std::end(kSetIds) ? "" : found->second;
}

std::string ConnectionCharacterSet(const TpFIBDatabase& database) {
  // The short parameter name wins over the long one, and a value of blanks counts as absent in
  // both.
  std::string set = database.DBParams.Values("lc_ctype");
  if (Trim(set).empty()) set = database.DBParams.Values("isc_dpb_lc_ctype");
  return Trim(set).empty() ? "NONE" : CanonicalCharacterSet(set);
}

std::string DatabaseCharacterSet(TpFIBDatabase& database, TFIBTransaction& transaction) {
  TFIBQuery query;
  query.SetDatabase(&database);
  query.SetTransaction(&transaction);
  query.SetSQL("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE");
  query.ExecQuery();
  // The name is trimmed because the catalogue column is padded with blanks, and it is copied out
  // before the query closes.
  const std::string set = Trim(query.FieldByName("RDB$CHARACTER_SET_NAME").AsString());
  query.Close();
  return set;
}

bool IsConnectionText(const TFIBXSQLVAR& value) {
  const int type = value.SQLType();
  // The condition splits by type: a blob is rejected unless its subtype is text, anything else
  // unless it is CHAR or VARCHAR. A binary blob therefore stops here, whatever its character set
  // id says.
  if (type == SQL_BLOB ? value.SQLSubtype() != isc_blob_text : type != SQL_TEXT && type != SQL_VARYING) return false;
  const int set = value.CharacterSetId();
  return set != kNoneSet && set != kOctetsSet;
}

std::string SetTextToUtf8(const std::string& text, const std::string& set) {
  const std::string from = IconvName(set);
  if (!from.empty()) {
    try {
      return ToUtf8(text, from);
    } catch (const EConvertError&) {
      // A set this system's iconv lacks keeps its bytes.
    }
  }
  // Reached without an iconv name and also after a failed conversion. The single byte E9 is not
  // valid UTF-8, so it is read as Windows-1252 and becomes C3 A9.
  return IsUtf8(text) ? text : AnsiToUtf8(text);
}

TTextConversion::TTextConversion(const std::string& fromSet, const std::string& toSet)
    : fromSet_(CanonicalCharacterSet(fromSet)), toSet_(CanonicalCharacterSet(toSet)) {
  const std::string from = IconvName(fromSet), to = IconvName(toSet);
  // Compares the code-page layer's names, so two aliases of one set need no converter. With
  // converter_ empty, TryConvert hands the text back unchanged.
  if (from.empty() || to.empty() || from == to) return;
  try {
    converter_.emplace(from, to);
    // Both sets must keep ASCII, or the shortcut in TryConvert would pass on bytes that mean
    // something else in one of them.
    asciiKept_ = KeepsAscii(from) && KeepsAscii(to);
  } catch (const EConvertError&) {
    // A set this system's iconv lacks keeps its bytes.
  }
}

TTextConversion TTextConversion::FromSystemText(const std::string& toSet) {
  TTextConversion conversion("UTF8", toSet);
  // Needed even when toSet is UTF8: the main conversion then has no converter, but text that is
  // not UTF-8 must still be converted from WIN1252. For a target without an iconv name ansi_ stays
  // null and bytes pass through.
  if (!IconvName(toSet).empty()) conversion.ansi_ = std::make_shared<TTextConversion>("WIN1252", toSet);
  return conversion;
}

bool TTextConversion::TryConvert(const std::string& text, std::string& out) const {
  // Has to come before the converter_ test, which would return such text unchanged when the target
  // is UTF8. The inner conversion has no ansi_ of its own, so this goes one level deep.
  if (ansi_ && !IsUtf8(text)) return ansi_->TryConvert(text, out);
  if (!converter_ || (asciiKept_ && IsAscii(text))) {
    out = text;
    return true;
  }
  return converter_->TryConvert(text, out);
}

std::string TTextConversion::Convert(const std::string& text, const std::string& what) const {
  std::string out;
  // The message names the canonical target set, whichever of the two conversions failed.
  if (!TryConvert(text, out)) throw EConvertError(CannotHoldMessage(toSet_, what));
  return out;
}

// Takes the set name as given; "WIN1251" and "the title" give "Character set WIN1251 cannot hold
// the title."
std::string CannotHoldMessage(const std::string& set, const std::string& what) {
  return "Character set " + set + " cannot hold " + what + ".";
}

}  // namespace quaver
