/*
 * Checks that library exceptions keep their dynamic class when they are raised through a base
 * reference or rebuilt from a class name. It also checks that ErrorMessage gives the system's
 * wording for standard library failures.
 */
#include "platform/rtl/exceptions.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace quaver {
namespace {

QUAVER_EXCEPTION_CLASS(ETestOwnError, EDatabaseError);

TEST(Exceptions, ClassNamesFollowTheDynamicType) {
  EZeroDivide e("Division by zero");
  const Exception& base = e;
  EXPECT_STREQ(base.ClassName(), "EZeroDivide");
  EXPECT_EQ(base.Message(), "Division by zero");
  // Raise throws the object's dynamic type although the call goes through Exception; a plain throw
  // of the base reference would slice it.
  EXPECT_THROW(base.Raise(), EZeroDivide);
  EXPECT_THROW(base.Raise(), EMathError);
}

TEST(Exceptions, FactoryRecreatesByClassName) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {{"EConvertError", "EConvertError"}, {"EVariantError", "EVariantError"},
               {"EFOpenError", "EFOpenError"},     {"NoSuchClass", "Exception"},
               {"", "Exception"}};
  // Names that are unknown or empty fall back to Exception and keep the text.
  for (const Case& c : cases) {
    auto e = CreateException(c.name, "text");
    EXPECT_STREQ(e->ClassName(), c.expected) << c.name;
    EXPECT_EQ(e->Message(), "text");
  }
}

TEST(Exceptions, LayersRegisterTheirOwnClasses) {
  // Registration has to come first, since CreateException would treat the name as unknown.
  RegisterExceptionClass<ETestOwnError>();
  auto e = CreateException("ETestOwnError", "own");
  EXPECT_THROW(e->Raise(), ETestOwnError);
  EXPECT_THROW(e->Raise(), EDatabaseError);
}

// Allocations that cannot be made never show the C++ library's words.
TEST(Exceptions, MessagesAreTheSystemsOwn) {
  auto messageOf = [](auto fail) {
    try {
      fail();
    } catch (const std::exception& e) {
      return ErrorMessage(e);
    }
    return std::string("no failure");
  };
  // One element above max_size makes the vector throw std::length_error, a different type from the
  // std::bad_alloc below, yet both must read the same.
  EXPECT_EQ(messageOf([] { std::vector<char>(std::vector<char>().max_size() + 1); }), "Out of memory");
  EXPECT_EQ(messageOf([] { throw std::bad_alloc(); }), "Out of memory");
  EXPECT_EQ(messageOf([] { throw EConvertError("'x' is not a valid integer value"); }),
            "'x' is not a valid integer value");
}

}  // namespace
}  // namespace quaver
