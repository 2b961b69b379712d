/*
 * Converts between the byte codes of a character set and Unicode characters through tables of
 * runs. Find picks a set's table texts by name, the constructor parses them into runs sorted by
 * source, and Read and Write then look up one code or character at a time. Find's mutex guards the
 * list of loaded sets; a set does not change once constructed, so Read and Write take no lock.
 */
#include "platform/os/firebird_charsets.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace quaver {
namespace {

// The last three fields are run texts in the form ParseRuns reads: Codes is keyed by code,
// Characters and Dropped by character.
struct TSetData {
  const char* Name;
  const char* Codes;
  const char* Characters;
  const char* Dropped;
};

constexpr TSetData kSets[] = {
#include "platform/os/firebird_charsets.inc"
};

// GB18030's four-byte codes are numbered from here by their linear index.
constexpr uint32_t kFourByteBase = 0x1000000;

using TRuns = std::vector<TFirebirdCharset::TRun>;

// Tokens "[gap].target[+extra]" in hex, each a run whose source follows the
// end of the one before after gap.
TRuns ParseRuns(const char* text) {
  TRuns runs;
  uint32_t end = 0;
  for (const char* p = text; *p;) {
    if (*p == ' ' || *p == '\n') {
      ++p;
      continue;
    }
    char* next = const_cast<char*>(p);
    const uint32_t gap = *p == '.' ? 0 : static_cast<uint32_t>(std::strtoul(p, &next, 16));
    // With or without a gap, next stands on the dot here, so the target's digits start at next +
    // 1.
    const uint32_t to = static_cast<uint32_t>(std::strtoul(next + 1, &next, 16));
    const uint32_t extra = *next == '+' ? static_cast<uint32_t>(std::strtoul(next + 1, &next, 16)) : 0;
    // As the first token, "20.20+5E" gives the run {0x20, 0x20, 0x5F} and moves end to 0x7F, the
    // first source after it.
    runs.push_back({end + gap, to, extra + 1});
    end += gap + extra + 1;
    p = next;
  }
  return runs;
}

// The run's target for source, or false where no run holds it.
bool Lookup(const TRuns& runs, uint32_t source, uint32_t& target) {
  // This finds the first run that starts after source, so only the run before it can hold source.
  auto found = std::upper_bound(runs.begin(), runs.end(), source,
                                [](uint32_t value, const auto& run) { return value < run.From; });
  if (found == runs.begin()) return false;
  --found;
  if (source - found->From >= found->Count) return false;
  target = found->To + (source - found->From);
  return true;
}

uint8_t Byte(const std::string& text, size_t pos) { return static_cast<uint8_t>(text[pos]); }

void AppendCode(uint32_t code, std::string& out) {
  if (code >= kFourByteBase) {
    // Undoes the arithmetic in Read: linear 12600 becomes the bytes 82 30 81 30, one step of the
    // first byte being worth 10 * 126 * 10.
    const uint32_t linear = code - kFourByteBase;
    out += static_cast<char>(0x81 + linear / 12600);
    out += static_cast<char>(0x30 + linear / 1260 % 10);
    out += static_cast<char>(0x81 + linear / 10 % 126);
    out += static_cast<char>(0x30 + linear % 10);
    return;
  }
  // The value alone decides the length: 0x41 is written as one byte, 0x8140 as two.
  if (code > 0xFFFF) out += static_cast<char>(code >> 16);
  if (code > 0xFF) out += static_cast<char>(code >> 8 & 0xFF);
  out += static_cast<char>(code & 0xFF);
}

}  // namespace

TFirebirdCharset::TFirebirdCharset(const char* name, const char* codes, const char* characters, const char* dropped)
    : name_(name), codes_(ParseRuns(codes)), characters_(ParseRuns(characters)), dropped_(ParseRuns(dropped)) {
  for (const TRun& run : codes_) {
    if (run.From >= kFourByteBase) {
      fourByte_ = true;
      continue;
    }
    // A run of longer codes spans lead bytes only between its ends.
    const uint32_t last = run.From + run.Count - 1;
    // Lead bytes not marked here keep 0, which Read takes as a one-byte code. A run of three codes
    // from 0x81FE ends at 0x8200 and so marks both 0x81 and 0x82.
    if (run.From > 0xFFFF) codeLengths_[run.From >> 16] = 3;
    else if (run.From > 0xFF)
      for (uint32_t lead = run.From >> 8; lead <= last >> 8; ++lead) codeLengths_[lead] = 2;
  }
  keepsAscii_ = true;
  for (uint32_t c = 0; c < 0x80 && keepsAscii_; ++c) {
    uint32_t character = 0, code = 0;
    keepsAscii_ = codeLengths_[c] <= 1 && Lookup(codes_, c, character) && character == c &&
                  Lookup(characters_, c, code) && code == c;
  }
}

const TFirebirdCharset* TFirebirdCharset::Find(const std::string& name) {
  // Each set's tables are read the first time it is asked for.
  static std::mutex mutex;
  // A deque leaves its elements in place when it grows at the end, so pointers handed out earlier
  // stay valid; a vector would move the sets.
  static std::deque<TFirebirdCharset> loaded;
  const auto data = std::find_if(std::begin(kSets), std::end(kSets),
                                 [&](const TSetData& set) { return strcasecmp(set.Name, name.c_str()) == 0; });
  if (data == std::end(kSets)) return nullptr;
  std::lock_guard lock(mutex);
  for (const TFirebirdCharset& set : loaded)
    if (set.Name() == data->Name) return &set;
  return &loaded.emplace_back(data->Name, data->Codes, data->Characters, data->Dropped);
}

// The caller must pass a pos inside text. length is set even when the result is false, and for a
// code cut off by the end of text it reaches beyond that end.
bool TFirebirdCharset::Read(const std::string& text, size_t pos, char32_t& character, size_t& length) const {
  const uint8_t lead = Byte(text, pos);
  uint32_t code = lead;
  length = 1;
  // A digit as second byte tells a four-byte code from a two-byte one with the same lead, so this
  // test must come before the one by lead byte.
  if (fourByte_ && lead >= 0x81 && lead <= 0xFE && pos + 1 < text.size() && Byte(text, pos + 1) >= 0x30 &&
      Byte(text, pos + 1) <= 0x39) {
    length = 4;
    if (pos + 4 > text.size()) return false;
    const uint8_t b3 = Byte(text, pos + 2), b4 = Byte(text, pos + 3);
    if (b3 < 0x81 || b3 > 0xFE || b4 < 0x30 || b4 > 0x39) return false;
    code = kFourByteBase + ((((lead - 0x81) * 10u + Byte(text, pos + 1) - 0x30) * 126 + b3 - 0x81) * 10 + b4 - 0x30);
  } else if (codeLengths_[lead] > 1) {
    length = codeLengths_[lead];
    if (pos + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) code = code << 8 | Byte(text, pos + i);
  }
  uint32_t target = 0;
  if (!Lookup(codes_, code, target)) return false;
  character = static_cast<char32_t>(target);
  return true;
}

bool TFirebirdCharset::Write(char32_t character, std::string& out) const {
  uint32_t code = 0;
  if (Lookup(characters_, character, code)) {
    AppendCode(code, out);
    return true;
  }
  // Only whether the character is found counts here; the looked-up code is not used and out stays
  // as it was.
  return Lookup(dropped_, character, code);
}

}  // namespace quaver
