// Pivot cubes: vlmc_BuildCube turns the rows of a SELECT on the block's
// current connection into a cube (dimensions and measures described by
// short texts) and saves it natively or as XML.
#include <fstream>
#include <memory>

#include "block/block_connections.h"
#include "block/connection_query.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/cube_file.h"
#include "builtins/pivot_cube.h"
#include "engine/script_text.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_dataset.h"
#include "platform/fib/transaction.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const char* const kFormatDefault = "##########0.00#";

// "Name=Value" settings separated by ";", names without regard to case.
class TCubeSettings {
 public:
  // The first setting of a name wins, and a piece without "=" is skipped: "Alias=A; alias=B; x"
  // keeps just Alias with A. Only the first "=" splits, so a value may contain more of them, while
  // a ";" ends the value even inside quotes.
  explicit TCubeSettings(const std::string& text) {
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      const std::string setting = Trim(text.substr(start, end - start));
      // After the last piece this passes text.size(), which ends the loop; an empty text gives one
      // empty piece, which is skipped.
      start = end + 1;
      const size_t eq = setting.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = Trim(setting.substr(0, eq));
      if (!Has(name)) items_.emplace_back(name, Trim(setting.substr(eq + 1)));
    }
  }
  bool Has(const std::string& name) const { return Find(name) != nullptr; }
  // A missing name and an empty value both come back as an empty string, so callers ask Has()
  // where the difference matters.
  std::string Value(const std::string& name) const {
    const std::string* value = Find(name);
    return value ? *value : std::string();
  }
  // Alias and DisplayName may be written in double quotes.
  std::string Dequoted(const std::string& name) const { return DequoteString(Value(name), '"'); }

 private:
  // The pointer goes into items_ and is good only until another item is added, which happens only
  // in the constructor.
  const std::string* Find(const std::string& name) const {
    for (const auto& [key, value] : items_)
      if (SameText(key, name)) return &value;
    return nullptr;
  }
  std::vector<std::pair<std::string, std::string>> items_;
};

// The word's place in the table, or fallback.
int WordIndex(const std::string& word, std::initializer_list<const char*> words, int fallback) {
  // The place in the list becomes an enum value in the callers, so the order of their word lists
  // is part of their meaning.
  int index = 0;
  for (const char* candidate : words) {
    if (SameText(Trim(word), candidate)) return index;
    ++index;
  }
  return fallback;
}

// The words must stand in the numeric order of the forecast methods, starting at 0. An unknown
// word gives dftNone.
uint8_t ForecastMethodOf(const std::string& word) {
  return static_cast<uint8_t>(WordIndex(word,
                                        {"fmMovingAverage", "fmWeightedMovingAverage", "fmDoubleExponentialSmoothing",
                                         "fmTripleExponentialSmoothing", "fmShowDataMarginsOnly",
                                         "fmShowFirstAndLastMembers"},
                                        dftNone));
}

TDateWrapType WrapOf(const std::string& word) {
  const int index = WordIndex(word, {"wtYears", "wtQuarter", "wtMonths", "wtWeek", "wtDay"}, -1);
  // The words start at enum value 1: wtMonths, at index 2, becomes 3, and an unknown word's -1
  // becomes 0.
  return static_cast<TDateWrapType>(index + 1);
}

// The list follows the declaration order of TCalcType; ct1stQuartile is at index 10 in both. An
// unknown word falls back to 0, which is ctSumma. A new calc type needs its word at the same place
// here.
TCalcType CalcTypeOf(const std::string& word) {
  const int index = WordIndex(word,
                              {"ctSumma", "ctCount", "ctAverage", "ctMax", "ctMin", "ctWAverage", "ctMedian",
                               "ctVariance", "ctDeviation", "ctCoeffDeviation", "ct1stQuartile", "ct3rdQuartile",
                               "ctInterQuartile", "ctQuartileDeviation", "ctCoeffQuartVariance", "ctSkewness",
                               "ctKurtosis", "ctMeanAbsDeviation", "ctMeanStError", "ctRepeatableSet"},
                              0);
  return static_cast<TCalcType>(index);
}

// The field a setting text names; its display name.
std::string CubeField(const TDataSet& data, const TCubeSettings& settings) {
  // Both failures here are exceptions that BuildCube records on the block, so one bad definition
  // stops the whole cube before anything is saved.
  if (!settings.Has("FieldName")) throw Exception("FieldName property is not defined.");
  const std::string name = settings.Value("FieldName");
  const TField* field = data.FindField(name);
  if (!field) throw Exception("Field not found: " + name);
  return field->DisplayName();
}

TCubeDimension DimensionOf(const TDataSet& data, const std::string& text) {
  const TCubeSettings settings(text);
  TCubeDimension dimension;
  dimension.FieldName = CubeField(data, settings);
  // Has() decides, so an alias given as empty stays empty and does not fall back to the field's
  // display name.
  dimension.AliasName = settings.Has("Alias") ? settings.Dequoted("Alias") : dimension.FieldName;
  dimension.DisplayName = settings.Has("DisplayName") ? settings.Dequoted("DisplayName") : dimension.FieldName;
  if (settings.Has("ForecastMethod")) {
    dimension.ForecastMethod = ForecastMethodOf(settings.Value("ForecastMethod"));
    // Setting an unknown method fails, which switches forecasting off again.
    dimension.Forecasting = dimension.ForecastMethod != dftNone;
  }
  // Without the setting the wrap keeps its default, while an unknown word sets it to 0.
  if (settings.Has("WrapTo")) dimension.WrapTo = WrapOf(settings.Value("WrapTo"));
  return dimension;
}

