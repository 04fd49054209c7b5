/*
 * Checks slab, slab hole, precast slab and spiral slab elements against hand-computed volumes,
 * elevations and directions. SlabFace puts an outline into a face shape, supplies the property
 * values and creates the element, under a host if one is given. The tests then build bodies from
 * it, cut holes out of them or change the elevation model of its face. Lengths are in millimetres,
 * and volumes quoted in m³ are divided by 1e9. Hosts must outlive the holes made under them, since
 * a hole takes its thickness and cutting range from its host.
 */
#include "model/elements/slab_elements.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "geom/polygon.h"
#include "geom/solid_boolean.h"
#include "geom/solid_polyhedron.h"
#include "model/elements/element_test_helpers.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// A face element of class T over the outline, its top at 3.0 m.
template <class T>
std::unique_ptr<T> SlabFace(std::unique_ptr<geom::THVNMultiPolygon2d> outline, int thickness = 120,
                            TMXTElementDrawObj* parent = nullptr) {
  // The top elevation is given twice: as text in metres ("3") and as a float in millimetres
  // (3000). Both must change together, or the element and its shape would be told different
  // heights.
  auto values = std::make_shared<TTextValues>();
  values->Texts = {{"TopElev", "3"}};
  values->Integers = {{"Thickness", thickness}};
  values->Floats = {{"TopElev", 3000}};  // what the shape reads
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(std::move(outline));
  auto edo = std::make_unique<T>();
  // Every class but the hole gets type 19 here, the precast slab included; a further class with a
  // type of its own needs another case.
  edo->SetElementTypeID(std::is_same_v<T, TMXTSlabHoleEDO> ? 24 : 19);
  edo->Create(parent, std::move(shape), values);
  return edo;
}

// The plain slab is 6000 · 6000 · 120 = 4.32e9 mm³, that is 4.32 m³, and its bottom lies at 3000 −
// 120 = 2880.
TEST(SlabElements, FlatSlabsKeepInnerHolesAndLoseWhatCrossesTheirEdge) {
  auto slab = SlabFace<TMXTSlabEDO>(BoxOutline(0, 0, 6000, 6000));
  EXPECT_DOUBLE_EQ(slab->GetTopElev(), 3000);
  EXPECT_DOUBLE_EQ(slab->GetBottomElev(), 2880);
  auto body = slab->Build3DBody(false, 0);
  EXPECT_NEAR(VolumeOf(body) / 1e9, 4.32, 1e-9);
  EXPECT_NEAR(body->Box().MinZ, 2880, 1e-6);

  // Each opening is 1000 by 1000, so one wholly inside takes 0.12 m³. The one from x = 5500 to
  // 6500 has only half its plan over the slab and takes 0.06; with both, 4.32 − 0.18 = 4.14 is
  // left.
  struct TCase {
    const char* Name;
    std::vector<std::array<double, 4>> Openings;
    double Volume;  // m³
  };
  for (const auto& c : std::vector<TCase>{
           {"none", {}, 4.32},
           {"inner hole", {{2000, 2000, 3000, 3000}}, 4.20},
           {"across the edge", {{5500, 2000, 6500, 3000}}, 4.26},
           {"both", {{2000, 2000, 3000, 3000}, {5500, 2000, 6500, 3000}}, 4.14},
           {"outside", {{7000, 2000, 8000, 3000}}, 4.32},
       }) {
    // The first vector owns the holes and the second only points at them, so the holes must live
    // until ApplyDeductions returns. They go at the end of each case, before the slab that hosts
    // them.
    std::vector<std::unique_ptr<TMXTSlabHoleEDO>> holes;
    std::vector<TMXTElementDrawObj*> openings;
    for (const auto& o : c.Openings) {
      holes.push_back(SlabFace<TMXTSlabHoleEDO>(BoxOutline(o[0], o[1], o[2], o[3]), 0, slab.get()));
      openings.push_back(holes.back().get());
    }
    // A fresh body is built for each case, so that cuts from one case can't carry over into the
    // next.
    auto cut = slab->ApplyDeductions(false, slab->Build3DBody(false, 0), openings, 0);
    EXPECT_NEAR(VolumeOf(cut) / 1e9, c.Volume, 1e-9) << c.Name;
  }
}

