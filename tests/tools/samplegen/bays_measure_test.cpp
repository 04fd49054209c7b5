// The sample's swing windows, alcoves and roof light, measured twice: by the generator's plain
// formulas (what it stores in the quantity files) and by each element class's own outline or
// takeoff body. The swing windows load as parametric swing windows whose parts are found by
// their kind and stand where the window's own shape functions put them.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "geom/polygon.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/element_model_startup.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/param_startup.h"
#include "model/param/param_swing_win.h"
#include "model/param/param_swing_win_funcs.h"
#include "samplegen/sample_bays.h"
#include "samplegen/sample_openings.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_quantities.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_type_ids.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_measure_fixture.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

class BaysMeasure : public TSampleMeasureTest {};

// Both sides of the default sample: each swing window's slabs (m³, their takeoff bodies, which
// also sum to the window's own concrete), a pane's and the opening's area (its length times
// the height its class gives it), the walls that hold a bay's opening or an alcove (their
// bodies lose them as the stored volume does) and the roof light's plan (m², its outline).
TEST_F(BaysMeasure, ClassesGiveTheGeneratorsStoredFigures) {
  const samplegen::TSamplePlan common = samplegen::BuildCommonPlan({});
  std::map<std::string, int> measured;
  for (const auto& plan : {common, samplegen::ApplySideBDifferences(common)}) {
    SCOPED_TRACE(plan.SideB ? "B" : "A");
    const auto drawn = Open(plan);
    std::map<std::pair<int, std::string>, int> seen;
    std::map<int, double> slabsOf;  // a window's key: its slabs' measured volume
    std::set<int> hosts;            // the walls a bay or an alcove cuts
    for (const auto& wall : plan.Elements)
      if (wall.TypeID == samplegen::kWall && !samplegen::BayCutsIn(plan, wall.Key).empty())
        hosts.insert(wall.Key);
    for (const auto& e : plan.Elements) {
      const int n = seen[{e.FloorID, e.Name}]++;
      SCOPED_TRACE(e.Name + " on floor " + std::to_string(e.FloorID));
      const bool part =
          e.ParamSubID >= 0 && e.CompositeKey &&
          plan.Elements.end() != std::find_if(plan.Elements.begin(), plan.Elements.end(),
                                              [&](const samplegen::TSampleElement& o) {
                                                return o.Key == e.CompositeKey &&
                                                       o.TypeID == samplegen::kSwingWin;
                                              });
      const bool host = hosts.count(e.Key) > 0;
      if (!part && !host && e.TypeID != samplegen::kRoofLight) continue;
      TMXTElementDrawObj* edo = DrawingOf(drawn, e, n);
      ASSERT_NE(edo, nullptr);
      ASSERT_EQ(edo->GetElementTypeID(), e.TypeID);
      if (e.TypeID == samplegen::kSlab) {
        const double volume = Volume(*edo, true) / 1e9;
        EXPECT_NEAR(volume, Stored(e, plan, "TJ"), 1e-6);
        slabsOf[e.CompositeKey] += volume;
        ++measured["slab"];
      } else if (part) {
        // A pane or the opening: its length times its height between its elevations.
        const TMXTBox3d box = edo->GetBox();
        const double height = (box.MaxZ - box.MinZ) / 1000;
        EXPECT_NEAR(Stored(e, plan, "CD") * height, Stored(e, plan, "DKMJ"), 1e-6);
        ++measured[e.TypeID == samplegen::kRibbonWin ? "pane" : "opening"];
      } else if (host) {
        const double stored = Stored(e, plan, "TJ");
        EXPECT_NEAR(Volume(*edo, false) / 1e9, stored, 1e-6);
        ++measured["wall"];
      } else {
        auto outline = edo->GetOutline2d();
        ASSERT_TRUE(outline);
        EXPECT_NEAR(outline->Area() / 1e6, Stored(e, plan, "MJ"), 1e-6);
        ++measured["light"];
      }
    }
    for (const auto& e : plan.Elements) {
      if (e.TypeID != samplegen::kSwingWin) continue;
      EXPECT_NEAR(slabsOf[e.Key], Stored(e, plan, "TJ"), 1e-6) << e.Name;
    }
  }
  for (const char* kind : {"slab", "pane", "opening", "wall", "light"})
    EXPECT_GE(measured[kind], 2) << kind;
}

