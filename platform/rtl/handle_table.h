// HandleTable: how objects travel through block code as 32-bit integers.
// Each registered object gets a fresh non-zero id together with its class;
// ids are never reused, so a freed id stays invalid for the life of the
// process, and no object address is ever given out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "platform/rtl/variant.h"

namespace quaver {

class HandleTable {
 public:
  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // The process-wide table.
  static HandleTable& Instance();

  // The object's class is the static type T; lookups of T or of a public
  // base class of T find it. The table shares or takes ownership, or, for
  // RegisterReference, only refers to an object whose owner releases the id
  // before freeing it.
  template <class T>
  int32_t Register(std::shared_ptr<T> object) {
    T* raw = object.get();
    return Add(Entry{std::shared_ptr<void>(std::move(object), const_cast<void*>(static_cast<const void*>(raw))),
                     typeid(T), &Thrower<T>});
  }
  template <class T>
  int32_t Register(std::unique_ptr<T> object) {
    return Register(std::shared_ptr<T>(std::move(object)));
  }
  template <class T>
  int32_t RegisterReference(T* object) {
    return Register(std::shared_ptr<T>(object, [](T*) {}));
  }

  // The live object of class T (or derived from it) under id; null for 0,
  // for freed or unknown ids and for objects of another class. The result
  // keeps the object alive while the caller uses it.
  template <class T>
  std::shared_ptr<T> Lookup(int32_t id) const {
    Entry entry;
    if (!Find(id, entry)) return nullptr;
    if (entry.Type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(entry.Object);
    // Another registered class: let the language's own pointer conversion
    // decide whether T is a base of it.
    try {
      entry.Throw(entry.Object.get());
    } catch (T* base) {
      return std::shared_ptr<T>(entry.Object, base);
    } catch (...) {
    }
    return nullptr;
  }
  template <class T>
  bool IsOfClass(int32_t id) const {
    return Lookup<T>(id) != nullptr;
  }

  bool IsValid(int32_t id) const;
  // Forgets the id and drops the table's share of the object; false when
  // the id was not live.
  bool Release(int32_t id);
  // Releases every id of the object; answers how many there were.
  int ReleaseObject(const void* object);
  // The first live id of the object, 0 when it has none.
  int32_t IdOf(const void* object) const;
  size_t Count() const;

 private:
  struct Entry {
    std::shared_ptr<void> Object;
    std::type_index Type = typeid(void);
    void (*Throw)(void*) = nullptr;
  };
  template <class T>
  [[noreturn]] static void Thrower(void* object) {
    throw static_cast<T*>(object);
  }
  int32_t Add(Entry entry);
  bool Find(int32_t id, Entry& entry) const;

  mutable std::mutex lock_;
  std::unordered_map<int32_t, Entry> entries_;
  // The ids of each object, so that releasing one never walks the table.
  std::unordered_multimap<const void*, int32_t> ids_;
  int32_t next_ = 1;
};

// Whether value, converted to an integer, is the handle of a live object of
// class T or of a class derived from it; 0 answers false. NULL and text that
// is no number fail with the conversion error.
template <class T>
bool IsHandleOfClass(const Variant& value) {
  int32_t id = value.AsInteger();
  return id != 0 && HandleTable::Instance().IsOfClass<T>(id);
}

}  // namespace quaver
