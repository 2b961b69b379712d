// Reading the clumplets of an information response of the client API.
#pragma once

#include <cstdint>
#include <string>

namespace quaver {

// A little-endian integer of 1 to 8 bytes (the client API's portable order).
int64_t PortableInteger(const char* bytes, int length);

// The value bytes of the first occurrence of item in a response made of
// item, 2-byte length, value triples ended by isc_info_end; false when absent.
bool FindInfoItem(const std::string& response, int item, std::string& value);

}  // namespace quaver
