// The sample's outer works measured twice: by the generator's plain formulas (what it stores
// in the quantity files) and by each element class's own outline or takeoff body. The two
// are written apart, so where they agree both are right.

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
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/opening_elements.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "samplegen/sample_column_parts.h"
#include "samplegen/sample_custom.h"
#include "samplegen/sample_earthwork.h"
#include "samplegen/sample_fittings.h"
#include "samplegen/sample_foundations.h"
#include "samplegen/sample_openings.h"
#include "samplegen/sample_outer_works.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_post_cast.h"
#include "samplegen/sample_quantities.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_strips.h"
#include "samplegen/sample_structures.h"
#include "samplegen/sample_type_ids.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

class OuterWorksMeasure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }
  void SetUp() override { ::ZEBCreateEngine(&FEngine); }
  void TearDown() override {
    FSide.reset();
    fs::remove(FFile);
  }
  // Writes and opens the plan; its drawn elements by name.
  std::map<std::string, TMXTElementDrawObj*> Open(const samplegen::TSamplePlan& plan) {
    FFile = fs::temp_directory_path() / ("zeb_outer_works_" + std::to_string(getpid()) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = std::make_unique<samplegen::TSampleSide>(
        *FEngine, FFile.string(), (BinDir() / "data" / "SysInfo.ZEB").string(), false);
    std::map<std::string, TMXTElementDrawObj*> found;
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current(); edo && !edo->IsDeleted())
        found[NameOf(*edo)] = edo;
    return found;
  }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::unique_ptr<samplegen::TSampleSide> FSide;
  fs::path FFile;
};

// The stored quantity of a code among an element's quantities (its shape's first); for an
// element that stores none of that code, what its units store of it together (a comparison
// adds those to their parent's).
double Stored(const samplegen::TSampleElement& e, const samplegen::TSamplePlan& plan,
              const std::string& code) {
  const auto main = samplegen::QuantityOf(e);
  if (main.Code == code) return main.Value;
  for (const auto& q : samplegen::PropertyQuantitiesOf(e, plan, main))
    if (q.Code == code) return q.Value;
  double units = 0;
  bool found = false;
  for (const auto& unit : plan.Elements)
    if (unit.Unit && unit.ParentKey == e.Key)
      for (const auto& q : samplegen::PropertyQuantitiesOf(unit, plan, samplegen::QuantityOf(unit)))
        if (q.Code == code) {
          units += q.Value;
          found = true;
        }
  return found ? units : -1;
}

