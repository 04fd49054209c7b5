// Axis grids, auxiliary axes and size marks drawn in a view without a window: the frame is
// recorded through the viewer's buffer, and what the objects placed (dimension texts, label
// centres, draw infos) is read back from them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/stream.h"
#include "engine/record.h"
#include "geom/plane_seg.h"
#include "geom/polygon.h"
#include "model/core/edo_prop_values.h"
#include "model/core/scene_object_factory.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/plan_mark_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"
#include "view/element/axis_grid_objects.h"
#include "view/element/scene_viewer.h"
#include "view/element/size_mark_object.h"
#include "view/gl/shx_font_engine.h"
#include "view/scene/scene_test_util.h"

namespace view::test {
namespace {

using geom::THVNVector2d;
using mxt::test::AddElement;
using mxt::test::AddRow;
using mxt::test::TElementRows;

const char* const kAxisSideTables[4] = {"TopBay", "BottomBay", "LeftDepth", "RightDepth"};

struct TAxisSideRow {
  int ID;
  double Dist;
  const char* No;
};
using TAxisSides = std::vector<std::vector<TAxisSideRow>>;  // by side 0 to 3

constexpr int kAxisViewW = 640, kAxisViewH = 480;

// A segment of the recording (eye space: a top view's eye space is the plan moved by minus
// the point looked at) with its colour.
struct TAxisSegment {
  std::array<float, 3> A, B;
  std::array<float, 4> Color;
};

std::vector<TAxisSegment> AxisSegments(const gl::TGLRecording& rec) {
  std::vector<TAxisSegment> out;
  for (const auto& p : rec.Primitives) {
    if (p.Kind != gl::TGLPrimitive::Lines) continue;
    for (int i = p.First; i + 1 < p.First + p.Count; i += 2)
      out.push_back({rec.Vertex(i),
                     rec.Vertex(i + 1),
                     {rec.Colors[4 * i], rec.Colors[4 * i + 1], rec.Colors[4 * i + 2],
                      rec.Colors[4 * i + 3]}});
  }
  return out;
}

bool AxisColorIs(const std::array<float, 4>& c, float r, float g, float b) {
  return std::abs(c[0] - r) < 0.01 && std::abs(c[1] - g) < 0.01 && std::abs(c[2] - b) < 0.01;
}

class AxisObjects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mxt::MXTElementModelStartup::Initialize(); }

  AxisObjects() {
    using namespace mxt::test;
    Model->SetState(zeb::TZEBState::Design);
    auto db = Model->DatabaseByName("Business");
    auto geo = db->CreateTable("AxisGrid_GEO")->Schema();
    Key(*geo, "ID");
    Ref(*geo, "ElementID", "Element");
    for (const char* f : {"Angle", "InsertPtX", "InsertPtY", "StartRadius", "IncludedAngle"})
      Data(*geo, f, kFloat);
    Data(*geo, "Type", kInt);
    Data(*geo, "ClockWise", kBool);
    for (const char* side : kAxisSideTables) {
      auto rows = db->CreateTable(side)->Schema();
      Key(*rows, "DetailID");
      Ref(*rows, "AxisGridID", "AxisGrid_GEO");
      Data(*rows, "ID", kInt);
      Data(*rows, "AxisDist", kFloat);
      Data(*rows, "Level", kInt);
      Data(*rows, "AxisNo", kShort);
    }
    Model->SetState(zeb::TZEBState::Ready);
    AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", 75}, {"Code", "AssitAxis"}});
    view::InstallAxisSceneObjects();
    Viewer = std::make_unique<element::TMXTSceneViewer>();
    Viewer->CameraPosition = "0,0,100000";
    Viewer->DepthOfView = 1000000;
    Viewer->OnSleep = [](int) {};
    Viewer->SetViewSize(kAxisViewW, kAxisViewH);
    Viewer->InitializeView(1);
    Viewer->ProjectionApplied();
  }
  ~AxisObjects() override {
    Viewer.reset();
    mxt::MXTSceneObjects::ClearMakers();
  }

  // Looks straight down at (cx, cy) with scale pixels per millimetre.
  void LookAt(double cx, double cy, double scale) {
    scene::TGLCamera& camera = *Viewer->Camera();
    camera.CameraStyle = scene::TGLCameraStyle::Orthogonal;
    camera.SetPosition({cx, cy, 100000});
    camera.SetDirection({0, 0, -1});
    camera.SetUp({0, 1, 0});
    camera.SceneScale = scale;
    Viewer->CameraTarget()->SetPosition({cx, cy, 0});
  }

