#pragma once

// The comparison project of the samples: a ".KVT" beside A.MXT9 and B.MXT9, made from the
// comparison template, naming both takeoff files, with both base points, an empty floor
// matching, property compare conditions for the element types the sides hold, and an empty
// comparison quantity store.

#include <string>

#include "geom/vector2d.h"
#include "sample_plan.h"

namespace zeb {
class IZEBEngine;
class IZEBModel;
}  // namespace zeb

namespace samplegen {

// Side B is drawn moved by this offset (mm); the comparison's base points record it, so moving
// side A by base point B minus base point A lays the sides on each other. The region stays.
inline constexpr TPoint kSideBShift{1200, 800};
void ShiftPlan(TSamplePlan& plan, const TPoint& shift);

struct TComparisonFiles {
  std::string PathA, PathB;  // the takeoff files
  geom::THVNVector2d OriginA, OriginB;
};

// Writes kvtFile from templateFile; sideModel gives the element types for the conditions.
// staging is a folder of the caller's that receives the members before packing.
void WriteComparisonProject(zeb::IZEBEngine& engine, const std::string& templateFile,
                            const zeb::IZEBModel& sideModel, const TComparisonFiles& files,
                            const std::string& staging, const std::string& kvtFile);

}  // namespace samplegen
