// Picking drawing lines in the program's own view and palette: the palette "图线选择方式" as
// the user sees and works it, and a click on a line of the sample plan in the model view,
// which must find the line under the cursor.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_converter.h"
#include "cad/cad_pick_fixture.h"
#include "cad/cad_pick_states.h"
#include "cad/dxf_reader.h"
#include "cad/gui/cad_sel_type_form.h"
#include "edit/view_states.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"

namespace mxt::test {
namespace {

using gui::TMXTCadSelTypeForm;

// Where screenshots go: GL_SCREENSHOTS when set, else a folder in the temporary directory.
std::string PickShotFolder() {
  if (const char* dir = std::getenv("GL_SCREENSHOTS")) return dir;
  const auto folder = std::filesystem::temp_directory_path() / "cad_pick_shots";
  std::filesystem::create_directories(folder);
  return folder.string();
}

TEST(CADPickPalette, ThreeModesOnASmallToolWindowThatStaysOnTop) {
  TMXTCadSelTypeForm form;
  EXPECT_TRUE(MXTCadSelType::PaletteInUse()) << "made once, in use for good";
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("图线选择方式"));
  EXPECT_EQ(form.size(), QSize(164, 90));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_FALSE(form.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
  struct TButton {
    QRadioButton* Button;
    const char* Caption;
    QPoint Place;
    int Mode;
  };
  const TButton buttons[] = {{form.rbSingle(), "快捷键选择（原有方式）", {8, 8}, cadsm::Single},
                             {form.rbLayer(), "按图层选择", {8, 35}, cadsm::ByLayer},
                             {form.rbColor(), "按颜色选择", {8, 62}, cadsm::ByColor}};
  EXPECT_TRUE(form.rbSingle()->isChecked()) << "the object alone at first";
  EXPECT_EQ(form.GetSelectMode(), cadsm::Single);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (const TButton& b : buttons) {
    EXPECT_EQ(b.Button->text(), QString::fromUtf8(b.Caption));
    EXPECT_EQ(b.Button->pos(), b.Place);
    EXPECT_LE(b.Button->geometry().right(), form.width()) << b.Caption << " fits";
    QTest::mouseClick(b.Button, Qt::LeftButton, {}, QPoint(6, b.Button->height() / 2));
    EXPECT_EQ(form.GetSelectMode(), b.Mode) << b.Caption;
  }
  form.rbLayer()->click();
  const QImage shot = form.grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(PickShotFolder() + "/cad_sel_type_form.png")));

  int escapes = 0;
  form.OnEscape = [&] { ++escapes; };
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(escapes, 1);
  EXPECT_TRUE(form.isVisible()) << "Esc ends the command; the command closes the palette";
}

// The first palette of the program shows over the top-left corner of the view the command
// runs in; a later one shows where the last one stood, so a palette moved aside stays aside.
// (The first palette made through the installed maker in this program: keep this test ahead
// of the others that make one.)
TEST(CADPickPalettePlace, FirstOverTheViewThenWhereTheLastOneStood) {
  RegisterCADPickStates();
  gui::InstallCadSelTypePalette();
  view::element::TMXTSceneViewer viewer;
  viewer.OnSleep = [](int) {};
  viewer.SetViewSize(320, 240);
  viewer.InitializeView(0);
  view::gui::TMXTSceneViewerWidget widget;
  widget.SetViewer(&viewer);
  widget.setFixedSize(320, 240);
  widget.move(200, 150);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

  auto first = TMXTCommandState::CreateState("TMXTPickCadMultiSelectCommandState", &viewer, nullptr,
                                             {0, 0, 0, 0, 0});
  ASSERT_NE(first, nullptr);
  TMXTCadSelTypeForm* form =
      gui::CadSelTypeFormOf(static_cast<TMXTPickCadMultiSelectCommandState&>(*first).GetPalette());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->pos(), widget.mapToGlobal(QPoint(2, 2)));
  EXPECT_FALSE(form->FirstShow);
  form->move(700, 500);
  first.reset();

  auto second = TMXTCommandState::CreateState("TMXTPickCadMultiSelectCommandState", &viewer,
                                              nullptr, {0, 0, 0, 0, 0});
  form =
      gui::CadSelTypeFormOf(static_cast<TMXTPickCadMultiSelectCommandState&>(*second).GetPalette());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->pos(), QPoint(700, 500));
  EXPECT_EQ(form->GetSelectMode(), cadsm::Single) << "each palette starts on the object alone";
  second.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  MXTCadSelType::SetPaletteMaker(nullptr);
}

class CADPickInTheView : public TCADPickTest {
 protected:
  void SetUp() override {
    TCADPickTest::SetUp();
    gui::InstallCadSelTypePalette();
  }
};

// The picking state shows the palette; the mode clicked on it decides what a plain click in
// the view takes, and Esc on the palette ends the command and closes the palette.
TEST_F(CADPickInTheView, ThePaletteDrivesThePickAndEscOnItEndsTheCommand) {
  Start("TMXTPickCadEdoBorderCommandState", cadlt::ConcreteWallBorder);
  auto* step = dynamic_cast<TMXTPickCadMultiSelectCommandState*>(Current().get());
  ASSERT_NE(step, nullptr);
  QPointer<TMXTCadSelTypeForm> form = gui::CadSelTypeFormOf(step->GetPalette());
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  QTest::mouseClick(form->rbLayer(), Qt::LeftButton, {}, QPoint(6, form->rbLayer()->height() / 2));
  Click(Wall1);
  EXPECT_EQ(Selected(), (std::set<TMXTElementDrawObj*>{Wall1, Wall2, WallText}));

  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_FALSE(Running());
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(Wall1->GetCADLayer(), Layer("WALL")) << "Esc moves nothing";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull()) << "the palette went with its selection step";
}

