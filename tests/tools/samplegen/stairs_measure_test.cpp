// The sample's parametric stairs and the vault over the top one, measured twice: by the
// generator's plain formulas (what it stores in the quantity files) and by each element
// class's own outline or takeoff body. The stairs load as parametric stairs whose parts are
// found by their kind and stand where the stair's own layout puts them.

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
#include "model/elements/element_model_startup.h"
#include "model/elements/slab_elements.h"
#include "model/elements/stair_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/param_stair.h"
#include "model/param/param_startup.h"
#include "samplegen/sample_inlays.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_quantities.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_stairs.h"
#include "samplegen/sample_type_ids.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_measure_fixture.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

class StairsMeasure : public TSampleMeasureTest {};

// Both sides of the default sample: every flight's plan area (m², its outline), every
// landing's and stair beam's volume and the vault's (m³, the takeoff body) agree with the
// stored figures. The vault's body is faceted: it holds a little less than the true ring.
TEST_F(StairsMeasure, ClassesGiveTheGeneratorsStoredAreasAndVolumes) {
  const samplegen::TSamplePlan common = samplegen::BuildCommonPlan({});
  std::map<std::string, int> measured;
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    const auto drawn = Open(plan);
    std::map<std::pair<int, std::string>, int> seen;
    for (const auto& e : plan.Elements) {
      const int n = seen[{e.FloorID, e.Name}]++;
      const bool part = e.ParamSubID >= 0;
      if (!part && e.ArchRise == 0) continue;
      SCOPED_TRACE(e.Name + " on floor " + std::to_string(e.FloorID));
      TMXTElementDrawObj* edo = DrawingOf(drawn, e, n);
      ASSERT_NE(edo, nullptr);
      ASSERT_EQ(edo->GetElementTypeID(), e.TypeID);
      std::string kind;
      if (e.TypeID == samplegen::kFlight) {
        auto outline = edo->GetOutline2d();
        ASSERT_TRUE(outline);
        EXPECT_NEAR(outline->Area() / 1e6, Stored(e, plan, "MJ"), 1e-6);
        kind = "flight";
      } else if (e.TypeID == samplegen::kSlab && part) {
        EXPECT_NEAR(Volume(*edo, true) / 1e9, Stored(e, plan, "TJ"), 1e-6);
        kind = "landing";
      } else if (e.TypeID == samplegen::kBeam) {
        EXPECT_NEAR(Volume(*edo, true) / 1e9, Stored(e, plan, "TJ"), 1e-6);
        kind = "beam";
      } else if (e.TypeID == samplegen::kSlab) {
        const double stored = Stored(e, plan, "TJ");
        EXPECT_NEAR(Volume(*edo, true) / 1e9, stored, stored * 0.01);
        kind = "vault";
      } else {
        continue;
      }
      ++measured[kind];
    }
  }
  for (const char* kind : {"flight", "landing", "beam", "vault"})
    EXPECT_GT(measured[kind], 1) << kind;
}

