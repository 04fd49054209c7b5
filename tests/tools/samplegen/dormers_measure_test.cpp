// The sample's dormer, measured twice: by the generator's plain formulas (what it stores in the
// quantity files) and by the element classes' own bodies and outlines. The dormer loads as a
// parametric dormer on its roof, and placing it on the roof again puts its parts back where
// they are stored.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "model/core/element_draw_obj.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/param_dormer.h"
#include "samplegen/sample_dormers.h"
#include "samplegen/sample_inlays.h"
#include "samplegen/sample_outer_works.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_type_ids.h"
#include "tools/samplegen/sample_measure_fixture.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

class DormersMeasure : public TSampleMeasureTest {};

TMXTParamDormerEdo* DormerIn(const std::vector<TMXTElementDrawObj*>& drawn) {
  TMXTParamDormerEdo* found = nullptr;
  for (TMXTElementDrawObj* edo : drawn)
    if (auto* dormer = dynamic_cast<TMXTParamDormerEdo*>(edo)) {
      EXPECT_EQ(found, nullptr) << "one dormer";
      found = dormer;
    }
  return found;
}

// Every point of a part's shape, in the model frame.
std::vector<geom::THVNVector2d> PointsOf(const TMXTElementDrawObj& edo) {
  std::vector<geom::THVNVector2d> points;
  if (auto* face = dynamic_cast<TMXTFaceShape*>(edo.GetShape())) {
    const auto& polygon = face->Outline().GetItems(0);
    for (int k = 0; k < polygon.Count(); ++k) points.push_back(polygon.Point(k));
  } else if (auto* line = dynamic_cast<TMXTLineShape*>(edo.GetShape())) {
    points = {line->GetLine()->StartPt(), line->GetLine()->EndPt()};
  } else if (auto* point = dynamic_cast<TMXTPointShape*>(edo.GetShape())) {
    points = {point->GetInsertPoint2d()};
  }
  return points;
}

