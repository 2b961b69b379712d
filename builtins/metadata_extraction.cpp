// vlmc_ExtractMetadata: the metadata, and on request the data, of a
// Firebird connection of the block written as script files by the
// extractor, set up from an option string; a callback block hears one
// progress text per extracted object.
#include <algorithm>
#include <cstdint>
#include <span>

#include "block/block_connections.h"
#include "block/parse_context.h"
#include "block/parser_keywords.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/callback_block.h"
#include "builtins/option_lookup.h"
#include "builtins/reserved_words.h"
#include "engine/my_string_list.h"
#include "extract/fib_extract.h"
#include "platform/fib/database.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Extracts a Firebird connection's metadata into script files as an option string directs.
// vlmc_ExtractMetadata pops the arguments and passes them to ExtractMetadata, which finds the
// connection, sets up a TpFIBExtract, hooks its events to the callback block and the stop check,
// applies the options, fills the reserved words and only then starts the extraction. ApplyOptions
// reads the string through TOptionReader, whose last value is overwritten by every lookup, so the
// order of its calls matters.
constexpr TExtractOptions Bit(TExtractOption option) { return ExtractOptionBit(option); }

// Clears the bit as well as setting it, so an option that is off also removes what an earlier step
// or the extractor had switched on.
void SetOption(TpFIBExtract& extract, TExtractOption option, bool on) {
  if (on)
    extract.Options |= Bit(option);
  else
    extract.Options &= ~Bit(option);
}

// The flag rows that switch one member of the option set, in table order.
// A row kept unless zero stays on when absent: only the value "0" turns it off.
struct TOptionRow {
  const char* Word;
  TExtractOption Option;
  // Rows that leave this out get false and are on only when their flag is; ExtractIndices is the
  // one row that sets it.
  bool KeptUnlessZero = false;
};
// Neither this table nor the next touches the create or connect bit; ApplyOptions settles those
// two between them.
constexpr TOptionRow kPlainRowsBeforeCreate[] = {
    {"IncludeCharset", eopAlwaysIncludeCharacterSet},
    {"SeparateComputedBy", eopCreateComputedFieldsSeparately},
    {"SetGenerators", eopSetGenerators},
};
constexpr TOptionRow kPlainRowsAfterConnect[] = {
    {"IncludePassword", eopIncludePassword},
    {"ExtractDescriptions", eopExtractDescriptions},
    {"ExtractIndices", eopExtractIndices, true},
    {"ExtractReferences", eopExtractReferences},
    {"ExtractChecks", eopExtractChecks},
    {"DescriptionsAsUpdate", eopDescAsUpdate},
    {"UseComment", eopUseComment},
    {"ExtractPrivileges", eopExtractPrivileges},
    {"OnlySelectedPrivileges", eopCheckPrivilegesObjects},
    {"UseReinsert", eopUseReinsert},
    {"TrimStrings", eopTrimTrailings},
    {"DontUseSetTerm", eopDontUseSetTerm},
    {"UseSEQUENCE", eopUseSequenceSyntax},
};

// The object-list words with their kinds, in the order they are looked up.
struct TListRow {
  const char* Word;
  TExtractObject Kind;
};
// DataTables selects table data rather than a kind of object, and ApplyObjectList treats its empty
// list differently from the others.
constexpr TListRow kListRows[] = {
    {"Domains", eoDomains},         {"Tables", eoTables}, {"Views", eoViews}, {"Triggers", eoTriggers},
    {"Procedures", eoProcedures},   {"Generators", eoGenerators},           {"Exceptions", eoExceptions},
    {"UDFs", eoUDFs},               {"Roles", eoRoles},   {"DataTables", eoData}};

