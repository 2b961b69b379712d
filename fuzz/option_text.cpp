// Option strings ("a=1; b=\"x;y\""), the comma lists of OUTPUT, and the
// script text routines: comments, quoted literals and connection strings.
#include "engine/connect_string.h"
#include "engine/my_string_list.h"
#include "engine/script_text.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  std::string text = fuzz::InputText(data, size);
  TMyStringList options;
  options.SetOptionText(text);
  for (int i = 0; i < options.Count(); ++i) options.Values(options.Names(i));
  TMyStringList commaList;
  commaList.SetQuotedCommaText(text);
  StripComments(text, true);
  StripComments(text, false);
  // The text's own first character serves as the quote character, which needs at least one
  // character to be there.
  if (!text.empty()) DequoteString(text, text[0]);
  int nextPos = 1;
  // Positions count from 1, so the last character sits at text.size(). The limit of 64 steps
  // bounds the time spent on a long input.
  for (int pos = 1, steps = 0; pos <= static_cast<int>(text.size()) && steps < 64; pos = nextPos, ++steps) {
    const int before = nextPos;
    ExtractQuotedLiteral(text, pos, nextPos);
    // No progress means the next step would read the same position again.
    if (nextPos == before) break;
  }
  std::string server;
  std::string path;
  SplitConnectString(text, server, path);
  ExtractServerName(text);
  ExtractDatabasePath(text);
  GetConnectProtocol(text);
  StripLeadingBlankLines(text);
  return 0;
}
