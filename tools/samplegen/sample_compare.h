#pragma once

// The comparison project of the samples: a ".KVT" beside A.MXT9 and B.MXT9, made from the
// comparison template, naming both takeoff files, with the given base points, an empty
// floor matching, property compare conditions for the element types the sides hold, and an
// empty comparison quantity store.

#include <string>

#include "geom/vector2d.h"
#include "sample_plan.h"

namespace zeb {
class IZEBEngine;
class IZEBModel;
}  // namespace zeb

namespace samplegen {

// On request side B is drawn moved by this offset (mm), for trying base points; the region
// stays. The comparison project records no base points: the plain pair shares its origin.
inline constexpr TPoint kSideBShift{1200, 800};
void ShiftPlan(TSamplePlan& plan, const TPoint& shift);

struct TComparisonFiles {
  std::string PathA, PathB;  // the takeoff files
  // Base points as a saved comparison holds them; the generator's own pair leaves them at the
  // template's 0,0 (base points are the user's to set).
  geom::THVNVector2d OriginA, OriginB;
};

// Writes kvtFile from templateFile with no compare-condition rows of its own (the comparison
// fills them at its first open); sideModel is not read.
// staging is a folder of the caller's that receives the members before packing.
void WriteComparisonProject(zeb::IZEBEngine& engine, const std::string& templateFile,
                            const zeb::IZEBModel& sideModel, const TComparisonFiles& files,
                            const std::string& staging, const std::string& kvtFile);

}  // namespace samplegen
