#include "model/param/sump_builder.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/bedding_elements.h"
#include "model/elements/raft_elements.h"
#include "model/elements/sump_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

constexpr double kM3 = 1e9;

// Reads by name go through the getters the element registers; elevations are stored texts.
class TSumpValues : public TMapPropValues {
 public:
  std::map<std::string, std::string, std::less<>> Texts;
  std::map<std::string, TPropFloatGetter, std::less<>> Getters;
  std::shared_ptr<zeb::IZEBRecord> EDO;
  TMXTUpdateAbleObject* Object = nullptr;

  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override { return EDO; }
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

geom::THVNMultiPolygon2d Rect(double x1, double y1, double x2, double y2) {
  geom::THVNMultiPolygon2d m;
  m.Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
  return m;
}

struct TSumpProps {
  const char* SlabTop = "-3";
  int BottomSlabThick = 300;
  int Outside = 200;
  int SlopeInput = 1;
  int BottomWide = 0;
  double Angle = 45;
};

class SumpBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    TMXTCustomModelEdo::SetBoxTreeResolver([this](const TMXTElementDrawObj&) { return &BoxTree; });
    auto types = Model->FindTable("Business", "ElementTypeDict");
    for (int type : {kRaftFDType, kSumpType, kBeddingType})
      if (!types->ByID(type)) AddRow(*types, {{"ID", type}, {"Code", "T" + std::to_string(type)}});
    MXTSumpBuilder::Install();
  }
  void TearDown() override {
    MXTSumpBuilder::Uninstall();
    TMXTCustomModelEdo::SetBoxTreeResolver(nullptr);
  }

  template <class T>
  T& Add(int type, std::shared_ptr<TSumpValues> values, std::unique_ptr<TMXTShape> shape,
         TMXTElementDrawObj* parent, int floor = 1) {
    const int id = NextId++;
    auto rows = AddElement(*Model, id, type, floor, "E" + std::to_string(id));
    values->EDO = rows.EDO;
    values->ElementRecord = rows.Element;
    auto edo = std::make_unique<T>();
    edo->SetElementTypeID(type);
    edo->Create(parent, std::move(shape), values);
    T& result = *edo;
    Items.push_back(std::move(edo));
    return result;
  }
  // A 10000 x 8000 x 500 raft with its bottom at -2.5 m.
  TMXTRaftFDEDO& Raft(geom::THVNMultiPolygon2d outline = Rect(0, 0, 10000, 8000)) {
    auto values = std::make_shared<TSumpValues>();
    values->Texts = {{"BottomElev", "-2.5"}};
    values->Integers = {{"Thickness", 500}};
    auto shape = std::make_unique<TMXTFaceShape>();
    shape->SetOutline(outline.Clone());
    return Add<TMXTRaftFDEDO>(kRaftFDType, values, std::move(shape), nullptr);
  }
  // A 2000 x 2000 sump centred on the point.
  TMXTSumpEDO& Sump(TMXTElementDrawObj* parent, TSumpProps p = {},
                    geom::THVNVector2d at = {5000, 4000}) {
    auto values = std::make_shared<TSumpValues>();
    values->Texts = {{"SlabTopElev", p.SlabTop}};
    values->Integers = {{"BottomSlabThick", p.BottomSlabThick},
                        {"Outside", p.Outside},
                        {"SlopeInput", p.SlopeInput},
                        {"BottomWide", p.BottomWide}};
    values->Floats = {{"Angle", p.Angle}};
    Sections.push_back(Rect(-1000, -1000, 1000, 1000));
    auto shape = std::make_unique<TMXTPointShape>(&Sections.back(), geom::THVNVector2d(0, 0));
    shape->SetInsertPoint3d({at.X, at.Y, 0});
    return Add<TMXTSumpEDO>(kSumpType, values, std::move(shape), parent);
  }
  void Index() {
    for (auto& item : Items) {
      item->SetBoxDirty(true);
      BoxTree.Insert(item->GetBox(), item->GetEDOID());
    }
  }
  double Read(TMXTElementDrawObj& edo, const char* name) {
    return edo.GetPropValues()->GetFloat(name);
  }

  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  TMXTEDOBoxTreeService BoxTree{Model};
  std::deque<geom::THVNMultiPolygon2d> Sections;
  std::vector<std::unique_ptr<TMXTElementDrawObj>> Items;
  int NextId = 1;
};

