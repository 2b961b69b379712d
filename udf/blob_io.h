// Reading and writing blobs through the engine's blob-callback record. Every
// routine accepts a null record, a null handle and a missing callback.
#pragma once

#include <ibase.h>

#include <cstddef>
#include <memory>
#include <new>

namespace quaver::udf {

// Pieces handed to blob_put_segment are at most this long.
inline constexpr size_t kWritePiece = 127;
// Chunks of whole pieces, so a blob written chunk by chunk is cut as if
// written in one go.
inline constexpr size_t kReadChunk = kWritePiece * 512;

// True when the record stands for a blob rather than SQL NULL.
bool HasBlob(BLOBCALLBACK blob);

// The blob's total length; 0 for NULL or a negative length.
size_t BlobTotalLength(BLOBCALLBACK blob);

// Zeroes size bytes of buffer, then fills at most the blob's total length of
// them from its current position. Answers the number of bytes read.
size_t ReadBlob(BLOBCALLBACK blob, unsigned char* buffer, size_t size);

// Hands data to the blob in pieces of kWritePiece bytes, the last one shorter.
void WriteBlob(const unsigned char* data, size_t length, BLOBCALLBACK blob);

// The length without trailing zero bytes, keeping at least one byte.
size_t TrimTrailingZeros(const unsigned char* data, size_t length);

// Reads the blob from its current position to the end, calling
// visit(data, length) for each chunk of up to kReadChunk bytes. Answers false
// when no chunk buffer could be had.
template <class Visit>
bool ForEachChunk(BLOBCALLBACK blob, Visit visit) {
  size_t remaining = BlobTotalLength(blob);
  if (remaining == 0) return true;
  std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kReadChunk]);
  if (!chunk) return false;
  while (remaining > 0) {
    const size_t wanted = remaining < kReadChunk ? remaining : kReadChunk;
    const size_t got = ReadBlob(blob, chunk.get(), wanted);
    if (got > 0) visit(chunk.get(), got);
    if (got < wanted) break;
    remaining -= got;
  }
  return true;
}

}  // namespace quaver::udf
