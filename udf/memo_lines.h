// Lines of a text memo read chunk by chunk: a line ends at LF, CR bytes
// around line ends are not part of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quaver::udf {

// Counts line feeds, plus one for text after the last of them.
class MemoLineCounter {
 public:
  void Feed(const unsigned char* data, size_t length);
  int32_t Count() const;

 private:
  int64_t line_feeds_ = 0;
  bool text_after_last_feed_ = false;
};

// Picks line number `line` (from 0): the bytes after the line-th line feed,
// past any CR bytes, up to the next CR, LF or the end, at most max_length of
// them.
class MemoLineReader {
 public:
  MemoLineReader(uint32_t line, size_t max_length) : lines_to_pass_(line), max_length_(max_length) {}
  void Feed(const unsigned char* data, size_t length);
  // The line so far; empty when the memo has fewer line feeds than asked.
  const std::string& Line() const { return line_; }

 private:
  enum class Step { kPassingLines, kSkippingReturns, kTakingLine, kDone };
  Step NextStep(unsigned char byte);

  uint32_t lines_to_pass_;
  size_t max_length_;
  Step step_ = Step::kPassingLines;
  std::string line_;
};

}  // namespace quaver::udf
