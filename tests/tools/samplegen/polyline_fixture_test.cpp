// Chains of walls on small hand-drawn models written like the samples: cuts at points, strict
// and lenient, with the doors and wall finishes the cut pieces carry and the rooms around
// them, and collinear walls merged into one.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/element_merge.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/polyline_operator.h"
#include "model/elements/room_element.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TPoint;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

// One floor 0..3 m.
struct TChainPlan {
  samplegen::TSamplePlan Plan;
  TChainPlan() {
    Plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}};
    Plan.Extent = {20000, 20000};
  }
  // drawingOf: another drawing of that wall's element.
  int Wall(const std::string& name, TPoint a, TPoint b, int drawingOf = 0) {
    // The axis runs from a to b, and with a Width of 240 and an AxisOffset of 120 the faces lie
    // 120 to either side. The finishes and rooms below use this: on an axis at y = 0 the inner
    // face is y = 120.
    TSampleElement e;
    e.TypeID = 0;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    e.DrawingOf = drawingOf;
    e.Geo = {{"Thickness", "240"},
             {"AxisOffset", "120"},
             {"Width", "240"},
             {"Len", std::to_string(std::hypot(b.X - a.X, b.Y - a.Y))},
             {"Type", "0"},
             {"StartPtTopElev", "层顶标高"},
             {"EndPtTopElev", "层顶标高"},
             {"StartPtBottomElev", "层底标高"},
             {"EndPtBottomElev", "层底标高"}};
    e.Mxt = {{"Material", "加气混凝土砌块"}, {"ConcreteGrade", ""}};
    // The key is how later elements refer to this wall: Door and Finish take it as their parent,
    // Wall takes it as drawingOf.
    return Plan.Add(std::move(e)).Key;
  }
  void Finish(const std::string& name, int wall, TPoint a, TPoint b) {
    TSampleElement e;
    e.TypeID = 36;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    // Makes the finish a part of the wall, so it is found among the wall's sub-elements and shares
    // its fate when the wall is cut.
    e.ParentKey = wall;
    e.Geo = {{"Thickness", "20"},
             {"AxisOffset", "0"},
             {"Width", "20"},
             {"Len", "1"},
             {"StartPtTopElev", "层顶标高"},
             {"EndPtTopElev", "层顶标高"},
             {"StartPtBottomElev", "层底标高"},
             {"EndPtBottomElev", "层底标高"}};
    e.Mxt = {{"Material", "混合砂浆"}};
    Plan.Add(std::move(e));
  }
  void Room(const std::string& name, double x1, double y1, double x2, double y2) {
    TSampleElement e;
    e.TypeID = 32;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    // With x1 < x2 and y1 < y2 the corners run anticlockwise from the lower left, so edges 0 to 3
    // are bottom, right, top and left.
    e.Points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    e.Geo = {{"Thickness", "3000"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}};
    Plan.Add(std::move(e));
  }
  void Door(const std::string& name, int wall, TPoint at) {
    TSampleElement e;
    e.TypeID = 4;
    e.Name = name;
    e.Kind = TShapeKind::Point;
    e.Points = {at};
    e.ParentKey = wall;
    // The values agree with each other: 1000 x 2100 gives the area 2100000, and the top stands 2.1
    // m above the floor's bottom.
    e.Geo = {{"SectionTypeID", "0"},     {"OpeningWidth", "1000"},   {"OpeningHeight", "2100"},
             {"OpeningArea", "2100000"}, {"AboveFloorHeight", "0"},  {"FrameThickness", "60"},
             {"FrameOffset", "0"},       {"BottomElev", "层底标高"}, {"TopElev", "层底标高+2.1"}};
    e.Mxt = {{"Material", "木质夹板门"}};
    Plan.Add(std::move(e));
  }
};

