#include "platform/archive/raw_deflate.h"

#include <zlib.h>

#include <algorithm>

#include "platform/archive/archive_error.h"

namespace quaver {
namespace {

constexpr int kRawWindowBits = -15;
constexpr size_t kGrowth = 64 * 1024;

[[noreturn]] void InvalidStream() { throw EArchiveError("Data is not a valid compressed stream"); }

// Runs step over all of data into out, at most piece (and kTurnBytes) bytes
// in and out per call, eachTurn before each, until it reports anything but
// Z_OK; gives that and whether all of data was taken.
template <typename Step>
std::pair<int, bool> Pump(z_stream& z, const std::string& data, std::string& out, size_t piece,
                          const TEachTurn& eachTurn, Step step) {
  piece = std::min(piece, kTurnBytes);
  size_t taken = 0;
  size_t made = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (eachTurn) eachTurn();
    if (made == out.size()) out.resize(made + std::max(kGrowth, out.size() / 2));
    const size_t in = std::min(piece, data.size() - taken);
    const size_t room = std::min(piece, out.size() - made);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + taken));
    z.avail_in = static_cast<uInt>(in);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + made);
    z.avail_out = static_cast<uInt>(room);
    rc = step(taken + in == data.size());
    taken += in - z.avail_in;
    made += room - z.avail_out;
  }
  out.resize(made);
  return {rc, taken == data.size()};
}

// Ends the stream however the work ends.
struct TStreamEnd {
  ~TStreamEnd() { End(&Z); }
  z_stream& Z;
  int (*End)(z_streamp);
};

}  // namespace

std::string RawDeflate(const std::string& data, int level, size_t piece, const TEachTurn& eachTurn) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EArchiveError("Cannot start compression");
  const TStreamEnd end{z, deflateEnd};
  std::string out;
  const auto [rc, whole] =
      Pump(z, data, out, piece, eachTurn, [&z](bool last) { return deflate(&z, last ? Z_FINISH : Z_NO_FLUSH); });
  if (rc != Z_STREAM_END || !whole) throw EArchiveError("Cannot compress data");
  return out;
}

std::string RawInflate(const std::string& data, size_t piece, const TEachTurn& eachTurn) {
  z_stream z{};
  if (inflateInit2(&z, kRawWindowBits) != Z_OK) throw EArchiveError("Cannot start decompression");
  const TStreamEnd end{z, inflateEnd};
  std::string out;
  const auto [rc, whole] = Pump(z, data, out, piece, eachTurn, [&z](bool) { return inflate(&z, Z_NO_FLUSH); });
  if (rc != Z_STREAM_END || !whole) InvalidStream();
  return out;
}

}  // namespace quaver