TCubeMeasure MeasureOf(const TDataSet& data, const std::string& text) {
  const TCubeSettings settings(text);
  TCubeMeasure measure;
  measure.FieldName = CubeField(data, settings);
  measure.AliasName = settings.Has("Alias") ? settings.Dequoted("Alias") : measure.FieldName;
  if (settings.Has("CalcType")) measure.CalcType = CalcTypeOf(settings.Value("CalcType"));
  // Unlike the alias, the format is taken without removing quotes, since quotes can belong to it.
  measure.FormatString = settings.Has("Format") ? settings.Value("Format") : kFormatDefault;
  return measure;
}

// The texts of an array variable, item by item, in the connection's set:
// aliases and formats then share one set with the captions and field names.
std::vector<std::string> ItemTexts(const TVar* var, const TTextConversion& outgoing) {
  std::vector<std::string> texts;
  if (!var) return texts;
  for (int32_t i = 0; i < var->ItemCount(); ++i) {
    const Variant item = var->GetItemByIndex(i);
    // Unset items are passed over, so the cube's dimensions and measures are numbered by the items
    // that hold text, not by array index. A null variable gives an empty list.
    if (item.IsNull() || item.IsEmpty()) continue;
    const std::string text = item.AsString();
    texts.push_back(outgoing.Convert(text, "every character of " + text));
  }
  return texts;
}

void SaveCube(const TPivotCube& cube, const std::string& fileName, const std::string& charset) {
  // The extension picks the form, in upper or lower case; every other extension gets the binary
  // form.
  if (!SameText(ExtractFileExt(fileName), ".xml")) return SaveCubeToFile(cube, fileName);
  // A text XML cannot hold fails here with its own message, before the file is made.
  const std::string xml = CubeToXml(cube, charset);
  try {
    std::ofstream file(NormalizePathDelimiters(fileName), std::ios::binary | std::ios::trunc);
    file << xml;
    file.close();
    // The empty message does not get out: the handler below replaces it with one that names the
    // file.
    if (!file) throw EWriteError("");
  } catch (const Exception&) {
    throw EWriteError(" Could not write to file " + fileName);
  }
}

// The arguments of one call. The variables are not owned, and each may be null: no dimensions, no
// measures or no parameters are then taken from it.
struct TCubeArguments {
  std::string FileName;
  std::string SelectSQL;
  TVar* Dimensions;
  TVar* Measures;
  TVar* Params;
};

// Runs the SELECT, describes the cube from its fields, builds it and saves it. Without a current
// connection that has a database it returns quietly and records no error.
void BuildCube(TVLMBlock& block, const TCubeArguments& args) {
  TVLMBlockConnection* connection = block.Connections().CurrentConnection();
  if (!connection || !connection->Database) return;
  TPivotCube cube;
  TpFIBDataSet data;
  data.SetDatabase(connection->Database);
  data.SetTransaction(connection->Transaction);
  // The block's texts cross into the connection's set; the cube keeps the connection's.
  const TTextConversion outgoing = connection->FromBlock();
  data.SetSelectSQL(StatementInSet(outgoing, args.SelectSQL));
  // The transaction is started before the statement is prepared in it. Exceptions from here to
  // Prepare pass on to the caller; those raised inside the try block are recorded on the block.
  connection->StartTransaction();
  data.Prepare();
  try {
    if (args.Params)
      for (int i = 0; i < data.ParamCount(); ++i) SetFIBParam(data.Params(i), args.Params->GetItemByIndex(i), outgoing);
    data.Open();
    // The cube gets a pointer to the local data set, so Build has to run in this function, while
    // the data set is open. The dimensions and measures need it as well, as their field names are
    // looked up in it.
    cube.FactTableDataSet = &data;
    for (const std::string& text : ItemTexts(args.Dimensions, outgoing)) cube.Dimensions.push_back(DimensionOf(data, text));
    for (const std::string& text : ItemTexts(args.Measures, outgoing)) cube.Measures.push_back(MeasureOf(data, text));
    cube.Build();
    SaveCube(cube, args.FileName, connection->CharacterSet());
  } catch (const Exception& e) {
    block.RecordError(e, block.CurrentStatement(), false);
  }
}

void vlmc_BuildCube(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // Set before anything can throw and not changed afterwards here, so -1 does not tell success
  // from failure; errors go to the block's record.
  result = Variant(int32_t{-1});
  TCubeArguments cube;
  // Arguments come off the end of the list, so they are popped in the reverse of their declared
  // order.
  cube.Params = PopVarArgument(args);
  cube.Measures = PopVarArgument(args);
  cube.Dimensions = PopVarArgument(args);
  cube.SelectSQL = PopValue(args).AsString();
  cube.FileName = PopValue(args).AsString();
  // Without a block there is no connection to read from; the arguments are popped all the same.
  if (block) BuildCube(*block, cube);
}

}  // namespace

void RegisterCubeBuiltins(TVLMBlockFunctions& functions) {
  // The 5 is the number of arguments and has to match the five pops in vlmc_BuildCube, as the
  // declaration text must match their order.
  RegisterRows(functions, {
      {"vlmc_BuildCube", 5,
       "\"FileName : string\", \"SelectSQL : string\", \"Dimensions : array of variants\", "
       "\"Measures : array of variants\", \"Params : array of variants\"",
       vlmc_BuildCube},
  });
}

}  // namespace quaver