// The progress prefix of each kind; kinds without one keep the last.
const char* PrefixOf(TExtractObject kind) {
  // Indexed by the numeric value of TExtractObject, so the texts must stay in the order of that
  // enumeration; a kind inserted there shifts every prefix after it.
  static const char* const prefixes[] = {
      "Extracting domain: ",     "Extracting tables: ",       "Extracting views: ",
      "Extracting procedures: ", "Extracting triggers: ",     "Extracting generators: ",
      "Extracting exceptions: ", "Extracting UDFs: ",         "Extracting roles: ",
      "Extracting data from ",   "Extracting primary keys: ", "Extracting foreign keys: ",
      "Extracting checks: ",     "Extracting indices: "};
  if (kind < std::size(prefixes)) return prefixes[kind];
  if (kind == eoCollations) return "Extracting collations: ";
  if (kind == eoLeftOut) return "Not extracted: ";
  // A null answer tells the caller to leave its prefix alone. The privileges text has no colon or
  // trailing space, so a name would follow it directly.
  return kind == eoPrivileges ? "Extracting privileges" : nullptr;
}

// Holds the parsed option string and the value found by the latest lookup. Flag, Value, Rows and
// Count all write that one value, so read it before the next lookup.
class TOptionReader {
 public:
  TOptionReader(TpFIBExtract& extract, const std::string& text) : extract_(extract) { items_.SetOptionText(text); }

  bool Flag(const char* word) { return IsExtractOptionOn(items_, word, value_); }
  // The value the last lookup found.
  const std::string& LastValue() const { return value_; }
  // Drops the on or off answer and hands out the shared value by reference; the next lookup
  // changes the text behind it.
  const std::string& Value(const char* word) {
    IsExtractOptionOn(items_, word, value_);
    return value_;
  }
  void Rows(std::span<const TOptionRow> rows) {
    for (const TOptionRow& row : rows) {
      const bool on = Flag(row.Word);
      // Flag has to run first because it fills value_. With ExtractIndices=0 both sides are false
      // and the option goes off.
      SetOption(extract_, row.Option, on || (row.KeptUnlessZero && value_ != "0"));
    }
  }
  // A positive integer value, or 0.
  int64_t Count(const char* word) {
    // Text that is no number counts as 0, as do negative values, so callers can take 0 to mean
    // that no limit was given.
    const int64_t count = StrToInt64Def(Trim(Value(word)), 0);
    return count >= 1 ? count : 0;
  }

 private:
  TpFIBExtract& extract_;
  TMyStringList items_;
  std::string value_;
};

// Turns one comma-separated list into a selection for its kind: everything, nothing, or the names
// given.
void ApplyObjectList(TpFIBExtract& extract, TExtractObject kind, const std::string& value) {
  TStringList names;
  names.SetCommaText(Trim(value));
  if (names.Count() == 0) {
    // An empty list selects all objects of the kind but no table data, so rows are written only
    // when DataTables asks for them.
    extract.SetExtractAll(kind, kind != eoData);
    return;
  }
  for (int i = 0; i < names.Count(); ++i) {
    // The upper-case copy serves only to recognise ALL and NONE; the name itself is added below in
    // the case it was written.
    const std::string word = UpperCase(Trim(names[i]));
    if (word == "ALL") {
      // Ends the list: in "A,ALL,B" the name A has been added already and B is never read.
      extract.SetExtractAll(kind, true);
      return;
    }
    if (word == "NONE") {
      extract.SetExtractAll(kind, false);
      // Names added earlier in the list go too: "A,NONE,B" leaves no name selected.
      extract.ClearObjectNames(kind);
      return;
    }
    extract.AddObjectName(kind, names[i]);
  }
}

// Each item of the variable that is not NULL becomes a condition.
void ApplyWhereVar(TpFIBExtract& extract, TVLMBlock& block, const std::string& name) {
  const TVar* var = block.ParseResult() ? block.ParseResult()->Vars.FindByName(name) : nullptr;
  // With no parse result or no variable of that name, the conditions already in the extractor
  // stay.
  if (!var) return;
  extract.WhereClauses.Clear();
  for (int32_t i = 0; i < var->ItemCount(); ++i) {
    const Variant item = var->GetItemByIndex(i);
    // Skipped items leave no gap: a variable holding a condition, NULL and another condition gives
    // two entries, at 0 and 1.
    if (!item.IsNull()) extract.WhereClauses.Add(VarToStr(item));
  }
}

