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

geom::THVNMultiPolygon2d SumpRect(double x1, double y1, double x2, double y2) {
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
  int BrickMoldThickness = 0;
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
  TMXTRaftFDEDO& Raft(geom::THVNMultiPolygon2d outline = SumpRect(0, 0, 10000, 8000),
                      const char* bottom = "-2.5", int thickness = 500) {
    auto values = std::make_shared<TSumpValues>();
    values->Texts = {{"BottomElev", bottom}};
    values->Integers = {{"Thickness", thickness}};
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
                        {"BottomWide", p.BottomWide},
                        {"BrickMoldThickness", p.BrickMoldThickness}};
    values->Floats = {{"Angle", p.Angle}};
    Sections.push_back(SumpRect(-1000, -1000, 1000, 1000));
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
  shape->SetOutline(SumpRect(0, 0, 10000, 8000).Clone());
  auto& bedding = Add<TMXTBeddingEDO>(kBeddingType, values, std::move(shape), nullptr);
  Index();
  EXPECT_NEAR(bedding.Build3DBody(true, 0)->GetVolume() / kM3, 8.0, 1e-6);
  // The sump's outline widened by its outside, 2400², goes through the bedding.
  EXPECT_NEAR(bedding.Build3DBody(false, 0)->GetVolume() / kM3, 8.0 - 2400.0 * 2400 * 100 / kM3,
              1e-6);
  EXPECT_NE(&sump, nullptr);
}

TEST_F(SumpBuilder, BrickMouldAgainstThePitWalls) {
  auto& raft = Raft();
  // Each pit in a quarter of the raft, clear of the others' moulds (a neighbouring sump's
  // pit would be taken out of the mould).
  struct TCase {
    const char* Name;
    geom::THVNVector2d At;
    TSumpProps Props;
    double Volume;  // mm³; < 0: no mould at all
    double Top;
  };
  for (const auto& c : std::vector<TCase>{
           // Straight walls 2400 wide from -3300 up to the raft's underside -2500: a ring
           // 120 thick round them, its corners closed: (2640² - 2400²) x 800.
           {"vertical walls",
            {2500, 2000},
            {.BrickMoldThickness = 120},
            (2640.0 * 2640 - 2400.0 * 2400) * 800,
            -2500},
           // No outside: the pit is its bottom slab, whose sides lie on the sump's outline
           // and still face out (they bound the pit's plan).
           {"no outside",
            {7500, 2000},
            {.Outside = 0, .BrickMoldThickness = 120},
            (2240.0 * 2240 - 2000.0 * 2000) * 300,
            -3000},
           // Sloped walls have no vertical face, so there is no mould.
           {"sloped walls",
            {2500, 6000},
            {.SlopeInput = 0, .Angle = 45, .BrickMoldThickness = 120},
            -1,
            0},
           {"no thickness", {7500, 6000}, {}, -1, 0},
       }) {
    SCOPED_TRACE(c.Name);
    auto& sump = Sump(&raft, c.Props, c.At);
    Index();
    const auto moulds = sump.BuildBrickMoldBodies(true);
    if (c.Volume < 0) {
      EXPECT_TRUE(moulds.empty());
      continue;
    }
    ASSERT_EQ(moulds.size(), 1u);
    EXPECT_NEAR(moulds[0]->GetVolume() / kM3, c.Volume / kM3, 1e-6);
    EXPECT_NEAR(moulds[0]->Box().MinZ, -3300, 1e-6);
    EXPECT_NEAR(moulds[0]->Box().MaxZ, c.Top, 1e-6);
    EXPECT_NEAR(moulds[0]->Box().MinX, c.At.X - 1000 - c.Props.Outside - 120, 1e-6);
  }
}

