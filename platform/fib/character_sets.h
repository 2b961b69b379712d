// Firebird's character sets as the code-page layer knows them, and text converted
// between two of them where it crosses from one connection to another.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/code_page.h"

namespace quaver {

class TpFIBDatabase;
class TFIBTransaction;
class TFIBXSQLVAR;

// The server's own name of a character set or of one of its aliases
// ("win_1252" is WIN1252, "UTF-8" UTF8); other names upper-cased.
std::string CanonicalCharacterSet(const std::string& name);

// The code-page layer's name of a set ("UTF-8", "WIN1255-FIREBIRD"); ""
// where its text stays bytes (NONE, OCTETS).
std::string IconvName(const std::string& set);

// Whether the set's text is UTF-8: UTF8, UNICODE_FSS and their aliases.
bool IsUtf8CharacterSet(const std::string& set);
bool IsUtf8CharacterSet(int setId);

// The bytes the server gives a character of the set (RDB$BYTES_PER_CHARACTER);
// 1 for a set it does not know.
int CharacterSetBytes(const std::string& set);
// The same for a set by its id (RDB$CHARACTER_SET_ID), as a column's
// description carries it.
int CharacterSetBytes(int setId);

// Bytes of the first `count` characters of text in the set with that id
// (all of text when it has fewer), told apart by the set's own lead bytes.
size_t SetTextPrefix(const std::string& text, int count, int setId);

// Characters of text in the set (by name) as the server counts them: each
// byte in a single-byte set, NONE and OCTETS; UTF-8 characters in UTF8;
// characters told apart by their lead bytes in the other multi-byte sets.
size_t SetTextLength(const std::string& text, const std::string& set);

// The bytes of the character at pos of text in a multi-byte set other
// than UTF-8, told by the set's lead bytes; none for the other sets.
std::function<size_t(const std::string& text, size_t pos)> SetCharacterBytes(const std::string& set);

// The DOS code page of the same script as a set, as the server names it,
// where a file asks for text in one: as Windows pairs its ANSI pages with
// OEM pages (WIN1251, KOI8R and DOS866 give DOS866, WIN1250 DOS852,
// WIN1252 DOS850); the CJK sets keep a set of their own script (EUCJ_0208
// gives SJIS_0208). Text of no known set (NONE) gives DOS850.
std::string DosCharacterSet(const std::string& set);

// The server's name of the set with that id (RDB$CHARACTER_SET_ID); "" for
// an id it has none of.
std::string CharacterSetName(int setId);

// The set a connection's text is in: its lc_ctype, "NONE" without one.
std::string ConnectionCharacterSet(const TpFIBDatabase& database);
// The database's default set as its catalogue names it, trimmed ("" for
// none), read in the transaction, which must be active.
std::string DatabaseCharacterSet(TpFIBDatabase& database, TFIBTransaction& transaction);

// Whether a column's or parameter's value is text the server hands over in
// the connection's set: CHAR, VARCHAR and text blobs of any set but NONE
// and OCTETS. Everything else travels as bytes.
bool IsConnectionText(const TFIBXSQLVAR& value);

// Text of a Firebird character set in UTF-8, for files written in UTF-8.
// Where the set keeps its bytes (NONE, OCTETS, a set iconv lacks), valid
// UTF-8 stays as it is and other text is read as Windows-1252; a byte
// sequence the set does not hold becomes '?'.
std::string SetTextToUtf8(const std::string& text, const std::string& set);

// Text from one Firebird character set into another. Nothing is converted
// where the sets are alike, either is NONE or OCTETS, or iconv lacks one.
class TTextConversion {
 public:
  TTextConversion() = default;
  TTextConversion(const std::string& fromSet, const std::string& toSet);
  // Text of no declared set into toSet, read as the system reads such
  // text: UTF-8 where it is valid UTF-8, else Windows-1252.
  static TTextConversion FromSystemText(const std::string& toSet);

  bool Converts() const { return converter_.has_value() || (ansi_ && ansi_->Converts()); }
  // Both sets as the server names them, also where nothing is converted.
  const std::string& SourceSet() const { return fromSet_; }
  const std::string& TargetSet() const { return toSet_; }
  // False when the target set cannot hold a character of the text.
  bool TryConvert(const std::string& text, std::string& out) const;
  // Raises EConvertError "Character set <target> cannot hold <what>."
  std::string Convert(const std::string& text, const std::string& what) const;

 private:
  std::optional<TCharsetConverter> converter_;
  std::string fromSet_, toSet_;
  bool asciiKept_ = false;  // ASCII text is the same bytes in both sets
  std::shared_ptr<const TTextConversion> ansi_;  // text that is not UTF-8
};

// The error Convert raises, for callers that try first.
std::string CannotHoldMessage(const std::string& set, const std::string& what);

}  // namespace quaver
