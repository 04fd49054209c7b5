// The selection states in the model view of the editor frame on side A of the generated
// sample, driven by mouse events sent to the OpenGL widget and proven by pixels read back:
// the rubber band while a box is dragged (solid for a window, stippled for a crossing box), the
// walls a crossing box, a window box and a drawn polygon select, and the selection colour of a
// selected wall.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "edit/gui/editor_frame_widget.h"
#include "edit/select_sample_fixture.h"
#include "edit/view_states.h"
#include "model/elements/axis_grid.h"
#include "model/elements/axis_grid_element.h"
#include "view/gui/scene_viewer_widget.h"
#include "view/scene/custom_scene_obj.h"

namespace mxt::test {
namespace {

using view::element::TMXTSceneViewer;
using TWallNames = std::set<std::string>;

constexpr int kSelectFrameW = 640, kSelectFrameH = 480;

// The rubber band's light edge (192, 192, 192) at the pixel or a neighbour: the line may fall
// on either side of a pixel boundary.
bool BandLitNear(const QImage& image, int x, int y) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const int u = x + dx, v = y + dy;
      if (u < 0 || v < 0 || u >= image.width() || v >= image.height()) continue;
      const QRgb p = image.pixel(u, v);
      if (std::abs(qRed(p) - 192) <= 8 && std::abs(qGreen(p) - 192) <= 8 &&
          std::abs(qBlue(p) - 192) <= 8)
        return true;
    }
  return false;
}

// The light edge is drawn from the press point to one pixel short of the cursor: its top row.
int BandTop(QPoint from, QPoint to) {
  return std::min(from.y(), to.y() - 1);
}

// The share of the band's top edge between its corners that is lit grey.
double LitShareOfTopEdge(const QImage& image, int x1, int x2, int y) {
  int lit = 0, all = 0;
  for (int x = std::min(x1, x2) + 3; x <= std::max(x1, x2) - 3; ++x, ++all) {
    const QRgb p = image.pixel(x, y);
    lit += std::abs(qRed(p) - 192) <= 8 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) ? 1 : 0;
  }
  return all ? double(lit) / all : 0;
}

// The selection colour (0, 128, 255) however the light shades it.
bool SelectionColoured(QRgb p) {
  const double b = qBlue(p);
  return b >= 30 && qRed(p) <= 0.1 * b && qGreen(p) >= 0.35 * b && qGreen(p) <= 0.65 * b;
}

class SelectPictures : public TSelectSample {
 protected:
  void SetUp() override {
    TSelectSample::SetUp();
    OpenSideA();
  }

  void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(w, Qt::LeftButton, mods, p);
  }
  void DragTo(QWidget* w, QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  }
  void MoveTo(QWidget* w, QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
  }
  void Release(QWidget* w, QPoint p) { QTest::mouseRelease(w, Qt::LeftButton, {}, p); }
  void Click(QWidget* w, QPoint p) {
    MoveTo(w, p);
    Press(w, p);
    Release(w, p);
  }
};

