// Parameter blocks of the client API built from parameter lines: each line is
// a parameter name, with or without its isc_dpb_/isc_tpb_ prefix, optionally
// followed by "=" and a value.
#pragma once

#include <string>

#include "platform/rtl/string_list.h"

namespace quaver {

// The database parameter block; an unknown name raises EFIBError.
std::string BuildDPB(const TStringList& lines);
// True when a line names the database parameter (with or without its prefix).
bool HasDPBParam(const TStringList& lines, const std::string& name);
// The transaction parameter block; no lines give an empty block (the
// server's defaults). An unknown name raises EFIBError.
std::string BuildTPB(const TStringList& lines);

// Appends a tag, a one-byte length and the bytes; a value of more than 255
// bytes raises EFIBError.
void AppendClumplet(std::string& block, char tag, const std::string& value);
// Appends a tag, a length of 4 and the value, least significant byte first.
void AppendIntClumplet(std::string& block, char tag, int32_t value);
// Appends the value's 4 bytes, least significant first.
void AppendInt32(std::string& block, int32_t value);
// Appends a tag, a two-byte length and the text in UTF-8 (Utf8FileName), as
// service requests carry their texts: their attachments say they are UTF-8.
// A value of more than 65535 bytes raises EFIBError.
void AppendServiceString(std::string& block, char tag, const std::string& value);

}  // namespace quaver
