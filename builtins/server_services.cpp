// Server services: backup, restore, shutdown and online through the
// server's service manager. None raises: a failure is the result text.
#include <cstdint>
#include <fstream>
#include <memory>

#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/backup_file_list.h"
#include "builtins/builtins.h"
#include "builtins/callback_block.h"
#include "builtins/service_options.h"
#include "engine/connect_string.h"
#include "platform/fib/backup_service.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Runs backup, restore, shutdown and online through service objects. Each builtin sets its result
// to NULL, pops its text arguments last first and hands them to a worker, whose body runs inside
// AnswerFailure so that an exception there becomes the result text. The workers fill in the
// database, login and options before they attach, because the service connects with them. Backup
// and restore also route their output through a TServiceOutput, in the order construct, Attach,
// OpenLog, ServiceStart.
void FillRestoreTargets(TpFIBRestoreService& service, const std::string& targets) {
  TMyStringList items;
  items.SetOptionText(Trim(targets));
  for (int i = 0; i < items.Count(); ++i) {
    const std::string& item = items[i];
    const size_t eq = item.find('=');
    // Without "=" eq is npos, and substr then takes the whole item.
    const std::string file = item.substr(0, eq);
    // Only the first target is applied to the service as a database string; later ones are merely
    // reduced to their paths.
    std::string path = i == 0 ? ApplyDatabaseString(service, file) : ExtractDatabasePath(file);
    // The number is parsed and written back, which drops blanks and leading zeros: "b.fdb= 0500"
    // adds "|500". Text that is no number raises, and the restore ends before it attaches.
    if (eq != std::string::npos) path += "|" + IntToStr(StrToInt(Trim(item.substr(eq + 1))));
    service.DatabaseName.Add(path);
  }
}

// Every output line goes to the callback block, then to the log file.
class TServiceOutput {
 public:
  TServiceOutput(TVLMBlock* block, const Variant& callbackText, TpFIBBackupRestoreService& service,
                 const TServiceOptions& options)
      : callback_(block, callbackText), service_(service), logName_(Trim(options.Value("LogFile"))) {
    // Verbose must be set before ServiceStart; it is asked for only when a callback or a log will
    // take the lines.
    service.Verbose = !logName_.empty() || callback_.Exists();
    if (callback_.Exists()) Bind();
  }

  // The log file is made once the service is attached.
  void OpenLog() {
    if (logName_.empty()) return;
    // Truncating wipes an existing log, so opening it only after Attach keeps the old file when
    // the connection fails. Binary mode keeps the "\r\n" of Output from being translated again on
    // Windows.
    log_ = std::make_unique<std::ofstream>(NormalizePathDelimiters(logName_), std::ios::binary | std::ios::trunc);
    if (!*log_) throw EFCreateError("Cannot create file " + logName_);
    // Needed when there is a log but no callback, since the constructor has then bound nothing;
    // with a callback it sets the same handler again.
    Bind();
  }

 private:
  void Bind() {
    // The handler captures this, so the object must stay at its address and outlive the
    // ServiceStart call that sends the lines.
    service_.OnTextNotify = [this](TpFIBCustomService&, const std::string& line) { Output(line); };
  }
  void Output(const std::string& line) {
    if (callback_.Exists()) {
      callback_.Fire(Variant(line));
      // An error in the callback block is read back after Fire and raised here, which stops the
      // service run and reaches the result through AnswerFailure. The line that caused it is not
      // logged.
      if (const std::string error = callback_.LastRunError(); !error.empty()) throw Exception(error);
    }
    if (log_) {
      *log_ << line << "\r\n";
      // An ofstream does not throw by default, so its state is tested after each line.
      if (!*log_) throw EWriteError("Stream write error");
    }
  }

  TCallbackBlock callback_;
  TpFIBBackupRestoreService& service_;
  std::string logName_;
  std::unique_ptr<std::ofstream> log_;
};

// Each row lists the spellings of one option, long and short, and the flag they switch on. Short
// forms belong to their table: "M" means MetadataOnly here but RestoreMetadataOnly in
// kRestoreWords.
constexpr struct {
  std::initializer_list<const char*> Words;
  TBackupOption Option;
} kBackupWords[] = {
    {{"IGNORE", "IG"}, IgnoreChecksums},
    {{"LIMBO", "L"}, IgnoreLimbo},
    {{"METADATA", "META_DATA", "M"}, MetadataOnly},
    {{"GARBAGECOLLECT", "GARBAGE_COLLECT", "G"}, NoGarbageCollection},
    {{"OLDDESCRIPTIONS", "OLD_DESCRIPTIONS", "OL"}, OldMetadataDesc},
    {{"NONTRANSPORTABLE", "NON_TRANSPORTABLE", "NT"}, NonTransportable},
    {{"CONVERT", "CO"}, ConvertExtTables},
};

constexpr struct {
  std::initializer_list<const char*> Words;
  TRestoreOption Option;
} kRestoreWords[] = {
    {{"INACTIVE", "I", "DeactivateIndexes"}, DeactivateIndexes},
    {{"KILL", "K", "NoShadows"}, NoShadow},
    {{"NO_VALIDITY", "NoValidity", "N"}, NoValidityCheck},
    {{"ONE_AT_A_TIME", "OneAtATime", "O"}, OneRelationAtATime},
    {{"REPLACE_DATABASE", "ReplaceDatabase", "REP"}, Replace},
    {{"CREATE_DATABASE", "CreateDatabase", "C"}, CreateNewDB},
    {{"USE_ALL_SPACE", "UseAllSpace", "USE"}, UseAllSpace},
    {{"METADATA", "META_DATA", "M"}, RestoreMetadataOnly},
};