// Each case draws a plan, calls Open to write it to a file and load it back, then edits the loaded
// elements. Element pointers from the helpers are borrowed from FSide and must not be used after
// TearDown.
class PolyLineFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }

  void Open(const TChainPlan& plan) {
    ::ZEBCreateEngine(&FEngine);
    // The process id keeps test processes running side by side apart, and the counter keeps
    // repeated calls of Open within one process apart.
    FFile = fs::temp_directory_path() /
            ("zeb_chain_" + std::to_string(getpid()) + "_" + std::to_string(++FCount) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan.Plan);
    // The model goes through a file so that the cases work on loaded elements, with what loading
    // sets up, such as the walls recorded on a room's edges.
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = std::make_unique<samplegen::TSampleSide>(
        *FEngine, FFile.string(), (BinDir() / "data" / "SysInfo.ZEB").string(), false);
  }
  void TearDown() override {
    // The side was opened on the file, so it goes before the file does. A second call is harmless:
    // the pointer is already null and removing a missing file just returns false.
    FSide.reset();
    fs::remove(FFile);
  }
  // Deleted elements are skipped, so the size of the result is the number of live elements with
  // that name.
  std::vector<TMXTElementDrawObj*> AllNamed(const std::string& name) {
    std::vector<TMXTElementDrawObj*> found;
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current(); edo && !edo->IsDeleted() && NameOf(*edo) == name)
        found.push_back(edo);
    return found;
  }
  TMXTElementDrawObj& One(const std::string& name) {
    auto found = AllNamed(name);
    // Throws for several matches as well as for none. Pieces of a cut wall keep its name, so after
    // a cut use AllNamed or the heads.
    if (found.size() != 1) throw std::runtime_error("not one element " + name);
    return *found[0];
  }
  // The plan stretch of an element's axis, smaller x first.
  static std::pair<double, double> Span(const TMXTElementDrawObj& edo) {
    // The element must have a line shape, since the cast is not checked. Only x counts: a wall
    // along y gives two equal numbers.
    const auto* line = dynamic_cast<TMXTLineShape*>(edo.GetShape())->GetLine();
    return {std::min(line->StartPt().X, line->EndPt().X),
            std::max(line->StartPt().X, line->EndPt().X)};
  }
  static std::vector<TMXTElementDrawObj*> SubsOfType(const TMXTElementDrawObj& edo, int type) {
    std::vector<TMXTElementDrawObj*> list;
    for (int i = 0; i < edo.SubEDOCount(); ++i)
      if (auto* sub = edo.GetSubEDO(i); sub && !sub->IsDeleted() && sub->GetElementTypeID() == type)
        list.push_back(sub);
    return list;
  }

  // Declared before FSide so that it is destroyed after it, as the side is built on this engine.
  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::unique_ptr<samplegen::TSampleSide> FSide;
  fs::path FFile;
  // Static because gtest makes a new fixture object for each test; a plain member would start
  // again at 0.
  static inline int FCount = 0;
};

TEST_F(PolyLineFixture, CutsAreStrictOrLenientAndKeepTheReferenceSide) {
  struct TCase {
    const char* Name;
    std::vector<geom::THVNVector2d> Points;
    // AllStrict goes to SplitAtPoints. When false, one cut may leave a short piece; with points at
    // 100 and 3000 the cut at 3000 is made and the one at 100 is still refused.
    bool AllStrict, KeepReference;
    std::vector<std::pair<double, double>> Heads;  // spans of the head pieces, in order
  };
  const std::vector<TCase> cases = {
      {"in the middle", {{3000, 0}}, true, false, {{3000, 6000}, {0, 3000}}},
      {"off the axis, snapped onto it", {{3000, 400}}, true, false, {{3000, 6000}, {0, 3000}}},
      {"100 from the start, strict", {{100, 0}}, true, false, {{0, 6000}}},
      {"100 from the start, lenient", {{100, 0}}, false, false, {{100, 6000}, {0, 100}}},
      {"100 from the start, lenient, the short piece away from the reference",
       {{100, 0}},
       false,
       true,
       {{0, 6000}}},
      {"only the first cut is lenient",
       {{100, 0}, {3000, 0}},
       false,
       false,
       {{3000, 6000}, {0, 3000}}},
      {"at the end", {{6000, 0}}, true, false, {{0, 6000}}},
  };
  // A cut changes the model, so each case opens a fresh one and closes it at the end of the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TChainPlan plan;
    plan.Wall("墙", {0, 0}, {6000, 0});
    Open(plan);
    TMXTElementDrawObj& wall = One("墙");
    TMXTPolyLineOperator chain(&wall);
    chain.AddPoints(c.Points);
    // At x = 5000 the reference lies on the long piece of a cut at 100. With the reference side
    // kept, the short piece 0..100 is not split off and the wall stays whole.
    chain.SetReferencePoint({5000, 0});
    chain.SetKeepReferenceSide(c.KeepReference);
    std::vector<TMXTElementDrawObj*> heads;
    chain.SplitAtPoints(heads, true, c.AllStrict);
    std::vector<std::pair<double, double>> spans;
    for (auto* head : heads) {
      spans.push_back(Span(*head));
      EXPECT_EQ(TMXTPolyLineOperator(head).SegmentCount(), 1);  // each a chain of its own
      EXPECT_EQ(head->GetParentEDO(), nullptr);
    }
    EXPECT_EQ(spans, c.Heads);
    // Pieces keep the wall's name, so this also shows that no live element is left over besides
    // the heads.
    EXPECT_EQ(AllNamed("墙").size(), c.Heads.size());
    // A real cut replaces the wall with new pieces and deletes it. With a single head the wall
    // itself lives on.
    EXPECT_EQ(wall.IsDeleted(), c.Heads.size() > 1);
    // Open overwrites FSide and FFile, so without this call the file of the previous case would
    // stay on disk.
    TearDown();
  }
}

