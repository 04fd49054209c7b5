// Openings, ribbons and beams that look for their neighbours: elements with rows in a takeoff
// model, found through the model's box tree.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <numbers>

#include "base/variant.h"
#include "engine/model.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/beam_elements.h"
#include "model/elements/foundation_elements.h"
#include "model/elements/generic_elements.h"
#include "model/elements/opening_elements.h"
#include "model/elements/wall_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

using TRowValues = TRowPropValues;
using TProps = TElementProps;

// A face of a rectangle between two elevations: the stand-in raft's shape.
class TBlockShape : public TMXTShape {
 public:
  // The outline is one polygon made from the plan box, so the outline's Box() gives the plan back
  // exactly. Clone relies on that.
  TBlockShape(geom::THVNBox2d plan, double bottom, double top) : FBottom(bottom), FTop(top) {
    FOutline.Add(geom::THVNPolygon2d::FromBox(plan));
  }
  // There is no section to offer, so callers get null here and have to work from the outline and
  // the two elevations.
  const geom::THVNMultiPolygon2d* GetSection() const override { return nullptr; }
  const geom::THVNMultiPolygon2d* GetOutline() override { return &FOutline; }
  double GetBottomElev() const override { return FBottom; }
  double GetTopElev() const override { return FTop; }
  void LoadFromStream(base::TStream&) override {}
  void SaveToStream(base::TStream&) const override {}
  void Assign(const TMXTShape&) override {}
  double GetTopElevAt(const THVNVector2d&) const override { return FTop; }
  double GetBottomElevAt(const THVNVector2d&) const override { return FBottom; }
  // The plan extent comes from the outline passed in, not from FOutline; only the two heights are
  // the block's own.
  TMXTBox3d GetBox3d(const geom::THVNMultiPolygon2d& outline) const override {
    auto b = outline.Box();
    return {b.X1, b.Y1, FBottom, b.X2, b.Y2, FTop};
  }
  std::unique_ptr<TMXTShape> Clone() const override {
    // Rebuilding from the outline's box loses nothing, because the outline is a single
    // axis-parallel rectangle.
    return std::make_unique<TBlockShape>(FOutline.Box(), FBottom, FTop);
  }
  std::string ClassName() const override { return "TBlockShape"; }
  std::string GetDescription() const override { return "block"; }

 private:
  double FBottom, FTop;
  geom::THVNMultiPolygon2d FOutline;
};

// Fixture whose helpers build elements with their rows, mostly from plain numbers. Elevations
// given as texts are in metres, all other sizes in millimetres. A test that depends on neighbours
// creates its elements, calls Index, and only then asks questions.
class OpeningsInModel : public TElementsInModel<TRowValues> {
 protected:
  // Numbers as the tests below use them: 5 window, 7 opening, 8 ribbon window, 9 ribbon opening,
  // 17 link beam, 47 foundation beam, 48 raft.
  OpeningsInModel() : TElementsInModel({5, 7, 8, 9, 17, 47, 48}) {}

