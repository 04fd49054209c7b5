// The model view in the editor frame, shown on side A of the generated sample, proven by
// pixels read back from the OpenGL widget: the first floor fitted with the view keys, zoomed,
// panned, turned to a corner view and back, a wall picked and selected, and a walk towards it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compare/sample_comparison.h"
#include "edit/command_state.h"
#include "edit/gui/editor_frame_widget.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/scene_object_factory.h"
#include "model/elements/axis_grid_element.h"
#include "projects/takeoff_project.h"
#include "shared/window_activation.h"
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"
#include "view/scene/custom_scene_obj.h"

namespace vpq::test {
namespace {

using view::element::TMXTSceneViewer;
using view::scene::TVec3;

constexpr int kFrameW = 480, kFrameH = 360;

bool SampleViewLit(const QImage& image, double x, double y) {
  const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const int u = px + dx, v = py + dy;
      if (u < 0 || v < 0 || u >= image.width() || v >= image.height()) continue;
      if (qGray(image.pixel(u, v)) > 8) return true;  // the background is black
    }
  return false;
}

// The selection colour (0, 128, 255), however the light shades it: no red, green half the blue.
bool SelectionBlue(QRgb p) {
  const double b = qBlue(p);
  return b >= 30 && qRed(p) <= 0.1 * b && qGreen(p) >= 0.35 * b && qGreen(p) <= 0.65 * b;
}

int SelectionPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += SelectionBlue(image.pixel(x, y)) ? 1 : 0;
  return n;
}

void ConfigureViewer(TMXTSceneViewer& viewer) {
  // As the hosts set it up.
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.LightCount = 3;
  viewer.LightPositions = "200000,200000,500000;-200000,-300000,-500000;400000,400000,100";
  viewer.LightStyles = "Spot;Spot;Omni";
  viewer.NavigationEnabled = true;
  viewer.OnSleep = [](int) {};
}

class SampleSceneViewer : public TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    view::InstallDisplayStyles();
    view::InstallElementSceneObjects();
  }
  void TearDown() override {
    mxt::MXTSceneObjects::ClearMakers();
    mxt::MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
    TSampleComparison::TearDown();
  }

  // Shows the container's first floor in a viewer in an editor frame and walks the steps.
  void ShowFirstFloor(mxt::TMXTEDOContainer& container);
};

