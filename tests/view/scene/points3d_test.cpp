// The tools' line objects on recorded frames: list operations, heights, arcs and chords,
// marks of constant window size, and polygon edges at their level.

#include "view/scene/points3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/services_fixture.h"
#include "scene_test_util.h"

namespace view::scene {
namespace {

using test::AddTopCamera;
using test::RecordFrame;
using view::gl::TGLPrimitive;

// A model state whose top view flag the test can flip between frames.
class TTopViewState : public mxt::test::TModelState {
 public:
  bool GetIsTopView() const override { return TopView; }
  bool TopView = false;
};

struct TLineScene {
  TGLScene Scene;
  TGLSceneBuffer Buffer;
  TGLCamera* Camera;
  // Scale is in pixels per unit. The buffer stores the addresses of Scene and Camera, so the
  // struct has to stay in place.
  explicit TLineScene(double scale = 1) {
    Camera = AddTopCamera(Scene, 0, 0, scale);
    // From this height a vertex at level z has the eye depth z - 100000, which lets the tests read
    // levels off the recorded frame. The depth of view keeps level 0 in range.
    Camera->SetPosition({0, 0, 100000});
    Camera->DepthOfView = 1000000;
    Buffer.Scene = &Scene;
    Buffer.Camera = Camera;
    Buffer.Width = 400;
    Buffer.Height = 300;
  }
};

TEST(Lines3DTest, AddingAHeldLineRemovesItAndIndexesOutOfRangeAnswerNil) {
  geom::THVNLine2d a({0, 0}, {10, 0}), b({0, 0}, {0, 10});
  // The second argument says that the list does not own its lines. It stores their addresses, so
  // the lines on the stack must outlive their use in it.
  TMXTines3D lines(nullptr, false);
  EXPECT_EQ(lines.AddLine(&a), 0);
  EXPECT_EQ(lines.AddLine(&b), 1);
  // Adding works as a toggle: a new line answers its index, a held one is taken out and answers
  // -1. Callers cannot take -1 as a failure.
  EXPECT_EQ(lines.AddLine(&a), -1);  // held: taken out
  EXPECT_EQ(lines.GetCount(), 1);
  EXPECT_EQ(lines.GetLine(0), &b);
  EXPECT_EQ(lines.GetLine(lines.GetCount()), nullptr);
  EXPECT_EQ(lines.GetLine(-1), nullptr);
  // Removing a line that is not held answers -1 and changes nothing, while a held one answers the
  // index it had.
  EXPECT_EQ(lines.RemoveLine(&a), -1);
  EXPECT_EQ(lines.RemoveLine(&b), 0);
  EXPECT_EQ(lines.GetCount(), 0);
  // An owning list frees what it drops (the sanitizer build sees a leak or a double free).
  TMXTines3D owning(nullptr, true);
  // Lines for an owning list must come from new. After the second AddLine the object is freed and
  // c may not be used again.
  auto* c = new geom::THVNLine2d({0, 0}, {1, 1});
  owning.AddLine(c);
  EXPECT_EQ(owning.AddLine(c), -1);
  // Left in the list on purpose, so that the destructor has a line to free.
  owning.AddLine(new geom::THVNLine2d({0, 0}, {2, 2}));
}

TEST(Lines3DTest, UnsetElevationDrawsAtZeroLiftedByTheFloorOrAboveItsTopInTopView) {
  // Floor: structural elevation 3.0 m, height 3.3 m, 2 standard floors.
  auto model = mxt::test::ServiceModel({{1, 0, 3.0, 3.3, 2}}, false);
  auto state = std::make_shared<TTopViewState>();
  state->Floor = model->FindTable("Business", "Floor")->ByID(1);
  struct TCase {
    bool TopView;
    double Elevation;
    double Lift, Z;
  };
  // (2 * 3.3 + 3.0) * 1000 + 10 = 9610: the top of both storeys in millimetres, and 10 above it.
  const double top = (2 * 3.3 + 3.0) * 1000 + 10;
  // The drawn level is Lift + Z. An elevation of 500 gives 3500 on the floor, but 500 + 500 = 1000
  // in top view, where the lift is the elevation itself.
  const TCase cases[] = {
      {false, TMXTines3D::kUnsetElevation, 3000, 0},
      {true, TMXTines3D::kUnsetElevation, top, 0},
      {false, 500, 3000, 500},
      {true, 500, 500, 500},
  };
  for (const auto& c : cases) {
    state->TopView = c.TopView;
    TLineScene s;
    geom::THVNLine2d line({0, 0}, {100, 0});
    auto* lines = s.Scene.Objects().AddChild(std::make_unique<TMXTines3D>(state, false));
    lines->Elevation = c.Elevation;
    lines->AddLine(&line);
    EXPECT_DOUBLE_EQ(lines->LiftHeight(), c.Lift);
    const auto frame = RecordFrame(s.Buffer);
    ASSERT_EQ(frame.Rec.Primitives.size(), 1u);
    // Eye space of a camera at z 100000 looking down: depth is 100000 - z.
    EXPECT_NEAR(frame.Rec.Vertex(0)[2], -(100000 - (c.Lift + c.Z)), 1e-3)
        << c.TopView << " " << c.Elevation;
  }
  // Without a current floor nothing is lifted.
  state->Floor = nullptr;
  // The state still says top view from the last case, so a missing floor has to give 0 in that
  // branch too.
  TMXTines3D lines(state, false);
  EXPECT_EQ(lines.LiftHeight(), 0);
}

TEST(Lines3DTest, AValidArcDrawsAlongItsCircleAnInvalidOneAsItsChord) {
  TLineScene s;
  // Radius 50 over a chord of 100: a half circle; radius 10 cannot span the chord.
  geom::THVNArc2d valid({0, 0}, 50, geom::THVNArcType::CCW, {100, 0});
  // A radius of 10 reaches at most 20 across, less than the 100 between the ends, so no such
  // circle exists and the straight chord is drawn instead.
  geom::THVNArc2d invalid({0, 0}, 10, geom::THVNArcType::CCW, {100, 0});
  ASSERT_TRUE(valid.IsValidateArc());
  ASSERT_FALSE(invalid.IsValidateArc());
  auto* lines = s.Scene.Objects().AddChild(std::make_unique<TMXTines3D>(nullptr, false));
  lines->AddLine(&invalid);
  auto frame = RecordFrame(s.Buffer);
  ASSERT_EQ(frame.Rec.Primitives.size(), 1u);
  const auto chord = frame.Rec.IssuedPoints(0);
  ASSERT_EQ(chord.size(), 2u);
  EXPECT_FLOAT_EQ(chord[0][0], 0);
  EXPECT_FLOAT_EQ(chord[1][0], 100);
  // Emptied first, so that the next frame again holds a single primitive and index 0 is the valid
  // arc.
  lines->Clear();
  lines->AddLine(&valid);
  frame = RecordFrame(s.Buffer);
  ASSERT_EQ(frame.Rec.Primitives.size(), 1u);
  const auto points = frame.Rec.IssuedPoints(0);
  EXPECT_GT(points.size(), 10u);
  // The half circle's centre is (50, 0), midway between its ends, and every issued point must lie
  // 50 from it.
  for (const auto& p : points) EXPECT_NEAR(std::hypot(p[0] - 50, p[1]), 50, 1e-3);
}

TEST(Points3DTest, ASizeFiveMarkIsTenPixelsWideAtAnyZoom) {
  for (double scale : {1.0, 0.013, 37.0}) {
    for (std::uint8_t style : {0, 1}) {
      TLineScene s(scale);
      auto* points = s.Scene.Objects().AddChild(std::make_unique<TMXTPoints3D>());
      points->PointStyle = style;
      // Dividing by the scale cancels the zoom: the mark lies 20 pixels right of the centre, at
      // window x 220, and the second one at 180.
      EXPECT_EQ(points->AddPoint2D({20 / scale, 10 / scale}), 0);
      EXPECT_EQ(points->AddPoint3D({-20 / scale, 0, 5}), 1);
      const auto frame = RecordFrame(s.Buffer);
      ASSERT_EQ(frame.Rec.Primitives.size(), 2u);
      for (int p = 0; p < 2; ++p) {
        // The start values are inverted, so the first vertex of a mark sets all four limits.
        double x1 = 1e9, x2 = -1e9, y1 = 1e9, y2 = -1e9;
        for (const auto& v : frame.Window)
          if (v.Primitive == p) {
            x1 = std::min(x1, v.X);
            x2 = std::max(x2, v.X);
            y1 = std::min(y1, v.Y);
            y2 = std::max(y2, v.Y);
          }
        // The size counts from the centre outwards, so 5 each way gives 10 pixels whatever the
        // scale.
        EXPECT_NEAR(x2 - x1, 10, 1e-6) << scale;
        EXPECT_NEAR(y2 - y1, 10, 1e-6) << scale;
        EXPECT_NEAR((x1 + x2) / 2, p == 0 ? 220 : 180, 1e-6);
      }
      EXPECT_EQ(frame.Rec.Primitives[0].Issued,
                style == 0 ? TGLPrimitive::Lines : TGLPrimitive::Polygon);
    }
  }
  TMXTPoints3D points;
  points.AddPoint2D({3, 4});
  EXPECT_EQ(points.GetPoint2D(0).X, 3);
  points.Clear();
  EXPECT_EQ(points.GetCount(), 0);
  // Red sits in the lowest byte of this colour format, so pure red is 255.
  EXPECT_EQ(points.LineColorWin(), 255u);  // red
}

TEST(Polygon3DTest, EdgesOfArcsAndLinesAllLieAtTheLevel) {
  TLineScene s;
  geom::THVNPolygon2d polygon;
  polygon.AddLinePoint({0, 0});
  polygon.AddArcPoint({100, 0}, geom::THVNArcType::CCW, 50);  // a half circle to (100, 100)
  polygon.AddLinePoint({100, 100});
  polygon.AddLinePoint({0, 100});
  geom::THVNCircle2d circle({300, 0}, 40);
  auto* shapes = s.Scene.Objects().AddChild(std::make_unique<TMXTPloygon3D>(false));
  shapes->ZLevel = 250;
  shapes->AddPolygon(&polygon);
  shapes->AddPolygon(&circle);
  auto frame = RecordFrame(s.Buffer);
  // Guards the loop below, which would pass without checking anything on an empty frame.
  ASSERT_GT(frame.Rec.VertexTotal(), 100);
  bool arcSeen = false;
  for (int i = 0; i < frame.Rec.VertexTotal(); ++i) {
    const auto v = frame.Rec.Vertex(i);
    EXPECT_NEAR(v[2], -(100000 - 250), 1e-3);
    // The square's straight edges end at x 100 and the circle begins at x 260, so a vertex between
    // 120 and 200 can come only from the arc.
    if (v[0] > 120 && v[0] < 200) arcSeen = true;  // the arc bulges to x 150
  }
  EXPECT_TRUE(arcSeen);
  // Filled: triangles between the level and 1 above it, covering the polygon's area.
  shapes->Filled = true;
  // Filled is set as a plain field, so the change has to be announced before the next frame is
  // recorded.
  shapes->StructureChanged();
  frame = RecordFrame(s.Buffer);
  EXPECT_GT(frame.Rec.PrimitiveCount[static_cast<int>(TGLPrimitive::Triangles)], 0);
  for (int i = 0; i < frame.Rec.VertexTotal(); ++i) {
    // Adding the camera's height turns the eye depth back into a level: -99750 becomes 250 and
    // -99749 becomes 251.
    const double z = frame.Rec.Vertex(i)[2] + 100000;
    EXPECT_TRUE(std::abs(z - 250) < 1e-3 || std::abs(z - 251) < 1e-3) << z;
  }
}

}  // namespace
}  // namespace view::scene
