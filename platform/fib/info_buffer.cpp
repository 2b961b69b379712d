/*
 * Walks the tagged items of an information response, with one decoder serving both the two-byte
 * lengths and the integer values.
 */
#include "platform/fib/info_buffer.h"

#include <ibase.h>

namespace quaver {

int64_t PortableInteger(const char* bytes, int length) {
  if (length <= 0 || length > 8) return 0;
  uint64_t value = 0;
  for (int i = 0; i < length; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  // Sign-extend from the top byte of the value.
  if (length < 8 && (bytes[length - 1] & 0x80)) value |= ~uint64_t(0) << (8 * length);
  return static_cast<int64_t>(value);
}

bool FindInfoItem(const std::string& response, int item, std::string& value) {
  size_t pos = 0;
  while (pos + 3 <= response.size()) {
    int tag = static_cast<unsigned char>(response[pos]);
    if (tag == isc_info_end || tag == isc_info_truncated) return false;
    // The mask undoes the sign extension: length bytes FF FF decode to -1 and become 65535 again.
    size_t length = static_cast<size_t>(PortableInteger(response.data() + pos + 1, 2)) & 0xFFFF;
    // A length that runs past the end counts as not found, so a cut value is not returned.
    if (pos + 3 + length > response.size()) return false;
    if (tag == item) {
      value = response.substr(pos + 3, length);
      return true;
    }
    pos += 3 + length;
  }
  return false;
}

}  // namespace quaver