  gl::TGLRecording Record() { return scene::test::RecordFrame(Viewer->Buffer()).Rec; }
  // A frame with the view's render flags in place, as the view draws it.
  scene::test::TRecordedFrame Frame() {
    Viewer->RefreshRenderFlags();
    return scene::test::RecordFrame(Viewer->Buffer());
  }

  TElementRows GridRows(int id, int kind, const TAxisSides& sides) {
    TElementRows rows = AddElement(*Model, id, mxt::ett::AxisGrid, 1, "轴网");
    rows.Geo = AddRow(*Model->FindTable("Business", "AxisGrid_GEO"), {{"ElementID", id},
                                                                      {"Type", kind},
                                                                      {"Angle", 0.0},
                                                                      {"InsertPtX", 0.0},
                                                                      {"InsertPtY", 0.0},
                                                                      {"StartRadius", 5000.0},
                                                                      {"ClockWise", false},
                                                                      {"IncludedAngle", 0.0}});
    for (std::size_t side = 0; side < sides.size(); ++side)
      for (const auto& r : sides[side]) {
        auto row = AddRow(
            *Model->FindTable("Business", kAxisSideTables[side]),
            {{"AxisGridID", rows.Geo->ID()}, {"AxisDist", r.Dist}, {"Level", 1}, {"AxisNo", r.No}});
        row->SetAsInteger("ID", r.ID);
      }
    base::TMemoryStream stream;
    mxt::TMXTPointShape shape;
    shape.SaveToStream(stream);
    base::TBinaryWriter(stream).WriteInt32(0);
    rows.EDO->SetValue("GeoData", base::Variant::FromBytes(stream.ToString()));
    return rows;
  }

  // A line shape from a to b, then the auxiliary axis's tail: dimension sides, name,
  // definition and kind.
  TElementRows AuxRows(int id, THVNVector2d a, THVNVector2d b, const std::string& name, int sides,
                       int kind) {
    base::TMemoryStream stream;
    mxt::TMXTLineShape line;
    line.SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    line.SaveToStream(stream);
    base::TBinaryWriter w(stream);
    w.WriteInt32(-1);
    w.WriteUInt8(1);
    w.WriteUInt8(static_cast<std::uint8_t>(sides));
    w.WriteInt32(0);
    for (const std::string& text : {name, std::string()}) {
      const std::string bytes = base::Utf8ToGbk(text);
      w.WriteInt32(static_cast<std::int32_t>(bytes.size()));
      w.WriteBytes(bytes);
    }
    w.WriteInt32(kind);
    TElementRows rows = AddElement(*Model, id, mxt::ett::AssitAxis, 1, "辅轴");
    rows.EDO->SetValue("GeoData", base::Variant::FromBytes(stream.ToString()));
    return rows;
  }

  template <class T>
  std::unique_ptr<T> Load(const TElementRows& rows) {
    auto values = std::make_shared<mxt::TMXTZEBEDOPropValues>(rows.EDO, rows.Element, nullptr);
    auto shape = mxt::MXTShape::ParseShape(rows.EDO->GetValue("GeoData").AsBytes(), values);
    auto edo = std::make_unique<T>();
    edo->Create(nullptr, std::move(shape), values);
    return edo;
  }

  // The element's own object, filed in the viewer's scene.
  template <class T>
  T& Show(mxt::TMXTElementDrawObj& edo) {
    auto* object = dynamic_cast<T*>(edo.GetSceneObject());
    EXPECT_NE(object, nullptr);
    Viewer->SceneService().AddToRoot(*object);
    return *object;
  }

  std::shared_ptr<zeb::IZEBModel> Model = mxt::test::TakeoffModel();
  std::unique_ptr<element::TMXTSceneViewer> Viewer;
};

// Bottom axes 1, 2, 3 at 0, 3000, 6000; A and B at 0 and 4000 on the left; C alone on the
// right at 2000, opposite no left axis.
const TAxisSides kOneRight = {{},
                              {{1, 0, "1"}, {2, 3000, "2"}, {3, 3000, "3"}},
                              {{1, 0, "A"}, {2, 4000, "B"}},
                              {{1, 2000, "C"}}};

