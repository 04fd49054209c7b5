// The parametric section dialogs as the program wires them: the section cell of the
// property sheets opens "选择参数化图形" on a pile's polygon of the shipped library and
// "编辑图形参数" on a stair's sketch; the comparison drops whatever they answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/program_wiring.h"
#include "base/dialogs.h"
#include "edit/gui/picture_grid.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/startup.h"
#include "model/elements/element_model_startup.h"
#include "polygon/gui/edit_polygon_form.h"
#include "polygon/gui/para_poly_forms.h"
#include "polygon/gui/vector_viewers.h"
#include "polygon/vd_para_poly.h"
#include "shell_test_util.h"
#include "ui/results/section_operators.h"

namespace vpq {
namespace {

using shelltest::Shoot;
using shelltest::WhenShown;
using vde::gui::TEditParamPolyForm;
using vde::gui::TSelParamPolyForm;

TEST(ParamPolyShell, SectionCellsOpenTheParametricDialogsOnTheShippedLibrary) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  app::InstallProgramWiring();
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  shell->show();
  QApplication::processEvents();

  // A pile (type 54) whose section is the round pile 211 with a shell of 100.
  bool shown = false;
  WhenShown<TSelParamPolyForm>([&shown](TSelParamPolyForm& dialog) {
    shown = true;
    EXPECT_EQ(dialog.windowTitle(), "选择参数化图形");
    EXPECT_EQ(dialog.ParaPoly().ParamPolyID(), 211);
    EXPECT_EQ(dialog.ParaPoly().GetParamValuesText(), "D=900;L=15000;E=100;");
    EXPECT_FALSE(dialog.SubClassBox()->isVisible());  // piles have no sub-classes
    vde::TPileRetVal pile;
    EXPECT_TRUE(dialog.ParaPoly().GetPileRetVals(pile));
    EXPECT_DOUBLE_EQ(pile.Length, 15000);
    EXPECT_GT(pile.ShellVolume, 0);
    // The thumbnails are the pictures the build drew beside the program.
    for (int i = 0; i < dialog.ThumbGrid().GetCount(); ++i) {
      auto* thumb = qobject_cast<QLabel*>(dialog.ThumbGrid().GetCellControl(i));
      EXPECT_TRUE(thumb && thumb->text().isEmpty() && !thumb->pixmap().isNull()) << i;
    }
    Shoot(dialog, "select_param_poly_shell");
    dialog.OkButton()->click();
  });
  std::vector<std::string> results;
  EXPECT_TRUE(
      TVPQSelParamPolyOperator::Execute("圆形桩+211+0+D=900;L=15000;E=100;", 54, results, nullptr));
  EXPECT_TRUE(shown);
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[0].rfind("Height;15000", 0), 0u) << results[0];

  // A stair (type 29) whose section is the sketch-backed polygon 301.
  shown = false;
  WhenShown<TEditParamPolyForm>([&shown](TEditParamPolyForm& form) {
    shown = true;
    EXPECT_EQ(form.windowTitle(), "编辑图形参数");
    EXPECT_EQ(form.ParaPoly().ParamPolyID(), 301);
    EXPECT_GT(form.ParaPoly().Drawing().GetItemCount(), 0);
    EXPECT_EQ(form.Editor().ItemByID(11) != nullptr, true);
    Shoot(form, "edit_param_poly_shell");
    form.Cancel();
  });
  results.clear();
  EXPECT_TRUE(TVPQSelParamPolyOperator::Execute("板式楼梯+301+0+B=280;H=160;L=3000;N=12;", 29,
                                                results, nullptr));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(results.empty());

  ASSERT_TRUE(shell->close());
  QApplication::processEvents();
  SetPolygonDialogs(nullptr);
  orva::KVT::SetPolygonManagerHandler(nullptr);
  vde::gui::TMXTEditPolygonForm::SetLibrarySelector(nullptr);
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
}

}  // namespace
}  // namespace vpq
