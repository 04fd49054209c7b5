#include "model/elements/bedding_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "base/variant.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/element_test_helpers.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/fixed3d_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNMultiPolygon2d;
using geom::THVNPolygon2d;
// Reads by name go through the getters the element registers; elevations are stored texts.
class TBedValues : public TMapPropValues {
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

THVNMultiPolygon2d BedSquare(double side) {
  THVNMultiPolygon2d m;
  m.Add(THVNPolygon2d::FromRect({0, 0}, side, side));
  return m;
}

std::unique_ptr<TMXTBeddingEDO> Bedding(std::unique_ptr<TMXTShape> shape,
                                        std::map<std::string, std::string, std::less<>> texts,
                                        std::map<std::string, std::int32_t, std::less<>> ints) {
  auto values = std::make_shared<TBedValues>();
  values->Texts = std::move(texts);
  values->Integers = std::move(ints);
  auto edo = std::make_unique<TMXTBeddingEDO>();
  edo->SetElementTypeID(kBeddingType);
  edo->Create(nullptr, std::move(shape), values);
  return edo;
}

TEST(BeddingElements, PointAndLineBeddings) {
  static const THVNMultiPolygon2d section = BedSquare(1000);
  auto point = Bedding(std::make_unique<TMXTPointShape>(&section, geom::THVNVector2d(0, 0)),
                       {{"TopElev", "-1.5"}, {"SectionHeight", "1000"}},
                       {{"Shape", 0}, {"Thickness", 100}, {"SectionHeight", 1000}});
  EXPECT_EQ(point->GetPropValues()->GetFloat("BottomElev"), -1600);
  auto body = point->Build3DBody(false, 0);
  EXPECT_NEAR(body->Box().MinZ, -1600, 1e-9);
  EXPECT_NEAR(body->Box().MaxZ, -1500, 1e-9);
  EXPECT_NEAR(body->GetVolume() / kM3, 0.1, 1e-9);

  // Tops -1000 and -1200 over 4000: the end bottom lies 100 x sqrt(4000² + 200²) / 4000 lower.
  static const THVNMultiPolygon2d lineSection = [] {
    THVNMultiPolygon2d m;
    m.Add(THVNPolygon2d::FromBox({0, -250, 100, 250}));
    return m;
  }();
  auto shape = std::make_unique<TMXTLineShape>(&lineSection);
  shape->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 0}, geom::THVNVector2d{4000, 0}));
  auto line = Bedding(std::move(shape), {{"StartPtTopElev", "-1"}, {"EndPtTopElev", "-1.2"}},
                      {{"Shape", 1}, {"Thickness", 100}, {"EdoWidth", 500}});
  EXPECT_NEAR(line->GetPropValues()->GetFloat("EndPtBottomElev"), -1300.12, 0.005);
  EXPECT_NEAR(line->GetPropValues()->GetFloat("StartPtBottomElev"), -1100.12, 0.005);
  EXPECT_EQ(line->GetPropValues()->GetFloat("AxisOffset"), 250);
}

TEST(BeddingElements, EditsAndValidity) {
  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("Business")->CreateTable("Props")->Schema();
  Key(*table, "ID");
  Data(*table, "SectionHeight", kShort);
  Data(*table, "AxisOffset", kShort);
  model->SetState(zeb::TZEBState::Ready);
  auto row = AddRow(*model->FindTable("Business", "Props"), {{"ID", 1}});
  static const THVNMultiPolygon2d section = BedSquare(1000);
  auto point = Bedding(std::make_unique<TMXTPointShape>(&section, geom::THVNVector2d(0, 0)),
                       {{"TopElev", "-1.5"}, {"SectionHeight", "1000"}},
                       {{"Shape", 0}, {"Thickness", 100}, {"SectionHeight", 1000}});
  std::string message;
  EXPECT_FALSE(point->CheckPropValue(*row->Field("SectionHeight"), base::Variant(""), message));
  EXPECT_EQ(message, "宽度不能设成空值");
  message.clear();
  EXPECT_TRUE(point->CheckPropValue(*row->Field("SectionHeight"), base::Variant("800"), message));
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(point->CheckOwnValidity(other).IsEmpty());

  auto bare = Bedding(std::make_unique<TMXTPointShape>(&section, geom::THVNVector2d(0, 0)),
                      {{"TopElev", "-1.5"}}, {{"Shape", 0}, {"Thickness", 100}});
  EXPECT_TRUE(bare->CheckOwnValidity(other).Contains(kErrInvalidShape));
  EXPECT_EQ(other, bare.get());
}

