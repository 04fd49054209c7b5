#include "model/elements/raft_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/sump_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

// Property values whose reads by name go through the getters the element registers (the face
// shape reads "TopElev" and "Thickness" that way), with stored texts for the elevations.
class TRaftValues : public TMapPropValues {
 public:
  std::map<std::string, std::string, std::less<>> Texts;
  std::map<std::string, TPropFloatGetter, std::less<>> Getters;
  TMXTUpdateAbleObject* Object = nullptr;

  void SetGetterObject(TMXTUpdateAbleObject* object) override { Object = object; }
  void RegisterGetter(std::string_view name, TPropGetter getter, std::uint8_t) override {
    if (auto* f = std::get_if<TPropFloatGetter>(&getter)) Getters[std::string(name)] = *f;
  }
  double GetFloat(std::string_view name) const override {
    if (auto it = Getters.find(name); it != Getters.end()) return it->second(Object);
    return TMapPropValues::GetFloat(name);
  }
  std::string GetStoredString(std::string_view name) const override {
    auto it = Texts.find(name);
    return it == Texts.end() ? std::string() : it->second;
  }
  bool HasField(std::string_view name) const override {
    return Texts.count(name) || TMapPropValues::HasField(name);
  }
  bool IsNull(std::string_view name) const override {
    auto it = Texts.find(name);
    return it != Texts.end() ? it->second.empty() : !TMapPropValues::HasField(name);
  }
};

// A 10000 x 8000 x 500 raft with its bottom at -2.5 m; edge 0 runs along y = 0.
std::unique_ptr<TMXTRaftFDEDO> Raft(std::unique_ptr<geom::THVNMultiPolygon2d> outline = nullptr,
                                    int thickness = 500) {
  auto values = std::make_shared<TRaftValues>();
  values->Texts = {{"BottomElev", "-2.5"}};
  values->Integers = {{"Thickness", thickness}};
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(outline ? std::move(outline) : BoxOutline(0, 0, 10000, 8000));
  auto raft = std::make_unique<TMXTRaftFDEDO>();
  raft->SetElementTypeID(kRaftFDType);
  raft->Create(nullptr, std::move(shape), values);
  return raft;
}

void SetEdge(TMXTRaftFDEDO& raft, int edge, int kind, std::vector<double> values) {
  auto info = std::make_unique<TRaftFDEdgeInfo>();
  info->SetSlopeKind(static_cast<std::uint8_t>(kind));
  info->SetValues(values);
  raft.GetFaceShape()->SetEdgeInfo(edge, std::move(info));
  raft.SetBoxDirty(true);
}

TEST(RaftElements, PlainRaftAndItsReportedValues) {
  auto raft = Raft();
  auto read = [&](const char* name) { return raft->GetPropValues()->GetFloat(name); };
  EXPECT_EQ(read("BottomElev"), -2500);
  EXPECT_EQ(read("TopElev"), -2000);
  EXPECT_EQ(read("Thickness"), 500);
  auto body = raft->Build3DBody(false, 0);
  EXPECT_NEAR(VolumeM3(body), 40.0, 1e-9);
  EXPECT_NEAR(body->Box().MinZ, -2500, 1e-6);
  // The outline's box, 150 wider in plan only.
  const TMXTBox3d box = raft->GetBox();
  EXPECT_NEAR(box.MinX, -150, 1e-6);
  EXPECT_NEAR(box.MaxX, 10150, 1e-6);
  EXPECT_NEAR(box.MinY, -150, 1e-6);
  EXPECT_NEAR(box.MaxY, 8150, 1e-6);
  EXPECT_NEAR(box.MinZ, -2500, 1e-6);
  EXPECT_NEAR(box.MaxZ, -2000, 1e-6);
}

