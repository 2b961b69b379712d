// Blobs: TFIBBlobStream holds one blob's bytes in memory, loaded from the
// database in read mode or created in the database from the buffer in write
// mode; the free routines read and write a whole blob at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quaver {

class TpFIBDatabase;
class TFIBTransaction;

// A blob identifier as the client API passes it.
struct TISCQuad {
  int32_t High = 0;
  uint32_t Low = 0;
  friend bool operator==(const TISCQuad&, const TISCQuad&) = default;
};

enum class TFIBBlobStreamMode { bmRead, bmWrite, bmReadWrite };

class TFIBBlobStream {
 public:
  TFIBBlobStream(TpFIBDatabase& database, TFIBTransaction& transaction, TFIBBlobStreamMode mode);

  TFIBBlobStreamMode Mode() const { return mode_; }
  const TISCQuad& BlobID() const { return blobID_; }
  // A new identifier drops the bytes loaded for the old one.
  void SetBlobID(const TISCQuad& id);

  // EFIBError unless the mode allows reading, or writing.
  void CheckReadable() const;
  void CheckWritable() const;
  // Reading modes: loads the blob's bytes once.
  void Load();
  // Writing modes: creates a blob from the buffer; BlobID is the new blob's.
  void Finalize();

  // The blob's bytes in memory.
  int64_t Size() const { return static_cast<int64_t>(buffer_.size()); }
  // Writing modes only; blob sizes are 32-bit.
  void SetSize(int64_t size);
  char* Memory() { return buffer_.data(); }
  const std::string& Buffer() const { return buffer_; }
  bool Modified = false;

 private:
  TpFIBDatabase& database_;
  TFIBTransaction& transaction_;
  TFIBBlobStreamMode mode_;
  TISCQuad blobID_;
  std::string buffer_;
  bool loaded_ = false;
};

// Hands the blob's bytes to the sink segment by segment, never holding more
// than one segment.
using TBlobSegmentSink = std::function<void(const char* bytes, size_t length)>;
void ReadBlobSegments(TpFIBDatabase& database, TFIBTransaction& transaction, const TISCQuad& id,
                      const TBlobSegmentSink& sink);
// The whole blob's bytes.
std::string ReadBlob(TpFIBDatabase& database, TFIBTransaction& transaction, const TISCQuad& id);
// Creates a blob holding the bytes and returns its identifier.
TISCQuad WriteBlob(TpFIBDatabase& database, TFIBTransaction& transaction, const std::string& bytes);

}  // namespace quaver
