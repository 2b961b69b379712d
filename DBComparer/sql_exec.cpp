#include "DBComparer/sql_exec.h"

#include "DBComparer/quote_identifier.h"

namespace quaver {

void TSQLExec::Clear() {
  connectionOptions_.Clear();
  otherServers_.Clear();
  ibServerOptions_.Clear();
  TCustomSQLExec::Clear();
}

TStatement* TSQLExec::AddComment(const std::string& text) {
  return AddStatement(text, skComment, "/*  */", 0, 10, "", "");
}

void TSQLExec::AddConnect() {
  if (DatabaseType != dbInterBase) return;
  if (ibServerOptions_.IBCompareOptions().UseRECONNECT) {
    AddStatement("RECONNECT", skReConnect, "", 0, 0, "", "");
    return;
  }
  const std::string text = GetIBConnectText(ibServerOptions_, connectionOptions_);
  if (!text.empty()) AddStatement(text, skConnect, "", 0, 0, "", "");
}

void TSQLExec::AddCommit() {
  if (DatabaseType == dbSybaseASA)
    AddStatement("Commit Work\r\ngo", skCommit, "Commit Work", 0, 9, "", "");
  else
    AddStatement("COMMIT WORK;", skCommit, "COMMIT WORK", 0, 9, "", "");
}

std::string TSQLExec::QuoteName(const std::string& name) const {
  return DbcQuoteIdentifier(name, DatabaseType, ibServerOptions_.SQLServerVersion, 3);
}

}  // namespace quaver
