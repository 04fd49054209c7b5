// A user's first comparison of the generated sample, from a fresh start through the program's
// own wiring and widgets: the welcome wizard's 新建向导, the new-comparison form, 对比计算 with
// its defaults, the run behind its progress dialog, the planted differences in the element
// table, the 属性 tab on the thicker wall, the 查看表格输入 window with a remark, a mark and a
// confirmed value in the bill table, an element report and its workbook.
// APP_SCREENSHOTS names a folder for a picture of each step.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "base/dialogs.h"
#include "base/format.h"
#include "compare/compare_data_pool.h"
#include "compare/ext_command_log.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "framework/gui/welcome_wizard.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "report/gui/report_preview_page.h"
#include "report/gui/report_space.h"
#include "report/workbook.h"
#include "ui/grids/gui/db_grid.h"
#include "ui/grids/gui/record_grid.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/record_grid.h"
#include "ui/results/bill_qty_table.h"
#include "ui/results/gui/bill_qty_frame.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/look_nm_input_form.h"
#include "ui/results/gui/prop_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/select_qty_form.h"
#include "ui/results/mark_color.h"
#include "ui/setup/compare_condition.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/compare_condition_page.h"
#include "ui/setup/gui/condition_modules.h"
#include "ui/setup/gui/floor_match_form.h"
#include "ui/setup/gui/new_proj_form.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using shelltest::Shoot;
using shelltest::ShowPage;
using shelltest::WhenShown;
using Strings = std::vector<std::string>;