TEST_F(PolyLineFixture, CutPiecesTakeTheirDoorsAndTheirPartOfTheFinish) {
  TChainPlan plan;
  const int wall = plan.Wall("墙", {0, 0}, {6000, 0});
  plan.Door("门甲", wall, {3000, 0});  // at the cut
  plan.Door("门乙", wall, {4500, 0});
  // Lies on the wall's face at y = 120 and stops 120 short of both ends, as in a corner between
  // crossing walls.
  plan.Finish("面", wall, {120, 120}, {5880, 120});
  Open(plan);
  TMXTPolyLineOperator chain(&One("墙"));
  chain.AddPoint({3000, 0});
  std::vector<TMXTElementDrawObj*> heads;
  chain.SplitAtPoints(heads, true, true);
  ASSERT_EQ(heads.size(), 2u);
  // The heads come last stretch first, so the piece from the start of the wall is heads[1].
  TMXTElementDrawObj& first = *heads[1];
  TMXTElementDrawObj& second = *heads[0];
  ASSERT_EQ(Span(first), (std::pair{0.0, 3000.0}));
  ASSERT_EQ(Span(second), (std::pair{3000.0, 6000.0}));
  // A door at the cut goes with the first piece only.
  const auto doorsFirst = SubsOfType(first, 4);
  const auto doorsSecond = SubsOfType(second, 4);
  ASSERT_EQ(doorsFirst.size(), 1u);
  ASSERT_EQ(doorsSecond.size(), 1u);
  EXPECT_EQ(NameOf(*doorsFirst[0]), "门甲");
  EXPECT_EQ(NameOf(*doorsSecond[0]), "门乙");
  // Counted over the whole model: the door was neither copied to both pieces nor lost.
  EXPECT_EQ(AllNamed("门甲").size(), 1u);
  EXPECT_EQ(AllNamed("门乙").size(), 1u);
  // The finish is cut at the point.
  const auto finishFirst = SubsOfType(first, 36);
  const auto finishSecond = SubsOfType(second, 36);
  ASSERT_EQ(finishFirst.size(), 1u);
  ASSERT_EQ(finishSecond.size(), 1u);
  // The finish 120..5880 is cut at 3000 and keeps its own outer ends, not those of the wall
  // pieces.
  EXPECT_EQ(Span(*finishFirst[0]), (std::pair{120.0, 3000.0}));
  EXPECT_EQ(Span(*finishSecond[0]), (std::pair{3000.0, 5880.0}));
  // The two parts are the only live finishes, so the uncut one no longer counts.
  EXPECT_EQ(AllNamed("面").size(), 2u);
}

