#include "model/core/elevation_service.h"

#include <gtest/gtest.h>

#include <map>

#include "base/str_utils.h"
#include "model/core/box_tree_service.h"
#include "model/core/project_model_state.h"
#include "services_fixture.h"

namespace mxt::test {
namespace {

// Floors 3 (3 m), 2 (0 m) and the foundation floor 1 (-1.5 m); on floor 2 a wall, the beam
// over it, the slab over both, a door in the wall with a lintel over it; on floor 1 a strip
// foundation under the wall standing on its bedding. The reference names come from the
// shipped takeoff template.
class ElevationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Model->FindTable("Business", "RefElevTypeDict")->Count() == 0)
      GTEST_SKIP() << "no shipped takeoff template beside the tests";
    Wall = &Line(10, ett::Wall, 2, {0, 0}, {6000, 0}, 200, 0, 3000, "", 120);
    Beam = &Line(11, ett::Beam, 2, {0, 0}, {6000, 0}, 200, 2400, 2900);
    Slab = &Face(12, ett::Slab, 2, Rect(-1000, -1000, 7000, 1000), 2900, 3000, "梁顶标高+0.1");
    Door = &Point(14, ett::Door, 2, {3000, 0}, 900, 2100, Wall);
    Lintel = &Point(15, ett::Lintel, 2, {3000, 0}, 2100, 2300, Door, 180);
    Line(20, 51, 1, {0, 0}, {6000, 0}, 800, -1000, -200);
    Face(21, ett::Bedding, 1, Rect(-600, -600, 6600, 600), -1100, -1000);
  }
  TServiceEDO& Insert(TServiceEDO& edo) {
    BoxTree->Insert(edo.GetBox(), edo.GetEDOID());
    return edo;
  }
  TServiceEDO& Line(int id, int type, int floor, geom::THVNVector2d a, geom::THVNVector2d b,
                    double width, double bottom, double top, std::string text = "",
                    double sectionHeight = 0) {
    return Insert(
        Elements.Add({id, type, floor, std::make_unique<TTestLineShape>(a, b, width, bottom, top),
                      text, sectionHeight}));
  }
  TServiceEDO& Face(int id, int type, int floor, geom::THVNPolygon2d outline, double bottom,
                    double top, std::string text = "") {
    return Insert(
        Elements.Add({id, type, floor,
                      std::make_unique<TTestFaceShape>(std::move(outline), bottom, top), text}));
  }
  TServiceEDO& Point(int id, int type, int floor, geom::THVNVector2d at, double bottom, double top,
                     TMXTElementDrawObj* parent = nullptr, double sectionHeight = 0) {
    return Insert(
        Elements.Add({id, type, floor, std::make_unique<TTestPointShape>(at, 900, 200, bottom, top),
                      "", sectionHeight, parent}));
  }
  // The value of a text for an element at a point, in millimetres.
  double Value(TMXTElementDrawObj& edo, const std::string& text,
               geom::THVNVector2d at = {3000, 0}) {
    auto& parser = Service.GetPropExprParserManager();
    parser.SetCurrentEDO(&edo);
    parser.SetPoint(at);
    double value = -12345;
    parser.Evaluate(text, value);
    return value;
  }

  std::shared_ptr<zeb::IZEBModel> Model =
      ServiceModel({{3, 0, 3.0, 3.0}, {2, 0, 0.0, 3.0}, {1, 0, -1.5, 1.5}});
  TElements Elements{Model};
  std::shared_ptr<TMXTEDOBoxTreeService> BoxTree = std::make_shared<TMXTEDOBoxTreeService>(Model);
  TMXTEDOElevService Service{BoxTree, Model, nullptr};
  TServiceEDO *Wall = nullptr, *Beam = nullptr, *Slab = nullptr, *Door = nullptr, *Lintel = nullptr;
};

TEST_F(ElevationTest, ReferenceNamesFollowTheirRules) {
  struct TCase {
    TServiceEDO* const* Of;
    const char* Text;
    double Expected;
  };
  const std::vector<TCase> cases{
      {&Wall, "层底标高", 0},         // floor bottom, no search
      {&Wall, "层顶标高+0.5", 3500},  // floor top
      {&Wall, "板顶标高", 3000},      // the slab holding the wall
      {&Wall, "梁顶标高", 2900},      // the beam on the wall
      {&Wall, "梁底标高", 2400},
      {&Wall, "基础底标高", -1000},     // the strip: a line parallel to the wall beats the bedding
      {&Wall, "基础顶标高", -200},      // highest foundation below
      {&Wall, "层顶标高减板厚", 2880},  // its section height 120
      {&Wall, "层底标高加梁高", 120},
      {&Wall, "正负零标高", 0},
      {&Wall, "筏板底标高", 0},  // no raft: the floor's bottom
      {&Beam, "墙顶标高-0.1", 2900},
      {&Door, "父图元顶标高", 3000},  // its host wall
      {&Door, "父图元底标高", 0},
      {&Lintel, "洞口底标高", 900},             // a lintel's host opening
      {&Lintel, "洞口顶标高加过梁高度", 2280},  // door top + its height 180
      {&Lintel, "父图元顶标高", 2100},
  };
  for (const auto& c : cases) EXPECT_NEAR(Value(**c.Of, c.Text), c.Expected, 1e-6) << c.Text;
  // Without the strip the bedding, lower than any foundation, is the bottom.
  BoxTree->Remove(20);
  EXPECT_EQ(Value(*Wall, "基础底标高"), -1100);
}