TEST_F(SampleSceneViewer, FirstFloorOfSideAReadBackThroughTheWidget) {
  const std::string file = Box / "S.KVT";
  std::filesystem::copy_file(SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", file);
  auto project = Open(file);
  auto* side = static_cast<mxt::TMXT2008Project*>(project->GetProjectA());
  ASSERT_NE(side, nullptr);
  mxt::TMXTEDOContainer* container = side->GetEDOContainer();
  ASSERT_NE(container, nullptr);

  ShowFirstFloor(*container);
  project->Close();
}

void SampleSceneViewer::ShowFirstFloor(mxt::TMXTEDOContainer& source) {
  mxt::TMXTEDOContainer* container = &source;
  TMXTSceneViewer viewer(container->GetSelSetService().get());
  ConfigureViewer(viewer);
  viewer.InitializeView(1);
  mxt::TMXTEdoEditorFrameWidget frame;
  frame.AttachSceneViewer(&viewer, false);
  auto* widget = frame.SceneViewer();
  ASSERT_NE(widget, nullptr) << "no OpenGL context on this display";
  frame.setFixedSize(kFrameW, kFrameH);

  // The first floor's elements and its axis grid go into the scene through the scene service.
  std::vector<view::scene::TGLBaseSceneObject*> shown;
  mxt::TMXTAxisGridEDO* grid = nullptr;
  std::vector<mxt::TMXTElementDrawObj*> walls;
  auto it = container->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next()) {
    mxt::TMXTElementDrawObj* edo = it->Current();
    if (!edo || edo->GetFloorID() != 1 || edo->GetParentEDO()) continue;
    auto* object = dynamic_cast<view::scene::TGLBaseSceneObject*>(edo->GetSceneObject());
    if (!object) continue;
    viewer.SceneService().AddSceneObject(object);
    shown.push_back(object);
    if (auto* g = dynamic_cast<mxt::TMXTAxisGridEDO*>(edo)) grid = g;
    if (edo->GetElementTypeID() == 0) walls.push_back(edo);
  }
  ASSERT_NE(grid, nullptr);
  ASSERT_FALSE(walls.empty());
  // The grid's corners: where its outermost axes cross.
  double xLow = 1e300, xHigh = -1e300, yLow = 1e300, yHigh = -1e300;
  for (int i = 0; i < grid->GetAxisCount(); ++i) {
    const auto* curve = grid->GetAxisItem(i)->GetFullCurve();
    ASSERT_NE(curve, nullptr);
    const auto a = curve->StartPt(), b = curve->EndPt();
    if (std::abs(a.X - b.X) < 1) {
      xLow = std::min(xLow, a.X);
      xHigh = std::max(xHigh, a.X);
    } else if (std::abs(a.Y - b.Y) < 1) {
      yLow = std::min(yLow, a.Y);
      yHigh = std::max(yHigh, a.Y);
    }
  }
  ASSERT_LT(xLow, xHigh);
  ASSERT_LT(yLow, yHigh);
  const TVec3 corners[] = {{xLow, yLow, 0}, {xHigh, yLow, 0}, {xHigh, yHigh, 0}, {xLow, yHigh, 0}};

  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  auto grab = [&] {
    QApplication::processEvents();
    return widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  auto save = [](const QImage& image, const char* name) {
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/" + name);
  };
  grab();  // the first frame applies the projection

  // Ctrl with the keypad's 5 fits the view.
  QTest::keyClick(widget, Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
  const QImage fitted = grab();
  save(fitted, "sample_viewer_fit.png");
  for (const TVec3& c : corners) {
    const auto s = viewer.WorldToScreen(c);
    EXPECT_GE(s[0], 0);
    EXPECT_LT(s[0], widget->width());
    EXPECT_GE(s[1], 0);
    EXPECT_LT(s[1], widget->height());
    EXPECT_TRUE(SampleViewLit(fitted, s[0], s[1])) << c.X << ", " << c.Y;
  }

  // Ctrl with the keypad's * zooms by 1.2 about the centre of the view.
  const double cx = widget->width() / 2.0, cy = widget->height() / 2.0;
  const auto before = viewer.WorldToScreen(corners[2]);
  QTest::keyClick(widget, Qt::Key_Asterisk, Qt::ControlModifier | Qt::KeypadModifier);
  const QImage zoomed = grab();
  save(zoomed, "sample_viewer_zoom.png");
  const auto after = viewer.WorldToScreen(corners[2]);
  EXPECT_NEAR(after[0], cx + (before[0] - cx) * 1.2, 0.5);
  EXPECT_NEAR(after[1], cy + (before[1] - cy) * 1.2, 0.5);
  EXPECT_TRUE(SampleViewLit(zoomed, after[0], after[1]));

  // A pan by 40 pixels to the right.
  viewer.Pan({240, 180}, {280, 180});
  const QImage panned = grab();
  save(panned, "sample_viewer_pan.png");
  const auto moved = viewer.WorldToScreen(corners[2]);
  EXPECT_NEAR(moved[0] - after[0], 40, 1);
  EXPECT_NEAR(moved[1] - after[1], 0, 1);
  EXPECT_TRUE(SampleViewLit(panned, moved[0], moved[1]));

  // To the corner view and back to the top: the same picture.
  viewer.SetViewDirection(7);
  const QImage corner = grab();
  save(corner, "sample_viewer_view7.png");
  EXPECT_NE(corner, panned);
  viewer.SetViewDirection(1);
  EXPECT_EQ(grab(), panned);

  // A pick at the pixel of a wall's centre returns that wall; selected, its pixel turns blue.
  // Seen from above a wall lies under the beam on it, so the pick looks from the corner view.
  viewer.SetViewDirection(7);
  const QImage unselected = grab();
  mxt::TMXTElementDrawObj* wall = nullptr;
  std::array<double, 2> wallPixel{};
  TVec3 wallCentre;
  for (mxt::TMXTElementDrawObj* w : walls) {
    auto* object = dynamic_cast<view::scene::TMXTAdvancedSceneObj*>(w->GetSceneObject());
    ASSERT_NE(object, nullptr);
    std::array<double, 3> low{}, high{};
    object->GetLocalBox(low, high);
    const auto p = object->AbsoluteMatrix().Apply((low[0] + high[0]) / 2, (low[1] + high[1]) / 2,
                                                  (low[2] + high[2]) / 2);
    const auto s = viewer.WorldToScreen({p[0], p[1], p[2]});
    if (s[0] < 20 || s[1] < 20 || s[0] > widget->width() - 20 || s[1] > widget->height() - 20)
      continue;
    const auto picked = viewer.GetPickedEDOs({s[0] - 3, s[1] - 3, s[0] + 3, s[1] + 3});
    if (!picked.empty() && picked.front() == w) {
      wall = w;
      wallPixel = s;
      wallCentre = {p[0], p[1], p[2]};
      break;
    }
  }
  ASSERT_NE(wall, nullptr) << "no wall is the first pick at its centre";
  EXPECT_FALSE(SelectionBlue(
      unselected.pixel(static_cast<int>(wallPixel[0]), static_cast<int>(wallPixel[1]))));
  // A snap marker on the wall takes the wall's colour as its background (its solid colour
  // outside the top view).
  ASSERT_TRUE(wall->GetDisplayStyle());
  const auto markerBack =
      viewer.AdjustSnapColor({{wallCentre.X, wallCentre.Y, wallCentre.Z}, 5, true});
  ASSERT_TRUE(markerBack.has_value());
  EXPECT_EQ(*markerBack, wall->GetDisplayStyle()->GetSolidColor());
  auto* wallObject = dynamic_cast<view::TMXTElementDrawObj3D*>(wall->GetSceneObject());
  ASSERT_NE(wallObject, nullptr);
  wallObject->SetSelected(true);
  const QImage selected = grab();
  save(selected, "sample_viewer_selected.png");
  EXPECT_TRUE(SelectionBlue(
      selected.pixel(static_cast<int>(wallPixel[0]), static_cast<int>(wallPixel[1]))));

  // Walking towards the wall with the W key shows it larger.
  // The walk starts looking along (1, 1), 9 m before the wall's centre (the walk camera's near
  // plane lies some metres ahead of the eye).
  viewer.SetWalkMode(true, {wallCentre.X - 6364, wallCentre.Y - 6364});
  const QImage far = grab();
  for (int i = 0; i < 5; ++i) QTest::keyClick(widget, Qt::Key_W);
  const QImage near = grab();
  save(far, "sample_viewer_walk_far.png");
  save(near, "sample_viewer_walk_near.png");
  EXPECT_GT(SelectionPixels(far), 0);
  EXPECT_GT(SelectionPixels(near), SelectionPixels(far));
  viewer.SetWalkMode(false, {});

  wallObject->SetSelected(false);
  frame.AttachSceneViewer(nullptr, false);
}

// The idle root of a view, writing down what reaches it.
class TFrameRecordingRoot : public mxt::TSimpleCommandState {
 public:
  std::vector<std::string> Log;

 protected:
  std::vector<std::string> ClassNameChain() const override {
    return {TMXTSceneViewer::kRootMultiSelectState, "TSimpleCommandState"};
  }
  void DoMouseDown(mxt::TMXTMouseButton, mxt::TMXTShiftState, mxt::TMXTScreenPoint pt) override {
    Log.push_back("down " + std::to_string(pt.X) + "," + std::to_string(pt.Y));
  }
  void DoMouseUp(mxt::TMXTMouseButton, mxt::TMXTShiftState, mxt::TMXTScreenPoint pt) override {
    Log.push_back("up " + std::to_string(pt.X) + "," + std::to_string(pt.Y));
  }
  void DoMouseWheel(mxt::TMXTShiftState, int delta, bool&, mxt::TMXTScreenPoint) override {
    Log.push_back("wheel " + std::to_string(delta));
  }
};

TEST(SceneViewerInFrame, InputReachesStatesBoxesAndMenu) {
  TMXTSceneViewer viewer;
  ConfigureViewer(viewer);
  viewer.InitializeView(1);
  mxt::TMXTEdoEditorFrameWidget frame;
  frame.AttachSceneViewer(&viewer, false);
  auto* widget = frame.SceneViewer();
  ASSERT_NE(widget, nullptr) << "no OpenGL context on this display";
  frame.setFixedSize(320, 240);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // Focus and the caret count only in the active window.
  ASSERT_TRUE(::test::ActivateTestWindow(&frame));
  ASSERT_NE(viewer.GetSnapProvider(), nullptr);

  // A root state gets the frame's dynamic input.
  auto root = std::make_shared<TFrameRecordingRoot>();
  viewer.SetCommandState(root);
  EXPECT_EQ(root->GetEventHost(), &frame.Frame());

  // Clicks reach the state in the view's pixels; the wheel zooms and reaches it too.
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
  EXPECT_EQ(root->Log, (std::vector<std::string>{"down 50,60", "up 50,60"}));
  const double scale = viewer.GetSceneScale();
  QWheelEvent wheel(QPointF(160, 120), widget->mapToGlobal(QPointF(160, 120)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  EXPECT_NEAR(viewer.GetSceneScale(), scale * std::pow(1.1, 1.2), 1e-9);
  EXPECT_EQ(root->Log.back(), "wheel 120");

  // Up in the view switches the frame's input kind; Ctrl+Q its dynamic help.
  frame.Frame().Config().InputModes = 3;
  widget->setFocus();
  const auto kind = frame.Frame().InputKind();
  QTest::keyClick(widget, Qt::Key_Up);
  EXPECT_NE(frame.Frame().InputKind(), kind);
  const bool help = frame.Frame().Config().StartDynamicHelp;
  QTest::keyClick(widget, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_NE(frame.Frame().Config().StartDynamicHelp, help);

  // With the dynamic help on, a digit typed in the view lands in the first box.
  frame.Frame().Config().StartDynamicHelp = true;
  QLineEdit* first = frame.ValueEditOne();
  first->setText("");
  first->show();
  widget->setFocus();
  QTest::keyClick(widget, Qt::Key_7);
  QApplication::processEvents();
  EXPECT_TRUE(first->hasFocus());
  EXPECT_EQ(first->text().toStdString(), "7");
  EXPECT_TRUE(frame.Frame().FirstTyped());
  // The box shows its caret now (the view asks before it pops a menu up).
  ASSERT_TRUE(viewer.OnCaretShowing);
  EXPECT_TRUE(viewer.OnCaretShowing());
  widget->setFocus();
  EXPECT_FALSE(viewer.OnCaretShowing());
  // The idle root's right click pops the menu up, but not one whose items are all hidden.
  QMenu menu;
  menu.addAction("显示")->setVisible(true);
  view::gui::TMXTScenePopupMenu popup(&menu, widget);
  viewer.OnGetPopupMenu = [&](bool) { return &popup; };
  QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  menu.actions().front()->setVisible(false);
  QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_FALSE(menu.isVisible());

  frame.AttachSceneViewer(nullptr, false);
  EXPECT_EQ(viewer.GetAssistantDraw(), nullptr);
  EXPECT_EQ(root->GetEventHost(), nullptr) << "no state keeps the frame";
}

}  // namespace
}  // namespace vpq::test
