#include "platform/fib/fib_error.h"

namespace quaver {
namespace {

// Blocks re-raise recorded errors by class name.
const bool registered = [] {
  RegisterExceptionClass<EFIBError>();
  return true;
}();

}  // namespace

void RaiseFIBError(TFIBErrorCode code, const std::string& message) {
  (void)registered;
  throw EFIBError(message, code);
}

}  // namespace quaver
