// Module 104 on the generated sample comparison, its pool filled with bill rows as a run
// leaves them: the tables and tabs it shows, layouts by view, the row routed to the shown
// tab, maximising, the run brackets, and the bill difference table in it.

#include "ui/results/gui/qty_compare_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/confirm_value_loader.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/project_form.h"
#include "framework/gui/toolbar_config.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "recording_toolbar_config.h"
#include "ui/results/gui/bill_qty_frame.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/formula_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/result_registration.h"
#include "ui/results/gui/sum_ent_type_frame.h"
#include "ui/results/sample_run.h"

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
    orva::test::WriteAll(Box / "config/HKEY_LOCAL_MACHINE.ini",
                         mxt::test::ReadBytes(sample.RuleSettings()));
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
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
  ASSERT_TRUE(Page);
  int index = 0;
  while (index < Page->ModuleCount() &&
         Page->Tree()->topLevelItem(index)->text(0).toStdString() != kQtyCompareCaption)
    ++index;
  ASSERT_TRUE(Page->SelectModule(index));
  auto* module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(Page->FindModule(104).get());
  ASSERT_NE(module, nullptr);
  const auto tabs = ModuleTabsOfBidMode(Impl->GetCombinedBidMode());
  EXPECT_EQ(module->UpperTabs()->isTabVisible(2), tabs.BillTab);
  EXPECT_EQ(module->UpperTabs()->isTabVisible(1), tabs.NormTab);
  EXPECT_EQ(module->GetLayoutID(), kLayoutSummary);
  EXPECT_FALSE(module->BottomPanel()->isVisible());
  EXPECT_FALSE(module->Action("acSumQty")->isVisible());
  // Commands of later packages are there but cannot be used, drop-downs included.
  for (const char* name : {"acImportCAD", "acCADLayer", "acZoomToMXT", "acLookNMInput"})
    EXPECT_FALSE(module->Action(name)->isEnabled()) << name;
  EXPECT_TRUE(module->Action("acExportToExcelFile")->isEnabled());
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
  // 结构总量表 of the run: one row per structural type, 合计 last.
  const std::int32_t last = summary->ViewGrid()->RowCount() - 1;
  EXPECT_EQ(summary->Table().QueryCellValue(1, last), "合计");
  EXPECT_EQ(summary->Table().QueryCellValue(1, last - 1), "板");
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

TEST_F(SampleAnalysis, LayoutsRowsAndHalvesFollowTheView) {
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
  auto* prop = dynamic_cast<TVPQEmptyDetailView*>(module.DetailTab(TVPQLowerTab::ltProp));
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
  module.SelectLowerTab(TVPQLowerTab::ltProp);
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
  EXPECT_EQ(groups, (Strings{"柱", "梁", "墙", "门窗洞", "板", "装修"}));
  for (const char* name : {"柱(Z)", "梁(L)", "墙(Q)", "门(M)", "窗(C)", "板(B)", "楼地面(D)"})
    EXPECT_NE(std::find(types.begin(), types.end(), name), types.end()) << name;
  // The wall table: a block of five columns for each shown quantity, volume among them.
  table.ChangeToEntType("墙");
  Strings titles;
  for (std::int32_t col = 0; col < element->Frame()->Grid()->ColCount(); ++col)
    if (table.QueryCellValue(col, 1) == "审核工程量") titles.push_back(table.QueryCellValue(col, 0));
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
  EXPECT_EQ(rows, (Strings{"楼地面", "面积(m2)", "块料面积(m2)", "天棚", "面积(m2)", "墙面",
                           "面积(m2)", "踢脚", "面积(m2)", "长度(m)"}));
}

}  // namespace
}  // namespace vpq

#include "compare/results/element_provider.h"
#include "compare/results/sum_provider.h"
#include "framework/event_list.h"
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

}  // namespace
}  // namespace vpq
