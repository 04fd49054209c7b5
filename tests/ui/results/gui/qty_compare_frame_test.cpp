// Module 104 on the generated sample comparison, its pool filled with bill rows as a run
// leaves them: the tables and tabs it shows, layouts by view, the row routed to the shown
// tab, maximising, the run brackets, and the bill difference table in it.

#include "ui/results/gui/qty_compare_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/file_utils.h"
#include "base/format.h"
#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/confirm_value_loader.h"
#include "compare/report_data_pool.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/project_form.h"
#include "framework/gui/toolbar_config.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/lump_sum.h"
#include "recording_toolbar_config.h"
#include "report/gui/batch_export_form.h"
#include "report/workbook.h"
#include "ui/results/gui/bill_qty_frame.h"
#include "ui/results/gui/diff_filter_dialog.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/formula_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/result_registration.h"
#include "ui/results/gui/sum_ent_type_frame.h"
#include "ui/results/mark_color.h"
#include "ui/results/results_fixture.h"
#include "ui/results/sample_run.h"
#include "ui/setup/locate_protocol.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

using test::TRecordingToolbarConfig;

using test::RunComparison;

class SampleAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& sample = mxt::test::SampleOutput();
    const std::string kvt = (sample.ContainerFile("A").parent_path() / "Sample.KVT").string();
    mxt::test::InstallSampleRules(Box);
    orva::KVT::SetProjectClass(orva::ORVAProjectClass<TVPQProject>());
    VPQResultPage::RegisterFactories();
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt " + kvt);
    Form = orva::KVT::MainForm();
    ASSERT_NE(Form, nullptr);
    Form->resize(1300, 820);
    Form->show();
    QApplication::processEvents();
    Page =
        std::dynamic_pointer_cast<TVPQCompareResultPage>(Form->ProjectForm()->GetCurrentModule());
    Project = Form->Logic().Project();
    Impl = dynamic_cast<TVPQProject*>(Project.get());
    ASSERT_NE(Impl, nullptr);
    RunComparison(*Impl);
  }
  void TearDown() override {
    Page.reset();
    orva::KVT::SetProjectClass(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  // Module 104 chosen in the result page, as the user opens it; nil when missing.
  TVPQEDOQtyCompareResultFrm* OpenModule() {
    if (!Page) return nullptr;
    int index = 0;
    while (index < Page->ModuleCount() &&
           Page->Tree()->topLevelItem(index)->text(0).toStdString() != kQtyCompareCaption)
      ++index;
    if (!Page->SelectModule(index)) return nullptr;
    return dynamic_cast<TVPQEDOQtyCompareResultFrm*>(Page->FindModule(104).get());
  }
  // Its summary table (总量差异表), nil when missing.
  TVPQSumEntTypeQtyGridFrame* OpenSummary() {
    auto* module = OpenModule();
    return module == nullptr
               ? nullptr
               : dynamic_cast<TVPQSumEntTypeQtyGridFrame*>(module->Table(TVPQTablePart::tpSummary));
  }
  void Shot(QWidget& widget, const char* name) {
    QApplication::processEvents();
    if (const char* dir = std::getenv("RESULTS_SCREENSHOTS"))
      widget.grab().save(QString(dir) + "/" + name);
  }

  mxt::MXTElementModelStartup::TScope ElementModel;
  orva::test::TGuiSandbox Box;
  orva::TORVAMainForm* Form = nullptr;
  std::shared_ptr<TVPQCompareResultPage> Page;
  std::shared_ptr<orva::IORVABaseProject> Project;
  TVPQProject* Impl = nullptr;
};

TEST_F(SampleAnalysis, ThePageMakesTheModuleWithTheBillTableCollapsed) {
  auto* module = OpenModule();
  ASSERT_NE(module, nullptr);
  const auto tabs = ModuleTabsOfBidMode(Impl->GetCombinedBidMode());
  EXPECT_EQ(module->UpperTabs()->isTabVisible(2), tabs.BillTab);
  EXPECT_EQ(module->UpperTabs()->isTabVisible(1), tabs.NormTab);
  EXPECT_EQ(module->GetLayoutID(), kLayoutSummary);
  EXPECT_FALSE(module->BottomPanel()->isVisible());
  EXPECT_FALSE(module->Action("acSumQty")->isVisible());
  // Without a drawing the CAD imports can be used and the drawing's commands cannot,
  // drop-downs included.
  EXPECT_TRUE(module->Action("acImportCAD")->isEnabled());
  EXPECT_FALSE(module->Action("acCADLayer")->isEnabled());
  // Batch export and locating on either side can be used ("定位到MXT", holding the two sides,
  // shows with a current table).
  for (const char* name :
       {"acExportToExcelFile", "acSetBatchExport", "acZoomToMXTA", "acZoomToMXTB"})
    EXPECT_TRUE(module->Action(name)->isEnabled()) << name;
  EXPECT_FALSE(module->Action("acZoomToMXT")->isVisible());
  // The program's parts: the element table and the formula tab.
  auto* element = dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
  ASSERT_NE(element, nullptr);
  ASSERT_NE(element->Frame(), nullptr);
  // Search by element name in the shown element type (the columns) of the sample's run: a part
  // of a name finds unless the whole name is asked for, case aside.
  const struct {
    const char* Text;
    bool Whole;
    std::size_t Hits;
  } searches[] = {{"kz1-0", false, 2}, {"kz1-0", true, 0}, {"kz1-0-0", true, 1}};
  for (const auto& c : searches) {
    std::vector<std::string> keys;
    TVPQFoundRows hits;
    element->Frame()->Find(c.Text, true, TVPQSearchMode::smElementName, c.Whole, keys, hits);
    EXPECT_EQ(hits.size(), c.Hits) << c.Text << " " << c.Whole;
    EXPECT_EQ(keys.size(), hits.size());
    for (const auto& hit : hits) EXPECT_EQ(hit.Text2.rfind("KZ1-0", 0), 0u) << hit.Text2;
  }
  EXPECT_NE(dynamic_cast<TVPQFormulaFrm*>(module->DetailTab(TVPQLowerTab::ltFormula)->Widget()),
            nullptr);
  auto* summary =
      dynamic_cast<TVPQSumEntTypeQtyGridFrame*>(module->Table(TVPQTablePart::tpSummary));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->Widget()->isVisible());
  EXPECT_EQ(summary->Tree()->topLevelItemCount(), 6);
  EXPECT_EQ(summary->HintLabel()->text().toStdString(), kHintTypes);
  // 结构总量表 of the run: one row per structural type, the concrete outer works (steps, eave,
  // canopy) after the frame's, the balcony's coping after them, 合计 last.
  const std::int32_t last = summary->ViewGrid()->RowCount() - 1;
  EXPECT_EQ(summary->Table().QueryCellValue(1, last), "合计");
  EXPECT_EQ(summary->Table().QueryCellValue(1, last - 1), "压顶");
  Shot(*Form, "module104_summary.png");

  module->SelectUpperTab(TVPQUpperTab::utBill);
  auto* bill = dynamic_cast<TVPQBillQtyFrame*>(module->Table(TVPQTablePart::tpBill));
  ASSERT_NE(bill, nullptr);
  // The bill table searches element names in element-name mode, item names otherwise.
  for (auto mode : {TVPQSearchMode::smElementName, TVPQSearchMode::smItemName}) {
    std::vector<std::string> keys;
    TVPQFoundRows hits;
    bill->Table().Find("kl1-0-0x", true, mode, false, keys, hits);
    EXPECT_EQ(hits.empty(), mode == TVPQSearchMode::smItemName);
  }
  // Collapsed: one row per bill item of the run.
  const int items = Impl->GetCompareDataPool()->Array(TVPQPoolArray::Bill).GetCount();
  EXPECT_GT(items, 10);
  EXPECT_EQ(bill->ViewGrid()->BodyRowCount(), items);
  EXPECT_EQ(bill->Table().QueryCellValue(bcIndex, 2), "2");
  EXPECT_TRUE(module->Action("acSumQty")->isVisible());
  EXPECT_TRUE(module->Action("acSearch")->isEnabled());
  EXPECT_EQ(module->GetLayoutID(), kLayoutMap);
  Shot(*Form, "module104_bill.png");
}

