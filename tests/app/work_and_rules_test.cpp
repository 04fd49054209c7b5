// Comparisons of the generated sample made the user's way (新建 with both sample files,
// 对比计算 with its defaults), then: the 做法 tab of module 104 on the planted beam (both
// sides' work items, the formwork item each side has alone light yellow as whole rows, of the
// beam's own bill item, whose expression differs, only that cell) and on a room with its floor
// finish chosen; module 103 计算设置 with its planted settings and table viewers; module 102
// 计算规则 with its planted rules, the differences view, locate and export.
// APP_SCREENSHOTS names a folder for a picture of each step.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "base/dialogs.h"
#include "compare/ext_command_log.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/results/element_provider.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "framework/sys_model_manager.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/results/gui/calc_rule_frame.h"
#include "ui/results/gui/calc_setting_frame.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/work_mode_frame.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/floor_match_form.h"
#include "ui/setup/gui/new_proj_form.h"
#include "ui/setup/gui/table_setting_viewers.h"
#include "ui/setup/locate_protocol.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using shelltest::Shoot;
using shelltest::ShowPage;
using shelltest::WhenShown;

void PressOkAfterWorkRun(bool& ended, int tries = 3000) {
  QTimer::singleShot(50, [&ended, tries] {
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      ended = true;
      EXPECT_TRUE(form->Success()) << form->Message();
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkAfterWorkRun(ended, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

void ClickWorkRow(grids::TMirokViewGrid& grid, std::int32_t col, std::int32_t row) {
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
    mxt::test::InstallSampleRules(Box);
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
    Page =
        std::dynamic_pointer_cast<TVPQCompareResultPage>(Shell->ProjectForm()->GetCurrentModule());
    ASSERT_TRUE(Page);
    QAction* calc = nullptr;
    for (QAction* action : Page->Toolbar()->actions())
      if (action->objectName() == "acCalcQuantity") calc = action;
    ASSERT_NE(calc, nullptr);
    Box.Dialogs().QueueAnswer(base::kMrNo);  // "是否检查基准点"
    bool ended = false;
    WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
      dialog.BtnSelAll()->click();
      PressOkAfterWorkRun(ended);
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

constexpr std::int32_t kWorkCaptionA = 1, kWorkFirstBodyRow = 3;

TEST_F(WorkAndRules, TheWorkTabShowsBothSidesItemsWithTheirDifferences) {
  ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
  ASSERT_TRUE(Page->SelectModule(4));
  QApplication::processEvents();
  auto* module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(Page->FindModule(104).get());
  ASSERT_NE(module, nullptr);
  module->GetControl()
      ->findChild<QGroupBox*>("rgSumType")
      ->findChildren<QRadioButton*>()
      .at(1)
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
  ClickWorkRow(*ent.Grid(), kWorkCaptionA, kWorkFirstBodyRow);
  // The beam whose formwork items differ: its element row.
  std::int32_t beamRow = -1;
  for (std::int32_t row = kWorkFirstBodyRow; row < ent.Grid()->RowCount() && beamRow < 0; ++row) {
    if (provider.GetRowLevel(row) != TVPQGridLevel::glElement) continue;
    ClickWorkRow(*ent.Grid(), kWorkCaptionA, row);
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

  // A room with its floor finish chosen: the finish list picks the finish element.
  {
    ent.ChangeToEntType("房间");
    ent.ExpandTo(3);
    ent.Table().FinishClicked(1);
    std::int32_t roomRow = -1;
    for (std::int32_t row = kWorkFirstBodyRow; row < ent.Grid()->RowCount() && roomRow < 0; ++row)
      if (provider.GetRowLevel(row) == TVPQGridLevel::glElement) roomRow = row;
    ASSERT_GT(roomRow, 0);
    ClickWorkRow(*ent.Grid(), kWorkCaptionA, roomRow);
    EXPECT_TRUE(work->FinishPanel(true)->isVisibleTo(work));
    for (bool sideA : {true, false}) {
      SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
      ASSERT_EQ(work->Finishes(sideA)->count(), 1);
      EXPECT_EQ(work->Finishes(sideA)->currentText(), QString::fromUtf8("楼地面-办公室"));
      // The finish element's items, not the room's: the floor finish's bill item, equal.
      EXPECT_GE(work->ShownElement(sideA), 0);
      bool finishItem = false;
      for (const auto& seen : WorkRows(*work, sideA)) {
        finishItem |= seen.Code == "011101001001";
        EXPECT_TRUE(seen.PaintedFields.empty()) << seen.Code;
      }
      EXPECT_TRUE(finishItem);
    }
    Shoot(*Shell, "work_tab_room_finish");
    ent.Table().FinishClicked(1);
    ent.ChangeToEntType("梁");
    ent.ExpandTo(3);
    ClickWorkRow(*ent.Grid(), kWorkCaptionA, beamRow);
  }

  // A drawn element of the beam: the same items.
  ClickWorkRow(*ent.Grid(), kWorkCaptionA, beamRow + 1);
  if (provider.GetRowLevel(beamRow + 1) == TVPQGridLevel::glEDO) {
    bool formwork = false;
    for (const auto& seen : WorkRows(*work, true)) formwork |= seen.Code == "011702006001";
    EXPECT_TRUE(formwork);
    EXPECT_TRUE(work->Elements(true)->currentText().contains("("));
    Shoot(*Shell, "work_tab_drawn_beam");
  }
}

// The rows of the settings grid shown: caption -> (A, B, yellow, red A, red B).
struct TSettingSeen {
  std::string A, B;
  bool Yellow = false, RedA = false, RedB = false;
};
std::map<std::string, TSettingSeen> SettingRows(TVPQCalcSettingCompareResultFrm& module) {
  std::map<std::string, TSettingSeen> rows;
  const bool diff = module.ShowingDiff();
  grids::TMirokViewGrid& grid = diff ? *module.DiffGrid() : *module.Grid();
  for (int r = 1; r < grid.RowCount(); ++r) {
    TSettingSeen seen{module.CellValue(diff, 2, r), module.CellValue(diff, 3, r)};
    grids::TCellAttrInfo a, b;
    module.CellAttribute(diff, 2, r, grids::ca::kAll, a);
    module.CellAttribute(diff, 3, r, grids::ca::kAll, b);
    seen.Yellow = a.BackColor == grids::TColor(0x0080FFFF) && b.BackColor == a.BackColor;
    seen.RedA = a.FontColor == grids::TColor(0x000000FF);
    seen.RedB = b.FontColor == grids::TColor(0x000000FF);
    rows[module.CellValue(diff, 1, r)] = seen;
  }
  return rows;
}

// Counts the settings viewers made while it watches the application (shown or not): a viewer
// sets its caption as it is made.
class TViewerCounter : public QObject {
 public:
  int Made = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowTitleChange &&
        dynamic_cast<setup::TVPQTableSettingForm*>(watched))
      ++Made;
    return false;
  }
};

std::vector<std::string> TabTexts(QTabBar& tabs) {
  std::vector<std::string> texts;
  for (int i = 0; i < tabs.count(); ++i) texts.push_back(tabs.tabText(i).toStdString());
  return texts;
}

TEST_F(WorkAndRules, TheSettingsModuleMarksDifferencesAndDeviations) {
  ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
  ASSERT_TRUE(Page->SelectModule(1));
  QApplication::processEvents();
  auto* module = dynamic_cast<TVPQCalcSettingCompareResultFrm*>(Page->FindModule(103).get());
  ASSERT_NE(module, nullptr) << "计算设置 is still pending";
  EXPECT_EQ(module->BidMode(), 3);
  EXPECT_EQ(TabTexts(*module->BillOrNormTabs()), (std::vector<std::string>{"清单", "定额"}));
  // The library's settings tables, their tabs padded by their GBK length.
  using TTexts = std::vector<std::string>;
  const TTexts allTabs = TabTexts(*module->CategoryTabs());
  for (const char* tab : {"   墙清单  ", "   板清单  ", "  其他清单 ", "   柱清单  "})
    EXPECT_NE(std::find(allTabs.begin(), allTabs.end(), tab), allTabs.end()) << tab;
  const auto select = [&](const char* caption) {
    for (int i = 0; i < module->CategoryTabs()->count(); ++i)
      if (module->CategoryTabs()->tabText(i).trimmed() == QString::fromUtf8(caption))
        module->CategoryTabs()->setCurrentIndex(i);
    QApplication::processEvents();
    return module->CategoryTabs()->tabText(module->CategoryTabs()->currentIndex()).trimmed() ==
           QString::fromUtf8(caption);
  };
  ASSERT_TRUE(select("墙清单"));

  std::vector<std::pair<std::string, bool>> opened;  // viewer caption, verdict
  setup::SetViewerHook([&](setup::TVPQTableSettingForm& form) {
    form.show();
    QApplication::processEvents();
    opened.emplace_back(form.windowTitle().toStdString(), form.Panel(true)->CellYellow(2, 2));
    Shoot(form, opened.size() == 1 ? "settings_wall_viewer" : "settings_priority_viewer");
    return base::kMrCancel;
  });
  struct TRestore {
    ~TRestore() { setup::SetViewerHook(nullptr); }
  } restore;

  // 墙: the modulus rows differ; the empty over-height start reads its text.
  auto rows = SettingRows(*module);
  ASSERT_TRUE(rows.count("超高起算高度:"));
  EXPECT_EQ(rows["超高起算高度:"].A, "从底开始全部计算超高");
  EXPECT_FALSE(rows["超高起算高度:"].Yellow);
  ASSERT_TRUE(rows.count("墙厚模数:"));
  EXPECT_EQ(rows["墙厚模数:"].A, "墙厚模数");
  EXPECT_TRUE(rows["墙厚模数:"].Yellow);
  {
    // Repainting the rows reuses the modulus verdict: no viewer is built per paint.
    TViewerCounter counter;
    qApp->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
      module->Grid()->repaint();
      EXPECT_TRUE(SettingRows(*module)["墙厚模数:"].Yellow);
    }
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.Made, 0);
  }
  Shoot(*Shell, "settings_wall");
  // Its cell's button opens the modulus viewer.
  int modulusRow = -1;
  for (int r = 1; r < module->Grid()->RowCount(); ++r)
    if (module->CellValue(false, 1, r) == "墙厚模数:") modulusRow = r;
  ASSERT_GT(modulusRow, 0);
  module->Grid()->Source()->EditButtonClick(2, modulusRow);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].first, "墙厚模数");
  EXPECT_TRUE(opened[0].second) << "A's 200 -> 190 row is not light yellow";

  // 板: the planted setting light yellow, and red on B, which leaves the standard.
  ASSERT_TRUE(select("板清单"));
  rows = SettingRows(*module);
  ASSERT_TRUE(rows.count("板分割方式:"));
  EXPECT_TRUE(rows["板分割方式:"].Yellow);
  EXPECT_EQ(rows["板分割方式:"].A, "按梁分割");  // enumerations show their items
  EXPECT_EQ(rows["板分割方式:"].B, "按墙分割");
  EXPECT_FALSE(rows["板分割方式:"].RedA);
  EXPECT_TRUE(rows["板分割方式:"].RedB);
  Shoot(*Shell, "settings_slab");

  // 其他: the precision both sides share off the standard red on both; priorities reordered
  // on B (red on B); B's own setting last.
  ASSERT_TRUE(select("其他清单"));
  rows = SettingRows(*module);
  EXPECT_FALSE(rows["计算精度:"].Yellow);
  EXPECT_TRUE(rows["计算精度:"].RedA);
  EXPECT_TRUE(rows["计算精度:"].RedB);
  EXPECT_TRUE(rows["模板优先级:"].Yellow);
  EXPECT_FALSE(rows["模板优先级:"].RedA);
  EXPECT_TRUE(rows["模板优先级:"].RedB);
  const int last = module->Grid()->RowCount() - 1;
  EXPECT_EQ(module->CellValue(false, 1, last), "楼梯扣板:");
  EXPECT_EQ(module->CellValue(false, 2, last), "");
  EXPECT_EQ(module->CellValue(false, 3, last), "扣除");
  EXPECT_TRUE(SettingRows(*module)["楼梯扣板:"].Yellow);
  Shoot(*Shell, "settings_other");
  for (int r = 1; r < module->Grid()->RowCount(); ++r)
    if (module->CellValue(false, 1, r) == "模板优先级:")
      module->Grid()->Source()->EditButtonClick(3, r);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].first, "构件平齐时模板归属级别顺序");

  // 显示差异: the category that agrees goes, its rows only the differing ones; 显示全部 back.
  module->ShowDiffAction()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(TabTexts(*module->CategoryTabs()),
            (TTexts{"   墙清单  ", "   板清单  ", "  其他清单 "}));
  EXPECT_TRUE(module->DiffGrid()->isVisible());
  rows = SettingRows(*module);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows.count("墙厚模数:"));
  Shoot(*Shell, "settings_differences");
  module->ShowAllAction()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(TabTexts(*module->CategoryTabs()), allTabs);
  EXPECT_TRUE(module->Grid()->isVisible());

  // Export: one workbook, a sheet per bill/norm tab.
  const std::string file = Box / "settings.xlsx";
  module->ChooseFile = [&](const std::string&) { return file; };
  EXPECT_TRUE(module->Export());
  EXPECT_TRUE(fs::exists(file));
}