TEST_F(PolyLineFixture, RoomsAroundACutWallNameThePiecesOrGo) {
  TChainPlan plan;
  // The walls run anticlockwise, each starting where the last one ends. The room is drawn 120
  // inside their axes, on their inner faces.
  plan.Wall("下", {0, 0}, {6000, 0});
  plan.Wall("右", {6000, 0}, {6000, 4000});
  plan.Wall("上", {6000, 4000}, {0, 4000});
  plan.Wall("左", {0, 4000}, {0, 0});
  plan.Room("房", 120, 120, 5880, 3880);
  Open(plan);
  auto& room = dynamic_cast<TMXTRoomEDO&>(One("房"));
  ASSERT_TRUE(room.IsRegionClosed());
  TMXTElementDrawObj& bottom = One("下");
  // Read before the split, which deletes this wall and gives its pieces ids of their own.
  const std::int32_t oldID = bottom.GetEDOID();
  TMXTPolyLineOperator chain(&bottom);
  chain.AddPoint({2000, 0});
  std::vector<TMXTElementDrawObj*> heads;
  chain.SplitAtPoints(heads, true, true);
  ASSERT_EQ(heads.size(), 2u);
  // The room still closes over the two pieces.
  ASSERT_FALSE(room.IsDeleted());
  EXPECT_TRUE(room.IsRegionClosed());
  std::vector<std::int32_t> named;
  for (int e = 0; e < 4; ++e)
    for (std::int32_t id : room.GetEdgeIds(e)) named.push_back(id);
  // The ids of all four edges are pooled, so a count of 1 means a piece is named once in the whole
  // outline, and 0 that the old wall is named nowhere.
  EXPECT_EQ(std::count(named.begin(), named.end(), oldID), 0);
  EXPECT_EQ(std::count(named.begin(), named.end(), heads[0]->GetEDOID()), 1);
  EXPECT_EQ(std::count(named.begin(), named.end(), heads[1]->GetEDOID()), 1);

  // Cut without its own second piece kept (a piece the caller drops), the room no longer
  // closes and goes.
  TMXTPolyLineOperator left(&One("左"));
  left.AddPoint({0, 2000});
  // Still holds the pieces of the bottom wall; emptied so that the size checked below is that of
  // this split.
  heads.clear();
  left.SplitAtPoints(heads, true, true);
  ASSERT_EQ(heads.size(), 2u);
  // Half of the left side is now open. The room is not touched here: deleting the wall piece is
  // what takes it away.
  heads[0]->Delete(0);
  EXPECT_TRUE(room.IsDeleted());
}

// The walls' own change path asks the installed room collector for the rooms a moved wall
// bounds: a room the moved wall no longer closes goes, a room it never bounded stays.
TEST_F(PolyLineFixture, AWallMovedIntoItsRoomTakesTheRoom) {
  TChainPlan plan;
  plan.Wall("下", {0, 0}, {6000, 0});
  plan.Wall("右", {6000, 0}, {6000, 4000});
  plan.Wall("上", {6000, 4000}, {0, 4000});
  plan.Wall("左", {0, 4000}, {0, 0});
  plan.Room("房", 120, 120, 5880, 3880);
  // A second closed box 20 m to the right, the control: it shares no wall with the first.
  plan.Wall("远下", {20000, 0}, {26000, 0});
  plan.Wall("远右", {26000, 0}, {26000, 4000});
  plan.Wall("远上", {26000, 4000}, {20000, 4000});
  plan.Wall("远左", {20000, 4000}, {20000, 0});
  plan.Room("远房", 20120, 120, 25880, 3880);
  Open(plan);
  // Both rooms are looked up before the move, because One throws for a deleted element.
  auto& room = One("房");
  auto& far = One("远房");
  auto* shape = dynamic_cast<TMXTLineShape*>(One("右").GetShape());
  ASSERT_NE(shape, nullptr);
  // Moved into the room: its outline no longer closes.
  shape->SetLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d(5000, 0),
                                                    geom::THVNVector2d(5000, 4000)));
  // The axis went from x = 6000 to 5000, inside the room's 120..5880. Setting the line was enough,
  // with no call on the room itself.
  EXPECT_TRUE(room.IsDeleted());
  EXPECT_FALSE(far.IsDeleted());
}

TEST_F(PolyLineFixture, ThreeCollinearWallsMergeIntoOne) {
  TChainPlan plan;
  // The other two walls are drawn as further drawings of this one's element, so all three share
  // it.
  const int first = plan.Wall("墙", {0, 0}, {3000, 0});
  plan.Wall("墙", {6000, 0}, {3000, 0}, first);  // drawn the other way
  plan.Wall("墙", {6000, 0}, {9000, 0}, first);
  Open(plan);
  auto walls = AllNamed("墙");
  ASSERT_EQ(walls.size(), 3u);
  std::string message;
  // The list is both input and output: three walls go in, and the one merged wall is left in it.
  ASSERT_TRUE(MXTEDOCommon::MergeEDOs(walls, &message));
  EXPECT_EQ(message, "合并成功！");
  ASSERT_EQ(walls.size(), 1u);
  // The stretches 0..3000, 3000..6000 and 6000..9000 touch end to end. Span ignores direction, so
  // the reversed middle wall does not matter here.
  EXPECT_EQ(Span(*walls[0]), (std::pair{0.0, 9000.0}));
  EXPECT_EQ(AllNamed("墙").size(), 1u);
}

}  // namespace
}  // namespace mxt::test