// By span and rise, the radius is (3000² + 1000²) / (2 · 1000) = 5000 for a span of 6000, and the
// centre lies at 3000 + 1000 − 5000 = −1000. A negative rise turns the radius negative and puts
// the centre above, at 3000 − 1000 + 5000 = 7000. By radius, the elevation is itself the centre. A
// rise of 0 has no finite radius and must be refused.
TEST(SlabElements, ArchTopsFromSpanAndRiseOrFromRadius) {
  struct TCase {
    bool ByRadius;
    double Value, Rise, Elevation;
    bool Ok;
    double Radius, Centre;
  };
  for (const auto& c : std::vector<TCase>{{false, 6000, 1000, 3000, true, 5000, -1000},
                                          {false, 6000, -1000, 3000, true, -5000, 7000},
                                          {true, 4000, 0, 1500, true, 4000, 1500},
                                          {false, 6000, 0, 3000, false, 0, 0}}) {
    double radius = 0, centre = 0;
    EXPECT_EQ(
        TMXTSlabEDO::ArchRadiusAndCentre(c.ByRadius, c.Value, c.Rise, c.Elevation, radius, centre),
        c.Ok);
    if (!c.Ok) continue;
    EXPECT_DOUBLE_EQ(radius, c.Radius);
    EXPECT_DOUBLE_EQ(centre, c.Centre);
  }
}

TEST(SlabElements, AnOutlineCrossingItselfIsRebuiltAndMarked) {
  // A bow tie: two triangles meeting at (1000, 1000).
  auto bowTie = std::make_unique<geom::THVNMultiPolygon2d>();
  geom::THVNPolygon2d polygon;
  for (THVNVector2d p : {THVNVector2d(0, 0), {2000, 2000}, {2000, 0}, {0, 2000}})
    polygon.AddLinePoint(p);
  bowTie->Add(polygon);
  auto slab = SlabFace<TMXTSlabEDO>(std::move(bowTie));
  // Create leaves the slab unmarked; it is Build3DBody that finds the crossing and sets the mark,
  // so the two checks must stay on either side of the build.
  EXPECT_FALSE(slab->IsInvalid());
  auto body = slab->Build3DBody(false, 0);
  EXPECT_GT(VolumeOf(body), 0);
  EXPECT_TRUE(slab->IsInvalid());
  // Nothing closes: no body.
  auto line = std::make_unique<geom::THVNMultiPolygon2d>();
  // Two points make a single segment there and back, which encloses no area.
  geom::THVNPolygon2d flat;
  flat.AddLinePoint({0, 0});
  flat.AddLinePoint({1000, 0});
  line->Add(flat);
  EXPECT_EQ(VolumeOf(SlabFace<TMXTSlabEDO>(std::move(line))->Build3DBody(false, 0)), 0);
}

TEST(SlabElements, SlabHolesCutThroughTheirHostsAndShowPlatesWithout) {
  auto slab = SlabFace<TMXTSlabEDO>(BoxOutline(0, 0, 6000, 6000));
  auto hole = SlabFace<TMXTSlabHoleEDO>(BoxOutline(1000, 1000, 2000, 2000), 0, slab.get());
  // The hole was created with thickness 0, so the 120 comes from its host.
  EXPECT_DOUBLE_EQ(hole->GetThickness(), 120);
  // Depth 0 cuts 5000 either way of the host's top.
  auto cut = hole->Build3DBody(true, 0);
  ASSERT_NE(cut, nullptr);
  // The cutting body spans 20000 in all, from −7000 to 13000 about the host's top at 3000.
  EXPECT_NEAR(cut->Box().MinZ, 3000 - 10000, 1e-6);
  EXPECT_NEAR(cut->Box().MaxZ, 3000 + 10000, 1e-6);
  // A hosted hole has nothing to show of its own; the piece it takes out of the slab, 1000 · 1000
  // · 120, comes from BuildOpeningBody instead.
  EXPECT_EQ(VolumeOf(hole->Build3DBody(false, 0)), 0);
  EXPECT_NEAR(VolumeOf(hole->BuildOpeningBody()), 1e6 * 120, 1);
  // Without a host: 20 thick under the floor top (3000 without a floor record).
  auto loose = SlabFace<TMXTSlabHoleEDO>(BoxOutline(1000, 1000, 2000, 2000), 0);
  EXPECT_DOUBLE_EQ(loose->GetThickness(), 20);
  EXPECT_DOUBLE_EQ(loose->GetTopElev(), 3000);
  auto plate = loose->Build3DBody(false, 0);
  EXPECT_NEAR(VolumeOf(plate), 1e6 * 20, 1);
  EXPECT_NEAR(plate->Box().MinZ, 2980, 1e-6);
  EXPECT_EQ(VolumeOf(loose->Build3DBody(true, 0)), 0);

  // Validity: within the host passes; across its edge or outside names the host.
  struct TCase {
    const char* Name;
    std::array<double, 4> Box;
    bool Valid;
  };
  // The host reaches to x = 6000, so the second box hangs half over its edge and the third misses
  // it altogether.
  for (const auto& c : std::vector<TCase>{{"inside", {1000, 1000, 2000, 2000}, true},
                                          {"across", {5500, 1000, 6500, 2000}, false},
                                          {"outside", {7000, 1000, 8000, 2000}, false}}) {
    auto h = SlabFace<TMXTSlabHoleEDO>(BoxOutline(c.Box[0], c.Box[1], c.Box[2], c.Box[3]), 0,
                                       slab.get());
    // Starts as null and must stay so for a valid hole; only a fault fills in the host.
    TMXTElementDrawObj* other = nullptr;
    const auto faults = h->CheckOwnValidity(other);
    EXPECT_EQ(faults.Contains(kErrSlabOpeningOffHost), !c.Valid) << c.Name;
    EXPECT_EQ(other, c.Valid ? nullptr : slab.get()) << c.Name;
  }
}

