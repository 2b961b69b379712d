// TLateOwned: ownership of an object whose class lives in a layer built on
// top of the parse model (blocks, connection queries). The deleter comes
// with the object: store one with LateOwned(object), where the class is
// complete, never with reset().
#pragma once

#include <memory>

namespace quaver {

template <class T>
using TLateOwned = std::unique_ptr<T, void (*)(T*)>;

template <class T>
TLateOwned<T> NoLateOwned() {
  return TLateOwned<T>(nullptr, nullptr);
}

template <class T>
TLateOwned<T> LateOwned(T* object) {
  return TLateOwned<T>(object, [](T* p) { delete p; });
}

}  // namespace quaver
