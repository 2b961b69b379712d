/*
 * Reads a text of name=value options into the settings of a compression or a decompression. The
 * text is split into options, which are applied one by one in their order, so when one raises, the
 * earlier ones have already changed the caller's settings. Tag must be set beforehand, because
 * several options are accepted or refused by archive type. A name that neither raises nor matches
 * is passed over in silence. Two conversions for the archive writer's numbers, part size and
 * deflate level, work on the finished values.
 */
#include "builtins/archive_options.h"

#include <initializer_list>

#include "engine/my_string_list.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Upper is what keywords are compared with. Value keeps its case for the password and for messages
// that quote the input.
struct TOption {
  std::string Name;   // upper-cased
  std::string Value;  // as written
  std::string Upper;  // upper-cased
};

std::vector<TOption> OptionItems(const std::string& text) {
  TMyStringList list;
  list.SetOptionText(text);
  std::vector<TOption> items;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string item = Trim(list[i]);
    if (item.empty()) continue;
    // Only the first '=' separates, so "Password=a=b" has the value "a=b". An item without '=' is
    // a name with an empty value.
    const size_t eq = item.find('=');
    TOption option;
    option.Name = UpperCase(Trim(item.substr(0, eq)));
    option.Value = eq == std::string::npos ? std::string() : Trim(item.substr(eq + 1));
    option.Upper = UpperCase(option.Value);
    items.push_back(option);
  }
  return items;
}

[[noreturn]] void Raise(const std::string& message) { throw Exception(message); }

// An empty value counts as true, so "RecurseDirs" alone means the same as "RecurseDirs=1".
bool Boolean(const TOption& option, const char* property) {
  if (option.Upper.empty() || option.Upper == "1" || option.Upper == "TRUE" || option.Upper == "YES") return true;
  if (option.Upper == "0" || option.Upper == "FALSE" || option.Upper == "NO") return false;
  Raise(std::string("Unknown value for ") + property + " property: " + option.Value);
}

// The place of the value among the words, or the message with the value.
template <class T>
T Word(const TOption& option, std::initializer_list<const char*> words, const std::string& message) {
  int index = 0;
  for (const char* word : words) {
    // The position is cast straight to T, so each caller must list its words in the order of T's
    // enumerators, counted from 0: "SYSDATE" in DateAttribute gives 1. An empty value matches no
    // word and raises.
    if (option.Upper == word) return static_cast<T>(index);
    ++index;
  }
  Raise(message + option.Value);
}

// The decompression options raise their message in a compression.
void RejectDecompressOnly(const TOption& option) {
  const struct {
    const char* Name;
    const char* Message;
  } kOnly[] = {
      {"CONFIRMOVERWRITES", "ConfirmOverwrites property is supported only for decompress function"},
      {"OVERWRITEMODE", "OverwriteMode property is supported only for decompress function"},
      {"RESTOREFILEATTRIBUTES", "RestoreFileAttributes property is supported only for decompress function"},
      {"RESTOREFILEATTR", "RestoreFileAttributes property is supported only for decompress function"},
      {"USESTOREDDIRS", "UseStoredDirs property is supported only for decompress function"},
  };
  for (const auto& only : kOnly)
    if (option.Name == only.Name) Raise(only.Message);
}

TStoredDirNames StoredDirNames(const TOption& option) {
  return Word<TStoredDirNames>(option,
                               {"NONE", "ABSOLUTE", "ABSOLUTENODRV", "ABSOLUTENOROOT", "RELATIVE",
                                "RELATIVESTORESTART", "EXPLORERAUTO"},
                               "Unknown value for StoredDirNames property: ");
}

TDateAttribute DateAttribute(const TOption& option) {
  return Word<TDateAttribute>(option, {"FILEDATE", "SYSDATE", "MAXFILEDATE"},
                              "Unknown value for DateAttribute property: ");
}

// Archive types not listed here support no method, so CompressMethod raises for them whatever its
// value.
bool SupportsMethod(int32_t arcType, TCompressMethod method) {
  switch (arcType) {
    case atArgZip: case atArgJar: return method == cmStore || method == cmDeflate;
    case atArgGZip: return method == cmDeflate;
    case atArgBZip: return method == cmBZip2;
    case atArgTar: return method == cmStore || method == cmTarred;
    default: return false;
  }
}