// A hole in a sloped slab, 3 m long up a 0.75 slope (2.25 m of rise under it): its cutting body
// stands straight over its outline and reaches through the slab everywhere, so the slab loses
// the hole's plan times its own vertical depth.
TEST(SlabElements, SlabHolesCutThroughSlopedHostsOverTheirWholeOutline) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  auto slab = SlabFace<TMXTSlabEDO>(BoxOutline(0, 0, 6000, 6000), 100);
  auto* face = slab->GetFaceShape();
  face->SetElevKind(fek::EdgeSlope);
  // The cast is unchecked and relies on SetElevKind having just switched the face to an edge
  // slope, so the two lines can't change places.
  auto& model = static_cast<TMXTEdgeElevInfo&>(face->GetFaceElevInfo());
  model.SetEdgeIndex(0);  // rising north from y = 0
  model.SetSlope(0.75);
  model.SetElev(3000);
  auto hole = SlabFace<TMXTSlabHoleEDO>(BoxOutline(2000, 1000, 3000, 4000), 0, slab.get());
  auto cut = hole->Build3DBody(true, 100);
  ASSERT_NE(cut, nullptr);
  const auto box = cut->Box();
  EXPECT_NEAR(box.MinX, 2000, 1e-6);
  EXPECT_NEAR(box.MaxX, 3000, 1e-6);
  EXPECT_NEAR(box.MinY, 1000, 1e-6);
  EXPECT_NEAR(box.MaxY, 4000, 1e-6);
  // The slab's bottom under the hole's low end and its top over the high end.
  EXPECT_LE(box.MinZ, 3000 + 750 - 125);
  // At y = 4000 the top has risen 4000 · 0.75 = 3000. At y = 1000 it has risen 750, and the
  // underside is a vertical depth of 125 below that.
  EXPECT_GE(box.MaxZ, 3000 + 3000);
  auto body = slab->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  // Taken before the subtraction, because BooleanOperate changes the body in place.
  const double whole = body->GetVolume();
  ASSERT_TRUE(
      geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract, 1));
  // The thickness of 100 is measured square to the slope; plumb it is 100 · √(1 + 0.75²) = 125, so
  // the hole removes 1000 · 3000 · 125 mm³.
  EXPECT_NEAR(whole - body->GetVolume(), 1000.0 * 3000 * 100 * 1.25, 1);
}

TEST(SlabElements, PrecastSlabsStandUnderTheirTop) {
  auto slab = SlabFace<TMXTPrecastSlabEDO>(BoxOutline(0, 0, 3000, 1000), 100);
  auto body = slab->Build3DBody(false, 0);
  EXPECT_NEAR(VolumeOf(body), 3000.0 * 1000 * 100, 1);
  EXPECT_NEAR(body->Box().MaxZ, 3000, 1e-6);
}

