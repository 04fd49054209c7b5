// The floor-settings module on hand-made takeoff models: regions, floor pairing and painting,
// the grade tab's floor pairing and grade painting, reload with kept selections, scroll links;
// and on the generated sample: floors paired by code, the planted grade difference painted.

#include "ui/results/gui/floor_compare_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "compare/ext_command_log.h"
#include "compare/vpq_project_intf.h"
#include "framework/gui/gui_test_util.h"
#include "report/workbook.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/floor_fixture.h"
#include "ui/results/gui/sample_project_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using test::TFloorRow;

// The painted cells of a floor grid as "code:column".
Strings PaintedFloors(TVPQFloorCompareResultFrm& frame, bool sideA) {
  Strings out;
  for (int row = 1; row < frame.FloorGrid(sideA)->RowCount(); ++row)
    for (int col = 1; col <= kFloorFieldCount; ++col) {
      grids::TCellAttrInfo info;
      frame.FloorCellAttribute(sideA, col, row, grids::ca::kAll, info);
      if (info.BackColor == kFloorDifferColor)
        out.push_back(frame.FloorCellValue(sideA, 1, row) + ":" + std::to_string(col));
    }
  return out;
}

// The painted cells of a grade grid as "row:column".
Strings PaintedGrades(TVPQFloorCompareResultFrm& frame, bool sideA) {
  Strings out;
  for (int row = 1; row < frame.GradeGrid(sideA)->RowCount(); ++row)
    for (int col = 1; col <= 6; ++col) {
      grids::TCellAttrInfo info;
      frame.GradeCellAttribute(sideA, col, row, grids::ca::kAll, info);
      if (info.BackColor == kFloorDifferColor)
        out.push_back(std::to_string(row) + ":" + std::to_string(col));
    }
  return out;
}

class FloorModule : public ::testing::Test {
 protected:
  void SetUp() override {
    orva::test::App();
    base::SetDialogService(Dialogs);
    for (const char* code : kFloorFieldCodes) Conditions[code] = true;
    Conditions[kConcreteSettingCode] = true;
  }
  void TearDown() override {
    Frame.reset();
    delete Owner;
    base::SetDialogService(nullptr);
  }

  // Side A: floors 3, 2, 1, -1, 0; side B: 3, 2, 1, 0 with another height on 2; grades on
  // floors 1 and 0 of both sides, one concrete grade differing on floor 1.
  void Standard() {
    for (auto* side : {&A, &B}) side->AddRegion("区域1");
    FloorIds["A0"] = A.AddFloor({"0", "基础层", 2});
    FloorIds["A-1"] = A.AddFloor({"-1", "-1层"});
    FloorIds["A1"] = A.AddFloor({"1", "首层", 3, true});
    A.AddFloor({"2", "第2层"});
    A.AddFloor({"3", "第3层"});
    FloorIds["B0"] = B.AddFloor({"0", "基础层", 2});
    FloorIds["B1"] = B.AddFloor({"1", "首层", 3, true});
    B.AddFloor({"2", "第2层", 3.3});
    B.AddFloor({"3", "第3层"});
    A.AddGrade(FloorIds["A1"], "墙", "C30", "现浇", "M5", "混合", "外墙");
    A.AddGrade(FloorIds["A1"], "柱", "C35", "现浇");
    B.AddGrade(FloorIds["B1"], "墙", "c30", "现浇", "M5", "混合", "内墙");
    B.AddGrade(FloorIds["B1"], "柱", "C40", "现浇");
    B.AddGrade(FloorIds["B1"], "梁", "C30");
    A.AddGrade(FloorIds["A0"], "基础", "C25");
    B.AddGrade(FloorIds["B0"], "基础", "C25");
  }

  void Open() {
    Owner = new QWidget;
    Owner->resize(1100, 700);
    TVPQFloorSources sources;
    sources.Model = [this](bool sideA) { return sideA ? A.Model : B.Model; };
    sources.NeedCompare = [this](std::string_view code) {
      auto found = Conditions.find(std::string(code));
      if (found == Conditions.end()) throw base::Exception("没有对应的对比项，检查输入参数。");
      return found->second;
    };
    Frame = std::make_shared<TVPQFloorCompareResultFrm>(Owner, sources);
    Frame->GetControl()->resize(1100, 700);
    Frame->Activate();
  }

