#include "udf/blob_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quaver::udf {

namespace {

constexpr size_t kMaxSegmentRequest = std::numeric_limits<ISC_USHORT>::max();

// Bytes to ask for per call: the longest segment, never more than a 16-bit
// length can carry. An unknown longest segment reads in the largest requests.
size_t SegmentRequest(BLOBCALLBACK blob) {
  if (blob->blob_max_segment <= 0) return kMaxSegmentRequest;
  return std::min(static_cast<size_t>(blob->blob_max_segment), kMaxSegmentRequest);
}

}  // namespace

bool HasBlob(BLOBCALLBACK blob) { return blob != nullptr && blob->blob_handle != nullptr; }

size_t BlobTotalLength(BLOBCALLBACK blob) {
  if (!HasBlob(blob) || blob->blob_total_length <= 0) return 0;
  return static_cast<size_t>(blob->blob_total_length);
}

size_t ReadBlob(BLOBCALLBACK blob, unsigned char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::memset(buffer, 0, size);
  size = std::min(size, BlobTotalLength(blob));
  if (size == 0 || blob->blob_get_segment == nullptr) return 0;
  const size_t request = SegmentRequest(blob);
  // An empty segment answers no bytes and more to follow; there are never
  // more of them than segments.
  ISC_LONG empty_answers_left = std::max<ISC_LONG>(blob->blob_number_segments, 0);
  size_t done = 0;
  while (done < size) {
    const auto wanted = static_cast<ISC_USHORT>(std::min(size - done, request));
    ISC_USHORT got = 0;
    const short status = blob->blob_get_segment(blob->blob_handle, buffer + done, wanted, &got);
    // Keep what came with the end-of-blob answer; never trust a length past the request.
    done += std::min(got, wanted);
    if (status == 0 || (got == 0 && empty_answers_left-- == 0)) break;
  }
  return done;
}

void WriteBlob(const unsigned char* data, size_t length, BLOBCALLBACK blob) {
  if (data == nullptr || !HasBlob(blob) || blob->blob_put_segment == nullptr) return;
  while (length > 0) {
    const size_t piece = std::min(length, kWritePiece);
    blob->blob_put_segment(blob->blob_handle, data, static_cast<ISC_USHORT>(piece));
    data += piece;
    length -= piece;
  }
}

size_t TrimTrailingZeros(const unsigned char* data, size_t length) {
  while (length > 1 && data[length - 1] == 0) --length;
  return length;
}

}  // namespace quaver::udf
