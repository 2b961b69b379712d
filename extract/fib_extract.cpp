#include "extract/fib_extract.h"

#include "engine/handle_stream64.h"
#include "extract/unwritable_names.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/set_attachment.h"
#include "platform/os/paths.h"
#include "platform/rtl/strings.h"

namespace quaver {

TpFIBExtract::TpFIBExtract() {
  KeyWords.SetSorted(true);
  // A run reads in one snapshot, as a backup does: the script is one state
  // of the database, whatever others commit meanwhile. A catalogue read
  // over an attachment of its own is a snapshot started with the data's.
  transaction_.TRParams.SetText("read\nconcurrency\n");
  dataTransaction_.TRParams.SetText("read\nconcurrency\n");
  query_.SetTransaction(&transaction_);
}

TpFIBExtract::~TpFIBExtract() = default;

void TpFIBExtract::SetFileName(const std::string& name) {
  fileName_ = name;
  const std::string base = ChangeFileExt(name, "");
  blobFileName_ = Trim(base).empty() ? std::string() : base + ".lob";
}

void TpFIBExtract::SetDatabase(TpFIBDatabase* database) {
  database_ = database;
  transaction_.SetDefaultDatabase(database);
  query_.SetDatabase(database);
  dataTransaction_.SetDefaultDatabase(database);
  dataQuery_.SetDatabase(database);
}

void TpFIBExtract::SetDateFormat(const std::string& format) { dateFormat_ = Trim(format); }

void TpFIBExtract::SetDateTimeFormat(const std::string& format) { dateTimeFormat_ = Trim(format); }

void TpFIBExtract::SetOutputDirectory(const std::string& path) {
  outputDirectory_ = Trim(path);
  if (!outputDirectory_.empty() && !IsPathDelimiter(outputDirectory_.back())) outputDirectory_ += PathDelim;
}

TStringList* TpFIBExtract::ListOf(int kind) {
  TStringListEx* lists[ExtractListKinds] = {&Domains,    &Tables,     &Views, &Procedures, &Triggers,
                                            &Generators, &Exceptions, &UDFs,  &Roles,      &DataTables};
  return kind >= 0 && kind < ExtractListKinds ? lists[kind] : nullptr;
}

void TpFIBExtract::SetExtractAll(int kind, bool value) {
  if (kind >= 0 && kind < ExtractListKinds) ExtractAll[kind] = value;
}

void TpFIBExtract::AddObjectName(int kind, const std::string& name) {
  if (TStringList* list = ListOf(kind)) list->Add(name);
}

void TpFIBExtract::ClearObjectNames(int kind) {
  if (TStringList* list = ListOf(kind)) list->Clear();
}

// The reads of a failed run end with it; the failure that ended the run is
// the one the caller hears about.
void TpFIBExtract::EndRunAfterFailure() noexcept {
  try {
    CloseStreams();
  } catch (...) {
  }
  try {
    query_.Close();
    dataQuery_.Close();
    for (TFIBTransaction* transaction : {&transaction_, &dataTransaction_})
      if (transaction->Active()) transaction->Rollback();
  } catch (...) {
  }
  try {
    EndReading();
  } catch (...) {
  }
}

void TpFIBExtract::Extract() {
  ResetRun();
  try {
    if (SeparateFiles)
      OpenScriptFile("_vlm$start_.sql");
    else if (!VCSFiles)
      OpenScriptFile(fileName_);
    StartReading();
    ProbeServer();
    ProbeRelationType();
    if (!DDLOnly) WriteHeader();
    ExtractObjects(0);
    transaction_.Commit();
    if (dataTransaction_.Active()) dataTransaction_.Commit();
    EndReading();
    WriteCompanions();
  } catch (const EFIBError& error) {
    EndRunAfterFailure();
    // A name the script's set cannot hold fails a read without naming it.
    const std::string names = UnwritableNamesMessage(*database_, ScriptCharset);
    if (!names.empty()) throw EFIBError(names, error.SQLCode(), error.IBErrorCode());
    throw;
  } catch (...) {
    EndRunAfterFailure();
    throw;
  }
  CloseStreams();
}

}  // namespace quaver
