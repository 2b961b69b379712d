/*
 * Rewrites SQL in one pass from left to right, turning each parameter mark into "?" and noting its
 * name. Run tries Literal, Comment and Mark at the current position, then Word, and otherwise
 * copies one character; a helper that matches moves pos_ past what it took. For example, "a = :X
 * and b = ?" becomes "a = ? and b = ?" with the marks X and an empty name. Once Word reports that
 * no parameters can follow, the rest is copied as it is.
 */
#include "platform/fib/sql_params.h"


#include "platform/rtl/strings.h"

namespace quaver {
namespace {

bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '_'; }
bool IsNameChar(char c) { return IsAsciiLetterOrDigit(c) || c == '_' || c == '$'; }

class TParamScanner {
 public:
  explicit TParamScanner(const std::string& sql) : sql_(sql) {}

  TParsedSQL Run() {
    while (pos_ < sql_.size()) {
      if (Literal() || Comment() || Mark()) continue;
      if (IsNameStart(sql_[pos_])) {
        if (Word()) break;
        continue;
      }
      result_.SQL += sql_[pos_++];
    }
    result_.SQL += sql_.substr(pos_);
    return std::move(result_);
  }

 private:
  // Copies a quoted run (string literal or quoted name) with doubled quotes.
  bool Literal() {
    char quote = sql_[pos_];
    if (quote != '\'' && quote != '"') return false;
    size_t end = pos_ + 1;
    while (end < sql_.size()) {
      if (sql_[end] == quote) {
        // A doubled quote stays inside the run: in 'it''s' the scan steps over both middle quotes
        // and ends at the last.
        if (end + 1 < sql_.size() && sql_[end + 1] == quote) {
          end += 2;
          continue;
        }
        ++end;
        break;
      }
      ++end;
    }
    Copy(end);
    return true;
  }

  bool Comment() {
    if (sql_.compare(pos_, 2, "--") == 0) {
      size_t end = sql_.find('\n', pos_);
      Copy(end == std::string::npos ? sql_.size() : end);
      return true;
    }
    if (sql_.compare(pos_, 2, "/*") == 0) {
      size_t end = sql_.find("*/", pos_ + 2);
      Copy(end == std::string::npos ? sql_.size() : end + 2);
      return true;
    }
    return false;
  }

  bool Mark() {
    char c = sql_[pos_];
    if (c != ':' && c != '?') return false;
    size_t next = pos_ + 1;
    TSQLParamMark mark;
    if (next < sql_.size() && sql_[next] == '"') {
      size_t close = next + 1;
      for (; close < sql_.size(); ++close) {
        if (sql_[close] != '"') continue;
        if (close + 1 >= sql_.size() || sql_[close + 1] != '"') break;
        ++close;
      }
      // Without a closing quote there is no mark: Run copies the sign and Literal then takes the
      // rest.
      if (close >= sql_.size()) return false;
      mark.Name = StringReplace(sql_.substr(next + 1, close - next - 1), "\"\"", "\"", {.ReplaceAll = true});
      mark.Quoted = true;
      next = close + 1;
    } else if (next < sql_.size() && IsNameStart(sql_[next])) {
      size_t end = next;
      while (end < sql_.size() && IsNameChar(sql_[end])) ++end;
      mark.Name = sql_.substr(next, end - next);
      next = end;
    } else if (c == ':') {
      // A colon with no name after it is plain text, while a lone "?" goes on as an unnamed mark.
      return false;
    }
    result_.SQL += '?';
    result_.Marks.push_back(mark);
    pos_ = next;
    return true;
  }

  // Copies a word; true when the rest of the text holds no parameters.
  bool Word() {
    size_t end = pos_;
    while (end < sql_.size() && IsNameChar(sql_[end])) ++end;
    std::string word = UpperCase(sql_.substr(pos_, end - pos_));
    Copy(end);
    ++wordCount_;
    if (wordCount_ == 1) {
      static const char* const ddl[] = {"CREATE", "ALTER", "RECREATE", "DROP", "DECLARE",
                                        "COMMENT", "GRANT", "REVOKE"};
      for (const char* keyword : ddl)
        if (word == keyword) return true;
      executeWord_ = word == "EXECUTE";
    } else if (wordCount_ == 2) {
      executeBlock_ = executeWord_ && word == "BLOCK";
    } else if (executeBlock_ && word == "AS") {
      return true;
    }
    return false;
  }

  void Copy(size_t end) {
    result_.SQL.append(sql_, pos_, end - pos_);
    pos_ = end;
  }

  const std::string& sql_;
  size_t pos_ = 0;
  int wordCount_ = 0;
  bool executeWord_ = false;
  bool executeBlock_ = false;
  TParsedSQL result_;
};

}  // namespace

TParsedSQL ParseSQLParams(const std::string& sql) { return TParamScanner(sql).Run(); }

}  // namespace quaver