// Translates the option string into extractor settings. Later steps build on earlier ones: the
// comment option depends on VCSFiles, and GenerateConnect overrides GenerateCreate.
void ApplyOptions(TpFIBExtract& extract, TVLMBlock& block, const std::string& scriptFile, const std::string& text) {
  TOptionReader options(extract, text);
  if (options.Flag("VCSFiles")) {
    // In this mode the script file argument names a directory, so the file name is emptied and the
    // argument becomes the output directory.
    extract.SetFileName("");
    extract.VCSFiles = true;
    extract.SetOutputDirectory(scriptFile);
  }
  extract.Options |= Bit(eopIncludeComments) | Bit(eopUseDomainDefault);
  // Must follow the line above, which switches comments on; VCSFiles turns them off even when
  // SupressComments is absent.
  if (options.Flag("SupressComments") || extract.VCSFiles) SetOption(extract, eopIncludeComments, false);
  options.Rows(kPlainRowsBeforeCreate);
  const bool create = options.Flag("GenerateCreate");
  SetOption(extract, eopCreateDatabase, create);
  if (create) SetOption(extract, eopConnectDatabase, false);
  const bool connect = options.Flag("GenerateConnect");
  // Create and connect exclude each other, and connect wins: with both flags given, create is set
  // first and cleared here. With neither, both bits end up off.
  SetOption(extract, eopConnectDatabase, connect);
  if (connect) SetOption(extract, eopCreateDatabase, false);
  options.Rows(kPlainRowsAfterConnect);
  extract.ExtractBlobs = options.Flag("ExtractBLOBs");
  extract.ExcludeVLM = options.Flag("ExcludeVLM");
  extract.ExcludeTMP = options.Flag("ExcludeTMP");
  extract.DecodeDomains = options.Flag("DecodeDomains");
  // A count of 0 keeps the extractor's own setting. Larger values are capped before the cast:
  // 3000000000 becomes 2147483647 instead of turning negative.
  if (const int64_t commitAfter = options.Count("CommitAfter"))
    extract.CommitAfter = static_cast<int32_t>(std::min<int64_t>(commitAfter, INT32_MAX));
  // Kept whole: a limit above 65535 millions of bytes is a limit too.
  if (const int64_t maxFileSize = options.Count("MaxFileSize"))
    extract.MaxFileSize = static_cast<uint32_t>(std::min<int64_t>(maxFileSize, UINT32_MAX));
  extract.SeparateFiles = options.Flag("SeparateFiles");
  // Here the script file argument is a file path, and only its directory part is used.
  if (extract.SeparateFiles) extract.SetOutputDirectory(ExtractFilePath(scriptFile));
  if (const std::string format = Trim(options.Value("DateFormat")); !format.empty()) extract.SetDateFormat(format);
  // The time is appended to whatever date format is now in force: "dd.mm.yyyy" gives "dd.mm.yyyy
  // hh:nn:ss".
  if (!extract.DateFormat().empty()) extract.SetDateTimeFormat(extract.DateFormat() + " hh:nn:ss");
  extract.AlterProceduresOnly = options.Flag("AlterProceduresOnly");
  extract.AlterTriggersOnly = options.Flag("AlterTriggersOnly");
  extract.DDLOnly = options.Flag("DDLOnly");
  extract.UseCreateOrAlter = options.Flag("UseCreateOrAlter");
  // Every kind is visited, named in the options or not, so each one ends with an explicit
  // selection.
  for (const TListRow& row : kListRows) ApplyObjectList(extract, row.Kind, options.Value(row.Word));
  // The flag's value is the variable's name; it must be taken at once, before another lookup
  // replaces it.
  if (options.Flag("WhereVar")) ApplyWhereVar(extract, block, options.LastValue());
}

