#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/format.h"
#include "cad/cad_plan_schedule_fixture.h"

#ifdef ZEB_PLANS_DIR
namespace mxt::test {
namespace {

// The door-window schedule: its doors and windows come back on the floor with the sizes the
// sample gave them, in one undo step whose undo gives the floor back.
TEST_F(TCADPlanScheduleTest, TheDoorWindowScheduleMakesItsTypesInOneUndoStep) {
  ASSERT_TRUE(TypesOnFloor(4).count("M1021") == 0 && TypesOnFloor(5).count("C1515") == 0);
  const std::string before = Digest();
  const std::size_t steps = Steps().size();
  Dialogs->ClearRecords();
  IdentifySchedule("TMXTIdentifyHoleTableAction", ScheduleBox("门窗表", "柱表"));
  EXPECT_GT(Selected, 0) << "the box selected nothing";
  // The grid as read: the mapping row, the title on a row and in a column of its own, the
  // header and the schedule's rows with the kind their codes give.
  ASSERT_GE(Shown.size(), 5u);
  EXPECT_EQ(Shown[0], (std::vector<std::string>{"名称", "宽度*高度", "", ""}));
  EXPECT_EQ(Shown[1], (std::vector<std::string>{"", "", "", "门窗表", "墙洞"}));
  EXPECT_EQ(Shown[2], (std::vector<std::string>{"编号", "洞口尺寸", "数量", "", "墙洞"}));
  EXPECT_EQ(Shown[3], (std::vector<std::string>{"C1515", "1500×1500", "2", "", "窗"}));
  EXPECT_EQ(Shown[4], (std::vector<std::string>{"M1021", "1000×2100", "3", "", "门"}));
  EXPECT_EQ(Prompts(), std::vector<std::string>{"表格识别完毕，识别到的构件数量：   \n\r门构件 —— "
                                                "1\n\r窗构件 —— 1"});
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_NE(Steps().front().find("识别门窗表"), std::string::npos);

  std::map<std::string, std::pair<std::string, std::string>> sizes;
  for (const auto& e : Sample.Elements)
    if (e.FloorID == kPlanFloor && (e.TypeID == samplegen::kDoor || e.TypeID == samplegen::kWindow))
      sizes[e.Name] = {e.Geo.at("OpeningWidth"), e.Geo.at("OpeningHeight")};
  ASSERT_FALSE(sizes.empty());
  for (const auto& [name, size] : sizes) {
    SCOPED_TRACE(name);
    const auto types = TypesOnFloor(name[0] == 'M' ? 4 : 5);
    ASSERT_EQ(types.count(name), 1u);
    EXPECT_EQ(Geo(types.at(name), "OpeningWidth"), size.first);
    EXPECT_EQ(Geo(types.at(name), "OpeningHeight"), size.second);
  }

  Log()->Undo();
  EXPECT_TRUE(Digest() == before) << "undo restores the floor";
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

// The column schedule: one column type per listed column on the storey its range spans,
// following the storey at both ends, in one undo step whose undo gives the floor back.
TEST_F(TCADPlanScheduleTest, TheColumnScheduleMakesItsTypesInOneUndoStep) {
  const auto columns = SampleColumns();
  ASSERT_FALSE(columns.empty());
  const std::string before = Digest();
  const std::size_t steps = Steps().size();
  Dialogs->ClearRecords();
  IdentifySchedule("TMXTIdentifyColumnTableAction", ScheduleBox("柱表", ""));
  EXPECT_GT(Selected, 0) << "the box selected nothing";
  ASSERT_EQ(Shown.size(), columns.size() + 3);
  EXPECT_EQ(Shown[0], (std::vector<std::string>{"柱号", "b*h(圆柱直径D)(mm)", "标高(m)", ""}));
  EXPECT_EQ(Shown[3], (std::vector<std::string>{"KZ1-0-0", "500×500", "0.000~3.600", ""}));
  EXPECT_EQ(Prompts(), std::vector<std::string>{base::Format("表格识别完毕，一共识别%d个柱构件",
                                                             {static_cast<int>(columns.size())})});
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_NE(Steps().front().find("识别柱表"), std::string::npos);

  const auto types = TypesOnFloor(kColumnTypeID);
  for (const auto* column : columns) {
    SCOPED_TRACE(column->Name);
    ASSERT_EQ(types.count(column->Name), 1u);
    const auto& type = types.at(column->Name);
    EXPECT_EQ(Geo(type, "SectionWidth"), column->Geo.at("SectionWidth"));
    EXPECT_EQ(Geo(type, "SectionHeight"), column->Geo.at("SectionWidth"));
    EXPECT_EQ(Geo(type, "BottomElev"), "层底标高");
    EXPECT_EQ(Geo(type, "TopElev"), "层顶标高");
  }

  Log()->Undo();
  EXPECT_TRUE(Digest() == before) << "undo restores the floor";
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

}  // namespace
}  // namespace mxt::test
#endif
