/*
 * Runs the axis identifier on lines, arcs and bubbles the fixture draws, and checks which grids
 * and auxiliary axes it adds to the floor. The helpers put geometry on an axis layer and a label
 * layer, Run goes through the registry to AutoIdentify, and Made collects the elements that carry
 * the tag of new ones. Other tests use TMXTCadAssistAxes and the dimension lists directly. With
 * ZEB_PLANS_DIR defined, a whole sample plan is imported and its identified grid is compared with
 * the one taken away. The registry is shared, so the fixture clears it before and after a test.
 */
#include "cad/cad_axis_identifier.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "cad/cad_assist_axes.h"
#include "cad/cad_axis_grid_writer.h"
#include "cad/cad_converter.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_identify_fixture.h"
#include "cad/cad_identify_states.h"
#include "cad/dxf_reader.h"
#include "engine/engine_fixture.h"
#include "engine/record.h"
#include "geom/plane_common.h"
#include "model/core/axis_grid_service.h"
#include "model/core/edo_container.h"
#include "model/core/element_types.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid_element.h"
#include "samplegen/sample_plan.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// The identifier on the drawing of the sample project's floor, on axis layers of its own
// far away from the sample's objects.
class CadAxisIdentifier : public TCADIdentifyTest {
 protected:
  void SetUp() override {
    // The registry is emptied before the axis identifier goes in, so MakeIdentifier(0) in Run
    // can't pick up one registered elsewhere.
    TCADIdentifyTest::SetUp();
    MXTCadIdentifierClasses::UnregisterAll();
    RegisterAxisIdentifier();
    Axes = Drawing->FindOrCreateLayer("AX", cadlt::Axis);
    Labels = Drawing->FindOrCreateLayer("LB", cadlt::AxisLabel);
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    TCADIdentifyTest::TearDown();
  }

  TMXTCADLineEDO* Axis(double x1, double y1, double x2, double y2) {
    return Drawing->AddLine("AX", 0, CADSegment(X0 + x1, Y0 + y1, X0 + x2, Y0 + y2), 0xFF, 0);
  }
  TMXTCADLineEDO* ArcOn(const std::string& layer, double cx, double cy, double r, double from,
                        double sweep) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(std::make_unique<geom::THVNArc2d>(
        geom::THVNArc2d::FromAngles({X0 + cx, Y0 + cy}, r, from, sweep)));
    return Drawing->AddLine(layer, 0, std::move(shape), 0xFF, 0);
  }
  TMXTCADLineEDO* Mark(double x1, double y1, double x2, double y2) {
    return Drawing->AddLine("LB", 0, CADSegment(X0 + x1, Y0 + y1, X0 + x2, Y0 + y2), 0xFF, 0);
  }
  TMXTCADTextEDO* Note(const std::string& text, double x, double y) {
    return Drawing->AddText("LB", text, CADTextPlace(X0 + x, Y0 + y), 0xFF00, cadva::Bottom,
                            cadha::Left, 300);
  }
  // A bubble of radius 400 centred at (cx, cy), drawn as two half circles.
  void Bubble(double cx, double cy, const std::string& text) {
    ArcOn("LB", cx, cy, 400, 0, geom::kPi);
    ArcOn("LB", cx, cy, 400, geom::kPi, geom::kPi);
    Note(text, cx - 100, cy - 150);
  }
  // An upright axis from y1 to y2 with its bubble below, a level one with its bubble left.
  void Upright(double x, double y1, double y2, const std::string& name) {
    Axis(x, y1, x, y2);
    // The centre lies one radius below the lower end, so the circle touches the axis where it
    // starts; an empty name leaves the axis without a label.
    if (!name.empty()) Bubble(x, y1 - 400, name);
  }
  void Level(double y, double x1, double x2, const std::string& name) {
    Axis(x1, y, x2, y);
    if (!name.empty()) Bubble(x1 - 400, y, name);
  }

  // Empties the axis layers and lets the elements made so far pass for older ones.
  void Reset() {
    for (TMXTCADLayer* layer : {Axes, Labels})
      for (int i = layer->GetCount() - 1; i >= 0; --i) layer->GetEdo(i)->Delete();
    // Made looks for kCadNewElementTag, so with the tag at 0 these elements stay in the model but
    // no longer count in the next case.
    for (auto* edo : Made<TMXTElementDrawObj>()) edo->SetTag(0);
  }
  bool Run() {
    auto identifier = MXTCadIdentifierClasses::MakeIdentifier(0, &View, Project.get());
    EXPECT_NE(identifier, nullptr);
    return identifier && identifier->AutoIdentify(std::string(), 0);
  }
  template <class T>
  std::vector<T*> Made() {
    // Walks the grids and auxiliary axes of the floor and keeps those of type T that still have
    // the new-element tag, which passes over the sample project's own.
    std::vector<T*> found;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Drawing->GetFloorID(), TMXTElementTypeSet{ett::AxisGrid, ett::AssitAxis}, false);
    for (it->First(); !it->Eof(); it->Next())
      if (auto* edo = dynamic_cast<T*>(it->Current()); edo && edo->GetTag() == kCadNewElementTag)
        found.push_back(edo);
    return found;
  }
  // "side:name" of each axis of a grid, in the grid's order.
  static std::vector<std::string> AxisNames(const TMXTAxisGridEDO& grid) {
    std::vector<std::string> names;
    for (int i = 0; i < grid.GetAxisCount(); ++i) {
      const TMXTAxisEDO& axis = *grid.GetAxisItem(i);
      // Side 1 is a bay and 2 a depth axis, so bay "1" gives "1:1" and depth axis "A" gives "2:A".
      names.push_back(std::to_string(axis.GetGridAxis().GetSideKind()) + ":" + axis.GetAxisName());
    }
    return names;
  }

  // Axis, ArcOn, Mark and Note add this offset themselves; a test that builds a line for
  // TMXTCadAssistAxes has to add it.
  const double X0 = 900000;
  const double Y0 = 900000;
  TMXTCADLayer* Axes = nullptr;
  TMXTCADLayer* Labels = nullptr;
};