// 恢复默认界面风格 leaves the main window its menu and its toolbar: the next showing of 量差分析
// still has 文件 and 保存.
TEST_F(SampleAnalysis, TheDefaultStyleKeepsTheMainMenuAndToolbarForTheNextModule) {
  ASSERT_NE(OpenModule(), nullptr);
  ASSERT_TRUE(Page->SelectModule(0));
  QApplication::processEvents();
  Form->Action("acRevertToRBX")->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(Page->SelectModule(0));
  ASSERT_NE(OpenModule(), nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(Form->MainMenuToolbar()->isVisible());
  EXPECT_TRUE(Form->StandardToolbar()->isVisible());
  Shot(*Form, "module104_after_default_style.png");
}

TEST_F(SampleAnalysis, LayoutsRowsAndHalvesFollowTheView) {
  // 做法 and 示意图 as the stand-ins that record what they get (the next test registers their
  // frames again).
  VPQQtyCompareParts::SetDetailMaker(TVPQLowerTab::ltWork, nullptr);
  VPQQtyCompareParts::SetDetailMaker(TVPQLowerTab::ltMap, nullptr);
  TRecordingToolbarConfig toolbars;
  TVPQEDOQtyCompareResultFrm module(nullptr, Project, &toolbars);
  QWidget* frame = module.GetControl();
  frame->resize(1300, 820);
  frame->show();
  module.Activate();
  QApplication::processEvents();
  module.SelectUpperTab(TVPQUpperTab::utBill);
  EXPECT_EQ(toolbars.Calls, (Strings{"save 140", "apply 141"}));
  toolbars.Calls.clear();
  module.SelectLowerTab(TVPQLowerTab::ltProp);
  module.SelectLowerTab(TVPQLowerTab::ltMap);
  EXPECT_EQ(toolbars.Calls, (Strings{"save 141", "apply 142", "save 142", "apply 141"}));

  // The bill table's row reaches the shown tab only; another tab gets it when chosen.
  auto* bill = dynamic_cast<TVPQBillQtyFrame*>(module.Table(TVPQTablePart::tpBill));
  auto* map = dynamic_cast<TVPQEmptyDetailView*>(module.DetailTab(TVPQLowerTab::ltMap));
  auto* prop = dynamic_cast<TVPQEmptyDetailView*>(module.DetailTab(TVPQLowerTab::ltWork));
  ASSERT_TRUE(bill && map && prop);
  bill->Table().ExpandTo(7);
  const int propRows = prop->RowCount;
  // A floor row: the detail tabs get the floor level.
  const auto& rows = bill->Table().Rows();
  const auto floor = std::find_if(rows.begin(), rows.end(),
                                  [](const auto& r) { return r.Level == TVPQGridLevel::glFloor; });
  ASSERT_NE(floor, rows.end());
  bill->ViewGrid()->FocusCell(bcDiff, static_cast<std::int32_t>(floor - rows.begin()) + 2,
                              grids::TMoveReason::mrMouse);
  EXPECT_EQ(map->LastRow.Level, TVPQGridLevel::glFloor);
  EXPECT_EQ(map->LastRow.TableKind, TVPQTableKind::tkBill);
  EXPECT_EQ(prop->RowCount, propRows);
  module.SelectLowerTab(TVPQLowerTab::ltWork);
  EXPECT_EQ(prop->LastRow.Level, TVPQGridLevel::glFloor);
  EXPECT_TRUE(prop->LastRow.NewRow);
  // Leaving the module and coming back sends the last row again.
  module.Deactivate();
  module.Activate();
  EXPECT_EQ(prop->RowCount, propRows + 2);
  Shot(*frame, "module104_detail.png");

  // The table's maximise item: the upper half keeps all but five pixels, then both halves
  // share the sum again.
  QApplication::processEvents();
  bill->Action("acMaximize")->trigger();
  EXPECT_TRUE(module.State().UpperMaximized);
  EXPECT_EQ(module.BottomPanel()->height(), kCollapsedPanelHeight);
  EXPECT_EQ(bill->Action("acMaximize")->text().toStdString(), kCaptionRestore);
  bill->Action("acMaximize")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(module.State().UpperMaximized);
  EXPECT_GT(module.BottomPanel()->height(), 100);

  // Around a run the tables read nothing; afterwards they show the rows again, collapsed.
  module.HandleMessage(kMsgBeforeRunComparison, 0, 0);
  RunComparison(*Impl);
  module.HandleMessage(kMsgAfterRunComparison, 0, 0);
  EXPECT_EQ(bill->ViewGrid()->BodyRowCount(),
            Impl->GetCompareDataPool()->Array(TVPQPoolArray::Bill).GetCount());
  EXPECT_EQ(bill->ViewGrid()->UpdateCount(), 0);
}

// The shipped dictionaries on the sample's run: the element table groups the compared types
// by kind under their hot-keyed names, walls show their volume, and the finishes summary lists
// one row per finish quantity.
TEST_F(SampleAnalysis, ShippedDictionariesGroupTheTypesAndPickTheShownQuantities) {
  TRecordingToolbarConfig toolbars;
  TVPQEDOQtyCompareResultFrm module(nullptr, Project, &toolbars);
  module.GetControl()->resize(1300, 820);
  module.GetControl()->show();
  module.Activate();
  module.SetSumType(TVPQSumType::stDetail);
  auto* element = dynamic_cast<TVPQEntReportModuleTable*>(module.Table(TVPQTablePart::tpElement));
  ASSERT_TRUE(element && element->Frame());
  auto& table = element->Frame()->Table();
  Strings groups, types;
  for (const auto& group : table.Tree()) {
    groups.push_back(group.Name);
    for (const auto& type : group.Types) types.push_back(type.Text);
  }
  // The sample's custom elements bring the last group.
  EXPECT_EQ(groups, (Strings{"柱", "梁", "墙", "门窗洞", "板", "基础", "土方", "楼梯", "装修",
                             "其它", "自定义"}));
  for (const char* name : {"柱(Z)", "梁(L)", "墙(Q)", "门(M)", "窗(C)", "板(B)", "楼地面(D)"})
    EXPECT_NE(std::find(types.begin(), types.end(), name), types.end()) << name;
  // The wall table: a block of five columns for each shown quantity, volume among them.
  table.ChangeToEntType("墙");
  Strings titles;
  for (std::int32_t col = 0; col < element->Frame()->Grid()->ColCount(); ++col)
    if (table.QueryCellValue(col, 1) == "审核工程量")
      titles.push_back(table.QueryCellValue(col, 0));
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (Strings{"体积(m3)", "长度(m)", "面积(m2)"}));
  Shot(*module.GetControl(), "module104_element_sample.png");
  // 装修总量表: each finish type heads the rows of its shown quantities.
  auto* summary = dynamic_cast<TVPQSumEntTypeQtyGridFrame*>(module.Table(TVPQTablePart::tpSummary));
  ASSERT_NE(summary, nullptr);
  summary->Table().SelectNode(1, false, true);
  Strings rows;
  for (std::int32_t row = 1; row < summary->ViewGrid()->RowCount(); ++row)
    rows.push_back(summary->Table().QueryCellValue(1, row));
  EXPECT_EQ(rows, (Strings{"楼地面", "面积(m2)", "块料面积(m2)", "天棚", "面积(m2)", "吊顶",
                           "面积(m2)", "墙面", "面积(m2)", "墙裙", "面积(m2)", "踢脚", "面积(m2)",
                           "长度(m)", "独立柱装修", "面积(m2)"}));
}

}  // namespace
}  // namespace vpq