// Presses "确定" of the run's progress dialog once the run has ended.
void PressOkAfterFirstRun(bool& ended, int tries = 3000) {
  QTimer::singleShot(50, [&ended, tries] {
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      ended = true;
      if (const char* dir = std::getenv("APP_SCREENSHOTS"))
        form->grab().save(QString::fromUtf8(dir) + "/06_run_ended.png");
      EXPECT_TRUE(form->Success()) << form->Message();
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkAfterFirstRun(ended, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

class FirstComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    mxt::test::InstallSampleRules(Box);
    fs::create_directories(Box / "src");
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("A"), A);
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("B"), B);
    app::InstallProgramWiring();
    // The program's own wizard, as the program installs it when it runs.
    orva::KVT::SetAppWizard(&orva::ORVAAppWizardFrm::ShowAppWizard);
  }
  void TearDown() override {
    orva::ORVADialogs::SetDialogHook(nullptr);
    orva::KVT::SetAppWizard(nullptr);
    orva::KVT::SetNewProjectExecutor(nullptr);
    orva::KVT::SetReportPageFactory(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    TVPQCompareResultPage::SetComparisonRun(nullptr);
    SetRunHooks({});
    TVPQProject::SetNotifyHook(nullptr);
    TVPQProject::SetSelectFilesHook(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  // File choices answered in order.
  static void AnswerFileDialogs(std::deque<std::string> answers) {
    auto queue = std::make_shared<std::deque<std::string>>(std::move(answers));
    orva::ORVADialogs::SetDialogHook([queue](orva::TORVAFileDialog& dialog) {
      if (queue->empty()) return false;
      dialog.SetFileName(queue->front());
      queue->pop_front();
      return true;
    });
  }
  Strings Prompts() const { return Box.Dialogs().Texts(); }

  mxt::MXTElementModelStartup::TScope ElementModel;
  // As the program starts: a stair with parts loads as the parametric stair.
  mxt::MXTParamModelStartup::TScope ParamModel;
  mutable orva::test::TGuiSandbox Box;
  std::string A = Box / "src/A.MXT9", B = Box / "src/B.MXT9";
};

// Element-table columns: captions A, the reason; the quantity cells follow.
constexpr std::int32_t kCaptionA = 1, kReason = 3, kFirstBodyRow = 3;

std::string ElementName(const std::string& caption) {
  return caption.substr(0, caption.find('['));
}

// The rows of a property sheet by the field of their value cell, with whether it is yellow.
std::map<std::string, bool> SheetRows(grids::TZEBRecordGrid* grid) {
  std::map<std::string, bool> rows;
  if (grid == nullptr) return rows;
  auto& core = grid->GridCore();
  for (std::int32_t row = 0; row < grid->InnerGrid().RowCount(); ++row) {
    auto field = core.GetCellField(1, row, false);
    if (!field) continue;
    grids::TCellAttrInfo info;
    core.QueryCellAttribute(1, row, grids::ca::kAll, info);
    rows[field->Name()] = info.BackColor == grids::Rgb(255, 255, 0);
  }
  return rows;
}

// A left click on a row of a result table, as the user chooses it.
void ClickResultRow(grids::TMirokViewGrid& grid, std::int32_t col, std::int32_t row) {
  grid.SetTopRow(row);
  // A narrow window may have scrolled the cell's column out of view.
  if (col >= grid.FixedCols() && col < grid.LeftCol()) grid.SetLeftCol(col);
  QApplication::processEvents();
  // On a loaded machine the grid may not be laid out yet when the row is chosen.
  QRect cell;
  (void)QTest::qWaitFor(
      [&] {
        cell = grid.CellRect(col, row);
        return !cell.isEmpty();
      },
      5000);
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
}

TEST_F(FirstComparison, FromTheWelcomeWizardToTheWorkbook) {
  // ---- 新建向导: the new-comparison form takes both sample files, 完成 opens it ----
  AnswerFileDialogs({A, B});
  bool wizardShown = false, formShown = false;
  WhenShown<orva::TORVAAppWizardForm>([&](orva::TORVAAppWizardForm& wizard) {
    wizardShown = true;
    Shoot(wizard, "01_welcome_wizard");
    WhenShown<setup::TVPQNewProjForm>([&](setup::TVPQNewProjForm& form) {
      formShown = true;
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      Shoot(form, "02_new_comparison");
      form.BtnFinish()->click();
    });
    wizard.Action("acNewWizard")->trigger();
  });
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  ASSERT_TRUE(wizardShown);
  ASSERT_TRUE(formShown) << "新建向导 did nothing";
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  shell->resize(1400, 860);
  shell->show();
  QApplication::processEvents();
  auto* project = dynamic_cast<TVPQProject*>(shell->Logic().Project().get());
  ASSERT_NE(project, nullptr) << (Prompts().empty() ? "" : Prompts().back());
  EXPECT_EQ(project->PathA(), A);
  EXPECT_EQ(project->PathB(), B);
  ASSERT_NE(shell->ProjectForm(), nullptr);
  EXPECT_TRUE(Prompts().empty()) << Prompts().front();

  // ---- 对比计算 from the result page's toolbar, with its defaults ----
  ShowPage(*shell, "对比结果");
  QApplication::processEvents();
  auto page =
      std::dynamic_pointer_cast<TVPQCompareResultPage>(shell->ProjectForm()->GetCurrentModule());
  ASSERT_TRUE(page);
  QToolBar* toolbar = page->Toolbar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(toolbar->isVisibleTo(shell)) << "对比计算 is not on the toolbar";
  EXPECT_EQ(shell->toolBarArea(toolbar), Qt::TopToolBarArea);
  Shoot(*shell, "03_comparison_opened");
  QAction* calc = nullptr;
  for (QAction* action : toolbar->actions())
    if (action->objectName() == "acCalcQuantity") calc = action;
  ASSERT_NE(calc, nullptr);

  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrNo);  // "是否检查基准点": the sample shares its origin
  bool matched = false, ended = false;
  WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
    Shoot(dialog, "04_compare_dialog");
    WhenShown<setup::TVPQFloorMatchForm>([&](setup::TVPQFloorMatchForm& match) {
      Shoot(match, "05_floor_matching");
      match.BtnOK()->click();  // the default pairs, untouched
      matched = !match.isVisible();
      if (!matched) match.BtnCancel()->click();
    });
    dialog.BtnFloorMatch()->click();
    dialog.BtnSelAll()->click();
    PressOkAfterFirstRun(ended);
    dialog.OkButton()->click();
  });
  calc->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(matched) << "floor matching refused its defaults";
  ASSERT_TRUE(ended);
  EXPECT_EQ(Prompts(), Strings{setup::kMsgCheckBasePoints});

  // ---- module 104: the planted differences with their planted reasons ----
  ASSERT_TRUE(page->SelectModule(4));
  QApplication::processEvents();
  auto* module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(page->FindModule(104).get());
  ASSERT_NE(module, nullptr);
  auto* sumTypes = module->GetControl()->findChild<QGroupBox*>("rgSumType");
  ASSERT_NE(sumTypes, nullptr);
  sumTypes->findChildren<QRadioButton*>().at(1)->click();  // 分量差异表
  auto* entTable = dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
  ASSERT_NE(entTable, nullptr);
  TVPQEntReportQtyGridFrame& ent = *entTable->Frame();
  // Each element's reasons: its own and its drawn rows'.
  const auto reasons = [&](const std::string& type) {
    ent.ChangeToEntType(type);
    ent.ExpandTo(3);
    auto& provider = ent.Table().GetProvider();
    std::map<std::string, std::set<std::string>> byName;
    std::string element;
    for (std::int32_t row = kFirstBodyRow; row < ent.Grid()->RowCount(); ++row) {
      const TVPQGridLevel level = provider.GetRowLevel(row);
      if (level == TVPQGridLevel::glElement)
        element = ElementName(ent.Table().QueryCellValue(kCaptionA, row));
      else if (level != TVPQGridLevel::glEDO)
        continue;
      const std::string reason = ent.Table().QueryCellValue(kReason, row);
      if (!reason.empty()) byName[element].insert(reason);
    }
    return byName;
  };
  // The outer works: each type's planted element alone names a reason, its planted one.
  const std::map<std::string, std::map<std::string, std::set<std::string>>> outerWorks = {
      {"建筑面积", {}},
      {"平整场地", {}},
      {"散水", {{"散水-南", {"示意图"}}}},
      {"台阶", {{"台阶-入口", {"属性"}}}},
      {"挑檐", {{"挑檐-北", {"属性"}}}},
      {"雨篷", {{"雨篷-入口", {"示意图"}}}},
      {"屋面", {{"屋面", {"示意图"}}, {"屋面-弧形", {"示意图"}}, {"屋面-坡", {"计算式"}}}},
      {"保温层", {{"保温层-1-0", {"属性"}}}},
      // The piles under the ground storey's columns.
      {"桩", {{"ZH-KZ1-0-0", {"属性"}}}},
      // A deeper lintel; the partition with its thicker insulation.
      {"过梁", {{"GL-Q1-1-0x", {"属性"}}}},
      {"保温墙", {{"保温墙-冷库", {"属性"}}}},
      // The fittings.
      {"吊顶", {{"吊顶-办公室", {"示意图"}}}},
      {"墙裙", {{"墙裙-办公室", {"属性"}}}},
      {"独立柱装修", {{"柱面-KZ2-1-0", {"属性"}}}},
      {"门联窗", {{"门联窗", {"计算式"}}}},
      {"墙洞", {}},
      {"阳台", {}},
      {"压顶", {{"YT-2-压顶", {"属性"}}}},
      // Below the ground storey: caps (their layers within them) on beddings,
      // foundation beams, the raft and its sump (side A only), the gate posts'
      // footings, and the earthwork.
      {"桩承台", {{"CT-KZ1-0-0", {"属性"}}}},
      {"垫层", {{"DC-KZ1-0-1", {"属性"}}}},
      {"基础梁", {{"JL-Q-南1", {"属性"}}}},
      {"筏板", {{"FB-1", {"属性"}}}},
      {"集水坑", {{"JSK-1", {"位置不匹配"}}}},
      {"独立基础", {{"DJ-门柱-东", {"属性"}}}},
      {"大开挖土方", {{"大开挖-1", {"属性"}}}},
      {"基槽土方", {{"基槽-南", {"属性"}}}},
      {"基坑土方", {{"基坑-检查井", {"属性"}}}},
      {"大开挖灰土回填", {{"大开挖回填-1", {"属性"}}}},
      {"基槽灰土回填", {{"基槽回填-南", {"属性"}}}},
      {"基坑灰土回填", {{"基坑回填-检查井", {"属性"}}}},
      {"房心回填", {{"房心回填-办公室", {"属性"}}}},
      // The boundary wall's strips and the trench (their layers within them).
      {"条形基础", {{"TJ-围墙-东", {"属性"}}}},
      {"地沟", {{"DG-南", {"属性"}}}},
      // With the columns and walls.
      {"墙垛", {{"DZ-Q2-0-1x", {"属性"}}}},
      {"构造柱", {{"GZ-Q2-0-0y", {"属性"}}}},
      {"柱帽", {{"ZM-KZ2-1-1", {"属性"}}}},
      {"柱墩", {{"ZD-KZ1-1-0", {"属性"}}}},
      // The post-cast strip and the courtyard.
      {"后浇带", {{"HJD-1", {"位置不匹配"}}}},
      {"天井", {{"天井-前院", {"示意图"}}}},
      // Ribbons pair by their type and size: the planted other height leaves side A's
      // ribbon and side B's (its side-A caption "-") on rows of their own.
      {"带形窗", {{"带形窗", {"位置不匹配"}}, {"-", {"位置不匹配"}}}},
      {"带形洞", {{"带形洞", {"位置不匹配"}}, {"-", {"位置不匹配"}}}},
      // The stairs (their parts within them) and the members inlaid on the ground storey: a
      // changed embedded beam or slab hole stands on each side alone, the B row's side-A
      // caption "-".
      {"楼梯", {{"LT-1", {"计算式"}}}},
      {"暗梁", {{"AL-1", {"位置不匹配"}}, {"-", {"位置不匹配"}}}},
      {"连梁", {{"LL-1", {"属性"}}}},
      {"圈梁", {{"QL-1", {"属性"}}}},
      {"预制板", {{"YB-检查井", {"属性"}}}},
      {"板洞", {{"板洞", {"位置不匹配"}}, {"-", {"位置不匹配"}}}},
      // The upper storey's stair well and the spiral stair beyond the north-west corner.
      {"楼梯井", {{"楼梯井-2", {"示意图"}}}},
      {"螺旋梯段", {{"LXTD-1", {"属性"}}}},
      {"螺旋板", {{"LXB-2", {"属性"}}}},
      // The swing window in the ground storey's north wall (its parts within it), an alcove on
      // each storey and the roof light in the top slab.
      {"飘窗", {{"PC-1", {"计算式"}}}},
      {"壁龛", {{"BK-2", {"属性"}}}},
      {"天窗", {{"TC-1", {"示意图"}}}},
      // The dormer on the top storey's west roof, wider in B (its parts within it).
      {"老虎窗", {{"LHC-1", {"计算式"}}}},
      // The ground storey's equipment base, moulding and raised floor, each larger in B.
      {"自定义点", {{"设备基础-1", {"属性"}}}},
      {"自定义线", {{"装饰线-1", {"属性"}}}},
      {"自定义面", {{"架空地板-1", {"属性"}}}}};
  for (const auto& [type, planted] : outerWorks) EXPECT_EQ(reasons(type), planted) << type;
  Shoot(*shell, "06a_element_table_outer_works");
  (void)reasons("桩");
  Shoot(*shell, "06b_element_table_piles");
  (void)reasons("过梁");
  Shoot(*shell, "06c_element_table_lintels");
  (void)reasons("保温墙");
  Shoot(*shell, "06d_element_table_insulating_wall");
  (void)reasons("门联窗");
  Shoot(*shell, "06e_element_table_door_windows");
  (void)reasons("桩承台");
  Shoot(*shell, "06f_element_table_pile_caps");
  (void)reasons("大开挖灰土回填");
  Shoot(*shell, "06g_element_table_backfill");
  (void)reasons("带形窗");
  Shoot(*shell, "06h_element_table_ribbon_windows");
  (void)reasons("楼梯");
  Shoot(*shell, "06i_element_table_stairs");
  (void)reasons("板洞");
  Shoot(*shell, "06j_element_table_slab_holes");
  (void)reasons("螺旋梯段");
  Shoot(*shell, "06k_element_table_spiral_flights");
  (void)reasons("自定义点");
  Shoot(*shell, "06l_element_table_custom_points");
  (void)reasons("屋面");
  Shoot(*shell, "06m_element_table_roofs");
  (void)reasons("老虎窗");
  Shoot(*shell, "06n_element_table_dormers");
  const auto columns = reasons("柱");
  Shoot(*shell, "07_element_table_columns");
  ASSERT_TRUE(columns.count("KZ-A独有"));
  EXPECT_TRUE(columns.at("KZ-A独有").count("位置不匹配"));
  const auto walls = reasons("墙");
  Shoot(*shell, "08_element_table_walls");
  ASSERT_TRUE(walls.count("Q-屋面"));
  // A new comparison gets its property conditions from the property sheets at its open, so
  // the wall whose thickness differs, and the wall that became a parapet, name 属性.
  EXPECT_TRUE(walls.at("Q-屋面").count("属性"));
  ASSERT_TRUE(walls.count("Q-南1"));
  EXPECT_TRUE(walls.at("Q-南1").count("属性"));

  // ---- 属性: the thicker wall on both sides, its thickness yellow ----
  module->LowerTabs()->setCurrentIndex(1);
  QApplication::processEvents();
  auto* props =
      dynamic_cast<TVPQPropFrm*>(module->GetControl()->findChild<QWidget*>("TVPQPropFrm"));
  ASSERT_NE(props, nullptr) << "the 属性 tab is still the stand-in";
  std::int32_t wallRow = -1, wallEdoRow = -1;
  {
    auto& provider = ent.Table().GetProvider();
    for (std::int32_t row = kFirstBodyRow; row < ent.Grid()->RowCount(); ++row) {
      const TVPQGridLevel level = provider.GetRowLevel(row);
      if (level == TVPQGridLevel::glElement)
        wallRow = ElementName(ent.Table().QueryCellValue(kCaptionA, row)) == "Q-南1" ? row : -1;
      else if (level == TVPQGridLevel::glEDO && wallRow > 0 && wallEdoRow < 0)
        wallEdoRow = row;
      if (wallEdoRow > 0) break;
    }
  }
  ASSERT_GT(wallEdoRow, 0);
  for (std::int32_t row = wallEdoRow - 1; row >= kFirstBodyRow && wallRow < 0; --row)
    if (ent.Table().GetProvider().GetRowLevel(row) == TVPQGridLevel::glElement) wallRow = row;
  ClickResultRow(*ent.Grid(), kCaptionA, wallRow);
  EXPECT_EQ(props->Level(), TVPQGridLevel::glElement);
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
    EXPECT_EQ(props->ShownGrid(sideA), props->ElementGrid(sideA));
    EXPECT_TRUE(props->Box(sideA)->title().startsWith(
        QString::fromUtf8(sideA ? "审核工程 " : "送审工程 ")));
    const auto rows = SheetRows(props->ElementGrid(sideA));
    ASSERT_TRUE(rows.count("Thickness")) << "no thickness row";
    EXPECT_TRUE(rows.at("Thickness"));
    ASSERT_TRUE(rows.count("Description"));
    EXPECT_FALSE(rows.at("Description"));
  }
  Shoot(*shell, "11_property_tab_element");
  // Thickness unticked on 对比条件 (its row of the comparison model): plain at the next paint.
  {
    auto conditions = project->GetModel()->FindTable("Business", "ElementPropertyCompareCondition");
    ASSERT_TRUE(conditions);
    auto thickness = conditions->LocateByFilter("ElementTypeID = '0' and Code = 'Thickness'");
    ASSERT_TRUE(thickness) << "no condition row for the wall's thickness";
    thickness->SetAsBoolean("NeedCompare", false);
    QApplication::processEvents();
    EXPECT_FALSE(SheetRows(props->ElementGrid(true)).at("Thickness"));
    thickness->SetAsBoolean("NeedCompare", true);
    QApplication::processEvents();
    EXPECT_TRUE(SheetRows(props->ElementGrid(true)).at("Thickness"));
  }
  // Page synchronisation is on: scrolling one sheet scrolls the other.
  {
    QScrollBar* barA = props->ElementGrid(true)->InnerGrid().verticalScrollBar();
    QScrollBar* barB = props->ElementGrid(false)->InnerGrid().verticalScrollBar();
    EXPECT_TRUE(props->Synchronised());
    if (barA->maximum() > 0 && barB->maximum() > 0) {
      barA->triggerAction(QAbstractSlider::SliderPageStepAdd);
      QApplication::processEvents();
      EXPECT_EQ(barB->value(), barA->value()) << "the other sheet stayed";
      barA->triggerAction(QAbstractSlider::SliderToMinimum);
    }
  }
  // A drawn element of the wall: its thickness still yellow. (The sample models carry no
  // per-type property tables, so the drawn element shows through its element row.)
  ClickResultRow(*ent.Grid(), kCaptionA, wallEdoRow);
  EXPECT_EQ(props->Level(), TVPQGridLevel::glEDO);
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA ? "审核图元" : "送审图元");
    ASSERT_NE(props->ShownGrid(sideA), nullptr);
    // Bound again, the sheet still starts with its title row.
    EXPECT_EQ(props->ShownGrid(sideA)->InnerGrid().TotalRows(), 0);
    const auto rows = SheetRows(props->ShownGrid(sideA));
    std::string names;
    for (const auto& [name, yellow] : rows) names += name + (yellow ? "* " : " ");
    ASSERT_TRUE(rows.count("Thickness")) << names;
    EXPECT_TRUE(rows.at("Thickness"));
  }
  Shoot(*shell, "12_property_tab_drawn_element");
  // A room's drawn element with 墙面 chosen on the finish bar: the room's wall finish and its
  // four drawn elements on each side, the submitted one shown being the audited one's
  // position match.
  {
    ent.ChangeToEntType("房间");
    ent.ExpandTo(3);
    QApplication::processEvents();
    std::int32_t roomRow = -1;
    for (std::int32_t row = kFirstBodyRow; row < ent.Grid()->RowCount() && roomRow < 0; ++row)
      if (ent.Table().GetProvider().GetRowLevel(row) == TVPQGridLevel::glEDO) roomRow = row;
    ASSERT_GT(roomRow, 0) << "no room drawn element in the element table";
    QAction* wallFaces = ent.findChild<QAction*>("acWallFaceFinish");
    ASSERT_NE(wallFaces, nullptr);
    wallFaces->trigger();
    QApplication::processEvents();
    ClickResultRow(*ent.Grid(), kCaptionA, roomRow);
    EXPECT_EQ(props->Level(), TVPQGridLevel::glEDO);
    for (bool sideA : {true, false}) {
      SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
      EXPECT_TRUE(props->FinishPanel(sideA)->isVisibleTo(props));
      // The sample draws each wall face as its own element, all of one name.
      ASSERT_EQ(props->FinishElements(sideA)->count(), 4);
      for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(
            props->FinishElements(sideA)->itemText(i).startsWith(QString::fromUtf8("墙面-")));
      EXPECT_EQ(props->FinishEDOs(sideA)->count(), 4);
      ASSERT_NE(props->ShownEDO(sideA), nullptr);
      EXPECT_EQ(props->ShownEDO(sideA)->GetElementTypeID(), 36);
      EXPECT_TRUE(SheetRows(props->ShownGrid(sideA)).count("Material"))
          << "the finish's sheet is not shown";
    }
    // The audited first wall face and the submitted one in its place; each matched one.
    EXPECT_EQ(props->FinishEDOs(true)->currentIndex(), 0);
    EXPECT_GE(props->FinishEDOs(false)->currentIndex(), 0) << "no position match";
    EXPECT_FALSE(props->HintPanel(true)->isVisibleTo(props));
    // Another audited wall face brings its own partner.
    const QString firstB = props->FinishEDOs(false)->currentText();
    props->FinishEDOs(true)->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_NE(props->FinishEDOs(false)->currentText(), firstB);
    EXPECT_EQ(props->ShownEDO(false)->GetEDOID(),
              props->FinishEDOs(false)->currentText().mid(1).section(')', 0, 0).toInt());
    Shoot(*shell, "12a_property_tab_room_finish");
    // Were the second audited wall face found where two submitted ones lie, the first of them
    // is shown and both hints name the three.
    {
      auto& findB = project->GetCompareDataPool()->SavedRelation()->AFindB();
      const std::string info = props->FinishEDOs(true)->itemText(1).toStdString();
      const std::string two = props->FinishEDOs(false)->itemText(0).toStdString() + ";" +
                              props->FinishEDOs(false)->itemText(1).toStdString();
      auto* node = findB.FindNode(info);
      ASSERT_NE(node, nullptr) << "the audited wall face has no position match";
      const std::string saved = node->Value;
      node->Value = two;
      props->FinishEDOs(true)->setCurrentIndex(1);
      QApplication::processEvents();
      EXPECT_EQ(props->FinishEDOs(false)->currentIndex(), 0);
      ASSERT_TRUE(props->HintPanel(true)->isVisibleTo(props));
      EXPECT_TRUE(props->HintPanel(false)->isVisibleTo(props));
      const auto id = [&](int index) {
        return props->FinishEDOs(false)->itemText(index).mid(1).section(')', 0, 0);
      };
      const QString own = props->FinishEDOs(true)->itemText(1).mid(1).section(')', 0, 0);
      EXPECT_EQ(
          props->Hint(true)->text(),
          QString::fromUtf8("审核图元[%1]与送审图元[%2,%3]位置匹配。").arg(own, id(0), id(1)));
      EXPECT_EQ(
          props->Hint(false)->text(),
          QString::fromUtf8("送审图元[%2,%3]与审核图元[%1]位置匹配。").arg(own, id(0), id(1)));
      Shoot(*shell, "12b_property_tab_finish_hints");
      node->Value = saved;
      props->FinishEDOs(true)->setCurrentIndex(0);
      QApplication::processEvents();
      EXPECT_FALSE(props->HintPanel(true)->isVisibleTo(props));
    }
    wallFaces->trigger();  // the finish bar back to none
    QApplication::processEvents();
  }
  module->LowerTabs()->setCurrentIndex(0);
  QApplication::processEvents();

  // ---- 查看表格输入: both sides' table-input items, a remark through the memo button ----
  {
    QAction* look = nullptr;
    for (QAction* action : shell->findChildren<QAction*>())
      if (action->objectName() == "acLookNMInput" && action->isVisible()) look = action;
    ASSERT_NE(look, nullptr);
    ASSERT_TRUE(look->isEnabled()) << "查看表格输入 is still disabled";
    Box.Dialogs().ClearRecords();
    look->trigger();
    QApplication::processEvents();
    auto* viewer = dynamic_cast<TVPQLookNMInputForm*>(module->LookNMInput());
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(Prompts().empty()) << "both sample sides have their work libraries";
    for (bool sideA : {true, false}) {
      SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
      grids::TMirokViewGrid& grid = *viewer->Grid(sideA);
      ASSERT_GE(viewer->Records(sideA).size(), 2u);
      EXPECT_EQ(grid.ColCount(), 14);
      EXPECT_EQ(grid.RowCount(), static_cast<int>(viewer->Records(sideA).size()) + 1);
      EXPECT_EQ(grid.ColWidth(7), 250);
      EXPECT_EQ(grid.Source()->QueryCellValue(13, 0), "备注");
      EXPECT_EQ(grid.Source()->QueryCellValue(0, 2), "2");
      const auto& first = viewer->Records(sideA).front();
      EXPECT_EQ(first[setup::nmExpr], "1");
      EXPECT_EQ(first[setup::nmTotal], "1");
      EXPECT_EQ(first[setup::nmTrade], "建筑工程");
    }
    // The sample's dewatering item counted twice (typed 3.5 on side A, 4 on side B), and the
    // safety item still without quantity.
    for (bool sideA : {true, false}) {
      SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
      std::map<std::string, setup::TNMInputRecord> byElement;
      for (const auto& record : viewer->Records(sideA))
        byElement[record[setup::nmElement]] = record;
      ASSERT_TRUE(byElement.count("其他项目-基坑降水"));
      const auto& twice = byElement.at("其他项目-基坑降水");
      EXPECT_EQ(twice[setup::nmAmount], "2");
      EXPECT_EQ(twice[setup::nmExpr], sideA ? "3.5" : "4");
      EXPECT_EQ(twice[setup::nmQty], sideA ? "3.5" : "4");
      EXPECT_EQ(twice[setup::nmTotal], sideA ? "7" : "8");
      ASSERT_TRUE(byElement.count("其他项目-安全文明施工"));
      const auto& open = byElement.at("其他项目-安全文明施工");
      EXPECT_EQ(open[setup::nmExpr] + open[setup::nmQty] + open[setup::nmTotal], "");
      EXPECT_EQ(open[setup::nmUnit], "项");
    }
    Shoot(*viewer, "13_table_input_viewer");
    // The remark's button opens the memo editor; its text is stored when the cell is left.
    grids::TMirokViewGrid& gridA = *viewer->Grid(true);
    viewer->SetEditMemo([](std::string& text) {
      text = "按图复核";
      return true;
    });
    gridA.FocusCell(13, 1, grids::TMoveReason::mrMouse);
    ASSERT_TRUE(gridA.ShowEditor());
    gridA.Source()->EditButtonClick(13, 1);
    ASSERT_TRUE(gridA.HideEditor());
    QApplication::processEvents();
    EXPECT_EQ(viewer->Records(true)[0][setup::nmRemark], "按图复核");
    EXPECT_EQ(shell->Logic().UndoCaptions(1),
              Strings{"撤销<对比结果>[单构件输入]值从[]到[按图复核]的修改"});
    viewer->LoadAll();
    EXPECT_EQ(viewer->Records(true)[0][setup::nmRemark], "按图复核") << "the remark was not kept";
    EXPECT_EQ(viewer->Records(false)[0][setup::nmRemark], "") << "the other side's row got it";
    Shoot(*viewer, "14_table_input_viewer_remark");
    // Undo brings the previous remark back into the open window.
    shell->UpdateActions();
    ASSERT_TRUE(shell->Action("acUndo")->isEnabled());
    shell->Action("acUndo")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(viewer->Records(true)[0][setup::nmRemark], "");
    // A side whose project names no calculation rule: "无做法库" once on each load, and its
    // items still listed with the mode it had.
    {
      auto info = project->GetProjectB()->GetModel()->FindTable("Business", "ProjInfo")->Item(0);
      TVPQSideEditScope edit(project->GetProjectB()->GetModel());  // read-only but for edits
      const base::Variant bill = info->GetValue("BillCalcRule");
      const base::Variant norm = info->GetValue("NormCalcRule");
      info->SetValue("BillCalcRule", base::Variant());
      info->SetValue("NormCalcRule", base::Variant());
      const std::size_t listed = viewer->Records(false).size();
      Box.Dialogs().ClearRecords();
      viewer->LoadAll();
      EXPECT_EQ(Prompts(), Strings{setup::kMsgNoWorkLibrary});
      EXPECT_EQ(viewer->Records(false).size(), listed);
      viewer->LoadAll();
      EXPECT_EQ(Prompts(), (Strings{setup::kMsgNoWorkLibrary, setup::kMsgNoWorkLibrary}));
      info->SetValue("BillCalcRule", bill);
      info->SetValue("NormCalcRule", norm);
      Box.Dialogs().ClearRecords();
      viewer->LoadAll();
      EXPECT_TRUE(Prompts().empty());
    }
    viewer->close();
  }

  // ---- bill table: a yellow mark and a confirmed value at element level ----
  module->UpperTabs()->setCurrentIndex(2);
  QApplication::processEvents();
  auto* billFrame = dynamic_cast<TVPQBillQtyFrame*>(module->Table(TVPQTablePart::tpBill));
  ASSERT_NE(billFrame, nullptr);
  auto& bill = billFrame->Table();
  grids::TMirokViewGrid& billGrid = *billFrame->ViewGrid();
  bill.ExpandTo(3);  // down to the elements
  QApplication::processEvents();
  std::int32_t elementRow = -1, itemRow = -1;
  for (std::int32_t row = billGrid.FixedRows(); row < billGrid.RowCount(); ++row) {
    const auto* at = bill.RowAt(row);
    if (at == nullptr) continue;
    if (at->Level == TVPQGridLevel::glBill) itemRow = row;
    if (at->Level == TVPQGridLevel::glElement && bill.QueryCellValue(bcAuditQty, row) != "0") {
      elementRow = row;
      break;
    }
  }
  ASSERT_GT(elementRow, 0);
  ASSERT_GT(itemRow, 0);
  // A bill's name cell: its code and name, its features on the lines below, no empty line.
  {
    int withFeatures = 0;
    for (std::int32_t row = billGrid.FixedRows(); row < billGrid.RowCount(); ++row) {
      const auto* at = bill.RowAt(row);
      if (at == nullptr || at->Level != TVPQGridLevel::glBill) continue;
      const std::string name = bill.QueryCellValue(bcAudited, row);
      EXPECT_EQ(name.find("\r\n\r\n"), std::string::npos) << name;
      EXPECT_FALSE(name.ends_with("\n")) << name;
      withFeatures += name.find("\r\n  ") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(withFeatures, 0) << "no bill shows its features";
  }
  const double itemConfirmed = std::stod(bill.QueryCellValue(bcConfirm, itemRow));
  const double elementAudited = std::stod(bill.QueryCellValue(bcAuditQty, elementRow));
  // Right-click the element row and pick 标记为黄色 from its menu.
  billGrid.SetTopRow(elementRow);
  QApplication::processEvents();
  const QRect cell = billGrid.CellRect(bcAudited, elementRow);
  ASSERT_FALSE(cell.isEmpty());
  // As a right-click arrives: the press, then the context-menu request at the same place.
  QTest::mousePress(billGrid.viewport(), Qt::RightButton, {}, cell.center());
  QTest::mouseRelease(billGrid.viewport(), Qt::RightButton, {}, cell.center());
  QContextMenuEvent request(QContextMenuEvent::Mouse, cell.center(),
                            billGrid.viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(billGrid.viewport(), &request);
  QApplication::processEvents();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr) << "no menu on the right-click";
  Shoot(*menu, "09a_bill_row_menu");
  for (QAction* item : menu->actions())
    if (item->text() == QString::fromUtf8("标记为黄色")) item->trigger();
  menu->close();
  QApplication::processEvents();
  grids::TCellAttrInfo info;
  bill.QueryCellAttribute(bcAudited, elementRow, grids::ca::kAll, info);
  EXPECT_EQ(info.BackColor, VPQMarkColor::PaintColor(kMarkYellow).value_or(0))
      << "the mark missed its row";
  // A confirmed value typed at element level reaches the bill item's 审定值.
  billGrid.FocusCell(bcConfirm, elementRow, grids::TMoveReason::mrMouse);
  ASSERT_TRUE(billGrid.ShowEditor());
  billGrid.EditorTextEdited("1.25");
  ASSERT_TRUE(billGrid.HideEditor());
  QApplication::processEvents();
  EXPECT_EQ(bill.QueryCellValue(bcConfirm, elementRow), "1.25");
  EXPECT_NEAR(std::stod(bill.QueryCellValue(bcConfirm, itemRow)),
              itemConfirmed - elementAudited + 1.25, 1e-4)
      << "the element's 审定值 did not reach its bill item";
  Shoot(*shell, "09_bill_table_marked_and_confirmed");

  // ---- 报表预览: an element report with rows ----
  ShowPage(*shell, "报表预览");
  QApplication::processEvents();
  auto* preview = shell->findChild<report::gui::TVPQReportPreviewForm*>();
  ASSERT_NE(preview, nullptr);
  QTreeWidgetItem* wallReport = nullptr;
  for (QTreeWidgetItemIterator it(preview->Tree()); *it && wallReport == nullptr; ++it) {
    const int id = (*it)->data(0, Qt::UserRole + 1).toInt();
    if ((*it)->parent() && (*it)->parent()->parent() && id >= 8 && id <= 11) wallReport = *it;
  }
  ASSERT_NE(wallReport, nullptr) << "no 构件 report in the tree";
  preview->Tree()->setCurrentItem(wallReport);
  QApplication::processEvents();
  ASSERT_NE(preview->Space()->PageContainer(), nullptr) << preview->Space()->LastError();
  // The status line counts the pages shown, at once.
  QStringList status;
  for (const QLabel* label : shell->findChildren<QLabel*>())
    if (label->text().startsWith(QStringLiteral("共 "))) status << label->text();
  EXPECT_EQ(status, QStringList{QString::fromStdString(base::Format(
                        "共 %d 页", {preview->Space()->PageContainer()->PageCount()}))});
  // 选择工程量 offers the quantities the run found for the report's element types.
  int offered = -1;
  WhenShown<TVPQSelectQtyForm>([&](TVPQSelectQtyForm& form) {
    offered = 0;
    for (const orva::TORVATreeNode* node : form.Logic().Tree().Nodes())
      if (form.Logic().Data(node).Kind == TVPQSelectQty::ENodeKind::Qty) ++offered;
    Shoot(form, "10a_quantity_choice");
    form.SubmitButton()->click();
  });
  preview->Action("acSelectQty")->trigger();
  QApplication::processEvents();
  EXPECT_GT(offered, 0) << "the quantity choice offers nothing";
  // The figures on the pages, in reading order.
  const std::regex number(R"(-?\d+\.\d+)");
  std::vector<std::string> shown;
  for (int p = 0; p < preview->Space()->PageContainer()->PageCount(); ++p) {
    auto cells = preview->Space()->PageContainer()->Page(p).Cells;
    std::stable_sort(cells.begin(), cells.end(), [](const auto& x, const auto& y) {
      return x.Row != y.Row ? x.Row < y.Row : x.Col < y.Col;
    });
    for (const auto& c : cells)
      if (std::regex_match(c.Text, number)) shown.push_back(c.Text);
  }
  Shoot(*shell, "10_element_report");
  ASSERT_FALSE(shown.empty()) << "the element report shows headers only";

  // ---- the workbook: the screen's figures, stored with the quantities' decimals ----
  const std::string workbook = Box / "report.xlsx";
  AnswerFileDialogs({workbook});
  preview->Action("acExportToExcelFile")->trigger();
  QApplication::processEvents();
  report::TXlsWorkbook book;
  book.ReadFromFile(workbook);
  ASSERT_GT(book.SheetCount(), 0);
  std::vector<double> stored;
  for (int s = 0; s < book.SheetCount(); ++s)
    book.Sheet(s).ForEachCell([&](std::int32_t, std::int32_t, const report::TXlsCell& xcell) {
      if (xcell.Kind == report::TXlsCellKind::Float || xcell.Kind == report::TXlsCellKind::Integer)
        stored.push_back(xcell.Number);
    });
  ASSERT_EQ(stored.size() >= shown.size(), true) << stored.size() << " < " << shown.size();
  // Each figure on screen is a stored number shown at the screen's decimals, in order.
  std::size_t next = 0;
  bool finerThanShown = false;
  for (const std::string& text : shown) {
    const int decimals = static_cast<int>(text.size() - text.find('.') - 1);
    const std::string format = "%." + std::to_string(decimals) + "f";
    while (next < stored.size() && base::Format(format, {stored[next]}) != text) ++next;
    ASSERT_LT(next, stored.size()) << text << " is not in the workbook";
    finerThanShown = finerThanShown || std::stod(text) != stored[next];
    ++next;
  }
  EXPECT_TRUE(finerThanShown) << "the workbook holds the rounded figures";

  // ---- 清单工程量对比表: 实体项目 and 措施项目 list the sample's bills apart ----
  QTreeWidgetItem* billReport = nullptr;
  for (QTreeWidgetItemIterator it(preview->Tree()); *it && billReport == nullptr; ++it)
    if ((*it)->parent() && (*it)->parent()->parent() &&
        (*it)->data(0, Qt::UserRole + 1).toInt() == 0)
      billReport = *it;
  ASSERT_NE(billReport, nullptr);
  preview->Tree()->setCurrentItem(billReport);
  QApplication::processEvents();
  const auto names = [&] {
    std::set<std::string> texts;
    if (const auto& pages = preview->Space()->PageContainer())
      for (int p = 0; p < pages->PageCount(); ++p)
        for (const auto& c : pages->Page(p).Cells)
          texts.insert(c.Text.substr(0, c.Text.find('\r')));
    return texts;
  };
  const auto entity = names();
  EXPECT_TRUE(entity.count("矩形柱")) << "no entity bill in 实体项目";
  // The planted scaffolding and the table-input items are measure items.
  EXPECT_FALSE(entity.count("综合脚手架"));
  EXPECT_FALSE(entity.count("垂直运输"));
  preview->MeasureItemButton()->click();
  QApplication::processEvents();
  const auto measure = names();
  EXPECT_TRUE(measure.count("综合脚手架"));
  EXPECT_TRUE(measure.count("垂直运输"));
  EXPECT_FALSE(measure.count("矩形柱"));
  Shoot(*shell, "15_bill_report_measure_items");

  // ---- 清单直接汇总对比表: the table-input items carry their typed quantities ----
  QTreeWidgetItem* directReport = nullptr;
  for (QTreeWidgetItemIterator it(preview->Tree()); *it && directReport == nullptr; ++it)
    if ((*it)->parent() && (*it)->parent()->parent() &&
        (*it)->data(0, Qt::UserRole + 1).toInt() == 4)
      directReport = *it;
  ASSERT_NE(directReport, nullptr);
  preview->Tree()->setCurrentItem(directReport);
  QApplication::processEvents();
  // The figures on the row of each named bill.
  const auto figuresOf = [&](const std::string& bill) {
    std::vector<double> figures;
    if (const auto& pages = preview->Space()->PageContainer())
      for (int p = 0; p < pages->PageCount(); ++p) {
        const auto& cells = pages->Page(p).Cells;
        for (const auto& named : cells) {
          if (named.Text.substr(0, named.Text.find('\r')) != bill) continue;
          for (const auto& c : cells)
            if (c.Row == named.Row && !c.Text.empty() &&
                c.Text.find_first_not_of("-0123456789.") == std::string::npos)
              figures.push_back(std::stod(c.Text));
        }
      }
    return figures;
  };
  Shoot(*shell, "15a_direct_summary_table_input");
  // 垂直运输: a measure item in the lump-sum unit counts 1, however many book it; 排水、降水:
  // typed for an element counted twice, 3.5 on side A and, planted, 4 on side B: the row shows
  // both and their difference.
  for (const auto& [bill, quantities] : {std::pair{"垂直运输", std::vector{1.0, 1.0}},
                                         {"排水、降水", std::vector{7.0, 8.0, -1.0}}}) {
    const auto figures = figuresOf(bill);
    for (double quantity : quantities)
      EXPECT_NE(std::find(figures.begin(), figures.end(), quantity), figures.end())
          << bill << " shows no " << quantity;
  }
  preview->EntityItemButton()->click();
  QApplication::processEvents();

  // ---- the 构件 report sets together list every element type of the sample but the rooms, the
  // balconies, the courtyard and the custom elements (no set holds their types), on screen and in
  // their workbooks ----
  std::set<std::string> listed, booked;
  std::vector<QTreeWidgetItem*> sets;
  for (QTreeWidgetItemIterator it(preview->Tree()); *it; ++it) {
    const int id = (*it)->data(0, Qt::UserRole + 1).toInt();
    if ((*it)->parent() && (*it)->parent()->parent() && id >= 8 && id <= 31 && id % 4 == 0)
      sets.push_back(*it);
  }
  EXPECT_EQ(sets.size(), 6u);
  for (QTreeWidgetItem* set : sets) {
    preview->Tree()->setCurrentItem(set);
    QApplication::processEvents();
    const auto pages = preview->Space()->PageContainer();
    ASSERT_NE(pages, nullptr) << preview->Space()->LastError();
    // The texts under the "构件类型" heading (a set running onto a further page keeps its
    // columns there, without the heading).
    int typeCol = -1;
    for (int p = 0; p < pages->PageCount(); ++p) {
      for (const auto& c : pages->Page(p).Cells)
        if (c.Text == "构件类型") typeCol = c.Col;
      for (const auto& c : pages->Page(p).Cells)
        if (c.Col == typeCol) listed.insert(c.Text);
    }
    const std::string file =
        Box / ("set" + std::to_string(set->data(0, Qt::UserRole + 1).toInt()) + ".xlsx");
    AnswerFileDialogs({file});
    preview->Action("acExportToExcelFile")->trigger();
    QApplication::processEvents();
    report::TXlsWorkbook setBook;
    setBook.ReadFromFile(file);
    for (int s = 0; s < setBook.SheetCount(); ++s) {
      std::int32_t typeCol = -1;
      setBook.Sheet(s).ForEachCell([&](std::int32_t col, std::int32_t, const report::TXlsCell& c) {
        if (c.Text == "构件类型") typeCol = col;
      });
      setBook.Sheet(s).ForEachCell([&](std::int32_t col, std::int32_t, const report::TXlsCell& c) {
        if (col == typeCol && c.Kind == report::TXlsCellKind::Text) booked.insert(c.Text);
      });
    }
  }
  Shoot(*shell, "10b_element_report_last_set");
  for (const char* type :
       {"墙", "梁", "板", "柱", "门", "窗", "楼地面", "天棚", "墙面", "踢脚", "女儿墙", "建筑面积",
        "平整场地", "散水", "台阶", "挑檐", "雨篷", "屋面", "保温层", "桩",
        // The fittings (a balcony is in no set: its parts are).
        "吊顶", "墙裙", "独立柱装修", "门联窗", "墙洞", "压顶", "过梁", "保温墙",
        // below the ground storey
        "桩承台", "垫层", "基础梁", "筏板", "集水坑", "独立基础", "大开挖土方", "基槽土方",
        "基坑土方", "大开挖灰土回填", "基槽灰土回填", "基坑灰土回填", "房心回填",
        // the strips and the trench
        "条形基础", "地沟",
        // with the columns and walls
        "墙垛", "构造柱", "柱帽", "柱墩", "后浇带",
        // ribbons
        "带形窗", "带形洞",
        // the stairs (their parts within them) and the inlaid members (no set holds the
        // embedded beam's type; a slab hole books none)
        "楼梯", "连梁", "圈梁", "预制板",
        // the spiral stair (a stair well books none)
        "螺旋梯段", "螺旋板",
        // the swing window, the dormer and the alcoves (no set holds the roof light's type: it
        // is in the element table only)
        "飘窗", "老虎窗", "壁龛"}) {
    EXPECT_TRUE(listed.count(type)) << type << " is in no 构件 report";
    EXPECT_TRUE(booked.count(type)) << type << " is in no exported workbook";
  }
}