TEST_F(CadAxisIdentifier, NeedsOneAxisLayerAndLabelsToRun) {
  // This run finds both layers empty. The later one has an axis with its label, but also a line on
  // a second axis layer, and is refused too.
  EXPECT_FALSE(Run());
  EXPECT_EQ(Prompts().back(), "识别轴线之前请先提取轴线和轴线标识");
  Upright(0, 0, 10000, "1");
  Drawing->FindOrCreateLayer("AX2", cadlt::Axis);
  Drawing->AddLine("AX2", 0, CADSegment(0, 0, 0, 5000), 0xFF, 0);
  EXPECT_FALSE(Run());
}

TEST_F(CadAxisIdentifier, CleanedLinesMakeOneOrthogonalGrid) {
  for (auto [x, name] : {std::pair{0.0, "1"}, {6000.0, "2"}, {10500.0, "3"}})
    Upright(x, 0, 13000, name);
  // Axis 1 drawn twice; axis 3's line continued by an overlapping piece.
  Axis(0, 0, 0, 13000);
  // Covers 9000 to 16000 on a line that already runs from 0 to 13000, so the joined line has to
  // reach from 0 to 16000.
  Axis(10500, 9000, 10500, 16000);
  for (auto [y, name] : {std::pair{2000.0, "A"}, {6500.0, "B"}, {11000.0, "C"}})
    Level(y, -2000, 12500, name);
  ASSERT_TRUE(Run());
  const auto grids = Made<TMXTAxisGridEDO>();
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0]->GetGridKind(), 0);
  EXPECT_EQ(AxisNames(*grids[0]),
            (std::vector<std::string>{"1:1", "1:2", "1:3", "2:A", "2:B", "2:C"}));
  EXPECT_TRUE(Made<TMXTAssitAxisEDO>().empty());
  // The duplicate went, the two pieces of axis 3 are one line up to the outer end.
  ASSERT_EQ(Axes->GetCount(), 6);
  bool longThree = false;
  for (int i = 0; i < Axes->GetCount(); ++i) {
    const auto* line = static_cast<TMXTCADLineEDO*>(Axes->GetEdo(i))->GetLine();
    const THVNVector2d low{X0 + 10500, Y0}, high{X0 + 10500, Y0 + 16000};
    longThree |= (line->StartPt().IsEqualTo(low, 1e-6) && line->EndPt().IsEqualTo(high, 1e-6)) ||
                 (line->StartPt().IsEqualTo(high, 1e-6) && line->EndPt().IsEqualTo(low, 1e-6));
  }
  EXPECT_TRUE(longThree);
  // Every axis line is used; the labels are free again.
  for (int i = 0; i < Axes->GetCount(); ++i) EXPECT_EQ(Axes->GetEdo(i)->GetTag(), 1);
  for (int i = 0; i < Labels->GetCount(); ++i) EXPECT_EQ(Labels->GetEdo(i)->GetTag(), 0);
}

