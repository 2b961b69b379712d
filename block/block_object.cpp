/*
 * Keeps named values as heap copies owned by a sorted list, which the destructor frees along with
 * the object's handle.
 */
#include "block/block_object.h"

namespace quaver {

TVLMBlockObject::TVLMBlockObject() {
  props_.SetSorted(true);
  props_.SetCaseSensitive(false);
}

TVLMBlockObject::~TVLMBlockObject() {
  if (handle_ != 0) HandleTable::Instance().Release(handle_);
  for (int i = 0; i < props_.Count(); ++i) delete static_cast<Variant*>(props_.Objects(i));
}

Variant TVLMBlockObject::GetUserProp(const std::string& name) const {
  int index = 0;
  if (!props_.Find(name, index)) return Variant::Null();
  return *static_cast<const Variant*>(props_.Objects(index));
}

void TVLMBlockObject::SetUserProp(const std::string& name, const Variant& value) {
  int index = 0;
  if (props_.Find(name, index)) {
    *static_cast<Variant*>(props_.Objects(index)) = value;
    return;
  }
  // The copy has an owner until the list holds it, so an exception from AddObject does not leak
  // it.
  auto copy = std::make_unique<Variant>(value);
  props_.AddObject(name, copy.get());
  copy.release();
}

}  // namespace quaver