  // Shortens Make for tests that need only the element: the row values pointer it requires is
  // local and dropped on return.
  template <class T>
  T& Add(int type, TProps props, std::unique_ptr<TMXTShape> shape,
         TMXTElementDrawObj* parent = nullptr, bool unit = false) {
    std::shared_ptr<TRowValues> values;
    return Make<T>(type, std::move(props), std::move(shape), parent, unit, 1, values);
  }
  // Takes over the axis but only passes the section on as a raw pointer. Callers with a section
  // get it from Keep, so that it outlives this call.
  std::unique_ptr<TMXTLineShape> Line(std::unique_ptr<geom::THVNCustomLine2d> axis,
                                      const geom::THVNMultiPolygon2d* section = nullptr) {
    auto shape = std::make_unique<TMXTLineShape>(section);
    shape->SetLine(std::move(axis));
    return shape;
  }
  std::unique_ptr<TMXTLineShape> Line(THVNVector2d a, THVNVector2d b,
                                      const geom::THVNMultiPolygon2d* section = nullptr) {
    return Line(std::make_unique<geom::THVNLine2d>(a, b), section);
  }
  // A 240 wall from 0 to 3.0 m.
  TMXTWallEDO& Wall(std::unique_ptr<geom::THVNCustomLine2d> axis) {
    return Add<TMXTWallEDO>(0,
                            {{{"StartPtBottomElev", "0"},
                              {"EndPtBottomElev", "0"},
                              {"StartPtTopElev", "3"},
                              {"EndPtTopElev", "3"}},
                             {{"Thickness", 240}},
                             {}},
                            Line(std::move(axis)));
  }
  TMXTWallEDO& Wall(THVNVector2d a, THVNVector2d b) {
    return Wall(std::make_unique<geom::THVNLine2d>(a, b));
  }
  // A ribbon with level bottom and top (metres as texts).
  template <class T>
  T& Ribbon(std::unique_ptr<geom::THVNCustomLine2d> axis, const char* bottom, const char* top,
            TMXTElementDrawObj* parent = nullptr, std::int32_t frame = 100) {
    // The type number follows from T at compile time, 8 for a ribbon window and 9 for a ribbon
    // opening. The axis offset is half the frame, 50 for a frame of 100, which centres the ribbon
    // on its axis; dividing by 2.0 keeps the half of an odd frame.
    return Add<T>(std::is_same_v<T, TMXTRibbonWinEDO> ? 8 : 9,
                  {{{"StartPtBottomElev", bottom},
                    {"EndPtBottomElev", bottom},
                    {"StartPtTopElev", top},
                    {"EndPtTopElev", top}},
                   {{"FrameThickness", frame}},
                   {{"AxisOffset", frame / 2.0}}},
                  Line(std::move(axis)), parent);
  }
  // Straight axis between two points; the frame stays at the default of 100.
  template <class T>
  T& Ribbon(THVNVector2d a, THVNVector2d b, const char* bottom, const char* top,
            TMXTElementDrawObj* parent = nullptr) {
    return Ribbon<T>(std::make_unique<geom::THVNLine2d>(a, b), bottom, top, parent);
  }
  // A point opening of the section standing in the host, its sill above the floor at 0.
  template <class T>
  T& Opening(int type, TMXTElementDrawObj* host, double width, double height, double sill,
             THVNVector2d at) {
    // The section is centred on the origin, so a width of 1500 reaches from -750 to 750 around the
    // insert point.
    auto shape = std::make_unique<TMXTPointShape>(
        Keep(RectOutline(-width / 2, -height / 2, width / 2, height / 2)), THVNVector2d(0, 0));
    // The insert point stays at height 0; the sill goes in separately as AboveFloorHeight, so it
    // is not counted twice.
    shape->SetInsertPoint3d({at.X, at.Y, 0});
    return Add<T>(type, {{}, {{"FrameThickness", 60}}, {{"AboveFloorHeight", sill}}},
                  std::move(shape), host);
  }
  // Every box afresh, then into the tree: walls first, so that what lies on them finds them.
  void Index() {
    // Two passes on purpose: each box is marked dirty before the first is read, so nothing
    // computed while the model was half built gets into the tree. The insert pass follows the
    // order of Items, which is why tests create walls before what stands on them.
    for (auto& item : Items) item->SetBoxDirty(true);
    for (auto& item : Items) BoxTree.Insert(item->GetBox(), item->GetEDOID());
  }
};

