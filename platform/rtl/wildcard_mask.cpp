/*
 * Decides whether a whole name fits a wildcard mask. Name and mask are first turned into character
 * values, both decoded as UTF-8 or both taken byte by byte. The mask is parsed once, on
 * construction, into a list of elements; the match then walks name and list side by side and goes
 * back to the latest star on a mismatch. No state is kept between calls, so the mask is parsed
 * again for each name.
 */
#include "platform/rtl/wildcard_mask.h"

#include <unicase.h>
#include <unictype.h>
#include <unistr.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Characters as code points, or bytes as values 0-255.
std::u32string Characters(const std::string& s, bool utf8) {
  std::u32string out;
  const auto* units = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t at = 0; at < s.size();) {
    ucs4_t c = static_cast<unsigned char>(s[at]);
    // In byte mode the value set above stands; otherwise the decoder overwrites it and returns the
    // bytes it used. It expects well-formed input, so utf8 may be true only for text already
    // checked.
    at += utf8 ? static_cast<size_t>(u8_mbtouc_unsafe(&c, units + at, s.size() - at)) : 1;
    out += static_cast<char32_t>(c);
  }
  return out;
}

using TClassTest = bool (*)(ucs4_t);

std::optional<TClassTest> ClassNamed(const std::u32string& name) {
  static const std::pair<const char32_t*, TClassTest> classes[] = {
      {U"alnum", uc_is_alnum}, {U"alpha", uc_is_alpha}, {U"blank", uc_is_blank}, {U"cntrl", uc_is_cntrl},
      {U"digit", uc_is_digit}, {U"graph", uc_is_graph}, {U"lower", uc_is_lower}, {U"print", uc_is_print},
      {U"punct", uc_is_punct}, {U"space", uc_is_space}, {U"upper", uc_is_upper}, {U"xdigit", uc_is_xdigit}};
  for (const auto& [className, test] : classes)
    if (name == className) return test;
  return std::nullopt;
}

// One element of a mask: it takes one character, or (a star) any run.
struct TElement {
  enum TKind { Star, Any, Set };
  TKind Kind = Set;
  bool Negated = false;
  std::vector<std::pair<char32_t, char32_t>> Ranges;  // a literal is a range of one
  std::vector<TClassTest> Classes;
};

class TMask {
 public:
  TMask(const std::u32string& mask, bool utf8, bool ignoreCase) : utf8_(utf8), ignoreCase_(ignoreCase) {
    for (size_t at = 0; at < mask.size() && valid_;) at = Parse(mask, at);
  }

  // Stars are retried from their latest place only: each other element takes
  // exactly one character.
  bool Matches(const std::u32string& name) const {
    if (!valid_) return false;
    size_t e = 0, n = 0;
    // Where to resume after a mismatch: the element after the star, and the first character that
    // star has not taken. For "*ab" on "aab" it starts as {1, 0}; the second "a" is no "b", so it
    // becomes {1, 1} and the rest matches.
    std::optional<std::pair<size_t, size_t>> retry;
    while (n < name.size()) {
      if (e < elements_.size() && elements_[e].Kind == TElement::Star) {
        retry = {++e, n};
      } else if (e < elements_.size() && Takes(elements_[e], name[n])) {
        ++e;
        ++n;
      } else if (retry) {
        e = retry->first;
        n = ++retry->second;
      } else {
        return false;
      }
    }
    while (e < elements_.size() && elements_[e].Kind == TElement::Star) ++e;
    // The name is used up here, so an element left over lacks its character: "a?" refuses "a".
    return e == elements_.size();
  }