  // Column texts of the floor grid, top to bottom.
  Strings FloorColumn(bool sideA, int col) {
    Strings texts;
    for (int row = 1; row < Frame->FloorGrid(sideA)->RowCount(); ++row)
      texts.push_back(Frame->FloorCellValue(sideA, col, row));
    return texts;
  }
  // The painted cells of a floor grid as "code:column".
  Strings PaintedFloors(bool sideA) { return vpq::PaintedFloors(*Frame, sideA); }
  Strings PaintedGrades(bool sideA) { return vpq::PaintedGrades(*Frame, sideA); }
  void ChooseFloorA(const std::string& text) {
    QComboBox* box = Frame->FloorChooseBox(true);
    box->setCurrentIndex(box->findText(QString::fromStdString(text)));
  }
  void Shoot(const char* name) {
    if (const char* dir = std::getenv("RESULTS_SCREENSHOTS")) {
      Owner->show();
      QApplication::processEvents();
      Owner->grab().save(QString::fromUtf8(dir) + "/" + name);
    }
  }

  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  test::TFloorModel A, B;
  std::map<std::string, std::int32_t> FloorIds;
  std::map<std::string, bool> Conditions;
  QWidget* Owner = nullptr;
  std::shared_ptr<TVPQFloorCompareResultFrm> Frame;
};

