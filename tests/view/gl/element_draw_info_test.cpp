/*
 * Loads the shipped dictionary model and checks that the draw info keeps one show flag per element
 * type, how the flags are hidden, toggled and set, and that ids out of range are ignored.
 */
#include "view/gl/element_draw_info.h"

#include <gtest/gtest.h>

#include "base/file_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"

namespace view {
namespace {

// Loads first and switches the model to Ready afterwards, before any table is read.
std::shared_ptr<zeb::IZEBModel> DrawInfoSysInfo() {
  const std::string file = base::GetExePath() + "data/SysInfo.ZEB";
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(file, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

TEST(ElementDrawInfo, FlagsFollowTheShippedDictionary) {
  auto sysInfo = DrawInfoSysInfo();
  TVPQSetElementDrawInfo info(sysInfo);
  ASSERT_EQ(info.Count(), sysInfo->FindTable("DB", "ElementTypeDict")->Count());
  // Ids up to 19 are used below and must exist.
  ASSERT_GT(info.Count(), 19);
  for (int id = 0; id < info.Count(); ++id) EXPECT_EQ(info.GetShow(id), 1) << id;

  info.HideAll();
  info.ToggleShow(19);
  for (int id = 0; id < info.Count(); ++id)
    EXPECT_EQ(info.IsLabelShown(id), id == 19) << "only slab labels: " << id;

  // Just 1 toggles to 0; the other values tried, even 2 and -1, become 1.
  struct TCase {
    std::int32_t Before, After;
  } toggles[] = {{2, 1}, {1, 0}, {0, 1}, {-1, 1}};
  for (const TCase& c : toggles) {
    info.SetShow(5, c.Before);
    info.ToggleShow(5);
    EXPECT_EQ(info.GetShow(5), c.After) << c.Before;
  }
  info.ShowAll();
  info.ShowType(3);
  EXPECT_EQ(info.GetShow(3), 1);
  // Ids beyond the dictionary have no flag.
  info.SetShow(info.Count(), 1);
  EXPECT_EQ(info.GetShow(info.Count()), 0);
  EXPECT_EQ(info.GetShow(-1), 0);
}

}  // namespace
}  // namespace view