// The check is not symmetric. With A from 1000 to 4000 and B from 1000 to 2000, only the shorter B
// reports the overlap; with 1000 to 3000 against 2000 to 4000 both do. Merely touching is no
// overlap, neither at x = 2000 nor at the height of 2.4 m.
TEST_F(OpeningsInModel, RibbonsOnOneWallReportOverlapsAsTheirExtentsGo) {
  struct TCase {
    const char* Name;
    double A1, A2, B1, B2;
    const char *BBottom, *BTop;
    bool AReports, BReports;
  };
  const std::vector<TCase> cases = {
      {"partly overlapping", 1000, 3000, 2000, 4000, "0.9", "2.4", true, true},
      {"shorter within longer from a shared end", 1000, 4000, 1000, 2000, "0.9", "2.4", false,
       true},
      {"end to end", 1000, 2000, 2000, 3000, "0.9", "2.4", false, false},
      {"one above the other", 1000, 3000, 1000, 3000, "2.4", "2.8", false, false},
  };
  // Each case on its own wall, far from the others.
  std::vector<std::pair<TMXTRibbonOpeningBaseEDO*, TMXTRibbonOpeningBaseEDO*>> pairs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // The walls run along x, so 10000 between them in y keeps the ribbons of one case out of reach
    // of the next.
    const double y = 10000.0 * i;
    Wall({0, y}, {6000, y});
    auto& a = Ribbon<TMXTRibbonOpeningEDO>({c.A1, y}, {c.A2, y}, "0.9", "2.4");
    auto& b = Ribbon<TMXTRibbonWinEDO>({c.B1, y}, {c.B2, y}, c.BBottom, c.BTop);
    pairs.push_back({&a, &b});
  }
  Index();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto [a, b] = pairs[i];
    // CheckOwnValidity hands the conflicting ribbon back through this argument. It has to stay
    // null when nothing is reported, so it starts as null for each call; a leftover from A's check
    // could otherwise pass for B's answer.
    TMXTElementDrawObj* other = nullptr;
    EXPECT_EQ(a->CheckOwnValidity(other).Contains(kErrRibbonOverlap), cases[i].AReports)
        << cases[i].Name;
    EXPECT_EQ(other, cases[i].AReports ? b : nullptr) << cases[i].Name;
    other = nullptr;
    EXPECT_EQ(b->CheckOwnValidity(other).Contains(kErrRibbonOverlap), cases[i].BReports)
        << cases[i].Name;
    EXPECT_EQ(other, cases[i].BReports ? a : nullptr) << cases[i].Name;
  }
  // On a real wall the ribbon opening is as thick as the wall; both find it as their host.
  EXPECT_EQ(pairs[0].first->GetThickness(), 240);
  EXPECT_NE(pairs[0].second->GetHostWall(), nullptr);
}

TEST_F(OpeningsInModel, ARibbonWindowFramesAlongItsHostWall) {
  // Level, 3000 long, 900 to 2400, frame 100 on its axis offset 50: the frame is the whole
  // box less the inner box 70 in from the ends, the top and the bottom.
  Wall({0, 0}, {6000, 0});
  auto& window = Ribbon<TMXTRibbonWinEDO>({1000, 0}, {4000, 0}, "0.9", "2.4");
  Index();
  // Receives the stretch of the host under the window: the expected length is the window's 3000,
  // not the wall's 6000.
  std::unique_ptr<geom::THVNCustomLine2d> line;
  double wallWidth = 0;
  ASSERT_TRUE(window.GetHostLine(line, wallWidth));
  EXPECT_EQ(wallWidth, 240);
  EXPECT_NEAR(line->Length(), 3000, 1e-6);
  // With false, Build3DBody gives the visible body; with true, the solid to subtract from the
  // host, for which the second argument is the depth.
  auto frame = window.Build3DBody(false, 0);
  ASSERT_NE(frame, nullptr);
  // The inner box loses 70 at both ends of each direction: 3000 - 140 = 2860 and 1500 - 140 =
  // 1360. That leaves 450,000,000 - 388,960,000 = 61,040,000.
  EXPECT_NEAR(frame->GetVolume(), 3000.0 * 1500 * 100 - 2860.0 * 1360 * 100, 1);
  // The cut reaches 3 x (depth + thickness) across the wall.
  auto cut = window.Build3DBody(true, 240);
  // The cut has no inner hole and is 3 x 340 = 1020 deep, so its volume is 4,590,000,000. That is
  // beyond a 32-bit int, so the product has to start from a double.
  EXPECT_NEAR(cut->GetVolume(), 3000.0 * 1500 * 3 * (240 + 100), 1);
}