TEST_F(AxisObjects, GridDrawsAxesOfLongSidesSpacingsAndTheSelectedAxisInTheSelectionColour) {
  auto grid = Load<mxt::TMXTAxisGridEDO>(GridRows(1, mxt::agk::Ortho, kOneRight));
  auto& object = Show<TMXTGLSAxisGrid>(*grid);
  LookAt(3000, 0, 0.05);
  std::vector<std::string> texts;
  for (const auto& info : object.DimensionInfos()) texts.push_back(info->Text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "3000"), texts.end());
  for (const std::string& t : texts) EXPECT_EQ(t.find('.'), std::string::npos) << t;

  auto red = [](const TAxisSegment& s) { return AxisColorIs(s.Color, 1, 0, 0); };
  auto segments = AxisSegments(Record());
  int vertical = 0, horizontal = 0;
  for (const TAxisSegment& s : segments) {
    if (!red(s)) continue;
    if (s.A[0] == s.B[0]) ++vertical;
    if (s.A[1] == s.B[1]) {
      ++horizontal;
      EXPECT_NE(s.A[1], 2000) << "axis C, alone on its side, draws no line";
    }
  }
  EXPECT_EQ(vertical, 3);
  EXPECT_EQ(horizontal, 2);
  EXPECT_TRUE(std::any_of(segments.begin(), segments.end(), [](const TAxisSegment& s) {
    return AxisColorIs(s.Color, 0, 0.5, 0);
  })) << "leaders and dimension lines in dark green";

  // Axis 2 selected: blue (the Windows colour $FF0000), the others keep the grid's colour.
  mxt::TMXTAxisEDO* second = nullptr;
  for (int i = 0; i < grid->GetAxisCount(); ++i)
    if (grid->GetAxisItem(i)->GetAxisName() == "2") second = grid->GetAxisItem(i);
  ASSERT_NE(second, nullptr);
  object.SetAxisSelected(second, true);
  const double x2 = second->GetFullCurve()->StartPt().X;
  segments = AxisSegments(Record());
  int blue = 0, redVertical = 0;
  for (const TAxisSegment& s : segments) {
    if (AxisColorIs(s.Color, 0, 0, 1)) {
      ++blue;
      EXPECT_NEAR(s.A[0], x2 - 3000, 0.01) << "recorded in eye space, the eye over x 3000";
    }
    if (red(s) && s.A[0] == s.B[0]) ++redVertical;
  }
  EXPECT_EQ(blue, 1);
  EXPECT_EQ(redVertical, 2);
}

TEST_F(AxisObjects, ArcGridBaysShowDegrees) {
  const TAxisSides arc = {{}, {{1, 0, "1"}, {2, 90, "2"}}, {{1, 0, "A"}, {2, 2000, "B"}}, {}};
  auto grid = Load<mxt::TMXTAxisGridEDO>(GridRows(2, mxt::agk::Arc, arc));
  auto& object = Show<TMXTGLSAxisGrid>(*grid);
  std::vector<std::string> texts;
  for (const auto& info : object.DimensionInfos()) texts.push_back(info->Text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "90°"), texts.end())
      << ::testing::PrintToString(texts);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "2000"), texts.end());
}

// Seen so that axis 2's labelled end lies outside the view: its label stands 13 pixels inside
// the border, on the axis's line.
TEST_F(AxisObjects, ALabelBeyondTheViewStaysThirteenPixelsInsideOnTheAxis) {
  auto grid = Load<mxt::TMXTAxisGridEDO>(GridRows(3, mxt::agk::Ortho, kOneRight));
  auto& object = Show<TMXTGLSAxisGrid>(*grid);
  int index = -1;
  for (int i = 0; i < static_cast<int>(object.AxisInfos().size()); ++i)
    if (object.AxisInfos()[i].Axis->GetAxisName() == "2") index = i;
  ASSERT_GE(index, 0);
  const mxt::TMXTAxisEDO& axis = *object.AxisInfos()[index].Axis;
  const auto curve = axis.GetVisibleCurve();
  ASSERT_GT(curve->Length(), 1000);
  const int code = axis.GetDimSides();
  ASSERT_TRUE(code >= 1 && code <= 3) << code;
  const bool atStart = code != 2;
  const THVNVector2d end = atStart ? curve->StartPt() : curve->EndPt();
  const THVNVector2d other = atStart ? curve->EndPt() : curve->StartPt();
  // 10 mm a pixel: the labelled end 0.75 of the axis (3000 mm, 300 pixels) from the middle
  // of the view, which reaches 240 pixels up and down.
  const THVNVector2d centre = other + (end - other) * 0.25;
  LookAt(centre.X, centre.Y, 0.1);
  Record();
  const TAxisScreenPoint& place = object.LabelPlaces()[2 * index + (atStart ? 0 : 1)];
  ASSERT_TRUE(place.Placed());
  const auto endOnScreen = Viewer->WorldToScreen({end.X, end.Y, 0});
  ASSERT_TRUE(endOnScreen[1] < 0 || endOnScreen[1] > kAxisViewH) << endOnScreen[1];
  EXPECT_NEAR(place.Y, endOnScreen[1] < 0 ? kAxisLabelRadius : kAxisViewH - kAxisLabelRadius, 1e-6);
  EXPECT_NEAR(place.X, endOnScreen[0], 1e-6);
}