TEST(BeddingElements, FaceBeddingEdges) {
  struct TCase {
    const char* Name;
    int Kind;
    std::vector<double> A;
    double Volume;  // m³
    double MinY, MaxZ, MinZ;
    int Edges = 1;
  };
  for (const auto& c : std::vector<TCase>{
           {"no attribute", -1, {}, 1.6, 0, -1500, -1600},
           // Upright (90°): a 200 wide band outward over the bedding's own thickness.
           {"kind 2 upright", 2, {200, 90, 300}, 1.6 + 0.08, -200, -1200, -1600},
           // Round all four edges the bands meet in mitred corners: (4400² - 4000²) x 100.
           {"kind 2 all round",
            2,
            {200, 90, 300},
            1.6 + (4400.0 * 4400 - 4000.0 * 4000) * 100 / kM3,
            -200,
            -1200,
            -1600,
            4},
           // A degenerate angle builds nothing and never an infinite vertex; the box still
           // reaches a2 + 2t below the top.
           {"kind 0 angle 0", 0, {200, 0, 300}, 1.6, 0, -1500, -2000},
           // Upright (90°, c = t = 100): a lip from the underside, 200 + 100 out, rising 300
           // over the top: (200 x 100 + 100 x 400) x 4000, square at the ends.
           {"kind 4 upright lip", 4, {200, 90, 300}, 1.6 + 0.24, -300, -1200, -1600},
       }) {
    SCOPED_TRACE(c.Name);
    auto shape = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<THVNMultiPolygon2d>();
    outline->Add(THVNPolygon2d::FromBox({0, 0, 4000, 4000}));
    shape->SetOutline(std::move(outline));
    for (int i = 0; c.Kind >= 0 && i < c.Edges; ++i) {
      auto edge = std::make_unique<TBeddingEdgeInfo>();
      edge->SetKind(static_cast<std::uint8_t>(c.Kind));
      edge->SetValues(c.A);
      shape->SetEdgeInfo(i, std::move(edge));
    }
    auto face =
        Bedding(std::move(shape), {{"TopElev", "-1.5"}}, {{"Shape", 2}, {"Thickness", 100}});
    auto body = face->Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->GetVolume() / kM3, c.Volume, 1e-6);
    face->SetBoxDirty(true);
    const TMXTBox3d box = face->GetBox();
    EXPECT_NEAR(box.MinY, c.MinY, 1e-6);
    EXPECT_NEAR(box.MaxZ, c.MaxZ, 1e-6);
    EXPECT_NEAR(box.MinZ, c.MinZ, 1e-6);
  }
}

// An upright kind-4 lip (200, 90°, 300) on a 100 thick 4000 x 4000 face bedding: 80000 mm² of
// profile of which 200 x 100 lies in the bedding on a flat top. Under a top rising 500 along x
// the lip is swept in the top's frame, standing on the sloped underside and cut square at its
// edge's ends; there the plumb walls across the fall line lean by tan a = 0.125, so the lip
// covers 200 x 100 -/+ 0.125 x 100² / 2 of the bedding on the uphill / downhill wall. Along
// the fall line the lip's inner strip shows where the downhill end wall leans back.
TEST(BeddingElements, AKindFourLipFollowsASlopedTop) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  struct TCase {
    const char* Name;
    double Rise;
    int Edge;
    double Volume;  // m³
  };
  const double sloped = 1.6 * std::sqrt(1 + 1.0 / 64);
  for (const auto& c : std::vector<TCase>{
           {"flat", 0, 1, 1.6 + 0.24},
           {"uphill wall", 500, 1, sloped + 4000 * (60000 - 625) / kM3},
           {"downhill wall", 500, 3, sloped + 4000 * (60000 + 625) / kM3},
           {"along the fall line", 500, 2,
            sloped + (4000 * std::sqrt(1 + 1.0 / 64) * 60000 + 200 * 0.125 * 5000) / kM3},
       }) {
    SCOPED_TRACE(c.Name);
    auto shape = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<THVNMultiPolygon2d>();
    outline->Add(THVNPolygon2d::FromBox({0, 0, 4000, 4000}));
    shape->SetOutline(std::move(outline));
    auto edge = std::make_unique<TBeddingEdgeInfo>();
    edge->SetKind(4);
    edge->SetValues({200, 90, 300});
    shape->SetEdgeInfo(c.Edge, std::move(edge));
    if (c.Rise != 0) {
      shape->SetElevKind(fek::ThreePoints);
      auto& model = static_cast<TMXT3PtElevInfo&>(shape->GetFaceElevInfo());
      model.GetPoint1() = {0, -1500};
      model.GetPoint2() = {1, -1500 + c.Rise};
      model.GetPoint3() = {2, -1500 + c.Rise};
    }
    auto face =
        Bedding(std::move(shape), {{"TopElev", "-1.5"}}, {{"Shape", 2}, {"Thickness", 100}});
    EXPECT_EQ(face->UnbuiltSlopeEdge(), -1);
    auto body = face->Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->GetVolume() / kM3, c.Volume, 1e-6);
    // The box holds the lip.
    face->SetBoxDirty(true);
    const TMXTBox3d box = face->GetBox();
    const auto& b = body->Box();
    EXPECT_LE(box.MinX, b.MinX + 1e-6);
    EXPECT_LE(box.MinY, b.MinY + 1e-6);
    EXPECT_LE(box.MinZ, b.MinZ + 1e-6);
    EXPECT_GE(box.MaxX, b.MaxX - 1e-6);
    EXPECT_GE(box.MaxY, b.MaxY - 1e-6);
    EXPECT_GE(box.MaxZ, b.MaxZ - 1e-6);
  }
}

