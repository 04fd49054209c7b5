#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cad/cad_label_parsing.h"
#include "cad/cad_plan_linear_fixture.h"
#include "engine/record.h"
#include "model/core/model_change.h"
#include "model/core/model_db_utils.h"

#ifdef ZEB_PLANS_DIR
namespace mxt::test {
namespace {

double SampleGeoOf(const samplegen::TSampleElement& e, const char* field) {
  return std::stod(e.Geo.at(field));
}

// A run of the sample's walls end to end along one line, of one thickness: the drawing shows
// it as one pair of border lines (broken only by its door and window gaps), so it is read
// back as one wall.
struct TPlanWallRun {
  geom::THVNVector2d A, B;
  std::vector<const samplegen::TSampleElement*> Walls;
};

std::vector<TPlanWallRun> PlanLinearWallRuns(
    const std::vector<const samplegen::TSampleElement*>& walls) {
  std::vector<TPlanWallRun> runs;
  for (const auto* wall : walls)
    runs.push_back(
        {{wall->Points[0].X, wall->Points[0].Y}, {wall->Points[1].X, wall->Points[1].Y}, {wall}});
  auto collinear = [](const TPlanWallRun& r, const geom::THVNVector2d& p) {
    const geom::THVNVector2d d = r.B - r.A, e = p - r.A;
    return std::abs(d.X * e.Y - d.Y * e.X) < 1e-6 * d.Length();
  };
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < runs.size() && !merged; ++i)
      for (std::size_t j = 0; j < runs.size() && !merged; ++j) {
        TPlanWallRun &r = runs[i], &t = runs[j];
        if (i == j ||
            r.Walls.front()->Geo.at("Thickness") != t.Walls.front()->Geo.at("Thickness") ||
            !collinear(r, t.A) || !collinear(r, t.B))
          continue;
        // r ends where t starts (either way round t is drawn).
        geom::THVNVector2d to;
        if (r.B.IsEqualTo(t.A, 1e-6))
          to = t.B;
        else if (r.B.IsEqualTo(t.B, 1e-6))
          to = t.A;
        else
          continue;
        r.B = to;
        r.Walls.insert(r.Walls.end(), t.Walls.begin(), t.Walls.end());
        runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
  }
  return runs;
}

// A run lying on the box around all of the runs bounds the building.
bool PlanLinearOnOutline(const TPlanWallRun& run, const std::vector<TPlanWallRun>& runs) {
  double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
  for (const auto& r : runs)
    for (const auto& p : {r.A, r.B}) {
      minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
  auto same = [](double u, double v) { return std::abs(u - v) < 1e-6; };
  return (same(run.A.X, run.B.X) && (same(run.A.X, minX) || same(run.A.X, maxX))) ||
         (same(run.A.Y, run.B.Y) && (same(run.A.Y, minY) || same(run.A.Y, maxY)));
}

TEST_F(TCADPlanLinearTest, TheWallsOfThePlanComeBackOnTheirLinesInOneUndoStepPerKind) {
  const auto walls = SampleOf(samplegen::kWall);
  ASSERT_FALSE(walls.empty());
  const auto runs = PlanLinearWallRuns(walls);
  ASSERT_LT(runs.size(), walls.size()) << "the plan draws walls end to end";
  ASSERT_TRUE(OwnOnFloor({samplegen::kWall}).empty());
  const std::string stripped = Digest();

  for (const std::int32_t kind : {5, 6}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    const std::size_t steps = Steps().size();
    RunWalls(kind);
    ASSERT_EQ(Steps().size(), steps + 1) << testing::PrintToString(Prompts());
    EXPECT_NE(Steps().front().find("自动识别墙"), std::string::npos);

    // Each run of the sample's walls one wall from end to end of its line, as long as the run,
    // bridged across its door and window gaps, of a chosen type of its thickness and material;
    // the outline walls are exterior, the partition interior.
    const auto placed = OwnOnFloor({samplegen::kWall});
    EXPECT_EQ(placed.size(), runs.size()) << DescribeLines(placed);
    for (const auto& run : runs) {
      const samplegen::TSampleElement& wall = *run.Walls.front();
      SCOPED_TRACE(wall.Name + " and " + std::to_string(run.Walls.size() - 1) + " more");
      TMXTElementDrawObj* found = AlongLine(placed, run.A, run.B);
      ASSERT_NE(found, nullptr) << "no wall on its line; walls: " << DescribeLines(placed);
      EXPECT_NEAR(CentreOf(*found)->Length(), (run.B - run.A).Length(), 1);
      const TElementRecords type = MXTModelDBUtils::GetElementPropRecords(TypeOf(*found));
      ASSERT_NE(type[1], nullptr);
      ASSERT_NE(type[2], nullptr);
      EXPECT_EQ(type[1]->GetAsInteger("Thickness"), SampleGeoOf(wall, "Thickness"));
      EXPECT_EQ(type[2]->GetAsString("Material"), wall.Mxt.at("Material"));
      EXPECT_EQ(type[2]->GetAsInteger("InnerOuterFlag"), PlanLinearOnOutline(run, runs) ? 1 : 0);
    }

    Log()->Undo();
    EXPECT_TRUE(Digest() == stripped) << "undo restores the floor";
    EXPECT_TRUE(OwnOnFloor({samplegen::kWall}).empty());
    EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
  }
}

// A range run over one wall of the sample with only that wall's own type chosen, as a window
// box dragged round the wall selects its border lines (the walls it meets end to end or at a
// corner lie partly outside the box): one wall along the sample's, of exactly that type.
TEST_F(TCADPlanLinearTest, ARangeRunOverOneWallGivesItBackOfItsOwnType) {
  const auto walls = SampleOf(samplegen::kWall);
  ASSERT_FALSE(walls.empty());
  const std::string stripped = Digest();
  for (const auto* wall : walls) {
    SCOPED_TRACE(wall->Name);
    const std::string type = SampleWallTypeID(wall->Name);
    ASSERT_FALSE(type.empty());
    const double reach = SampleGeoOf(*wall, "Thickness") / 2 + 10;
    const auto& [a, b] = std::pair(wall->Points[0], wall->Points[1]);
    geom::THVNBox2d box;
    box.X1 = std::min(a.X, b.X) - reach;
    box.Y1 = std::min(a.Y, b.Y) - reach;
    box.X2 = std::max(a.X, b.X) + reach;
    box.Y2 = std::max(a.Y, b.Y) + reach;
    SelectInWindow(box);
    ASSERT_GT(Drawing->GetSelectionService()->GetCount(), 0);
    const std::size_t steps = Steps().size();
    RunWallsInRange(box, type);
    ASSERT_EQ(Steps().size(), steps + 1) << testing::PrintToString(Prompts());

    const auto placed = OwnOnFloor({samplegen::kWall});
    ASSERT_EQ(placed.size(), 1u) << DescribeLines(placed);
    EXPECT_NE(AlongSample(placed, *wall), nullptr) << DescribeLines(placed);
    EXPECT_EQ(TypeOf(*placed[0])->GetAsString("Description"), wall->Name);

    Log()->Undo();
    EXPECT_TRUE(Digest() == stripped) << "undo restores the floor";
  }
}

TEST_F(TCADPlanLinearTest, TheBeamsOfThePlanComeBackNamedAndSizedInOneUndoStep) {
  const auto beams = SampleOf(samplegen::kBeam);
  ASSERT_FALSE(beams.empty());
  ASSERT_TRUE(OwnOnFloor({samplegen::kBeam}).empty());
  const std::size_t stairBeams = OnFloor({samplegen::kBeam}).size();
  const std::string stripped = Digest();
  const std::size_t steps = Steps().size();

  // Each of the sample's beams one beam between its points, cut nowhere by the columns it runs
  // into and joined to no neighbour, of a type named by its label (the name with its span
  // count) and of its section. The stair's beams stay the stair's.
  Run("TMXTAutoIdentifyBeamAction");
  ASSERT_EQ(Steps().size(), steps + 1) << testing::PrintToString(Prompts());
  EXPECT_NE(Steps().front().find("自动识别梁"), std::string::npos);
  const auto placed = OwnOnFloor({samplegen::kBeam});
  EXPECT_EQ(placed.size(), beams.size()) << DescribeLines(placed);
  for (const auto* beam : beams) {
    SCOPED_TRACE(beam->Name);
    TMXTElementDrawObj* found = AlongSample(placed, *beam);
    ASSERT_NE(found, nullptr) << "no beam on its line; beams: " << DescribeLines(placed);
    const TElementRecords type = MXTModelDBUtils::GetElementPropRecords(TypeOf(*found));
    ASSERT_NE(type[1], nullptr);
    EXPECT_EQ(MXTIdentifyCADCommon::StripSpanSuffix(type[0]->GetAsString("Description")),
              beam->Name);
    EXPECT_EQ(type[1]->GetAsInteger("SectionWidth"), SampleGeoOf(*beam, "SectionWidth"));
    EXPECT_EQ(type[1]->GetAsInteger("SectionHeight"), SampleGeoOf(*beam, "SectionHeight"));
  }
  EXPECT_EQ(OnFloor({samplegen::kBeam}).size() - placed.size(), stairBeams);

  Log()->Undo();
  EXPECT_TRUE(Digest() == stripped) << "undo restores the floor";
  EXPECT_TRUE(OwnOnFloor({samplegen::kBeam}).empty());
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

TEST_F(TCADPlanLinearTest, TheDoorsAndWindowsOfThePlanStandInTheirWallsInOneUndoStep) {
  std::vector<const samplegen::TSampleElement*> openings = SampleOf(samplegen::kDoor);
  for (const auto* window : SampleOf(samplegen::kWindow)) openings.push_back(window);
  ASSERT_FALSE(openings.empty());
  RunWalls(5);
  const auto walls = OwnOnFloor({samplegen::kWall});
  ASSERT_FALSE(walls.empty());
  const std::string walled = Digest();
  const std::size_t steps = Steps().size();

  // Each label gives its door or window at the sample's point, in the wall read back along
  // its host, of the type of its name.
  Run("TMXTAutoIdentifyHoleAction");
  ASSERT_EQ(Steps().size(), steps + 1) << testing::PrintToString(Prompts());
  EXPECT_NE(Steps().front().find("自动识别门窗"), std::string::npos);
  EXPECT_EQ(Prompts().back(),
            "识别完毕，共识别到门窗洞" + std::to_string(openings.size()) + "个    ");
  const auto placed = OwnOnFloor({samplegen::kDoor, samplegen::kWindow});
  EXPECT_EQ(placed.size(), openings.size());
  for (const auto* opening : openings) {
    SCOPED_TRACE(opening->Name + " at " + std::to_string(opening->Points[0].X) + "," +
                 std::to_string(opening->Points[0].Y));
    const geom::THVNVector2d at{opening->Points[0].X, opening->Points[0].Y};
    TMXTElementDrawObj* found = nullptr;
    std::string seen;
    for (TMXTElementDrawObj* edo : placed) {
      const geom::THVNVector2d p = InsertPointOf(*edo);
      seen += base::Format("(%.1f,%.1f) ", {p.X, p.Y});
      if (p.IsEqualTo(at, 1)) found = edo;
    }
    ASSERT_NE(found, nullptr) << "no opening at its point; openings at " << seen;
    EXPECT_EQ(found->GetElementTypeID(), opening->TypeID);
    EXPECT_EQ(TypeOf(*found)->GetAsString("Description"), opening->Name);
    const samplegen::TSampleElement* host = nullptr;
    for (const auto& e : Sample.Elements)
      if (e.Key == opening->ParentKey) host = &e;
    ASSERT_NE(host, nullptr);
    TMXTElementDrawObj* parent = found->GetParentEDO();
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(CoversSample(*parent, *host)) << "not in the wall along its host";
  }

  Log()->Undo();
  EXPECT_TRUE(Digest() == walled) << "undo restores the walled floor";
  EXPECT_TRUE(OwnOnFloor({samplegen::kDoor, samplegen::kWindow}).empty());
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

}  // namespace
}  // namespace mxt::test
#endif