// Both sides: the dormer stands on the west roof through its hole, its kinds find its parts,
// and the classes' bodies and outlines hold the generator's stored figures: the panes' (which
// sum to the dormer's own concrete) and the
// walls' volumes, plain and less the window (a side wall's body stands 4 mm tall at its end, where
// its bottom meets its top, as every wall of no height at an end does), the hole's plan and the
// roof's volume net of the hole.
TEST_F(DormersMeasure, ClassesGiveTheGeneratorsStoredFigures) {
  const samplegen::TSamplePlan common = samplegen::BuildCommonPlan({});
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    const auto drawn = Open(plan);
    TMXTParamDormerEdo* dormer = DormerIn(drawn);
    ASSERT_NE(dormer, nullptr);
    TMXTElementDrawObj* host = dormer->GetParentEDO();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(NameOf(*host), "B-坡屋面-西");
    EXPECT_NEAR(dormer->GetSlabAngle(), std::atan(0.75), 1e-12);
    for (const auto& [kind, count] : std::vector<std::pair<int, std::size_t>>{{0, 2},
                                                                              {1, 2},
                                                                              {2, 2},
                                                                              {3, 2},
                                                                              {4, 2},
                                                                              {5, 2},
                                                                              {6, 1},
                                                                              {7, 1},
                                                                              {8, 4},
                                                                              {9, 2},
                                                                              {10, 2}})
      EXPECT_EQ(dormer->GetSubEDOsByParamSubID(kind).size(), count) << "kind " << kind;
    // The gable wall's halves and its faces' halves: two drawings of one element row each, at
    // their own elevations (measured below).
    for (int kind : {1, 3, 4}) {
      const auto halves = dormer->GetSubEDOsByParamSubID(kind);
      ASSERT_EQ(halves.size(), 2u) << "kind " << kind;
      EXPECT_EQ(MXTElementDrawObj::GetElementID(*halves[0]),
                MXTElementDrawObj::GetElementID(*halves[1]))
          << "kind " << kind;
      EXPECT_NE(halves[0]->GetEDOID(), halves[1]->GetEDOID()) << "kind " << kind;
    }

    std::map<std::pair<int, std::string>, int> seen;
    std::map<std::string, int> measured;
    double panes = 0;
    for (const auto& e : plan.Elements) {
      const int n = seen[{e.FloorID, e.Name}]++;
      const bool part = samplegen::IsDormerPart(plan, e);
      if (!part && e.Name != "B-坡屋面-西" && e.Name != "屋面-坡-西") continue;
      SCOPED_TRACE(e.Name + " #" + std::to_string(n));
      TMXTElementDrawObj* edo = DrawingOf(drawn, e, n);
      ASSERT_NE(edo, nullptr);
      if (e.TypeID == samplegen::kSlab && part) {
        const double volume = Volume(*edo, true) / 1e9;
        EXPECT_NEAR(volume, Stored(e, plan, "TJ"), 1e-6);
        panes += volume;
        ++measured["pane"];
      } else if (e.TypeID == samplegen::kSlab) {
        // The roof's plain body less the hole's plan times the roof's vertical depth is the
        // stored volume; the body with its deductions takes the whole hole out (and a little
        // more: the columns the roof meets at the walls), not a strip of it.
        const double hole = samplegen::DormerHoleAreaOf(plan, e.Key) * 0.1 * 1.25;
        const double stored = Stored(e, plan, "TJ");
        EXPECT_NEAR(Volume(*edo, true) / 1e9 - hole, stored, 1e-6);
        const double deducted = Volume(*edo, false) / 1e9;
        EXPECT_LE(deducted, stored + 1e-6);
        EXPECT_GE(deducted, stored - 0.02);
        ++measured["roof"];
      } else if (e.TypeID == samplegen::kWall || e.TypeID == samplegen::kWallFaceFinish) {
        // The front wall's halves and their faces store their face less half the window each
        // (m²): their plain bodies hold it whole.
        double halfWindow = 0;
        for (const auto& w : plan.Elements)
          if ((e.ParamSubID == 1 || e.ParamSubID == 3 || e.ParamSubID == 4) &&
              w.TypeID == samplegen::kWindow && w.CompositeKey == e.CompositeKey)
            halfWindow = std::stod(w.Geo.at("OpeningWidth")) / 2000 *
                         std::stod(w.Geo.at("OpeningHeight")) / 1000;
        if (e.TypeID == samplegen::kWallFaceFinish) {
          // A face finish's body stands at least 50 thick.
          const double face =
              Volume(*edo, true) / std::max(50.0, std::stod(e.Geo.at("Thickness"))) / 1e6;
          EXPECT_NEAR(face - halfWindow, Stored(e, plan, "MJ"), 1e-6);
          ++measured["face"];
          continue;
        }
        const double window = halfWindow * 0.12;
        const double flatEnd = e.ParamSubID == 2 ? Stored(e, plan, "CD") * 0.002 * 0.12 : 0;
        EXPECT_NEAR(Volume(*edo, true) / 1e9 - flatEnd, Stored(e, plan, "TJ") + window, 1e-6);
        // Less the window: each half loses its half, the window's top corner on its slope.
        EXPECT_NEAR(Volume(*edo, false) / 1e9 - flatEnd, Stored(e, plan, "TJ"), 1e-6);
        ++measured["wall"];
      } else if (e.TypeID == samplegen::kCeiling || e.TypeID == samplegen::kRoof) {
        // A ceiling follows the underside of the pane it hangs under, the covering lies on the
        // roof: each its plan along its slope.
        auto outline = edo->GetOutline2d();
        ASSERT_TRUE(outline);
        const auto* face = dynamic_cast<TMXTFaceShape*>(edo->GetShape());
        ASSERT_NE(face, nullptr);
        EXPECT_NEAR(outline->Area() * face->GetFaceElevInfo().GetSlopeFactor() / 1e6,
                    Stored(e, plan, "MJ"), 1e-6);
        if (e.TypeID == samplegen::kCeiling) {
          ASSERT_NE(edo->GetParentEDO(), nullptr);
          EXPECT_EQ(NameOf(*edo->GetParentEDO()), "老虎窗_LHC-1_顶板");
        }
        ++measured[e.TypeID == samplegen::kRoof ? "covering" : "ceiling"];
      } else if (e.TypeID == samplegen::kSlabHole) {
        auto outline = edo->GetOutline2d();
        ASSERT_TRUE(outline);
        EXPECT_NEAR(outline->Area() / 1e6, Stored(e, plan, "MJ"), 1e-6);
        EXPECT_EQ(edo->GetParentEDO(), host);
        ++measured["hole"];
      }
    }
    // The dormer's own concrete is its top slab's.
    for (const auto& e : plan.Elements) {
      if (e.TypeID == samplegen::kDormer) {
        EXPECT_NEAR(Stored(e, plan, "TJ"), panes, 1e-6);
      }
    }
    EXPECT_EQ(measured, (std::map<std::string, int>{{"ceiling", 6},
                                                    {"covering", 1},
                                                    {"face", 8},
                                                    {"hole", 1},
                                                    {"pane", 2},
                                                    {"roof", 1},
                                                    {"wall", 4}}));
  }
}

