#pragma once

// The walks through 示意图 of 量差分析 in the program, as a new user reaches it: the comparison
// opened from the command line with the program's own wiring, 对比计算 with its defaults, the
// element table of the difference analysis on a row, and the two plan views drawn in OpenGL
// on the X display. APP_SCREENSHOTS names a folder for pictures.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "base/dialogs.h"
#include "base/format.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/results/element_provider.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "framework/gui/welcome_wizard.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "result_row_click.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/floor_match_form.h"
#include "ui/setup/gui/new_proj_form.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"

namespace vpq::test {

namespace fs = std::filesystem;
using shelltest::ShowPage;
using shelltest::WhenShown;

constexpr std::int32_t kMapCaptionA = 1, kMapFirstBodyRow = 3;

// Presses "确定" of the run's progress dialog once the run has ended.
inline void PressOkAfterMapRun(bool& ended, int tries = 3000) {
  QTimer::singleShot(50, [&ended, tries] {
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      ended = true;
      EXPECT_TRUE(form->Success()) << form->Message();
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkAfterMapRun(ended, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

class TSketchMapWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    mxt::test::InstallSampleRules(Box);
    fs::create_directories(Box / "src");
    app::InstallProgramWiring();
    orva::KVT::SetAppWizard(&orva::ORVAAppWizardFrm::ShowAppWizard);
  }
  void TearDown() override {
    Module = nullptr;
    Map = nullptr;
    Page.reset();
    // Closed as the user closes it: the views' fonts go while Qt still runs.
    if (Shell) {
      Box.Dialogs().QueueAnswer(base::kMrNo);  // not saved
      Shell->Logic().CloseProject();
      QApplication::processEvents();
    }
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

  static void Shoot(QWidget& widget, const std::string& name) {
    if (const char* dir = std::getenv("APP_SCREENSHOTS")) {
      QApplication::processEvents();
      widget.grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
    }
  }

  // The comparison opened as the program opens the one named on its command line, 对比计算
  // with its defaults, and module 104's element table on the thick wall's row with 示意图 shown.
  void OpenAndRun(const std::string& kvt) {
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt " + kvt);
    Shell = orva::KVT::MainForm();
    ASSERT_NE(Shell, nullptr);
    Shell->resize(1400, 900);
    Shell->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Shell));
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
      WhenShown<setup::TVPQFloorMatchForm>(
          [](setup::TVPQFloorMatchForm& match) { match.BtnOK()->click(); });
      dialog.BtnFloorMatch()->click();
      dialog.BtnSelAll()->click();
      PressOkAfterMapRun(ended);
      dialog.OkButton()->click();
    });
    calc->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(ended);

    ASSERT_NO_FATAL_FAILURE(EnterSplitTable());
    ASSERT_EQ(Module->LowerTabs()->currentIndex(), 0) << "示意图 is the tab a module opens on";
    ASSERT_NO_FATAL_FAILURE(ClickElementRow("墙", "Q-南1"));
    Map = dynamic_cast<TVPQSketchMapFrm*>(Module->DetailTab(TVPQLowerTab::ltMap)->Widget());
    ASSERT_NE(Map, nullptr) << "示意图 is still the stand-in";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Map->ViewWidget(false) != nullptr; }, 5000))
        << "no OpenGL view on this display";
    QApplication::processEvents();
  }

  // 量差分析 on the result page, with 分量差异表 chosen.
  void EnterSplitTable() {
    ASSERT_TRUE(Page->SelectModule(4));
    QApplication::processEvents();
    Module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(Page->FindModule(104).get());
    ASSERT_NE(Module, nullptr);
    Module->GetControl()
        ->findChild<QGroupBox*>("rgSumType")
        ->findChildren<QRadioButton*>()
        .at(1)
        ->click();
  }

  // The element row of that type whose side-A caption names the element, clicked.
  void ClickElementRow(const char* type, const std::string& nameA) {
    auto* table = dynamic_cast<TVPQEntReportModuleTable*>(Module->Table(TVPQTablePart::tpElement));
    ASSERT_NE(table, nullptr);
    TVPQEntReportQtyGridFrame& ent = *table->Frame();
    ent.ChangeToEntType(type);
    ent.ExpandTo(2);
    std::int32_t found = -1;
    for (std::int32_t row = kMapFirstBodyRow; row < ent.Grid()->RowCount() && found < 0; ++row) {
      const std::string caption = ent.Table().QueryCellValue(kMapCaptionA, row);
      if (ent.Table().GetProvider().GetRowLevel(row) == TVPQGridLevel::glElement &&
          caption.substr(0, caption.find('[')) == nameA)
        found = row;
    }
    ASSERT_GT(found, 0) << "no row of " << nameA;
    ClickResultRow(*ent.Grid(), kMapCaptionA, found);
  }

  QImage Picture(bool audit, const std::string& name) {
    auto* widget = Map->ViewWidget(audit);
    QApplication::processEvents();
    QImage image = widget->grabFramebuffer();
    if (const char* dir = std::getenv("APP_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
    return image.convertToFormat(QImage::Format_RGB32);
  }
  // The element's colour: the commonest pixel of a grid over its box's inner part, so the
  // one-pixel axis lines drawn over the plan (through a wall's middle, say) do not decide it.
  QColor CentreOf(const QImage& image, bool audit, mxt::TMXTElementDrawObj* edo) {
    const auto box = edo->GetBox();
    std::map<QRgb, int> counts;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        const double fx = 0.2 + 0.15 * i, fy = 0.2 + 0.15 * j;
        const auto p = Map->Map().Viewer(audit).WorldToScreen(
            {box.MinX + fx * (box.MaxX - box.MinX), box.MinY + fy * (box.MaxY - box.MinY),
             box.MaxZ});
        const int x = static_cast<int>(std::floor(p[0])), y = static_cast<int>(std::floor(p[1]));
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
        ++counts[image.pixel(x, y)];
      }
    if (counts.empty()) return {};
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return QColor::fromRgb(most->first);
  }
  // A click at a world point of the plan in a side's view, as the mouse gives it.
  void ClickAt(bool audit, double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    auto* widget = Map->ViewWidget(audit);
    const auto p = Map->Map().Viewer(audit).WorldToScreen({x, y, 0});
    const QPoint at(static_cast<int>(std::lround(p[0])), static_cast<int>(std::lround(p[1])));
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mousePress(widget, button, {}, at);
    QTest::mouseRelease(widget, button, {}, at);
    QApplication::processEvents();
  }
  std::vector<std::string> Prompts() const { return Box.Dialogs().Texts(); }

  mxt::MXTElementModelStartup::TScope ElementModel;
  mxt::MXTParamModelStartup::TScope ParamModel;
  mutable orva::test::TGuiSandbox Box;
  orva::TORVAMainForm* Shell = nullptr;
  std::shared_ptr<TVPQCompareResultPage> Page;
  TVPQEDOQtyCompareResultFrm* Module = nullptr;
  TVPQSketchMapFrm* Map = nullptr;
};

}  // namespace vpq::test