void FillKeyWords(TpFIBExtract& extract) {
  extract.KeyWords.Clear();
  // Sorting goes on before the words are added, because a string list ignores duplicates only
  // while sorted; the two sources may share words.
  extract.KeyWords.SetSorted(true);
  extract.KeyWords.Duplicates = TDuplicates::dupIgnore;
  extract.KeyWords.AddStrings(BuiltinReservedWords());
  TKeywordList keywords;
  RegisterSQLKeywords(keywords, 0, 3);
  for (const std::string& word : keywords.Texts()) extract.KeyWords.Add(word);
}

// Turns a missing connection into an exception, so ExtractMetadata can use the reference without
// testing it.
TVLMBlockConnection& FirebirdConnection(TVLMBlock& block, const Variant& handle) {
  TVLMBlockConnection* connection = FirebirdConnectionOf(block, handle);
  if (!connection) throw Exception("Invalid database connection");
  return *connection;
}

void ExtractMetadata(TVLMBlock& block, const Variant& handle, const std::string& scriptFile,
                     const std::string& optionText, const std::string& callbackText) {
  TVLMBlockConnection& connection = FirebirdConnection(block, handle);
  TpFIBExtract extract;
  extract.SetDatabase(connection.Database);
  extract.ClientLibName = connection.Database->ClientLib;
  extract.SetFileName(scriptFile);
  // Set here as well as in ApplyOptions, which does not run for a blank option string.
  extract.Options |= Bit(eopIncludeComments) | Bit(eopUseDomainDefault);
  TCallbackBlock callback(&block, Variant(callbackText));
  // The event handlers hold references to this text and to the callback, so both must stay in
  // scope until Extract returns.
  std::string prefix;
  extract.OnBeforeExtractObjects = [&prefix](TExtractObject kind, const std::string&) {
    // The prefix is remembered when a kind begins and joined to each name afterwards: "Extracting
    // views: " and V1 reach the callback as one text.
    if (const char* text = PrefixOf(kind)) prefix = text;
  };
  // A stop ends the extraction before its next object or row, callback
  // block or none.
  const auto fire = [&block, &prefix, &callback](TExtractObject, const std::string& name) {
    // Checked before the callback, so a stopped block gets no further progress text.
    block.RaiseIfStopped();
    callback.Fire(Variant(prefix + name));
  };
  extract.OnBeforeExtractMetaObject = fire;
  extract.OnBeforeExtractData = fire;
  // Single rows only check for a stop; progress is reported per object, not per record.
  extract.OnBeforeExtractRecord = [&block](TExtractObject, const std::string&) { block.RaiseIfStopped(); };
  // A blank string skips all option handling, the object lists included, so the extractor's own
  // selection applies rather than the one an empty list would make.
  if (!Trim(optionText).empty()) ApplyOptions(extract, block, scriptFile, optionText);
  // An empty directory is the current one.
  if ((extract.VCSFiles || extract.SeparateFiles) && !extract.OutputDirectory().empty() &&
      !ForceDirectories(extract.OutputDirectory()))
    throw Exception("Cannot create directory \"" + extract.OutputDirectory() + "\"");
  // Done before Extract so that the word list is complete when extraction starts.
  FillKeyWords(extract);
  extract.Extract();
}

void vlmc_ExtractMetadata(TVarItemList& args, TVLMBlock* block, Variant&) {
  const Variant callback = PopValue(args);
  const std::string options = VarToStr(PopValue(args));
  const std::string scriptFile = VarToStr(PopValue(args));
  const Variant database = PopValue(args);
  // Without a block there are no connections to look in: the arguments have been popped, but
  // nothing is extracted and no error is raised.
  if (!block) return;
  // A NULL callback is passed on as an empty text.
  ExtractMetadata(*block, database, scriptFile, options, callback.IsNull() ? std::string() : VarToStr(callback));
}

}  // namespace

void RegisterMetadataExtractionBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_ExtractMetadata", 4,
       "\"Database : variant\", \"ScriptFile : string\", \"Options : string\", \"CallbackBlock : string\"",
       vlmc_ExtractMetadata},
  });
}

}  // namespace quaver
