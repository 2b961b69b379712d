/*
 * Sets up a comparison of two InterBase structures and fills either side from script files or a
 * live database. The constructor connects Comparer to Master, Target and Exec. ReadScript and
 * ReadLive each build a reader for one call and let it fill the structure they are given. Messages
 * from all of them meet in Error and Log, which pass them to the owner's handlers.
 */
#include "DBComparer/structure_comparison.h"

#include "DBComparer/dbc_connection_fib.h"
#include "DBComparer/ib_db_extract.h"
#include "DBComparer/script_extract.h"

namespace quaver {

TStructureComparison::TStructureComparison(TIBSQLServerVersionType version) {
  Comparer.DatabaseType = dbInterBase;
  // Comparer is given addresses of members, and the handlers below capture this, so the object
  // must stay where it was built.
  Comparer.SetDBStructureMaster(&Master);
  Comparer.SetDBStructureTarget(&Target);
  Comparer.SetSQLExec(&Exec);
  TIBCompareOptions& options = Comparer.IBServerOptions().IBCompareOptions();
  options.UpdateDescriptionMode = udDescribe;
  options.FldCharsetCompare = true;
  for (TDBStructure* structure : {&Master, &Target}) structure->SetDatabaseType(dbInterBase);
  SetServerVersion(version);
  const auto error = [this](TComponent* sender, const std::string& text) { Error(sender, text); };
  const auto log = [this](TComponent* sender, const std::string& text) { Log(sender, text); };
  Comparer.OnErrorMessage = error;
  Comparer.OnLogNextLine = log;
  Exec.OnErrorMessage = error;
  Exec.OnLogNextLine = log;
}

// The comparer and both structures hold their own copy of the version; setting them together here
// keeps them equal.
void TStructureComparison::SetServerVersion(TIBSQLServerVersionType version) {
  Comparer.IBServerOptions().SQLServerVersion = version;
  for (TDBStructure* structure : {&Master, &Target}) structure->Objs().IBServerOptions().SQLServerVersion = version;
}

void TStructureComparison::Error(TComponent* sender, const std::string& text) {
  // The handler is looked up at each message, so it can be set or changed after construction.
  // Without one the text is dropped.
  if (OnErrorMessage) OnErrorMessage(sender, text);
}

void TStructureComparison::Log(TComponent* sender, const std::string& text) {
  if (OnLogNextLine) OnLogNextLine(sender, text);
}

// The error handler is set before the structure: the parser the reader
// makes for it reports through the handler too.
bool TStructureComparison::ReadScript(const std::string& fileNames, TDBStructure& structure) {
  // A script that does not name the database's default character set is
  // read in the other side's.
  TDBStructure& other = &structure == &Master ? Target : Master;
  // Takes what the other side holds at this moment, so a side whose character set is known should
  // be read first.
  structure.Objs().IBServerOptions().SetDBCharSet(other.Objs().IBServerOptions().DBCharSet());
  TIBScriptExtract reader;
  reader.OnErrorMessage = [this](TComponent* sender, const std::string& text) { Error(sender, text); };
  reader.SetDBStructure(&structure);
  reader.SetScriptFileName(fileNames);
  const bool ok = reader.ExtractDatabase();
  // Extraction can run to its end and still have reported errors, so success needs both tests.
  return ok && !reader.GetMessages().HasErrors();
}

bool TStructureComparison::ReadLive(TpFIBDatabase& database, TDBStructure& structure, bool keepAttachment) {
  const auto error = [this](TComponent* sender, const std::string& text) { Error(sender, text); };
  // Declared before the reader, which uses it, so that the reader is destroyed first.
  TDBCConnectionFIB connection;
  connection.KeepAttachment = keepAttachment;
  connection.ReadStoredTexts = true;
  connection.OnErrorMessage = error;
  connection.SetDatabase(&database);
  TIBDBExtract reader;
  reader.OnErrorMessage = error;
  // Copied for this call, so a change to RaiseReadFailure takes effect from the next read.
  reader.RaiseReadFailure = RaiseReadFailure;
  reader.OnLogNextLine = [this](TComponent* sender, const std::string& text) { Log(sender, text); };
  reader.SetDBCConnection(&connection);
  reader.SetDBStructure(&structure);
  return reader.ExtractDatabase();
}

}  // namespace quaver