// The 墙厚模数 cell's editor (text and "…") belongs to its row: a switch of the settings tab
// drops it instead of leaving it over another row with the old text, and Esc drops it also
// while its button has the focus.
TEST_F(WorkAndRules, ASettingsCellEditorGoesWithItsTabAndWithEsc) {
  ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
  ASSERT_TRUE(Page->SelectModule(1));
  QApplication::processEvents();
  auto* module = dynamic_cast<TVPQCalcSettingCompareResultFrm*>(Page->FindModule(103).get());
  ASSERT_NE(module, nullptr);
  const auto select = [&](const char* caption) {
    for (int i = 0; i < module->CategoryTabs()->count(); ++i)
      if (module->CategoryTabs()->tabText(i).trimmed() == QString::fromUtf8(caption))
        QTest::mouseClick(module->CategoryTabs(), Qt::LeftButton, {},
                          module->CategoryTabs()->tabRect(i).center());
    QApplication::processEvents();
  };
  grids::TMirokViewGrid& grid = *module->Grid();
  const auto openModulusEditor = [&] {
    select("墙清单");
    int row = -1;
    for (int r = 1; r < grid.RowCount(); ++r)
      if (module->CellValue(false, 1, r) == "墙厚模数:") row = r;
    EXPECT_GT(row, 0);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, row).center());
    QTest::keyClick(&grid, Qt::Key_F2);
    QApplication::processEvents();
    return grid.Editor();
  };
  ASSERT_NE(openModulusEditor(), nullptr);
  Shoot(*Shell, "settings_modulus_editor");
  select("板清单");
  EXPECT_EQ(grid.Editor(), nullptr);
  EXPECT_FALSE(grid.EditorMode());
  Shoot(*Shell, "settings_slab_after_editor");

  QWidget* editor = openModulusEditor();
  ASSERT_NE(editor, nullptr);
  auto* button = editor->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(grid.Editor(), nullptr);
  EXPECT_FALSE(grid.EditorMode());
}