#include "compare/results/element_provider.h"
#include "compare/results/sum_provider.h"
#include "framework/event_list.h"
#include "report/vpq_report_data.h"
#include "ui/results/group_fixture.h"
#include "ui/results/results_fixture.h"

namespace vpq {
namespace {

// The summary table in a real grid over hand-built element groups: walls, columns, beams
// and slabs with two quantities each.
TEST(SumEntTypeGrid, ShowsTheStructureTableWithItsTotalRowAndMarks) {
  orva::test::TGuiSandbox box;
  auto model = test::ComparisonModel();
  base::SetDialogService(std::make_shared<base::TAnsweringDialogService>());
  results::test::TTree tree;
  const std::tuple<std::int32_t, const char*, double, double, double, double> types[] = {
      {1, "墙", 48.6, 47.2, 215.4, 220.1},
      {25, "柱", 12.8, 12.8, 96.0, 94.5},
      {15, "梁", 22.35, 23.1, 180.2, 180.2},
      {19, "板", 40.2, 38.9, 310.5, 305.0}};
  for (const auto& [id, name, v1, v2, m1, m2] : types)
    tree.Add({.EntTypeID = id,
              .EntTypeName = name,
              .EDOIDsA = std::to_string(id),
              .EDOIDsB = std::to_string(id),
              .Qtys = {{"TJ", "体积", v1, v2, 0, "m3"}, {"MB", "模板面积", m1, m2, 1, "m2"}}},
             true);
  results::TVPQEntReportQtyGridProvider source(model, nullptr);
  for (auto& type : tree.Types) source.AddGroup(std::move(type));
  results::TVPQEntReportQtyGridSumDataProvider sum(
      model, [](const std::string&, const std::string&, const std::string&, std::int32_t) {
        return true;
      });
  auto log = std::make_shared<zeb::TZEBStreamCommandLog>(model);
  TVPQResultStore store(model,
                        [&](const std::string& undo, const std::string& redo) {
                          zeb::ZEBCommandLog::LogModelCommand(model, log, undo, redo);
                        },
                        {});
  grids::TMirokViewGrid grid;
  TVPQSumEntTypeQtyTable::TSources sources;
  sources.Summary = [&](bool) -> results::TVPQEntReportQtyGridSumDataProvider& { return sum; };
  sources.Source = [&](bool) { return &source; };
  TVPQSumEntTypeQtyTable table(sources, true, store, grid, nullptr, "/p/样例.KVT");
  grid.resize(900, 260);
  grid.show();
  ASSERT_EQ(grid.RowCount(), 7);
  EXPECT_EQ(table.QueryCellValue(1, 6), "合计");
  grid.Selections().AddRange({3, 3, 7, 4});
  table.SetMark(kMarkYellow);
  EXPECT_EQ(test::Rows(*model, "SumEntTypeMark", "Key", "Value").size(), 4U);
  QApplication::processEvents();
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS"))
    grid.grab().save(QString(dir) + "/summary_structure.png");
  base::SetDialogService(nullptr);
}

// ---- the run's results worked through the frames ----

// A left click at a point of a widget, as the mouse gives it.
void Click(QWidget& target, const QPoint& at) {
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(at), QPointF(target.mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
  }
}
// The grid scrolls the column into view first, as the user would.
void ClickCell(grids::TMirokViewGrid& grid, std::int32_t col, std::int32_t row) {
  if (grid.CellRect(col, row).isEmpty()) grid.SetLeftCol(col);
  const QRect cell = grid.CellRect(col, row);
  ASSERT_FALSE(cell.isEmpty()) << col << "/" << row;
  Click(*grid.viewport(), cell.center());
}

// Without a modelling program and without a desktop program for takeoff files, 定位到审核
// says which side's file could not be opened and where locating can still be done.
TEST_F(SampleAnalysis, LocatingWithoutTheModellingProgramNamesTheFileAndWhereToGo) {
  auto* module = OpenModule();
  ASSERT_NE(module, nullptr);
  module->SelectUpperTab(TVPQUpperTab::utBill);
  QApplication::processEvents();
  auto* bill = dynamic_cast<TVPQBillQtyFrame*>(module->Table(TVPQTablePart::tpBill));
  ASSERT_NE(bill, nullptr);
  ClickCell(*bill->ViewGrid(), bcAudited, 2);
  std::vector<std::string> started;
  setup::TORVAPQInterprocessCommunication::SetShellOpen([&](const std::string& path) {
    started.push_back(path);
    return 2;  // nothing took the file
  });
  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrYes);
  module->Action("acZoomToMXTA")->trigger();
  QApplication::processEvents();
  setup::TORVAPQInterprocessCommunication::SetShellOpen(nullptr);
  EXPECT_EQ(started, std::vector<std::string>{Impl->PathA()});
  const auto texts = Box.Dialogs().Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "审核工程未打开，是否打开？");
  EXPECT_EQ(texts[1], std::string(setup::kMsgOpenError) +
                          base::Format(setup::kMsgOpenErrorDetail, {"审核工程", Impl->PathA()}));
}