TEST_F(SumpBuilder, PitInAPlainRaft) {
  auto& raft = Raft();
  auto& sump = Sump(&raft);
  Index();
  // Straight walls (bottom width 0): 2400² from the pit bottom -3300 to the raft's underside
  // -2500, less the void 2000² from -3000 up through the pit.
  const double pit = (2400.0 * 2400 * 800 - 2000.0 * 2000 * 500) / kM3;
  for (bool mode : {true, false}) {
    SCOPED_TRACE(mode);
    auto body = sump.Build3DBody(mode, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->GetVolume() / kM3, pit, 1e-6);
    EXPECT_NEAR(body->Box().MinZ, -3300, 1e-6);
    EXPECT_NEAR(body->Box().MaxZ, -2500, 1e-6);
  }
  // The raft loses the void: 40 - 2000² x 500.
  auto raftBody = raft.ApplyDeductions(false, raft.Build3DBody(false, 0), {&sump});
  EXPECT_NEAR(raftBody->GetVolume() / kM3, 38.0, 1e-6);
  EXPECT_EQ(Read(sump, "TopElev"), -3000);
  EXPECT_EQ(Read(sump, "BottomElev"), -3300);
  EXPECT_EQ(Read(sump, "Thickness"), 1300);  // the raft's top -2000 less -3300
  auto& orphan = Sump(nullptr);
  EXPECT_EQ(Read(orphan, "Thickness"), 800);
  // With t = 0 the bottom slab is a 1 mm prism from S.
  auto& thin = Sump(&raft, {.BottomSlabThick = 0});
  auto slab = thin.BuildBody();
  EXPECT_NEAR(slab->GetVolume(), 2000.0 * 2000, 1e-3);
  EXPECT_NEAR(slab->Box().MinZ, -3000, 1e-9);
  EXPECT_NEAR(slab->Box().MaxZ, -2999, 1e-9);
}

TEST_F(SumpBuilder, SlopedWallsRiseToTheRaftUnderside) {
  auto& raft = Raft();
  auto& sump = Sump(&raft, {.SlopeInput = 0, .Angle = 45});
  Index();
  // A frustum from 2400² at -3300 to 4000² at -2500, less the 2 m³ void.
  const double a = 2400.0 * 2400, b = 4000.0 * 4000;
  const double frustum = 800.0 / 3 * (a + b + std::sqrt(a * b)) / kM3;
  auto body = sump.Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() / kM3, frustum - 2.0, 1e-6);
  // The box reaches over the slope and up to the raft top + 2000.
  const TMXTBox3d box = sump.GetBox();
  EXPECT_NEAR(box.MinX, 5000 - 1000 - 200 - 1300, 1e-6);  // run over the 1300 to the raft top
  EXPECT_NEAR(box.MinZ, -3300, 1e-6);
  EXPECT_NEAR(box.MaxZ, -2000 + 2000, 1e-6);
}

TEST_F(SumpBuilder, SlopeOffsetsByInput) {
  auto& raft = Raft();
  struct TCase {
    const char* Name;
    TSumpProps Props;
    double Edge;     // each edge's run over h = 800
    double Default;  // the run of edges without an own value
  };
  for (const auto& c : std::vector<TCase>{
           {"bottom width 0: vertical", {.SlopeInput = 1, .BottomWide = 0}, 0, 0},
           {"angle 90: vertical", {.SlopeInput = 0, .Angle = 90}, 0, 0},
           {"angle 45", {.SlopeInput = 0, .Angle = 45}, 800, 800},
           {"angle 0: no finite run", {.SlopeInput = 0, .Angle = 0}, 0, 0},
           {"neither input: 45°", {.SlopeInput = 2}, 800, 0},
       }) {
    SCOPED_TRACE(c.Name);
    auto& sump = Sump(&raft, c.Props);
    Index();
    TSumpPolyhedronBuilder builder(sump, true);
    for (double run : builder.GetEdgeSlopeOffsets(800)) {
      EXPECT_TRUE(std::isfinite(run));
      EXPECT_NEAR(run, c.Edge, 1e-6);
    }
    EXPECT_NEAR(builder.GetDefaultSlopeOffset(800), c.Default, 1e-6);
    EXPECT_NEAR(builder.GetMaxHeight(), 800, 1e-6);
  }
}

