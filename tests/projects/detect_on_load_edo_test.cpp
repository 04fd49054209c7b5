#include <gtest/gtest.h>

#include "base/str_utils.h"
#include "model/core/takeoff_fixture.h"
#include "projects/detect_section.h"

namespace mxt::test {
namespace {

// Drawn elements of the takeoff fixture (rows 10 times the element id):
//   1 a parent, 2 and 3 its children (their elements name 1; their rows EDOPID 10)
//   4 a composite (row 50 names row 40 as its composite), 5 its member
//   6 a built element with a 1000 x 200 outline
// Floor 1 lies in region 1, whose name the fixture's element 1 gives ("E1").
// The rows 20, 30 and 40 failed to build, element 6 failed later, and a row 999 is named
// that does not exist.
class DetectOnLoadEdo : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = TakeoffModel();
    for (int id = 1; id <= 6; ++id)
      Rows.push_back(AddElement(*Model, id, 0, 1, "E" + std::to_string(id)));
    for (int child : {2, 3}) {
      Rows[child - 1].Element->SetValue("ElementPID", 1);
      Rows[child - 1].EDO->SetValue("EDOPID", 10);
    }
    Rows[4].EDO->SetValue("CompositeEDOPID", 40);
    Built = MakeEDO(Rows[5], nullptr, nullptr, std::make_unique<TTestShape>(1000, 3000));
  }

  TDetectOnLoadEdo Detected() {
    TDetectOnLoadEdo detect(Model, "创建图元阶段：错误图元列表", "B.MXT9", "LoadEdo");
    for (int id : {20, 30, 40, 999}) detect.CheckRecord(id, "");
    detect.CheckEDO(*Built, "shape");
    EXPECT_TRUE(detect.Detect());
    return detect;
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  std::vector<TElementRows> Rows;
  std::unique_ptr<TTestEDO> Built;
};

TEST_F(DetectOnLoadEdo, ChildrenAreToldToTheirParentAndEachFindingGetsItsRepair) {
  auto detect = Detected();
  struct TExpected {
    std::int32_t EDOID;
    std::uint8_t Category;
  };
  // The two children gave one finding for their parent, added last.
  const std::vector<TExpected> expected = {{40, 2}, {999, 4}, {60, 3}, {10, 4}};
  ASSERT_EQ(detect.Findings().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(detect.Findings()[i].EDOID, expected[i].EDOID);
    EXPECT_EQ(detect.Findings()[i].Category, expected[i].Category);
  }
  const auto& built = detect.Findings()[2];
  EXPECT_EQ(built.EDOName, "E6");
  EXPECT_EQ(built.ElementID, 6);
  EXPECT_EQ(built.Position, "(0,0)(1000,200)");
  EXPECT_EQ(built.Message, "shape");
  EXPECT_EQ(detect.Findings()[3].EDOName, "E1");
}

TEST_F(DetectOnLoadEdo, RepairDeletesWhatItMayAndTheReportSaysSo) {
  auto detect = Detected();
  EXPECT_TRUE(detect.Repair());
  auto draws = Model->FindTable("Business", "ElementDrawObj");
  // The composite waits for the others; the missing row is not repaired.
  EXPECT_NE(draws->ByID(40), nullptr);
  EXPECT_EQ(draws->ByID(60), nullptr);
  EXPECT_EQ(draws->ByID(10), nullptr);
  const auto lines = base::SplitString(detect.GetReport(), '\n');
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "报告名称:创建图元阶段：错误图元列表\r");
  EXPECT_EQ(lines[1], "LoadEdo\r");
  EXPECT_TRUE(lines[2].starts_with("日期:"));
  EXPECT_EQ(lines[3], "检测范围:B.MXT9\r");
  EXPECT_EQ(lines[5], "序号，图元ID, 图元类型，图元名称，区域楼层，修复方式，修复状态，图元位置\r");
  EXPECT_EQ(lines[6], "0:40 墙 E4 E1- 建议先修复其他错误图元 未修复 \r");
  EXPECT_EQ(lines[7], "1:999   - 删除数据 未修复 \r");
  EXPECT_EQ(lines[8], "2:60 墙 E6 E1- 删除图元 已修复 (0,0)(1000,200)\r");
  EXPECT_EQ(lines[9], "3:10 墙 E1 E1- 删除数据 已修复 \r");

  // The composite still waits: the other findings keep their repairs.
  EXPECT_FALSE(detect.Repair());
  EXPECT_NE(draws->ByID(40), nullptr);
}

}  // namespace
}  // namespace mxt::test