TEST_F(CadAxisIdentifier, ARunThroughTheIdentifyEntryIsOneUndoStep) {
  for (auto [x, name] : {std::pair{0.0, "1"}, {6000.0, "2"}, {10500.0, "3"}})
    Upright(x, 0, 13000, name);
  for (auto [y, name] : {std::pair{2000.0, "A"}, {6500.0, "B"}}) Level(y, -2000, 12500, name);
  Axis(20000, 0, 20000, 3000);  // left over: an auxiliary axis
  MXTCadIdentifierClasses::InstallIdentifierMaker();
  const std::string before = zeb::test::Digest(*Model);
  RunCADIdentification(Project.get(), "识别轴网", [this] {
    return TMXTIdentifyCADOpter::AutoIdentify(&View, Project.get(), 0, std::string(), 0);
  });
  EXPECT_TRUE(Prompts().empty());
  EXPECT_EQ(Made<TMXTAxisGridEDO>().size(), 1u);
  EXPECT_EQ(Made<TMXTAssitAxisEDO>().size(), 1u);
  EXPECT_EQ(UndoCaptions().size(), 1u);
  Log()->Undo();
  EXPECT_EQ(zeb::test::Digest(*Model), before);
  EXPECT_FALSE(Log()->CanUndo());
}

TEST_F(CadAxisIdentifier, GroupsNeedTwoDistinctLinesAndSplitAtWideGaps) {
  struct TCase {
    const char* Name;
    std::vector<double> BayXs;  // upright bays; a negative x is a collinear piece of x = 0
    int Grids;
  };
  const TCase cases[] = {
      {"three apart", {0, 6000, 12000}, 1},
      {"one axis in three pieces", {-1, -2, -3}, 0},
      {"a 30000 gap", {0, 6000, 12000, 42000, 48000, 54000}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    int n = 0;
    for (double x : c.BayXs) {
      const std::string name = std::to_string(++n);
      if (x < 0) {
        // Turns -1, -2 and -3 into pieces that start at 0, 5000 and 10000, each 4000 long with
        // 1000 between them.
        const double y = (-x - 1) * 5000;
        Axis(0, y, 0, y + 4000);
        Bubble(0, y - 400, name);
      } else {
        Upright(x, 0, 13000, name);
      }
    }
    // The depth axes end at 14000, so they cross the bays from 0 to 12000 and stay 28000 short of
    // the one at 42000.
    for (auto [y, name] : {std::pair{2000.0, "A"}, {6500.0, "B"}, {11000.0, "C"}})
      Level(y, -2000, 14000, name);
    ASSERT_TRUE(Run());
    const auto grids = Made<TMXTAxisGridEDO>();
    EXPECT_EQ(static_cast<int>(grids.size()), c.Grids);
    if (std::string(c.Name) == "a 30000 gap") {
      // Only the bays near the depth axes join them; the far three become auxiliary axes.
      ASSERT_EQ(grids.size(), 1u);
      EXPECT_EQ(AxisNames(*grids[0]),
                (std::vector<std::string>{"1:1", "1:2", "1:3", "2:A", "2:B", "2:C"}));
      EXPECT_EQ(Made<TMXTAssitAxisEDO>().size(), 3u);
    }
    if (c.Grids == 0) {
      // The three pieces lie on one line and make no bay group, so they and the three depth axes
      // each become an auxiliary axis: 3 + 3 = 6.
      EXPECT_EQ(Made<TMXTAssitAxisEDO>().size(), 6u);
    }
  }
}

TEST_F(CadAxisIdentifier, LeaningSetsAtPlusAndMinusFortyFiveDegrees) {
  // Axes along +45 degrees are depth axes, along -45 degrees bays.
  const double s = std::sqrt(0.5);
  for (int i = 0; i < 3; ++i) {
    // s is both the sine and the cosine of 45 degrees. Moving a start by (o s, -o s) is a step of
    // o across the +45 axes, so they stand 6000 apart; (o s, o s) does the same for the -45 axes.
    const double o = i * 6000;
    // +45: from (o s, -o s) along (s, s); -45: from (o s, o s) along (s, -s).
    Axis(o * s, -o * s, o * s + 20000 * s, -o * s + 20000 * s);
    Bubble(o * s - 400 * s, -o * s - 400 * s, std::string(1, static_cast<char>('A' + i)));
    // Starts 5000 before the point (o s, o s) and ends 15000 after it, 20000 in all like the other
    // set; the bubble at 5400 is one radius beyond the start.
    Axis(o * s - 5000 * s, o * s + 5000 * s, o * s + 15000 * s, o * s - 15000 * s);
    Bubble(o * s - 5400 * s, o * s + 5400 * s, std::to_string(i + 1));
  }
  ASSERT_TRUE(Run());
  const auto grids = Made<TMXTAxisGridEDO>();
  ASSERT_EQ(grids.size(), 1u);
  std::vector<std::string> bays;
  for (const std::string& name : AxisNames(*grids[0]))
    if (name.front() == '1') bays.push_back(name.substr(2));
  std::sort(bays.begin(), bays.end());
  EXPECT_EQ(bays, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(CadAxisIdentifier, BaysWithoutDepthAxesBecomeAuxiliaryAxes) {
  for (auto [x, name] : {std::pair{0.0, "1"}, {6000.0, "2"}, {12000.0, "3"}})
    Upright(x, 0, 13000, name);
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Made<TMXTAxisGridEDO>().empty());
  const auto aux = Made<TMXTAssitAxisEDO>();
  ASSERT_EQ(aux.size(), 3u);
  EXPECT_EQ(aux[0]->GetAxisName(), "1");
  EXPECT_EQ(aux[0]->GetDimSides(), 1);  // the label at the start
}

TEST_F(CadAxisIdentifier, ArcGridsFromConcentricArcsAndRadialLines) {
  struct TCase {
    const char* Name;
    std::vector<double> Angles;  // of the radial lines, degrees
    int Grids;
  };
  // Angles 0 and 180 lie on the same line through the centre, so the second case has four lines
  // but no second direction.
  for (const TCase& c : {TCase{"four radial lines", {0, 30, 60, 90}, 1},
                         TCase{"all on one line", {0, 180, 0, 180}, 0}}) {
    SCOPED_TRACE(c.Name);
    Reset();
    for (double r : {5000.0, 8000.0, 12000.0}) ArcOn("AX", 0, 0, r, 0, geom::kPi / 2);
    // A stub of an arc too short for the ring set.
    TMXTCADLineEDO* stub = ArcOn("AX", 0, 0, 9000, 0, 0.01);
    int k = 0;
    for (double degrees : c.Angles) {
      const double a = geom::Hvncommon2d::DegreeToRadian(degrees);
      // Each ray starts 1000 further out than the one before, so no two are exact copies even when
      // they share a line.
      const double from = 1000.0 * (++k);
      Axis(from * std::cos(a), from * std::sin(a), 14000 * std::cos(a), 14000 * std::sin(a));
    }
    Bubble(0, -20000, "X");  // the label layer is not empty
    auto identifier =
        TMXTCadIdentifier::Create<TMXTCADAxisIdentifier>(&View, Project.get(), Drawing);
    identifier->IdentifyArcGrids();
    EXPECT_EQ(static_cast<int>(Made<TMXTAxisGridEDO>().size()), c.Grids);
    if (c.Grids == 1) {
      EXPECT_EQ(Made<TMXTAxisGridEDO>()[0]->GetGridKind(), 1);
    }
    // The stub is 9000 * 0.01 = 90 long; its tag stays 0, which shows that the ring set didn't
    // take it.
    EXPECT_EQ(stub->GetTag(), 0);
  }
}

// ---- auxiliary axes ----

TEST_F(CadAxisIdentifier, AuxiliaryAxesNeedLengthAndTakeTheirLabels) {
  TMXTCadAssistAxes builder(Drawing, Labels);
  EXPECT_EQ(builder.NewAuxiliaryAxis(geom::THVNLine2d({X0, Y0}, {X0 + 400, Y0})), nullptr);
  TMXTAssitAxisEDO* plain = builder.NewAuxiliaryAxis(geom::THVNLine2d({X0, Y0}, {X0 + 500, Y0}));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetDimSides(), 0);
  EXPECT_EQ(plain->GetTag(), kCadNewElementTag);
  Bubble(5000, -400, "7");
  Bubble(5000, 10400, "8");
  TMXTAssitAxisEDO* both =
      builder.NewAuxiliaryAxis(geom::THVNLine2d({X0 + 5000, Y0}, {X0 + 5000, Y0 + 10000}));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->GetDimSides(), 3);
  EXPECT_EQ(both->GetAxisName(), "7");
}

