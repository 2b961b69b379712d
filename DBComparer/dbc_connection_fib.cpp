/*
 * Connects the comparer to an InterBase or Firebird database and runs its queries. Connecting
 * copies the database object's parameters into the options, attaches, reads the header and
 * character set, attaches again if set or dialect differ, and then may move the one transaction to
 * a second attachment for stored texts. Queries made by CreateQuery work in that same transaction,
 * send a select to a dataset and other text to a command, and turn text between UTF-8 and the
 * connection's character set. Connecting and disconnecting both end the transaction before they
 * close the attachment it runs on.
 */
#include "DBComparer/dbc_connection_fib.h"

#include <ibase.h>

#include "platform/fib/character_sets.h"
#include "platform/fib/sql_params.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

// The concurrency setting gives a snapshot, so reads in one transaction agree with each other;
// nowait makes a lock conflict fail at once instead of blocking.
TDBCConnectionFIB::TDBCConnectionFIB() {
  SetDatabaseType(dbInterBase);
  SetConnectionType(2);
  transaction_.TRParams.Clear();
  transaction_.TRParams.Add("concurrency");
  transaction_.TRParams.Add("nowait");
}

TDBCConnectionFIB::~TDBCConnectionFIB() {
  EndTransaction();
  if (database_) database_->RemoveWatcher(this);
  NotifyFree();
}

// Tries the gentlest end first: a failed commit leads to a rollback and a failed rollback to
// Abandon, so a server error in the first two stops neither the destructor nor a disconnect.
void TDBCConnectionFIB::EndTransaction() {
  if (!transaction_.Active()) return;
  try {
    transaction_.Commit();
  } catch (const Exception&) {
    try {
      transaction_.Rollback();
    } catch (const Exception&) {
      transaction_.Abandon();
    }
  }
}

void TDBCConnectionFIB::SetDatabase(TpFIBDatabase* value) {
  if (value == database_) return;
  // The transaction and the second attachment belong to the old database, so both are dealt with
  // while database_ still points to it.
  EndTransaction();
  DetachStoredTexts();
  if (database_) database_->RemoveWatcher(this);
  database_ = value;
  if (database_) database_->AddWatcher(this);
  transaction_.SetDefaultDatabase(database_);
}

void TDBCConnectionFIB::DatabaseFreed(TpFIBDatabase* database) {
  if (database == database_) database_ = nullptr;
}

void TDBCConnectionFIB::DoBeforeConnect() {
  TDBCCustomConnection::DoBeforeConnect();
  if (!database_) return;
  TConnectionOptions& c = ConnectionOptions();
  const TStringList& params = database_->DBParams;
  c.DatabaseName = database_->DBName;
  c.UserName = params.Values("USER_NAME");
  c.Password = params.Values("PASSWORD");
  c.RoleName = params.Values("SQL_ROLE_NAME");
  EngineOptions().SQLDialect = database_->SQLDialect;
  EngineOptions().SetDBCharSet(params.Values("LC_CTYPE"));
}

bool TDBCConnectionFIB::Attach() {
  try {
    if (!KeepAttachment) database_->Open();
    if (!transaction_.Active()) transaction_.StartTransaction();
  } catch (const Exception& e) {
    DoErrorMessage(e.Message());
  }
  // Errors were reported and not passed on; the result tells only whether there is an attachment,
  // not whether the transaction started.
  return database_->Connected();
}

// The attachment first uses the database object's own character set; when
// the database's differs, it is made once more with the database's set, so
// that texts arrive as stored. Once only: a set the server names but the
// client cannot take must not reconnect for ever.
// A kept attachment is read in the set it has: who asks for it makes sure
// that texts arrive as stored over it.
void TDBCConnectionFIB::SetConnected(bool value) {
  if (!database_ || value == GetConnected()) return;
  if (!value) {
    DoBeforeDisconnect();
    EndTransaction();
    DetachStoredTexts();
    if (!KeepAttachment) database_->Close();
    DoAfterDisconnect();
    return;
  }
  DoBeforeConnect();
  // Two rounds at most. If the options say WIN1252 and the database reports UTF8, the first round
  // closes the attachment and sets lc_ctype to UTF8, and the second leaves the loop even if the
  // values still differ.
  for (bool switched = false;; switched = true) {
    if (!Attach()) return;
    ReadDatabaseHeader();
    const std::string charSet = UpperCase(ReadDatabaseCharSet());
    const int dialect = EngineOptions().DatabaseOptions().SQLDialect;
    if (KeepAttachment) {
      EngineOptions().SetDBCharSet(charSet);
      EngineOptions().SQLDialect = dialect;
      break;
    }
    if (switched || (charSet == EngineOptions().DBCharSet() && dialect == EngineOptions().SQLDialect)) break;
    EngineOptions().SetDBCharSet(charSet);
    EngineOptions().SQLDialect = dialect;
    EndTransaction();
    database_->Close();
    database_->DBParams.SetValues("lc_ctype", charSet.empty() ? "NONE" : charSet);
  }
  AttachStoredTexts();
  DoAfterConnect();
}