// The reasons module 104 gives each element of a type: its own and its drawn rows'.
std::map<std::string, std::set<std::string>> ElementReasons(TVPQCompareResultPage& page,
                                                            const std::string& type) {
  std::map<std::string, std::set<std::string>> byName;
  if (!page.SelectModule(4)) return byName;
  QApplication::processEvents();
  auto* module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(page.FindModule(104).get());
  if (module == nullptr) return byName;
  module->GetControl()
      ->findChild<QGroupBox*>("rgSumType")
      ->findChildren<QRadioButton*>()
      .at(1)
      ->click();
  auto* table = dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
  if (table == nullptr) return byName;
  TVPQEntReportQtyGridFrame& ent = *table->Frame();
  ent.ChangeToEntType(type);
  ent.ExpandTo(3);
  auto& provider = ent.Table().GetProvider();
  std::string element;
  for (std::int32_t row = kFirstBodyRow; row < ent.Grid()->RowCount(); ++row) {
    const TVPQGridLevel level = provider.GetRowLevel(row);
    if (level == TVPQGridLevel::glElement)
      element = ElementName(ent.Table().QueryCellValue(kCaptionA, row));
    else if (level != TVPQGridLevel::glEDO)
      continue;
    const std::string reason = ent.Table().QueryCellValue(kReason, row);
    if (!reason.empty()) byName[element].insert(reason);
  }
  return byName;
}