// Each stair loads as a parametric stair over its stored parts: its kinds find them, and the
// layout and elevations its own class gives them are what the generator stored, so that a
// stair rebuilt in a side would put them back where they are.
TEST_F(StairsMeasure, StairsFindTheirPartsWhereTheirLayoutPutsThem) {
  const samplegen::TSamplePlan plan = samplegen::BuildCommonPlan({});
  const auto drawn = Open(plan);
  int stairs = 0;
  for (TMXTElementDrawObj* edo : drawn) {
    auto* stair = dynamic_cast<TMXTParamStairEDO*>(edo);
    if (!stair) continue;
    SCOPED_TRACE("floor " + std::to_string(stair->GetFloorID()));
    ++stairs;
    const auto info = stair->GetParamPolyInfo();
    ASSERT_EQ(info->GetType(), 257);
    for (std::int32_t kind : MXTParamStair::KindsOf(257))
      EXPECT_EQ(stair->GetSubEDOsByParamSubID(kind).size(), 1u) << kind;

    const double bottom = stair->GetBottomElev();
    const auto elevations = MXTParamStair::BuildElevations(257, *info, bottom);
    const auto layout = MXTParamStair::BuildLayout(257, *info);
    ASSERT_EQ(elevations.size(), layout.size());
    // The stair's box holds its parts'.
    const TMXTBox3d box = stair->GetBox();
    std::map<std::int32_t, std::size_t> taken;
    auto* point = dynamic_cast<TMXTPointShape*>(stair->GetShape());
    ASSERT_NE(point, nullptr);
    const geom::THVNVector2d at = point->GetInsertPoint2d();
    for (std::size_t i = 0; i < layout.size(); ++i) {
      const std::int32_t kind = layout[i].Kind;
      SCOPED_TRACE("kind " + std::to_string(kind));
      TMXTElementDrawObj* part = stair->GetSubEDOsByParamSubID(kind).at(taken[kind]++);
      const std::string elevation = kind <= 2   ? "BottomElev"
                                    : kind <= 4 ? "TopElev"
                                                : "StartPtTopElev";
      EXPECT_NEAR(part->GetPropValues()->GetFloat(elevation), elevations[i], 1e-6);
      const TMXTBox3d own = part->GetBox();
      EXPECT_TRUE(box.MinX <= own.MinX && box.MinY <= own.MinY && box.MinZ <= own.MinZ &&
                  box.MaxX >= own.MaxX && box.MaxY >= own.MaxY && box.MaxZ >= own.MaxZ)
          << box.MinX << " " << box.MinY << " " << box.MinZ << " / " << own.MinX << " " << own.MinY
          << " " << own.MinZ;
      // The stair stands unturned and unmirrored: its frame is moved to its insertion point.
      std::vector<geom::THVNVector2d> points;
      if (auto* face = dynamic_cast<TMXTFaceShape*>(part->GetShape())) {
        const auto& polygon = face->Outline().GetItems(0);
        for (int k = 0; k < polygon.Count(); ++k) points.push_back(polygon.Point(k));
      } else if (auto* line = dynamic_cast<TMXTLineShape*>(part->GetShape())) {
        points = {line->GetLine()->StartPt(), line->GetLine()->EndPt()};
      }
      ASSERT_EQ(points.size(), layout[i].Points.size());
      for (std::size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(points[k].X, layout[i].Points[k].X + at.X, 1e-6) << k;
        EXPECT_NEAR(points[k].Y, layout[i].Points[k].Y + at.Y, 1e-6) << k;
      }
    }
  }
  EXPECT_EQ(stairs, static_cast<int>(plan.Floors.size()));
}

// Both sides: the tie and link beams' and the cover slab's volumes (m³, their takeoff bodies)
// and the shaft's area (m², its outline). An embedded beam is a plain model element: it has no
// body of its own to measure.
TEST_F(StairsMeasure, InlaidMembersAndTheShaftGiveTheGeneratorsStoredFigures) {
  const samplegen::TSamplePlan common = samplegen::BuildCommonPlan({});
  std::map<int, int> measured;
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    const auto drawn = Open(plan);
    for (const auto& e : plan.Elements) {
      if (e.TypeID != samplegen::kLinkBeam && e.TypeID != samplegen::kTieBeam &&
          e.TypeID != samplegen::kPrecastSlab && e.TypeID != samplegen::kSlabHole)
        continue;
      // The hole a dormer cuts in its roof is measured with the dormer.
      if (e.ParamSubID >= 0) continue;
      SCOPED_TRACE(e.Name);
      TMXTElementDrawObj* edo = DrawingOf(drawn, e, 0);
      ASSERT_NE(edo, nullptr);
      if (e.TypeID == samplegen::kSlabHole) {
        auto outline = edo->GetOutline2d();
        ASSERT_TRUE(outline);
        EXPECT_NEAR(outline->Area() / 1e6, Stored(e, plan, "MJ"), 1e-6);
      } else {
        EXPECT_NEAR(Volume(*edo, true) / 1e9, Stored(e, plan, "TJ"), 1e-6);
      }
      ++measured[e.TypeID];
    }
  }
  for (int type :
       {samplegen::kLinkBeam, samplegen::kTieBeam, samplegen::kPrecastSlab, samplegen::kSlabHole})
    EXPECT_EQ(measured[type], 2) << type;
}

}  // namespace
}  // namespace mxt::test
