// EODBCError: every failure of the ODBC layer, of the driver manager or of
// a driver. The message is the driver's own text; SQLState keeps its
// five-character state ("IM002", "42000", ...), empty for the layer's own
// errors.
#pragma once

#include <string>

#include "platform/rtl/exceptions.h"

namespace quaver {

class EODBCError : public EDatabaseError {
 public:
  explicit EODBCError(std::string message = {}, std::string sqlState = {})
      : EDatabaseError(std::move(message)), sqlState_(std::move(sqlState)) {}

  const std::string& SQLState() const { return sqlState_; }

  const char* ClassName() const override { return "EODBCError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EODBCError>(*this); }
  [[noreturn]] void Raise() const override { throw EODBCError(*this); }

 private:
  std::string sqlState_;
};

// Raises EODBCError with the first diagnostic record of the handle when
// ret reports a failure; answers ret otherwise.
short CheckODBC(short ret, short handleType, void* handle);

}  // namespace quaver