void SetCompressMethod(const TOption& option, TCompressSettings& s) {
  const auto method = Word<TCompressMethod>(
      option,
      {"STORE", "DEFLATE", "FUSE", "FROZEN5", "FROZEN6", "MSZIP", "LZX", "QUANTUM", "UUENCODE", "XXENCODE", "BASE64",
       "TARRED", "TARGZIP", "TARBZIP", "BZIP2"},
      "Unknown compress method: ");
  // The word has to be known before the type is asked: "LZX" on a zip is a known word but raises
  // as unsupported. The old method stays in place when either check raises.
  if (!SupportsMethod(s.Tag, method)) Raise("Unsupported compress method: " + option.Value);
  s.CompressMethod = method;
}

void SetDeflateType(const TOption& option, TCompressSettings& s) {
  const bool deflating = s.Tag == atArgZip || s.Tag == atArgGZip || s.Tag == atArgBlackHole || s.Tag == atArgJar;
  // The type is checked before the value, so on a tar even a valid value raises.
  if (!deflating) Raise("Cannot change deflate method for this archive type");
  const std::string& v = option.Upper;
  if (v == "STORE" || v == "S") s.DeflateType = dtDeflateS;
  else if (v == "FAST" || v == "F") s.DeflateType = dtDeflateF;
  else if (v == "NORMAL" || v == "N") s.DeflateType = dtDeflateN;
  else if (v == "BEST" || v == "B") s.DeflateType = dtDeflateX;
  else Raise("Unknown value for DeflateType property: " + option.Value);
}

// Splits the value into a number and a unit: "100MB" gives 100 and stMB. The number is stored in
// that unit, and PartSizeInBytes does the multiplication.
void SetPartSize(const TOption& option, TCompressSettings& s) {
  if (s.Tag != atArgZip) Raise("PartSize property can be used only for zip-archives");
  const std::string& v = option.Upper;
  // The unit and PartType keep their values here, which is harmless to PartSizeInBytes: it gives 0
  // for a zero size in any unit.
  if (v.empty() || v == "0") {
    s.PartSize = 0;
    return;
  }
  size_t digits = 0;
  while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9') ++digits;
  const std::string rest = v.substr(digits);
  // Twelve digits keep both stoll and the later multiplication within 64 bits: 999999999999 MB is
  // about 1.05e18 bytes, below the limit of about 9.2e18.
  if (digits > 12) Raise("Incorrect value for PartSize property: " + v);
  const int64_t number = digits ? std::stoll(v.substr(0, digits)) : 0;
  TCustomSizeType unit;
  if (rest == "K" || rest == "KB") unit = stKB;
  else if (rest == "M" || rest == "MB") unit = stMB;
  else if (rest == "B" || rest.empty()) unit = stBytes;
  else Raise("Incorrect value for PartSize property: " + v);
  // Both bounds are the same size and are themselves refused: 65536 and "64KB" raise, "65KB"
  // passes. Megabytes need no test, since 1 MB is already above the bound.
  if (number != 0 && ((unit == stBytes && number <= 65536) || (unit == stKB && number <= 64)))
    Raise("PartSize value must be at least 65 KB");
  s.CustomSizeType = unit;
  s.PartType = ptOtherSize;
  s.PartSize = number;
}

