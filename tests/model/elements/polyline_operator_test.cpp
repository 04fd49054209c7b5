// Chains of line elements linked through their parents: vertices, meeting points, joins in
// every end orientation, merges of segments that continue each other, and the node net.

#include "model/elements/polyline_operator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/table.h"
#include "geom/curve.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/custom_model_element.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

constexpr int kBeam = 15;
constexpr int kRibbon = 8;

// Elevations of a segment (mm): tops and bottoms at start and end.
struct TElevs {
  // Cases fill these by position: {3000, 3300, 2500, 2800} is a top rising from 3000 to 3300 over
  // a bottom rising from 2500 to 2800. Start and end follow the direction in which the line is
  // drawn, so a segment drawn backwards lists its values the other way round.
  double StartTop = 3000, EndTop = 3000, StartBottom = 2500, EndBottom = 2500;
};

// Seg() and Arc() build elements whose parent links form the chains: a segment without a parent is
// a head, and each further one names the segment before it. The tests then load a
// TMXTPolyLineOperator from any segment and check both the chain it reports and the links and
// values left on the elements.
class PolyLineChains : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    // The ribbon type gets its dictionary row here, under the same code as its schema table below.
    AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", kRibbon}, {"Code", "Ribbon"}});
    auto schemaModel = Engine()->CreateModel(false);
    Schema = schemaModel->CreateDatabase("Schema");
    for (const char* code : {"Beam", "Ribbon"}) {
      auto table = Schema->CreateTable(code)->Schema();
      for (const char* field :
           {"StartPtTopElev", "EndPtTopElev", "StartPtBottomElev", "EndPtBottomElev", "AxisOffset"})
        Data(*table, field, kFloat);
    }
    // The tables and their fields are declared before the model is set to Ready.
    schemaModel->SetState(zeb::TZEBState::Ready);
    // The local pointer ends with SetUp, while Schema is used by each Add() afterwards, so the
    // fixture holds on to the model too.
    FSchemaModel = schemaModel;
  }

  // Without a parent the segment starts a chain of its own. The defaults make a level beam, so a
  // case only spells out what differs.
  TMXTCustomModelEdo* Seg(THVNVector2d a, THVNVector2d b, TMXTElementDrawObj* parent = nullptr,
                          TElevs e = {}, int type = kBeam) {
    return Add(std::make_unique<geom::THVNLine2d>(a, b), parent, e, type);
  }
  // Arguments run in drawing order: start, radius, turning direction, end. Arcs are always level
  // beams.
  TMXTCustomModelEdo* Arc(THVNVector2d a, double radius, geom::THVNArcType kind, THVNVector2d b,
                          TMXTElementDrawObj* parent = nullptr) {
    return Add(std::make_unique<geom::THVNArc2d>(a, radius, kind, b), parent, {}, kBeam);
  }
  // Create() comes first, since the property values and the shape used below are reached through
  // the element. The shape starts without a line and receives it last. The fixture owns the
  // element; callers get a plain pointer.
  TMXTCustomModelEdo* Add(std::unique_ptr<geom::THVNCustomLine2d> line, TMXTElementDrawObj* parent,
                          TElevs e, int type) {
    // Ids keep counting through a test, so loops can add further chains to the same model without
    // a clash.
    const int id = NextID++;
    auto rows = AddElement(*Model, id, type, 1, "E" + std::to_string(id));
    auto edo = std::make_unique<TMXTCustomModelEdo>();
    edo->Create(parent, std::make_unique<TMXTLineShape>(), PropValuesOf(rows, Schema));
    auto& values = *edo->GetPropValues();
    values.SetPrivateValue("StartPtTopElev", e.StartTop, false);
    values.SetPrivateValue("EndPtTopElev", e.EndTop, false);
    values.SetPrivateValue("StartPtBottomElev", e.StartBottom, false);
    values.SetPrivateValue("EndPtBottomElev", e.EndBottom, false);
    static_cast<TMXTLineShape*>(edo->GetShape())->SetLine(std::move(line));
    FEDOs.push_back(std::move(edo));
    // Growth of the vector moves the owning pointers, not the elements, so pointers handed out
    // earlier stay valid.
    return FEDOs.back().get();
  }
  static std::vector<THVNVector2d> Vertices(const TMXTPolyLineOperator& chain) {
    std::vector<THVNVector2d> list;
    // A chain of n segments has n + 1 vertices, hence the inclusive bound.
    for (int i = 0; i <= chain.SegmentCount(); ++i) list.push_back(chain.Vertex(i));
    return list;
  }
  // Reads the line stored on the element itself, in its own drawing direction, rather than the
  // chain's view of it. The element must already have a line.
  static const geom::THVNCustomLine2d& LineOf(TMXTElementDrawObj* edo) {
    return *static_cast<TMXTLineShape*>(edo->GetShape())->GetLine();
  }

  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  std::shared_ptr<zeb::IZEBModel> FSchemaModel;
  std::shared_ptr<zeb::IZEBDatabase> Schema;
  // Declared after the models and the schema, so the elements are destroyed before them.
  std::vector<std::unique_ptr<TMXTCustomModelEdo>> FEDOs;
  int NextID = 1;
};