 private:
  size_t Parse(const std::u32string& mask, size_t at) {
    TElement element;
    const char32_t c = mask[at];
    if (c == U'*') {
      element.Kind = TElement::Star;
    } else if (c == U'?') {
      element.Kind = TElement::Any;
    } else if (c == U'[') {
      // An unclosed set leaves nothing of its members: the "[" is plain.
      if (TElement set; const size_t end = ParseSet(mask, at + 1, set)) {
        elements_.push_back(std::move(set));
        return end;
      }
      element.Ranges.emplace_back(c, c);
    } else if (c == U'\\') {
      // A trailing backslash matches nothing.
      if (at + 1 == mask.size()) valid_ = false;
      else element.Ranges.emplace_back(mask[at + 1], mask[at + 1]);
      ++at;
    } else {
      element.Ranges.emplace_back(c, c);
    }
    elements_.push_back(std::move(element));
    return at + 1;
  }

  // The set whose members start at `at`; where it ends (after its "]"), or 0
  // when no "]" closes it and the "[" is a plain character.
  static size_t ParseSet(const std::u32string& mask, size_t at, TElement& set) {
    if (at < mask.size() && (mask[at] == U'!' || mask[at] == U'^')) {
      set.Negated = true;
      ++at;
    }
    for (bool first = true; at < mask.size(); first = false) {
      char32_t c = mask[at];
      // A "]" in first place, also after "!" or "^", is a member: "[]a]" takes "]" or "a".
      if (c == U']' && !first) return at + 1;
      if (c == U'[' && at + 1 < mask.size() && mask[at + 1] == U':') {
        const size_t close = mask.find(U":]", at + 2);
        const auto test = close == std::u32string::npos ? std::nullopt : ClassNamed(mask.substr(at + 2, close - at - 2));
        // With an unknown class name the "[" becomes a plain member and reading goes on behind it,
        // so the next "]" closes the set.
        if (test) {
          set.Classes.push_back(*test);
          at = close + 2;
          continue;
        }
      }
      if (c == U'\\' && at + 1 < mask.size()) c = mask[++at];
      char32_t last = c;
      // A "-" right before "]" is a member itself: "[a-]" takes "a" or "-".
      if (at + 2 < mask.size() && mask[at + 1] == U'-' && mask[at + 2] != U']') {
        at += 2;
        last = mask[at] == U'\\' && at + 1 < mask.size() ? mask[++at] : mask[at];
      }
      set.Ranges.emplace_back(c, last);
      ++at;
    }
    return 0;
  }

  char32_t Fold(char32_t c) const {
    if (!ignoreCase_) return c;
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
    return utf8_ ? uc_tolower(c) : c;
  }

  bool Takes(const TElement& element, char32_t c) const {
    if (element.Kind == TElement::Any) return true;
    bool member = false;
    // The plain comparison is needed beside the folded one because folding can turn a range's ends
    // round: "[A-_]" folds to "a" (0x61) through "_" (0x5F), which is empty, yet "B" must still
    // fit.
    for (const auto& [first, last] : element.Ranges)
      member = member || (c >= first && c <= last) || (Fold(c) >= Fold(first) && Fold(c) <= Fold(last));
    // Byte by byte, the classes hold ASCII characters only.
    for (const TClassTest test : element.Classes) member = member || ((utf8_ || c < 0x80) && test(c));
    return member != element.Negated;
  }

  bool utf8_;
  bool ignoreCase_;
  // Cleared by a trailing backslash; parsing then stops and every name is refused.
  bool valid_ = true;
  std::vector<TElement> elements_;
};

}  // namespace

bool MatchesWildcard(const std::string& name, const std::string& mask, bool ignoreCase) {
  // One decision for both strings, or their values could not be compared: "é" is one value decoded
  // but two as bytes.
  const bool utf8 = IsUtf8(name) && IsUtf8(mask);
  return TMask(Characters(mask, utf8), utf8, ignoreCase).Matches(Characters(name, utf8));
}

// Taken literally, "*.*" would demand a dot; other masks, such as "*.txt", pass unchanged.
std::string FileSystemMask(const std::string& mask) { return mask == "*.*" ? "*" : mask; }

}  // namespace quaver