// Each swing window loads as a parametric swing window over its stored parts: its kinds find
// them, and the outlines, lines and elevations its own shape functions give are what the
// generator stored, so a window rebuilt in a side would put its parts back where they are.
TEST_F(BaysMeasure, SwingWindowsFindTheirPartsWhereTheirShapeFunctionsPutThem) {
  const samplegen::TSamplePlan plan = samplegen::BuildCommonPlan({});
  const auto drawn = Open(plan);
  int windows = 0;
  for (TMXTElementDrawObj* edo : drawn) {
    auto* window = dynamic_cast<TMXTParamSwingWinEDO*>(edo);
    if (!window) continue;
    ++windows;
    const auto info = window->GetParamPolyInfo();
    ASSERT_EQ(info->GetType(), 179);
    const auto* func = dynamic_cast<const TSwingWinParamEDOFunc*>(
        MXTParamElementDrawObj::FindParamEDOFunc(info->GetType()));
    ASSERT_NE(func, nullptr);
    auto* point = dynamic_cast<TMXTPointShape*>(window->GetShape());
    ASSERT_NE(point, nullptr);
    const geom::THVNVector2d at = point->GetInsertPoint2d();
    const double angle = point->GetAngle();
    // The window's bottom: its storey's bottom raised by its height above the floor.
    const double e = window->GetBaseElev();
    const double floorTop = e + info->GetFloat("H1");
    const double paneTop = floorTop + info->GetFloat("ZG") + info->GetFloat("CG");
    const struct {
      int Kind;
      std::size_t Count;
      const char* Elevation;
      double Value;
    } kinds[] = {{0, 1, "TopElev", paneTop + info->GetFloat("H2")},
                 {1, 1, "TopElev", floorTop},
                 {2, 3, "StartPtTopElev", paneTop},
                 {3, 1, "StartPtBottomElev", floorTop}};
    for (const auto& kind : kinds) {
      SCOPED_TRACE("kind " + std::to_string(kind.Kind));
      const auto parts = window->GetSubEDOsByParamSubID(kind.Kind);
      ASSERT_EQ(parts.size(), kind.Count);
      const auto lines = func->Lines(kind.Kind, *info);
      const geom::THVNPolygon2d outline = func->Outline(kind.Kind, *info);
      for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_NEAR(parts[i]->GetPropValues()->GetFloat(kind.Elevation), kind.Value, 1e-6);
        std::vector<geom::THVNVector2d> stored, expected;
        if (auto* face = dynamic_cast<TMXTFaceShape*>(parts[i]->GetShape())) {
          const auto& polygon = face->Outline().GetItems(0);
          for (int k = 0; k < polygon.Count(); ++k) stored.push_back(polygon.Point(k));
          for (int k = 0; k < outline.Count(); ++k) expected.push_back(outline.Point(k));
        } else if (auto* line = dynamic_cast<TMXTLineShape*>(parts[i]->GetShape())) {
          stored = {line->GetLine()->StartPt(), line->GetLine()->EndPt()};
          ASSERT_LT(i, lines.size());
          expected = {lines[i]->StartPt(), lines[i]->EndPt()};
        }
        ASSERT_EQ(stored.size(), expected.size());
        // Its frame turned by its angle about its insertion point.
        for (std::size_t k = 0; k < stored.size(); ++k) {
          const double x = expected[k].X, y = expected[k].Y;
          EXPECT_NEAR(stored[k].X, at.X + x * std::cos(angle) - y * std::sin(angle), 1e-6) << k;
          EXPECT_NEAR(stored[k].Y, at.Y + x * std::sin(angle) + y * std::cos(angle), 1e-6) << k;
        }
      }
    }
  }
  EXPECT_EQ(windows, 1);  // on the ground storey: the upper one has no free facade wall
}

}  // namespace
}  // namespace mxt::test
