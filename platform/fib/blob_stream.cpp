/*
 * Moves blobs between the database and memory in segments, and wraps that in a stream that buffers
 * a whole blob. Reading and writing first check the connection and the transaction, then open a
 * handle that is cancelled if an error cuts the work short. The stream's Load fills buffer_
 * through ReadBlob, and Finalize sends it back through WriteBlob.
 */
#include "platform/fib/blob_stream.h"

#include <cstring>

#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/transaction.h"

namespace quaver {
namespace {

// Segment lengths travel as unsigned short, so this must stay at or below 65535.
constexpr unsigned short kSegmentSize = 32768;

ISC_QUAD ToQuad(const TISCQuad& id) {
  ISC_QUAD quad;
  quad.gds_quad_high = id.High;
  quad.gds_quad_low = id.Low;
  return quad;
}

// An open blob handle, cancelled unless it was closed.
class TBlobHandle {
 public:
  explicit TBlobHandle(TFIBClientLibrary& lib) : lib_(lib) {}
  ~TBlobHandle() {
    if (handle_) {
      // The status is not checked here: a destructor may be running because of an earlier error,
      // which must not be replaced.
      ISC_STATUS_ARRAY status{};
      lib_.isc_cancel_blob(status, &handle_);
    }
  }
  isc_blob_handle* operator&() { return &handle_; }
  void Close() {
    ISC_STATUS_ARRAY status{};
    lib_.isc_close_blob(status, &handle_);
    lib_.Check(status);
    // A zero handle leaves the destructor nothing to cancel.
    handle_ = 0;
  }

 private:
  TFIBClientLibrary& lib_;
  isc_blob_handle handle_ = 0;
};

void CheckHandles(TpFIBDatabase& database, TFIBTransaction& transaction) {
  database.CheckConnected();
  transaction.CheckActive();
}

}  // namespace

void ReadBlobSegments(TpFIBDatabase& database, TFIBTransaction& transaction, const TISCQuad& id,
                      const TBlobSegmentSink& sink) {
  CheckHandles(database, transaction);
  TFIBClientLibrary& lib = database.Library();
  TBlobHandle blob(lib);
  ISC_QUAD quad = ToQuad(id);
  ISC_STATUS_ARRAY status{};
  lib.isc_open_blob2(status, database.Handle(), transaction.Handle(), &blob, &quad, 0, nullptr);
  lib.Check(status);
  char segment[kSegmentSize];
  for (;;) {
    unsigned short length = 0;
    ISC_STATUS result = lib.isc_get_segment(status, &blob, &length, kSegmentSize, segment);
    if (result == isc_segstr_eof) break;
    // isc_segment is no error: the segment was longer than the buffer, and the next call brings
    // more of it.
    if (result != 0 && result != isc_segment) lib.RaiseStatus(status);
    // The sink must use or copy the bytes before it returns, as the next segment overwrites them.
    sink(segment, length);
  }
  blob.Close();
}

std::string ReadBlob(TpFIBDatabase& database, TFIBTransaction& transaction, const TISCQuad& id) {
  std::string bytes;
  ReadBlobSegments(database, transaction, id, [&](const char* segment, size_t length) { bytes.append(segment, length); });
  return bytes;
}

TISCQuad WriteBlob(TpFIBDatabase& database, TFIBTransaction& transaction, const std::string& bytes) {
  CheckHandles(database, transaction);
  TFIBClientLibrary& lib = database.Library();
  TBlobHandle blob(lib);
  ISC_QUAD quad{};
  ISC_STATUS_ARRAY status{};
  lib.isc_create_blob2(status, database.Handle(), transaction.Handle(), &blob, &quad, 0, nullptr);
  lib.Check(status);
  // 70000 bytes go out as 32768, 32768 and 4464. Empty input puts no segment, yet the blob is
  // still created and its id returned.
  for (size_t pos = 0; pos < bytes.size(); pos += kSegmentSize) {
    size_t length = std::min<size_t>(kSegmentSize, bytes.size() - pos);
    lib.isc_put_segment(status, &blob, static_cast<unsigned short>(length), bytes.data() + pos);
    lib.Check(status);
  }
  blob.Close();
  return TISCQuad{quad.gds_quad_high, quad.gds_quad_low};
}

TFIBBlobStream::TFIBBlobStream(TpFIBDatabase& database, TFIBTransaction& transaction,
                               TFIBBlobStreamMode mode)
    : database_(database), transaction_(transaction), mode_(mode) {}

void TFIBBlobStream::SetBlobID(const TISCQuad& id) {
  blobID_ = id;
  // The buffer belongs to the old id, so it is dropped, with any changes not yet written by
  // Finalize.
  buffer_.clear();
  loaded_ = false;
  Modified = false;
}

void TFIBBlobStream::CheckReadable() const {
  if (mode_ == TFIBBlobStreamMode::bmWrite)
    RaiseFIBError(fibeBlobMode, "Blob stream is write-only");
}

void TFIBBlobStream::CheckWritable() const {
  if (mode_ == TFIBBlobStreamMode::bmRead) RaiseFIBError(fibeBlobMode, "Blob stream is read-only");
}

void TFIBBlobStream::Load() {
  CheckReadable();
  // A second call keeps the buffer, so the blob is read once for each id set.
  if (loaded_) return;
  buffer_ = ReadBlob(database_, transaction_, blobID_);
  loaded_ = true;
}

void TFIBBlobStream::Finalize() {
  CheckWritable();
  // Each call creates a new blob and the stream takes its id; whoever stores the id must read it
  // afterwards.
  blobID_ = WriteBlob(database_, transaction_, buffer_);
  Modified = false;
}

void TFIBBlobStream::SetSize(int64_t size) {
  CheckWritable();
  if (size < 0 || size > INT32_MAX) RaiseFIBError(fibeValueTooLong, "Blob size out of range");
  // Growing adds zero bytes, shrinking cuts the end; only the buffer changes until Finalize.
  buffer_.resize(static_cast<size_t>(size));
}

}  // namespace quaver