TEST(CadAxisDimInfos, EqualDimensionsMergeAndOnlyTheNearestStays) {
  TAxisDimInfos infos;
  // The two entries of 1000 on side 1 merge, and their directions 1 and 2 combine to 3. That
  // leaves 1000, 2000 and 3000, with 1000 first although 2000 was added before it.
  infos.Add({0, 1, 2000, 1});
  infos.Add({0, 1, 1000, 1});
  infos.Add({0, 1, 1000, 2});  // the same dimension read toward the other end
  infos.Add({0, 2, 3000, 1});
  ASSERT_EQ(infos.Count(), 3);
  EXPECT_EQ(infos.Item(0).Value, 1000);
  EXPECT_EQ(infos.Item(0).Display, 3);
  // Side 1 still has two values, 1000 and 2000. KeepNearest drops the larger; 3000 stays because
  // it is on the other side.
  EXPECT_TRUE(infos.HasConflict());
  infos.KeepNearest();
  ASSERT_EQ(infos.Count(), 2);
  EXPECT_EQ(infos.Item(1).Value, 3000);

  TAssitAxisDimTeams teams;
  auto plain = std::make_unique<TAssitAxisDimTeam>();
  plain->Infos.Add({0, 1, 500, 1});
  plain->Infos.Add({0, 2, 500, 1});
  auto conflicted = std::make_unique<TAssitAxisDimTeam>();
  conflicted->Infos = infos;
  TAssitAxisDimTeam* second = conflicted.get();
  teams.Add(std::move(plain));
  teams.Add(std::move(conflicted));
  teams.Rank();
  // Rank brings the team added last to the front. Its address is unchanged, since the list took
  // over the pointer and not a copy.
  EXPECT_EQ(&teams.Item(0), second);
  EXPECT_EQ(second->Score, 102);
}

