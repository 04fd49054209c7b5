/*
 * Checks how the increment log helper turns a change notified for a drawing object into a log
 * item. A recording log catches the items, and Notify is called once for each change kind from 0
 * to 2. The box stored in an item depends on the kind, so the test sets a previous box that
 * differs from the current one.
 */
#include <gtest/gtest.h>

#include "model/elements/generic_elements.h"
#include "model/param/element_section_builder.h"
#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

// Keeps a copy of each item in order of arrival. The other calls answer with nothing, as the
// helper needs only a place to add to.
class TRecordingLog : public IMXTIncrementLog {
 public:
  void AddItem(const TMXTIncrementLogItem& item) override { Items.push_back(item); }
  void Open(const std::string&) override {}
  void Close() override {}
  std::unique_ptr<TMXTIncrementLogItem> GetItem(std::int32_t) override { return nullptr; }
  bool TryGetItem(std::int32_t, std::unique_ptr<TMXTIncrementLogItem>&) override { return false; }
  bool RefreshItem(std::unique_ptr<TMXTIncrementLogItem>&) override { return false; }
  void Add(const TMXTIncrementLogItem& item) override { AddItem(item); }
  void Remove(std::int32_t) override {}
  void Clear() override { Items.clear(); }
  std::int32_t GetCount() override { return static_cast<std::int32_t>(Items.size()); }
  std::unique_ptr<TMXTIncrementLogItem> GetItemByIndex(std::int32_t) override { return nullptr; }
  std::unique_ptr<TMXTIncrementLogContainer> GetAll() override { return nullptr; }
  bool Contains(std::int32_t) override { return false; }
  std::vector<TMXTIncrementLogItem> Items;
};

TEST(EDOIncLog, EachNotifiedChangeBecomesAnItemWithTheBoxOfItsKind) {
  // Registering twice must leave one hook, or each change would be logged twice.
  TMXTEDOIncLogHelper::RegisterDefaultHook();
  TMXTEDOIncLogHelper::RegisterDefaultHook();
  EXPECT_EQ(TMXTEDOIncLogHelper::HookCount(), 1);

  auto model = SectionModel();
  auto rows = AddSectionElement(*model, 7, 19, "B1", {});
  TMXTPlainModelEdo slab;
  slab.Create(nullptr, std::make_unique<TTestShape>(1000, 3000), PropValuesOf(rows));
  slab.SetPrevBox({-1, -2, -3, 1, 2, 3});
  auto log = std::make_shared<TRecordingLog>();
  int context = 0;
  TMXTEDOIncLogHelper helper(log, &context);
  for (std::uint8_t kind : {0, 1, 2}) helper.Notify(slab, nullptr, kind);

  ASSERT_EQ(log->Items.size(), 3u);
  // Kind 0 has an empty box, kind 1 the previous box set above, and kind 2 the box of the present
  // shape.
  const std::array<std::array<double, 6>, 3> extents = {
      std::array<double, 6>{}, {-1, -2, -3, 1, 2, 3}, {0, 0, 0, 1000, 200, 3000}};
  for (int kind = 0; kind < 3; ++kind) {
    const auto& item = log->Items[static_cast<std::size_t>(kind)];
    EXPECT_EQ(item.Id, 70);
    EXPECT_EQ(item.Kind, 19);
    EXPECT_EQ(item.ChangeFlags, 12);
    EXPECT_EQ(item.Value, 1);
    EXPECT_EQ(item.Operation, kind);
    EXPECT_EQ(item.Extent, extents[static_cast<std::size_t>(kind)]);
  }
  // An item for an element instead of a drawing object has no kind of its own, shown by -1, and
  // its second argument becomes the value.
  auto element = TMXTEDOIncLogHelper::MakeElementLogItem(7, 2, 1, 5);
  EXPECT_EQ(element->Kind, -1);
  EXPECT_EQ(element->RecordSize(), 16u);
  EXPECT_EQ(element->Value, 2);
}

}  // namespace
}  // namespace mxt::test