TEST_F(AxisObjects, PlaceLabelPullsBackAlongTheLeaderAndSmallViewsKeepTheLength) {
  LookAt(0, 0, 0.1);  // 10 mm per pixel, the origin at (320, 240)
  TAxisLabelRequest r;
  r.End = {0, 0};
  r.Direction = {1, 0};
  r.LeaderLength = 1000;  // 100 pixels
  r.CurveBox = {-100, -100, 0, 100};
  TAxisScreenPoint p = AxisDrawing::PlaceLabel(*Viewer, kAxisViewW, kAxisViewH, r);
  EXPECT_NEAR(p.X, 320 + 100 + 13, 1e-6);
  EXPECT_NEAR(p.Y, 240, 1e-6);
  r.LeaderLength = 5000;  // beyond the right border
  p = AxisDrawing::PlaceLabel(*Viewer, kAxisViewW, kAxisViewH, r);
  EXPECT_NEAR(p.X, kAxisViewW - 13, 1e-6);
  r.CurveBox = {100000, 100000, 100001, 100001};  // the axis is nowhere near the view
  EXPECT_FALSE(AxisDrawing::PlaceLabel(*Viewer, kAxisViewW, kAxisViewH, r).Placed());

  EXPECT_DOUBLE_EQ(AxisDrawing::PixelScale(100, 116, 500), 16);
  for (int side : {16, 10, 0}) EXPECT_DOUBLE_EQ(AxisDrawing::PixelScale(100, side, 500), 100);
}

// An arc axis seen close from its middle: both ends lie far outside the view. The label of
// its labelled end goes where the arc itself, followed from that end, comes within 13 pixels
// of the border; not onto the tangent at the end. Seen from above, and from the side in a
// perspective view, where the arc's image is no longer a circle's.
TEST_F(AxisObjects, AnArcAxisLabelBeyondTheViewSitsWhereTheArcMeetsTheBorder) {
  const TAxisSides arc = {{}, {{1, 0, "1"}, {2, 90, "2"}}, {{1, 0, "A"}, {2, 2000, "B"}}, {}};
  auto grid = Load<mxt::TMXTAxisGridEDO>(GridRows(4, mxt::agk::Arc, arc));
  auto& object = Show<TMXTGLSAxisGrid>(*grid);
  int index = -1;
  bool atStart = true;
  for (int i = 0; i < static_cast<int>(object.AxisInfos().size()) && index < 0; ++i) {
    const mxt::TMXTAxisEDO& axis = *object.AxisInfos()[i].Axis;
    const auto curve = axis.GetVisibleCurve();
    const int code = axis.GetDimSides();
    if (curve && curve->IsArc() && code >= 1 && code <= 3 && !axis.GetAxisName().empty()) {
      index = i;
      atStart = code != 2;
    }
  }
  ASSERT_GE(index, 0) << "an arc axis with a labelled end";
  const auto curve = object.AxisInfos()[index].Axis->GetVisibleCurve();
  const auto& circle = dynamic_cast<const geom::THVNArc2d&>(*curve);
  const THVNVector2d middle = curve->MiddlePt();
  for (bool perspective : {false, true}) {
    SCOPED_TRACE(perspective ? "perspective" : "from above");
    LookAt(middle.X, middle.Y, 0.1);  // 10 mm a pixel
    if (perspective) {
      scene::TGLCamera& camera = *Viewer->Camera();
      camera.CameraStyle = scene::TGLCameraStyle::Perspective;
      const double d = 3000;  // 45 degrees down from 4.2 m away
      camera.SetPosition({middle.X, middle.Y - d, d});
      camera.SetDirection({0, d, -d});
      camera.SetUp({0, 0, 1});
      camera.SceneScale = 1;
    }
    Record();
    const THVNVector2d end = atStart ? curve->StartPt() : curve->EndPt();
    const auto endOnScreen = Viewer->WorldToScreen({end.X, end.Y, 0});
    ASSERT_TRUE(endOnScreen[0] < 0 || endOnScreen[0] > kAxisViewW || endOnScreen[1] < 0 ||
                endOnScreen[1] > kAxisViewH)
        << endOnScreen[0] << "," << endOnScreen[1];
    const TAxisScreenPoint& place = object.LabelPlaces()[2 * index + (atStart ? 0 : 1)];
    ASSERT_TRUE(place.Placed());
    const double r = kAxisLabelRadius;
    EXPECT_NEAR(std::min({std::abs(place.X - r), std::abs(place.X - (kAxisViewW - r)),
                          std::abs(place.Y - r), std::abs(place.Y - (kAxisViewH - r))}),
                0, 1e-6)
        << place.X << "," << place.Y;
    EXPECT_TRUE(place.X >= r - 1e-6 && place.X <= kAxisViewW - r + 1e-6 && place.Y >= r - 1e-6 &&
                place.Y <= kAxisViewH - r + 1e-6);
    // Back on the plan it lies on the arc's circle (within a tenth of a pixel) ...
    const auto onPlan = Viewer->ScreenToWorkPlane(place.X, place.Y);
    const THVNVector2d p{onPlan.X, onPlan.Y};
    EXPECT_NEAR(p.DistanceTo(circle.CenterPt()), circle.Radius(), 1);
    // ... between the end and the view: the arc from the end up to it stays outside.
    const geom::detail::TSeg seg = curve->Seg();
    const double upTo = seg.LengthAt(p);
    ASSERT_TRUE(upTo > 0 && upTo < seg.Length());
    for (int k = 0; k < 20; ++k) {
      const double l = (atStart ? upTo : seg.Length() - upTo) * k / 20;
      const THVNVector2d q = seg.PointAtLength(atStart ? l : seg.Length() - l);
      const auto s = Viewer->WorldToScreen({q.X, q.Y, 0});
      EXPECT_FALSE(s[0] > r + 0.5 && s[0] < kAxisViewW - r - 0.5 && s[1] > r + 0.5 &&
                   s[1] < kAxisViewH - r - 0.5)
          << "arc point " << k << " is inside before the label";
    }
  }
}

