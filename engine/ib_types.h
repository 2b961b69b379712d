// Texts of the server's type codes as the system tables hold them: column
// types, client API type codes and trigger types.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quaver {

// By the system tables' trigger inactivity flag (0 or 1).
inline constexpr std::array<const char*, 2> TriggerActivityText = {"ACTIVE", "INACTIVE"};

// The SQL type of a column from its system-table codes, e.g. "NUMERIC(9,2)",
// "VARCHAR(10)", "BLOB SUB_TYPE 1 SEGMENT SIZE 80"; the parts in brackets
// and the blob details only with withDetails. Unknown codes give "".
std::string IBTypeToStr(int32_t fieldType, int32_t subType, int32_t fieldLength, int32_t scale,
                        int32_t segmentLength, int32_t charLength, int32_t precision, int32_t dialect,
                        bool withDetails);

// The system-table field type of a client API type code (nullable bit
// already cleared); 0 for any other code.
int32_t SQLTypeToFieldType(int32_t sqlType);

// "BEFORE INSERT OR UPDATE", "ON CONNECT", ...
std::string IBTriggerTypeToStr(int32_t triggerType);

}  // namespace quaver