// The numbers of a summary column on the element-type rows (the total row left out), "-"
// (no such quantity) skipped.
std::vector<double> Numbers(TVPQSumEntTypeQtyTable& table, std::int32_t col, std::int32_t total) {
  std::vector<double> values;
  for (std::int32_t row = 2; row < total; ++row)
    if (const std::string text = table.QueryCellValue(col, row); text != "-")
      values.push_back(std::stod(text));
  return values;
}

TEST_F(SampleAnalysis, TheSummarySortsByTitleClicksAndOneUndoTakesABlockMarkAway) {
  auto* summary = OpenSummary();
  ASSERT_NE(summary, nullptr);
  auto& table = summary->Table();
  auto& grid = *summary->ViewGrid();
  ASSERT_FALSE(table.RowPerQty());
  const std::int32_t total = grid.RowCount() - 1;
  ASSERT_EQ(table.QueryCellValue(1, total), "合计");
  Strings types;
  for (std::int32_t row = 2; row < total; ++row) types.push_back(table.QueryCellValue(1, row));
  std::sort(types.begin(), types.end());

  // The 量差 title of the quantity most element types have.
  std::int32_t diffCol = -1;
  std::size_t most = 0;
  for (std::int32_t col = 2; col < grid.ColCount(); ++col)
    if (table.QueryCellValue(col, 1) == "量差" && Numbers(table, col, total).size() > most) {
      most = Numbers(table, col, total).size();
      diffCol = col;
    }
  ASSERT_GE(most, 2U) << "no quantity shared by two element types";
  // Up, down, up, each with its glyph; the total row stays last and no element type is lost.
  std::vector<std::int32_t> glyphs;
  for (const bool descending : {false, true, false}) {
    ClickCell(grid, diffCol, 1);
    const auto* sort = table.GetSortParams();
    ASSERT_NE(sort, nullptr);
    EXPECT_TRUE(sort->DiffSort.Active);
    EXPECT_EQ(sort->DiffSort.SortKind, descending ? 1 : 0);
    grids::TCellAttrInfo glyph;
    table.QueryCellAttribute(diffCol, 1, grids::ca::kAll, glyph);
    EXPECT_GE(glyph.ImageIndex, 0);
    glyphs.push_back(glyph.ImageIndex);
    auto values = Numbers(table, diffCol, total);
    if (descending) std::reverse(values.begin(), values.end());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << descending;
    EXPECT_EQ(table.QueryCellValue(1, total), "合计");
    Strings sorted;
    for (std::int32_t row = 2; row < total; ++row) sorted.push_back(table.QueryCellValue(1, row));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, types);
  }

  EXPECT_NE(glyphs[0], glyphs[1]);
  EXPECT_EQ(glyphs[0], glyphs[2]);

  // A yellow mark over the first two quantity blocks of every element type: one stored row
  // per quantity a type has there, those cells painted, the third block not; one undo takes
  // every one of them away.
  ASSERT_GE(grid.ColCount(), 12);
  auto model = Impl->GetCompareDataPool()->GetModel();
  const auto marks = [&] { return test::Rows(*model, "SumEntTypeMark", "Key", "Value").size(); };
  const std::size_t before = marks();
  const auto yellow = [&](std::int32_t col, std::int32_t row) {
    grids::TCellAttrInfo info;
    table.QueryCellAttribute(col, row, grids::ca::kAll, info);
    return info.BackColor == grids::Rgb(255, 255, 128);
  };
  grid.Selections().Clear();
  grid.Selections().AddRange({2, 2, 9, total - 1});
  summary->Action("acMarkYellow")->trigger();
  const std::size_t quantities = Numbers(table, 4, total).size() + Numbers(table, 8, total).size();
  EXPECT_GE(quantities, 2U);
  EXPECT_EQ(marks(), before + quantities);
  for (std::int32_t row = 2; row < total; ++row) {
    for (const std::int32_t block : {2, 6}) {
      if (table.QueryCellValue(block + 2, row) == "-") continue;
      for (std::int32_t col = block; col < block + 4; ++col)
        EXPECT_TRUE(yellow(col, row)) << col << "/" << row;
    }
    EXPECT_FALSE(yellow(10, row)) << row;
  }
  EXPECT_EQ(Form->Logic().UndoCaptions(1), Strings{"撤销<对比结果>[标记]值从[原色]到[黄色]的修改"});
  Form->Logic().Undo(1);
  EXPECT_EQ(marks(), before);
  for (std::int32_t row = 2; row < total; ++row) EXPECT_FALSE(yellow(2, row)) << row;
  Shot(*Form, "module104_summary_sorted.png");
}

// One bill item of the run: its grid row and how many rows it holds, itself included.
struct TItemRows {
  std::int32_t Row;
  std::size_t Count;
};
std::vector<TItemRows> ItemRows(const TVPQBillQtyTable& table) {
  std::vector<TItemRows> items;
  const auto& rows = table.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Level == TVPQGridLevel::glBill)
      items.push_back({static_cast<std::int32_t>(i) + 2, 1});
    else if (!items.empty())
      ++items.back().Count;
  return items;
}

// The grid rows the tree shows.
std::vector<std::int32_t> ShownRows(grids::TMirokViewGrid& grid) {
  std::vector<std::int32_t> rows;
  for (std::int32_t i = 0; i < grid.BodyRowCount(); ++i) rows.push_back(grid.BodyRowAt(i));
  return rows;
}