// A modelling program with every project open that answers 0 and records what it gets.
class TFakePeer : public setup::IORVAPQLocateChannel {
 public:
  setup::TPeerWindow FindMainWindow(const std::string& path, const std::string&) override {
    Paths.push_back(path);
    return 77;
  }
  bool SendMessage(setup::TPeerWindow, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam,
                   int, std::int32_t& reply) override {
    Sent.push_back({static_cast<std::int32_t>(msg), wParam, lParam});
    reply = 0;
    return true;
  }
  std::vector<std::string> Paths;
  std::vector<std::vector<std::int32_t>> Sent;
};

// The rows shown: description -> (A text, B text, yellow).
std::vector<std::tuple<std::string, std::string, std::string, bool>> RuleRows(
    TVPQCalcRuleCompareResultFrm& module) {
  std::vector<std::tuple<std::string, std::string, std::string, bool>> rows;
  const bool diff = module.ShowingDiff();
  grids::TMirokViewGrid& grid = diff ? *module.DiffGrid() : *module.Grid();
  for (int r = 1; r < grid.RowCount(); ++r) {
    grids::TCellAttrInfo info;
    module.CellAttribute(diff, 2, r, grids::ca::kAll, info);
    rows.emplace_back(module.CellValue(diff, 1, r), module.CellValue(diff, 2, r),
                      module.CellValue(diff, 3, r), info.BackColor == grids::TColor(0x0080FFFF));
  }
  return rows;
}

