// The sample's stair wells, its curved bay (a slab and a roof with an arc edge) and its
// spiral stair, measured twice: by the generator's plain formulas (what it stores in the
// quantity files) and by each element class's own outline or takeoff body.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "geom/polygon.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/element_bases.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "samplegen/sample_curved.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_quantities.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_type_ids.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

class CurvedMeasure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MXTElementModelStartup::Initialize();
    FParams = std::make_unique<MXTParamModelStartup::TScope>();
  }
  static void TearDownTestSuite() { FParams.reset(); }
  void SetUp() override { ::ZEBCreateEngine(&FEngine); }
  void TearDown() override {
    FSide.reset();
    fs::remove(FFile);
  }
  // Writes and opens the plan; its drawn elements by name and floor.
  std::map<std::pair<int, std::string>, TMXTElementDrawObj*> Open(
      const samplegen::TSamplePlan& plan) {
    FSide.reset();
    FFile = fs::temp_directory_path() / ("zeb_curved_measure_" + std::to_string(getpid()) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = std::make_unique<samplegen::TSampleSide>(
        *FEngine, FFile.string(), (BinDir() / "data" / "SysInfo.ZEB").string(), false);
    std::map<std::pair<int, std::string>, TMXTElementDrawObj*> drawn;
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current(); edo && !edo->IsDeleted())
        drawn[{edo->GetFloorID(), NameOf(*edo)}] = edo;
    return drawn;
  }

  static std::unique_ptr<MXTParamModelStartup::TScope> FParams;
  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::unique_ptr<samplegen::TSampleSide> FSide;
  fs::path FFile;
};

std::unique_ptr<MXTParamModelStartup::TScope> CurvedMeasure::FParams;

double CurvedStored(const samplegen::TSampleElement& e, const samplegen::TSamplePlan& plan,
                    const std::string& code) {
  const auto main = samplegen::QuantityOf(e);
  if (main.Code == code) return main.Value;
  for (const auto& q : samplegen::PropertyQuantitiesOf(e, plan, main))
    if (q.Code == code) return q.Value;
  return -1;
}

// Both sides of the default sample: every plan area (m², the class's outline, its arcs
// exact) and every volume (m³, the takeoff body, its arcs faceted: a little less than the
// true figure) agrees with the stored one; a spiral turns about the centre it was drawn at.
TEST_F(CurvedMeasure, ClassesGiveTheGeneratorsStoredAreasAndVolumes) {
  const samplegen::TSamplePlan common = samplegen::BuildCommonPlan({});
  std::map<int, int> measured;
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    const auto drawn = Open(plan);
    for (const auto& e : plan.Elements) {
      const bool curved = !e.Arcs.empty() || e.TypeID == samplegen::kSpiralSlab ||
                          e.TypeID == samplegen::kSpiralFlight;
      if (e.TypeID != samplegen::kStairWell && !curved) continue;
      SCOPED_TRACE(e.Name);
      const auto found = drawn.find({e.FloorID, e.Name});
      ASSERT_NE(found, drawn.end());
      TMXTElementDrawObj& edo = *found->second;
      ASSERT_EQ(edo.GetElementTypeID(), e.TypeID);
      auto outline = edo.GetOutline2d();
      ASSERT_TRUE(outline);
      EXPECT_NEAR(std::fabs(outline->Area()) / 1e6, CurvedStored(e, plan, "MJ"), 1e-6);
      if (const double stored = CurvedStored(e, plan, "TJ"); stored > 0) {
        const double volume = Volume(edo, true) / 1e9;
        EXPECT_NEAR(volume, stored, stored * 0.01);
        EXPECT_LE(volume, stored + 1e-6);
      }
      if (auto* spiral = dynamic_cast<TMXTSpiralBaseEdo*>(&edo)) {
        // The band turns about its insertion point.
        const auto centre = spiral->GetCentre();
        EXPECT_NEAR(centre.X, e.Points[0].X, 1e-6);
        EXPECT_NEAR(centre.Y, e.Points[0].Y, 1e-6);
      }
      ++measured[e.TypeID];
    }
  }
  for (int type : {samplegen::kStairWell, samplegen::kSlab, 67, samplegen::kSpiralSlab,
                   samplegen::kSpiralFlight})
    EXPECT_EQ(measured[type], 2) << type;
}

}  // namespace
}  // namespace mxt::test
