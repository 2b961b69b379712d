// TLateOwned: ownership of an object whose class lives in a layer built on
// top of the parse model (blocks, connection queries). Whoever stores the
// object supplies the function that frees it.
#pragma once

#include <memory>

namespace quaver {

template <class T>
using TLateOwned = std::unique_ptr<T, void (*)(T*)>;

template <class T>
TLateOwned<T> NoLateOwned() {
  return TLateOwned<T>(nullptr, nullptr);
}

}  // namespace quaver