std::set<std::string> TypeNodes(QTreeWidget& tree) {
  std::set<std::string> types;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it)
    if ((*it)->parent()) types.insert((*it)->text(0).toStdString());
  return types;
}

TEST_F(WorkAndRules, TheRulesModulePairsRulesByDescription) {
  ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
  ASSERT_TRUE(Page->SelectModule(2));
  QApplication::processEvents();
  auto* module = dynamic_cast<TVPQCalcRuleCompareResultFrm*>(Page->FindModule(102).get());
  ASSERT_NE(module, nullptr) << "计算规则 is still pending";
  EXPECT_EQ(module->Tabs()->count(), 2);
  using TRow = std::tuple<std::string, std::string, std::string, bool>;
  using TRows = std::vector<TRow>;
  // 墙: the library's rule items; l*h*b against L*H*B is equal, another item light yellow.
  ASSERT_TRUE(module->SelectType(0));
  EXPECT_EQ(RuleRows(*module),
            (TRows{TRow{"墙长度计算", "扣减梁柱", "扣减梁柱", false},
                   TRow{"墙面积计算", "扣减洞口面积大于0.3平米", "扣减梁柱", true},
                   TRow{"墙体积计算", "L*H*B", "l*h*b", false}}));
  Shoot(*Shell, "rules_wall");
  // 梁: a rule only A has; 板: one only B has, after A's.
  ASSERT_TRUE(module->SelectType(15));
  auto beams = RuleRows(*module);
  ASSERT_EQ(beams.size(), 3u);
  EXPECT_EQ(beams[2], (TRow{"梁体积计算", "按实际扣减", "", true}));
  EXPECT_FALSE(std::get<3>(beams[0]));
  ASSERT_TRUE(module->SelectType(19));
  auto slabs = RuleRows(*module);
  ASSERT_EQ(slabs.size(), 3u);
  EXPECT_EQ(std::get<0>(slabs[1]), "板体积计算");
  EXPECT_FALSE(std::get<3>(slabs[1]));
  EXPECT_EQ(slabs[2], (TRow{"板面积计算", "", "扣减洞口面积大于0.3平米", true}));
  // A group node shows nothing.
  module->Tree()->setCurrentItem(module->Tree()->topLevelItem(0));
  module->NodeChosen();
  EXPECT_TRUE(RuleRows(*module).empty());

  // 显示差异 keeps the types with differences; 显示全部 brings the tree back.
  const auto all = TypeNodes(*module->Tree());
  EXPECT_TRUE(all.count("柱"));
  module->Action("acShowDiff")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(TypeNodes(*module->Tree()), (std::set<std::string>{"墙", "梁", "板"}));
  EXPECT_TRUE(module->DiffGrid()->isVisible());
  EXPECT_EQ(RuleRows(*module),
            (TRows{TRow{"墙面积计算", "扣减洞口面积大于0.3平米", "扣减梁柱", true}}));
  Shoot(*Shell, "rules_differences");
  module->Action("acShowAll")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(TypeNodes(*module->Tree()), all);

  // Locate with a modelling program that answers: the hand-over file and message 3037.
  const std::string runtime = Box / "runtime";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = oldRuntime ? oldRuntime : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto peer = std::make_shared<TFakePeer>();
  setup::TORVAPQInterprocessCommunication::SetChannel(peer);
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA ? "定位到审核" : "定位到送审");
    module->Action(sideA ? "acLocateCalcRule" : "AcLocateCalcRuleB")->trigger();
    const std::string path =
        setup::TORVAPQInterprocessCommunication::HandOverPath(setup::kCalcRuleFile);
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      EXPECT_TRUE(!line.empty() && line.back() == '\r');
      lines.push_back(line.substr(0, line.size() - 1));
    }
    // Two names, then per differing type a header of six lines ending "0" and six lines per
    // rule ending "1": three types with one rule each.
    ASSERT_EQ(lines.size(), 2u + 3u * 12u);
    EXPECT_EQ(lines[0], "A.MXT9");
    EXPECT_EQ(lines[1], "B.MXT9");
    for (std::size_t block = 0; block < 3; ++block) {
      EXPECT_EQ(lines[2 + block * 12 + 5], "0");
      EXPECT_EQ(lines[2 + block * 12 + 11], "1");
    }
    ASSERT_FALSE(peer->Sent.empty());
    EXPECT_EQ(peer->Sent.back(), (std::vector<std::int32_t>{3037, sideA ? 0 : 1, 0}));
  }
  setup::TORVAPQInterprocessCommunication::SetChannel(nullptr);
  if (keep.empty())
    ::unsetenv("XDG_RUNTIME_DIR");
  else
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);

  // Side A with bill rules only (bid mode 4): on 定额 its column is empty, every B rule
  // differs, and neither side is located.
  {
    auto* project = dynamic_cast<TVPQProject*>(Shell->Logic().Project().get());
    ASSERT_NE(project, nullptr);
    auto info = project->GetProjectA()->GetModel()->FindTable("Business", "ProjInfo")->Item(0);
    TVPQSideEditScope edit(project->GetProjectA()->GetModel());  // read-only but for edits
    info->SetAsInteger("BidMode", 1);
    TVPQCalcRuleCompareResultFrm billOnlyA(nullptr, Shell->Logic().Project());
    info->SetAsInteger("BidMode", 3);
    EXPECT_EQ(billOnlyA.BidMode(), 4);
    billOnlyA.Tabs()->setCurrentIndex(1);
    ASSERT_TRUE(billOnlyA.SelectType(0));
    const auto rows = RuleRows(billOnlyA);
    EXPECT_EQ(rows.size(), 3u);
    for (const auto& [description, a, b, yellow] : rows) {
      EXPECT_EQ(a, "") << description;
      EXPECT_NE(b, "") << description;
      EXPECT_TRUE(yellow) << description;
    }
    for (const char* action : {"acLocateCalcRule", "AcLocateCalcRuleB"}) {
      Box.Dialogs().ClearRecords();
      billOnlyA.Action(action)->trigger();
      EXPECT_EQ(Box.Dialogs().Texts(),
                std::vector<std::string>{"审核工程没有定额计算规则，不建议定位"});
    }
  }

  // A type whose record has child types in the system model (by their parent type) lists them
  // under its node; a sub-type shows its own rules.
  {
    auto sys = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    auto types = sys->FindTable("DB", "ElementTypeDict");
    types->ByID(19)->SetAsInteger("ElementTypePID", 0);  // 板 under 墙, for the test only
    {
      TVPQCalcRuleCompareResultFrm withSubTypes(nullptr, Shell->Logic().Project());
      QTreeWidgetItem* wall = nullptr;
      for (QTreeWidgetItemIterator it(withSubTypes.Tree()); *it && !wall; ++it)
        if ((*it)->parent() && (*it)->text(0) == "墙") wall = *it;
      ASSERT_NE(wall, nullptr);
      ASSERT_EQ(wall->childCount(), 1);
      EXPECT_EQ(wall->child(0)->text(0).toStdString(), "板");
      withSubTypes.Tree()->setCurrentItem(wall->child(0));
      withSubTypes.NodeChosen();
      EXPECT_EQ(RuleRows(withSubTypes), slabs);
      // 显示差异 keeps 墙 for its own difference and 板 under it.
      withSubTypes.Action("acShowDiff")->trigger();
      QApplication::processEvents();
      wall = nullptr;
      for (QTreeWidgetItemIterator it(withSubTypes.Tree()); *it && !wall; ++it)
        if ((*it)->parent() && (*it)->text(0) == "墙") wall = *it;
      ASSERT_NE(wall, nullptr);
      EXPECT_EQ(wall->childCount(), 1);
    }
    types->ByID(19)->SetNull("ElementTypePID");
    sys->TakePendingCommand();
  }

  // Export: a workbook per tab.
  const std::string folder = Box / "export";
  fs::create_directories(folder);
  module->ChooseFolder = [&] { return folder; };
  EXPECT_TRUE(module->Export());
  int books = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    books += entry.path().extension() == ".xlsx";
  EXPECT_EQ(books, 2);
}

}  // namespace
}  // namespace vpq