// Two upright axis lines a gap apart (at x 0 and gap), a dimension line between them at
// y 2500 with ticks at both ends, and its text.
class CadAxisDimensions : public CadAxisIdentifier {
 protected:
  // The dimension line has a length of its own: with the default of 1000 and a gap of 1001 it ends
  // 1 short of the second axis, while the tick stays on that axis. Each tick is a short slash
  // through the point where an axis passes y 2500.
  void Draw(double gap, const std::string& text, double lineLength = 1000) {
    First = Axis(0, 0, 0, 5000);
    Second = Axis(gap, 0, gap, 5000);
    Mark(0, 2500, lineLength, 2500);
    Mark(-100, 2400, 100, 2600);
    Mark(gap - 100, 2400, gap + 100, 2600);
    Note(text, lineLength / 2 - 200, 2550);
  }
  TMXTCADLineEDO* First = nullptr;
  TMXTCADLineEDO* Second = nullptr;
};

TEST_F(CadAxisDimensions, ValuesBeyondTheDimensionLineAreRefused) {
  // The dimension line is 1000 long, so 900 fits on it and 1200 doesn't.
  for (auto [text, taken] : {std::pair{"900", true}, {"1200", false}}) {
    SCOPED_TRACE(text);
    Reset();
    Draw(1000, text);
    TMXTCadAssistAxes builder(Drawing, Labels);
    TAxisDimInfos infos;
    builder.FindDimensions(*First->GetLine(), infos);
    ASSERT_EQ(infos.Count(), taken ? 1 : 0);
    if (taken) {
      EXPECT_EQ(infos.Item(0).Value, 900);
      EXPECT_EQ(infos.Item(0).Side, 2);  // right of the upward line
    }
  }
}