TEST_F(ElevationTest, FloorDefaultsAndSpecialIds) {
  auto& upper = Line(30, ett::Wall, 3, {0, 0}, {6000, 0}, 200, 3000, 6000);
  EXPECT_EQ(Value(upper, "板顶标高"), 6000);  // nothing on floor 3 or above
  auto& coping = Point(31, 70, 2, {100, 0}, 3000, 3100, Wall);
  EXPECT_EQ(Value(coping, "父图元顶标高"), 0);
  AddRow(*Model->FindTable("Business", "RefElevTypeDict"),
         {{"ID", 29}, {"Description", "未定标高"}, {"ElementTypeSet", "0"}});
  EXPECT_EQ(Value(*Wall, "未定标高+1"), 1000);
}

// The rows a load keeps answer as the dictionary does, a name it lacks included, and so do the
// floors' levels kept with them, of each floor its own; both go when the keeping ends: a row
// added and a floor edited afterwards are seen.
TEST_F(ElevationTest, RowsKeptForALoadAnswerAsTheDictionaryAndGoAfter) {
  EXPECT_THROW(Value(*Wall, "未定标高+1"), base::Exception);  // no such row
  auto& upper = Line(30, ett::Wall, 3, {0, 0}, {6000, 0}, 200, 3000, 6000);
  Service.KeepRowsFound(true);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Value(*Wall, "层顶标高+0.5"), 3500);
    EXPECT_EQ(Value(*Wall, "板顶标高"), 3000);
    EXPECT_EQ(Value(*Beam, "墙顶标高-0.1"), 2900);
    EXPECT_EQ(Value(upper, "层底标高"), 3000);
    EXPECT_EQ(Value(upper, "层顶标高"), 6000);
    EXPECT_EQ(Value(*Wall, "层底标高"), 0);
    EXPECT_THROW(Value(*Wall, "未定标高+1"), base::Exception);
  }
  Service.KeepRowsFound(false);
  AddRow(*Model->FindTable("Business", "RefElevTypeDict"),
         {{"ID", 29}, {"Description", "未定标高"}, {"ElementTypeSet", "0"}});
  EXPECT_EQ(Value(*Wall, "未定标高+1"), 1000);
  auto floor = Model->FindTable("Business", "Floor")->ByID(2);
  floor->SetAsFloat("StructuralElevation", 1.0);
  floor->SetAsFloat("Height", 4.5);
  EXPECT_EQ(Value(*Wall, "层底标高"), 1000);
  EXPECT_EQ(Value(*Wall, "层顶标高"), 5500);
}

TEST_F(ElevationTest, FloorDefaultsFollowAnEditedFloor) {
  EXPECT_EQ(Value(*Wall, "层底标高"), 0);
  EXPECT_EQ(Value(*Wall, "层顶标高"), 3000);
  auto floor = Model->FindTable("Business", "Floor")->ByID(2);
  floor->SetAsFloat("StructuralElevation", 1.0);
  floor->SetAsFloat("Height", 4.5);
  EXPECT_EQ(Value(*Wall, "层底标高"), 1000);
  EXPECT_EQ(Value(*Wall, "层顶标高"), 5500);
  EXPECT_EQ(Value(*Wall, "层顶标高减板厚"), 5380);
}

TEST_F(ElevationTest, OverlapsWithinThreeHundredAreDecidedByElevation) {
  struct TCase {
    double SecondFrom;  // the second slab covers the beam from here on
    double Expected;
  };
  int id = 100;
  for (auto c : std::vector<TCase>{{20499, 3100}, {20300, 3000}}) {
    auto& beam = Line(id++, ett::Beam, 2, {20000, 0}, {21000, 0}, 200, 2400, 2900);
    Face(id++, ett::Slab, 2, Rect(20000, -500, 20500, 1000), 3000, 3100);  // 500 x 200 overlap
    Face(id++, ett::Slab, 2, Rect(c.SecondFrom, -500, 21000, 1000), 2900, 3000);
    EXPECT_EQ(Value(beam, "板顶标高", {20500, 0}), c.Expected) << c.SecondFrom;
    for (int k = id - 3; k < id; ++k) BoxTree->Remove(k);
  }
}

