#include <gtest/gtest.h>

#include "model/elements/generic_elements.h"
#include "model/param/element_section_builder.h"
#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

class TRecordingLog : public IMXTIncrementLog {
 public:
  void AddItem(const TMXTIncrementLogItem& item) override { Items.push_back(item); }
  std::vector<TMXTIncrementLogItem> Items;
};

TEST(EDOIncLog, EachNotifiedChangeBecomesAnItemWithTheBoxOfItsKind) {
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
  auto element = TMXTEDOIncLogHelper::MakeElementLogItem(7, 2, 1, 5);
  EXPECT_EQ(element->Kind, -1);
  EXPECT_EQ(element->RecordSize(), 16u);
  EXPECT_EQ(element->Value, 2);
}

}  // namespace
}  // namespace mxt::test