// Under a sloped top the box is not grown by the edges' offsets; it takes the body's reach, so
// that a band 200 out on the x = 4000 edge lies within it.
TEST(BeddingElements, UnderASlopedTopTheBoxHoldsTheEdgeProfiles) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  auto shape = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<THVNMultiPolygon2d>();
  outline->Add(THVNPolygon2d::FromBox({0, 0, 4000, 4000}));
  shape->SetOutline(std::move(outline));
  auto edge = std::make_unique<TBeddingEdgeInfo>();
  edge->SetKind(2);
  edge->SetValues({200, 90, 300});
  shape->SetEdgeInfo(1, std::move(edge));
  shape->SetElevKind(fek::ThreePoints);
  auto& model = static_cast<TMXT3PtElevInfo&>(shape->GetFaceElevInfo());
  model.GetPoint1() = {0, -1500};
  model.GetPoint2() = {1, -1000};
  model.GetPoint3() = {2, -1000};
  auto face = Bedding(std::move(shape), {{"TopElev", "-1.5"}}, {{"Shape", 2}, {"Thickness", 100}});
  auto body = face->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  ASSERT_NEAR(body->Box().MaxX, 4200, 1e-6);
  const TMXTBox3d box = face->GetBox();
  EXPECT_GE(box.MaxX, body->Box().MaxX - 1e-6);
  EXPECT_LE(box.MinZ, body->Box().MinZ + 1e-6);
  EXPECT_GE(box.MaxZ, body->Box().MaxZ - 1e-6);
}

// Along an edge that is a half circle of radius 2000 (centre (4000, 2000)) the profiles sweep
// a half turn: area x pi x the radius of the centroid (the faceted arc strays at most
// 0.5 mm). The upright kind-2 band lies 200 x 100 outward; the upright kind-4 lip 60000 mm²
// outside the bedding, 200 x 100 at its foot and 100 x 400 up its outer side.
TEST(BeddingElements, ProfilesAlongAnArcEdge) {
  auto face = [](int kind, std::vector<double> a) {
    auto shape = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<THVNMultiPolygon2d>();
    THVNPolygon2d ring;
    ring.AddLinePoint({0, 0});
    ring.AddArcPoint({4000, 0}, geom::THVNArcType::CCW, 2000);
    ring.AddLinePoint({4000, 4000});
    ring.AddLinePoint({0, 4000});
    outline->Add(ring);
    shape->SetOutline(std::move(outline));
    if (kind >= 0) {
      auto edge = std::make_unique<TBeddingEdgeInfo>();
      edge->SetKind(static_cast<std::uint8_t>(kind));
      edge->SetValues(a);
      shape->SetEdgeInfo(1, std::move(edge));
    }
    auto bedding =
        Bedding(std::move(shape), {{"TopElev", "-1.5"}}, {{"Shape", 2}, {"Thickness", 100}});
    auto body = bedding->Build3DBody(true, 0);
    return body ? body->GetVolume() : -1.0;
  };
  const double plain = face(-1, {});
  const double pi = std::numbers::pi;
  struct TCase {
    int Kind;
    double Added;  // mm³
  };
  for (const auto& c :
       std::vector<TCase>{{2, pi * 20000 * 2100}, {4, pi * (20000 * 2100 + 40000 * 2250)}}) {
    SCOPED_TRACE(c.Kind);
    EXPECT_NEAR(face(c.Kind, {200, 90, 300}) - plain, c.Added, c.Added * 1e-3);
  }
}

class FixedBedding : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    MXTShape::RegisterFixed3DShapeFactories();
    MXTBeddingElements::RegisterBeddingClasses();
  }
  void TearDown() override { MXTFixed3D::SetBeddingBuilders(nullptr, nullptr); }

  // A 2000 x 2000 foundation of height h, its sides vertical, kept within a large box.
  static TMXTBeddingFixed3DInfo Info(double h, int w) {
    TMXTBeddingFixed3DInfo info;
    info.Polygon = std::make_unique<THVNPolygon2d>(THVNPolygon2d::FromRect({0, 0}, 2000, 2000));
    info.FoundationHeight = h;
    info.Width = w;
    info.EdgeAngles.assign(4, std::numbers::pi / 2);
    info.TopInsets.assign(4, 0);
    info.Solid =
        std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(BedSquare(10000), -5000, 10000));
    return info;
  }
};

