/*
 * Tests what block objects share: user properties stored by name, and integer handles that lead
 * back to a live object. BlockObjectOf turns a handle into an object only if it is of the
 * requested class.
 */
#include "block/block_object.h"

#include <gtest/gtest.h>

#include <memory>

#include "block/block_connections.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// The smallest concrete block object; it registers its own handle on construction.
class TSession : public TVLMBlockObject {
 public:
  TSession() { RegisterHandle(this); }
};

TEST(BlockObject, UserPropsIgnoreCaseAndKeepCopies) {
  TSession session;
  EXPECT_TRUE(session.GetUserProp("Color").IsNull());
  Variant value(1);
  session.SetUserProp("Color", value);
  value = Variant("changed");
  EXPECT_EQ(session.GetUserProp("COLOR").AsInteger(), 1);
  session.SetUserProp("color", Variant("red"));
  // A property set to null still counts, though reading it looks the same as reading a missing
  // one. Color and color are one entry, hence the count of 2.
  session.SetUserProp("Alpha", Variant::Null());
  EXPECT_EQ(session.UserPropCount(), 2);
  EXPECT_EQ(session.GetUserProp("Color").AsString(), "red");
  EXPECT_TRUE(session.GetUserProp("Alpha").IsNull());
  EXPECT_TRUE(session.GetUserProp("Other").IsNull());
}

TEST(BlockObject, HandlesNameLiveObjectsOfTheirClass) {
  auto connection = std::make_unique<TVLMBlockConnection>("OTHER", ctFirebird);
  auto session = std::make_unique<TSession>();
  const int32_t id = connection->Handle();
  ASSERT_NE(id, 0);
  EXPECT_NE(session->Handle(), id);
  EXPECT_EQ(BlockObjectOf<TVLMBlockConnection>(Variant(id)), connection.get());
  EXPECT_EQ(BlockObjectOf<TVLMBlockObject>(Variant(id)), connection.get());
  EXPECT_EQ(BlockObjectOf<TVLMBlockObject>(Variant(session->Handle())), session.get());
  // A live handle of another class gives null, as do zero and null, but text that is no number
  // throws.
  EXPECT_EQ(BlockObjectOf<TVLMBlockConnection>(Variant(session->Handle())), nullptr);
  EXPECT_EQ(BlockObjectOf<TVLMBlockConnection>(Variant(0)), nullptr);
  EXPECT_EQ(BlockObjectOf<TVLMBlockConnection>(Variant::Null()), nullptr);
  EXPECT_THROW(BlockObjectOf<TVLMBlockConnection>(Variant("abc")), EVariantError);
  // The number was saved earlier, since the object is gone now.
  connection.reset();
  EXPECT_EQ(BlockObjectOf<TVLMBlockConnection>(Variant(id)), nullptr);
  EXPECT_EQ(BlockObjectOf<TVLMBlockObject>(Variant(id)), nullptr);
}

}  // namespace
}  // namespace quaver