TEST(SlabElements, AConeTopKeepsItsConeOnlyOverACircleAboutItsApex) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  for (const auto& [apex, keeps] :
       std::vector<std::pair<THVNVector2d, bool>>{{{0, 0}, true}, {{500, 0}, false}}) {
    auto circle = std::make_unique<geom::THVNMultiPolygon2d>();
    circle->Add(geom::THVNPolygon2d::FromCircle({0, 0}, 3000));
    auto slab = SlabFace<TMXTSlabEDO>(std::move(circle));
    auto* face = slab->GetFaceShape();
    face->SetElevKind(fek::Cone);
    auto& cone = static_cast<TMXTConeElevInfo&>(face->GetFaceElevInfo());
    cone.SetCenter(apex);
    cone.SetRadius(1000);
    cone.SetHeight(500);
    // The fit is made in answer to this call, so the cone's values must be set before it. The
    // radius of 1000 then grows to the circle's 3000, while an apex 500 off the centre makes the
    // top fall back to a plane.
    slab->Changed(face, nullptr);
    EXPECT_EQ(face->GetElevKind(), keeps ? fek::Cone : fek::Plane) << apex.X;
    if (keeps) {
      // Fetched anew after the change, and only where the kind is still a cone, since the cast
      // doesn't check.
      EXPECT_NEAR(static_cast<TMXTConeElevInfo&>(face->GetFaceElevInfo()).GetRadius(), 3000, 1e-6);
    }
  }
}

TEST(SlabElements, ViewRoutinesAndTheDownhillDirectionFollowTheReferenceEdge) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  // 6000 x 4000 at 3.0 m: the box centre (3000, 2000) lies 2000 from edge 0 (y = 0) and
  // 3000 from edge 1 (x = 6000).
  auto slab = SlabFace<TMXTSlabEDO>(BoxOutline(0, 0, 6000, 4000));
  geom::THVNPoint3d label;
  // The span is twice the distance from the box centre to the reference edge: 2 · 2000 here, and 2
  // · 3000 once edge 1 is the reference.
  EXPECT_DOUBLE_EQ(MXTSlabElements::GetSpanAcrossRefEdge(*slab), 4000);  // flat: edge 0
  ASSERT_TRUE(MXTSlabElements::GetLabelPoint(*slab, label));
  EXPECT_NEAR(label.X, 3000, 1e-9);
  EXPECT_NEAR(label.Y, 2000, 1e-9);
  EXPECT_NEAR(label.Z, 3050, 1e-9);
  // A change that only takes a sub-element away leaves the direction alone.
  slab->Changed(slab.get(), eck::Kind(eck::SubRemoved));
  EXPECT_FALSE(slab->GetSlabEdge().has_value());

  // Rising 1 in 10 away from edge 1 (towards -x): 300 higher over the centre, downhill +x.
  auto* face = slab->GetFaceShape();
  face->SetElevKind(fek::EdgeSlope);
  auto& model = static_cast<TMXTEdgeElevInfo&>(face->GetFaceElevInfo());
  model.SetEdgeIndex(1);
  model.SetSlope(0.1);
  model.SetElev(3000);
  slab->Changed(face, nullptr);
  EXPECT_DOUBLE_EQ(MXTSlabElements::GetSpanAcrossRefEdge(*slab), 6000);
  ASSERT_TRUE(MXTSlabElements::GetLabelPoint(*slab, label));
  // The centre lies 3000 from edge 1, which at 0.1 raises the top by 300; the label floats 50
  // above the top, as it did over the flat slab.
  EXPECT_NEAR(label.Z, 3000 + 300 + 50, 1e-6);
  ASSERT_TRUE(slab->GetSlabEdge().has_value());
  const geom::THVNPoint3d down = *slab->GetSlabEdge();
  EXPECT_GT(down.X, 0);
  EXPECT_NEAR(down.Y, 0, 1e-9);
  // Only the ratio is checked, so the direction may have any length: 0.1 down for each 1 along +x.
  EXPECT_NEAR(down.Z / down.X, -0.1, 1e-9);

  // Not a face element: nothing to measure.
  TMXTSpiralSlabEDO spiral;
  EXPECT_EQ(MXTSlabElements::GetSpanAcrossRefEdge(spiral), 0);
  EXPECT_FALSE(MXTSlabElements::GetLabelPoint(spiral, label));
}

}  // namespace
}  // namespace mxt::test