#ifdef ZEB_PLANS_DIR
// The sample plan read as the import reads it, shown in the program's model view.
class CADPlanInTheView : public TCADPickTest {
 protected:
  void SetUp() override {
    TCADPickTest::SetUp();
    Plan = NewDrawing(false);
    TMXTCADConverter converter(Plan.get(), 1, 1);
    ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(
        converter, std::string(ZEB_PLANS_DIR) + "/plan.dxf", false));
    EDOs->SetCADContainer(Plan.get());
    Viewer = std::make_unique<view::element::TMXTSceneViewer>();
    Viewer->CameraPosition = "200,200,800000";
    Viewer->DepthOfView = 10000000;
    Viewer->FocalLength = 30;
    Viewer->NearPlaneBias = 500000;
    Viewer->OnSleep = [](int) {};
    Viewer->SetViewSize(800, 600);
    Viewer->InitializeView(0);
    Viewer->ProjectionApplied();
    Viewer->SetViewDirection(1);
    const TMXTBox3d box = Plan->GetBox3d();
    const auto low = Viewer->WorldToScreen({box.MinX, box.MinY, 0});
    const auto high = Viewer->WorldToScreen({box.MaxX, box.MaxY, 0});
    Viewer->ZoomToScreenRect({std::min(low[0], high[0]), std::min(low[1], high[1]),
                              std::max(low[0], high[0]), std::max(low[1], high[1])});
    const std::vector<std::string> names = Plan->GetLayerNames();
    Plan->SetVisibleLayerNames(names);
    Plan->ApplyVisibleLayers(Viewer.get(), names);
    auto idle = std::make_shared<TMXtNullCommandState>();
    idle->Create(Viewer.get(), nullptr, {0, 0, 0, 0, 0});
    Viewer->SetCommandState(idle);
  }
  void TearDown() override {
    Viewer.reset();
    EDOs->SetCADContainer(Drawing.get());
    Plan.reset();
    TCADPickTest::TearDown();
  }
  // The longest shown line of the layer, and the screen pixel of its middle.
  TMXTCADLineEDO* LongLine(const std::string& layer, TMXTScreenPoint& at) const {
    TMXTCADLineEDO* best = nullptr;
    double longest = 0;
    for (TMXTCADElementDrawObj* edo : *Plan->GetLayerEdos(layer)) {
      auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
      if (!line || !line->GetSceneVisible()) continue;
      const geom::THVNBox2d b = line->GetBox2d();
      const double length = std::hypot(b.X2 - b.X1, b.Y2 - b.Y1);
      if (length > longest) {
        longest = length;
        best = line;
      }
    }
    if (best) {
      const geom::THVNVector2d mid = best->GetBoxCenter();
      const auto s = Viewer->WorldToScreen({mid.X, mid.Y, best->GetFloorElevation()});
      at = {static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1]))};
    }
    return best;
  }

  std::unique_ptr<TMXTCADEdoContainer> Plan;
  std::unique_ptr<view::element::TMXTSceneViewer> Viewer;
};

// A click on a wall line of the plan: the view finds the line under the cursor, and the
// picking state run in that view selects it and moves it on the right click.
TEST_F(CADPlanInTheView, AClickOnALineOfThePlanPicksIt) {
  TMXTScreenPoint at;
  TMXTCADLineEDO* line = LongLine("WALL", at);
  ASSERT_NE(line, nullptr) << "a wall line is in view";
  const auto picked = Viewer->GetPickedEDOs({at.X - 3.0, at.Y - 3.0, at.X + 3.0, at.Y + 3.0});
  EXPECT_NE(std::find(picked.begin(), picked.end(), line), picked.end())
      << "the view answers the line under the cursor";

  auto state = TMXTCommandState::CreateState("TMXTPickCadEdoBorderCommandState", Viewer.get(),
                                             nullptr, {cadlt::ConcreteWallBorder, 0, 0, 0, 0});
  ASSERT_NE(state, nullptr);
  state->SetSelSetService(Selection);
  state->SetEDOContainer(EDOs.get());
  Viewer->SetCommandState(state);
  Viewer->ViewMouseMove(0, at.X, at.Y);
  Viewer->ViewMouseDown(TMXTMouseButton::Left, kLeftButton, at.X, at.Y);
  Viewer->ViewMouseUp(TMXTMouseButton::Left, 0, at.X, at.Y);
  // Of the lines under the cursor the shortest is taken.
  ASSERT_EQ(Selection->Items.size(), 1u);
  auto* taken = dynamic_cast<TMXTCADLineEDO*>(Selection->Items.front());
  ASSERT_NE(taken, nullptr);
  const auto near = Viewer->GetPickedEDOs({at.X - 10.0, at.Y - 10.0, at.X + 10.0, at.Y + 10.0});
  EXPECT_NE(std::find(near.begin(), near.end(), taken), near.end());
  Viewer->ViewMouseDown(TMXTMouseButton::Right, kRightButton, at.X, at.Y);
  Viewer->ViewMouseUp(TMXTMouseButton::Right, 0, at.X, at.Y);
  EXPECT_EQ(taken->GetCADLayer(), Plan->GetLayers()->FindLayerByType(cadlt::ConcreteWallBorder));
  EXPECT_TRUE(Viewer->IsAtRootState()) << "the command ended";
}
#endif

}  // namespace
}  // namespace mxt::test