void BackupDatabase(TVLMBlock* block, const Variant& database, const Variant& files, const Variant& optionText,
                    const Variant& callbackText, Variant& result) {
  AnswerFailure(result, [&] {
    TpFIBBackupService service;
    service.DatabaseName = ApplyDatabaseString(service, database.AsString());
    const TServiceOptions options(optionText.AsString());
    options.ApplyLogin(service);
    service.BackupFile.Assign(BackupFileList(files.AsString()));
    // Flags are only added to those the service starts with; no word takes one away, and several
    // words combine.
    for (const auto& [words, option] : kBackupWords)
      if (options.HasWord(words)) service.Options |= option;
    // Declared after the service it refers to, so it is destroyed first and its reference stays
    // valid throughout.
    TServiceOutput output(block, callbackText, service, options);
    service.Attach();
    output.OpenLog();
    service.ServiceStart();
  });
}

void RestoreDatabase(TVLMBlock* block, const Variant& backupFiles, const Variant& restoreTo,
                     const Variant& optionText, const Variant& callbackText, Variant& result) {
  AnswerFailure(result, [&] {
    TpFIBRestoreService service;
    FillRestoreTargets(service, restoreTo.AsString());
    const TServiceOptions options(optionText.AsString());
    options.ApplyLogin(service);
    TMyStringList files;
    files.SetOptionText(Trim(backupFiles.AsString()));
    service.BackupFile.Assign(files);
    // Without a size the service keeps its own default. A value that is not a number raises before
    // Attach, so nothing has been restored yet.
    if (std::string size = options.FirstValue({"PageSize", "Page_Size"}); !size.empty())
      service.PageSize = StrToInt(size);
    if (std::string buffers = options.FirstValue({"PageBuffers", "Buffers", "BU"}); !buffers.empty())
      service.PageBuffers = StrToInt(buffers);
    // The rows are tested independently, so Replace and CreateNewDB are both set when both words
    // are given.
    for (const auto& [words, option] : kRestoreWords)
      if (options.HasWord(words)) service.Options |= option;
    TServiceOutput output(block, callbackText, service, options);
    service.Attach();
    output.OpenLog();
    service.ServiceStart();
  });
}

// The service for a database string and option string, attached.
void AttachConfigService(TpFIBConfigService& service, const Variant& database, const TServiceOptions& options) {
  service.DatabaseName = ApplyDatabaseString(service, database.AsString());
  options.ApplyLogin(service);
  service.Attach();
}

void ShutdownDatabase(const Variant& database, const Variant& optionText, Variant& result) {
  AnswerFailure(result, [&] {
    TpFIBConfigService service;
    const TServiceOptions options(optionText.AsString());
    std::string wait = Trim(options.Value("WAIT"));
    // Unlike the page size, a wait that is missing or not a number does not fail: "WAIT=30" gives
    // 30 seconds, "WAIT=abc" gives 0.
    const int seconds = StrToIntDef(wait.empty() ? "0" : wait, 0);
    // Forced applies when neither word is present; with both, DenyTransaction wins because it is
    // tested first.
    TShutdownMode mode = TShutdownMode::Forced;
    if (options.HasWord({"DenyTransaction"}))
      mode = TShutdownMode::DenyTransaction;
    else if (options.HasWord({"DenyAttachment"}))
      mode = TShutdownMode::DenyAttachment;
    AttachConfigService(service, database, options);
    service.ShutdownDatabase(mode, seconds);
  });
}

void OnlineDatabase(const Variant& database, const Variant& optionText, Variant& result) {
  AnswerFailure(result, [&] {
    TpFIBConfigService service;
    AttachConfigService(service, database, TServiceOptions(optionText.AsString()));
    service.BringDatabaseOnline();
  });
}

void vlmc_BackupDatabase(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  // The callback is popped as a plain value, not through PopServiceText like the other three, and
  // goes unchanged to TCallbackBlock.
  const Variant callback = PopValue(args);
  const Variant options = PopServiceText(args);
  const Variant files = PopServiceText(args);
  const Variant database = PopServiceText(args);
  BackupDatabase(block, database, files, options, callback, result);
}

void vlmc_RestoreDatabase(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = Variant::Null();
  const Variant callback = PopValue(args);
  const Variant options = PopServiceText(args);
  const Variant restoreTo = PopServiceText(args);
  const Variant backupFile = PopServiceText(args);
  RestoreDatabase(block, backupFile, restoreTo, options, callback, result);
}

void vlmc_ShutdownDatabase(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const Variant options = PopServiceText(args);
  const Variant database = PopServiceText(args);
  ShutdownDatabase(database, options, result);
}

void vlmc_OnlineDatabase(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const Variant options = PopServiceText(args);
  const Variant database = PopServiceText(args);
  OnlineDatabase(database, options, result);
}

}  // namespace

// The argument names run first to last while the handlers pop last to first; swapping two names in
// a row means swapping the pops as well, since most arguments are plain strings.
void RegisterServerServiceBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_BackupDatabase", 4,
       "\"DatabaseToBackup : string\", \"BackupFiles : string\", \"Options : string\", \"CallbackBlock : string\"",
       vlmc_BackupDatabase},
      {"vlmc_RestoreDatabase", 4,
       "\"BackupFile : string\", \"RestoreTo : string\", \"Options : string\", \"CallbackBlock : string\"",
       vlmc_RestoreDatabase},
      {"vlmc_ShutdownDatabase", 2, "\"Database : string\", \"Options : string\"", vlmc_ShutdownDatabase},
      {"vlmc_OnlineDatabase", 2, "\"Database : string\", \"Options : string\"", vlmc_OnlineDatabase},
  });
}

}  // namespace quaver
