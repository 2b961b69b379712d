// A list's members found by handle and by identity while handles, order and
// membership change under its index.
#include <gtest/gtest.h>

#include "CASE/case_editor.h"
#include "CASE/case_table.h"

namespace quaver::test {
namespace {

TEST(MemberLookup, FindsTheFirstHolderFromTheHeadAsTheListChanges) {
  TCaseEditor editor;
  TBackdropCollection& objects = *editor.Document->Objects;
  const auto make = [&](const std::string& name) { return new TCaseTable(&objects, name, DocRect(0, 0, 10, 10)); };
  TCaseTable* a = make("A");
  TCaseTable* b = make("B");
  objects.AddLast(a);
  objects.AddLast(b);
  const int32_t handle = a->Handle, old = b->Handle;
  ASSERT_EQ(objects.FindMemberByHandle(old), b);
  // A handle set after the member joined.
  b->Handle = 9000;
  EXPECT_EQ(objects.FindMemberByHandle(9000), b);
  EXPECT_EQ(objects.FindMemberByHandle(old), nullptr);
  EXPECT_EQ(objects.FindItem(b), objects.Last());
  // Duplicates: the one nearest the head wins, wherever it was added.
  TCaseTable* c = make("C");
  c->Handle = handle;
  objects.AddLast(c);
  EXPECT_EQ(objects.FindMemberByHandle(handle), a);
  TCaseTable* d = make("D");
  d->Handle = handle;
  objects.AddFirst(d);
  EXPECT_EQ(objects.FindMemberByHandle(handle), d);
  // D A B C becomes C A B D.
  objects.SwapMembers(objects.First(), objects.Last());
  EXPECT_EQ(objects.FindMemberByHandle(handle), c);
  EXPECT_EQ(objects.FindItem(d), objects.Last());
  EXPECT_EQ(objects.FindItem(c), objects.First());
  objects.Remove(c, true);
  EXPECT_EQ(objects.FindMemberByHandle(handle), a);
  objects.Remove(a, true);
  EXPECT_EQ(objects.FindMemberByHandle(handle), d);
  EXPECT_EQ(objects.FindItem(b), objects.First());
  EXPECT_EQ(objects.Count(), 2);
}

}  // namespace
}  // namespace quaver::test
