/*
 * Turns an exception into a record and throws an equivalent one from that record.
 */
#include "block/block_error_list.h"

#include "platform/fib/fib_error.h"

namespace quaver {

TVLMBlockError::TVLMBlockError(const Exception& e, TVLMProcStatement* stmt, const std::string& name)
    : Message(e.Message()), ExceptionClass(e.ClassName()), ExceptionName(name), Statement(stmt) {
  if (const auto* fibError = dynamic_cast<const EFIBError*>(&e)) SQLCode = fibError->SQLCode();
  if (ExceptionName.empty()) ExceptionName = ExceptionClass;
}

void RaiseRecordedError(const TVLMBlockError& error) {
  const std::string& name = error.ExceptionClass;
  // CreateException is given only a name and a message, so database errors are built directly to
  // keep SQLCode; all three class names come back as EFIBError.
  if (name == "EFIBError" || name == "EFIBInterBaseError" || name == "EFIBClientError")
    throw EFIBError(error.Message, error.SQLCode);
  const std::unique_ptr<Exception> raised = CreateException(name, error.Message);
  raised->Raise();
  __builtin_unreachable();  // Raise always throws
}

}  // namespace quaver
