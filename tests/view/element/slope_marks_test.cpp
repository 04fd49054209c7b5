/*
 * Checks the elevation marks, slope arrows and roof-edge ticks of a solid, mostly by building a
 * box whose face shape carries an elevation model or edge data. The usual path is to create the
 * element, fill in its face, record the object once so that the annotations exist, and then
 * compare their numbers. The last test skips the element and passes an outline straight to the
 * function that measures a slope's extent.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "view/element/polyhedron_test_fixture.h"

namespace view::test {
namespace {

class SlopeMarks : public TPolyhedronFixture {
 protected:
  void SetUp() override {
    TPolyhedronFixture::SetUp();
    mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos();
    // Starts with every flag on, so a test switches off just the one it examines; index 0 is the
    // one that governs type 19 below.
    State->Slopes = {true, true, true, true, true};
  }

  // A face element of the type over the rectangle (0, 0)-(width, depth), its body 200 thick
  // below 3000; kind sets the face's elevation model.
  std::pair<TSolidEDO*, mxt::TMXTFaceShape*> FaceElement(int type, double width, double depth,
                                                         int kind = mxt::fek::Plane) {
    auto shape = std::make_unique<mxt::TMXTFaceShape>();
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox({0, 0, width, depth}));
    shape->SetOutline(std::move(outline));
    shape->SetElevKind(kind);
    // Taken before the move empties the unique_ptr; the caller gets a non-owning pointer for
    // editing the face.
    mxt::TMXTFaceShape* face = shape.get();
    TSolidEDO& edo =
        Element(type, BoxSolid(0, 0, 2800, width, depth, 3000), true, 1, std::move(shape));
    return {&edo, face};
  }
  // Finish editing the face before calling this, because the annotations are computed during the
  // recording.
  std::unique_ptr<TMXTEDOPolyhedronObj3D> Annotated(TSolidEDO& edo) {
    auto object = Object(edo);
    Record(*object, true);  // the build computes the annotations
    return object;
  }
  // The lengths of the recorded line segments.
  static std::vector<double> Segments(const TMXTPointList& points) {
    std::vector<double> out;
    // Points are read in pairs, so six points give three lengths. Comparing i + 1 with the size
    // copes with an empty list, where size() - 1 would wrap around, and ignores an unpaired last
    // point.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2)
      out.push_back(points[i].DistanceTo(points[i + 1]));
    return out;
  }
};

TEST_F(SlopeMarks, AFlatSlabShowsOneElevationMarkAtItsCentre) {
  auto [edo, face] = FaceElement(19, 1000, 1000);
  auto object = Annotated(*edo);
  ASSERT_EQ(object->ElevationEntries().size(), 1U);
  const TMXTElevEntry& mark = object->ElevationEntries()[0];
  EXPECT_EQ(ElevationMarkText(mark.Value), "0.000");
  EXPECT_EQ(mark.Point.X, 500);
  EXPECT_EQ(mark.Point.Y, 500);
  EXPECT_EQ(mark.Point.Z, 100) << "a mark stands 100 above the top";
  EXPECT_TRUE(object->SlopeMarkSegments().empty()) << "a flat top has no arrow";
  // The text is the value divided by 1000 with three decimals, and the sign is kept for values
  // between -1000 and 0.
  EXPECT_EQ(ElevationMarkText(3250), "3.250");
  EXPECT_EQ(ElevationMarkText(-450), "-0.450");
}

TEST_F(SlopeMarks, AThreePointSlabShowsThreeMarksAndADownhillArrow) {
  auto [edo, face] = FaceElement(19, 1000, 1000, mxt::fek::ThreePoints);
  auto& model = static_cast<mxt::TMXT3PtElevInfo&>(face->GetFaceElevInfo());
  // Each pair is an outline corner index and its elevation. Corners 0 and 1 at 3000 keep the y = 0
  // edge level, and corner 2 at 2000 makes the face fall 1000 over its depth of 1000.
  model.GetPoint1() = {0, 3000};
  model.GetPoint2() = {1, 3000};
  model.GetPoint3() = {2, 2000};
  auto object = Annotated(*edo);
  std::vector<double> values;
  for (const auto& entry : object->ElevationEntries()) values.push_back(entry.Value);
  EXPECT_EQ(values, (std::vector<double>{3000, 3000, 2000}));

  // Down the slope along +y: the plan chord is 1000, along the slope 1000 * sqrt(2).
  const TMXTPointList& arrow = object->SlopeMarkSegments();
  ASSERT_EQ(arrow.size(), 6U) << "shaft and two head strokes";
  // The shaft covers 0.8 of the sloped length, about 1131.4, which is 800 in plan.
  const double length = 0.8 * 1000 * std::sqrt(2.0);
  EXPECT_NEAR(Segments(arrow)[0], length, 1e-6);
  EXPECT_NEAR(arrow[1].Y - arrow[0].Y, 0.8 * 1000, 1e-6) << "the head points to +y";
  EXPECT_LT(arrow[1].Z, arrow[0].Z) << "downhill";
  EXPECT_NEAR(arrow[0].X, 500, 1e-6);

  // Without the family's switch the marks are left out of the frame.
  State->Slopes[0] = false;
  // The object is not recorded again here, so the answer must follow the current flag and not the
  // state at build time.
  EXPECT_FALSE(object->SlopeDisplayApplies());
}

TEST_F(SlopeMarks, AnEdgeDefinedSlopeShowsItsSlopeWithFourDecimals) {
  auto [edo, face] = FaceElement(19, 2000, 1000, mxt::fek::EdgeSlope);
  auto& model = static_cast<mxt::TMXTEdgeElevInfo&>(face->GetFaceElevInfo());
  // Edge 0 runs along y = 0 from x = 0 to 2000, which puts the expected mark at x = 1000.
  model.SetEdgeIndex(0);
  model.SetElev(3000);
  model.SetSlope(0.05);
  auto object = Annotated(*edo);
  EXPECT_EQ(object->SlopeText(), "0.0500");
  ASSERT_EQ(object->ElevationEntries().size(), 1U);
  EXPECT_EQ(object->ElevationEntries()[0].Point, geom::THVNPoint3d(1000, 0, 3000))
      << "the edge's middle, at its elevation";
  EXPECT_EQ(object->SlopeMarkSegments().size(), 6U);
}

TEST_F(SlopeMarks, RoofEdgesGetATickEvery250AndShortEdgesNone) {
  auto [edo, face] = FaceElement(67, 1000, 300);
  face->SyncEdgeInfoCount();
  for (int e = 0; e < 4; ++e) {
    auto info = std::make_unique<mxt::TRolledEdgeFactorEdgeInfo>();
    info->SetFactor(0.5);
    face->SetEdgeInfo(e, std::move(info));
  }
  auto object = Annotated(*edo);
  // A second recording, apart from the one made in Annotated, so that the vertex total counts tick
  // marks alone.
  Canvas.BeginRecord();
  scene::TGLRenderContext ctx;
  ctx.Canvas = &Canvas;
  object->DrawEdgeMarks(ctx, 67, true);
  const auto rec = Canvas.EndRecord();
  std::set<long> along;
  for (int i = 0; i < rec.VertexTotal(); i += 2) {
    const auto p = rec.Vertex(i);
    const auto q = rec.Vertex(i + 1);
    EXPECT_NEAR(std::hypot(q[0] - p[0], q[1] - p[1]), 150, 1e-3);
    // Keeps ticks whose first vertex lies on the y = 0 edge; rounding to whole numbers absorbs
    // float noise before the exact set comparison.
    if (std::fabs(p[1]) < 1e-3) along.insert(std::lround(p[0]));
  }
  // A 1000 edge has ticks at 250, 500 and 750 but not at its ends. The 300 edges get none even
  // though 250 would fit, so the spacing alone does not decide it.
  EXPECT_EQ(rec.VertexTotal(), 2 * 3 * 2) << "three ticks on each long edge, none on 300";
  EXPECT_EQ(along, (std::set<long>{250, 500, 750}));
  EXPECT_EQ(object->RoofEdgeValues().size(), 4U);
}

TEST_F(SlopeMarks, AnOutlineTheArrowLineMeetsOnceGivesNoArrow) {
  geom::THVNMultiPolygon2d diamond;
  geom::THVNPolygon2d ring;
  for (auto [x, y] : {std::pair{1000.0, 0.0}, {2000.0, 1000.0}, {1000.0, 2000.0}, {0.0, 1000.0}})
    ring.AddLinePoint({x, y});
  diamond.Add(ring);
  // The line through this point along x is y = 0, which meets the diamond only at its corner
  // (1000, 0).
  geom::THVNPoint3d touching(3000, 0, 0);
  EXPECT_EQ(SlopeExtentAlong(diamond, touching, geom::THVNPoint3d(1, 0, -1).Normal()), 0);
  // The line y = 1000 crosses at x = 0 and x = 2000. The extent spans both sides of the point, and
  // falling 1 per unit of x stretches 2000 to about 2828.4.
  geom::THVNPoint3d through(1000, 1000, 0);
  EXPECT_NEAR(SlopeExtentAlong(diamond, through, geom::THVNPoint3d(1, 0, -1).Normal()),
              2000 * std::sqrt(2.0), 1e-6);
}

}  // namespace
}  // namespace view::test