TEST_F(FixedBedding, FoundationBeddings) {
  // H 0: the flat bedding 2200² x 100 under the foundation; with vertical sides of height 500
  // only the slab widened by w stays under it.
  for (double h : {0.0, 500.0}) {
    SCOPED_TRACE(h);
    THVNMultiPolygon2d outline;
    auto solid = TMXTBeddingFixed3DInfoBuilder::BuildBedding(Info(h, 100), 100, outline);
    EXPECT_NEAR(solid.GetVolume() / kM3, 2200.0 * 2200 * 100 / kM3, 1e-6);
    EXPECT_NEAR(solid.Box().MinZ, -100, 1e-9);
    EXPECT_NEAR(solid.Box().MaxZ, 0, 1e-9);
  }
  // Sloped sides lift the bedding up them to the foundation's top.
  auto sloped = Info(500, 100);
  sloped.EdgeAngles.assign(4, std::numbers::pi / 3);
  sloped.TopInsets.assign(4, 500 / std::tan(std::numbers::pi / 3));
  THVNMultiPolygon2d outline;
  auto solid = TMXTBeddingFixed3DInfoBuilder::BuildBedding(sloped, 100, outline);
  EXPECT_FALSE(solid.IsEmpty());
  EXPECT_GT(solid.Box().MaxZ, 0);
  EXPECT_TRUE(std::isfinite(solid.GetVolume()));

  // Bad infos from a submitted project: nothing built, a message for the check.
  auto shortAngles = Info(500, 100);
  shortAngles.EdgeAngles.resize(2);
  auto noPolygon = Info(500, 100);
  noPolygon.Polygon = std::make_unique<THVNPolygon2d>();
  auto noClip = Info(500, 100);
  noClip.Solid.reset();
  for (const auto* info : {&shortAngles, &noPolygon, &noClip}) {
    THVNMultiPolygon2d out;
    EXPECT_TRUE(TMXTBeddingFixed3DInfoBuilder::BuildBedding(*info, 100, out).IsEmpty());
    EXPECT_FALSE(TMXTBeddingFixed3DInfoBuilder::CheckInfo(*info).empty());
  }
}

TEST_F(FixedBedding, ColumnBaseKind7WithEqualSizesIsKind5) {
  std::vector<double> volumes;
  for (int kind : {5, 7}) {
    auto info = std::make_unique<TMXTColumnBaseBeddingFixed3DInfo>();
    info->Kind = kind;
    info->BottomSize1 = info->TopSize1 = 600;
    info->BottomSize2 = info->TopSize2 = 400;
    info->Height = 300;
    info->Width = 100;
    TMXTColumnBaseBeddingFixed3DShape shape(nullptr, std::move(info));
    THVNMultiPolygon2d outline;
    auto solid = TMXTBeddingFixed3DInfoBuilder::BuildColumnBaseBedding(
        dynamic_cast<TMXTColumnBaseBeddingFixed3DInfo&>(shape.GetInfo()), 100, shape, outline);
    volumes.push_back(solid.GetVolume());
  }
  EXPECT_NEAR(volumes[0], 800.0 * 600 * 100, 1e-3);
  EXPECT_NEAR(volumes[1], volumes[0], 1e-6);
}

TEST_F(FixedBedding, ShapesRoundTripAndRebuildThroughTheInstalledBuilder) {
  auto values = std::make_shared<TMapPropValues>();
  values->Floats = {{"TopElev", -1500}};
  values->Integers = {{"ElementTypeID", kBeddingType}, {"Thickness", 100}};
  auto info = std::make_unique<TMXTBeddingFixed3DInfo>(Info(0, 100));
  auto shape = std::make_unique<TMXTBeddingFixed3DShape>(nullptr, std::move(info));
  shape->SetPropValues(values);
  shape->Rebuild();
  EXPECT_NEAR(shape->GetSolid().GetVolume() / kM3, 2200.0 * 2200 * 100 / kM3, 1e-6);
  const std::string bytes = BytesOf(*shape);
  auto read = MXTShape::ParseShape(bytes, values);
  auto* back = dynamic_cast<TMXTBeddingFixed3DShape*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(BytesOf(*back), bytes);
  back->Rebuild();
  EXPECT_EQ(BytesOf(*back), bytes);
}

}  // namespace
}  // namespace mxt::test
