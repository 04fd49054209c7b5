// The two schedules of the sample plan drawing identified through the column mapping dialog
// the program installs: the table command from its action, the box round the schedule, the
// right click, the dialog as the user sees it, and its OK or Cancel button pressed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cad/cad_mapping_logic.h"
#include "cad/cad_plan_schedule_fixture.h"
#include "cad/gui/cad_mapping_form.h"

#ifdef ZEB_PLANS_DIR
namespace mxt::test {
namespace {

using gui::TMappingForm;

// Acts on the mapping dialog once it is up, while the run waits in its modal loop.
void PlanScheduleWhenShown(std::function<void(TMappingForm&)> act, int tries = 300) {
  QTimer::singleShot(20, [act, tries] {
    if (auto* form = dynamic_cast<TMappingForm*>(QApplication::activeModalWidget())) {
      act(*form);
    } else if (tries > 0) {
      PlanScheduleWhenShown(act, tries - 1);
    } else {
      ADD_FAILURE() << "the mapping dialog did not show";
    }
  });
}

// Kept for looking at, in ZEB_SCREENSHOT_DIR when set.
void PlanScheduleShot(QWidget& widget, const char* name) {
  const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
  if (!folder) return;
  QApplication::processEvents();
  widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

class TCADPlanScheduleDialogTest : public TCADPlanScheduleTest {
 protected:
  void SetUp() override {
    TCADPlanScheduleTest::SetUp();
    if (HasFatalFailure()) return;
    gui::InstallTableMappingDialog();
  }
  // The grid's text at a column and row, as the dialog shows it.
  static std::string Cell(TMappingForm& form, int col, int row) {
    return form.Logic().QueryCellValue(col, row);
  }
};

// Cancel leaves the floor as it was; OK on the mapping the dialog opens with makes the door
// and window types in one step, and the column types in another.
TEST_F(TCADPlanScheduleDialogTest, BothSchedulesThroughTheInstalledDialog) {
  const std::string before = Digest();
  const std::size_t steps = Steps().size();
  const auto doorBox = ScheduleBox("门窗表", "柱表");

  PlanScheduleWhenShown(
      [](TMappingForm& form) { QTest::mouseClick(form.CancelButton(), Qt::LeftButton); });
  IdentifySchedule("TMXTIdentifyHoleTableAction", doorBox);
  EXPECT_TRUE(Digest() == before) << "a cancelled dialog creates nothing";
  EXPECT_EQ(Steps().size(), steps);
  EXPECT_TRUE(Prompts().empty());

  // The grid: the fixed row and column, the yellow mapping row, the title's row, the header
  // and the two rows with their kinds and the drawing's floor.
  std::vector<std::vector<std::string>> grid;
  std::string caption;
  PlanScheduleWhenShown([&](TMappingForm& form) {
    caption = form.windowTitle().toStdString();
    for (int row = 1; row <= 5; ++row) {
      std::vector<std::string> cells;
      for (int col = 1; col <= 6; ++col) cells.push_back(Cell(form, col, row));
      grid.push_back(cells);
    }
    PlanScheduleShot(form, "plan_door_schedule_mapping");
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  IdentifySchedule("TMXTIdentifyHoleTableAction", doorBox);
  EXPECT_EQ(caption, "识别门窗表 —选择对应列");
  const std::vector<std::vector<std::string>> shown = {
      {"名称", "宽度*高度", "", "", "类型", "对应楼层"},
      {"", "", "", "门窗表", "墙洞", "1"},
      {"编号", "洞口尺寸", "数量", "", "墙洞", "1"},
      {"C1515", "1500×1500", "2", "", "窗", "1"},
      {"M1021", "1000×2100", "3", "", "门", "1"}};
  EXPECT_EQ(grid, shown);
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_NE(Steps().front().find("识别门窗表"), std::string::npos);
  EXPECT_EQ(Geo(TypesOnFloor(4).at("M1021"), "OpeningWidth"), "1000");
  EXPECT_EQ(Geo(TypesOnFloor(5).at("C1515"), "OpeningHeight"), "1500");

  bool regionsShown = true;
  PlanScheduleWhenShown([&](TMappingForm& form) {
    regionsShown = form.RegionsShown();
    PlanScheduleShot(form, "plan_column_schedule_mapping");
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  IdentifySchedule("TMXTIdentifyColumnTableAction", ScheduleBox("柱表", ""));
  EXPECT_FALSE(regionsShown) << "the sample has one region";
  ASSERT_EQ(Steps().size(), steps + 2);
  EXPECT_NE(Steps().front().find("识别柱表"), std::string::npos);
  EXPECT_EQ(TypesOnFloor(kColumnTypeID).size(), SampleColumns().size());

  Log()->Undo();
  Log()->Undo();
  EXPECT_TRUE(Digest() == before) << "the two undo steps give the floor back";
}

}  // namespace
}  // namespace mxt::test
#endif