TEST_F(PolyLineChains, VerticesOfOneTwoAndThreeSegmentsWhateverWayTheyAreDrawn) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<THVNVector2d, THVNVector2d>> Segments;  // head first
    std::vector<THVNVector2d> Expected;
  };
  const std::vector<TCase> cases = {
      {"one", {{{0, 0}, {1000, 0}}}, {{0, 0}, {1000, 0}}},
      {"two, the head drawn backwards",
       {{{1000, 0}, {0, 0}}, {{1000, 0}, {1000, 1000}}},
       {{0, 0}, {1000, 0}, {1000, 1000}}},
      {"three, the middle and the tail drawn backwards",
       {{{0, 0}, {1000, 0}}, {{1000, 1000}, {1000, 0}}, {{2000, 1000}, {1000, 1000}}},
       {{0, 0}, {1000, 0}, {1000, 1000}, {2000, 1000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TMXTElementDrawObj*> made;
    // The first segment gets no parent and each later one hangs on the one just made, which puts
    // the head first.
    for (const auto& [a, b] : c.Segments)
      made.push_back(Seg(a, b, made.empty() ? nullptr : made.back()));
    // Loaded from its last segment, the chain still starts at its head.
    const TMXTPolyLineOperator chain(made.back());
    ASSERT_EQ(chain.SegmentCount(), static_cast<int>(made.size()));
    EXPECT_EQ(chain.Segment(0), made.front());
    EXPECT_EQ(chain.IndexOfSegment(made.back()), static_cast<int>(made.size()) - 1);
    // Order comes from the shared points, not the drawing direction. In the second case the head
    // is drawn from (1000, 0) to (0, 0), but (1000, 0) is where the next segment starts, so the
    // chain begins at (0, 0).
    EXPECT_EQ(Vertices(chain), c.Expected);
    EXPECT_EQ(chain.FindSegmentAt(c.Expected.back()), made.back());
    EXPECT_EQ(chain.FindSegmentAt({5000, 5000}), nullptr);
  }
}

TEST_F(PolyLineChains, ChainsMeetAtNoneOneOrTwoPointsOrOverlap) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<THVNVector2d, THVNVector2d>> Other;
    // The number of meeting points from 0 to 2, or 3 when the chains overlap.
    int Result;
    std::vector<THVNVector2d> Points;
  };
  const std::vector<TCase> cases = {
      {"apart", {{{0, 1000}, {2000, 1000}}}, 0, {}},
      {"at an end", {{{2000, 0}, {2000, 1000}}}, 1, {{2000, 0}}},
      {"4 mm short of the end", {{{2004, 1000}, {2004, 0}}}, 1, {}},
      {"crossed twice by a U",
       {{{500, -500}, {500, 500}}, {{500, 500}, {1500, 500}}, {{1500, 500}, {1500, -500}}},
       2,
       {{500, 0}, {1500, 0}}},
      {"overlapping", {{{1000, 0}, {3000, 0}}}, 3, {}},
  };
  // One line serves every case. The chains of earlier cases remain in the model but do not matter,
  // as each operator is loaded from a given segment and follows its links.
  auto* mine = Seg({0, 0}, {2000, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TMXTElementDrawObj*> made;
    for (const auto& [a, b] : c.Other)
      made.push_back(Seg(a, b, made.empty() ? nullptr : made.back()));
    std::vector<THVNVector2d> points;
    EXPECT_EQ(TMXTPolyLineOperator(mine).Intersections(TMXTPolyLineOperator(made.front()), points),
              c.Result);
    // An empty list means the points are not compared. The case 4 mm off relies on this: it counts
    // as one meeting, though its end (2004, 0) is not on this line, whose end is (2000, 0).
    if (!c.Points.empty()) {
      EXPECT_EQ(points, c.Points);
    }
  }
}

TEST_F(PolyLineChains, JoinsInAllFourEndOrientations) {
  // This chain runs from (0, 1000) down to (0, 0) and on to (1000, 0); the other from
  // (1000, 0) to (2000, 0) and up to (2000, 1000). Each is linked either way round.
  for (const bool thisAtHead : {false, true})
    for (const bool otherAtHead : {true, false}) {
      SCOPED_TRACE(std::string(thisAtHead ? "this at its head, " : "this at its tail, ") +
                   (otherAtHead ? "the other at its head" : "the other at its tail"));
      TMXTElementDrawObj *a1, *a2, *b1, *b2;
      // The chains meet at (1000, 0), the outer end of a2. With a1 as parent that end is the
      // chain's tail; with a2 as parent it is the head.
      if (!thisAtHead) {
        a1 = Seg({0, 1000}, {0, 0});
        a2 = Seg({0, 0}, {1000, 0}, a1);
      } else {
        a2 = Seg({1000, 0}, {0, 0});  // drawn backwards too
        a1 = Seg({0, 0}, {0, 1000}, a2);
      }
      // Here b1 holds the meeting point, so the other chain meets at its head when b1 is the
      // parent and at its tail when b2 is.
      if (otherAtHead) {
        b1 = Seg({1000, 0}, {2000, 0});
        b2 = Seg({2000, 0}, {2000, 1000}, b1);
      } else {
        b2 = Seg({2000, 1000}, {2000, 0});
        b1 = Seg({2000, 0}, {1000, 0}, b2);
      }
      // Both operators are loaded from the segments farthest from the joint, which are the ends of
      // the joined chain.
      TMXTPolyLineOperator mine(a1), other(b2);
      ASSERT_TRUE(mine.Join(other, false));
      EXPECT_EQ(mine.SegmentCount(), 4);
      EXPECT_TRUE(TMXTPolyLineOperator::SameHead(mine, other));
      // The result runs from a1 to b2 in all four cases. Where a2 was the parent of a1, or b2 of
      // b1, that takes links pointing the other way than before.
      EXPECT_EQ(mine.Segment(0), a1);
      EXPECT_EQ(mine.Segment(3), b2);
      EXPECT_EQ(Vertices(mine),
                (std::vector<THVNVector2d>{{0, 1000}, {0, 0}, {1000, 0}, {2000, 0}, {2000, 1000}}));
      // A new operator loaded from an inner segment sees all four, so the join is stored in the
      // elements' links and not just in the operator that made it.
      EXPECT_EQ(TMXTPolyLineOperator(b1).SegmentCount(), 4);
      (void)a2;
    }
}

TEST_F(PolyLineChains, JoinsThatFailLeaveTheLinksAsTheyWere) {
  struct TCase {
    const char* Name;
    THVNVector2d A, B;
    TElevs Elevs;
  };
  // The chain to be extended ends at (1000, 0) with its top at 3000. The first case touches that
  // end at a right angle, the second touches (500, 0) inside the last segment, the third covers
  // its second half, and the fourth continues straight on but 100 mm higher.
  const std::vector<TCase> cases = {
      {"at a corner", {1000, 0}, {1000, 1000}, {}},
      {"at a middle point", {500, -500}, {500, 0}, {}},
      {"overlapping", {500, 0}, {1500, 0}, {}},
      {"a step in the top", {1000, 0}, {2000, 0}, {3100, 3100, 2500, 2500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* a1 = Seg({0, 1000}, {0, 0});
    // The chain itself has a corner at (0, 0). Linking through the parent sets it up directly,
    // without the checks that Join() makes.
    auto* a2 = Seg({0, 0}, {1000, 0}, a1);
    auto* b = Seg(c.A, c.B, nullptr, c.Elevs);
    TMXTPolyLineOperator mine(a2), other(b);
    // Bands are allowed here, which shows that for beams the flag lifts none of these refusals.
    EXPECT_FALSE(mine.Join(other, true));
    // Both heads must still be without a parent and the inner link intact, so a refused join
    // leaves no half-changed chain behind.
    EXPECT_EQ(a1->GetParentEDO(), nullptr);
    EXPECT_EQ(a2->GetParentEDO(), a1);
    EXPECT_EQ(b->GetParentEDO(), nullptr);
    EXPECT_EQ(mine.SegmentCount(), 2);
  }
}

TEST_F(PolyLineChains, RibbonsAtAnAngleJoinOnEqualLevelElevationsOrAsABand) {
  // Level means equal values at both ends: top 2400 and bottom 900. The other ribbon differs only
  // in its top, 2700.
  const TElevs sill{2400, 2400, 900, 900};
  const TElevs higher{2700, 2700, 900, 900};
  struct TCase {
    const char* Name;
    TElevs Second;
    bool AllowBand, Joined;
  };
  for (const auto& c : std::vector<TCase>{{"equal and level", sill, false, true},
                                          {"one higher", higher, false, false},
                                          {"one higher, as a band", higher, true, true}}) {
    SCOPED_TRACE(c.Name);
    auto* a = Seg({0, 0}, {1000, 0}, nullptr, sill, kRibbon);
    auto* b = Seg({1000, 0}, {1000, 1000}, nullptr, c.Second, kRibbon);
    TMXTPolyLineOperator mine(a), other(b);
    EXPECT_EQ(mine.Join(other, c.AllowBand), c.Joined);
    // After a join the second ribbon hangs on the first; after a refusal it is still a head of its
    // own.
    EXPECT_EQ(b->GetParentEDO(), c.Joined ? a : nullptr);
  }
  // Beams at the same angle never join.
  auto* a = Seg({0, 0}, {1000, 0});
  // These have equal, level elevations and the band flag is set, so the element type alone makes
  // the difference to the ribbons above.
  auto* b = Seg({1000, 0}, {1000, 1000});
  TMXTPolyLineOperator mine(a), other(b);
  EXPECT_FALSE(mine.Join(other, true));
}

TEST_F(PolyLineChains, MergeAllJoinsSegmentsThatContinueEachOther) {
  struct TCase {
    const char* Name;
    // A function rather than a ready chain, so the elements of a case are created only when its
    // turn comes.
    std::function<TMXTElementDrawObj*()> Chain;  // answers the head
    // Segments left after merging. The values below are those of the head: the whole run if it
    // merged, otherwise its own unchanged line and tops.
    int Left;
    THVNVector2d Start, End;
    double StartTop, EndTop;
  };
  const std::vector<TCase> cases = {
      {"one slope",
       [&] {
         // Top and bottom both rise 300 over each 1000, and the values agree at the joint (3300
         // and 2800). The merged top therefore runs from 3000 to 3600 over 2000, the same slope.
         auto* a = Seg({0, 0}, {1000, 0}, nullptr, {3000, 3300, 2500, 2800});
         Seg({1000, 0}, {2000, 0}, a, {3300, 3600, 2800, 3100});
         return a;
       },
       1,
       {0, 0},
       {2000, 0},
       3000,
       3600},
      {"one slope, the second drawn backwards",
       [&] {
         auto* a = Seg({0, 0}, {1000, 0}, nullptr, {3000, 3300, 2500, 2500});
         // Its start is the far end (2000, 0), so 3600 belongs there and 3300 to the joint. The
         // merge has to take the far end's value, not the one named end.
         Seg({2000, 0}, {1000, 0}, a, {3600, 3300, 2500, 2500});
         return a;
       },
       1,
       {0, 0},
       {2000, 0},
       3000,
       3600},
      {"one slope, both drawn from the joint",
       [&] {
         // The head is drawn against the chain. After the merge it runs from (0, 0) to (2000, 0),
         // so its line and its elevations are both turned round: the top 3000, stored as an end
         // value, becomes the start value.
         auto* a = Seg({1000, 0}, {0, 0}, nullptr, {3300, 3000, 2500, 2500});
         Seg({1000, 0}, {2000, 0}, a, {3300, 3600, 2500, 2500});
         return a;
       },
       1,
       {0, 0},
       {2000, 0},
       3000,
       3600},
      {"a kink",
       [&] {
         auto* a = Seg({0, 0}, {1000, 0});
         Seg({1000, 0}, {1000, 1000}, a);
         return a;
       },
       2,
       {0, 0},
       {1000, 0},
       3000,
       3000},
      {"a step of 1 mm at the joint",
       [&] {
         auto* a = Seg({0, 0}, {1000, 0});
         // Both tops are level, but 3001 meets 3000 at the joint, and 1 mm is enough to keep the
         // segments apart.
         Seg({1000, 0}, {2000, 0}, a, {3001, 3001, 2500, 2500});
         return a;
       },
       2,
       {0, 0},
       {1000, 0},
       3000,
       3000},
      {"a change of slope",
       [&] {
         // The tops agree at the joint, 3300 on both sides, but the first rises 300 over its
         // length and the second is level. One straight edge could not keep the height at the
         // joint.
         auto* a = Seg({0, 0}, {1000, 0}, nullptr, {3000, 3300, 2500, 2500});
         Seg({1000, 0}, {2000, 0}, a, {3300, 3300, 2500, 2500});
         return a;
       },
       2,
       {0, 0},
       {1000, 0},
       3000,
       3300},
      {"three level pieces",
       [&] {
         auto* a = Seg({0, 0}, {1000, 0});
         // The middle piece is drawn backwards, and reaching one segment takes two merges in a
         // single call.
         auto* b = Seg({2000, 0}, {1000, 0}, a);
         Seg({2000, 0}, {3000, 0}, b);
         return a;
       },
       1,
       {0, 0},
       {3000, 0},
       3000,
       3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* head = c.Chain();
    TMXTPolyLineOperator chain(head);
    // Fetched before merging, since the chain may have no segment 1 afterwards. The pointer stays
    // usable because the fixture still owns the element.
    const auto second = chain.Segment(1);
    chain.MergeAll();
    EXPECT_EQ(chain.SegmentCount(), c.Left);
    EXPECT_EQ(chain.Segment(0), head);
    // A merge keeps the head and marks the absorbed segment as deleted; without a merge it stays
    // alive.
    EXPECT_EQ(second->IsDeleted(), c.Left == 1);
    EXPECT_EQ(LineOf(head).StartPt(), c.Start);
    EXPECT_EQ(LineOf(head).EndPt(), c.End);
    EXPECT_EQ(head->GetPropValues()->GetFloat("StartPtTopElev"), c.StartTop);
    EXPECT_EQ(head->GetPropValues()->GetFloat("EndPtTopElev"), c.EndTop);
  }
}

TEST_F(PolyLineChains, ConcentricArcsMergeUnlessTheyCloseTheCircle) {
  using geom::THVNArcType;
  // A quarter and a half turn counter-clockwise about the origin: three quarters.
  auto* a = Arc({1000, 0}, 1000, THVNArcType::CCW, {0, 1000});
  // From the top of the circle through (-1000, 0) to its bottom, on the same centre and radius and
  // in the same direction as the first arc.
  Arc({0, 1000}, 1000, THVNArcType::CCW, {0, -1000}, a);
  TMXTPolyLineOperator chain(a);
  chain.MergeAll();
  ASSERT_EQ(chain.SegmentCount(), 1);
  const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&LineOf(a));
  ASSERT_NE(arc, nullptr);
  // 90 and 180 degrees add up to 270. That is more than a half turn, so the kind has to change
  // from CCW to CCWMajor; with the same end points and radius, CCW would describe a different arc.
  EXPECT_EQ(arc->Kind(), THVNArcType::CCWMajor);
  EXPECT_TRUE(arc->CenterPt().IsEqualTo({0, 0}));
  EXPECT_NEAR(arc->SweepAngle(), 1.5 * M_PI, 1e-9);
  EXPECT_TRUE(arc->EndPt().IsEqualTo({0, -1000}));

  // Three quarters and the last quarter make the whole circle: no merge.
  auto* c = Arc({1000, 0}, 1000, THVNArcType::CCWMajor, {0, -1000});
  // 270 and 90 degrees make 360, and a merged arc would start and end at (1000, 0), where its end
  // points no longer tell how far it turns.
  Arc({0, -1000}, 1000, THVNArcType::CCW, {1000, 0}, c);
  TMXTPolyLineOperator circle(c);
  circle.MergeAll();
  EXPECT_EQ(circle.SegmentCount(), 2);
}

TEST_F(PolyLineChains, EqualAxisOffsetsStayAndDifferentOnesAreCleared) {
  // The first segment has offset 50 in both rounds, so 50 is the equal case and 80 the conflicting
  // one.
  for (const double second : {50.0, 80.0}) {
    SCOPED_TRACE(second);
    auto* a = Seg({0, 0}, {1000, 0});
    auto* b = Seg({1000, 0}, {2000, 0}, a);
    a->GetPropValues()->SetPrivateValue("AxisOffset", 50.0, false);
    b->GetPropValues()->SetPrivateValue("AxisOffset", second, false);
    TMXTPolyLineOperator chain(a);
    chain.MergeAll();
    // Differing offsets do not prevent the merge. They only decide what the remaining segment
    // keeps: the common value, or null rather than either of the two.
    ASSERT_EQ(chain.SegmentCount(), 1);
    EXPECT_EQ(LineOf(a).StartPt(), THVNVector2d(0, 0));
    EXPECT_EQ(LineOf(a).EndPt(), THVNVector2d(2000, 0));
    if (second == 50.0)
      EXPECT_EQ(a->GetPropValues()->GetFloat("AxisOffset"), 50.0);
    else
      EXPECT_TRUE(a->GetPropValues()->IsNull("AxisOffset"));
  }
}

TEST_F(PolyLineChains, NetNodesWhereElementsMeetButNotWhereTheyOverlap) {
  auto* w1 = Seg({0, 0}, {1000, 0});
  auto* w2 = Seg({1000, 0}, {1000, 1000});
  auto* w3 = Seg({1000, 0}, {2000, 0});
  // Crosses w1 at (500, 0), inside both lines, so a node does not need an end point.
  auto* w4 = Seg({500, -500}, {500, 500});
  auto* w5 = Seg({600, 0}, {900, 0});  // lies on w1
  TMXTNet net;
  net.Build({w1, w2, w3, w4, w5});
  ASSERT_EQ(net.NodeCount(), 2);
  // Nodes come in the order in which the elements first meet: w1 with w2, joined by w3 at the same
  // point, then w1 with w4. The overlap of w5 with w1 adds none.
  EXPECT_EQ(net.Node(0).Point(), THVNVector2d(1000, 0));
  EXPECT_EQ(net.Node(0).Elements(), (std::vector<TMXTElementDrawObj*>{w1, w2, w3}));
  EXPECT_EQ(net.Node(1).Point(), THVNVector2d(500, 0));
  EXPECT_EQ(net.Node(1).Elements(), (std::vector<TMXTElementDrawObj*>{w1, w4}));
  // A point 0.0005 away finds the existing node and leaves its coordinates alone; the count below
  // confirms that nothing was added.
  EXPECT_EQ(net.FindOrAddNode({1000, 0.0005}).Point(), THVNVector2d(1000, 0));
  EXPECT_EQ(net.NodeCount(), 2);

  TMXTNet grouping;
  // w4 belongs to the first group only through its crossing with w1. Lying on w1 does not connect
  // w5, which forms a group of its own, and its place in the middle of the input does not split
  // the others.
  EXPECT_EQ(grouping.GroupNets({w1, w2, w5, w3, w4}),
            (std::vector<std::vector<TMXTElementDrawObj*>>{{w1, w2, w3, w4}, {w5}}));
}

}  // namespace
}  // namespace mxt::test