// Edge 0 (10 m along y = 0) with one slope kind; the body's volume and the box's reach.
TEST(RaftElements, EdgeSlopesAddOrCutTheirProfileAlongTheEdge) {
  struct TCase {
    const char* Name;
    int Kind;
    std::vector<double> K;
    double Volume;  // m³
    double MinY;    // of the box, before the 150 margin
    double MinZ;
  };
  for (const auto& c : std::vector<TCase>{
           // 300 out, 200 down from the top: 0.3 x 0.2 x 10.
           {"kind 4 ledge", 4, {300, 200}, 40.6, -300, -2500},
           // A 500 thick raft with an 800 deep edge at 45°: 300 deeper, a 200 flat and a
           // 300 x 300 triangle: (0.2 x 0.3 + 0.3 x 0.3 / 2) x 10.
           {"kind 0 thickened edge", 0, {800, 200, 45}, 40 + (0.06 + 0.045) * 10, 0, -2800},
           // A 100 wide, 400 deep top notch and a 400 + 200 - 500 = 100 deep, 200 wide edge
           // below (angle 90: vertical): -0.4 + 0.2 m³.
           {"kind 1 notch and edge", 1, {100, 400, 200, 200, 90}, 40 - 0.4 + 0.2, 0, -2600},
           // A chamfer of the top edge, 200 x 100 / 2 x 10.
           {"kind 2 top chamfer", 2, {200, 100}, 40 - 0.1, 0, -2500},
           // A degenerate angle gives that edge nothing, never an infinite vertex.
           {"kind 0 angle 0", 0, {800, 200, 0}, 40, 0, -2800},
           {"kind 5 angle 0", 5, {300, 0, 200}, 40, -300, -2500},
           // k3 above k1 in radians: no body.
           {"kind 8 k3 > k1", 8, {300, 1, 0, 0.5}, 40, 0, -2500},
       }) {
    SCOPED_TRACE(c.Name);
    auto raft = Raft();
    SetEdge(*raft, 0, c.Kind, c.K);
    EXPECT_NEAR(VolumeM3(raft->Build3DBody(false, 0)), c.Volume, 1e-6);
    const TMXTBox3d box = raft->GetBox();
    EXPECT_NEAR(box.MinY + 150, c.MinY, 1e-6);
    EXPECT_NEAR(box.MaxY - 150, 8000, 1e-6);
    EXPECT_NEAR(box.MinX + 150, 0, 1e-6);
    EXPECT_NEAR(box.MinZ, c.MinZ, 1e-6);
    EXPECT_TRUE(std::isfinite(box.MaxZ));
  }
}

