// TVLMBlockObject: base of the objects a block hands out as handles
// (connections, datasets, sessions). Each carries named user properties
// that block code hangs on it, names compared without regard to case.
//
// A derived class gives the object its handle in its constructor with
// RegisterHandle(this), so the handle's class tag is the derived class; the
// handle dies with the object and is never valid again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/handle_table.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TVLMBlockObject {
 public:
  TVLMBlockObject();
  virtual ~TVLMBlockObject();
  TVLMBlockObject(const TVLMBlockObject&) = delete;
  TVLMBlockObject& operator=(const TVLMBlockObject&) = delete;

  // 0 until the derived class registers the object.
  int32_t Handle() const { return handle_; }

  // NULL when there is no property of the name.
  Variant GetUserProp(const std::string& name) const;
  // Stores a copy of value, replacing an earlier one of the name.
  void SetUserProp(const std::string& name, const Variant& value);
  int UserPropCount() const { return props_.Count(); }

 protected:
  template <class T>
  void RegisterHandle(T* self) {
    if (handle_ == 0) handle_ = HandleTable::Instance().RegisterReference<T>(self);
  }

 private:
  TStringList props_;  // name -> owned Variant*
  int32_t handle_ = 0;
};

// The live object of class T (or derived from it) whose handle value holds;
// none for 0, NULL, freed handles and handles of other classes. Text that is
// no number fails with the conversion error.
template <class T>
T* BlockObjectOf(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return nullptr;
  const int32_t id = value.AsInteger();
  return id == 0 ? nullptr : HandleTable::Instance().Lookup<T>(id).get();
}

}  // namespace quaver
