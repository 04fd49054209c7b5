// The quantity and expression windows of the sketch map in the program, as a new user works
// them after 对比计算 on the generated sample: 工程量 with two walls picked in view A opens
// 查看构件图元工程量 (grouped by the rule library's terms, its work page, 设置分类及工程量 with
// Cancel and OK, the export to a new workbook), and 计算式 on a wall opens its quantities'
// expressions and, on 查看计算规则, the rules behind its volume. APP_SCREENSHOTS names a folder
// for pictures.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/str_utils.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/main_form_logic.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/core/selection_set.h"
#include "projects/container_fixture.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"
#include "report/gui/classified_qty_frame.h"
#include "report/gui/lur_extend_grid.h"
#include "report/gui/query_work_qty_frame.h"
#include "report/gui/set_query_condition_form.h"
#include "report/gui/show_classified_qty_form.h"
#include "report/gui/show_edo_expr_form.h"
#include "report/show_edo_expr.h"
#include "report/show_edo_strategy.h"
#include "report/workbook.h"
#include "result_row_click.h"
#include "sketch_map_walk.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/qty_compare_tools.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "ui/results/module_cmd_states.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

class QuantityWindowsWalk : public test::TSketchMapWalk {
 protected:
  void SetUp() override {
    // The window's workbooks go to the user's private runtime folder: the sandbox's here.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    FOldRuntime = run ? std::optional<std::string>(run) : std::nullopt;
    fs::create_directories(Box / "run");
    ::chmod((Box / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (Box / "run").c_str(), 1);
    test::TSketchMapWalk::SetUp();
  }
  void TearDown() override {
    test::TSketchMapWalk::TearDown();
    SetShowEdoStrategyMaker(nullptr);
    if (FOldRuntime)
      ::setenv("XDG_RUNTIME_DIR", FOldRuntime->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

  // The first floor row of the element type: the views show that floor's elements of the type.
  void ClickFloorRow(const char* type) {
    auto* table = dynamic_cast<TVPQEntReportModuleTable*>(Module->Table(TVPQTablePart::tpElement));
    ASSERT_NE(table, nullptr);
    TVPQEntReportQtyGridFrame& ent = *table->Frame();
    ent.ChangeToEntType(type);
    ent.ExpandTo(1);
    std::int32_t found = -1;
    for (std::int32_t row = test::kMapFirstBodyRow; row < ent.Grid()->RowCount() && found < 0;
         ++row)
      if (ent.Table().GetProvider().GetRowLevel(row) == TVPQGridLevel::glFloor) found = row;
    ASSERT_GT(found, 0) << "no floor row of " << type;
    test::ClickResultRow(*ent.Grid(), test::kMapCaptionA, found);
  }
  // A click on the middle of the element in side A's view.
  void Pick(mxt::TMXTElementDrawObj& edo) {
    const auto box = edo.GetBox();
    ClickAt(true, (box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2);
  }
  TShowEdoQtyCmdState* QtyStateA() const { return Module->Tools()->QtyState(true); }
  mxt::TMXT2008Project& SideA() const { return *Map->Map().Side(true); }
  zeb::IZEBDatabase& BusinessA() const { return *SideA().GetModel()->DatabaseByName("Business"); }
  mxt::TMXTEDOQtyManager& StoreA() const {
    return dynamic_cast<TVPQProject&>(*Shell->Logic().Project()).GetQtyManagerA();
  }
  // The stored bill quantity of the walls under a quantity code (internal values where the
  // store holds no report value), as the classified page sums it.
  double Stored(const std::vector<mxt::TMXTElementDrawObj*>& walls, const std::string& code) {
    double sum = 0;
    for (auto* wall : walls) {
      auto report = StoreA().GetReportQtyByCode(true, wall->GetEDOID(), code);
      if (!report.empty()) {
        for (const auto& r : report) sum += r.Quantity;
      } else {
        for (const auto& r : StoreA().GetInternalQtyByCode(true, wall->GetEDOID(), code))
          sum += r.Quantity;
      }
    }
    return sum;
  }
  // The codes and captions of the walls' used bill quantities, in the setting's order.
  std::vector<std::pair<std::string, std::string>> WallBillQuantities() const {
    std::vector<std::pair<std::string, std::string>> codes;
    auto settings = BusinessA().TableByName("ShowQtySetting");
    auto dict = BusinessA().TableByName("QtyDict");
    for (int i = 0; i < settings->Count(); ++i) {
      auto row = settings->Item(i);
      if (row->GetAsInteger("ElementTypeID") == 0 && row->GetAsInteger("QtyType") == 0 &&
          row->GetAsInteger("ShowQtyType") == 0 && row->GetAsInteger("UsedFlag") == 1)
        if (auto qty = dict->ByID(row->GetAsInteger("QtyID")))
          codes.emplace_back(qty->GetAsString("Code"), qty->GetAsString("Description"));
    }
    return codes;
  }
  static std::vector<std::string> RowCells(lur::TLURExtendGrid& grid, int row) {
    std::vector<std::string> cells;
    for (int col = 1; col < grid.ColCount(); ++col) cells.push_back(grid.ShownText(col, row));
    return cells;
  }
  // The terms the classified page groups walls by: the first three header cells.
  static std::vector<std::string> GroupHeader(lur::TShowClassifiedEDOQtyForm& form) {
    const auto header = RowCells(*form.ClassifiedFrame()->BillGrid(), 2);
    return {header.begin(), header.begin() + std::min<std::size_t>(3, header.size())};
  }
  // 设置分类及工程量 as the user works it: the second term's row clicked, 上移, then the button.
  void MoveSecondTermUp(lur::TShowClassifiedEDOQtyForm& form, bool ok) {
    bool ran = false;
    test::WhenShown<lur::TSetQueryConditionAndQtyFrom>(
        [&](lur::TSetQueryConditionAndQtyFrom& dialog) {
          ran = true;
          auto& grid = dialog.Grid()->InnerGrid();
          test::ClickResultRow(grid, 1, dialog.Grid()->GridCore().FirstBodyRow() + 1);
          EXPECT_EQ(dialog.CurrentIndex(), 1);
          QTest::mouseClick(dialog.MoveUpButton(), Qt::LeftButton);
          EXPECT_EQ(
              dialog.Grid()->GridCore().QueryCellValue(1, dialog.Grid()->GridCore().FirstBodyRow()),
              "材料");
          Shoot(dialog, ok ? "quantity_settings_ok" : "quantity_settings_cancel");
          QTest::mouseClick(ok ? dialog.OkButton() : dialog.CancelButton(), Qt::LeftButton);
        });
    QTest::mouseClick(form.SettingButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(ran) << "设置分类及工程量 did not open";
  }
  // A wall of the list with a stored volume that has an expression.
  mxt::TMXTElementDrawObj* WallWithVolume(const std::vector<mxt::TMXTElementDrawObj*>& walls) {
    for (auto* wall : walls)
      for (const auto& r : StoreA().GetReportQty(true, wall->GetEDOID()))
        if (r.Code == "TJ" && r.HasExpression) return wall;
    return nullptr;
  }

 private:
  std::optional<std::string> FOldRuntime;
};

TEST_F(QuantityWindowsWalk, TwoWallsPickedShowTheirQuantitiesAndAWallItsExpressions) {
  ASSERT_NO_FATAL_FAILURE(OpenAndRun(
      (mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT").string()));
  ASSERT_NO_FATAL_FAILURE(ClickFloorRow("墙"));
  std::vector<mxt::TMXTElementDrawObj*> walls;
  for (auto* edo : Map->Map().RowList(true))
    if (edo->GetElementTypeID() == 0 && !IsVirtualWallEDO(*edo)) walls.push_back(edo);
  ASSERT_GE(walls.size(), 3U) << "the floor row shows fewer than three walls";
  auto* modelA = SideA().GetModel().get();

  // 工程量 starts on what the row selected: every wall of the floor.
  QAction* qty = Module->Action("acShowEdoQty");
  ASSERT_TRUE(qty->isEnabled()) << "工程量 is greyed";
  qty->trigger();
  ASSERT_NE(QtyStateA(), nullptr);
  auto* rowForm = dynamic_cast<lur::TShowClassifiedEDOQtyForm*>(QtyStateA()->GetForm());
  ASSERT_NE(rowForm, nullptr) << "工程量 made no quantity window";
  EXPECT_TRUE(rowForm->IsShown());
  EXPECT_EQ(rowForm->EDOs().size(), walls.size());
  // Off and on again: nothing picked, no window.
  qty->trigger();
  qty->trigger();
  ASSERT_NE(QtyStateA(), nullptr);
  EXPECT_EQ(QtyStateA()->GetSelSetService()->GetCount(), 0);
  EXPECT_FALSE(QtyStateA()->GetForm() && QtyStateA()->GetForm()->IsShown());

  // Two walls picked in view A.
  std::vector<mxt::TMXTElementDrawObj*> picked = {walls[0], walls[1]};
  Pick(*picked[0]);
  Pick(*picked[1]);
  auto* form = dynamic_cast<lur::TShowClassifiedEDOQtyForm*>(QtyStateA()->GetForm());
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->IsShown());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->EDOs(), picked);
  EXPECT_EQ(form->ElementType(), 0);
  EXPECT_EQ(form->Caption(), "查看构件图元工程量");
  EXPECT_EQ(form->Bounds().Width, 600);
  EXPECT_EQ(form->Bounds().Height, 500);

  // 构件工程量: grouped by the library's terms for walls; the total row sums what the store
  // holds for the two walls.
  EXPECT_EQ(form->PageControl()->tabText(0).toStdString(), "构件工程量");
  EXPECT_EQ(GroupHeader(*form), (std::vector<std::string>{"楼层", "材料", "厚度"}));
  auto& grid = *form->ClassifiedFrame()->BillGrid();
  const auto quantities = WallBillQuantities();
  ASSERT_FALSE(quantities.empty());
  const auto header = RowCells(grid, 2);
  const auto total = RowCells(grid, grid.RowCount() - 1);
  ASSERT_EQ(header.size(), 3 + quantities.size());
  EXPECT_EQ(total[0], "总计");
  for (std::size_t i = 0; i < quantities.size(); ++i) {
    EXPECT_EQ(header[3 + i].rfind(quantities[i].second, 0), 0U) << header[3 + i];
    EXPECT_NEAR(base::StrToFloatDef(total[3 + i], -1), Stored(picked, quantities[i].first), 0.01)
        << quantities[i].first;
  }
  EXPECT_GT(Stored(picked, quantities[0].first), 0);
  Shoot(*form, "quantity_window_classified");
  Shoot(*Shell, "quantity_window_over_sketch_map");

  // 做法工程量: the two walls' work items.
  EXPECT_EQ(form->PageControl()->tabText(1).toStdString(), "做法工程量");
  QTest::mouseClick(form->PageControl()->tabBar(), Qt::LeftButton, {},
                    form->PageControl()->tabBar()->tabRect(1).center());
  EXPECT_EQ(form->PageControl()->currentIndex(), 1);
  EXPECT_GT(form->WorkQtyFrame()->Grid()->RowCount(), 1);
  Shoot(*form, "quantity_window_work");
  QTest::mouseClick(form->PageControl()->tabBar(), Qt::LeftButton, {},
                    form->PageControl()->tabBar()->tabRect(0).center());

  // 设置分类及工程量: a term moved and Cancel leaves the grouping; moved and OK regroups.
  ASSERT_NO_FATAL_FAILURE(MoveSecondTermUp(*form, false));
  EXPECT_EQ(GroupHeader(*form), (std::vector<std::string>{"楼层", "材料", "厚度"}));
  EXPECT_FALSE(modelA->HasPendingChanges());
  ASSERT_NO_FATAL_FAILURE(MoveSecondTermUp(*form, true));
  EXPECT_EQ(GroupHeader(*form), (std::vector<std::string>{"材料", "楼层", "厚度"}));
  Shoot(*form, "quantity_window_regrouped");

  // 导出到Excel: both pages in a new workbook handed to the desktop's application.
  std::vector<std::string> opened;
  form->SetFileOpener([&](const std::string& file) { opened.push_back(file); });
  QTest::mouseClick(form->ExportToExcelButton(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1U);
  report::TXlsWorkbook book;
  book.ReadFromFile(opened[0]);
  std::vector<std::string> sheets;
  for (int i = 0; i < book.SheetCount(); ++i) sheets.push_back(book.Sheet(i).Name());
  EXPECT_NE(std::find(sheets.begin(), sheets.end(), "(墙)清单工程量"), sheets.end());
  EXPECT_NE(std::find(sheets.begin(), sheets.end(), "(墙)做法工程量"), sheets.end());

  // 计算式 ends 工程量 (its window goes) and shows one wall's expressions.
  auto* wall = WallWithVolume(walls);
  ASSERT_NE(wall, nullptr) << "no wall with a stored volume expression";
  QAction* expr = Module->Action("acShowEdoExpr");
  ASSERT_TRUE(expr->isEnabled()) << "计算式 is greyed";
  expr->trigger();
  EXPECT_FALSE(qty->isChecked());
  ASSERT_NE(QtyStateA(), nullptr);
  EXPECT_EQ(QtyStateA()->Strategy()->Kind(), TVPQShowEdoKind::Expressions);
  Pick(*wall);
  auto* viewer = dynamic_cast<lur::TShowEDOQtyExprForm*>(QtyStateA()->GetForm());
  ASSERT_NE(viewer, nullptr) << "计算式 made no viewer";
  ASSERT_TRUE(viewer->IsShown());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
  EXPECT_EQ(viewer->Caption(), "查看构件图元工程量计算式");
  EXPECT_FALSE(viewer->RulePanel()->isVisible());
  const std::string text = viewer->ExprEdit()->toPlainText().toStdString();
  for (const auto& r : StoreA().GetReportQty(true, wall->GetEDOID())) {
    if (r.Code == "TJ") {
      EXPECT_NE(text.find("体积=" + r.Expression + "="), std::string::npos) << text;
    }
  }
  Shoot(*viewer, "expression_viewer");

  // The volume alone, then 查看计算规则: its library rule chooses with IIF(Thickness>0, ...);
  // the wall has a thickness, so only the volume's own rule is matched.
  const int volume = viewer->QuantityBox()->findText(QString::fromUtf8("体积(m3)"));
  ASSERT_GE(volume, 0);
  QComboBox* box = viewer->QuantityBox();
  box->setFocus();
  for (int i = 0; i < box->count() && box->currentIndex() != volume; ++i)
    QTest::keyClick(box, box->currentIndex() < volume ? Qt::Key_Down : Qt::Key_Up);
  ASSERT_EQ(box->currentIndex(), volume);
  QTest::mouseClick(viewer->ShowRulesButton(), Qt::LeftButton);
  EXPECT_TRUE(viewer->RulePanel()->isVisible());
  std::vector<std::string> rules, reports;
  auto table = viewer->Core().RuleTable();
  for (int i = 0; i < table->Count(); ++i) {
    rules.push_back(table->Item(i)->GetAsString("CalcRuleName"));
    reports.push_back(table->Item(i)->GetAsString("ReportName"));
  }
  EXPECT_EQ(rules, (std::vector<std::string>{"墙体积计算"}));
  EXPECT_EQ(reports, (std::vector<std::string>{"体积"}));
  Shoot(*viewer, "expression_viewer_rules");
  Shoot(*Shell, "expression_viewer_over_sketch_map");

  // The tool ends; side A is as it was submitted.
  expr->trigger();
  EXPECT_FALSE(expr->isChecked());
  EXPECT_FALSE(SideA().IsModified());
}

// Whether the side's view runs a state of that class.
bool RunsState(TVPQSketchMapFrm& map, bool audit, const char* stateClass) {
  for (auto state = map.Map().Viewer(audit).GetRootState(); state; state = state->GetChildState())
    if (state->IsKindOf(stateClass)) return true;
  return false;
}

// Esc in a view ends the tool running there as its button does: in both views, the button
// released and the quantity window gone; the next press starts it again.
TEST_F(QuantityWindowsWalk, EscInAViewEndsTheToolAndReleasesItsButton) {
  ASSERT_NO_FATAL_FAILURE(OpenAndRun(
      (mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT").string()));
  ASSERT_NO_FATAL_FAILURE(ClickFloorRow("墙"));
  struct TTool {
    const char* Action;
    const char* State;
  };
  const TTool tools[] = {{"acShowEdoQty", "TShowEdoQtyCmdState"},
                         {"acShowEdoExpr", "TShowEdoQtyCmdState"},
                         {"acShowPropInfo", "TShowEDOPropInfoState"},
                         {"acCalcLength", "TCalc2PointlengthState"},
                         {"acCalcRegionArea", "TCalcRegionAreaState"}};
  for (const bool escInA : {true, false}) {
    for (const TTool& t : tools) {
      SCOPED_TRACE(std::string(t.Action) + (escInA ? " Esc in A" : " Esc in B"));
      QAction* tool = Module->Action(t.Action);
      ASSERT_TRUE(tool->isEnabled());
      tool->trigger();
      ASSERT_TRUE(tool->isChecked());
      ASSERT_TRUE(RunsState(*Map, true, t.State) && RunsState(*Map, false, t.State));
      auto* qtyState = QtyStateA();
      if (qtyState) Pick(*Map->Map().RowList(true).front());
      // The window goes with its state: watched through a guard, not the state's pointer.
      QPointer<QWidget> form = qtyState ? dynamic_cast<QWidget*>(qtyState->GetForm()) : nullptr;
      if (qtyState) {
        ASSERT_TRUE(form && form->isVisible()) << "no quantity window shown";
      }
      QWidget* view = Map->ViewWidget(escInA);
      view->setFocus();
      QTest::keyClick(view, Qt::Key_Escape);
      QApplication::processEvents();
      EXPECT_FALSE(tool->isChecked()) << "the button stays pressed";
      EXPECT_FALSE(RunsState(*Map, true, t.State));
      EXPECT_FALSE(RunsState(*Map, false, t.State));
      EXPECT_FALSE(form && form->isVisible()) << "the quantity window stays";
      // Pressed again, the tool starts rather than ends.
      tool->trigger();
      EXPECT_TRUE(tool->isChecked());
      EXPECT_TRUE(RunsState(*Map, true, t.State) && RunsState(*Map, false, t.State));
      tool->trigger();
      EXPECT_FALSE(tool->isChecked());
    }
  }
  EXPECT_FALSE(SideA().IsModified());
}

}  // namespace
}  // namespace vpq