// Both sides of the default sample: every outer work whose stored quantity is its plain area
// (m², the class's outline) or volume (m³, the class's takeoff body) agrees within 1e-6, the
// rounding of the stored figures' millimetre coordinates aside.
TEST_F(OuterWorksMeasure, ClassesGiveTheGeneratorsStoredAreasAndVolumes) {
  const struct {
    int Type;
    const char* Code;  // "MJ": outline area; "TJ": body volume
    // A band standing on a line: its "MJ" is its body's volume over this field's thickness
    // (a wall finish's body is drawn at least 50 thick).
    const char* Across = nullptr;
  } measures[] = {
      {samplegen::kFloorArea, "MJ"},
      {samplegen::kSiteLeveling, "MJ"},
      {samplegen::kApron, "MJ"},
      {samplegen::kFootStep, "MJ"},
      {samplegen::kFootStep, "TJ"},
      {samplegen::kEave, "TJ"},
      {samplegen::kCanopy, "TJ"},
      {samplegen::kRoof, "MJ"},
      {samplegen::kInsulatingLayer, "TJ"},
      {samplegen::kPile, "TJ"},
      // Lintels, the insulating wall and each of its layers.
      {samplegen::kLintel, "TJ"},
      {samplegen::kInsulatingWall, "TJ"},  // its layers' volume
      {samplegen::kInsulatingWallLayer, "TJ"},
      // The fittings.
      {samplegen::kHungCeiling, "MJ"},
      {samplegen::kBalcony, "MJ"},
      {samplegen::kColumnFinish, "TJ"},
      {samplegen::kDado, "MJ", "Thickness"},
      {samplegen::kCoping, "TJ"},
      // The foundations and earthwork below the ground storey: a cap by its layer's body (the
      // cap itself has none), an excavation by its body without working faces or slopes (the
      // sample's rules switch neither on), a backfill by its outline and each of its layers by
      // its slice of the backfill's body.
      {samplegen::kFDBeam, "TJ"},
      {samplegen::kRaft, "MJ"},
      {samplegen::kRaft, "TJ"},
      {samplegen::kPileCapUnit, "TJ"},
      {samplegen::kBedding, "MJ"},
      {samplegen::kBedding, "TJ"},
      {samplegen::kMassExcavation, "TJ"},
      {samplegen::kTrenchEarth, "TJ"},
      {samplegen::kPitEarth, "TJ"},
      {samplegen::kMassBackfill, "MJ"},
      {samplegen::kIsolatedFDUnit, "TJ"},
      {samplegen::kRoomBackfill, "MJ"},
      {samplegen::kRoomBackfill, "TJ"},
      {samplegen::kMassBackfillLayer, "TJ"},
      {samplegen::kTrenchBackfillLayer, "TJ"},
      {samplegen::kPitBackfillLayer, "TJ"},
      // Each layer of a strip or trench by its section swept along its parent's axis.
      {samplegen::kStripFDUnit, "TJ"},
      {samplegen::kTrenchUnit, "TJ"},
      // The column parts: a pier and a tie column (its teeth too) by their bodies, a cap and a
      // base by their frustums.
      {samplegen::kPier, "TJ"},
      {samplegen::kTieColumn, "TJ"},
      {samplegen::kColumnCap, "TJ"},
      {samplegen::kColumnBase, "TJ"},
      // The post-cast strip by the slab and beams inside its band; the courtyard by its outline.
      {samplegen::kPostCastStrip, "TJ"},
      {samplegen::kCourtyard, "MJ"},
      // Every column by its own body: a ground-storey one from the bottom of the bedding under
      // its pile cap (the lowest foundation holding it, side B's thicker one lower) up.
      {samplegen::kColumn, "TJ"},
      // The custom elements: a point's section over its height, a line's along its axis, a
      // face's outline and its thickness under it.
      {samplegen::kCustomPoint, "TJ"},
      {samplegen::kCustomLine, "TJ"},
      {samplegen::kCustomFace, "MJ"},
      {samplegen::kCustomFace, "TJ"},
  };
  const auto common = samplegen::BuildCommonPlan({});
  std::map<int, int> measured;
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    auto drawn = Open(plan);
    for (const auto& e : plan.Elements)
      for (const auto& m : measures) {
        if (e.TypeID != m.Type) continue;
        SCOPED_TRACE(e.Name + " " + m.Code);
        ASSERT_EQ(drawn.count(e.Name), 1u);
        TMXTElementDrawObj& edo = *drawn[e.Name];
        const double stored = Stored(e, plan, m.Code);
        ASSERT_GT(stored, 0);
        double own = -1;
        if (m.Across) {
          own = Volume(edo, true) / std::max(50.0, std::stod(e.Geo.at(m.Across))) / 1e6;
        } else if (std::string(m.Code) == "MJ") {
          auto outline = edo.GetOutline2d();
          ASSERT_TRUE(outline);
          // A sloped top measures along its slope.
          const auto* face = dynamic_cast<TMXTFaceShape*>(edo.GetShape());
          own = outline->Area() * (face ? face->GetFaceElevInfo().GetSlopeFactor() : 1) / 1e6;
        } else if (m.Type == samplegen::kTieColumn || m.Type == samplegen::kColumn) {
          own = OwnVolume(edo) / 1e9;
        } else {
          own = Volume(edo, true) / 1e9;
        }
        EXPECT_NEAR(own, stored, 1e-6);
        ++measured[m.Type];
      }
  }
  // Each type on both sides, but the post-cast strip that side B leaves out.
  for (const auto& m : measures)
    EXPECT_GT(measured[m.Type], m.Type == samplegen::kPostCastStrip ? 0 : 1) << m.Type;
}