// Dimension texts are drawn in the text colour beside their lines; in walk mode they are left
// out while the names stay.
TEST_F(AxisObjects, WalkModeLeavesTheDimensionTextsOut) {
  gl::TSHXFontSettings fonts;
  fonts.Folders = {base::GetExePath() + "data/Fonts/"};
  gl::SHXFontEngine::InstallFontSettings(fonts);
  gl::SHXFontEngine::ResetInstance();
  gl::SHXFontEngine::Instance().UseSingleLineFont = [] { return true; };
  gl::SHXFontEngine::Instance().ReadFontSizes = [] { return std::pair{300, 12}; };
  auto grid = Load<mxt::TMXTAxisGridEDO>(GridRows(5, mxt::agk::Ortho, kOneRight));
  auto& object = Show<TMXTGLSAxisGrid>(*grid);
  LookAt(3000, 2000, 0.05);
  auto strokesNear = [&](const scene::test::TRecordedFrame& frame, const THVNVector2d& at) {
    const auto s = Viewer->WorldToScreen({at.X, at.Y, 0});
    int n = 0;
    for (const auto& v : frame.Window)
      if (AxisColorIs(v.Color, 1, 1, 1) && std::hypot(v.X - s[0], v.Y - s[1]) < 12) ++n;
    return n;
  };
  ASSERT_FALSE(object.DimensionInfos().empty());
  const THVNVector2d text = object.DimensionInfos().front()->TextPosition;
  EXPECT_GT(strokesNear(Frame(), text), 0) << "the text is drawn";
  Viewer->SetWalkModeFlag(true);
  EXPECT_EQ(strokesNear(Frame(), text), 0) << "no text in walk mode";
  EXPECT_TRUE(std::any_of(object.LabelPlaces().begin(), object.LabelPlaces().end(),
                          [](const TAxisScreenPoint& p) { return p.Placed(); }));
  Viewer->SetWalkModeFlag(false);
  gl::SHXFontEngine::ResetInstance();
}

// A click on an axis finds the axis and then its grid.
TEST_F(AxisObjects, APickOnAnAxisAnswersTheAxisThenItsGrid) {
  auto grid = Load<mxt::TMXTAxisGridEDO>(GridRows(6, mxt::agk::Ortho, kOneRight));
  Show<TMXTGLSAxisGrid>(*grid);
  LookAt(3000, 2000, 0.05);
  mxt::TMXTAxisEDO* second = nullptr;
  for (int i = 0; i < grid->GetAxisCount(); ++i)
    if (grid->GetAxisItem(i)->GetAxisName() == "2") second = grid->GetAxisItem(i);
  ASSERT_NE(second, nullptr);
  // A quarter along axis 2, away from where the other axes cross it.
  const geom::THVNCustomLine2d& line = *second->GetFullCurve();
  const THVNVector2d at = line.StartPt() + (line.EndPt() - line.StartPt()) * 0.25;
  const auto s = Viewer->WorldToScreen({at.X, at.Y, 0});
  const auto picked = Viewer->GetPickedEDOs({s[0] - 3, s[1] - 3, s[0] + 3, s[1] + 3});
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0], second);
  EXPECT_EQ(picked[1], grid.get());
  // Away from every line nothing is picked.
  const auto empty = Viewer->WorldToScreen({1500, 2000, 0});
  EXPECT_TRUE(
      Viewer->GetPickedEDOs({empty[0] - 3, empty[1] - 3, empty[0] + 3, empty[1] + 3}).empty());
}

