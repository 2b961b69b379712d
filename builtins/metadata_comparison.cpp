// vlmc_CompareMetadata: the structures of two databases, each a connection
// of the block or a DDL script file, compared by the structure comparer;
// the statements that turn the subscriber into the master are saved as a
// script file. Log lines go to a callback block, the readers' and the
// comparer's errors are recorded on the block without ending the call; a
// side that cannot be read whole ends it.
#include <memory>

#include "DBComparer/structure_comparison.h"
#include "block/block_connections.h"
#include "block/block_error.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/callback_block.h"
#include "builtins/option_lookup.h"
#include "engine/my_string_list.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr uint32_t Member(TCmpObjType kind) { return 1u << kind; }

// The kinds an option leaves out: a bare "Omit" + word, or word=0.
struct TKindSwitch {
  const char* Word;
  uint32_t Members;
};
constexpr TKindSwitch kKindSwitches[] = {
    {"Domains", Member(coDomain)},
    {"Tables", Member(coTable)},
    {"Views", Member(coView)},
    {"Triggers", Member(coTrigger)},
    {"Procedures", Member(coProcedure)},
    {"Generators", Member(coGenerator)},
    {"Exceptions", Member(coException)},
    {"UDFs", Member(coFunction)},
    {"Roles", Member(coRole)},
    {"Indices", Member(coIndex)},
    {"Grants", Member(coGrant) | Member(coRoleGrant) | Member(coUserGrant) | Member(coObjGrant)},
    {"UserGrants", Member(coUserGrant)},
    {"RoleGrants", Member(coRoleGrant)},
    {"ObjectGrants", Member(coObjGrant)},
    {"Descriptions", Member(coDescription)},
    {"PrimaryKeys", Member(coPrimaryKey)},
    {"ForeignKeys", Member(coForeignKey)},
    {"Uniques", Member(coUnique)},
    {"Checks", Member(coCheck)},
};

struct TVersionWord {
  const char* Word;
  TIBSQLServerVersionType Version;
};
constexpr TVersionWord kVersionWords[] = {
    {"IB4X", st_InterBase_4x}, {"IB5X", st_InterBase_5x}, {"IB6X", st_InterBase_6x},
    {"IB7X", st_InterBase_7x}, {"IB75", st_InterBase_75p}, {"FB1X", st_FireBird_1x},
    {"FB15", st_FireBird_15},  {"FB2X", st_FireBird_2x},  {"YA1X", st_Yaffil_1x},
};

void ApplyOptions(TStructureComparison& comparison, const std::string& text) {
  TMyStringList items;
  items.SetOptionText(text);
  const int versionItem = items.IndexOfName("ServerVersion");
  if (versionItem >= 0) {
    const std::string word = UpperCase(items.ValueFromIndex(versionItem));
    for (const TVersionWord& version : kVersionWords)
      if (word == version.Word) comparison.SetServerVersion(version.Version);
  }
  uint32_t kinds = comparison.Comparer.CompareObjects.Bits();
  for (const TKindSwitch& kind : kKindSwitches)
    if (HasBareOption(items, std::string("Omit") + kind.Word) || HasOptionValue(items, kind.Word, "0"))
      kinds &= ~kind.Members;
  comparison.Comparer.CompareObjects = TCmpObjSetType(kinds);
}

// A side is a script file, a connection of the block, or nothing.
struct TSide {
  std::string ScriptFile;
  const TVLMBlockConnection* Connection = nullptr;
};

TSide DecideSide(TVLMBlock& block, const Variant& value) {
  TSide side;
  if (value.IsString() && FileExists(value.AsString())) {
    side.ScriptFile = value.AsString();
    return side;
  }
  value.AsInteger();  // a value that is no number fails with the conversion error
  side.Connection = block.Connections().FindByHandle(value);
  if (side.Connection && side.Connection->IsODBC()) throw Exception("Invalid master or target database");
  return side;
}

// Over the connection's attachment, texts arrive in the database's own set
// when the connection speaks that set.
bool TextsArriveAsStored(TpFIBDatabase& database) {
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.TRParams.Add("read");
  transaction.StartTransaction();
  std::string stored = DatabaseCharacterSet(database, transaction);
  transaction.Commit();
  if (stored.empty()) stored = "NONE";
  return CanonicalCharacterSet(stored) == ConnectionCharacterSet(database);
}

