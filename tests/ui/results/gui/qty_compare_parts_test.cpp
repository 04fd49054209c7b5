// Module 104 with the program's parts plugged in: the element difference table, the 计算式
// tab and the search form, on the generated sample comparison.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <memory>
#include <string>

#include "compare/compare_data_pool.h"
#include "compare/results/element_provider.h"
#include "recording_toolbar_config.h"
#include "sample_project_fixture.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/group_fixture.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/formula_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_registration.h"
#include "ui/results/gui/search_form.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "view/gui/scene_view_widget.h"

namespace vpq {
namespace {

using test::TRecordingToolbarConfig;

class QtyCompareParts : public test::SampleProject {
 protected:
  void SetUp() override {
    test::SampleProject::SetUp();
    VPQResultPage::RegisterFactories();
  }
};

// The element table in the module over providers filled as a run leaves them: the row reaches
// the shown tab, the table maximises the upper half, the quantity switch goes both ways; the
// formula tab maximises the lower half; search opens over the shown table and goes with it.
TEST_F(QtyCompareParts, ElementTableFormulaTabAndSearchWorkInTheModule) {
  TVPQCompareDataPool& pool = *Project->GetCompareDataPool();
  results::test::TTree tree;
  for (int id : {1, 2})
    tree.Add({.EntTypeID = 15,
              .EntTypeName = "框架梁",
              .NameA = "KL" + std::to_string(id),
              .NameB = "KL" + std::to_string(id),
              .IDA = id,
              .IDB = id,
              .EDOIDsA = std::to_string(id),
              .EDOIDsB = std::to_string(id),
              .Qtys = {{"TJ", "体积", 3.5 * id, 3.4 * id, 0, "m3"}}},
             true);
  const auto shown = [](const std::string&, const std::string&, const std::string&) {
    return true;
  };
  results::TVPQEntReportQtyGridProvider bill(pool.GetModel(), shown), norm(pool.GetModel(), shown);
  for (auto& type : tree.Types) bill.AddGroup(std::move(type));
  VPQQtyCompareParts::SetTableMaker(
      TVPQTablePart::tpElement, [&](QWidget* parent, std::shared_ptr<orva::IORVABaseProject>) {
        return std::make_unique<TVPQEntReportModuleTable>(parent, *Project, pool, bill, norm);
      });
  {
    TRecordingToolbarConfig toolbars;
    TVPQEDOQtyCompareResultFrm module(nullptr, Project, &toolbars);
    QWidget* frame = module.GetControl();
    frame->resize(1300, 820);
    frame->show();
    module.Activate();
    module.SetSumType(TVPQSumType::stDetail);
    QApplication::processEvents();
    auto* table = dynamic_cast<TVPQEntReportModuleTable*>(module.Table(TVPQTablePart::tpElement));
    ASSERT_NE(table, nullptr);
    TVPQEntReportQtyGridFrame* element = table->Frame();
    EXPECT_TRUE(element->isVisible());
    EXPECT_EQ(module.GetCurrentGrid(), element);

    element->ChangeToEntType("框架梁");
    element->ExpandTo(3);
    auto* map = dynamic_cast<TVPQSketchMapFrm*>(module.DetailTab(TVPQLowerTab::ltMap)->Widget());
    ASSERT_NE(map, nullptr);
    // Without OpenGL (ctest runs the program offscreen) the map shows the views' notice and still
    // takes the rows; run on a screen with OpenGL, it shows the views.
    if (view::gui::TGLSceneViewWidget::OpenGLAvailable())
      EXPECT_EQ(map->Notice(true), nullptr);
    else
      EXPECT_NE(map->Notice(true), nullptr);
    element->Grid()->SelectCell(1, element->Grid()->RowCount() - 1, 0);
    element->RefreshSelection();
    EXPECT_EQ(map->Map().TableKind(), TVPQTableKind::tkElement);
    EXPECT_EQ(map->Map().Level(), TVPQGridLevel::glEDO);
    Shoot(*frame, "module104_element.png");

    element->Action("acMaximize")->trigger();
    EXPECT_TRUE(module.State().UpperMaximized);
    element->Action("acMaximize")->trigger();
    EXPECT_FALSE(module.State().UpperMaximized);

    module.SetBillOrNorm(1);
    EXPECT_FALSE(table->ShowsBillQuantities());
    element->OnSetQtyChoice(0);
    EXPECT_TRUE(module.RadioGroup(true)->findChildren<QRadioButton*>().front()->isChecked());
    module.SetBillOrNorm(0);
    EXPECT_TRUE(table->ShowsBillQuantities());

    module.SelectLowerTab(TVPQLowerTab::ltFormula);
    auto* formula =
        dynamic_cast<TVPQFormulaFrm*>(module.DetailTab(TVPQLowerTab::ltFormula)->Widget());
    ASSERT_NE(formula, nullptr);
    QApplication::processEvents();
    Shoot(*frame, "module104_formula.png");
    formula->MaximizeAction()->trigger();
    EXPECT_TRUE(module.State().LowerMaximized);
    formula->MaximizeAction()->trigger();
    EXPECT_FALSE(module.State().LowerMaximized);

    // One search form at a time, over the shown table; a new view closes it.
    for (int open = 0; open < 2; ++open) module.Action("acSearch")->trigger();
    auto forms = frame->findChildren<TVPQEDOQtyCompareResultSearchFrm*>();
    ASSERT_EQ(forms.size(), 1);
    EXPECT_TRUE(forms.front()->isVisible());
    EXPECT_TRUE(forms.front()->ElementNameButton()->isChecked());
    module.SelectUpperTab(TVPQUpperTab::utBill);
    EXPECT_TRUE(frame->findChildren<TVPQEDOQtyCompareResultSearchFrm*>().isEmpty());
    module.Action("acSearch")->trigger();
    EXPECT_EQ(frame->findChildren<TVPQEDOQtyCompareResultSearchFrm*>().size(), 1);
  }
  VPQQtyCompareParts::SetTableMaker(TVPQTablePart::tpElement, &TVPQEntReportModuleTable::Make);
}

}  // namespace
}  // namespace vpq