// A kind-9 ledge (k0 300, 45°, k2 200) on a 500 thick raft: its profile (-T tan a, 0),
// (300, 0), (500, 200), (-T tan a, 200) stands on the underside. Under a sloped top it is
// swept in the top's frame, where the underside is level and the raft's plumb walls across
// the fall line lean by tan a: outside the raft it adds 300 x 200 + (1 -/+ tan a) x 200² / 2
// per mm on the uphill / downhill wall. Along the fall line the walls stand square in that
// frame; the ledge, cut square there at the plumb end walls' feet, shows its inner strip
// (T tan a wide) where the downhill end wall leans back: + T tan a x tan a x 200² / 2.
TEST(RaftElements, AKindNineLedgeFollowsASlopedTop) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  struct TCase {
    const char* Name;
    double RiseX, RiseY;  // top rise over the raft's length and width
    int Edge;
    double Volume;  // m³
  };
  const double alongX = 40 * std::sqrt(1.01), alongY = 40 * std::sqrt(1 + 1.0 / 64);
  for (const auto& c : std::vector<TCase>{
           {"flat", 0, 0, 1, 40 + 8000 * 80000 / kM3},
           {"uphill wall", 1000, 0, 1, alongX + 8000 * (60000 + 0.9 * 20000) / kM3},
           {"downhill wall", 1000, 0, 3, alongX + 8000 * (60000 + 1.1 * 20000) / kM3},
           {"along the fall line", 1000, 0, 0,
            alongX + (10000 * std::sqrt(1.01) * 80000 + 50 * 0.1 * 20000) / kM3},
           // Rising along y the frame's x stays level (along the first edge).
           {"downhill first edge", 0, 1000, 0, alongY + 10000 * (60000 + 1.125 * 20000) / kM3},
           {"uphill wall, rise along y", 0, 1000, 2,
            alongY + 10000 * (60000 + 0.875 * 20000) / kM3},
       }) {
    SCOPED_TRACE(c.Name);
    auto raft = Raft();
    if (c.RiseX != 0 || c.RiseY != 0) {
      TMXTFaceShape* face = raft->GetFaceShape();
      face->SetElevKind(fek::ThreePoints);
      auto& model = static_cast<TMXT3PtElevInfo&>(face->GetFaceElevInfo());
      model.GetPoint1() = {0, -2000};
      model.GetPoint2() = {1, -2000 + c.RiseX};
      model.GetPoint3() = {2, -2000 + c.RiseX + c.RiseY};
      ASSERT_TRUE(raft->IsSloped());
    }
    SetEdge(*raft, c.Edge, 9, {300, 45, 200});
    EXPECT_EQ(raft->UnbuiltSlopeEdge(), -1);
    auto body = raft->Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(VolumeM3(body), c.Volume, 1e-6);
    // The box holds the ledge, tipped with the top as it is.
    const TMXTBox3d box = raft->GetBox();
    const auto& b = body->Box();
    EXPECT_LE(box.MinX, b.MinX + 1e-6);
    EXPECT_LE(box.MinY, b.MinY + 1e-6);
    EXPECT_LE(box.MinZ, b.MinZ + 1e-6);
    EXPECT_GE(box.MaxX, b.MaxX - 1e-6);
    EXPECT_GE(box.MaxY, b.MaxY - 1e-6);
    EXPECT_GE(box.MaxZ, b.MaxZ - 1e-6);
  }
}

// The same ledge round a sloped raft meets itself in mitred corners.
TEST(RaftElements, KindNineLedgesRoundASlopedTopJoin) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  auto raft = Raft();
  TMXTFaceShape* face = raft->GetFaceShape();
  face->SetElevKind(fek::ThreePoints);
  auto& model = static_cast<TMXT3PtElevInfo&>(face->GetFaceElevInfo());
  model.GetPoint1() = {0, -2000};
  model.GetPoint2() = {1, -1000};
  model.GetPoint3() = {2, -1000};
  for (int i = 0; i < 4; ++i) SetEdge(*raft, i, 9, {300, 45, 200});
  auto all = raft->Build3DBody(true, 0);
  ASSERT_NE(all, nullptr);
  // More than the four ledges cut square at the corners, less than them with the corner
  // squares of their full reach added.
  const double ledges = 8000 * (60000 + 0.9 * 20000) + 8000 * (60000 + 1.1 * 20000) +
                        2 * 10000 * std::sqrt(1.01) * 80000;
  const double raftOnly = 40 * std::sqrt(1.01);
  EXPECT_GT(VolumeM3(all), raftOnly + ledges / kM3);
  EXPECT_LT(VolumeM3(all), raftOnly + (ledges + 4 * 500 * 500 * 200.0) / kM3);
}

// A raft whose edge 1 is a half circle of radius 4000 bulging out along +x (centre at
// (10000, 4000)), the rest of the 10000 x 8000 rectangle straight.
std::unique_ptr<TMXTRaftFDEDO> ArcRaft() {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  geom::THVNPolygon2d ring;
  ring.AddLinePoint({0, 0});
  ring.AddArcPoint({10000, 0}, geom::THVNArcType::CCW, 4000);
  ring.AddLinePoint({10000, 8000});
  ring.AddLinePoint({0, 8000});
  outline->Add(ring);
  return Raft(std::move(outline));
}