// The catalogue is read over NONE whatever the connection's set: the
// texts arrive as stored (UTF-8, see StoredTextSet) and the queries' own
// text ('RDB$%') means the same in every set, where DOS864 reads '%' as
// another character. A database that takes no second attachment is read
// over the one there is.
void TDBCConnectionFIB::AttachStoredTexts() {
  if (!ReadStoredTexts) return;
  storedTexts_ = std::make_unique<TSetAttachment>(*database_, StoredTextSet("UTF8"));
  TpFIBDatabase& reading = storedTexts_->DatabaseOrObject();
  if (&reading == database_) return;
  // The transaction is ended on the main attachment, pointed at the second one and started anew
  // there. Queries created from now on read through it, since CreateQuery asks the transaction for
  // its default database.
  EndTransaction();
  transaction_.SetDefaultDatabase(&reading);
  try {
    transaction_.StartTransaction();
  } catch (const Exception& e) {
    DoErrorMessage(e.Message());
  }
}

void TDBCConnectionFIB::DetachStoredTexts() {
  if (!storedTexts_) return;
  // The transaction is turned back to the main database before the attachment it used is
  // destroyed, or it would keep a dangling pointer.
  transaction_.SetDefaultDatabase(database_);
  storedTexts_.reset();
}

void TDBCConnectionFIB::ReadDatabaseHeader() {
  TIBDatabaseOptions& h = EngineOptions().DatabaseOptions();
  TpFIBDatabase& db = *database_;
  h.ServerVersion = db.DatabaseInfoText(isc_info_version);
  h.ServerVersion2 = db.DatabaseInfoText(isc_info_firebird_version);
  h.ODSMajorVersion = static_cast<int>(db.DatabaseInfoInt(isc_info_ods_version));
  h.ODSMinorVersion = static_cast<int>(db.DatabaseInfoInt(isc_info_ods_minor_version));
  h.PageSize = static_cast<int>(db.DatabaseInfoInt(isc_info_page_size));
  h.ForcedWrites = db.DatabaseInfoInt(isc_info_forced_writes) != 0;
  h.SweepInterval = static_cast<int>(db.DatabaseInfoInt(isc_info_sweep_interval));
  h.ReadOnly = db.DatabaseInfoInt(isc_info_db_read_only) != 0;
  h.CachePages = static_cast<int>(db.DatabaseInfoInt(isc_info_num_buffers));
  // A count, then pairs of implementation and class numbers.
  const std::string implementation = db.DatabaseInfoBytes(isc_info_implementation);
  // With the bytes 1, 5, 7 the two fields become 5 and 7, and a reply that is too short gives 0.
  // The cast keeps a byte of 200 from turning into -56 where char is signed.
  h.Implementation1 = implementation.size() > 1 ? static_cast<unsigned char>(implementation[1]) : 0;
  h.Implementation2 = implementation.size() > 2 ? static_cast<unsigned char>(implementation[2]) : 0;
  h.SQLDialect = db.DBSQLDialect();
}

std::string TDBCConnectionFIB::ReadDatabaseCharSet() { return DatabaseCharacterSet(*database_, transaction_); }

// The query takes the database that is current now and keeps pointing at this connection's
// transaction, so create it after connecting and let it go before the connection.
std::unique_ptr<TDBCQuery> TDBCConnectionFIB::CreateQuery() {
  return std::make_unique<TDBCFIBQuery>(transaction_.DefaultDatabase(), transaction_);
}

// An empty charSet leaves the parameters as they are. Exceptions pass to the caller here, whereas
// Attach catches them.
void TDBCConnectionFIB::Reconnect(const std::string& charSet) {
  if (!database_) return;
  if (database_->Connected()) database_->Close();
  if (!charSet.empty()) SetAttachParams(charSet);
  database_->Open();
  transaction_.StartTransaction();
}

// The parameters are used as they are: there is no login prompt to fill
// in a missing user or password.
bool TDBCConnectionFIB::CreateDatabase() {
  if (!database_) {
    DoErrorMessage(std::string(ClassName()) + "(" + Name + "): Database not assigned.");
    return false;
  }
  try {
    if (database_->Connected()) {
      EndTransaction();
      database_->Close();
    }
    const TConnectionOptions& c = ConnectionOptions();
    database_->DBName = c.DatabaseName;
    database_->SQLDialect = EngineOptions().SQLDialect;
    TStringList& params = database_->DBParams;
    params.Clear();
    if (!c.UserName.empty()) params.Add("USER " + QuoteStringLiteral(c.UserName));
    if (!c.Password.empty()) params.Add("PASSWORD " + QuoteStringLiteral(c.Password));
    const int pageSize = EngineOptions().DatabaseOptions().PageSize;
    if (pageSize != 0) params.Add("PAGE_SIZE " + IntToStr(pageSize));
    if (!EngineOptions().DBCharSet().empty()) params.Add("DEFAULT CHARACTER SET " + EngineOptions().DBCharSet());
    database_->CreateDatabase();
    SetAttachParams(EngineOptions().DBCharSet());
  } catch (const Exception& e) {
    DoErrorMessage(e.Message());
    return false;
  }
  return true;
}

