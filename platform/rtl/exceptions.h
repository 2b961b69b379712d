// The exception hierarchy of the class library: every failure inside the
// library is one of these. Each class reports its own name, and a factory
// recreates an exception from a class name (blocks re-raise recorded errors
// by class).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace quaver {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message = {}) : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

  virtual const char* ClassName() const { return "Exception"; }
  virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }
  // Throws a copy with the dynamic type of this exception.
  [[noreturn]] virtual void Raise() const { throw Exception(*this); }

 private:
  std::string message_;
};

// Declares an exception class NAME derived from BASE.
#define QUAVER_EXCEPTION_CLASS(Name, Base)                                                  \
  class Name : public Base {                                                                \
   public:                                                                                  \
    using Base::Base;                                                                       \
    const char* ClassName() const override { return #Name; }                                \
    std::unique_ptr<::quaver::Exception> Clone() const override {                           \
      return std::make_unique<Name>(*this);                                                 \
    }                                                                                       \
    [[noreturn]] void Raise() const override { throw Name(*this); }                         \
  }

QUAVER_EXCEPTION_CLASS(EAbort, Exception);
QUAVER_EXCEPTION_CLASS(EVariantError, Exception);
QUAVER_EXCEPTION_CLASS(EConvertError, Exception);
QUAVER_EXCEPTION_CLASS(EMathError, Exception);
QUAVER_EXCEPTION_CLASS(EZeroDivide, EMathError);
QUAVER_EXCEPTION_CLASS(EInvalidOp, EMathError);
QUAVER_EXCEPTION_CLASS(EOverflow, EMathError);
QUAVER_EXCEPTION_CLASS(EUnderflow, EMathError);
QUAVER_EXCEPTION_CLASS(EIntError, Exception);
QUAVER_EXCEPTION_CLASS(EDivByZero, EIntError);
QUAVER_EXCEPTION_CLASS(EIntOverflow, EIntError);
QUAVER_EXCEPTION_CLASS(ERangeError, EIntError);
QUAVER_EXCEPTION_CLASS(EListError, Exception);
QUAVER_EXCEPTION_CLASS(EStringListError, Exception);
QUAVER_EXCEPTION_CLASS(EStreamError, Exception);
QUAVER_EXCEPTION_CLASS(EReadError, EStreamError);
QUAVER_EXCEPTION_CLASS(EWriteError, EStreamError);
QUAVER_EXCEPTION_CLASS(EFCreateError, EStreamError);
QUAVER_EXCEPTION_CLASS(EFOpenError, EStreamError);
QUAVER_EXCEPTION_CLASS(EInOutError, Exception);
QUAVER_EXCEPTION_CLASS(EOSError, Exception);
QUAVER_EXCEPTION_CLASS(EOutOfMemory, Exception);
QUAVER_EXCEPTION_CLASS(EInvalidPointer, Exception);
QUAVER_EXCEPTION_CLASS(EInvalidCast, Exception);
QUAVER_EXCEPTION_CLASS(EAccessViolation, Exception);
QUAVER_EXCEPTION_CLASS(ENotSupportedException, Exception);
QUAVER_EXCEPTION_CLASS(EDatabaseError, Exception);
// A broken assumption of the code (an index outside its range); raised, never aborting.
QUAVER_EXCEPTION_CLASS(EAssertionFailed, Exception);

// Whether e is one of the C++ library's allocation failures (a size beyond
// what can be allocated counts as one).
bool IsOutOfMemory(const std::exception& e);
// The message of a failure in the system's own words: the C++ library's
// allocation failures read "Out of memory".
std::string ErrorMessage(const std::exception& e);

// Recreates an exception of the named class with the given message; an
// unknown name gives a plain Exception. Layers above register their own
// classes (EFIBError, EScriptError, EVLMBlockError, ...).
std::unique_ptr<Exception> CreateException(const std::string& className, const std::string& message);
using ExceptionCreator = std::function<std::unique_ptr<Exception>(const std::string& message)>;
void RegisterExceptionClass(const std::string& className, ExceptionCreator creator);

// Registers class T under its own ClassName().
template <class T>
void RegisterExceptionClass() {
  RegisterExceptionClass(T().ClassName(), [](const std::string& m) { return std::make_unique<T>(m); });
}

}  // namespace quaver