TEST_F(OpeningsInModel, ChainPiecesShareTheHeadsBoxOverTheWholeChain) {
  Wall({0, 0}, {3000, 0});
  Wall({3000, 0}, {3000, 3000});
  auto& head = Ribbon<TMXTRibbonOpeningEDO>({0, 0}, {3000, 0}, "0.9", "2.4");
  // Passing the head as parent is what makes this ribbon a piece of its chain. Its heights differ
  // from the head's so that the shared box shows whether both ranges were joined.
  auto& second = Ribbon<TMXTRibbonOpeningEDO>({3000, 0}, {3000, 3000}, "0.6", "2.1", &head);
  Index();
  // The list counts the head itself: one piece added gives two entries.
  ASSERT_EQ(head.GetChainList().size(), 2u);
  EXPECT_EQ(second.GetChainHead(), &head);
  const TMXTBox3d box = head.GetBox();
  const TMXTBox3d theirs = second.GetBox();
  // Six numbers compared as vectors, so that a failure prints both boxes whole.
  EXPECT_EQ(std::vector<double>({box.MinX, box.MinY, box.MinZ, box.MaxX, box.MaxY, box.MaxZ}),
            std::vector<double>(
                {theirs.MinX, theirs.MinY, theirs.MinZ, theirs.MaxX, theirs.MaxY, theirs.MaxZ}));
  // Both axes, widened across by the ribbon's 100 and the wall's 240 (170 each side), and both
  // height ranges.
  EXPECT_NEAR(box.MinX, 0, 1e-6);
  // The second piece runs along x = 3000 and adds 170 to its side. MinX stays 0, since the head is
  // widened across its axis and not beyond its end. In the same way MinY comes from the head and
  // MaxY from the end of the second piece.
  EXPECT_NEAR(box.MaxX, 3170, 1e-6);
  EXPECT_NEAR(box.MinY, -170, 1e-6);
  EXPECT_NEAR(box.MaxY, 3000, 1e-6);
  EXPECT_NEAR(box.MinZ, 600, 1e-6);
  EXPECT_NEAR(box.MaxZ, 2400, 1e-6);
}

TEST_F(OpeningsInModel, ARibbonsHostLineOnAnArcWallTurnsTheWayTheRibbonTurns) {
  // A quarter-circle wall of radius 5000 running counter-clockwise, and ribbons on its circle
  // running clockwise: back from 60 to 30 degrees (the stretch between them), and from 30 the
  // long way round to 60 (the line follows the ribbon, not the wall's short stretch).
  constexpr double r = 5000, pi = std::numbers::pi;
  // Offset from the circle's centre, with the angle counted counter-clockwise from the x axis;
  // callers add the centre.
  auto at = [&](double degrees) {
    return THVNVector2d(r * std::cos(degrees * pi / 180), r * std::sin(degrees * pi / 180));
  };
  struct TCase {
    double From, To, Length;
  };
  // Clockwise from 60 to 30 is 30 degrees, about 2618 long. Clockwise from 30 to 60 is 330
  // degrees, about 28798, although the wall covers only a quarter of the circle.
  const std::vector<TCase> cases = {{60, 30, r * pi / 6}, {30, 60, r * pi * 11 / 6}};
  std::vector<TMXTRibbonOpeningEDO*> ribbons;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each circle is 10000 across, so centres 20000 apart keep the two cases clear of each other.
    const THVNVector2d centre(0, 20000.0 * i);
    Wall(std::make_unique<geom::THVNArc2d>(
        geom::THVNArc2d::FromCenter(centre, centre + at(0), centre + at(90), true)));
    // The last argument of FromCenter sets the direction: true for the counter-clockwise wall
    // above, false for this ribbon.
    ribbons.push_back(&Ribbon<TMXTRibbonOpeningEDO>(
        std::make_unique<geom::THVNArc2d>(geom::THVNArc2d::FromCenter(
            centre, centre + at(cases[i].From), centre + at(cases[i].To), false)),
        "0.9", "2.4"));
  }
  Index();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const THVNVector2d centre(0, 20000.0 * i);
    std::unique_ptr<geom::THVNCustomLine2d> line;
    double wallWidth = 0;
    ASSERT_TRUE(ribbons[i]->GetHostLine(line, wallWidth)) << c.From;
    // The host line has to remain an arc. Length, direction and both ends are checked together,
    // because a reversed or shifted arc could still have the right length.
    auto* arc = dynamic_cast<geom::THVNArc2d*>(line.get());
    ASSERT_NE(arc, nullptr) << c.From;
    EXPECT_TRUE(arc->Clockwise()) << c.From;
    EXPECT_NEAR(arc->Length(), c.Length, 0.01) << c.From;
    EXPECT_NEAR(arc->StartPt().DistanceTo(centre + at(c.From)), 0, 0.01) << c.From;
    EXPECT_NEAR(arc->EndPt().DistanceTo(centre + at(c.To)), 0, 0.01) << c.From;
  }
}

