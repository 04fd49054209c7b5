/*
 * Checks the caretaker as a store of saved views: NewMemento adds an empty one and returns a
 * reference to fill in, GetLast gives the newest or null when there is none, and Clear drops them
 * all.
 */
#include <gtest/gtest.h>

#include "compare/results/ui_state_memento.h"

namespace vpq::results {
namespace {

TEST(UIStateCaretaker, TwoLocateStepsAndOneReturnLeaveNothing) {
  TVPQUIStateCaretaker caretaker;
  EXPECT_EQ(caretaker.GetLast(), nullptr);
  auto& first = caretaker.NewMemento();
  EXPECT_TRUE(first.RowKeys.empty());
  EXPECT_TRUE(first.SamePosCodes.empty());
  // Different names in the two mementos show whether GetLast returns the newest or the oldest.
  first.EntTypeName = "墙";
  auto& second = caretaker.NewMemento();
  second.EntTypeName = "柱";
  second.RowKeys = {{"k1"}, {"k2"}};
  second.SamePosTypes.set(32);
  EXPECT_EQ(caretaker.GetCount(), 2);
  // Going back restores the view before the second step, then drops all.
  const auto* last = caretaker.GetLast();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->EntTypeName, "柱");
  EXPECT_TRUE(last->SamePosTypes.test(32));
  caretaker.Clear();
  EXPECT_EQ(caretaker.GetCount(), 0);
  EXPECT_EQ(caretaker.GetLast(), nullptr);
}

}  // namespace
}  // namespace vpq::results