TEST_F(FirstComparison, CompareConditionsDecideWhatTheNextRunWeighs) {
  // ---- 新建 from the two sample files ----
  AnswerFileDialogs({A, B});
  WhenShown<orva::TORVAAppWizardForm>([&](orva::TORVAAppWizardForm& wizard) {
    WhenShown<setup::TVPQNewProjForm>([&](setup::TVPQNewProjForm& form) {
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      form.BtnFinish()->click();
    });
    wizard.Action("acNewWizard")->trigger();
  });
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  shell->resize(1400, 860);
  shell->show();
  QApplication::processEvents();
  auto* project = dynamic_cast<TVPQProject*>(shell->Logic().Project().get());
  ASSERT_NE(project, nullptr) << (Prompts().empty() ? "" : Prompts().back());

  // ---- 对比条件 opens on 工程信息; opening it leaves nothing new to undo ----
  const auto undoBefore = shell->Logic().UndoCaptions(5);
  const bool modifiedBefore = project->IsModified();
  ShowPage(*shell, "对比条件");
  auto conditions = std::dynamic_pointer_cast<setup::TVPQCompareConditionForm>(
      shell->ProjectForm()->GetCurrentModule());
  ASSERT_TRUE(conditions) << "对比条件 is still the empty page";
  EXPECT_EQ(conditions->CurrentModuleID(), setup::kProjInfoConditionID);
  EXPECT_EQ(conditions->StatusLabel()->text().toStdString(), "审核工程:[A]; 送审工程:[B]");
  Shoot(*shell, "21_conditions_project_information");

  // ---- 属性设置: the wall type's Thickness unticked in the grid, as the user clicks it ----
  QTreeWidget* modules = conditions->Tree();
  modules->setCurrentItem(modules->topLevelItem(2));
  QApplication::processEvents();
  ASSERT_EQ(conditions->CurrentModuleID(), setup::kPropertyConditionID);
  EXPECT_EQ(shell->Logic().UndoCaptions(5), undoBefore);
  EXPECT_EQ(project->IsModified(), modifiedBefore);
  auto module = std::dynamic_pointer_cast<setup::TVPQConditionModule>(
      conditions->FindModule(setup::kPropertyConditionID));
  ASSERT_TRUE(module);
  auto* frame = dynamic_cast<setup::TVPQPropertyCompareConditionFrame*>(module->Frame());
  ASSERT_NE(frame, nullptr);
  QTreeWidgetItem* wall = frame->FindNode(0, 1);
  ASSERT_NE(wall, nullptr);
  frame->Tree()->setCurrentItem(wall);
  QApplication::processEvents();
  auto thickness = project->GetModel()
                       ->FindTable("Business", setup::kTablePropertyConditions)
                       ->LocateByFilter("ElementTypeID = '0' and Code = 'Thickness'");
  ASSERT_TRUE(thickness) << "no condition row for the wall's thickness";
  ASSERT_TRUE(thickness->GetAsBoolean(setup::kFieldNeedCompare));
  grids::TMirokViewGrid& grid = frame->Grid()->InnerGrid();
  std::int32_t row = -1;
  for (std::int32_t r = 0; r < grid.RowCount() && row < 0; ++r) {
    auto record = frame->Grid()->DBGrid().GetRowRecord(r);
    if (record && record->IsSame(*thickness)) row = r;
  }
  ASSERT_GT(row, 0);
  // Clicks on the tick: the first makes the cell current, the second opens its check box.
  const auto clickTick = [&] {
    grid.HideEditor();
    ClickResultRow(grid, 0, row);
    ClickResultRow(grid, 1, row);
    ClickResultRow(grid, 1, row);
    auto* box = grid.Editor() ? qobject_cast<QCheckBox*>(grid.Editor()) : nullptr;
    ASSERT_NE(box, nullptr) << "the cell did not open its check box";
    box->click();
    QApplication::processEvents();
  };
  clickTick();
  EXPECT_FALSE(thickness->GetAsBoolean(setup::kFieldNeedCompare));
  EXPECT_EQ(shell->Logic().UndoCaptions(1), Strings{setup::kCaptionUndoEdit});
  // One undo brings the tick back, on screen too; redo takes it away again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell->Action("acUndo")->isEnabled(); }, 3000));
  shell->Action("acUndo")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(thickness->GetAsBoolean(setup::kFieldNeedCompare));
  EXPECT_EQ(frame->Grid()->DBGrid().GetCellText(1, row), "True");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell->Action("acRedo")->isEnabled(); }, 3000));
  shell->Action("acRedo")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(thickness->GetAsBoolean(setup::kFieldNeedCompare));
  Shoot(*shell, "22_conditions_thickness_unticked");

  // ---- 对比计算: the thicker wall is no longer explained by its properties ----
  ShowPage(*shell, "对比结果");
  auto page =
      std::dynamic_pointer_cast<TVPQCompareResultPage>(shell->ProjectForm()->GetCurrentModule());
  ASSERT_TRUE(page);
  auto run = [&](bool first) {
    Box.Dialogs().ClearRecords();
    if (first) Box.Dialogs().QueueAnswer(base::kMrNo);  // "是否检查基准点"
    bool ended = false;
    WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
      if (first) {
        WhenShown<setup::TVPQFloorMatchForm>(
            [](setup::TVPQFloorMatchForm& match) { match.BtnOK()->click(); });
        dialog.BtnFloorMatch()->click();
      }
      dialog.BtnSelAll()->click();
      PressOkAfterFirstRun(ended);
      dialog.OkButton()->click();
    });
    page->CalcAction()->trigger();
    QApplication::processEvents();
    return ended;
  };
  ASSERT_TRUE(run(true));
  auto walls = ElementReasons(*page, "墙");
  Shoot(*shell, "23_thickness_not_compared");
  ASSERT_TRUE(walls.count("Q-南1"));
  EXPECT_FALSE(walls.at("Q-南1").count("属性"));

  // ---- ticked again on 对比条件 (a run keeps no undo behind it), the next run names 属性 ----
  ShowPage(*shell, "对比条件");
  clickTick();
  EXPECT_TRUE(thickness->GetAsBoolean(setup::kFieldNeedCompare));
  ShowPage(*shell, "对比结果");
  ASSERT_TRUE(run(false));
  walls = ElementReasons(*page, "墙");
  Shoot(*shell, "24_thickness_compared_again");
  ASSERT_TRUE(walls.count("Q-南1"));
  EXPECT_TRUE(walls.at("Q-南1").count("属性"));
}

