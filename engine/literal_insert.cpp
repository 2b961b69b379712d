#include "engine/literal_insert.h"

#include <cfloat>
#include <cmath>

#include "engine/blob_file.h"
#include "engine/float_literal.h"

namespace quaver {
namespace {

// Texts past this length are left to the server as they are: well inside
// what it takes in one statement.
constexpr size_t kLongestText = 32767;
// The server keeps a decimal literal of up to 18 digits as a scaled BIGINT.
constexpr int64_t kLargestDigits = 999999999999999999;
constexpr int kLargestScale = 18;
constexpr int64_t kLargestInteger = 2147483647;
// A mantissa the server converts to a double exactly, and the powers of two
// that are doubles themselves.
constexpr int64_t kExactMantissa = int64_t{1} << 53;
constexpr int kSmallestPowerOfTwo = -1074;
constexpr int kLargestPowerOfTwo = 1023;
constexpr int kLongestExponent = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '$'; }

// Walks the text as the server's lexer does for the few tokens such an
// INSERT is made of.
class TInsertScanner {
 public:
  TInsertScanner(const std::string& text, int dialect) : text_(text), dialect_(dialect) {}

  std::optional<TLiteralInsert> Parse() {
    if (!SkipBlanks() || !Keyword("INSERT") || !SkipBlanks() || !Keyword("INTO") || !SkipToValues()) return {};
    if (!SkipBlanks() || !Char('(')) return {};
    do {
      if (!SkipBlanks() || !Literal() || !SkipBlanks()) return {};
    } while (Char(','));
    if (!Char(')') || !SkipBlanks() || pos_ != text_.size()) return {};
    result_.Shape.append(text_, copied_, std::string::npos);
    return std::move(result_);
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char At(size_t offset = 0) const { return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0'; }

  bool Char(char c) {
    if (At() != c) return false;
    ++pos_;
    return true;
  }

  // Blanks and comments; false in a comment that never ends. A line comment
  // ends at a line feed only, as the server's does.
  bool SkipBlanks() {
    for (;;) {
      if (IsBlank(At())) {
        ++pos_;
      } else if (At() == '-' && At(1) == '-') {
        pos_ = text_.find('\n', pos_);
        if (pos_ == std::string::npos) pos_ = text_.size();
      } else if (At() == '/' && At(1) == '*') {
        const size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string::npos) return false;
        pos_ = end + 2;
      } else {
        return true;
      }
    }
  }

  bool Keyword(const char* word) {
    size_t length = 0;
    for (; word[length]; ++length)
      if ((At(length) & ~0x20) != word[length]) return false;
    if (IsNameChar(At(length))) return false;
    pos_ += length;
    return true;
  }

  bool QuotedRun(char quote) {
    for (++pos_; !AtEnd(); ++pos_) {
      if (text_[pos_] != quote) continue;
      if (At(1) != quote) {
        ++pos_;
        return true;
      }
      ++pos_;
    }
    return false;
  }

  // The table and the column list go to the server as written: names,
  // quoted names, parentheses, commas and dots up to VALUES.
  bool SkipToValues() {
    int depth = 0;
    for (;;) {
      if (!SkipBlanks() || AtEnd()) return false;
      const char c = At();
      if (IsLetter(c)) {
        if (depth == 0 && Keyword("VALUES")) return true;
        while (IsNameChar(At())) ++pos_;
      } else if (c == '"') {
        if (!QuotedRun('"')) return false;
      } else if (c == '(' || c == ')') {
        depth += c == '(' ? 1 : -1;
        if (depth < 0) return false;
        ++pos_;
      } else if (c == ',' || c == '.') {
        ++pos_;
      } else {
        return false;
      }
    }
  }

  bool Literal() {
    const size_t start = pos_;
    TInsertLiteral literal;
    if (At() == '\'') {
      if (!StringLiteral(literal)) return false;
    } else if (Keyword("NULL")) {
      literal.Kind = TLiteralKind::Null;
    } else if (At() == ':') {
      if (!BlobReference(literal)) return false;
    } else if (dialect_ == 3 && Keyword("CAST")) {
      if (!SingleCast(literal)) return false;
    } else if (!NumberLiteral(literal)) {
      return false;
    }
    result_.Shape.append(text_, copied_, start - copied_);
    result_.Shape += '\0';
    copied_ = pos_;
    result_.Literals.push_back(std::move(literal));
    return true;
  }

  bool StringLiteral(TInsertLiteral& literal) {
    const size_t start = pos_;
    if (!QuotedRun('\'')) return false;
    literal.Kind = TLiteralKind::String;
    for (size_t i = start + 1; i + 1 < pos_; ++i) {
      literal.Text += text_[i];
      if (text_[i] == '\'') ++i;
    }
    return true;
  }

  bool BlobReference(TInsertLiteral& literal) {
    const size_t start = ++pos_;
    while (IsNameChar(At())) ++pos_;
    literal.Text = text_.substr(start, pos_ - start);
    literal.Kind = TLiteralKind::Blob;
    return IsBlobReference(literal.Text);
  }

  // "(<number> AS FLOAT)" after CAST: the nearest FLOAT to the nearest
  // double, where the server reads the number so.
  bool SingleCast(TInsertLiteral& literal) {
    if (!Char('(')) return false;
    const size_t start = pos_;
    TInsertLiteral number;
    if (!NumberLiteral(number)) return false;
    const std::string text = text_.substr(start, pos_ - start);
    if (text.find_first_not_of("0123456789.+-Ee") != std::string::npos || !ServerReadsExactly(text)) return false;
    if (!Char(' ') || !Keyword("AS") || !Char(' ') || !Keyword("FLOAT") || !Char(')')) return false;
    const double value = NumberTextValue(text);
    if (std::fabs(value) > FLT_MAX) return false;
    literal.Kind = TLiteralKind::Float;
    literal.Number = static_cast<float>(value);
    return true;
  }

  // An optional sign right before the digits, digits with at most one
  // decimal point, and nothing that would carry the number on (a letter,
  // a second point) but an exponent or a power of two.
  bool NumberLiteral(TInsertLiteral& literal) {
    const size_t start = pos_;
    const bool negative = At() == '-';
    if (At() == '-' || At() == '+') ++pos_;
    if (dialect_ == 3 && Keyword("POWER")) return PowerOfTwo(negative ? -1 : 1, literal);
    bool point = false;
    int digits = 0;
    int64_t value = 0;
    for (; IsDigit(At()) || (At() == '.' && !point); ++pos_) {
      if (At() == '.') {
        point = true;
        continue;
      }
      const int digit = At() - '0';
      if (value > (kLargestDigits - digit) / 10) return false;
      value = value * 10 + digit;
      ++digits;
      if (point) ++literal.Scale;
    }
    if (digits == 0 || literal.Scale > kLargestScale || At() == '.') return false;
    if (dialect_ == 3 && (At() == 'E' || At() == 'e')) return Exponent(start, literal);
    if (dialect_ == 3 && !point && At() == '*') {
      ++pos_;
      return Keyword("POWER") && PowerOfTwo(negative ? -value : value, literal);
    }
    if (IsNameChar(At())) return false;
    // Dialect 1 reads decimals and integers past INTEGER as DOUBLE PRECISION.
    if (point)
      literal.Kind = TLiteralKind::Scaled;
    else
      literal.Kind = value <= kLargestInteger ? TLiteralKind::Integer : TLiteralKind::BigInt;
    if (dialect_ != 3 && literal.Kind != TLiteralKind::Integer) return false;
    literal.Value = negative ? -value : value;
    return true;
  }

  // The rest of a number with an exponent: a DOUBLE PRECISION, taken only
  // where the server's reading is the nearest double.
  bool Exponent(size_t start, TInsertLiteral& literal) {
    ++pos_;
    if (At() == '-' || At() == '+') ++pos_;
    const size_t digits = pos_;
    while (IsDigit(At())) ++pos_;
    if (pos_ == digits || pos_ - digits > kLongestExponent || IsNameChar(At()) || At() == '.') return false;
    const std::string text = text_.substr(start, pos_ - start);
    if (!ServerReadsExactly(text)) return false;
    literal.Kind = TLiteralKind::Double;
    literal.Number = NumberTextValue(text);
    return true;
  }

  // "(2,e)" after the mantissa and POWER: the server converts the mantissa
  // and computes the power exactly, so the product is the nearest double.
  bool PowerOfTwo(int64_t mantissa, TInsertLiteral& literal) {
    if (mantissa == 0 || mantissa > kExactMantissa || mantissa < -kExactMantissa) return false;
    if (!Char('(') || !Char('2') || !Char(',')) return false;
    const bool negative = Char('-');
    const size_t digits = pos_;
    int exponent = 0;
    for (; IsDigit(At()) && pos_ - digits < kLongestExponent; ++pos_) exponent = exponent * 10 + (At() - '0');
    if (pos_ == digits || !Char(')')) return false;
    if (negative) exponent = -exponent;
    if (exponent < kSmallestPowerOfTwo || exponent > kLargestPowerOfTwo) return false;
    literal.Kind = TLiteralKind::Double;
    literal.Number = std::ldexp(static_cast<double>(mantissa), exponent);
    return std::isfinite(literal.Number);
  }

  const std::string& text_;
  const int dialect_;
  size_t pos_ = 0;
  size_t copied_ = 0;  // text up to here is in the shape
  TLiteralInsert result_;
};

}  // namespace

std::optional<TLiteralInsert> ParseLiteralInsert(const std::string& text, int dialect) {
  if ((dialect != 1 && dialect != 3) || text.size() > kLongestText || text.find('\0') != std::string::npos) return {};
  return TInsertScanner(text, dialect).Parse();
}

}  // namespace quaver