TEST_F(ElevationTest, ASlabCutAcrossTheAxisEndIsNoSupport) {
  // The slab's edge runs diagonally through the beam's end: the axis lies in the slab, the
  // band does not.
  auto& beam = Line(40, ett::Beam, 2, {30000, 0}, {31000, 0}, 200, 2400, 2900);
  geom::THVNPolygon2d cut;
  for (auto p : {geom::THVNVector2d(29000, -1000), {30500, -1000}, {31500, 1000}, {29000, 1000}})
    cut.AddLinePoint(p);
  Face(41, ett::Slab, 2, cut, 3200, 3300);
  EXPECT_EQ(Value(beam, "板顶标高", {30500, 0}), 3000);
  Face(42, ett::Slab, 2, Rect(29000, -1000, 32000, 1000), 3100, 3200);
  EXPECT_EQ(Value(beam, "板顶标高", {30500, 0}), 3200);
}

TEST_F(ElevationTest, CheckElevExprKnowsTheNamesOfTheType) {
  struct TCase {
    const char* Text;
    int Type;
    bool Ok;
  };
  for (auto c : std::vector<TCase>{{"层底标高+0.5", ett::Wall, true},
                                   {"3.5", ett::Wall, true},
                                   {"墙顶标高", ett::Wall, false},
                                   {"墙顶标高-0.1", ett::Beam, true},
                                   {"(层顶标高+层底标高)/2", ett::Beam, true},
                                   {"层底标高+", ett::Wall, false},
                                   {"层底标高/0", ett::Wall, false}})
    EXPECT_EQ(Service.CheckElevExpr(c.Text, c.Type), c.Ok) << c.Text << " " << c.Type;
}

TEST_F(ElevationTest, CalculationOrderPutsSuppliersFirst) {
  auto sets = Service.GetCalcOrderTypeSets(-1);
  ASSERT_FALSE(sets.empty());
  EXPECT_TRUE(sets[0].Contains(32));
  auto levelOf = [&](int type) {
    for (int i = 0; i < static_cast<int>(sets.size()); ++i)
      if (sets[i].Contains(type)) return i;
    return -1;
  };
  auto rows = Model->FindTable("Business", "ElementRefElevTypeDict");
  for (int r = 0; r < rows->Count(); ++r) {
    const int user = rows->Item(r)->GetAsInteger("ElementTypeID");
    const std::string suppliers =
        rows->Item(r)->Ref("~RefElevTypeID")->GetAsString("ElementTypeSet");
    for (const auto& part : base::SplitString(suppliers, ',')) {
      const int supplier = base::StrToIntDef(part, -1);
      if (supplier < 0 || supplier == user) continue;
      EXPECT_LT(levelOf(supplier), levelOf(user)) << supplier << " before " << user;
    }
  }
}

TEST_F(ElevationTest, ChangesRecomputeTheDependantsOnce) {
  auto& numeric = Face(50, ett::Slab, 2, Rect(0, -500, 1000, 500), 2900, 3000, "3.0");
  auto& far = Face(51, ett::Slab, 2, Rect(50000, 0, 51000, 1000), 2900, 3000, "梁顶标高");
  auto change = [&](TMXTEDOChangeKind kind) {
    static const std::uint8_t data = 6;
    Service.EDOChanged({Beam, kind, &data});
  };
  change(TMXTEDOChangeKind::Added);
  EXPECT_EQ(Slab->Recomputed, 1);
  EXPECT_EQ(numeric.Recomputed, 0);
  EXPECT_EQ(far.Recomputed, 0);

  Service.BeginBatch();
  change(TMXTEDOChangeKind::Changed);
  change(TMXTEDOChangeKind::Changed);
  EXPECT_EQ(Slab->Recomputed, 1);
  Service.EndBatch();
  EXPECT_EQ(Slab->Recomputed, 2);

  Service.Suspend();
  change(TMXTEDOChangeKind::Removed);
  Service.Resume();
  EXPECT_EQ(Slab->Recomputed, 2);
  change(TMXTEDOChangeKind::Removed);
  EXPECT_EQ(Slab->Recomputed, 3);
}

TEST_F(ElevationTest, AMoveRecomputesAroundTheOldAndTheNewPlace) {
  auto& there = Face(60, ett::Slab, 2, Rect(9000, -500, 11000, 500), 2900, 3000, "梁顶标高");
  // Nothing moved and nothing said: nothing to do.
  Service.EDOChanged({Beam, TMXTEDOChangeKind::Changed, nullptr});
  EXPECT_EQ(Slab->Recomputed, 0);
  static_cast<TFixtureShape*>(Beam->GetShape())->SetOutline([] {
    geom::THVNMultiPolygon2d outline;
    outline.Add(Rect(9500, -100, 10500, 100));
    return outline;
  }());
  Service.EDOChanged({Beam, TMXTEDOChangeKind::Changed, nullptr});
  EXPECT_EQ(Slab->Recomputed, 1);
  EXPECT_EQ(there.Recomputed, 1);
}

}  // namespace
}  // namespace mxt::test