void ApplyCompressOption(const TOption& o, TCompressSettings& s) {
  const std::string& n = o.Name;
  // Must run before the chain below, which has no final else: without it the decompression names
  // would be ignored instead of raising.
  RejectDecompressOnly(o);
  if (n == "COMPRESSMETHOD") SetCompressMethod(o, s);
  else if (n == "DEFLATETYPE") SetDeflateType(o, s);
  else if (n == "PASSWORD") {
    if (s.Tag != atArgZip && s.Tag != atArgBlackHole) Raise("It is impossible to encrypt archive of this type");
    s.Password = o.Value;
  } else if (n == "STOREDDIRNAMES" || n == "STOREDDIRS") s.StoredDirNames = StoredDirNames(o);
  else if (n == "STOREEMPTYSUBDIRS") s.StoreEmptySubDirs = Boolean(o, "StoreEmptySubDirs");
  else if (n == "STOREFILESOFTYPE") {
    // An empty value leaves the list as it was, while any other replaces it rather than adding to
    // it.
    if (o.Value.empty()) return;
    TStringList types;
    // Taken from Upper because the file collector compares these with upper-cased extensions.
    types.SetCommaText(o.Upper);
    s.StoreFilesOfType.clear();
    for (int i = 0; i < types.Count(); ++i) s.StoreFilesOfType.push_back(types[i]);
  } else if (n == "ACTION") {
    // Unlike the Boolean options, Action has no meaning for an empty value and raises.
    if (o.Upper == "ADD") s.Switch = swAdd;
    else if (o.Upper == "MOVE") s.Switch = swMove;
    else if (o.Upper == "DELETE") s.Switch = swDelete;
    else if (o.Upper == "READ") s.Switch = swRead;
    else Raise("Unknown value for Action property: " + o.Value);
  } else if (n == "PARTSIZE") SetPartSize(o, s);
  else if (n == "DATEATTRIBUTE") s.DateAttribute = DateAttribute(o);
  else if (n == "RECURSEDIRS") s.RecurseDirs = Boolean(o, "RecurseDirs");
}

bool EncryptedType(TArcType type) {
  return type == atBh || type == atBhExe || type == atZip || type == atZipExe || type == atZipDS || type == atZipMV;
}

void ApplyDecompressOption(const TOption& o, TDecompressSettings& s) {
  const std::string& n = o.Name;
  // The compression-only names raise whatever their value or the archive type.
  if (n == "COMPRESSMETHOD") Raise("CompressMethod property is supported only for compress function");
  else if (n == "DEFLATETYPE") Raise("Cannot change deflate method for this archive type");
  else if (n == "PARTSIZE") Raise("PartSize property can be used only for zip-archives");
  else if (n == "PASSWORD") {
    // For other archive types the password is dropped without an error, whereas a compression
    // raises.
    if (EncryptedType(s.Tag)) s.Password = o.Value;
  } else if (n == "STOREDDIRNAMES" || n == "STOREDDIRS") s.StoredDirNames = StoredDirNames(o);
  else if (n == "DATEATTRIBUTE") s.DateAttribute = DateAttribute(o);
  else if (n == "RECURSEDIRS") s.RecurseDirs = Boolean(o, "RecurseDirs");
  else if (n == "CONFIRMOVERWRITES") s.ConfirmOverwrites = Boolean(o, "ConfirmOverwrites");
  else if (n == "OVERWRITEMODE") s.OverwriteMode = Word<TOverwriteMode>(o, {"OVERWRITE", "SKIP"}, "Unknown value for OverwriteMode property: ");
  else if (n == "RESTOREFILEATTRIBUTES" || n == "RESTOREFILEATTR") s.RestoreFileAttr = Boolean(o, "RestoreFileAttributes");
  else if (n == "USESTOREDDIRS") s.UseStoredDirs = Boolean(o, "UseStoredDirs");
}

}  // namespace

void ApplyCompressOptions(const std::string& options, TCompressSettings& settings) {
  for (const TOption& option : OptionItems(options)) ApplyCompressOption(option, settings);
}

void ApplyDecompressOptions(const std::string& options, TDecompressSettings& settings) {
  for (const TOption& option : OptionItems(options)) ApplyDecompressOption(option, settings);
}

// PartSize counts units, so 100 with stMB gives 104857600. Any PartType but ptOtherSize, which
// SetPartSize sets for a nonzero size, gives 0.
int64_t PartSizeInBytes(const TCompressSettings& settings) {
  if (settings.PartType != ptOtherSize) return 0;
  switch (settings.CustomSizeType) {
    case stKB: return settings.PartSize * 1024;
    case stMB: return settings.PartSize * 1024 * 1024;
    default: return settings.PartSize;
  }
}

int DeflateLevel(TDeflateType type) {
  // Indexed by the enumerator's value, so the type must lie between 0 and 3, and a change in the
  // enum's order needs the same change here.
  static const int kLevels[] = {1, 3, 6, 9};
  return kLevels[type];
}

}  // namespace quaver