TEST_F(SumpBuilder, PlacementAgainstTheHost) {
  auto& raft = Raft();
  auto& inside = Sump(&raft);
  auto& above = Sump(&raft, {.SlabTop = "-1.5"});  // above the raft top -2000
  auto& apart = Sump(&raft, {}, {20000, 4000});
  Index();
  struct TCase {
    TMXTSumpEDO* Sump;
    bool Valid;
  };
  for (const auto& c : std::vector<TCase>{{&inside, true}, {&above, false}, {&apart, false}}) {
    TMXTElementDrawObj* other = nullptr;
    const auto faults = c.Sump->CheckOwnValidity(other);
    EXPECT_EQ(faults.IsEmpty(), c.Valid);
    if (!c.Valid) {
      EXPECT_TRUE(faults.Contains(kErrSumpOffHost));
      EXPECT_EQ(other, &raft);
    }
  }
  EXPECT_TRUE(TSumpShapeCommonFunc::CheckInRafts(inside));
  EXPECT_FALSE(TSumpShapeCommonFunc::CheckInRafts(apart));
  EXPECT_FALSE(TSumpShapeCommonFunc::CheckBelowParentTop(above));
}

TEST_F(SumpBuilder, HasPitWithoutABottomSlab) {
  auto& raft = Raft();
  struct TCase {
    const char* Name;
    TSumpProps Props;
    bool Pit;
  };
  for (const auto& c : std::vector<TCase>{
           {"bottom slab", {.BottomSlabThick = 300, .Outside = 0}, true},
           {"outside", {.BottomSlabThick = 0, .Outside = 200}, true},
           {"angle 89", {.BottomSlabThick = 0, .Outside = 0, .SlopeInput = 0, .Angle = 89}, true},
           {"angle 89.5",
            {.BottomSlabThick = 0, .Outside = 0, .SlopeInput = 0, .Angle = 89.5},
            false},
           {"bottom width 0", {.BottomSlabThick = 0, .Outside = 0, .BottomWide = 0}, false},
           {"S below the raft", {.SlabTop = "-2.2", .BottomSlabThick = 0}, false},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Sump(&raft, c.Props).HasPit(), c.Pit);
  }
}

TEST_F(SumpBuilder, FaceBeddingLosesTheSumpUnlessPlain) {
  auto& raft = Raft();
  auto& sump = Sump(&raft);
  // A 100 thick bedding under the raft.
  auto values = std::make_shared<TSumpValues>();
  values->Texts = {{"TopElev", "-2.5"}};
  values->Integers = {{"Shape", 2}, {"Thickness", 100}};
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(Rect(0, 0, 10000, 8000).Clone());
  auto& bedding = Add<TMXTBeddingEDO>(kBeddingType, values, std::move(shape), nullptr);
  Index();
  EXPECT_NEAR(bedding.Build3DBody(true, 0)->GetVolume() / kM3, 8.0, 1e-6);
  // The sump's outline widened by its outside, 2400², goes through the bedding.
  EXPECT_NEAR(bedding.Build3DBody(false, 0)->GetVolume() / kM3, 8.0 - 2400.0 * 2400 * 100 / kM3,
              1e-6);
  EXPECT_NE(&sump, nullptr);
}

TEST_F(SumpBuilder, BoxWithoutAParentReachesTheFloorTop) {
  auto& sump = Sump(nullptr, {.Outside = 0});
  TMXTBox3d box;
  ASSERT_TRUE(TSumpShapeCommonFunc::GetSumpBox(sump, box));
  // Floor 1: (0 + 3.6) x 1000; vertical walls keep the plan.
  EXPECT_NEAR(box.MinZ, -3300, 1e-6);
  EXPECT_NEAR(box.MaxZ, 3600 + 2000, 1e-6);
  EXPECT_NEAR(box.MinX, 4000, 1e-6);
  EXPECT_NEAR(box.MaxX, 6000, 1e-6);
}

}  // namespace
}  // namespace mxt::test
