/*
 * Exercises a list of messages that may carry an info object, through edits, sorting and
 * concurrent use. By default the list takes over the infos handed to it, while a list made with
 * false leaves them to their owner. The last test lets one thread append while another reads,
 * relying on the list to guard its own calls.
 */
#include "model/core/check_error_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/str_utils.h"

namespace mxt {
namespace {

// The caller gets a bare pointer and must hand it to a list that owns its infos, as nothing else
// here deletes it.
TEDOInfo* NewInfo(int floor, const std::string& name, int type, int element, int edo) {
  auto* info = new TEDOInfo;
  info->FloorID = floor;
  info->Name = name;
  info->ElementTypeID = type;
  info->ElementID = element;
  info->EDOID = edo;
  return info;
}

TEST(CheckEDOErrListTest, DeleteOutsideTheListChangesNothing) {
  TMXTCheckEDOErrList list;
  list.Add("a");
  list.AddObject("b", NewInfo(1, "KZ1", 25, 7, 70));
  // With two entries, -1 and 2 are the nearest indices outside the range 0 to 1.
  for (int index : {-1, 2}) list.Delete(index);
  ASSERT_EQ(list.Count(), 2);
  TEDOInfo info;
  ASSERT_TRUE(list.GetInfo(1, info));
  EXPECT_EQ(info.Name, "KZ1");
  EXPECT_EQ(info.EDOID, 70);
  EXPECT_FALSE(list.GetInfo(0, info));
  list.Delete(0);
  EXPECT_EQ(list.GetMessage(0), "b");
  EXPECT_EQ(list.GetText(), "b\r\n");
}

TEST(CheckEDOErrListTest, ListWithoutOwnershipLeavesInfosAlone) {
  TEDOInfo info;
  info.Name = "Q1";
  {
    TMXTCheckEDOErrList list(false);
    list.AddObject("x", &info);
    list.InsertObject(0, "y", &info);
    list.Clear();
    list.AddObject("z", &info);
  }  // a stack object deleted by the list would crash here
  EXPECT_EQ(info.Name, "Q1");
}

TEST(CheckEDOErrListTest, SortFindAndCustomOrder) {
  TMXTCheckEDOErrList list;
  for (const char* text : {"c", "A", "b", "B"}) list.Add(text);
  EXPECT_EQ(list.IndexOf("a"), 1);
  list.Sort();
  // Case is ignored, and the equal texts b and B keep the order in which they were added.
  EXPECT_EQ(list.GetMessages(), (std::vector<std::string>{"A", "b", "B", "c"}));
  int index = -1;
  EXPECT_TRUE(list.Find("C", index));
  EXPECT_EQ(index, 3);
  // On a miss the index tells where the text would go: bb belongs after B at 2 and before c, so 3,
  // the same number the hit on C gave.
  EXPECT_FALSE(list.Find("bb", index));
  EXPECT_EQ(index, 3);
  list.CustomSort([](const std::string& a, const TEDOInfo*, const std::string& b, const TEDOInfo*) {
    return base::CompareStr(b, a);
  });
  EXPECT_EQ(list.GetMessage(0), "c");
  list.Exchange(0, 3);
  // Index 9 is outside the four entries, so the swap does nothing, whereas Insert below takes 99
  // as the end.
  list.Exchange(0, 9);
  EXPECT_EQ(list.GetMessage(3), "c");
  list.Insert(99, "end");
  EXPECT_EQ(list.GetMessage(4), "end");
}

// The comparison's worker thread adds messages while the GUI thread reads the list.
TEST(CheckEDOErrListTest, WorkerAddsWhileAnotherThreadReads) {
  TMXTCheckEDOErrList list;
  constexpr int kCount = 20000;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i)
      list.AddObject("错误" + std::to_string(i), NewInfo(i % 5, "E", 0, i, i * 10));
    done = true;
  });
  int lastCount = 0;
  bool ordered = true;
  // Entries are only appended, so a count once read stays valid for the calls after it, and a copy
  // taken later may be longer but not shorter.
  while (!done || lastCount < kCount) {
    const int count = list.Count();
    ordered = ordered && count >= lastCount;
    lastCount = count;
    if (count > 0) {
      ordered = ordered && list.GetMessage(count - 1) == "错误" + std::to_string(count - 1);
      TEDOInfo info;
      ordered = ordered && list.GetInfo(count - 1, info) && info.ElementID == count - 1;
    }
    const auto texts = list.GetMessages();
    ordered = ordered && static_cast<int>(texts.size()) >= count;
  }
  worker.join();
  EXPECT_TRUE(ordered);
  ASSERT_EQ(list.Count(), kCount);
  const auto texts = list.GetMessages();
  for (int i = 0; i < kCount; i += 997) EXPECT_EQ(texts[i], "错误" + std::to_string(i));
}

}  // namespace
}  // namespace mxt