// Profiles along the half circle, each a solid of revolution over half a turn: its area times
// pi times the radius of its centroid (the faceted arc strays at most 0.5 mm).
TEST(RaftElements, ProfilesAlongAnArcEdge) {
  struct TCase {
    const char* Name;
    int Kind;
    std::vector<double> K;
    double Added;  // mm³
  };
  const double pi = M_PI;
  // The ledge widening from 300 to 500 over its 200: integrated ring by ring.
  const double ledge = pi / 2 * ((std::pow(4500, 3) - std::pow(4300, 3)) / 3 - 4000.0 * 4000 * 200);
  for (const auto& c : std::vector<TCase>{
           {"kind 4 ledge", 4, {300, 200}, pi / 2 * (4300.0 * 4300 - 4000.0 * 4000) * 200},
           {"kind 5 ledge", 5, {300, 45, 200}, ledge},
           {"kind 9 ledge", 9, {300, 45, 200}, ledge},
           // Inward under the bottom: 105000 mm², centroid 1300/7 in from the wall.
           {"kind 0 thickened edge", 0, {800, 200, 45}, 105000 * pi * (4000 - 1300.0 / 7)},
           // A 100 x 400 notch off the top, a 200 x 100 edge under the bottom, both inward.
           {"kind 1 notch and edge",
            1,
            {100, 400, 200, 200, 90},
            -40000 * pi * 3950 + 20000 * pi * 3900},
           {"kind 2 top chamfer", 2, {200, 100}, -10000 * pi * (4000 - 200.0 / 3)},
       }) {
    SCOPED_TRACE(c.Name);
    auto plain = ArcRaft();
    auto raft = ArcRaft();
    SetEdge(*raft, 1, c.Kind, c.K);
    const double added =
        VolumeM3(raft->Build3DBody(true, 0)) - VolumeM3(plain->Build3DBody(true, 0));
    EXPECT_NEAR(added, c.Added / kM3, std::fabs(c.Added) / kM3 * 1e-3);
  }
  // Under a top rising at tan a = 0.1 along x the kind-9 ledge tips with it: per mm it keeps
  // between the uphill wall's 78000 and the downhill wall's 82000 mm² outside the raft and
  // runs up to 1/cos a longer in the top's frame.
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  auto plain = ArcRaft();
  auto raft = ArcRaft();
  for (auto* r : {plain.get(), raft.get()}) {
    TMXTFaceShape* face = r->GetFaceShape();
    face->SetElevKind(fek::ThreePoints);
    auto& model = static_cast<TMXT3PtElevInfo&>(face->GetFaceElevInfo());
    model.GetPoint1() = {0, -2000};
    model.GetPoint2() = {1, -1000};
    model.GetPoint3() = {3, -2000};
  }
  SetEdge(*raft, 1, 9, {300, 45, 200});
  const double tipped =
      VolumeM3(raft->Build3DBody(true, 0)) - VolumeM3(plain->Build3DBody(true, 0));
  EXPECT_GT(tipped, 0.975 * ledge / kM3);
  EXPECT_LT(tipped, 1.03 * ledge / kM3);
}