// Assigning or selecting a grid in a view tells the view once, however much changed.
TEST_F(AxisObjects, ChangesReachTheViewOnce) {
  auto grid = Load<mxt::TMXTAxisGridEDO>(GridRows(7, mxt::agk::Ortho, kOneRight));
  auto& object = Show<TMXTGLSAxisGrid>(*grid);
  scene::TGLScene& scene = Viewer->SceneService().GetScene();
  const auto before = scene.OnChange;
  int notices = 0;
  scene.OnChange = [&] { ++notices; };
  // Turned: the object turns and moves and draws anew.
  dynamic_cast<mxt::TMXTPointShape&>(*grid->GetShape()).SetAngle(0.5);
  notices = 0;
  object.AssignAxisGrid(grid->GetGrid(), grid.get());
  EXPECT_NEAR(object.RollAngle(), 0.5 * 180 / std::numbers::pi, 1e-9);
  EXPECT_EQ(notices, 1);
  notices = 0;
  object.SetSelected(true);
  EXPECT_EQ(notices, 1);
  notices = 0;
  object.SetSelected(true);
  EXPECT_EQ(notices, 0);
  scene.OnChange = before;
}

// A grid being drawn has no stored box: its outline on its floor stands in; without an
// outline, a small box about its position.
TEST_F(AxisObjects, ANewGridsSceneBoxIsItsOutlineOnItsFloor) {
  geom::THVNMultiPolygon2d section;
  section.Add(geom::THVNPolygon2d::FromBox({1000, 2000, 4000, 3000}));
  auto row = Model->FindTable("Business", "ElementDrawObj")->NewRecord();
  row->SetAsInteger("FloorID", 2);  // structural elevation 3.6 m
  for (bool withOutline : {true, false}) {
    mxt::TMXTAxisGridEDO drawing;
    drawing.Create(nullptr, std::make_unique<mxt::TMXTPointShape>(withOutline ? &section : nullptr),
                   std::make_shared<mxt::TMXTZEBEDOPropValues>(row, nullptr, nullptr));
    ASSERT_TRUE(drawing.IsNewEDO());
    TMXTGLSAxisGrid object;
    object.AssignAxisGrid(nullptr, &drawing);
    std::array<double, 3> low{}, high{};
    object.GetSceneBox(low, high);
    if (withOutline) {
      EXPECT_EQ(low, (std::array<double, 3>{1000, 2000, 3600}));
      EXPECT_EQ(high, (std::array<double, 3>{4000, 3000, 3700}));
    } else {
      const scene::TVec3& p = object.Position();
      EXPECT_EQ(low, (std::array<double, 3>{p.X - 1, p.Y - 1, p.Z - 1}));
      EXPECT_EQ(high, (std::array<double, 3>{p.X + 1, p.Y + 1, p.Z + 1}));
    }
  }
}

class AuxAxisObjects : public AxisObjects {
 protected:
  AuxAxisObjects() {
    Reference1 = Load<mxt::TMXTAssitAxisEDO>(AuxRows(11, {0, 0}, {0, 6000}, "R1", 2, 0));
    Reference2 = Load<mxt::TMXTAssitAxisEDO>(
        Reference2Rows = AuxRows(12, {-2000, 0}, {-2000, 6000}, "R2", 2, 0));
  }
  static std::string Parallel(int edoID) {
    return "  基准轴线轴号: R\r\n  偏移值: 1500 ; GridID: " + std::to_string(edoID) +
           " Type: 0 Index: -1";
  }
  std::unique_ptr<mxt::TMXTAssitAxisEDO> Parallel2(int sides, const std::string& name) {
    auto axis =
        Load<mxt::TMXTAssitAxisEDO>(AuxRows(13 + Made++, {1500, 0}, {1500, 6000}, name, sides, 1));
    axis->DescribeAxis(Parallel(110) + "@" + Parallel(120));
    return axis;
  }
  std::unique_ptr<mxt::TMXTAssitAxisEDO> Reference1, Reference2;
  TElementRows Reference2Rows;
  int Made = 0;
};

