// The value texts and line layout that dataset rows and block rows of the
// OUTPUT file share: dates and times as text rows show them and as literals
// the server reads back exactly, and fixed-width or delimited lines.
#pragma once

#include <string>
#include <vector>

#include "engine/output_rows.h"
#include "platform/rtl/dataset.h"
#include "platform/rtl/date_time.h"

namespace quaver {

// What statement rows write between two transactions and at their end.
inline constexpr const char* OutputCommitLines = "\r\nCOMMIT WORK;\r\n\r\n";

// The character set whose text values are bytes.
inline constexpr int kOctetsCharacterSet = 1;

// X'0A1B': bytes as a literal the server reads back exactly.
std::string HexLiteral(const std::string& bytes);

// type is ftDate, ftTime or ftDateTime.
std::string DateTimeText(TFieldType type, TDateTime value, const TOutputOptions& options);
// Four-digit years and fractions of a second.
std::string DateTimeLiteral(TFieldType type, TDateTime value);
// "10:00:00.0000" of a time of day in ten-thousandths of a second.
std::string TimeLiteral(int64_t units);
// The picture applied to the stamp's whole seconds, then "." and its
// ten-thousandths of a second, so a picture never drops the fraction.
std::string PictureStampText(const std::string& picture, TDateTime value);

// Values separated by the delimiter, or each padded to its column's width
// and followed by a blank; no line end.
std::string OutputLine(const std::vector<std::string>& values, const std::vector<TOutputColumn>& columns,
                       char delimiter);
// The names as a header line: joined by the delimiter, or each padded
// left-aligned to its column's width.
std::string HeaderLine(const std::vector<std::string>& names, const std::vector<TOutputColumn>& columns,
                       char delimiter);

}  // namespace quaver
