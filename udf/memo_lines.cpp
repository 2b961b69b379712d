/*
 * Scans a memo byte by byte, either counting its lines or extracting one. Both classes keep their
 * progress in members, so chunks must be fed in order and a line may span several. The reader runs
 * a state machine and ignores input once done.
 */
#include "udf/memo_lines.h"

#include <limits>

namespace quaver::udf {

namespace {

constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';

}  // namespace

void MemoLineCounter::Feed(const unsigned char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (data[i] == kLf) {
      ++line_feeds_;
      text_after_last_feed_ = false;
    } else if (data[i] != kCr) {
      text_after_last_feed_ = true;
    }
  }
}

int32_t MemoLineCounter::Count() const {
  // The text a LF b counts 2, a LF counts 1, and CR bytes alone count 0.
  const int64_t count = line_feeds_ + (text_after_last_feed_ ? 1 : 0);
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(count < kMax ? count : kMax);
}

void MemoLineReader::Feed(const unsigned char* data, size_t length) {
  for (size_t i = 0; i < length && step_ != Step::kDone; ++i) {
    step_ = NextStep(data[i]);
    if (step_ != Step::kTakingLine) continue;
    if (line_.size() == max_length_) {
      step_ = Step::kDone;
    } else {
      line_.push_back(static_cast<char>(data[i]));
    }
  }
}

MemoLineReader::Step MemoLineReader::NextStep(unsigned char byte) {
  switch (step_) {
    case Step::kPassingLines:
      if (lines_to_pass_ > 0) {
        // The LF that brings this to 0 is consumed here, so the wanted line starts at the next
        // byte.
        if (byte == kLf) --lines_to_pass_;
        return Step::kPassingLines;
      }
      [[fallthrough]];
    case Step::kSkippingReturns:
      if (byte == kCr) return Step::kSkippingReturns;
      [[fallthrough]];
    case Step::kTakingLine:
      return byte == kCr || byte == kLf ? Step::kDone : Step::kTakingLine;
    case Step::kDone:
      break;
  }
  return Step::kDone;
}

}  // namespace quaver::udf