TEST_F(OpeningsInModel, AnOpeningInAStripFoundationCutsAsDeepAsTheUnitAtItsBottom) {
  // Units 1000 wide from 0 to 500 and 600 wide from 500 to 800 on a 1200 strip.
  auto& strip = Add<TMXTStripFDEDO>(kStripFDType,
                                    {{{"StartPtBottomElev", "0"}, {"EndPtBottomElev", "0"}},
                                     {{"Width", 1200}, {"Height", 800}},
                                     {}},
                                    Line({0, 0}, {6000, 0}));
  // Each unit's section starts at local height 0 and BottomElev lifts it: the second is 300 high
  // and set at 500, so it covers 500 to 800.
  for (auto [width, height, bottom] :
       std::vector<std::array<int, 3>>{{1000, 500, 0}, {600, 300, 500}})
    Add<TMXTStripFDUnitEDO>(kStripFDUnitType, {{}, {{"BottomElev", bottom}}, {{"Offset", 0.0}}},
                            Line({0, 0}, {6000, 0}, Keep(RectOutline(0, 0, width, height))), &strip,
                            true);
  struct TCase {
    double Sill, Depth;
  };
  // A sill of 200 lies in the lower unit and 650 in the upper one. At 5000, above both, the
  // topmost unit's 600 still counts; at -300, below both, the strip's own width of 1200 does.
  for (auto c : std::vector<TCase>{{200, 1000}, {650, 600}, {5000, 600}, {-300, 1200}}) {
    auto& opening = Opening<TMXTOpeningEDO>(7, &strip, 400, 200, c.Sill, {3000, 0});
    EXPECT_DOUBLE_EQ(opening.GetCutDepth(), c.Depth) << c.Sill;
  }
  // A depth given to the cut wins.
  auto& cut = Opening<TMXTOpeningEDO>(7, &strip, 400, 200, 200, {3000, 0});
  // Called for its effect on the opening, not for the body: GetCutDepth returns 333 from then on,
  // where this sill alone would give 1000.
  cut.Build3DBody(true, 333);
  EXPECT_DOUBLE_EQ(cut.GetCutDepth(), 333);
}

