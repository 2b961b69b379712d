/*
 * Turns blob references into offset and length and back, and reads the bytes they point at from
 * the blob file. ParseBlobReference checks the form with IsBlobReference before HexValue sees a
 * digit, so HexValue checks nothing itself. TBlobFile opens its file at the first Read and keeps
 * the stream until Close or a new name.
 */
#include "engine/blob_file.h"

#include "engine/handle_stream64.h"
#include "engine/memory_stream64.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr size_t kShortDigits = 8;

int64_t HexValue(const std::string& digits) {
  uint64_t value = 0;
  for (char c : digits) {
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  // Eight digits or fewer are a 32-bit number, as references always were.
  if (digits.size() <= kShortDigits) return static_cast<int32_t>(static_cast<uint32_t>(value));
  return static_cast<int64_t>(value);
}

std::string HexText(int64_t value) {
  // Eight digits from 80000000 up would be read back as a negative number, so 2147483648 is
  // written as 0000000080000000, which HexValue takes as 64 bits.
  const bool wide = value < 0 || value > INT32_MAX;
  return IntToHex(value, wide ? 16 : static_cast<int>(kShortDigits));
}

}  // namespace

bool IsBlobReference(const std::string& name) {
  TRegExpr reference("^(?i)H[0-9a-fA-F]{1,16}\\_[0-9a-fA-F]{1,16}$");
  return reference.Exec(name);
}

TBlobReference ParseBlobReference(const std::string& name) {
  const size_t separator = name.find('_');
  if (!IsBlobReference(name) || separator == std::string::npos) return {};
  return {HexValue(name.substr(1, separator - 1)), HexValue(name.substr(separator + 1))};
}

std::string FormatBlobReference(int64_t offset, int64_t length) {
  return "h" + HexText(offset) + "_" + HexText(length);
}

TBlobFile::TBlobFile() = default;
TBlobFile::~TBlobFile() = default;

void TBlobFile::SetFileName(const std::string& name) {
  Close();
  fileName_ = name;
}

void TBlobFile::Close() { stream_.reset(); }

std::string TBlobFile::Read(int64_t offset, int64_t length) {
  if (!stream_) stream_ = std::make_unique<TFileStream64>(fileName_, fmOpenRead | fmShareDenyWrite);
  const int64_t size = stream_->Size();
  // An offset equal to the size passes: in a file of 100 bytes, offset 100 gives an empty string,
  // and offset 90 with length 20 gives the last 10 bytes.
  if (offset > size)
    throw EReadError("Blob reference " + FormatBlobReference(offset, length) + " lies beyond the end of " +
                     fileName_);
  if (offset + length > size) length = size - offset;
  stream_->SetPosition(offset);
  TMemoryStream64 bytes;
  if (length > 0) bytes.CopyFrom(*stream_, length);
  return std::string(static_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size()));
}

}  // namespace quaver