TEST_F(AuxAxisObjects, AParallelAxisShowsAnOffsetPerReferenceBeyondItsLabelledEnd) {
  auto axis = Parallel2(2, "P");
  ASSERT_EQ(axis->GetReferences().size(), 2u);
  auto& object = Show<TMXTGLSAssitAxis>(*axis);
  LookAt(0, 3000, 0.05);
  Record();
  ASSERT_EQ(object.DrawInfos().size(), 2u);
  std::vector<std::string> texts;
  for (const auto& info : object.DrawInfos()) {
    texts.push_back(info.Text);
    // From the axis end moved 1000 beyond it (y 7000) across to the reference.
    EXPECT_NEAR(info.Curve->StartPt().Y, 7000, 1e-6);
    EXPECT_NEAR(info.Curve->EndPt().Y, 7000, 1e-6);
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"1500", "3500"}));
  EXPECT_TRUE(object.EndLabel().Placed());
  EXPECT_FALSE(object.StartLabel().Placed());

  // The second reference is deleted: it leaves the list at the next drawing, and only in
  // memory (the stored definition keeps it).
  const std::string definition = axis->GetDefinition();
  Reference2Rows.EDO->Delete();
  Reference2.reset();
  object.StructureChanged();
  Record();
  EXPECT_EQ(axis->GetReferences().size(), 1u);
  EXPECT_EQ(object.DrawInfos().size(), 1u);
  EXPECT_EQ(axis->GetDefinition(), definition);
}

TEST_F(AuxAxisObjects, CodeZeroDrawsNoLeaderAndNoLabelAndColoursFollowTheState) {
  auto axis = Parallel2(0, "P");
  auto& object = Show<TMXTGLSAssitAxis>(*axis);
  LookAt(0, 3000, 0.05);
  const auto segments = AxisSegments(Record());
  EXPECT_FALSE(object.StartLabel().Placed());
  EXPECT_FALSE(object.EndLabel().Placed());
  EXPECT_TRUE(object.DrawInfos().empty()) << "no end to measure from";
  EXPECT_TRUE(std::none_of(segments.begin(), segments.end(),
                           [](const TAxisSegment& s) { return AxisColorIs(s.Color, 0, 0.5, 0); }));
  EXPECT_EQ(object.ColorWin(), kAssitAxisDefaultColor);
  object.SetSelected(true);
  EXPECT_EQ(object.ColorWin(), kAxisSelectedColor);

  // An axis still being drawn (its row not stored yet) is white.
  mxt::TMXTAssitAxisEDO drawing;
  auto row = Model->FindTable("Business", "ElementDrawObj")->NewRecord();
  auto line = std::make_unique<mxt::TMXTLineShape>();
  line->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d{0, 0}, THVNVector2d{1000, 0}));
  drawing.Create(nullptr, std::move(line),
                 std::make_shared<mxt::TMXTZEBEDOPropValues>(row, nullptr, nullptr));
  ASSERT_TRUE(drawing.IsNewEDO());
  TMXTGLSAssitAxis fresh;
  fresh.AssignAxis(&drawing);
  EXPECT_EQ(fresh.ColorWin(), kAxisNewColor);
}

// The extent: the axis lengthened at its labelled ends by (length + leader) x 16 / (the
// smaller viewport side - 16), in a band 2 mm wide, or as wide as the viewport's smaller side
// for a labelled axis without a name.
TEST_F(AuxAxisObjects, TheExtentIsAViewportWideBandForALabelledAxisWithoutAName) {
  struct TBandCase {
    int Sides;
    const char* Name;
    double Half;
  };
  const TBandCase cases[] = {{2, "P", 1}, {2, "", kAxisViewH / 2.0}, {0, "", 1}, {3, "", 240}};
  int id = 30;
  for (const TBandCase& c : cases) {
    auto axis = Load<mxt::TMXTAssitAxisEDO>(AuxRows(id++, {0, 0}, {0, 6000}, c.Name, c.Sides, 0));
    auto& object = Show<TMXTGLSAssitAxis>(*axis);
    const double e = (6000 + axis->GetDisplayLength()) * 16 / (kAxisViewH - 16);
    EXPECT_NEAR(object.ExtentLow()[0], -c.Half, 1e-6) << c.Sides << c.Name;
    EXPECT_NEAR(object.ExtentHigh()[0], c.Half, 1e-6) << c.Sides << c.Name;
    EXPECT_NEAR(object.ExtentHigh()[1], c.Sides >= 2 ? 6000 + e : 6000, 1e-6) << c.Sides;
    EXPECT_NEAR(object.ExtentLow()[1], c.Sides == 3 ? -e : 0, 1e-6) << c.Sides;
    Viewer->SceneService().RemoveSceneObject(&object);
  }
}

