// A comparison of the generated sample made the user's way (新建 with both sample files,
// 对比计算 with its defaults), then the 做法 tab of module 104 on the planted beam: both
// sides' work items, the formwork item each side has alone light yellow as whole rows, and of
// the beam's own bill item, whose expression differs, only that cell.
// APP_SCREENSHOTS names a folder for a picture of each step.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>

#include "app/program_wiring.h"
#include "base/dialogs.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/run_entry.h"
#include "compare/results/element_provider.h"
#include "compare/vpq_project.h"
#include "engine/record.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/work_mode_frame.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/floor_match_form.h"
#include "ui/setup/gui/new_proj_form.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

template <class TForm>
void WhenShown(std::function<void(TForm&)> act, int tries = 1000) {
  QTimer::singleShot(20, [act, tries] {
    if (auto* form = dynamic_cast<TForm*>(QApplication::activeModalWidget())) {
      act(*form);
    } else if (tries > 0) {
      WhenShown<TForm>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the window did not show";
    }
  });
}

void PressOkWhenTheRunEnds(bool& ended, int tries = 3000) {
  QTimer::singleShot(50, [&ended, tries] {
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      ended = true;
      EXPECT_TRUE(form->Success()) << form->Message();
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkWhenTheRunEnds(ended, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

void Shoot(QWidget& widget, const char* name) {
  if (const char* dir = std::getenv("APP_SCREENSHOTS")) {
    QApplication::processEvents();
    widget.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }
}

void ShowPage(orva::TORVAMainForm& shell, const char* caption) {
  QToolBox* bar = shell.NavBarForm() ? shell.NavBarForm()->Bar() : nullptr;
  ASSERT_NE(bar, nullptr);
  for (int i = 0; i < bar->count(); ++i)
    if (bar->itemText(i) == QString::fromUtf8(caption)) bar->setCurrentIndex(i);
  QApplication::processEvents();
}

void ClickRow(grids::TMirokViewGrid& grid, std::int32_t col, std::int32_t row) {
  grid.SetTopRow(row);
  QApplication::processEvents();
  const QRect cell = grid.CellRect(col, row);
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
}

// A side's work-item rows: the code of each row that has one, with the painted fields.
struct TWorkRowSeen {
  std::string Code;
  bool WholeRow = false;
  std::set<std::string> PaintedFields;
};
std::vector<TWorkRowSeen> WorkRows(const TVPQWorkModeFrame& frame, bool sideA) {
  std::vector<TWorkRowSeen> rows;
  grids::TZEBGrid& grid = *frame.Grid(sideA);
  const int cols = grid.InnerGrid().ColCount();
  for (int r = 1; r < grid.InnerGrid().RowCount(); ++r) {
    auto record = grid.GridCore().GetRowRecord(r);
    if (!record) continue;
    TWorkRowSeen seen;
    for (const char* name : {"Code", "_Code"})
      if (auto field = record->Field(name)) seen.Code = field->GetAsString();
    seen.WholeRow = !frame.Match().RowMatched(sideA, r);
    for (int c = 1; c < cols; ++c) {
      grids::TCellAttrInfo info;
      grid.GridCore().QueryCellAttribute(c, r, grids::ca::kAll, info);
      auto field = grid.GridCore().GetCellField(c, r, false);
      if (info.BackColor == grids::TColor(0x0080FFFF) && field)
        seen.PaintedFields.insert(field->Name());
    }
    rows.push_back(seen);
  }
  return rows;
}

class WorkAndRules : public ::testing::Test {
 protected:
  void SetUp() override {
    orva::test::WriteAll(Box / "config/HKEY_LOCAL_MACHINE.ini",
                         mxt::test::ReadBytes(mxt::test::SampleOutput().RuleSettings()));
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
    fs::create_directories(Box / "src");
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("A"), A);
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("B"), B);
    app::InstallProgramWiring();
  }
  void TearDown() override {
    orva::ORVADialogs::SetDialogHook(nullptr);
    orva::KVT::SetNewProjectExecutor(nullptr);
    orva::KVT::SetReportPageFactory(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    TVPQCompareResultPage::SetComparisonRun(nullptr);
    SetRunHooks({});
    TVPQProject::SetNotifyHook(nullptr);
    TVPQProject::SetSelectFilesHook(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  static void AnswerFileDialogs(std::deque<std::string> answers) {
    auto queue = std::make_shared<std::deque<std::string>>(std::move(answers));
    orva::ORVADialogs::SetDialogHook([queue](orva::TORVAFileDialog& dialog) {
      if (queue->empty()) return false;
      dialog.SetFileName(queue->front());
      queue->pop_front();
      return true;
    });
  }
  // 新建 from the main form, both sample files, then 对比计算 with its defaults.
  void NewComparisonAndRun() {
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
    Shell = orva::KVT::MainForm();
    ASSERT_NE(Shell, nullptr);
    Shell->resize(1400, 860);
    Shell->show();
    QApplication::processEvents();
    AnswerFileDialogs({A, B});
    bool formShown = false;
    WhenShown<setup::TVPQNewProjForm>([&](setup::TVPQNewProjForm& form) {
      formShown = true;
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      form.BtnFinish()->click();
    });
    Shell->Action("acNew")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(formShown) << "新建 did nothing";
    ASSERT_NE(dynamic_cast<TVPQProject*>(Shell->Logic().Project().get()), nullptr);
    ShowPage(*Shell, "对比结果");
    Page = std::dynamic_pointer_cast<TVPQCompareResultPage>(
        Shell->ProjectForm()->GetCurrentModule());
    ASSERT_TRUE(Page);
    QAction* calc = nullptr;
    for (QAction* action : Page->Toolbar()->actions())
      if (action->objectName() == "acCalcQuantity") calc = action;
    ASSERT_NE(calc, nullptr);
    Box.Dialogs().QueueAnswer(base::kMrNo);  // "是否检查基准点"
    bool ended = false;
    WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
      dialog.BtnSelAll()->click();
      PressOkWhenTheRunEnds(ended);
      dialog.OkButton()->click();
    });
    calc->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(ended);
  }

  mxt::MXTElementModelStartup::TScope ElementModel;
  mutable orva::test::TGuiSandbox Box;
  std::string A = Box / "src/A.MXT9", B = Box / "src/B.MXT9";
  orva::TORVAMainForm* Shell = nullptr;
  std::shared_ptr<TVPQCompareResultPage> Page;
};

constexpr std::int32_t kCaptionA = 1, kFirstBodyRow = 3;

TEST_F(WorkAndRules, TheWorkTabShowsBothSidesItemsWithTheirDifferences) {
  ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
  ASSERT_TRUE(Page->SelectModule(4));
  QApplication::processEvents();
  auto* module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(Page->FindModule(104).get());
  ASSERT_NE(module, nullptr);
  module->GetControl()->findChild<QGroupBox*>("rgSumType")->findChildren<QRadioButton*>().at(1)
      ->click();  // 分量差异表
  auto* entTable = dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
  ASSERT_NE(entTable, nullptr);
  TVPQEntReportQtyGridFrame& ent = *entTable->Frame();
  module->LowerTabs()->setCurrentIndex(3);
  QApplication::processEvents();
  auto* work = module->GetControl()->findChild<TVPQWorkModeFrame*>("TVPQWorkModeFrame");
  ASSERT_NE(work, nullptr) << "the 做法 tab is still the stand-in";
  // The sample's sides: A books work quantities with bill and norm items, B work items.
  EXPECT_EQ(work->Kind(true), 0);
  EXPECT_EQ(work->Kind(false), 0);

  // Above element level: nothing shown.
  ent.ChangeToEntType("梁");
  ent.ExpandTo(3);
  auto& provider = ent.Table().GetProvider();
  ClickRow(*ent.Grid(), kCaptionA, kFirstBodyRow);
  // The beam whose formwork items differ: its element row.
  std::int32_t beamRow = -1;
  for (std::int32_t row = kFirstBodyRow; row < ent.Grid()->RowCount() && beamRow < 0; ++row) {
    if (provider.GetRowLevel(row) != TVPQGridLevel::glElement) continue;
    ClickRow(*ent.Grid(), kCaptionA, row);
    for (const auto& seen : WorkRows(*work, true))
      if (seen.Code == "011702006001") beamRow = row;
  }
  ASSERT_GT(beamRow, 0) << "no beam shows the planted formwork item";
  EXPECT_TRUE(work->Box(true)->title().startsWith(QString::fromUtf8("审核工程 ")));
  EXPECT_TRUE(work->Box(false)->title().startsWith(QString::fromUtf8("送审工程 ")));
  // One element on each side: no element lists.
  EXPECT_FALSE(work->ElementPanel(true)->isVisibleTo(work));
  EXPECT_FALSE(work->FinishPanel(true)->isVisibleTo(work));
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
    const auto rows = WorkRows(*work, sideA);
    const char* own = sideA ? "011702006001" : "011702006002";
    const char* other = sideA ? "011702006002" : "011702006001";
    int ownRows = 0, billPairs = 0, norms = 0;
    for (const auto& seen : rows) {
      EXPECT_NE(seen.Code, other);
      if (seen.Code == own) {
        ++ownRows;
        EXPECT_TRUE(seen.WholeRow);
        EXPECT_TRUE(seen.PaintedFields.count("Description"));
      } else if (seen.Code.size() == 12) {
        // The beam's own bill item: only its expression differs.
        ++billPairs;
        EXPECT_FALSE(seen.WholeRow) << seen.Code;
        EXPECT_EQ(seen.PaintedFields, std::set<std::string>{"QtyExpr"}) << seen.Code;
      } else if (!seen.Code.empty()) {
        ++norms;  // norm items take no part: never painted
        EXPECT_TRUE(seen.PaintedFields.empty()) << seen.Code;
      }
    }
    EXPECT_EQ(ownRows, 1);
    EXPECT_EQ(billPairs, 1);
    EXPECT_GE(norms, 2);
  }
  Shoot(*Shell, "work_tab_planted_beam");

  // The maximise item switches its caption.
  work->MaximizeAction()->trigger();
  EXPECT_EQ(work->MaximizeAction()->text(), QString::fromUtf8("还原(&Z)"));
  work->MaximizeAction()->trigger();
  EXPECT_EQ(work->MaximizeAction()->text(), QString::fromUtf8("最大化(&Z)"));

  // A drawn element of the beam: the same items.
  ClickRow(*ent.Grid(), kCaptionA, beamRow + 1);
  if (provider.GetRowLevel(beamRow + 1) == TVPQGridLevel::glEDO) {
    bool formwork = false;
    for (const auto& seen : WorkRows(*work, true)) formwork |= seen.Code == "011702006001";
    EXPECT_TRUE(formwork);
    EXPECT_TRUE(work->Elements(true)->currentText().contains("("));
    Shoot(*Shell, "work_tab_drawn_beam");
  }
}

}  // namespace
}  // namespace vpq