TEST_F(CadAxisDimensions, DimensionedAxesNameTheirBaseOnceWithinTolerance) {
  // The text says 1000, so the three gaps miss it by 0, 1 and 1.5: a miss of exactly 1 is still
  // accepted.
  for (auto [gap, named] : {std::pair{1000.0, true}, {1001.0, true}, {1001.5, false}}) {
    SCOPED_TRACE(gap);
    Reset();
    Draw(gap, "1000");
    const auto axes = TMXTCadAssistAxes(Drawing, Labels).CreateAuxiliaryAxes({First, Second});
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(First->GetTag(), 1);
    EXPECT_EQ(axes[0]->GetAxisKind(), named ? 1 : 0);
    if (named) {
      // The first names the second with the measured offset; the second does not name the
      // first back.
      EXPECT_NE(axes[0]->GetDefinition().find("GridID: " + std::to_string(axes[1]->GetEDOID())),
                std::string::npos)
          << axes[0]->GetDefinition();
      // The offset is 1000 for the gap of 1001 as well: the definition takes the figure from the
      // text, not the drawn distance.
      EXPECT_NE(axes[0]->GetDefinition().find("偏移值: 1000 ;"), std::string::npos);
      // If the second named the first as well, each axis would be defined by the other.
      EXPECT_EQ(axes[1]->GetAxisKind(), 0);
      EXPECT_EQ(axes[1]->GetDefinition(), "");
    }
  }
}

#ifdef ZEB_PLANS_DIR
// The sample's own drawing of its first floor, on the sample model with that floor's axis
// grid taken away: the identified grid is the sample's, and every element of the floor is
// labelled by it as it was before.
class CadAxisSamplePlan : public CadAxisIdentifier {
 protected:
  // The sample drawing brings its own axis layers.
  void SetUp() override {
    // Goes past the parent's SetUp, so no AX and LB layers are made. Axes and Labels stay null,
    // and Reset, which walks them, must not be called here.
    TCADIdentifyTest::SetUp();
    MXTCadIdentifierClasses::UnregisterAll();
    RegisterAxisIdentifier();
  }
  static std::string ElementName(const TMXTElementDrawObj& edo) {
    auto row = edo.GetElementRecord();
    return row ? row->GetAsString("Description") : std::string();
  }
  // Every file under the folders a run could write to.
  std::set<std::string> Files() const {
    // A set of paths, so a file reached from two of the roots counts once. The comparison is about
    // which files exist, not what they contain.
    std::set<std::string> files;
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (const std::filesystem::path& root :
         {std::filesystem::path(Box.Root()), bin, std::filesystem::current_path()})
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(entry.path().string());
    return files;
  }
};