TEST_F(SumpBuilder, BrickMouldStopsAtANeighbouringRaft) {
  // A deeper raft (bottom -3000) beside the plain one, starting 100 right of the pit's
  // outer wall at x = 6200: the mould's right wall runs into its concrete there and loses
  // the part inside it (x 6300..6320 over -3000..-2500).
  auto& raft = Raft();
  auto values = std::make_shared<TSumpValues>();
  values->Texts = {{"BottomElev", "-3"}};
  values->Integers = {{"Thickness", 1000}};
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(SumpRect(6300, 0, 9000, 8000).Clone());
  Add<TMXTRaftFDEDO>(kRaftFDType, values, std::move(shape), nullptr);
  auto& sump = Sump(&raft, {.BrickMoldThickness = 120});
  Index();
  const auto moulds = sump.BuildBrickMoldBodies(true);
  ASSERT_EQ(moulds.size(), 1u);
  const double ring = (2640.0 * 2640 - 2400.0 * 2400) * 800;
  EXPECT_NEAR(moulds[0]->GetVolume() / kM3, (ring - 20.0 * 2640 * 500) / kM3, 1e-6);
}

TEST_F(SumpBuilder, RaftBoxChangeRedrawsTheSumpsAround) {
  auto& moved = Raft(SumpRect(0, 0, 5000, 8000));
  auto& next = Raft(SumpRect(5000, 0, 10000, 8000));
  auto& far = Raft(SumpRect(20000, 0, 30000, 8000));
  auto& sump = Sump(&next, {}, {7500, 4000});
  next.AddSubEDORecord(sump.GetEDORecord());
  auto& farSump = Sump(&far, {}, {25000, 4000});
  far.AddSubEDORecord(farSump.GetEDORecord());
  Index();
  std::vector<TMXTCustomModelEdo*> all{&moved, &next, &far, &sump, &farSump};
  auto cacheAll = [&] {
    for (auto* edo : all) ASSERT_NE(edo->BuildCalcBody(false, false, 0), nullptr);
  };
  auto redrawn = [&] {
    std::vector<TMXTCustomModelEdo*> result;
    for (auto* edo : all)
      if (!edo->HasCachedCalcBody()) result.push_back(edo);
    return result;
  };
  struct TCase {
    const char* Name;
    TMXTBox3d Old, New;
    std::vector<TMXTCustomModelEdo*> Redrawn;
  };
  const TMXTBox3d flatOverFar{20000, 0, -2000, 30000, 8000, -2000};
  for (const auto& c : std::vector<TCase>{
           // The moved raft's box reaches the next one (150 margin): it and its sump are
           // redrawn; the moved raft itself is not.
           {"new box", {}, moved.GetBox(), {&next, &sump}},
           {"old box", far.GetBox(), {}, {&far, &farSump}},
           {"both", far.GetBox(), moved.GetBox(), {&next, &far, &sump, &farSump}},
           // A box without height finds nothing.
           {"flat box", flatOverFar, flatOverFar, {}},
       }) {
    SCOPED_TRACE(c.Name);
    cacheAll();
    moved.UpdateSumpsInBox(c.Old, c.New);
    EXPECT_EQ(redrawn(), c.Redrawn);
  }
}

TEST_F(SumpBuilder, RaftsJoinedThroughOthersBelongWithTheParent) {
  // The parent (-2500..-2000); a deeper raft overlapping it (level with it, sharing plan);
  // a third overlapping only the second and lying wholly below the parent (joined through
  // the second); a fourth far below everything.
  auto& parent = Raft(SumpRect(0, 0, 4000, 8000));
  auto& level = Raft(SumpRect(3500, 0, 8000, 8000), "-3", 800);
  auto& joined = Raft(SumpRect(7500, 0, 12000, 8000), "-3.5", 800);
  auto& apart = Raft(SumpRect(11500, 0, 16000, 8000), "-5", 500);
  auto& sump = Sump(&parent, {}, {2000, 4000});
  Index();
  TSumpPolyhedronBuilder builder(sump, true);
  struct TCase {
    TMXTRaftFDEDO* Raft;
    bool Related;
  };
  for (const auto& c :
       std::vector<TCase>{{&parent, true}, {&level, true}, {&joined, true}, {&apart, false}}) {
    SCOPED_TRACE(c.Raft->GetEDOID());
    EXPECT_EQ(builder.IsRelatedRaft(*c.Raft), c.Related);
  }
  EXPECT_EQ(builder.CollectClipSolids({0, 0, -10000, 16000, 8000, 0}).size(), 3u);
  EXPECT_FALSE(builder.HasFailed());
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