// 属性设置 lists, for the insulating wall of both samples, the properties its property sheet
// shows (its thickness among them), as it does for the plain wall.
TEST_F(FirstComparison, TheInsulatingWallListsItsPropertiesUnderPropertySettings) {
  AnswerFileDialogs({A, B});
  WhenShown<orva::TORVAAppWizardForm>([&](orva::TORVAAppWizardForm& wizard) {
    WhenShown<setup::TVPQNewProjForm>([&](setup::TVPQNewProjForm& form) {
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      form.BtnFinish()->click();
    });
    wizard.Action("acNewWizard")->trigger();
  });
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  shell->resize(1400, 860);
  shell->show();
  QApplication::processEvents();
  ShowPage(*shell, "对比条件");
  auto conditions = std::dynamic_pointer_cast<setup::TVPQCompareConditionForm>(
      shell->ProjectForm()->GetCurrentModule());
  ASSERT_TRUE(conditions);
  conditions->Tree()->setCurrentItem(conditions->Tree()->topLevelItem(2));
  QApplication::processEvents();
  ASSERT_EQ(conditions->CurrentModuleID(), setup::kPropertyConditionID);
  auto module = std::dynamic_pointer_cast<setup::TVPQConditionModule>(
      conditions->FindModule(setup::kPropertyConditionID));
  ASSERT_TRUE(module);
  auto* frame = dynamic_cast<setup::TVPQPropertyCompareConditionFrame*>(module->Frame());
  ASSERT_NE(frame, nullptr);
  QTreeWidgetItem* insulating = frame->FindNode(1, 1);
  ASSERT_NE(insulating, nullptr) << "no 保温墙 in the tree";
  EXPECT_EQ(insulating->text(0).toStdString(), "保温墙");
  frame->Tree()->setCurrentItem(insulating);
  QApplication::processEvents();
  std::set<std::string> codes;
  for (const auto& row : frame->ShownRows()) {
    EXPECT_EQ(row->GetAsString("ElementTypeID"), "1");
    codes.insert(row->GetAsString("Code"));
  }
  EXPECT_TRUE(codes.count("Thickness")) << "保温墙 lists no 厚度";
  EXPECT_TRUE(codes.count("Material")) << "保温墙 lists no 材料";
  EXPECT_EQ(frame->Grid()->InnerGrid().RowCount() - 1, static_cast<int>(codes.size()));
  Shoot(*shell, "25_conditions_insulating_wall");
}

}  // namespace
}  // namespace vpq