TEST_F(CadAxisSamplePlan, SamplePlanAxesGiveTheSampleGridBack) {
  TMXTEDOContainer& elements = *Project->GetEDOContainer();
  const std::int32_t floor = Drawing->GetFloorID();
  ASSERT_EQ(floor, 1);
  auto service = elements.GetAxisService();
  std::vector<TMXTElementDrawObj*> oldGrids, floorElements;
  {
    auto it = elements.CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) {
      TMXTElementDrawObj* edo = it->Current();
      if (!edo || edo->GetFloorID() != floor) continue;
      const int type = edo->GetElementTypeID();
      if (type == ett::AxisGrid) oldGrids.push_back(edo);
      if (type != ett::AxisGrid && type != ett::AssitAxis) floorElements.push_back(edo);
    }
  }
  ASSERT_EQ(oldGrids.size(), 1u);
  // The labels the floor's drawn grid gives, as the floor's axis service computes them.
  service->AddGridEDO(dynamic_cast<IMXTAxisGridEDO*>(oldGrids.front()));
  service->Recalc();
  std::map<std::int32_t, std::string> before;
  // Taken while the old grid is still in the service; these labels are what the new grid has to
  // reproduce.
  for (TMXTElementDrawObj* edo : floorElements)
    before[edo->GetEDOID()] = service->GetElementAxisLabel(*edo);
  std::int32_t wallID = 0;
  for (const auto& [id, label] : before)
    if (ElementName(*elements.LoadEDOByID(id)) == "Q-南1") wallID = id;
  ASSERT_NE(wallID, 0);
  EXPECT_EQ(before.at(wallID), "<1,A><2,A>");

  // The old grid has to go before the run, so that the labels checked at the end can't come from
  // it; Recalc then refreshes the service.
  oldGrids.front()->Delete(0);
  service->Recalc();

  TMXTCADConverter converter(Drawing, 1, 1);
  ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(converter,
                                                 std::string(ZEB_PLANS_DIR) + "/plan.dxf", false));
  // Listed after the import, so that files the import itself may write aren't counted against the
  // run.
  const std::set<std::string> filesBefore = Files();

  ASSERT_TRUE(Run());
  EXPECT_EQ(Files(), filesBefore);

  const auto grids = Made<TMXTAxisGridEDO>();
  ASSERT_EQ(grids.size(), 1u);
  const samplegen::TSamplePlan sample = samplegen::BuildCommonPlan({});
  std::vector<std::string> names;
  std::vector<double> spacings;
  for (int i = 0; i < grids[0]->GetAxisCount(); ++i) {
    const TMXTAxis& axis = grids[0]->GetAxisItem(i)->GetGridAxis();
    names.push_back(std::to_string(axis.GetSideKind()) + ":" + axis.GetName());
    spacings.push_back(axis.GetSpacing());
  }
  std::vector<std::string> expectedNames;
  std::vector<double> expectedSpacings;
  // I, O and Z are left out, so the ninth depth axis is J. The 23 letters are also the limit on
  // how many depth axes can be named here.
  const char* letters = "ABCDEFGHJKLMNPQRSTUVWXY";
  for (std::size_t i = 0; i < sample.Grid.Bays.size(); ++i) {
    expectedNames.push_back("1:" + std::to_string(i + 1));
    expectedSpacings.push_back(i == 0 ? 0 : sample.Grid.Bays[i]);
  }
  for (std::size_t j = 0; j < sample.Grid.Depths.size(); ++j) {
    expectedNames.push_back("2:" + std::string(1, letters[j]));
    expectedSpacings.push_back(j == 0 ? 0 : sample.Grid.Depths[j]);
  }
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(spacings, expectedSpacings);
  EXPECT_TRUE(Made<TMXTAssitAxisEDO>().empty());

  // There is no AddGridEDO this time: after Recalc the service has to know the grid the run made.
  service->Recalc();
  // A point halfway between two axes may be named from either: labels are compared by the
  // places they name.
  std::map<std::string, double> at;
  double sum = 0;
  // A running sum, so each name maps to its distance from the plan's origin. Bays[0] counts here,
  // while the first axis has spacing 0 above.
  for (std::size_t i = 0; i < sample.Grid.Bays.size(); ++i)
    at[std::to_string(i + 1)] = sum += sample.Grid.Bays[i];
  sum = 0;
  for (std::size_t j = 0; j < sample.Grid.Depths.size(); ++j)
    at[std::string(1, letters[j])] = sum += sample.Grid.Depths[j];
  // Reads each "<...>" group as a pair of positions, bay first and depth second. "<2,A+2100>"
  // gives the position of 2 and that of A plus 2100. A name missing from the map makes at() throw.
  auto places = [&at](const std::string& label) {
    std::vector<std::pair<double, double>> result;
    std::size_t from = 0;
    while ((from = label.find('<', from)) != std::string::npos) {
      const std::size_t to = label.find('>', from);
      std::pair<double, double> place{0, 0};
      for (const std::string& part :
           base::SplitString(label.substr(from + 1, to - from - 1), ',')) {
        // The search starts at index 1, so the first character is always part of the name; stod
        // then reads the offset together with its sign.
        const std::size_t sign = part.find_first_of("+-", 1);
        const std::string name = part.substr(0, sign);
        const double offset = sign == std::string::npos ? 0 : std::stod(part.substr(sign));
        (std::isdigit(static_cast<unsigned char>(name[0])) ? place.first : place.second) =
            at.at(name) + offset;
      }
      result.push_back(place);
      from = to;
    }
    return result;
  };
  // Holds when A and B are 4200 apart, and so tries out places() before the labels rely on it.
  EXPECT_EQ(places("<2,A+2100>"), places("<2,B-2100>"));
  for (const auto& [id, label] : before) {
    TMXTElementDrawObj* edo = elements.LoadEDOByID(id);
    ASSERT_NE(edo, nullptr);
    const std::string now = service->GetElementAxisLabel(*edo);
    EXPECT_EQ(places(now), places(label)) << ElementName(*edo) << " " << now << " " << label;
  }
  EXPECT_EQ(service->GetElementAxisLabel(*elements.LoadEDOByID(wallID)), "<1,A><2,A>");
}
#endif

}  // namespace
}  // namespace mxt::test
