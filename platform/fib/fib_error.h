// EFIBError: every failure of the database-access layer or of the server.
// Code is the SQLCODE for server errors (never 0) and the layer's own message
// number otherwise; IBErrorCode keeps the server's gds code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

namespace quaver {

// The layer's own message numbers.
enum TFIBErrorCode : int {
  fibeClientLibraryNotFound = 9001,
  fibeEntryPointNotFound = 9002,
  fibeNotConnected = 9003,
  fibeAlreadyConnected = 9004,
  fibeUnknownParameter = 9005,
  fibeTransactionNotActive = 9006,
  fibeTransactionActive = 9007,
  fibeNoDatabase = 9008,
  fibeNoTransaction = 9009,
  fibeNotPrepared = 9010,
  fibeFieldNotFound = 9011,
  fibeIndexOutOfRange = 9012,
  fibeUnsupportedType = 9013,
  fibeNotOpen = 9014,
  fibeEntryPointUnavailable = 9015,
  fibeValueTooLong = 9016,
  fibeServiceNotAttached = 9017,
  fibeServiceTimeout = 9018,
  fibeEmptySQL = 9019,
  fibeBlobMode = 9020,
  fibeInvalidFloat = 9021,
  fibeBackupIncomplete = 9022,
};

class EFIBError : public EDatabaseError {
 public:
  explicit EFIBError(std::string message = {}, int sqlCode = 0, int64_t ibErrorCode = 0)
      : EDatabaseError(std::move(message)), sqlCode_(sqlCode), ibErrorCode_(ibErrorCode) {}

  int SQLCode() const { return sqlCode_; }
  int64_t IBErrorCode() const { return ibErrorCode_; }

  const char* ClassName() const override { return "EFIBError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EFIBError>(*this); }
  [[noreturn]] void Raise() const override { throw EFIBError(*this); }

 private:
  int sqlCode_;
  int64_t ibErrorCode_;
};

// Raises the layer's own error.
[[noreturn]] void RaiseFIBError(TFIBErrorCode code, const std::string& message);

}  // namespace quaver