class SampleBillTable : public SampleAnalysis {
 protected:
  void SetUp() override {
    SampleAnalysis::SetUp();
    if (HasFatalFailure()) return;
    Module = OpenModule();
    ASSERT_NE(Module, nullptr);
    Module->SelectUpperTab(TVPQUpperTab::utBill);
    Frame = dynamic_cast<TVPQBillQtyFrame*>(Module->Table(TVPQTablePart::tpBill));
    ASSERT_NE(Frame, nullptr);
  }
  void TearDown() override {
    TVPQFilterForm::SetExecuteHook(nullptr);
    SampleAnalysis::TearDown();
  }
  TVPQBillQtyTable& Table() { return Frame->Table(); }
  grids::TMirokViewGrid& Grid() { return *Frame->ViewGrid(); }
  std::string Cell(std::int32_t col, std::int32_t row) { return Table().QueryCellValue(col, row); }
  void Edit(std::int32_t col, std::int32_t row, const std::string& text) {
    Grid().FocusCell(col, row, grids::TMoveReason::mrProgram);
    ASSERT_TRUE(Grid().ShowEditor());
    Grid().EditorTextEdited(text);
    ASSERT_TRUE(Grid().HideEditor());
  }
  std::size_t Stored(const char* table, const char* key, const char* value) {
    return test::Rows(*Impl->GetCompareDataPool()->GetModel(), table, key, value).size();
  }

  TVPQEDOQtyCompareResultFrm* Module = nullptr;
  TVPQBillQtyFrame* Frame = nullptr;
};

TEST_F(SampleBillTable, TheWorkMismatchFilterKeepsTheOneSidedItemWhole) {
  auto& table = Table();
  const auto all = ItemRows(table);
  // The item rows name their trade (from the takeoff work rows); no other row does.
  table.ExpandTo(7);
  for (std::int32_t row = 2; row < Grid().RowCount(); ++row)
    EXPECT_EQ(Cell(bcTrade, row).empty(), table.RowAt(row)->Level != TVPQGridLevel::glBill) << row;
  table.ExpandTo(0);
  // The run books the planted one-sided work item on one side only and says so on the item.
  std::vector<TItemRows> mismatched;
  std::size_t rows = 0;
  for (const auto& item : all)
    if (Cell(bcReason, item.Row) == kReasonWorkMismatch) {
      mismatched.push_back(item);
      rows += item.Count;
      EXPECT_TRUE(Cell(bcAuditQty, item.Row) == "0" || Cell(bcSubmitQty, item.Row) == "0")
          << Cell(bcAudited, item.Row);
    }
  ASSERT_FALSE(mismatched.empty());
  Strings names;
  for (const auto& item : mismatched) names.push_back(Cell(bcAudited, item.Row));

  table.DropDownListSelected(bcReason, 1, kReasonWorkMismatch);
  EXPECT_TRUE(table.ReasonFilterOn());
  EXPECT_EQ(Cell(bcReason, 1), kReasonWorkMismatch);
  Strings shown;
  for (const auto row : ShownRows(Grid())) shown.push_back(Cell(bcAudited, row));
  EXPECT_EQ(shown, names);               // collapsed to the items
  EXPECT_EQ(table.Rows().size(), rows);  // with every row below them
  table.ExpandTo(7);
  Grid().SetLeftCol(bcUnit);
  Shot(*Form, "module104_bill_mismatch.png");
  table.DropDownListSelected(bcReason, 1, kNoReasonFilter);
  EXPECT_FALSE(table.ReasonFilterOn());
  EXPECT_EQ(ItemRows(table).size(), all.size());
}

// 求和 over an item picked by a text cell (its name) sums that item's quantity columns, as
// picking it by a quantity cell does.
TEST_F(SampleBillTable, SumOverARowPickedByATextCellGivesItsQuantities) {
  auto& table = Table();
  const auto items = ItemRows(table);
  ASSERT_FALSE(items.empty());
  const std::int32_t item = items.front().Row;
  const auto sumAfterClickOn = [&](std::int32_t col) {
    ClickCell(Grid(), col, item);
    EXPECT_EQ(Grid().Row(), item);
    Module->Action("acSumQty")->trigger();
    const auto* sum = table.SumCalculator();
    return sum ? sum->Entries() : TVPQSumEntries{};
  };
  const TVPQSumEntries byText = sumAfterClickOn(bcAudited);
  ASSERT_FALSE(byText.empty());
  const auto audited = std::find_if(byText.begin(), byText.end(), [&](const TVPQSumEntry& e) {
    return e.Caption == Cell(bcAuditQty, 0);
  });
  ASSERT_NE(audited, byText.end());
  EXPECT_DOUBLE_EQ(std::stod(audited->Value), std::stod(Cell(bcAuditQty, item)));
  EXPECT_EQ(sumAfterClickOn(bcAuditQty), byText);
}

TEST_F(SampleBillTable, AFloorLevelDifferenceFilterOpensTheItemsToTheirFloors) {
  auto& table = Table();
  table.ExpandTo(7);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < table.Rows().size(); ++i)
    if (table.Rows()[i].Level == TVPQGridLevel::glFloor &&
        Cell(bcDiff, static_cast<std::int32_t>(i) + 2) != "0")
      ++differing;
  ASSERT_GT(differing, 0U);
  table.ExpandTo(0);

  // 量差 above 0 (absolute) at floor level, chosen in the filter form.
  int opened = 0;
  TVPQFilterForm::SetExecuteHook([&](TVPQFilterForm& form) {
    ++opened;
    form.LevelList()->setCurrentIndex(form.LevelList()->findText(QStringLiteral("楼层")));
    form.DiffRadio()->setChecked(true);
    form.DiffCondition()->setCurrentIndex(0);
    form.DiffEdit()->setText("0");
    form.AbsoluteCheck()->setChecked(true);
    form.CommitButton()->click();
    return form.result();
  });
  Frame->Action("acFilter")->trigger();
  EXPECT_EQ(opened, 1);
  EXPECT_NE(Cell(bcDiff, 1), kFilterCellText);
  std::size_t floors = 0;
  for (const auto row : ShownRows(Grid())) {
    const auto level = table.RowAt(row)->Level;
    EXPECT_TRUE(level == TVPQGridLevel::glBill || level == TVPQGridLevel::glModel ||
                level == TVPQGridLevel::glFloor)
        << row;
    if (level != TVPQGridLevel::glFloor) continue;
    ++floors;
    EXPECT_NE(Cell(bcDiff, row), "0") << row;
  }
  EXPECT_EQ(floors, differing);
  table.CancelQtyFilter();
  EXPECT_EQ(static_cast<std::size_t>(Grid().BodyRowCount()), ItemRows(table).size());
}