// An arc edge is broken into straight pieces in the frame, mitred where they meet: on a flat
// top the ledge equals the one swept along the exact arc (the chords stray at most 0.5 mm);
// under a top rising at tan a = 0.1 along x a half circle turned across the fall line is
// stretched in the frame by up to 1/cos a.
TEST(RaftElements, AnArcLedgeIsSweptPieceByPieceInTheFrame) {
  const geom::THVNArc2d arc({10000, 0}, 4000, geom::THVNArcType::CCW, {10000, 8000});
  const geom::THVNLine2d before({0, 0}, {10000, 0}), after({10000, 8000}, {0, 8000});
  TRaftEdgeProfile profile;
  ASSERT_TRUE(MXTRaftEdges::Profile(9, {300, 45, 200}, 500, -2500, 0, -2000, false, profile));
  const double exact =
      geom::MakeSweep(profile.Profile, arc, profile.Ref, -2500, -2500, true).GetVolume();
  ASSERT_GT(exact, 0);
  auto sweep = [&](const geom::THVNPoint3d& normal) {
    MXTRaftEdges::TFrameSweep how;
    EXPECT_TRUE(MXTRaftEdges::MakeSlopeFrame({1, 0, 0}, normal, how.Frame));
    const geom::THVNPlane3d bottom({0, 0, -2500}, normal.Normal());
    how.ElevAt = [bottom](const geom::THVNVector2d& p) {
      double z = 0;
      bottom.ZAt(p.X, p.Y, z);
      return z;
    };
    auto solid = MXTRaftEdges::SweepInSlopeFrame(profile, arc, before, after, how, true);
    return solid ? solid->GetVolume() : -1.0;
  };
  EXPECT_NEAR(sweep({0, 0, 1}) / exact, 1.0, 1e-3);
  const double tilted = sweep({-0.1, 0, 1});
  EXPECT_GT(tilted / exact, 1.0 - 1e-3);
  EXPECT_LT(tilted / exact, std::sqrt(1.01) + 1e-3);
  // A normal that is not upward spans no frame.
  MXTRaftEdges::TSlopeFrame frame;
  EXPECT_FALSE(MXTRaftEdges::MakeSlopeFrame({1, 0, 0}, {1, 0, 0}, frame));
  EXPECT_FALSE(MXTRaftEdges::MakeSlopeFrame({0, 0, 1}, {0, 0, 1}, frame));
}

// The same slope on all four edges meets itself in mitred corners.
TEST(RaftElements, SlopesRoundTheRaftMeetInMitredCorners) {
  struct TCase {
    const char* Name;
    int Kind;
    std::vector<double> K;
    double Volume;  // m³
  };
  for (const auto& c : std::vector<TCase>{
           // The ledge ring: (10600 x 8600 - 10000 x 8000) x 200.
           {"kind 4 ledge", 4, {300, 200}, 40 + (10600.0 * 8600 - 10000.0 * 8000) * 200 / kM3},
           // The profile (area 105000, its centroid 1300/7 in from the edge) along the ring
           // of its centroid: 105000 x 36000 - 8 x (60000 x 100 + 45000 x 300).
           {"kind 0 thickened edge", 0, {800, 200, 45}, 40 + (105000.0 * 36000 - 8 * 19.5e6) / kM3},
       }) {
    SCOPED_TRACE(c.Name);
    auto raft = Raft();
    for (int i = 0; i < 4; ++i) SetEdge(*raft, i, c.Kind, c.K);
    EXPECT_NEAR(VolumeM3(raft->Build3DBody(false, 0)), c.Volume, 1e-6);
  }
}

TEST(RaftElements, ManyVerticesTakeTheBoxFromTheBody) {
  // A 40-gon round 5000 with a kind-4 ledge on one edge: the box comes from the body.
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  geom::THVNPolygon2d ring;
  for (int i = 0; i < 40; ++i) {
    const double a = 2 * M_PI * i / 40;
    ring.AddLinePoint({5000 * std::cos(a), 5000 * std::sin(a)});
  }
  outline->Add(ring);
  auto raft = Raft(std::move(outline));
  SetEdge(*raft, 0, 4, {300, 200});
  auto body = raft->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  const TMXTBox3d box = raft->GetBox();
  EXPECT_NEAR(box.MaxX, body->Box().MaxX + 150, 1e-6);
  EXPECT_NEAR(box.MinY, body->Box().MinY - 150, 1e-6);
  // Edge 0 leaves the vertex on +x: its ledge, cut back along its neighbours, still reaches
  // beyond the polygon there.
  EXPECT_GT(box.MaxX, 5000 + 150 + 1);
}

