#include <gtest/gtest.h>

#include <algorithm>

#include "base/file_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/services_fixture.h"

namespace mxt::test {
namespace {

// A room definition brings its floor finish, ceiling, wall face finishes, dados, skirtings,
// column finishes and backfill: the shipped dictionary names one attachment table for each.
TEST(RoomAttachments, ShippedDictionaryListsTheRoomFinishes) {
  const std::string sysInfo = base::GetExePath() + "data/SysInfo.ZEB";
  if (!base::FileExists(sysInfo)) GTEST_SKIP() << "no shipped models beside the tests";
  auto model = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load(sysInfo, *model);
  model->SetState(zeb::TZEBState::Ready);
  auto dict = model->FindTable("AttachedElementTypeDict");
  if (!dict) dict = model->FindTable("Business", "AttachedElementTypeDict");
  ASSERT_NE(dict, nullptr);
  TMXTAttachedEDOManager attached(dict);
  TMXTElementTypeSet all;
  all.Include(255);
  std::vector<std::string> names;
  attached.GetAttachedTableNames(32, all, names);
  EXPECT_EQ(names.size(), 7u);
  for (const auto& name : names) EXPECT_NE(name.find("_Attached"), std::string::npos) << name;
  // Only rooms: a wall has none.
  names.clear();
  attached.GetAttachedTableNames(0, all, names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace mxt::test
