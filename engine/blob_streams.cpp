/*
 * Copies bytes between blobs and 64-bit streams. The overloads for a query's value open a blob
 * stream on the owning query's database and transaction and leave the copying to the overloads for
 * blob streams.
 */
#include "engine/blob_streams.h"

#include <algorithm>
#include <cstdint>

#include "engine/memory_stream64.h"
#include "platform/fib/blob_stream.h"
#include "platform/fib/query.h"
#include "platform/fib/xsqlvar.h"

namespace quaver {

void LoadFromStream64(TFIBBlobStream& blob, TMemoryStream64& stream) {
  blob.CheckWritable();
  // Rewound first, so the whole stream is copied wherever its position stood.
  stream.SetPosition(0);
  blob.SetSize(stream.Size());
  if (blob.Size() > 0) stream.ReadBuffer(blob.Memory(), static_cast<int32_t>(blob.Size()));
  blob.Modified = true;
}

void SaveToStream64(TFIBBlobStream& blob, TStream64& stream) {
  blob.Load();
  for (int64_t pos = 0; pos < blob.Size();) {
    // One write takes a 32-bit count, so a blob of more than INT32_MAX bytes goes out in pieces.
    int32_t count = static_cast<int32_t>(std::min<int64_t>(blob.Size() - pos, INT32_MAX));
    stream.WriteBuffer(blob.Memory() + pos, count);
    pos += count;
  }
}

void LoadFromStream64(TFIBXSQLVAR& value, TMemoryStream64& stream) {
  TFIBQuery& query = value.Owner();
  TFIBBlobStream blob(query.CheckedDatabase(), query.CheckedTransaction(), TFIBBlobStreamMode::bmWrite);
  LoadFromStream64(blob, stream);
  // Finalized before its ID is taken, so the value is bound to the finished blob.
  blob.Finalize();
  value.SetQuad(blob.BlobID());
}

void SaveToStream64(const TFIBXSQLVAR& value, TStream64& stream) {
  if (value.IsNull()) return;
  TFIBQuery& query = value.Owner();
  TFIBBlobStream blob(query.CheckedDatabase(), query.CheckedTransaction(), TFIBBlobStreamMode::bmRead);
  blob.SetBlobID(value.AsQuad());
  SaveToStream64(blob, stream);
}

}  // namespace quaver
