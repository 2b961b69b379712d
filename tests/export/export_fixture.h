// Shared pieces of the exporter tests: a small dataset holding every field
// type the exporters tell apart, NULLs, quotes, markup, non-ASCII bytes and
// a memo; golden-file comparison; and the independent Python readers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/memory_dataset.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {

// ID integer, SMALL smallint, BIG largeint, NAME string(20), PRICE float,
// AMOUNT currency, QTY numeric(15,3), DAY date, AT time, STAMP date-time,
// FLAG boolean, NOTES memo, DATA blob; three rows, the last one all NULL
// but its ID.
void FillSample(TMemoryDataSet& data);

// The sample with its records removed.
void FillEmptySample(TMemoryDataSet& data);

// One column `name` of the type and size, and one row holding the value.
void FillOneValue(TMemoryDataSet& data, TFieldType type, int size, const Variant& value,
                  const std::string& name = "V");

// The text `count` times over.
std::string Repeated(const std::string& text, int count);

// Compares with tests/export/golden/<name>; QUAVER_UPDATE_GOLDEN=1 rewrites
// the golden file instead.
void ExpectGolden(const std::string& name, const std::string& actual);

// Runs tests/export/<script> with the system's Python and the arguments;
// fails the test when the script fails. Its standard output.
std::string RunReader(const std::string& script, const std::vector<std::string>& args);

// The dBase header keeps the day it was written (bytes 1 to 3); this puts
// a fixed day there so files can be compared.
std::string WithFixedDbfDate(std::string table);

}  // namespace quaver::test
