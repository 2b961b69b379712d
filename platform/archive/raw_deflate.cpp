#include "platform/archive/raw_deflate.h"

#include <zlib.h>

#include "platform/archive/archive_error.h"

namespace quaver {
namespace {

constexpr int kRawWindowBits = -15;
constexpr size_t kChunk = 64 * 1024;

[[noreturn]] void InvalidStream() { throw EArchiveError("Data is not a valid compressed stream"); }

}  // namespace

std::string RawDeflate(const std::string& data, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EArchiveError("Cannot start compression");
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw EArchiveError("Cannot compress data");
  return out;
}

std::string RawInflate(const std::string& data) {
  z_stream z{};
  if (inflateInit2(&z, kRawWindowBits) != Z_OK) throw EArchiveError("Cannot start decompression");
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    const size_t used = out.size();
    out.resize(used + kChunk);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(kChunk);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(used + kChunk - z.avail_out);
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) InvalidStream();
  return out;
}

}  // namespace quaver
