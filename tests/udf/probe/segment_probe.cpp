// A test-only UDF module: Blob_Segments answers the lengths of the segments
// the engine hands out for a blob, as "127,127,46".
#include <ib_util.h>
#include <ibase.h>

#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) char* Blob_Segments(BLOBCALLBACK blob) {
  try {
    if (blob == nullptr || blob->blob_handle == nullptr || blob->blob_get_segment == nullptr) return nullptr;
    std::string lengths;
    unsigned char buffer[65535];
    for (;;) {
      ISC_USHORT got = 0;
      const short status = blob->blob_get_segment(blob->blob_handle, buffer, sizeof buffer, &got);
      if (got > 0) lengths += (lengths.empty() ? "" : ",") + std::to_string(got);
      if (status == 0 || got == 0) break;
    }
    auto* text = static_cast<char*>(ib_util_malloc(static_cast<long>(lengths.size() + 1)));
    if (text != nullptr) std::memcpy(text, lengths.c_str(), lengths.size() + 1);
    return text;
  } catch (...) {
    return nullptr;
  }
}
