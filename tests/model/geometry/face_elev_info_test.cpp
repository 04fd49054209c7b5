/*
 * Checks the models that give the top and bottom elevation of a face at a point in plan: a plane,
 * three points, an edge with a vertex, an edge with a slope, an arch, a sphere and a cone. Byte
 * records start with a class name, from which the factory makes the model; the model then reads
 * the remaining fields itself. Models that refer to vertices or edges need a polygon before they
 * can answer, and the curved ones take their thickness from an owner shape. Expected elevations
 * are worked out from plain geometry.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/element_draw_obj.h"
#include "model/geometry/face_elev_info.h"
#include "shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// A face shape as the models see it: a thickness.
class TThickShape : public TMXTShape, public IMXTFaceThickness {
 public:
  explicit TThickShape(double thickness) : FThickness(thickness) {}
  double GetThickness() const override { return FThickness; }
  const geom::THVNMultiPolygon2d* GetSection() const override { return nullptr; }
  const geom::THVNMultiPolygon2d* GetOutline() override { return nullptr; }
  double GetBottomElev() const override { return 0; }
  double GetTopElev() const override { return 0; }
  void LoadFromStream(base::TStream&) override {}
  void SaveToStream(base::TStream&) const override {}
  void Assign(const TMXTShape&) override {}
  double GetTopElevAt(const THVNVector2d&) const override { return 0; }
  double GetBottomElevAt(const THVNVector2d&) const override { return 0; }
  std::unique_ptr<TMXTShape> Clone() const override { return nullptr; }
  std::string ClassName() const override { return "TThickShape"; }

 private:
  double FThickness;
};

// An element of a type, with a parent, owning its shape.
class TTestEDO : public TMXTElementDrawObj {
 public:
  TTestEDO(int type, TMXTElementDrawObj* parent) : FType(type), FParent(parent) {}
  std::int32_t GetFloorID() const override { return 1; }
  std::int32_t GetEDOID() const override { return 1; }
  std::string GetTypeCode() const override { return "Test"; }
  std::int32_t GetElementTypeID() const override { return FType; }
  TMXTElementDrawObj* GetParentEDO() const override { return FParent; }

 private:
  int FType;
  TMXTElementDrawObj* FParent;
};

// Reading takes two steps on one stream: the factory consumes the name and picks the class, then
// the model loads its fields from where the name ended. An unknown name gives null, and its fields
// stay unread.
std::unique_ptr<TMXTFaceElevInfo> ReadModel(const std::string& bytes) {
  base::TMemoryStream stream(bytes);
  auto model = TFaceElevInfoFactroy::ReadElevInfo(stream);
  if (model) model->LoadFromStream(stream);
  return model;
}

class FaceElevInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    FSquare = geom::THVNPolygon2d::FromBox(geom::Box2d(0, 0, 1000, 1000));
  }
  geom::THVNPolygon2d FSquare;  // vertices (0,0), (1000,0), (1000,1000), (0,1000)
};

// The hand-built record of each kind.
const std::string kPlane = Name("TMXTPlaneElevInfo") + Hex("00 00 00 00 00 00 14 40");
const std::string kThreePoints =
    Name("TMXT3PtElevInfo") + Hex("00 00 00 00  00 00 00 00 00 00 00 00"
                                  "01 00 00 00  00 00 00 00 00 00 59 40"
                                  "03 00 00 00  00 00 00 00 00 00 00 00");
const std::string kEdgeVertex =
    Name("TMXTEdgeVertexElevInfo") + Hex("00 00 00 00  00 00 00 00 00 00 59 40"
                                         "02 00 00 00  00 00 00 00 00 c0 72 40");
const std::string kEdgeSlope =
    Name("TMXTEdgeElevInfo") + Hex("00 00 00 00  00 00 00 00 00 00 e0 3f  00 00 00 00 00 00 59 40");
const std::string kArch =
    Name("TMXTArchElevInfo") + Hex("00"                                                // line
                                   "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"  // (0,0)
                                   "00 00 00 00 00 88 c3 40  00 00 00 00 00 00 00 00"  // (10000,0)
                                   "00 00 00 00 00 88 c3 40"                           // base
                                   "00 00 00 00 00 00 00 00"                           // rise
                                   "00 00 00 00 00 70 a7 40"                           // radius
                                   "01");
// The leading byte selects the axis type and so its length: a line takes 32 bytes, an arc 41 with
// its radius and kind, and the base, rise and radius follow that much later.
const std::string kArcArch =
    Name("TMXTArchElevInfo") + Hex("01"                                                // arc
                                   "00 00 00 00 00 40 8f 40  00 00 00 00 00 00 00 00"  // start
                                   "00 00 00 00 00 00 00 00  00 00 00 00 00 40 8f 40"  // end
                                   "00 00 00 00 00 40 8f 40  01"  // radius 1000, kind 1
                                   "00 00 00 00 00 88 c3 40  00 00 00 00 00 00 00 00"
                                   "00 00 00 00 00 70 a7 40  01");
const std::string kSphere =
    Name("TMXTSphereElevInfo") + Hex("00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"  // centre
                                     "00 00 00 00 00 88 c3 40"                           // base
                                     "00 00 00 00 00 00 00 00"                           // rise
                                     "00 00 00 00 00 40 9f 40"                           // radius
                                     "01");
const std::string kCone =
    Name("TMXTConeElevInfo") + Hex("00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"  // centre
                                   "00 00 00 00 00 40 8f 40"                           // height
                                   "00 00 00 00 00 40 8f 40"                           // radius
                                   "00 00 00 00 00 00 00 00");                         // base

TEST_F(FaceElevInfoTest, RecordsRoundTripThroughTheFactory) {
  struct TCase {
    std::string Bytes;
    std::uint8_t Kind;
  };
  // The plane is missing because its stored top does not survive a load; it has its own test.
  for (const TCase& c : {TCase{kThreePoints, fek::ThreePoints},
                         {kEdgeVertex, fek::EdgeVertex},
                         {kEdgeSlope, fek::EdgeSlope},
                         {kArch, fek::Arch},
                         {kArcArch, fek::Arch},
                         {kSphere, fek::Sphere},
                         {kCone, fek::Cone}}) {
    auto model = ReadModel(c.Bytes);
    ASSERT_TRUE(model);
    SCOPED_TRACE(model->ClassName());
    EXPECT_EQ(model->GetKind(), c.Kind);
    EXPECT_EQ(BytesOf(*model), c.Bytes);
    // Short cuts end inside the class name, where the factory must throw, and longer ones inside
    // the fields, where the model must.
    for (std::size_t cut = 0; cut < c.Bytes.size(); ++cut)
      EXPECT_THROW(ReadModel(c.Bytes.substr(0, cut)), base::EReadError) << "cut " << cut;
  }
}

TEST_F(FaceElevInfoTest, PlaneIgnoresItsStoredTopAndWritesTheCurrentOne) {
  auto model = ReadModel(kPlane);
  auto& plane = dynamic_cast<TMXTPlaneElevInfo&>(*model);
  // The record holds 5, yet without a callback the answer is 0. Once OnGetTopElev is set, both the
  // elevation and the saved bytes come from it.
  EXPECT_EQ(plane.GetElevAt({5, 5}), 0);
  plane.OnGetTopElev = [] { return 2.0; };
  EXPECT_EQ(plane.GetElevAt({5, 5}), 2.0);
  EXPECT_EQ(BytesOf(plane), Name("TMXTPlaneElevInfo") + Hex("00 00 00 00 00 00 00 40"));
}

TEST_F(FaceElevInfoTest, FactoryIgnoresLetterCaseAndKnowsKinds) {
  base::TMemoryStream lower(Name("tmxtconeelevinfo"));
  auto cone = TFaceElevInfoFactroy::ReadElevInfo(lower);
  ASSERT_TRUE(cone);
  EXPECT_EQ(cone->ClassName(), "TMXTConeElevInfo");

  base::TMemoryStream unknown(Name("TMXTWaveElevInfo") + Hex("01 02"));
  EXPECT_EQ(TFaceElevInfoFactroy::ReadElevInfo(unknown), nullptr);
  // The name fills 17 bytes, one more than its 16 letters; the two bytes behind it are left for
  // the caller.
  EXPECT_EQ(unknown.Position(), 17);

  for (std::uint8_t kind = 0; kind <= 6; ++kind) {
    auto model = TFaceElevInfoFactroy::CreateByKind(kind);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetKind(), kind);
  }
  EXPECT_EQ(TFaceElevInfoFactroy::CreateByKind(7), nullptr);
}

TEST_F(FaceElevInfoTest, AssignCopiesTheSameKindOnly) {
  for (const std::string& bytes :
       {kThreePoints, kEdgeVertex, kEdgeSlope, kArch, kArcArch, kSphere, kCone}) {
    auto source = ReadModel(bytes);
    SCOPED_TRACE(source->ClassName());
    auto copy = TFaceElevInfoFactroy::CreateByKind(source->GetKind());
    const std::string fresh = BytesOf(*copy);
    // The next kind, with 6 wrapping round to 0, is a different class. Mixed assignments in both
    // directions must pass without an exception and leave the copy as fresh as it was.
    auto other = TFaceElevInfoFactroy::CreateByKind((source->GetKind() + 1) % 7);
    other->Assign(*source);
    copy->Assign(*other);
    EXPECT_EQ(BytesOf(*copy), fresh);
    copy->Assign(*source);
    EXPECT_EQ(BytesOf(*copy), bytes);
  }
}

// Vertices 0, 1, 3 run counter-clockwise, while 0, 3, 1 and 3, 1, 0 run clockwise, so a bare cross
// product would point down for some orders. The normal must point up in each case.
TEST_F(FaceElevInfoTest, ThreePointsGiveOnePlaneWhateverTheirOrder) {
  // z = 0.1 x through vertices 0, 1 and 3 of the square.
  for (auto order : {std::array<int, 3>{0, 1, 3}, {0, 3, 1}, {3, 1, 0}}) {
    const double elev[4] = {0, 100, 100, 0};
    TMXT3PtElevInfo model;
    model.SetPolygon(&FSquare);
    model.GetPoint1() = {order[0], elev[order[0]]};
    model.GetPoint2() = {order[1], elev[order[1]]};
    model.GetPoint3() = {order[2], elev[order[2]]};
    EXPECT_NEAR(model.GetElevAt({500, 700}), 50, 1e-9);
    EXPECT_NEAR(model.GetElevAt({1000, 0}), 100, 1e-9);
    // The factor is sloping length over plan length, sqrt(1 + 0.1^2). The upward normal of z = 0.1
    // x is (-0.1, 0, 1) divided by the same root.
    EXPECT_NEAR(model.GetSlopeFactor(), std::sqrt(1.01), 1e-12);
    const geom::THVNPoint3d n = model.GetNormal().Normal();
    EXPECT_NEAR(n.X, -0.1 / std::sqrt(1.01), 1e-12);
    EXPECT_NEAR(n.Y, 0, 1e-12);
    EXPECT_GT(n.Z, 0);
  }
}

TEST_F(FaceElevInfoTest, EdgeModelsFollowTheirEdge) {
  // Edge 0 runs from (0,0) to (1000,0); the square lies to its left.
  TMXTEdgeVertexElevInfo vertexModel;
  vertexModel.SetPolygon(&FSquare);
  vertexModel.SetEdgeIndex(0);
  vertexModel.SetEdgeElev(100);
  // Vertex 2 is (1000, 1000), which is 1000 away from the edge and 200 above it, so the plane
  // rises by 0.2.
  vertexModel.SetVertex({2, 300});
  TMXTEdgeElevInfo slopeModel;
  slopeModel.SetPolygon(&FSquare);
  slopeModel.SetEdgeIndex(0);
  slopeModel.SetSlope(0.5);
  // Elevation is 100 plus 0.5 times the distance to the left of the edge; to the right the
  // distance is negative, so (500, -1000) gives 100 - 500 = -400.
  slopeModel.SetElev(100);

  struct TCase {
    const IMXTFaceElevInfo* Model;
    THVNVector2d Point;
    double Elev;
  };
  // Close to the edge the first model snaps to the edge elevation: at 0.5 off it the plane would
  // give 100.1, but 100 is expected, while at 2 off it the extra 0.4 counts.
  for (const TCase& c : {TCase{&vertexModel, {500, 0}, 100},
                         {&vertexModel, {1000, 1000}, 300},
                         {&vertexModel, {500, 500}, 200},
                         {&vertexModel, {500, 0.5}, 100},  // ratio 0.0005: on the edge
                         {&vertexModel, {500, 2}, 100.4},
                         {&slopeModel, {500, 0}, 100},
                         {&slopeModel, {500, 1000}, 600},
                         {&slopeModel, {500, -1000}, -400}}) {
    EXPECT_NEAR(c.Model->GetElevAt(c.Point), c.Elev, 1e-9)
        << c.Point.X << "," << c.Point.Y << " kind " << int(c.Model->GetKind());
  }
  EXPECT_NEAR(vertexModel.GetSlopeFactor(), std::sqrt(1.04), 1e-12);
  EXPECT_NEAR(slopeModel.GetSlopeFactor(), std::sqrt(1.25), 1e-12);
  for (auto [model, rise] :
       {std::pair<const IMXTFaceElevInfo*, double>{&vertexModel, 0.2}, {&slopeModel, 0.5}}) {
    // Dividing by Z makes the check independent of the normal's length: a plane rising by r per
    // unit of y has Y/Z = -r.
    const geom::THVNPoint3d n = model->GetNormal();
    EXPECT_NEAR(n.X / n.Z, 0, 1e-12);
    EXPECT_NEAR(n.Y / n.Z, -rise, 1e-12);
  }
}

TEST_F(FaceElevInfoTest, IndicesOutsideThePolygonAreRefused) {
  TMXTEdgeElevInfo model;
  EXPECT_THROW(model.GetElevAt({0, 0}), EMXTShapeError);
  model.SetPolygon(&FSquare);
  // The square has edges 0 to 3, so 4 is the first index past the end.
  model.SetEdgeIndex(4);
  EXPECT_THROW(model.GetElevAt({0, 0}), EMXTShapeError);
  TMXT3PtElevInfo three;
  three.SetPolygon(&FSquare);
  three.GetPoint2().Index = -1;
  EXPECT_THROW(three.GetNormal(), EMXTShapeError);
}

// Top and bottom of the curved kinds, owner thickness 200, at points across the axis of an
// arch along (0,0)-(10000,0), about the centre (0,0) of a dome or cone.
TEST_F(FaceElevInfoTest, CurvedKindsGiveTopAndBottom) {
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<TMXTCurvedElevInfo>()> Make;
    THVNVector2d Point;
    double Top, Bottom;
  };
  // The number a is a radius when byRadius is set and a span otherwise. The inner lambda runs
  // later, in the loop over the cases, so the arguments are captured by copy.
  auto arch = [](double a, double rise, bool byRadius) {
    return [=] {
      auto m = std::make_unique<TMXTArchElevInfo>();
      // The axis ends with this lambda while the model is used after it, so the model must keep
      // its own copy.
      geom::THVNLine2d axis({0, 0}, {10000, 0});
      m->SetAxis(&axis);
      m->SetSpanOrRadius(a);
      m->SetRise(rise);
      m->SetByRadius(byRadius);
      m->SetBaseElev(10000);
      return std::unique_ptr<TMXTCurvedElevInfo>(std::move(m));
    };
  };
  auto sphere = [](double a, double rise, bool byRadius) {
    return [=] {
      auto m = std::make_unique<TMXTSphereElevInfo>();
      m->SetSpanOrRadius(a);
      m->SetRise(rise);
      m->SetByRadius(byRadius);
      m->SetBaseElev(10000);
      return std::unique_ptr<TMXTCurvedElevInfo>(std::move(m));
    };
  };
  // Centre and base are left unset; the expected values need both to be 0.
  auto cone = [](double height) {
    return [=] {
      auto m = std::make_unique<TMXTConeElevInfo>();
      m->SetRadius(1000);
      m->SetHeight(height);
      return std::unique_ptr<TMXTCurvedElevInfo>(std::move(m));
    };
  };
  // Height and radius are both 1000, so the cone slopes at 45 degrees, and 200 measured square to
  // its surface is 282.84 measured upright.
  const double tc = 200 * std::sqrt(2.0);  // thickness over cos 45 degrees
  // An upward vault has its given radius on top and loses the thickness inside: 10000 + 3000
  // above, 10000 + 2800 below. At 2900 off the axis the inner circle has ended, so the bottom
  // falls to the base. Past both circles a flat slab of 200 sits on the base. A negative radius
  // hangs down with the given radius at the bottom, 7000, and 7200 on top; beyond it the slab lies
  // under the base. Span 6000 with rise 1000 means a radius of (3000^2 + 1000^2) / 2000 = 5000.
  const std::vector<TCase> cases = {
      {"vault at the axis", arch(3000, 0, true), {5000, 0}, 13000, 12800},
      {"vault off the axis",
       arch(3000, 0, true),
       {5000, 1000},
       10000 + std::sqrt(8e6),
       10000 + std::sqrt(2800.0 * 2800 - 1e6)},
      {"vault between the radii",
       arch(3000, 0, true),
       {5000, 2900},
       10000 + std::sqrt(9e6 - 2900.0 * 2900),
       10000},
      {"beyond the vault", arch(3000, 0, true), {5000, 4000}, 10200, 10000},
      {"vault of radius 0", arch(0, 700, true), {5000, 0}, 10200, 10000},
      {"vault by span", arch(6000, 1000, false), {5000, 0}, 11000, 10800},
      {"sagging vault", arch(-3000, 0, true), {5000, 0}, 7200, 7000},
      {"beyond a sagging vault", arch(-3000, 0, true), {5000, 4000}, 10000, 9800},
      {"sagging vault by span", arch(6000, -1000, false), {5000, 0}, 9200, 9000},
      {"dome at its centre", sphere(2000, 0, true), {0, 0}, 12000, 11800},
      {"beyond the dome", sphere(2000, 0, true), {3000, 0}, 10200, 10000},
      {"bowl at its centre", sphere(-2000, 0, true), {0, 0}, 8200, 8000},
      {"flat dome (rise 0)", sphere(4000, 0, false), {0, 0}, 10200, 10000},
      {"cone at its apex", cone(1000), {0, 0}, 1000, 1000 - tc},
      {"cone halfway", cone(1000), {500, 0}, 500, 500 - tc},
      {"beyond the cone", cone(1000), {1500, 0}, 200, 0},
      {"funnel at its apex", cone(-1000), {0, 0}, -1000 + tc, -1000},
      {"beyond the funnel", cone(-1000), {1500, 0}, 0, 0},
  };
  TThickShape owner(200);
  for (const TCase& c : cases) {
    auto model = c.Make();
    model->SetOwnerShape(&owner);
    EXPECT_NEAR(model->GetElevAt(c.Point), c.Top, 1e-6) << c.What;
    EXPECT_NEAR(model->GetBottomElevAt(c.Point), c.Bottom, 1e-6) << c.What;
  }
}

TEST_F(FaceElevInfoTest, VaultSpringingOnTheOutlineCountsAsInside) {
  TMXTArchElevInfo model;
  geom::THVNLine2d axis({0, 0}, {10000, 0});
  model.SetAxis(&axis);
  model.SetSpanOrRadius(3000);
  model.SetByRadius(true);
  model.SetBaseElev(10000);
  TThickShape owner(200);
  model.SetOwnerShape(&owner);
  const auto outline = geom::THVNPolygon2d::FromBox(geom::Box2d(0, -3000, 10000, 3000));
  // Exactly at the radius, 3000, the point counts as beyond the vault and gets the slab top, 10000
  // + 200.
  EXPECT_NEAR(model.GetElevAt({5000, 3000}), 10200, 1e-6);
  // The same point lies on the outline's edge y = 3000, and with the outline known it belongs to
  // the vault: sqrt(3000^2 - 3000^2) = 0 above the base.
  model.SetPolygon(&outline);
  EXPECT_NEAR(model.GetElevAt({5000, 3000}), 10000, 1e-6);
}

TEST_F(FaceElevInfoTest, CeilingsStopAtTheSpringingAndStepUnderTheirParent) {
  TTestEDO parent(19, nullptr);
  parent.SetShape(std::make_unique<TThickShape>(100));
  // The vault is later given only this element's shape, so it has to find type 34 and the parent's
  // thickness through it.
  TTestEDO ceiling(34, &parent);
  ceiling.SetShape(std::make_unique<TThickShape>(200));

  TMXTArchElevInfo vault;
  geom::THVNLine2d axis({0, 0}, {10000, 0});
  vault.SetAxis(&axis);
  vault.SetByRadius(true);
  vault.SetBaseElev(10000);
  vault.SetOwnerShape(ceiling.GetShape());
  vault.SetSpanOrRadius(3000);
  // Beyond the vault the ceiling has its top at the base and its bottom 200 lower, where the owner
  // in the earlier tests gives 10200 and 10000.
  EXPECT_NEAR(vault.GetElevAt({5000, 4000}), 10000, 1e-9);
  EXPECT_NEAR(vault.GetBottomElevAt({5000, 4000}), 9800, 1e-9);
  vault.SetSpanOrRadius(-3000);
  // With a sagging section the ceiling drops by the parent's thickness too: 10000 - 100 = 9900,
  // and 200 less for the bottom.
  EXPECT_NEAR(vault.GetElevAt({5000, 4000}), 9900, 1e-9);
  EXPECT_NEAR(vault.GetBottomElevAt({5000, 4000}), 9700, 1e-9);
}

TEST_F(FaceElevInfoTest, SameAsComparesSignedSectionsAndPlacement) {
  // Arches are compared by the circle they describe, not by their inputs. In the last pair, radius
  // 5000 about 6000 has its crown at 11000; at 10000, which is 4000 above the centre, it is 2 *
  // sqrt(5000^2 - 4000^2) = 6000 wide.
  auto arch = [](THVNVector2d from, THVNVector2d to, double a, double rise, bool byRadius,
                 double base) {
    auto m = std::make_unique<TMXTArchElevInfo>();
    geom::THVNLine2d axis(from, to);
    m->SetAxis(&axis);
    m->SetSpanOrRadius(a);
    m->SetRise(rise);
    m->SetByRadius(byRadius);
    m->SetBaseElev(base);
    return m;
  };
  auto vault = arch({0, 0}, {10000, 0}, 3000, 0, true, 10000);
  // Sliding the axis along its own line leaves the section unchanged, whereas the sideways shift
  // of 10 further down moves the vault.
  EXPECT_TRUE(vault->SameAs(*arch({5000, 0}, {15000, 0}, 3000, 0, true, 10000)));
  EXPECT_FALSE(vault->SameAs(*arch({5000, 0}, {15000, 0}, -3000, 0, true, 10000)));
  EXPECT_FALSE(vault->SameAs(*arch({0, 10}, {10000, 10}, 3000, 0, true, 10000)));
  // Radius 5000 about 6000 is the span 6000 with rise 1000 springing at 10000.
  EXPECT_TRUE(arch({0, 0}, {10000, 0}, 5000, 0, true, 6000)
                  ->SameAs(*arch({0, 0}, {10000, 0}, 6000, 1000, false, 10000)));

  TMXTSphereElevInfo dome, other;
  for (auto* m : {&dome, &other}) {
    m->SetSpanOrRadius(2000);
    m->SetByRadius(true);
  }
  EXPECT_TRUE(dome.SameAs(other));
  other.SetCenter({1, 0});
  EXPECT_FALSE(dome.SameAs(other));

  TMXTConeElevInfo cone, otherCone;
  EXPECT_TRUE(cone.SameAs(otherCone));
  otherCone.SetHeight(1);
  EXPECT_FALSE(cone.SameAs(otherCone));
}

TEST_F(FaceElevInfoTest, ExtremePointsOfAnOutline) {
  geom::THVNMultiPolygon2d rect;
  rect.Add(geom::THVNPolygon2d::FromBox(geom::Box2d(0, 0, 4000, 2000)));
  THVNVector2d farthest, nearest;
  MXTFaceElevInfo::GetAxisExtremePoints(geom::THVNLine2d({0, 1000}, {4000, 1000}), rect, farthest,
                                        nearest);
  // All four corners are 1000 from the axis; the expected one is the first vertex, so an equal
  // distance found later must not replace it.
  EXPECT_EQ(farthest, THVNVector2d(0, 0));
  EXPECT_TRUE(nearest.IsEqualTo({0, 1000}));

  MXTFaceElevInfo::GetCenterExtremePoints({2000, 1000}, rect, farthest, nearest);
  // The corners tie again, each sqrt(2000^2 + 1000^2) = 2236.07 from the centre, while the centre
  // lies inside and is its own nearest point.
  EXPECT_EQ(farthest, THVNVector2d(0, 0));
  EXPECT_EQ(nearest, THVNVector2d(2000, 1000));

  // A circle of arcs: the far side across the centre is found on the arc itself.
  geom::THVNMultiPolygon2d disc;
  disc.Add(geom::THVNPolygon2d::FromCircle({0, 0}, 1000));
  MXTFaceElevInfo::GetCenterExtremePoints({300, 0}, disc, farthest, nearest);
  // The expected point is 1300 from the centre (300, 0), while (1000, 0) on the near side is only
  // 700 away.
  EXPECT_TRUE(farthest.IsEqualTo({-1000, 0})) << farthest.X << "," << farthest.Y;
  EXPECT_EQ(nearest, THVNVector2d(300, 0));
}

}  // namespace
}  // namespace mxt::test
