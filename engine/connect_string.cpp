/*
 * Sorts database connection strings by pattern and cuts them into server and path. Two
 * classifications stand side by side, each with its own pattern table and codes:
 * ClassifyConnectString drives SplitConnectString, and GetConnectProtocol drives the two Extract
 * functions. In both, FirstMatching picks the code, and the code decides at which separator the
 * text is cut.
 */
#include "engine/connect_string.h"

#include <span>

#include "platform/regex/regexpr.h"

namespace quaver {

namespace {

// Parts taken from behind a separator are cut at this length.
constexpr size_t MaxPathLength = 1000;

struct PatternCode {
  const char* pattern;
  int code;
};

// The code of the first pattern that matches, else otherwise.
int FirstMatching(std::span<const PatternCode> patterns, const std::string& text, int otherwise) {
  // Table order decides when several patterns match the same text.
  for (const PatternCode& p : patterns) {
    TRegExpr re(p.pattern);
    if (re.Exec(text)) return p.code;
  }
  return otherwise;
}

// The text behind the first separator, cut at MaxPathLength.
std::string After(const std::string& text, size_t at) {
  // Without the test, npos + 1 would wrap to 0 and a missing separator would return the text
  // itself.
  return at == std::string::npos ? std::string() : text.substr(at + 1, MaxPathLength);
}

std::string Before(const std::string& text, size_t at) {
  return at == std::string::npos ? std::string() : text.substr(0, at);
}

// The "\\server\" prefix of a named-pipe string, as ClassifyConnectString
// and GetConnectProtocol recognise it.
size_t PipePrefixLength(const char* pattern, const std::string& text) {
  TRegExpr re(pattern);
  return re.Exec(text) ? static_cast<size_t>(re.MatchLen(0)) : 0;
}

constexpr const char* ClassifyPipe = R"(^\x5C{2}(?i)[A-Z_\-]+\x5C{1})";
// Unlike ClassifyPipe, this also accepts digits, dots and slashes in the server name.
constexpr const char* ProtocolPipe = R"(^\x5C{2}(?i)[0-9A-Z_\-\.\/]+\x5C{1})";

}  // namespace

int ClassifyConnectString(const std::string& text) {
  static constexpr PatternCode kinds[] = {
      {R"(^(?i)[A-Z]{1}\:{1}\\{1})", 0},
      {R"(^/)", 0},
      {R"(^(?i)[A-Z_\-]+\:{1}[A-Z_])", 1},
      // "host:/path": a host name, a dotted name or an IPv4 address.
      {R"(^[0-9A-Za-z_\-\.]+:/)", 1},
      {ClassifyPipe, 2},
      {R"(^(?i)[A-Z_\-]+\@{1})", 3},
  };
  return FirstMatching(kinds, text, 4);
}

// Takes the codes of ClassifyConnectString, not those of GetConnectProtocol, where 1 means named
// pipes and 2 SPX.
TProtocol ProtocolOfConnectString(int kind) {
  switch (kind) {
    case 1: return TProtocol::TCP;
    case 2: return TProtocol::NamedPipe;
    case 3: return TProtocol::SPX;
    default: return TProtocol::Local;
  }
}

void SplitConnectString(const std::string& text, std::string& server, std::string& path) {
  // Both are emptied before text is read, so text must not be the same string as either of them.
  server.clear();
  path.clear();
  switch (ClassifyConnectString(text)) {
    case 0:
      path = text;
      break;
    case 1:
      // The first colon separates, as the path may hold another: "srv:c:\db.fdb" gives "srv" and
      // "c:\db.fdb".
      server = Before(text, text.find(':'));
      path = After(text, text.find(':'));
      break;
    case 2: {
      const size_t prefix = PipePrefixLength(ClassifyPipe, text);
      // For "\\srv\db.fdb" the prefix is 6 long: 3 characters from index 2 are "srv", and the path
      // starts behind the backslash at index 5. The pattern must be the one that chose this case,
      // since a prefix of 0 would wrap.
      server = text.substr(2, prefix - 3);
      path = After(text, prefix - 1);
      break;
    }
    case 3:
      server = Before(text, text.find('@'));
      path = After(text, text.find('@'));
      break;
    default:
      break;
  }
}

int GetConnectProtocol(const std::string& text) {
  // The drive pattern must precede the host patterns, which would take the "c:" of "c:\db.fdb" for
  // a server.
  static constexpr PatternCode protocols[] = {
      {R"(^/)", 3},
      {R"(^(?i)[A-Z]{1}\:{1}(\\{1}|\/{1}))", 3},
      {R"(^(([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+)|((?i)[0-9A-Z_\-\/]+))\:{1})", 0},
      {R"(^([0-9A-Z_a-z]+\.)+[0-9A-Z_a-z]+\:{1})", 0},
      {ProtocolPipe, 1},
      {R"(^(?i)[0-9A-Z_\-]+\@{1})", 2},
  };
  return FirstMatching(protocols, text, 0);
}

std::string ExtractServerName(const std::string& text) {
  switch (GetConnectProtocol(text)) {
    case 0: return Before(text, text.find(':'));
    case 1: return text.substr(2, PipePrefixLength(ProtocolPipe, text) - 3);
    case 2: return Before(text, text.find('@'));
    default: return {};
  }
}

std::string ExtractDatabasePath(const std::string& text) {
  switch (GetConnectProtocol(text)) {
    case 0: {
      const size_t colon = text.find(':');
      // Text that matches no pattern also lands here; a plain "employee" has no colon and is
      // returned whole, with an empty server name from ExtractServerName.
      return colon == std::string::npos ? text : After(text, colon);
    }
    case 1: return After(text, PipePrefixLength(ProtocolPipe, text) - 1);
    case 2: return After(text, text.find('@'));
    default: return text;
  }
}

}  // namespace quaver
