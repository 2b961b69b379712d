// Objects that block code holds as handles and frees with a built-in of
// its own: looked up by class, so that a value naming nothing (or an object
// of another kind) fails with a clear error instead of reaching memory.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/handle_table.h"
#include "platform/rtl/variant.h"

namespace quaver {

// A new handle for the object.
template <class T>
Variant NewHandle(std::unique_ptr<T> object) {
  return HandleTable::Instance().Register(std::move(object));
}

// The live object of class T under the handle, kept alive for the caller;
// fails with "Wrong value specified as <kind>" when there is none. A value
// that is no number fails with the conversion error.
template <class T>
std::shared_ptr<T> HandleObject(const Variant& handle, const char* kind) {
  std::shared_ptr<T> object = HandleTable::Instance().Lookup<T>(handle.AsInteger());
  if (!object) throw Exception(std::string("Wrong value specified as ") + kind);
  return object;
}

// Frees the object behind the handle (it lives on while a caller still
// uses it); fails as HandleObject does.
template <class T>
void FreeHandleObject(const Variant& handle, const char* kind) {
  HandleObject<T>(handle, kind);
  HandleTable::Instance().Release(handle.AsInteger());
}

}  // namespace quaver