TEST_F(SampleBillTable, ConfirmedValuesAndRemarksUndoAndMergedItemsOutliveARun) {
  auto& table = Table();
  // Nothing confirmed yet: every row's 审定值 is its audited quantity, in the normal colour.
  std::vector<std::int32_t> differing;
  for (std::int32_t row = 2; row < Grid().RowCount(); ++row) {
    grids::TCellAttrInfo info;
    table.QueryCellAttribute(bcConfirm, row, grids::ca::kAll, info);
    if (Cell(bcConfirm, row) != Cell(bcAuditQty, row) || info.FontColor != grids::kClDefault)
      differing.push_back(row);
  }
  EXPECT_TRUE(differing.empty()) << differing.size() << " rows, first " << differing.front();

  const std::size_t confirms = Stored("BillConfirm", "ConfirmKey", "ConfirmValue");
  const std::size_t remarks = Stored("BillRemark", "RemarkKey", "RemarkValue");
  const std::int32_t item = ItemRows(table).front().Row;
  const std::string audited = Cell(bcAuditQty, item);
  Edit(bcConfirm, item, "2*3");
  EXPECT_EQ(Cell(bcConfirm, item), "6");
  EXPECT_EQ(Stored("BillConfirm", "ConfirmKey", "ConfirmValue"), confirms + 1);
  EXPECT_EQ(Form->Logic().UndoCaptions(1),
            Strings{"撤销<对比结果>[审定值]值从[" + audited + "]到[6]的修改"});
  Edit(bcRemark, item, "复核");
  EXPECT_EQ(Stored("BillRemark", "RemarkKey", "RemarkValue"), remarks + 1);
  EXPECT_EQ(Cell(bcRemark, item), "复核");
  Form->Logic().Undo(1);
  EXPECT_EQ(Stored("BillRemark", "RemarkKey", "RemarkValue"), remarks);
  EXPECT_EQ(Cell(bcRemark, item), "");
  EXPECT_EQ(Cell(bcConfirm, item), "6");
  Form->Logic().Undo(1);
  EXPECT_EQ(Stored("BillConfirm", "ConfirmKey", "ConfirmValue"), confirms);
  EXPECT_EQ(Cell(bcConfirm, item), audited);

  // Two items of one unit merged into one row; a new run keeps them merged; split back.
  const auto items = ItemRows(table);
  std::int32_t first = -1, second = -1;
  for (std::size_t i = 0; i < items.size() && second < 0; ++i)
    for (std::size_t j = i + 1; j < items.size() && second < 0; ++j)
      if (Cell(bcUnit, items[i].Row) == Cell(bcUnit, items[j].Row)) {
        first = items[i].Row;
        second = items[j].Row;
      }
  ASSERT_GE(second, 0) << "no two items of one unit";
  const std::string keys[] = {table.RowAt(first)->GetRowKey(), table.RowAt(second)->GetRowKey()};
  const double sum = std::stod(Cell(bcAuditQty, first)) + std::stod(Cell(bcAuditQty, second));
  const auto select = [&](std::initializer_list<std::int32_t> rows) {
    Grid().Selections().Clear();
    for (const auto row : rows) Grid().Selections().AddRange({1, row, 1, row});
  };
  std::set<std::string> before;
  for (const auto& i : items) before.insert(table.RowAt(i.Row)->GetRowKey());
  // The merged row: the one item row of a key the run did not make.
  const auto merged = [&]() -> std::int32_t {
    for (const auto& i : ItemRows(table))
      if (!before.count(table.RowAt(i.Row)->GetRowKey())) return i.Row;
    return -1;
  };
  select({first, second});
  Frame->Action("acMergeBill")->trigger();
  EXPECT_EQ(ItemRows(table).size(), items.size() - 1);
  ASSERT_GE(merged(), 2);
  EXPECT_NEAR(std::stod(Cell(bcAuditQty, merged())), sum, 1e-9);
  EXPECT_EQ(Cell(bcConfirm, merged()), Cell(bcAuditQty, merged()));

  Module->HandleMessage(kMsgBeforeRunComparison, 0, 0);
  RunComparison(*Impl);
  Module->HandleMessage(kMsgAfterRunComparison, 0, 0);
  EXPECT_EQ(ItemRows(table).size(), items.size() - 1);
  ASSERT_GE(merged(), 2);

  select({merged()});
  Frame->Action("acSplitBill")->trigger();
  EXPECT_EQ(merged(), -1);
  EXPECT_EQ(ItemRows(table).size(), items.size());
  Strings back;
  for (const auto& i : ItemRows(table)) {
    const std::string key = table.RowAt(i.Row)->GetRowKey();
    if (key == keys[0] || key == keys[1]) back.push_back(key);
  }
  EXPECT_EQ(back.size(), 2U);
}

