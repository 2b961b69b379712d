/*
 * Builds the rows, golden comparisons and reader runs shared by the exporter tests. The sample is
 * filled in a fixed order: columns are defined, the dataset is opened, and only then are rows
 * appended. The fill functions add columns without clearing old ones, so each call needs a fresh
 * dataset. ExpectGolden checks exported bytes against a stored file, while RunReader returns what
 * a separate script printed for the test to compare.
 */
#include "tests/export/export_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/os/process.h"
#include "platform/rtl/date_time.h"

namespace quaver::test {

namespace {

// The order of these columns is part of the contract, because AddRow matches values to fields by
// position alone.
void AddDefs(TMemoryDataSet& data) {
  TFieldDefs& defs = data.FieldDefs();
  defs.Add("ID", ftInteger);
  defs.Add("SMALL", ftSmallint);
  defs.Add("BIG", ftLargeint);
  defs.Add("NAME", ftString, 20);
  defs.Add("PRICE", ftFloat);
  defs.Add("AMOUNT", ftCurrency);
  TFieldDef& qty = defs.Add("QTY", ftBCD, 3);
  qty.Precision = 15;
  qty.Scale = 3;
  defs.Add("DAY", ftDate);
  defs.Add("AT", ftTime);
  defs.Add("STAMP", ftDateTime);
  defs.Add("FLAG", ftBoolean);
  defs.Add("NOTES", ftMemo);
  defs.Add("DATA", ftBlob);
}

void AddRow(TMemoryDataSet& data, const std::vector<Variant>& values) {
  data.Append();
  for (size_t i = 0; i < values.size(); ++i) data.Fields()[static_cast<int>(i)].SetValue(values[i]);
  data.Post();
}

Variant At(TDateTime value) { return Variant::FromDateTime(value); }

}  // namespace

void FillEmptySample(TMemoryDataSet& data) {
  AddDefs(data);
  data.Open();
}

void FillSample(TMemoryDataSet& data) {
  FillEmptySample(data);
  // BIG is 2^53 + 1, which a double cannot hold, so a detour through floating point would change
  // its last digit. Currency counts ten-thousandths: 125000 is 12.5.
  AddRow(data, {1, 7, int64_t{9007199254740993}, "O'Neil \"Q\"", 3.14159, Currency{125000},
                "1234.567", At(EncodeDate(2004, 3, 5)), At(EncodeTime(10, 20, 30, 0)),
                At(EncodeDateTime(2004, 3, 5, 10, 20, 30, 500)), true,
                "Line one\r\nLine <two> & \"three\"", std::string("\x01\x02\xFF", 3)});
  // NOTES and DATA are empty here, not NULL, so a test can tell the two apart by comparing this
  // row with the next.
  AddRow(data, {2, -3, int64_t{-5}, "caf\xE9 <b>;</b>", -0.5, Currency{-12500}, "-0.001",
                At(EncodeDate(1999, 12, 31)), At(EncodeTime(23, 59, 59, 0)),
                At(EncodeDateTime(1999, 12, 31, 0, 0, 0, 0)), false, "", ""});
  data.Append();
  data.Fields()[0].SetAsInteger(3);
  data.Post();
  data.First();
}

void FillOneValue(TMemoryDataSet& data, TFieldType type, int size, const Variant& value, const std::string& name) {
  data.FieldDefs().Add(name, type, size);
  data.Open();
  AddRow(data, {value});
}

std::string Repeated(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::filesystem::path path = SourceDir() / "tests/export/golden" / name;
  const char* update = std::getenv("QUAVER_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    WriteFile(path, actual);
    return;
  }
  // A fatal assertion leaves only this function, so the calling test still runs on after a missing
  // golden file.
  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden file " << path;
  EXPECT_EQ(ReadFile(path), actual) << "differs from " << path;
}

std::string RunReader(const std::string& script, const std::vector<std::string>& args) {
  ProcessOptions options;
  options.UseInterpreter = false;
  options.CommandLine = "/usr/bin/python3 \"" + (SourceDir() / "tests/export" / script).string() + "\"";
  for (const std::string& arg : args) options.CommandLine += " \"" + arg + "\"";
  options.TimeoutMs = 60000;
  const ProcessResult result = RunProcess(options);
  // These checks do not stop the test: the output is returned even when the script failed.
  EXPECT_TRUE(result.Started) << result.ErrorMessage;
  EXPECT_EQ(result.ExitCode, 0) << script << " failed:\n" << result.Err;
  return result.Out;
}

std::string WithFixedDbfDate(std::string table) {
  // Three bytes replace three, so later offsets stay put. Text under four bytes comes back
  // unchanged.
  if (table.size() >= 4) table.replace(1, 3, "\x7C\x01\x02");
  return table;
}

}  // namespace quaver::test