// The creation clauses are no attachment parameters: a later attachment
// (a reconnect) needs the user, password and character set in that form.
void TDBCConnectionFIB::SetAttachParams(const std::string& charSet) {
  const TConnectionOptions& c = ConnectionOptions();
  TStringList& params = database_->DBParams;
  // Whatever else stood in DBParams is lost, so at most the four settings below remain.
  params.Clear();
  if (!c.UserName.empty()) params.Add("user_name=" + c.UserName);
  if (!c.Password.empty()) params.Add("password=" + c.Password);
  if (!c.RoleName.empty()) params.Add("sql_role_name=" + c.RoleName);
  if (!charSet.empty()) params.Add("lc_ctype=" + charSet);
}

TDBCFIBQuery::TDBCFIBQuery(TpFIBDatabase* database, TFIBTransaction& transaction) {
  dataset_.SetDatabase(database);
  dataset_.SetTransaction(&transaction);
  command_.SetDatabase(database);
  command_.SetTransaction(&transaction);
}

// Methods that depend on the SQL text call this first to notice an edit. A changed text rebuilds
// the parameter list, so values have to be set after the text; an unchanged one leaves them alone.
void TDBCFIBQuery::Sync() {
  const std::string text = sql_.Text();
  if (text == routed_) return;
  routed_ = text;
  ScanParams();
  Route(text);
}

void TDBCFIBQuery::ScanParams() {
  params_.Clear();
  if (!command_.ParamCheck) return;
  // Added in text order, because CopyParams pairs values with the statement's parameters by index.
  for (const TSQLParamMark& mark : ParseSQLParams(sql_.Text()).Marks) params_.Add(mark.Name);
}

void TDBCFIBQuery::Route(const std::string& text) {
  if (IsSelectSQL(text)) {
    dataset_.SetSelectSQL(text);
    command_.SetSQL("");
  } else {
    command_.SetSQL(text);
    dataset_.SetSelectSQL("");
  }
}

TDBCParams* TDBCFIBQuery::Params() {
  Sync();
  return &params_;
}

TDBCParam* TDBCFIBQuery::ParamByName(const std::string& name) {
  Sync();
  if (params_.Count() == 0) ScanParams();
  return params_.FindParam(name);
}

void TDBCFIBQuery::SyncCharacterSet() {
  const std::string set = dataset_.Database() ? ConnectionCharacterSet(*dataset_.Database()) : "NONE";
  if (set == characterSet_) return;
  characterSet_ = set;
  incoming_ = TTextConversion(set, "UTF8");
  outgoing_ = TTextConversion("UTF8", set);
}

std::string TDBCFIBQuery::FieldText(const std::string& name) {
  TField& field = dataset_.FieldByName(name);
  const std::string text = field.AsString();
  SyncCharacterSet();
  if (!incoming_.Converts() || !IsConnectionText(dataset_.QSelect().Fields(field.Index()))) return text;
  return incoming_.Convert(text, "the column " + name);
}

// Needs a prepared target, whose parameters tell through IsConnectionText whether a string is
// converted. With 2 values and 3 parameters the first two are filled and the third is left alone.
template <class Target>
void TDBCFIBQuery::CopyParams(Target& target) {
  SyncCharacterSet();
  for (int i = 0; i < params_.Count() && i < target.ParamCount(); ++i) {
    const Variant& value = params_[i].Value;
    TFIBXSQLVAR& param = target.Params(i);
    if (value.IsEmpty() || value.IsNull())
      param.Clear();
    else if (value.IsString() && outgoing_.Converts() && IsConnectionText(param))
      param.SetValue(Variant(outgoing_.Convert(value.AsString(), "the parameter " + params_[i].Name)));
    else
      param.SetValue(value);
  }
}

void TDBCFIBQuery::Open() {
  Sync();
  // Route may have sent the text to the command; opening it anyway puts it back in the dataset.
  if (dataset_.SelectSQL() != routed_) dataset_.SetSelectSQL(routed_);
  if (dataset_.Active()) dataset_.Close();
  if (!dataset_.Prepared()) dataset_.Prepare();
  CopyParams(dataset_);
  dataset_.Open();
}

void TDBCFIBQuery::Close() {
  if (dataset_.Active()) dataset_.Close();
  command_.Close();
}

void TDBCFIBQuery::ExecSQL() {
  Sync();
  if (command_.SQL() != routed_) command_.SetSQL(routed_);
  if (!command_.Prepared()) command_.Prepare();
  CopyParams(command_);
  command_.ExecQuery();
}

void TDBCFIBQuery::Prepare() {
  Sync();
  // Scans even when the text is unchanged, which clears the list; values set before Prepare do not
  // survive it.
  ScanParams();
  if (IsSelectSQL(routed_)) {
    dataset_.SetSelectSQL(routed_);
    dataset_.Prepare();
    command_.SetSQL("");
  } else {
    command_.SetSQL(routed_);
    command_.Prepare();
    dataset_.SetSelectSQL("");
  }
}

}  // namespace quaver