// Through the grid as the user works it: a right click picks the row the popup menu then
// marks, Enter closes a typed remark, and a 审定值 typed on an element row sums up into its
// floor and item, and into the item's row of the 清单工程量审定表's data.
TEST_F(SampleBillTable, RightClickEnterAndAnElementConfirmedValueThroughTheGrid) {
  auto& table = Table();
  auto& grid = Grid();
  ASSERT_TRUE(grid.isVisible());
  table.ExpandTo(7);
  // The first element row of an item that is no lump sum, with its floor and item rows.
  std::int32_t item = -1, floor = -1, ent = -1;
  for (std::int32_t row = 2; row < grid.RowCount() && ent < 0; ++row) {
    const auto level = table.RowAt(row)->Level;
    if (level == TVPQGridLevel::glBill) item = row;
    if (level == TVPQGridLevel::glFloor) floor = row;
    if (level != TVPQGridLevel::glElement || item < 0) continue;
    const auto* record =
        static_cast<const TVPQBillCompareWorkQtyRecord*>(table.RowAt(item)->Record);
    if (!IsLumpSumItem(record->IsMeasureItem, record->Unit)) ent = row;
  }
  ASSERT_GT(ent, floor);
  ASSERT_GT(floor, item);
  grid.SetTopRow(item);
  const auto at = [&](std::int32_t col, std::int32_t row) {
    QRect cell = grid.CellRect(col, row);
    if (cell.isEmpty()) {
      // Scrolled out of sight: bring the column in, as the user would.
      grid.SetLeftCol(col);
      cell = grid.CellRect(col, row);
    }
    EXPECT_FALSE(cell.isEmpty()) << col << "/" << row;
    return cell.center();
  };
  const auto lineEditor = [&]() -> QLineEdit* {
    QWidget* editor = grid.Editor();
    if (editor == nullptr) return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) return line;
    return editor->findChild<QLineEdit*>();
  };

  // The item row is current; the popup menu opens over the element row and marks it.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at(bcAudited, item));
  ASSERT_EQ(grid.Row(), item);
  const QPoint menuAt = at(bcAudited, ent);
  QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, menuAt);
  EXPECT_EQ(grid.Row(), ent);
  QContextMenuEvent request(QContextMenuEvent::Mouse, menuAt, grid.viewport()->mapToGlobal(menuAt));
  QApplication::sendEvent(grid.viewport(), &request);
  QMenu* menu = Frame->PopupMenu();
  ASSERT_TRUE(menu->isVisible());
  // The menu opens at the pointer (the request's position is the viewport's).
  EXPECT_LE((menu->pos() - grid.viewport()->mapToGlobal(menuAt)).manhattanLength(), 2);
  QAction* yellow = nullptr;
  for (QAction* entry : menu->actions())
    if (entry->text().toStdString() == "标记为黄色") yellow = entry;
  ASSERT_NE(yellow, nullptr);
  yellow->trigger();
  menu->close();
  EXPECT_EQ(table.RowAt(ent)->GetMarkColor(), kMarkYellow);
  EXPECT_EQ(table.RowAt(item)->GetMarkColor(), 0);
  EXPECT_EQ(
      test::Rows(*Impl->GetCompareDataPool()->GetModel(), "BillMark", "QtyColorKey", "QtyColor"),
      Strings{table.RowAt(ent)->GetMarkKey() + "=1"});

  // A remark typed into the cell and closed with Enter.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at(bcRemark, ent));
  QTest::keyClick(&grid, Qt::Key_O, Qt::NoModifier, 'o');
  QLineEdit* remark = lineEditor();
  ASSERT_NE(remark, nullptr);
  QTest::keyClicks(remark, "k");
  QTest::keyClick(remark, Qt::Key_Return);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(Cell(bcRemark, ent), "ok");
  const auto remarks =
      test::Rows(*Impl->GetCompareDataPool()->GetModel(), "BillRemark", "RemarkKey", "RemarkValue");
  EXPECT_EQ(std::count(remarks.begin(), remarks.end(), table.RowAt(ent)->GetRowKey() + "=ok"), 1);

  // 审定值 on the element: 2*3 is 6; the floor and the item become sums over their rows, and
  // the report data the next showing takes again carries the item's new value.
  lur::TBillWorkCompareReportQtyData report(*Impl->GetReportDataPool(), Impl->GetModel(), nullptr);
  const auto* itemRecord =
      static_cast<const TVPQBillCompareWorkQtyRecord*>(table.RowAt(item)->Record);
  const auto reportConfirmed = [&]() -> double {
    report.Refresh();
    const auto& rows = Impl->GetReportDataPool()->GetBillReportRows();
    for (int i = 0; i < report.RowCount(); ++i)
      if (rows[static_cast<std::size_t>(i)].MergedKey == itemRecord->MergedKey)
        return report.GetCellValue(i, 9).AsDouble() *
               UnitMultiplier(rows[static_cast<std::size_t>(i)].UnitText);
    ADD_FAILURE() << "no report row of " << itemRecord->MergedKey;
    return 0;
  };
  const double auditedItem = std::stod(Cell(bcAuditQty, item));
  const double auditedFloor = std::stod(Cell(bcAuditQty, floor));
  const double auditedEnt = std::stod(Cell(bcAuditQty, ent));
  EXPECT_NEAR(reportConfirmed(), auditedItem, 1e-4);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at(bcConfirm, ent));
  QTest::keyClick(&grid, Qt::Key_2, Qt::NoModifier, '2');
  QLineEdit* confirm = lineEditor();
  ASSERT_NE(confirm, nullptr);
  QTest::keyClicks(confirm, "*3");
  QTest::keyClick(confirm, Qt::Key_Return);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(Cell(bcConfirm, ent), "6");
  EXPECT_NEAR(std::stod(Cell(bcConfirm, floor)), auditedFloor - auditedEnt + 6, 1e-3);
  EXPECT_NEAR(std::stod(Cell(bcConfirm, item)), auditedItem - auditedEnt + 6, 1e-3);
  EXPECT_NEAR(reportConfirmed(), itemRecord->ConfirmedQty, 1e-9);
  EXPECT_NEAR(itemRecord->ConfirmedQty, auditedItem - auditedEnt + 6, 1e-3);
  Shot(*Form, "module104_bill_element_confirmed.png");

  // A new run reads the element's stored value back and sums it up again.
  const std::string itemKey = itemRecord->MergedKey;
  Module->HandleMessage(kMsgBeforeRunComparison, 0, 0);
  RunComparison(*Impl);
  Module->HandleMessage(kMsgAfterRunComparison, 0, 0);
  std::int32_t again = -1;
  for (const auto& i : ItemRows(table))
    if (static_cast<const TVPQBillCompareWorkQtyRecord*>(table.RowAt(i.Row)->Record)->MergedKey ==
        itemKey)
      again = i.Row;
  ASSERT_GE(again, 2);
  itemRecord = static_cast<const TVPQBillCompareWorkQtyRecord*>(table.RowAt(again)->Record);
  EXPECT_NEAR(std::stod(Cell(bcConfirm, again)), auditedItem - auditedEnt + 6, 1e-3);
  EXPECT_NEAR(reportConfirmed(), auditedItem - auditedEnt + 6, 1e-3);
}

// A 审定值 typed on an item, then one typed on an element below it: the element's wins and the
// item becomes the sum of its rows again, and the item's typed figure stays readable in its
// remark (stored with it), never dropped unseen.
TEST_F(SampleBillTable, AnItemsTypedValueOverriddenByAnElementStaysInItsRemark) {
  auto& table = Table();
  table.ExpandTo(7);
  std::int32_t item = -1, ent = -1;
  for (std::int32_t row = 2; row < Grid().RowCount() && ent < 0; ++row) {
    const auto level = table.RowAt(row)->Level;
    if (level == TVPQGridLevel::glBill) item = row;
    if (level != TVPQGridLevel::glElement || item < 0) continue;
    const auto* record =
        static_cast<const TVPQBillCompareWorkQtyRecord*>(table.RowAt(item)->Record);
    if (!IsLumpSumItem(record->IsMeasureItem, record->Unit)) ent = row;
  }
  ASSERT_GT(ent, item);
  const double auditedItem = std::stod(Cell(bcAuditQty, item));
  const double auditedEnt = std::stod(Cell(bcAuditQty, ent));
  Edit(bcConfirm, item, "70");
  ASSERT_EQ(Cell(bcConfirm, item), "70");
  EXPECT_EQ(Cell(bcRemark, item), "");

  Edit(bcConfirm, ent, "5");
  EXPECT_EQ(Cell(bcConfirm, ent), "5");
  EXPECT_NEAR(std::stod(Cell(bcConfirm, item)), auditedItem - auditedEnt + 5, 1e-3);
  EXPECT_EQ(Cell(bcRemark, item), "审定值:70");
  const auto remarks =
      test::Rows(*Impl->GetCompareDataPool()->GetModel(), "BillRemark", "RemarkKey", "RemarkValue");
  EXPECT_EQ(
      std::count(remarks.begin(), remarks.end(), table.RowAt(item)->GetRowKey() + "=审定值:70"), 1);
  // A second override keeps one note, with the figure it replaced.
  Edit(bcConfirm, item, "71");
  Edit(bcConfirm, ent, "6");
  EXPECT_EQ(Cell(bcRemark, item), "审定值:71");
  Shot(*Form, "module104_bill_item_note.png");
}