// A live side is read over the connection's own attachment, in a
// transaction of the reader's own, so that a database that allows one
// attachment can be compared: the block's connection, its transaction and
// its uncommitted work stay as they are. A connection that is not attached,
// or that speaks another set than the database's, is read over an
// attachment of its own in the database's set. A live read that fails
// raises.
void ReadSide(TStructureComparison& comparison, const TSide& side, TDBStructure& structure) {
  structure.Clear();
  if (side.Connection) {
    TpFIBDatabase* database = side.Connection->Database;
    if (database && database->Connected() && TextsArriveAsStored(*database)) {
      comparison.ReadLive(*database, structure, true);
      return;
    }
    const std::unique_ptr<TVLMBlockConnection> own = TVLMBlockConnection::CreateClone(*side.Connection);
    comparison.ReadLive(*own->Database, structure);
  } else if (!side.ScriptFile.empty()) {
    comparison.ReadScript(side.ScriptFile, structure);
  }
}

// The database's own dialect; 0 for a side that is neither a database nor a
// script.
int SideDialect(TDBStructure& structure) {
  return structure.Objs().IBServerOptions().DatabaseOptions().SQLDialect;
}

// Sources of one dialect do not run in the other: strings in double quotes,
// a DATE with or without its time of day, names quoted or bare. A script
// between them would fail or change types, so two dialects are not compared.
void RefuseOtherDialects(TStructureComparison& comparison) {
  const int master = SideDialect(comparison.Master);
  const int target = SideDialect(comparison.Target);
  if (master && target && master != target)
    throw Exception("The master is in SQL dialect " + IntToStr(master) + " and the target in SQL dialect " +
                    IntToStr(target) + ": structures of different dialects are not compared.");
}

// Compared, a part of a database would pass for the whole: every object not
// read would be dropped or created. A side that cannot be read whole, or
// that cannot be compared with the other, fails the call, and no earlier
// run's script stays to be taken for this one's.
void ReadSides(TStructureComparison& comparison, const TSide& master, const TSide& target,
               const std::string& scriptFile) {
  comparison.RaiseReadFailure = true;
  try {
    ReadSide(comparison, target, comparison.Target);
    ReadSide(comparison, master, comparison.Master);
    RefuseOtherDialects(comparison);
  } catch (...) {
    DeleteFile(scriptFile);
    throw;
  }
}

// Errors are recorded on the block under its current statement; the
// comparison goes on.
void CompareMetadataError(TVLMBlock& block, const std::string& text) {
  TVLMProcStatement* stmt = block.CurrentStatement();
  if (stmt)
    block.RecordError(EVLMBlockError(stmt, text, block.StatementText(stmt)), stmt, false);
  else
    block.RecordError(EVLMBlockError(text), nullptr, false);
}

struct TMetadataComparison {
  Variant MasterDB, SubscriberDB;
  std::string ScriptFile, Options, CallbackBlock;
};

void CompareMetadata(TVLMBlock& block, const TMetadataComparison& call) {
  TStructureComparison comparison;
  comparison.OnErrorMessage = [&block](TComponent*, const std::string& text) { CompareMetadataError(block, text); };
  if (!Trim(call.Options).empty()) ApplyOptions(comparison, call.Options);
  TCallbackBlock callback(&block, Variant(call.CallbackBlock));
  if (callback.Exists())
    comparison.OnLogNextLine = [&callback](TComponent*, const std::string& text) { callback.Fire(Variant(text)); };
  const TSide master = DecideSide(block, call.MasterDB);
  const TSide target = DecideSide(block, call.SubscriberDB);
  ReadSides(comparison, master, target, call.ScriptFile);
  comparison.Comparer.Compare();
  TStringList lines;
  comparison.Exec.GetScript(lines, true);
  // A CONNECT with the target's password makes the script its owner's only.
  lines.SaveToFile(call.ScriptFile, comparison.Exec.ConnectionOptions().Password.empty() ? 0666 : 0600);
}

void vlmc_CompareMetadata(TVarItemList& args, TVLMBlock* block, Variant&) {
  TMetadataComparison call;
  call.CallbackBlock = VarToStr(PopValue(args));
  call.Options = VarToStr(PopValue(args));
  call.ScriptFile = VarToStr(PopValue(args));
  call.SubscriberDB = PopValue(args);
  call.MasterDB = PopValue(args);
  if (block) CompareMetadata(*block, call);
}

}  // namespace

void RegisterMetadataComparisonBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_CompareMetadata", 5,
       "\"MasterDB : variant\", \"SubscriberDB : variant\", \"ScriptFile : string\", \"Options : string\", "
       "\"CallbackBlock : string\"",
       vlmc_CompareMetadata},
  });
}

}  // namespace quaver