TEST_F(FloorModule, PairsFloorsByCodeAndPaintsWhatDiffers) {
  Standard();
  Open();
  EXPECT_EQ(Frame->Pages()->tabText(0).toStdString(), kFloorTabCaption);
  EXPECT_EQ(Frame->Pages()->tabText(1).toStdString(), kGradeTabCaption);
  EXPECT_EQ(Frame->FloorCellValue(true, 3, 0), "层高(m)");
  EXPECT_EQ(FloorColumn(true, 1), (Strings{"3", "2", "1", "-1", "0"}));
  EXPECT_EQ(FloorColumn(true, 0), (Strings{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(FloorColumn(false, 1), (Strings{"3", "2", "1", "0"}));
  EXPECT_EQ(FloorColumn(true, 4), (Strings{"F", "F", "T", "F", "F"}));
  EXPECT_EQ(PaintedFloors(true), (Strings{"2:3", "-1:1"}));
  EXPECT_EQ(PaintedFloors(false), (Strings{"2:3"}));
  grids::TCellAttrInfo check;
  Frame->FloorCellAttribute(true, 4, 1, 0, check);
  EXPECT_EQ(check.CellKind, grids::kCellCheckBox);
  // One region on each side: no region choice is shown.
  for (bool sideA : {true, false}) {
    EXPECT_TRUE(Frame->RegionPanel(sideA)->isHidden());
    EXPECT_TRUE(Frame->RegionChooseBox(sideA)->isHidden());
  }
  EXPECT_TRUE(Frame->ExportButton()->isEnabled());
  Shoot("floor_module_floors.png");

  // A field the user does not compare is not painted; nor is a field without a condition
  // row, which is told once.
  Conditions["Height"] = false;
  Conditions.erase("Code");
  EXPECT_TRUE(PaintedFloors(true).empty());
  EXPECT_TRUE(PaintedFloors(true).empty());
  QApplication::processEvents();
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("Code"), std::string::npos);
}

TEST_F(FloorModule, GradeTabPairsTheChosenFloorAndPaintsDifferingGrades) {
  Standard();
  Open();
  Frame->Pages()->setCurrentIndex(1);
  // Both boxes list the floors top down and start at the lowest.
  EXPECT_EQ(Frame->FloorChooseBox(true)->count(), 5);
  EXPECT_EQ(Frame->FloorChooseBox(true)->currentText().toStdString(), "基础层");
  EXPECT_EQ(Frame->FloorChooseBox(false)->currentText().toStdString(), "基础层");
  EXPECT_EQ(Frame->GradeCellValue(true, 1, 1), "基础");
  EXPECT_TRUE(PaintedGrades(true).empty());

  ChooseFloorA("首层");
  EXPECT_EQ(Frame->FloorChooseBox(false)->currentText().toStdString(), "首层");
  EXPECT_FALSE(Frame->ConcreteInfoPanel(false)->isHidden());
  EXPECT_EQ(Frame->GradeCellValue(false, 6, 1), "内墙");
  // "c30" and "C30" agree; the remark and the type are never compared; the third row is B's
  // alone.
  EXPECT_EQ(PaintedGrades(true), (Strings{"2:2"}));
  EXPECT_EQ(PaintedGrades(false), (Strings{"2:2"}));
  Shoot("floor_module_grades.png");
  Conditions[kConcreteSettingCode] = false;
  EXPECT_TRUE(PaintedGrades(true).empty());
  Conditions[kConcreteSettingCode] = true;

  // A floor B lacks hides B's grades and clears B's choice.
  ChooseFloorA("-1层");
  EXPECT_TRUE(Frame->ConcreteInfoPanel(false)->isHidden());
  EXPECT_EQ(Frame->FloorChooseBox(false)->currentIndex(), -1);
  EXPECT_TRUE(PaintedGrades(true).empty());
  // Choosing B's floor itself shows B's grades again.
  Frame->FloorChooseBox(false)->setCurrentIndex(0);
  EXPECT_FALSE(Frame->ConcreteInfoPanel(false)->isHidden());
}

// The export: both floor grids on "楼层信息", then one sheet per floor of side A (a floor B
// lacks beside an empty grid and marked "(审核)"), one per floor only B has ("(送审)"); the
// shown tab and B's grade panel come back.
TEST_F(FloorModule, ExportWritesTheFloorSheetAndOneSheetPerFloor) {
  Standard();
  B.AddFloor({"4", "第4层"});
  Open();
  Frame->Pages()->setCurrentIndex(0);
  const std::string file = base::GetTempFile(base::GetTempPath(), "floors") + ".xlsx";
  std::string suggested;
  Frame->ChooseFile = [&](const std::string& name) {
    suggested = name;
    return std::string();
  };
  EXPECT_FALSE(Frame->ExportFloorSetting());
  EXPECT_EQ(suggested, "楼层信息.xlsx");
  Frame->ChooseFile = [&](const std::string&) { return file; };
  Frame->ExportButton()->click();
  report::TXlsWorkbook book;
  book.ReadFromFile(file);
  Strings sheets;
  for (int i = 0; i < book.SheetCount(); ++i) sheets.push_back(book.Sheet(i).Name());
  EXPECT_EQ(sheets,
            (Strings{"楼层信息", "第3层", "第2层", "首层", "-1层(审核)", "基础层", "第4层(送审)"}));
  bool titled = false;
  book.Sheet(3).ForEachCell([&](std::int32_t, std::int32_t, const report::TXlsCell& cell) {
    titled = titled || cell.Text == "楼层砼标号设置(首层)";
  });
  EXPECT_TRUE(titled);
  EXPECT_EQ(Frame->Pages()->currentIndex(), 0);
  EXPECT_FALSE(Frame->ConcreteInfoPanel(true)->isHidden());
  std::filesystem::remove(file);
}

TEST_F(FloorModule, SeveralRegionsShowTheirChoiceAndLeaveBsFloorAlone) {
  for (auto* side : {&A, &B}) {
    side->AddRegion("主楼");
    side->AddRegion("裙楼");
  }
  A.AddFloor({"0", "基础层"});
  A.AddFloor({"1", "主楼首层"});
  A.AddFloor({"0", "基础层", 3, false, 0, 1, 120, 100, "", 2});
  A.AddFloor({"1", "裙楼首层", 4.5, false, 0, 1, 120, 100, "", 2});
  B.AddFloor({"0", "基础层"});
  B.AddFloor({"1", "主楼首层"});
  B.AddFloor({"0", "基础层", 3, false, 0, 1, 120, 100, "", 2});
  B.AddFloor({"1", "裙楼首层", 3, false, 0, 1, 120, 100, "", 2});
  Open();
  for (bool sideA : {true, false}) {
    EXPECT_FALSE(Frame->RegionPanel(sideA)->isHidden());
    EXPECT_EQ(Frame->RegionBox(sideA)->count(), 2);
  }
  EXPECT_TRUE(PaintedFloors(true).empty());
  Frame->RegionBox(true)->setCurrentIndex(1);
  EXPECT_EQ(FloorColumn(true, 2), (Strings{"裙楼首层", "基础层"}));
  // Floors pair by code whatever the region: A's second region against B's first.
  EXPECT_EQ(PaintedFloors(true), (Strings{"1:2", "1:3"}));
  Frame->RegionBox(false)->setCurrentIndex(1);
  EXPECT_EQ(PaintedFloors(true), (Strings{"1:3"}));

  // Reload with the second regions chosen: they stay chosen and are compared again.
  Frame->HandleMessage(kNoticeBeforeReload, 0, 0);
  A.Table("Floor")->Item(3)->SetAsFloat("Height", 3);
  Frame->HandleMessage(kNoticeFloorsChecked, 0, 0);
  EXPECT_EQ(Frame->RegionBox(true)->currentIndex(), 1);
  EXPECT_EQ(Frame->RegionBox(false)->currentIndex(), 1);
  EXPECT_TRUE(PaintedFloors(true).empty());

  // On the grade tab, choosing A's floor leaves B's floor as it is.
  const int before = Frame->FloorChooseBox(false)->currentIndex();
  Frame->FloorChooseBox(true)->setCurrentIndex(0);
  EXPECT_EQ(Frame->FloorChooseBox(false)->currentIndex(), before);
  Shoot("floor_module_regions.png");
}

TEST_F(FloorModule, ReloadKeepsTheChosenFloorsOrFallsBack) {
  Standard();
  Open();
  ChooseFloorA("首层");
  Frame->HandleMessage(kNoticeBeforeReload, 0, 0);
  EXPECT_GT(Frame->FloorGrid(true)->UpdateCount(), 0);
  Frame->HandleMessage(kNoticeFloorsChecked, 0, 0);
  EXPECT_EQ(Frame->FloorGrid(true)->UpdateCount(), 0);
  EXPECT_EQ(Frame->FloorChooseBox(true)->currentText().toStdString(), "首层");
  EXPECT_EQ(Frame->FloorChooseBox(false)->currentText().toStdString(), "首层");
  EXPECT_EQ(PaintedGrades(true), (Strings{"2:2"}));

  // A floor code that went: the box keeps its lowest floor.
  A.Table("Floor")->ByID(FloorIds["A1"])->SetAsString("Code", "7");
  Frame->HandleMessage(kNoticeBeforeReload, 0, 0);
  Frame->HandleMessage(kNoticeFloorsChecked, 0, 0);
  EXPECT_EQ(Frame->FloorChooseBox(true)->currentText().toStdString(), "基础层");
  // A floor message alone (no reload begun) leaves no grid suspended.
  Frame->HandleMessage(kNoticeFloorsChecked, 0, 0);
  EXPECT_EQ(Frame->GradeGrid(false)->UpdateCount(), 0);
}

TEST_F(FloorModule, BadFloorCodesShowUnpairedAndAreToldOnce) {
  for (auto* side : {&A, &B}) side->AddRegion("区域1");
  A.AddFloor({"0", "基础层"});
  A.AddFloor({"B1", "夹层"});
  B.AddFloor({"0", "基础层"});
  B.AddFloor({"1", "首层"});
  Open();
  EXPECT_EQ(FloorColumn(true, 1), (Strings{"B1", "0"}));
  EXPECT_EQ(PaintedFloors(true), (Strings{"B1:1"}));
  EXPECT_EQ(PaintedFloors(false), (Strings{"1:1"}));
  Frame->CompareFloors();
  Frame->HandleMessage(kNoticeFloorsChecked, 0, 0);
  QApplication::processEvents();
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("B1"), std::string::npos);
}

TEST_F(FloorModule, ASideWithoutRegionsShowsNothingAndDoesNotFail) {
  B.AddRegion("区域1");
  A.AddFloor({"1", "首层"});
  B.AddFloor({"1", "首层"});
  Open();
  EXPECT_EQ(Frame->FloorGrid(true)->RowCount(), 1);
  EXPECT_EQ(Frame->RegionBox(true)->count(), 0);
  EXPECT_EQ(Frame->FloorChooseBox(true)->count(), 0);
  EXPECT_EQ(PaintedFloors(false), Strings{"1:1"});
  Frame->FloorChooseBox(false)->setCurrentIndex(0);
  EXPECT_TRUE(PaintedGrades(false).empty());
}

TEST_F(FloorModule, ScrollLinksFollowTheMenu) {
  for (auto* side : {&A, &B}) side->AddRegion("区域1");
  for (int i = 0; i < 60; ++i) {
    A.AddFloor({std::to_string(i), "F" + std::to_string(i)});
    B.AddFloor({std::to_string(i), "F" + std::to_string(i)});
  }
  Open();
  Owner->show();
  QApplication::processEvents();
  EXPECT_TRUE(Frame->FloorSyncOn());
  EXPECT_TRUE(Frame->GradeSyncOn());
  QScrollBar* barA = Frame->FloorGrid(true)->verticalScrollBar();
  QScrollBar* barB = Frame->FloorGrid(false)->verticalScrollBar();
  ASSERT_GT(barA->maximum(), 0);
  barA->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_GT(barB->value(), 0);
  EXPECT_EQ(barB->value(), barA->value());
  Frame->CancelSyncAction()->trigger();
  EXPECT_FALSE(Frame->FloorSyncOn());
  EXPECT_FALSE(Frame->GradeSyncOn());
  barB->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_GT(barA->value(), 0);
  // From the menu only the shown tab is linked again.
  Frame->SetSyncAction()->trigger();
  EXPECT_TRUE(Frame->FloorSyncOn());
  EXPECT_FALSE(Frame->GradeSyncOn());
  const int atA = barA->value();
  barB->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(barA->value(), atA + barA->singleStep());
  // The wheel over B's grid scrolls both.
  QWidget* viewport = Frame->FloorGrid(false)->viewport();
  const QPointF at(20, 20);
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  const int wheelFrom = barB->value();
  QApplication::sendEvent(viewport, &wheel);
  EXPECT_GT(barB->value(), wheelFrom);
  EXPECT_EQ(barA->value(), barB->value());
}

class FloorModuleOnSample : public test::SampleProject {
 protected:
  void TearDown() override {
    Frame.reset();
    SampleProject::TearDown();
  }
  // The user's floor conditions: every field compared.
  void CompareEverything() {
    auto table = Project->GetModel()->FindTable("Business", "FloorCompareCondition");
    ASSERT_NE(table, nullptr);
    table->DeleteAll();
    for (const char* code : kFloorFieldCodes) zeb::test::Add(*table, {{"Code", code}});
    zeb::test::Add(*table, {{"Code", kConcreteSettingCode}});
  }
  void Open() {
    Owner->resize(1100, 600);
    TORVAFloorCompareResultModuleFactory factory;
    Frame = std::dynamic_pointer_cast<TVPQFloorCompareResultFrm>(
        factory.CreateModule(Owner, Project, nullptr));
    ASSERT_TRUE(Frame);
    Frame->GetControl()->resize(1100, 600);
    Frame->Activate();
  }
  Strings Painted(bool sideA) { return PaintedFloors(*Frame, sideA); }

  std::shared_ptr<TVPQFloorCompareResultFrm> Frame;
};

TEST_F(FloorModuleOnSample, PairsTheSidesFloorsAndPaintsAReloadedDifference) {
  CompareEverything();
  Open();
  EXPECT_EQ(Frame->GetLayoutID(), kResultLayoutID);
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA);
    ASSERT_EQ(Frame->FloorGrid(sideA)->RowCount(), 3);
    EXPECT_EQ(Frame->FloorCellValue(sideA, 1, 1), "2");
    EXPECT_EQ(Frame->FloorCellValue(sideA, 2, 2), "首层");
    EXPECT_EQ(Frame->FloorCellValue(sideA, 4, 2), "T");
    for (int i = 0; i < Frame->Floors(sideA).Count(); ++i)
      EXPECT_TRUE(Frame->Floors(sideA).Item(i).Matches[0]);
    EXPECT_TRUE(Painted(sideA).empty());
    // One region: no region choice; the grade tab lists both floors and starts at the lowest.
    EXPECT_TRUE(Frame->RegionPanel(sideA)->isHidden());
    EXPECT_EQ(Frame->FloorChooseBox(sideA)->count(), 2);
    EXPECT_EQ(Frame->FloorChooseBox(sideA)->currentText().toStdString(), "首层");
  }
  Frame->FloorChooseBox(true)->setCurrentIndex(0);
  EXPECT_EQ(Frame->FloorChooseBox(false)->currentText().toStdString(), "第2层");

  // The submitted side's model changes its second floor's height; after the reload the
  // difference shows on both sides and the chosen floors stay.
  Frame->HandleMessage(kNoticeBeforeReload, 0, 0);
  auto floors = Project->GetProjectB()->GetModel()->FindTable("Business", "Floor");
  {
    TVPQSideEditScope edit(Project->GetProjectB()->GetModel());  // read-only but for edits
    floors->Locate("Code", base::Variant(std::string("2")))->SetAsFloat("Height", 3.3);
  }
  Frame->HandleMessage(kNoticeFloorsChecked, 0, 0);
  EXPECT_EQ(Painted(true), (Strings{"2:3"}));
  EXPECT_EQ(Painted(false), (Strings{"2:3"}));
  EXPECT_EQ(Frame->FloorChooseBox(true)->currentText().toStdString(), "第2层");
  EXPECT_EQ(Frame->FloorChooseBox(false)->currentText().toStdString(), "第2层");
  EXPECT_TRUE(Box.Dialogs().Texts().empty());
  Shoot(*Owner, "floor_module_sample.png");
}