TEST_F(OpeningsInModel, ALinkBeamsPlateRisesOverTheWindowsPlanSymbol) {
  // A window 1500 high at 900 in a wall 3.0 m high: its symbol at 2400 / 50 + 3000 + 30.
  auto& wall = Wall({0, 0}, {6000, 0});
  // Centred at x = 1500, the window covers 750 to 2250. The first beam, 500 to 2500, spans it; the
  // second, 3500 to 5500, is well clear.
  auto& window = Opening<TMXTWindowEDO>(5, &wall, 1500, 1500, 900, {1500, 0});
  auto* section = Keep(RectOutline(-120, -150, 120, 150));
  auto beam = [&](double x1, double x2) -> TMXTLinkBeamEDO& {
    return Add<TMXTLinkBeamEDO>(17,
                                {{{"StartPtTopElev", "2.7"}, {"EndPtTopElev", "2.7"}},
                                 {{"SectionWidth", 240},
                                  {"SectionHeight", 300},
                                  {"EndPtGradChangeHeight", 300},
                                  {"SectionTypeID", 0}},
                                 {{"SectionHeight", 300}, {"AxisOffset", 120}}},
                                Line({x1, 0}, {x2, 0}, section));
  };
  auto& over = beam(500, 2500);
  auto& beside = beam(3500, 5500);
  // The beams can find the window only once it is in the tree, so this comes before any plate is
  // asked for.
  Index();
  EXPECT_DOUBLE_EQ(window.GetAuxElevation(), 48 + 3000 + 30);
  struct TCase {
    const char* Name;
    TMXTLinkBeamEDO* Beam;
    double Bottom;
  };
  // Clear of windows, the plate's bottom is 40 above the beam top: 2700 + 40 = 2740. Over the
  // window it rises to the symbol's 3078. The plate itself is the same in both cases: 2000 long,
  // 240 wide as the section, 5 thick.
  for (const auto& c :
       std::vector<TCase>{{"over the window", &over, 3078}, {"beside it", &beside, 2740}}) {
    EXPECT_DOUBLE_EQ(c.Beam->GetAuxPlateElevation(), c.Bottom) << c.Name;
    auto plate = c.Beam->BuildAuxBody();
    ASSERT_NE(plate, nullptr) << c.Name;
    EXPECT_NEAR(plate->Box().MinZ, c.Bottom, 1e-6) << c.Name;
    EXPECT_NEAR(plate->GetVolume(), 2000.0 * 240 * 5, 1) << c.Name;
  }
}

TEST_F(OpeningsInModel, AFoundationBeamCarriesAPlateAboveTheRaftsItCrosses) {
  // Stand-ins of the raft type: blocks of the plan and heights given.
  auto raft = [&](geom::THVNBox2d plan, double bottom, double top) {
    Add<TMXTPlainModelEdo>(48, {}, std::make_unique<TBlockShape>(plan, bottom, top));
  };
  raft({0, -2000, 3000, 2000}, -200, 300);       // crosses the first beam, top above it
  raft({10000, -2000, 13000, 2000}, -200, 300);  // crosses the second, top below it
  // Its x range does cover the third beam; only y separates them, with the raft starting at 1000
  // and the beam ending at 150.
  raft({20000, 1000, 23000, 3000}, -200, 300);   // beside the third
  auto* section = Keep(RectOutline(-150, -150, 150, 150));
  auto beam = [&](double x, const char* top) -> TMXTFDBeamEDO& {
    return Add<TMXTFDBeamEDO>(47,
                              {{{"StartPtTopElev", top}, {"EndPtTopElev", top}},
                               {{"SectionWidth", 300},
                                {"SectionHeight", 300},
                                {"EndPtGradChangeHeight", 300},
                                {"SectionTypeID", 0}},
                               {{"SectionHeight", 300}, {"AxisOffset", 150}}},
                              Line({x, 0}, {x + 2000, 0}, section));
  };
  auto& below = beam(500, "0");
  auto& above = beam(10500, "1");
  auto& apart = beam(20500, "0");
  Index();
  struct TCase {
    const char* Name;
    TMXTFDBeamEDO* Beam;
    double Top;  // of the plate; 0 for none
  };
  // The plate's top is 30 above the higher of the raft top and the beam top: 300 + 30 = 330 for
  // the first, 1000 + 30 = 1030 for the second. Without a crossed raft BuildAuxBody returns null.
  for (const auto& c : std::vector<TCase>{{"raft top above the beam", &below, 330},
                                          {"beam top above the raft", &above, 1030},
                                          {"no raft crossed", &apart, 0}}) {
    auto plate = c.Beam->BuildAuxBody();
    if (c.Top == 0) {
      EXPECT_EQ(plate, nullptr) << c.Name;
      continue;
    }
    ASSERT_NE(plate, nullptr) << c.Name;
    EXPECT_NEAR(plate->Box().MaxZ, c.Top, 1e-6) << c.Name;
    // The plate is 5 thick, measured down from its top.
    EXPECT_NEAR(plate->Box().MinZ, c.Top - 5, 1e-6) << c.Name;
  }
}

}  // namespace
}  // namespace mxt::test