// 编辑 → 复制 of the main form copies the cell of the focused bill table.
TEST_F(SampleBillTable, TheEditMenusCopyTakesTheFocusedTablesCell) {
  const std::int32_t item = ItemRows(Table()).front().Row;
  Form->activateWindow();
  Grid().FocusCell(bcAuditQty, item, grids::TMoveReason::mrProgram);
  Grid().setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), &Grid());
  Form->UpdateActions();
  QAction* copy = Form->Action("acCopy");
  ASSERT_TRUE(copy->isEnabled());
  QApplication::clipboard()->clear();
  copy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Cell(bcAuditQty, item));
}

// An undo changes values, not what is shown: the item opened before it stays open, the
// others stay closed.
TEST_F(SampleBillTable, AnUndoKeepsTheOpenedItemOpen) {
  auto& table = Table();
  table.ExpandTo(0);
  const auto items = ItemRows(table);
  ASSERT_GT(items.size(), 2u);
  const std::int32_t item = items[1].Row;
  Grid().SetRowExpanded(item, true);
  const auto openRows = [&] {
    Strings keys;
    for (std::int32_t row = 2; row < Grid().RowCount(); ++row)
      if (Grid().RowExpanded(row)) keys.push_back(table.RowAt(row)->GetRowKey());
    return keys;
  };
  const Strings before = openRows();
  ASSERT_EQ(before, Strings{table.RowAt(item)->GetRowKey()});
  Edit(bcRemark, item, "复核");
  Form->Logic().Undo(1);
  EXPECT_EQ(openRows(), before);
}

// A command whose store fails under it (the comparison lost its remark table) is prompted;
// the table stays usable.
TEST_F(SampleBillTable, AFailureUnderACommandIsPromptedAndTheProgramGoesOn) {
  auto model = Impl->GetCompareDataPool()->GetModel();
  auto db = model->DatabaseByName("VPQ");
  model->SetState(zeb::TZEBState::Design);
  db->DeleteTable(db->TableIndexOf("BillRemark"));
  model->SetState(zeb::TZEBState::Ready);
  Box.Dialogs().ClearRecords();
  Frame->Action("acCancelSort")->trigger();
  ASSERT_EQ(Box.Dialogs().Texts().size(), 1U);
  EXPECT_NE(Box.Dialogs().Texts()[0].find("BillRemark"), std::string::npos);
  EXPECT_EQ(Grid().UpdateCount(), 0);
  EXPECT_EQ(Cell(bcIndex, 2), "2");
  // And the module: back to the element tab with its summary.
  Module->SelectUpperTab(TVPQUpperTab::utElement);
  EXPECT_EQ(Module->GetLayoutID(), kLayoutSummary);
}

// Batch export of the summary: the ticked summary tables, one sheet each in tree order, in
// one workbook named after the comparison; the table shown before is shown again.
TEST_F(SampleAnalysis, SummaryBatchExportWritesTheTickedTablesAndKeepsTheView) {
  auto* summary = OpenSummary();
  ASSERT_NE(summary, nullptr);
  summary->Table().SelectNode(3, false, true);
  const std::string shown = summary->Table().CurrentTable();
  const std::int32_t rows = summary->ViewGrid()->RowCount();
  struct TNoProgress : report::IVPQBatchProgress {
    void Show(std::int32_t, const std::string&) override {}
    void SetProgress(std::int32_t, const std::string&) override {}
    void Hide() override {}
  } progress;
  const std::string file = base::GetTempFile(base::GetTempPath(), "sums") + ".xlsx";
  std::string asked;
  EXPECT_TRUE(summary->ExportBatch({{"结构总量表", true}, {"门窗总量表", true}, {"楼梯表", false}},
                                   progress, [&](std::string& name) {
                                     asked = name;
                                     name = file;
                                     return true;
                                   }));
  EXPECT_EQ(asked.find(base::ExtractFileNameOnly(Impl->GetFileName())), 0u) << asked;
  report::TXlsWorkbook book;
  book.ReadFromFile(file);
  Strings sheets;
  for (std::int32_t i = 0; i < book.SheetCount(); ++i) sheets.push_back(book.Sheet(i).Name());
  EXPECT_EQ(sheets, (Strings{"结构总量表", "门窗总量表"}));
  EXPECT_FALSE(book.Sheet(0).Empty());
  std::filesystem::remove(file);
  EXPECT_EQ(summary->Table().CurrentTable(), shown);
  EXPECT_EQ(summary->ViewGrid()->RowCount(), rows);
  EXPECT_EQ(summary->Tree()->currentItem(), summary->Tree()->topLevelItem(3));
}

// 设置批量导出 of the module: the choice dialog (all ticked), the program's save dialog, one
// workbook of the element types (分量差异表) or of the summary tables (总量差异表).
TEST_F(SampleAnalysis, BatchExportIsReachableFromTheModuleOnBothElementViews) {
  auto* module = OpenModule();
  ASSERT_NE(module, nullptr);
  report::gui::TVPQSetBatchExportForm::SetExecuteHook(
      [](report::gui::TVPQSetBatchExportForm&) { return int(QDialog::Accepted); });
  std::string file, proposed;
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    proposed = dialog.FileName();
    dialog.SetFileName(file);
    return true;
  });
  auto* sumTypes = module->GetControl()->findChild<QGroupBox*>("rgSumType");
  ASSERT_NE(sumTypes, nullptr);
  const struct {
    int View;
    const char* FirstSheet;
  } cases[] = {{1, "墙"}, {0, "结构总量表"}};
  for (const auto& c : cases) {
    sumTypes->findChildren<QRadioButton*>().at(c.View)->click();
    file = base::GetTempFile(base::GetTempPath(), "batch") + ".xlsx";
    module->Action("acSetBatchExport")->trigger();
    // The save dialog starts in the comparison's folder.
    EXPECT_EQ(base::ExtractFilePath(proposed), base::ExtractFilePath(Impl->GetFileName()))
        << proposed;
    report::TXlsWorkbook book;
    book.ReadFromFile(file);
    ASSERT_GT(book.SheetCount(), 1) << c.View;
    Strings sheets;
    for (std::int32_t i = 0; i < book.SheetCount(); ++i) sheets.push_back(book.Sheet(i).Name());
    EXPECT_NE(std::find(sheets.begin(), sheets.end(), c.FirstSheet), sheets.end()) << c.View;
    std::filesystem::remove(file);
  }
  orva::ORVADialogs::SetDialogHook(nullptr);
  report::gui::TVPQSetBatchExportForm::SetExecuteHook(nullptr);
}

}  // namespace
}  // namespace vpq
