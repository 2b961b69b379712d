/*
 * Checks the table that gives objects integer ids and finds them again by id and class. The tests
 * share one process-wide table, so each releases the ids it registered. They cover lookup through
 * a base class, ids handed over as variants, and who keeps an object alive after its id is gone.
 */
#include "platform/rtl/handle_table.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

struct Base {
  virtual ~Base() = default;
};
struct Mixin {
  int Padding = 7;
};
// Base sits after Mixin, so a Base pointer differs from the object's address.
struct Derived : Mixin, Base {
  // The flag must outlive the object, because the destructor writes to it; null means nobody is
  // watching.
  explicit Derived(bool* destroyed = nullptr) : Destroyed(destroyed) {}
  ~Derived() override {
    if (Destroyed) *Destroyed = true;
  }
  bool* Destroyed;
};
struct Other {};

HandleTable& Table() { return HandleTable::Instance(); }

TEST(HandleTable, IdsNameLiveObjectsOfTheirClassOnly) {
  auto object = std::make_shared<Derived>();
  int32_t id = Table().Register(object);
  int32_t other = Table().Register(std::make_unique<Other>());
  EXPECT_NE(id, 0);
  EXPECT_NE(id, other);
  EXPECT_NE(other, 0);

  EXPECT_EQ(Table().Lookup<Derived>(id).get(), object.get());
  // The expected address comes from the compiler's own conversion, so the check holds wherever
  // Base lies inside Derived.
  EXPECT_EQ(Table().Lookup<Base>(id).get(), static_cast<Base*>(object.get()));
  EXPECT_EQ(Table().Lookup<Other>(id), nullptr);
  EXPECT_EQ(Table().Lookup<Derived>(other), nullptr);
  // Zero is reserved as no object, which is why ids are checked against it above.
  EXPECT_EQ(Table().Lookup<Base>(0), nullptr);

  // Block code hands ids over as any number, constants as floats.
  EXPECT_TRUE(IsHandleOfClass<Base>(Variant(id)));
  EXPECT_TRUE(IsHandleOfClass<Derived>(Variant(static_cast<double>(id))));
  EXPECT_TRUE(IsHandleOfClass<Base>(Variant(std::to_string(id))));
  EXPECT_FALSE(IsHandleOfClass<Other>(Variant(id)));
  EXPECT_FALSE(IsHandleOfClass<Base>(Variant(0)));
  // A value that is no number raises instead of answering false, unlike a number that names
  // nothing.
  EXPECT_THROW(IsHandleOfClass<Base>(Variant::Null()), EVariantError);
  EXPECT_THROW(IsHandleOfClass<Base>(Variant("abc")), EVariantError);

  EXPECT_TRUE(Table().Release(id));
  EXPECT_TRUE(Table().Release(other));
}

TEST(HandleTable, AFreedIdIsNeverValidAgain) {
  bool destroyed = false;
  int32_t id = Table().Register(std::make_unique<Derived>(&destroyed));
  EXPECT_TRUE(Table().IsValid(id));
  EXPECT_TRUE(Table().Release(id));
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(Table().IsValid(id));
  EXPECT_FALSE(IsHandleOfClass<Derived>(Variant(id)));
  EXPECT_FALSE(Table().Release(id));
  // Registers and releases repeatedly to give the table a chance to hand the old id out again.
  for (int i = 0; i < 100; ++i) {
    int32_t next = Table().Register(std::make_unique<Derived>());
    EXPECT_NE(next, id);
    Table().Release(next);
  }
  EXPECT_FALSE(Table().IsValid(id));
}

TEST(HandleTable, OwnershipFollowsTheRegistration) {
  bool destroyed = false;
  Derived owned(&destroyed);
  // A reference is not owned: releasing it drops the id, and the flag stays false because the
  // local object still exists.
  int32_t ref = Table().RegisterReference(&owned);
  EXPECT_EQ(Table().IdOf(&owned), ref);
  EXPECT_EQ(Table().ReleaseObject(&owned), 1);
  EXPECT_FALSE(destroyed);
  EXPECT_FALSE(Table().IsValid(ref));
  EXPECT_EQ(Table().IdOf(&owned), 0);

  bool shared = false;
  int32_t id = Table().Register(std::make_unique<Derived>(&shared));
  // Lookup returns a shared pointer, so Release only ends the table's share and the object dies at
  // reset.
  std::shared_ptr<Base> inUse = Table().Lookup<Base>(id);
  Table().Release(id);
  EXPECT_FALSE(shared) << "a caller still using the object keeps it alive";
  inUse.reset();
  EXPECT_TRUE(shared);
}

}  // namespace
}  // namespace quaver
