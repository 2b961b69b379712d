// A test-only UDF module: Blob_Segments answers the lengths of the segments
// the engine hands out for a blob, as "127,127,46"; Segmented_Blob writes a
// blob with one segment per '|'-separated piece of its text, empty ones too.
#include <ib_util.h>
#include <ibase.h>

#include <cstring>
#include <string>

#define PROBE_API extern "C" __attribute__((visibility("default")))

PROBE_API char* Blob_Segments(BLOBCALLBACK blob) {
  try {
    if (blob == nullptr || blob->blob_handle == nullptr || blob->blob_get_segment == nullptr) return nullptr;
    std::string lengths;
    unsigned char buffer[65535];
    // One answer per segment, empty ones included, then one for the end.
    for (long i = 0; i <= blob->blob_number_segments; ++i) {
      ISC_USHORT got = 0;
      const short status = blob->blob_get_segment(blob->blob_handle, buffer, sizeof buffer, &got);
      if (status != 0 || got > 0) lengths += (lengths.empty() ? "" : ",") + std::to_string(got);
      if (status == 0) break;
    }
    auto* text = static_cast<char*>(ib_util_malloc(static_cast<long>(lengths.size() + 1)));
    if (text != nullptr) std::memcpy(text, lengths.c_str(), lengths.size() + 1);
    return text;
  } catch (...) {
    return nullptr;
  }
}

PROBE_API void Segmented_Blob(const char* pieces, BLOBCALLBACK result) {
  if (pieces == nullptr || result == nullptr || result->blob_put_segment == nullptr) return;
  const char* start = pieces;
  for (;;) {
    const char* end = std::strchr(start, '|');
    const size_t length = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
    result->blob_put_segment(result->blob_handle, reinterpret_cast<const unsigned char*>(start),
                             static_cast<ISC_USHORT>(length));
    if (end == nullptr) return;
    start = end + 1;
  }
}