TEST(RaftElements, SlopeThicknessCheck) {
  struct TCase {
    int Kind;
    std::vector<double> K;
    bool Ok;
  };
  for (const auto& c : std::vector<TCase>{
           {1, {100, 200, 200, 0, 45}, false},  // k1 + k2 = 400 < 500
           {1, {100, 300, 200, 0, 45}, true},   // equal
           {0, {400, 0, 45}, false},            // k0 < T
           {2, {100, 600}, false},              // T < k1
           {3, {500, 100}, true},               // T = k0
           {4, {300, 200}, true},               // no check
       }) {
    SCOPED_TRACE(c.Kind);
    auto raft = Raft();
    SetEdge(*raft, 2, c.Kind, c.K);
    TMXTCheckEDOErrList errors;
    EXPECT_EQ(raft->CheckOwnParent(&errors), c.Ok);
    const std::vector<std::string> expected =
        c.Ok ? std::vector<std::string>{}
             : std::vector<std::string>{"筏板边坡的厚度参数设置不正确！"};
    EXPECT_EQ(errors.GetMessages(), expected);
  }
}

TEST(RaftElements, DeductionsOfHolesAndSumps) {
  auto raft = Raft();
  auto body = raft->Build3DBody(false, 0);
  // A 2000 x 2000 sump with its slab top at -3 m: its void reaches up from -3000 and takes
  // 2000² x 500 out of the raft.
  auto values = std::make_shared<TRaftValues>();
  values->Texts = {{"SlabTopElev", "-3"}};
  values->Integers = {{"BottomSlabThick", 300}, {"Outside", 200}, {"SlopeInput", 1}};
  auto section = BoxOutline(-1000, -1000, 1000, 1000);
  auto shape = std::make_unique<TMXTPointShape>(section.get(), geom::THVNVector2d(0, 0));
  shape->SetInsertPoint3d({5000, 4000, 0});
  TMXTSumpEDO sump;
  sump.SetElementTypeID(kSumpType);
  sump.Create(raft.get(), std::move(shape), values);
  auto deducted = raft->ApplyDeductions(false, raft->Build3DBody(false, 0), {&sump});
  EXPECT_NEAR(VolumeM3(deducted), 38.0, 1e-6);

  // A flat raft without slopes loses a slab hole's area from its plan.
  auto holeValues = std::make_shared<TRaftValues>();
  auto holeShape = std::make_unique<TMXTFaceShape>();
  holeShape->SetOutline(BoxOutline(1000, 1000, 2000, 3000));
  TMXTCustomModelEdo hole;
  hole.SetElementTypeID(24);
  hole.Create(raft.get(), std::move(holeShape), holeValues);
  EXPECT_NEAR(VolumeM3(raft->ApplyDeductions(false, std::move(body), {&hole})), 40 - 1.0, 1e-6);
}

TEST(RaftElements, BrickMouldRingsHoldOnlyTheirOwnPolygon) {
  geom::THVNMultiPolygon2d outline;
  outline.Add(geom::THVNPolygon2d::FromBox({0, 0, 10000, 8000}));
  auto hole = geom::THVNPolygon2d::FromBox({4000, 3000, 6000, 5000});
  hole.Reverse();
  outline.Add(hole);
  auto rings = MXTRaftElements::BrickMoldRings(outline, 100, -2500, 500, false);
  ASSERT_EQ(rings.size(), 2u);
  // Outside: (10200 x 8200 - 10000 x 8000) x 500; inside the hole: (2000² - 1800²) x 500.
  EXPECT_NEAR(rings[0]->GetVolume() / kM3, (10200.0 * 8200 - 10000.0 * 8000) * 500 / kM3, 1e-6);
  EXPECT_NEAR(rings[1]->GetVolume() / kM3, (2000.0 * 2000 - 1800.0 * 1800) * 500 / kM3, 1e-6);
}

}  // namespace
}  // namespace mxt::test