TEST_F(SelectPictures, BoxesAndAPolygonSelectTheSampleWallsThroughTheWidget) {
  TMXTSceneViewer viewer(Container->GetSelSetService().get());
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.LightCount = 3;
  viewer.LightPositions = "200000,200000,500000;-200000,-300000,-500000;400000,400000,100";
  viewer.LightStyles = "Spot;Spot;Omni";
  viewer.NavigationEnabled = true;
  viewer.OnSleep = [](int) {};
  viewer.InitializeView(0);
  TMXTEdoEditorFrameWidget frame;
  frame.AttachSceneViewer(&viewer, false);
  QWidget* widget = frame.SceneViewer();
  ASSERT_NE(widget, nullptr) << "no OpenGL context on this display";
  frame.setFixedSize(kSelectFrameW, kSelectFrameH);
  ShowFirstFloor(viewer);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  auto grab = [&] {
    QApplication::processEvents();
    return frame.SceneViewer()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  auto save = [](const QImage& image, const char* name) {
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/" + name);
  };
  grab();  // the first frame applies the projection
  viewer.SetViewDirection(1);
  // Framed on the floor's walls: the axis grid's dimension lines and names reach far beyond
  // them, and the box offsets below are sized for the walls' scale.
  std::vector<TMXTElementDrawObj*> walls;
  auto it = Container->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next())
    if (it->Current() && it->Current()->GetFloorID() == 1 && it->Current()->GetElementTypeID() == 0)
      walls.push_back(it->Current());
  ASSERT_FALSE(walls.empty());
  viewer.ZoomToEDOs(walls);
  grab();
  // Then 1.5 m more on each side, for the boxes reaching 1 m beyond the walls.
  TMXTBox3d box = walls.front()->GetBox();
  for (auto* wall : walls) {
    const TMXTBox3d w = wall->GetBox();
    box.MinX = std::min(box.MinX, w.MinX);
    box.MinY = std::min(box.MinY, w.MinY);
    box.MaxX = std::max(box.MaxX, w.MaxX);
    box.MaxY = std::max(box.MaxY, w.MaxY);
  }
  const auto low = viewer.WorldToScreen({box.MinX - 1500, box.MinY - 1500, 0});
  const auto high = viewer.WorldToScreen({box.MaxX + 1500, box.MaxY + 1500, 0});
  viewer.ZoomToScreenRect({std::min(low[0], high[0]), std::min(low[1], high[1]),
                           std::max(low[0], high[0]), std::max(low[1], high[1])});
  grab();

  auto idle = std::make_shared<TMXtNullCommandState>();
  idle->Create(&viewer, Side, {0, 0, 0, 0, 0});
  viewer.SetCommandState(idle);
  auto state = MakeState<TMXTMultiSelectState>(viewer, "TMXTMultiSelectState");
  ASSERT_TRUE(state);
  state->SetSelectableTypes({0});
  viewer.SetCommandState(state);
  ASSERT_EQ(viewer.GetCurrentState(), state);

  const double b = Bay;
  auto at = [&](double x, double y) {
    const auto s = viewer.WorldToScreen({x, y, 0});
    return QPoint(static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1])));
  };
  const TWallNames leftBay{"Q-南1", "Q1-0-1x", "Q1-0-0y", "Q1-1-0y"};
  TWallNames touched = leftBay;
  touched.insert({"Q1-1-0x", "Q1-1-1x"});
  auto& selection = *Container->GetSelSetService();

  // Right to left: a crossing box, its band stippled while dragged.
  {
    const QPoint from = at(b + 1000, b + 1000), to = at(-1000, -1000);
    MoveTo(widget, from);
    Press(widget, from);
    DragTo(widget, (from + to) / 2);
    DragTo(widget, to);
    const QImage band = grab();
    save(band, "select_crossing_band.png");
    EXPECT_TRUE(BandLitNear(band, from.x(), from.y())) << "a corner where it projects";
    const double share = LitShareOfTopEdge(band, from.x(), to.x(), BandTop(from, to));
    EXPECT_GT(share, 0.2) << "stippled";
    EXPECT_LT(share, 0.7) << "stippled";
    Release(widget, to);
    EXPECT_EQ(SelectedOfType(0), touched);
  }
  // Left to right: a window box, its band solid.
  selection.Clear();
  {
    const QPoint from = at(-1000, -1000), to = at(b + 1000, b + 1000);
    MoveTo(widget, from);
    Press(widget, from);
    DragTo(widget, (from + to) / 2);
    DragTo(widget, to);
    const QImage band = grab();
    save(band, "select_window_band.png");
    EXPECT_TRUE(BandLitNear(band, from.x(), from.y()));
    EXPECT_TRUE(BandLitNear(band, to.x() - 1, to.y() - 1));
    EXPECT_TRUE(BandLitNear(band, from.x(), to.y() - 1));
    EXPECT_GT(LitShareOfTopEdge(band, from.x(), to.x(), BandTop(from, to)), 0.9) << "solid";
    Release(widget, to);
    EXPECT_EQ(SelectedOfType(0), leftBay);
    const QImage after = grab();
    EXPECT_FALSE(BandLitNear(after, (from.x() + to.x()) / 2, BandTop(from, to)))
        << "the band goes with the release";
  }
  // A polygon: an L round the bottom walls and up the left one, closed on its first vertex,
  // selected with the right button.
  selection.Clear();
  state->SetParams({1, 0, 0, 0, 0});
  const QImage bare = grab();
  const QPoint corners[] = {at(-400, -400), at(2 * b + 400, -400), at(2 * b + 400, 400),
                            at(400, 400),   at(400, b + 400),      at(-400, b + 400)};
  for (const QPoint& p : corners) Click(widget, p);
  MoveTo(widget, corners[0]);
  const QImage drawn = grab();
  save(drawn, "select_polygon_band.png");
  // Each edge (the last one follows the cursor back to the first vertex) inverts the pixels
  // it runs over; the middle of the right bay keeps its colour.
  auto changed = [&](QPoint p) {
    for (int d = -1; d <= 1; ++d)
      for (int e = -1; e <= 1; ++e) {
        const QRgb x = drawn.pixel(p + QPoint(d, e)), y = bare.pixel(p + QPoint(d, e));
        if (std::abs(qRed(x) - qRed(y)) + std::abs(qGreen(x) - qGreen(y)) +
                std::abs(qBlue(x) - qBlue(y)) >
            200)
          return true;
      }
    return false;
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(changed(corners[i])) << "vertex " << i;
    EXPECT_TRUE(changed((corners[i] + corners[(i + 1) % 6]) / 2)) << "edge " << i;
  }
  EXPECT_FALSE(changed(at(1.5 * b, b / 2)));
  Click(widget, corners[0]);
  EXPECT_EQ(selection.GetCount(), 0) << "closing selects nothing";
  QTest::mouseClick(widget, Qt::RightButton, {}, corners[3]);
  EXPECT_EQ(SelectedOfType(0), (TWallNames{"Q-南1", "Q1-1-0x", "Q1-0-0y"}));

  // A selected wall's centre in the selection colour, seen from the corner (from above the
  // beams cover the walls); after Esc has cleared the selection, no longer.
  viewer.SetViewDirection(7);
  const QImage selected = grab();
  save(selected, "select_polygon_selected.png");
  std::vector<QPoint> centres;
  for (const char* name : {"Q-南1", "Q1-1-0x", "Q1-0-0y"}) {
    TMXTElementDrawObj* wall = Named(name);
    ASSERT_NE(wall, nullptr) << name;
    auto* object = dynamic_cast<view::scene::TMXTAdvancedSceneObj*>(wall->GetSceneObject());
    ASSERT_NE(object, nullptr);
    std::array<double, 3> low{}, high{};
    object->GetLocalBox(low, high);
    const auto c = object->AbsoluteMatrix().Apply((low[0] + high[0]) / 2, (low[1] + high[1]) / 2,
                                                  (low[2] + high[2]) / 2);
    const auto s = viewer.WorldToScreen({c[0], c[1], c[2]});
    const auto picked = viewer.GetPickedEDOs({s[0] - 2, s[1] - 2, s[0] + 2, s[1] + 2});
    if (picked.empty() || picked.front() != wall) continue;  // hidden behind another
    centres.emplace_back(static_cast<int>(s[0]), static_cast<int>(s[1]));
    EXPECT_TRUE(SelectionColoured(selected.pixel(centres.back()))) << name;
  }
  EXPECT_FALSE(centres.empty()) << "selected walls seen at their centres";
  widget->setFocus();
  QTest::keyClick(widget, Qt::Key_Escape);
  EXPECT_EQ(selection.GetCount(), 0);
  const QImage cleared = grab();
  for (const QPoint& p : centres) EXPECT_FALSE(SelectionColoured(cleared.pixel(p)));
  frame.AttachSceneViewer(nullptr, false);
}