// The dormer rebuilds its parts from its parameters as its side opens, and places them on its
// roof again: they stand where the generator stored them (its angle, its slope angle and its
// bottom kept), on both sides, so opening a side changes none of them.
TEST_F(DormersMeasure, OpenedItsPartsStandWhereTheyAreStored) {
  const samplegen::TSamplePlan common = samplegen::BuildCommonPlan({});
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    const auto drawn = Open(plan);
    TMXTParamDormerEdo* dormer = DormerIn(drawn);
    ASSERT_NE(dormer, nullptr);
    const samplegen::TSampleElement* stored = nullptr;
    for (const auto& e : plan.Elements)
      if (e.TypeID == samplegen::kDormer) stored = &e;
    ASSERT_NE(stored, nullptr);
    auto* point = dynamic_cast<TMXTPointShape*>(dormer->GetShape());
    ASSERT_NE(point, nullptr);
    EXPECT_NEAR(point->GetAngle(), stored->Angle, 1e-9);
    EXPECT_NEAR(dormer->GetBottomElev(), std::stod(stored->Geo.at("BottomElev")), 1e-6);
    std::map<std::pair<int, std::string>, int> seen;
    int parts = 0;
    for (const auto& e : plan.Elements) {
      const int n = seen[{e.FloorID, e.Name}]++;
      if (!samplegen::IsDormerPart(plan, e)) continue;
      SCOPED_TRACE(e.Name + " #" + std::to_string(n));
      TMXTElementDrawObj* edo = DrawingOf(drawn, e, n);
      ASSERT_NE(edo, nullptr);
      EXPECT_EQ(edo->GetCompositeParent(), dormer);
      const auto points = PointsOf(*edo);
      ASSERT_EQ(points.size(), e.Points.size());
      for (std::size_t k = 0; k < points.size(); ++k) {
        EXPECT_NEAR(points[k].X, e.Points[k].X, 1e-6) << k;
        EXPECT_NEAR(points[k].Y, e.Points[k].Y, 1e-6) << k;
      }
      // Walls and faces at their stored elevations: re-elevated from the dormer's bottom, not
      // from its lowest part's (the front faces reach half the wall's thickness below it).
      for (const char* field :
           {"StartPtBottomElev", "EndPtBottomElev", "StartPtTopElev", "EndPtTopElev"}) {
        if (!e.Geo.count(field)) continue;
        EXPECT_NEAR(edo->GetPropValues()->GetFloat(field), std::stod(e.Geo.at(field)) * 1000, 1e-6)
            << field;
      }
      ++parts;
    }
    EXPECT_EQ(parts, 22);
  }
}

}  // namespace
}  // namespace mxt::test