// Both sides' sloped roof slab: its takeoff body (square to its top, its thickness deep) holds
// the stored volume, its top meets the storey's top at the walls and lies the rise below it at
// the eave, and its covering lies on the same plane.
TEST_F(OuterWorksMeasure, SlopedRoofHoldsItsStoredVolumeUnderItsPlannedTop) {
  const auto common = samplegen::BuildCommonPlan({});
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    auto drawn = Open(plan);
    const samplegen::TSampleElement* slab = nullptr;
    for (const auto& e : plan.Elements)
      if (e.TypeID == samplegen::kSlab && e.Slope > 0 && e.Name == "B-坡屋面") slab = &e;
    ASSERT_NE(slab, nullptr);
    ASSERT_EQ(drawn.count(slab->Name), 1u);
    ASSERT_EQ(drawn.count("屋面-坡"), 1u);
    TMXTElementDrawObj& edo = *drawn[slab->Name];
    EXPECT_NEAR(Volume(edo, true) / 1e9, Stored(*slab, plan, "TJ"), 1e-6);
    // 1.5 m from the eave to the walls' faces, rising 0.5 (B: 0.6) over it.
    const double storeyTop = (plan.Floors.front().Elevation + plan.Floors.front().Height) * 1000;
    const double eave = storeyTop - 750, ridge = eave + 1500 * slab->Slope;
    for (TMXTElementDrawObj* drawnTop : {&edo, drawn["屋面-坡"]}) {
      const auto* face = dynamic_cast<TMXTFaceShape*>(drawnTop->GetShape());
      ASSERT_NE(face, nullptr);
      const auto& top = face->GetFaceElevInfo();
      const auto& p = slab->Points;
      EXPECT_NEAR(top.GetElevAt({p[0].X, p[0].Y}), eave, 1e-6);
      EXPECT_NEAR(top.GetElevAt({p[3].X, p[3].Y}), ridge, 1e-6);
    }
    EXPECT_NEAR(ridge, plan.SideB ? storeyTop + 150 : storeyTop, 1e-6);
  }
}

// Both sides' ribbons: the opening a ribbon leaves in its wall (its body along its own axis, as
// thick as it is) is the generator's stored opening area, and its box, as the side opens, is
// taken with its wall (the ribbon's width and the wall's across the wall's axis), as it is when
// the box is taken again later (after the side's base point moves and back).
TEST_F(OuterWorksMeasure, RibbonsOpenTheStoredAreaAndBoxWithTheirWallFromTheStart) {
  const auto common = samplegen::BuildCommonPlan({});
  std::map<int, int> measured;
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    auto drawn = Open(plan);
    for (const auto& e : plan.Elements) {
      // A swing window's panes and opening are its parts (measured with it).
      if ((e.TypeID != samplegen::kRibbonWin && e.TypeID != samplegen::kRibbonHole) ||
          e.CompositeKey)
        continue;
      SCOPED_TRACE(e.Name);
      ASSERT_EQ(drawn.count(e.Name), 1u);
      auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(drawn[e.Name]);
      ASSERT_NE(ribbon, nullptr);
      auto body = ribbon->BuildOpeningBody(false);
      ASSERT_TRUE(body);
      const double stored = Stored(e, plan, "DKMJ");
      ASSERT_GT(stored, 0);
      EXPECT_NEAR(body->GetVolume() / ribbon->GetThickness() / 1e6, stored, 1e-6);

      // The walls run along x or y: the box's extent across the ribbon's axis.
      const bool alongX = std::fabs(e.Points[1].Y - e.Points[0].Y) < 1;
      const TMXTBox3d loaded = ribbon->GetBox();
      ASSERT_NE(ribbon->GetParentEDO(), nullptr);
      double wallWidth = 0;
      for (const auto& wall : plan.Elements)
        if (wall.Key == e.ParentKey) wallWidth = std::stod(wall.Geo.at("Width"));
      ASSERT_GT(wallWidth, 0);
      EXPECT_NEAR(alongX ? loaded.MaxY - loaded.MinY : loaded.MaxX - loaded.MinX,
                  ribbon->GetWidth() + wallWidth, 1e-6);
      ribbon->SetBoxDirty(true);
      const TMXTBox3d again = ribbon->GetBox();
      EXPECT_EQ(std::vector<double>(
                    {loaded.MinX, loaded.MinY, loaded.MinZ, loaded.MaxX, loaded.MaxY, loaded.MaxZ}),
                std::vector<double>(
                    {again.MinX, again.MinY, again.MinZ, again.MaxX, again.MaxY, again.MaxZ}));
      // The box tree holds the box the ribbon answers.
      TMXTBox3d indexed;
      ASSERT_TRUE(FSide->Container().GetBoxTreeService()->Find(ribbon->GetEDOID(), indexed));
      EXPECT_TRUE(indexed == loaded);
      ++measured[e.TypeID];
    }
  }
  EXPECT_EQ(measured[samplegen::kRibbonWin], 2);
  EXPECT_EQ(measured[samplegen::kRibbonHole], 2);
}

}  // namespace
}  // namespace mxt::test