// A click on an axis line of the first floor's grid, seen from above: with single axes
// selectable it selects that axis, drawn in the selection colour over the walls while the
// others keep the grid's colour; with grids selectable it selects the grid, all of it blue.
TEST_F(SelectPictures, AClickOnAnAxisSelectsTheAxisOrItsGrid) {
  TMXTSceneViewer viewer(Container->GetSelSetService().get());
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.OnSleep = [](int) {};
  viewer.InitializeView(0);
  TMXTEdoEditorFrameWidget frame;
  frame.AttachSceneViewer(&viewer, false);
  QWidget* widget = frame.SceneViewer();
  ASSERT_NE(widget, nullptr) << "no OpenGL context on this display";
  frame.setFixedSize(kSelectFrameW, kSelectFrameH);
  ShowFirstFloor(viewer);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  auto grab = [&] {
    QApplication::processEvents();
    return frame.SceneViewer()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  grab();
  viewer.SetViewDirection(1);
  TMXTAxisGridEDO* grid = nullptr;
  auto it = Container->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next())
    if (auto* g = dynamic_cast<TMXTAxisGridEDO*>(it->Current()); g && g->GetFloorID() == 1)
      grid = g;
  ASSERT_NE(grid, nullptr);
  viewer.ZoomToEDO(grid);
  grab();

  // Two vertical axes that are drawn: the first is clicked, the second only looked at.
  std::vector<TMXTAxisEDO*> vertical;
  for (int i = 0; i < grid->GetAxisCount(); ++i) {
    TMXTAxisEDO* axis = grid->GetAxisItem(i);
    const auto curve = axis->GetVisibleCurve();
    const TMXTAxisList* own = axis->GetGridAxis().GetOwnerList();
    if (curve && std::abs(curve->StartPt().X - curve->EndPt().X) < 1e-6 && own && own->Count() >= 2)
      vertical.push_back(axis);
  }
  ASSERT_GE(vertical.size(), 2u);
  auto quarter = [&](const TMXTAxisEDO& axis) {
    const auto curve = axis.GetVisibleCurve();
    const geom::THVNVector2d p = curve->StartPt() + (curve->EndPt() - curve->StartPt()) * 0.25;
    const auto s = viewer.WorldToScreen({p.X, p.Y, grid->GetElevation()});
    return QPoint(static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1])));
  };
  auto blueNear = [](const QImage& image, QPoint p) {
    for (int d = -1; d <= 1; ++d) {
      const QRgb c = image.pixel(p + QPoint(d, 0));
      if (qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60) return true;
    }
    return false;
  };
  const QPoint clicked = quarter(*vertical[0]), other = quarter(*vertical[1]);
  EXPECT_FALSE(blueNear(grab(), clicked)) << "not selected yet";

  auto idle = std::make_shared<TMXtNullCommandState>();
  idle->Create(&viewer, Side, {0, 0, 0, 0, 0});
  viewer.SetCommandState(idle);
  auto& selection = *Container->GetSelSetService();
  auto state = MakeState<TMXTMultiSelectState>(viewer, "TMXTMultiSelectState");
  ASSERT_TRUE(state);
  viewer.SetCommandState(state);
  for (int selectable : {250, 74}) {
    selection.Clear();
    state->SetSelectableTypes({selectable});
    Click(widget, clicked);
    ASSERT_EQ(selection.GetCount(), 1) << selectable;
    EXPECT_EQ(selection.GetItem(0), selectable == 250
                                        ? static_cast<TMXTElementDrawObj*>(vertical[0])
                                        : static_cast<TMXTElementDrawObj*>(grid));
    const QImage image = grab();
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + "/select_axis_" + QString::number(selectable) + ".png");
    EXPECT_TRUE(blueNear(image, clicked)) << selectable;
    EXPECT_EQ(blueNear(image, other), selectable == 74) << selectable;
  }
  selection.Clear();
  EXPECT_FALSE(blueNear(grab(), clicked)) << "cleared";
  frame.AttachSceneViewer(nullptr, false);
}

}  // namespace
}  // namespace mxt::test