// ---- size marks ----

struct TSizeMarkCase {
  const char* Name;
  THVNVector2d LineA, LineB;  // the dimension line
  THVNVector2d Ext1A, Ext1B;  // the first extension line
  THVNVector2d Ext2A, Ext2B;  // the second
  const char* Text;
  int Segments;  // lines drawn, ticks included
};

class SizeMarkObjects : public AxisObjects {
 protected:
  std::unique_ptr<mxt::TMXTSizeMarkEDO> Mark(const TSizeMarkCase& c) {
    auto mark = std::make_unique<mxt::TMXTSizeMarkEDO>();
    auto line = std::make_unique<mxt::TMXTLineShape>();
    line->SetLine(std::make_unique<geom::THVNLine2d>(c.LineA, c.LineB));
    mark->Create(nullptr, std::move(line), nullptr);
    mark->GetDimInfo().DimLine1().SetExactVertex(c.Ext1A, c.Ext1B);
    mark->GetDimInfo().DimLine2().SetExactVertex(c.Ext2A, c.Ext2B);
    mark->GetDimInfo().SetText(c.Text);
    return mark;
  }
};

TEST_F(SizeMarkObjects, TicksOnlyWhereBothExtensionLinesAreCrossed) {
  const TSizeMarkCase cases[] = {
      {"crossed", {0, 500}, {3000, 500}, {0, 0}, {0, 700}, {3000, 0}, {3000, 700}, "3000", 5},
      {"second not crossed",
       {0, 500},
       {3000, 500},
       {0, 0},
       {0, 700},
       {3000, 0},
       {3000, 400},
       "3000",
       3},
      {"zero extension",
       {0, 500},
       {3000, 500},
       {0, 0},
       {0, 700},
       {3000, 500},
       {3000, 500},
       "3000",
       3},
      {"empty text", {0, 500}, {3000, 500}, {0, 0}, {0, 700}, {3000, 0}, {3000, 700}, "", 5},
  };
  LookAt(1500, 500, 0.1);
  for (const TSizeMarkCase& c : cases) {
    auto mark = Mark(c);
    TMXTGLSSizeMark object(mark.get());
    Viewer->SceneService().AddSceneObject(&object);
    const auto segments = AxisSegments(Record());
    EXPECT_EQ(static_cast<int>(segments.size()), c.Segments) << c.Name;
    for (const TAxisSegment& s : segments) EXPECT_TRUE(AxisColorIs(s.Color, 1, 1, 1)) << c.Name;
    THVNVector2d at;
    double angle = 0;
    EXPECT_EQ(object.TextPlace(at, angle), std::string(c.Text) != "") << c.Name;
    if (c.Segments == 5) {
      // The ticks: 200 mm across, at 45 degrees through the crossings.
      const TAxisSegment& tick = segments[3];
      EXPECT_NEAR(std::hypot(tick.B[0] - tick.A[0], tick.B[1] - tick.A[1]), 200, 0.05) << c.Name;
      EXPECT_NEAR(std::abs(tick.B[0] - tick.A[0]), std::abs(tick.B[1] - tick.A[1]), 0.05);
    }
    Viewer->SceneService().RemoveSceneObject(&object);
  }
}

TEST_F(SizeMarkObjects, TextStaysUprightAboveALineDrawnEitherWay) {
  // Extension lines from the measured points below up to the line at y 500: the text goes
  // 200 above the line whichever way the line runs.
  for (bool rightToLeft : {false, true}) {
    TSizeMarkCase c{"", {0, 500}, {3000, 500}, {0, 0}, {0, 700}, {3000, 0}, {3000, 700}, "3000", 5};
    if (rightToLeft) std::swap(c.LineA, c.LineB);
    auto mark = Mark(c);
    TMXTGLSSizeMark object(mark.get());
    THVNVector2d at;
    double angle = 0;
    ASSERT_TRUE(object.TextPlace(at, angle));
    EXPECT_NEAR(at.X, 1500, 1e-9);
    EXPECT_NEAR(at.Y, 700, 1e-9) << rightToLeft;
    EXPECT_NEAR(std::remainder(angle, 2 * std::numbers::pi), 0, 1e-9) << rightToLeft;
  }
}

}  // namespace
}  // namespace view::test