// The sample's planted grade difference (planted.txt: kind, floor id, grade type, field, A, B,
// reason)
// is painted on both sides of the paired floor, and on no other floor.
TEST_F(FloorModuleOnSample, PaintsThePlantedGradeDifferenceOnBothSides) {
  Strings planted;
  {
    std::ifstream list(mxt::test::SampleOutput().ContainerFile("A").parent_path() / "planted.txt");
    for (std::string line; std::getline(list, line);)
      if (line.starts_with("grade\t"))
        for (std::istringstream cells(line); std::getline(cells, line, '\t');)
          planted.push_back(line);
  }
  ASSERT_EQ(planted.size(), 7u);
  const std::string floor = Project->GetProjectA()
                                ->GetModel()
                                ->FindTable("Business", "Floor")
                                ->ByID(std::stoi(planted[1]))
                                ->GetAsString("Description");
  CompareEverything();
  Open();
  Frame->Pages()->setCurrentIndex(1);
  for (int i = 0; i < Frame->FloorChooseBox(true)->count(); ++i) {
    Frame->FloorChooseBox(true)->setCurrentIndex(i);
    const std::string chosen = Frame->FloorChooseBox(true)->currentText().toStdString();
    SCOPED_TRACE(chosen);
    // Every floor pairs with B's floor of its code and shows all its grade types.
    EXPECT_EQ(Frame->FloorChooseBox(false)->currentText().toStdString(), chosen);
    EXPECT_FALSE(Frame->ConcreteInfoPanel(false)->isHidden());
    EXPECT_GT(Frame->GradeGrid(true)->RowCount(), 10);
    EXPECT_EQ(Frame->GradeGrid(false)->RowCount(), Frame->GradeGrid(true)->RowCount());
    if (chosen != floor) {
      EXPECT_TRUE(PaintedGrades(*Frame, true).empty());
      EXPECT_TRUE(PaintedGrades(*Frame, false).empty());
      continue;
    }
    int row = 1;
    while (row < Frame->GradeGrid(true)->RowCount() &&
           Frame->GradeCellValue(true, 1, row) != planted[2])
      ++row;
    ASSERT_LT(row, Frame->GradeGrid(true)->RowCount());
    const Strings cell{std::to_string(row) + ":2"};
    EXPECT_EQ(PaintedGrades(*Frame, true), cell);
    EXPECT_EQ(PaintedGrades(*Frame, false), cell);
    EXPECT_EQ(Frame->GradeCellValue(true, 2, row), planted[4]);
    EXPECT_EQ(Frame->GradeCellValue(false, 2, row), planted[5]);
    Shoot(*Owner, "floor_module_sample_grades.png");
  }
  EXPECT_TRUE(Box.Dialogs().Texts().empty());
}

TEST_F(FloorModuleOnSample, AComparisonWithoutFloorConditionsPaintsNothingAndSaysSoOnce) {
  // The template's rows gone, as in a comparison saved before they were shipped.
  Project->GetModel()->FindTable("Business", "FloorCompareCondition")->DeleteAll();
  Open();
  auto floors = Project->GetProjectB()->GetModel()->FindTable("Business", "Floor");
  {
    TVPQSideEditScope edit(Project->GetProjectB()->GetModel());  // read-only but for edits
    floors->Locate("Code", base::Variant(std::string("1")))->SetAsString("Description", "一层");
  }
  Frame->CompareFloors();
  EXPECT_TRUE(Painted(true).empty());
  EXPECT_TRUE(Painted(false).empty());
  QApplication::processEvents();
  EXPECT_EQ(Box.Dialogs().Texts().size(), 1u);
}

}  // namespace
}  // namespace vpq
