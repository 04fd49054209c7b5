#pragma once

// The comparison project of the samples: a ".KVT" beside A.MXT9 and B.MXT9, made as a user
// makes one: the new-comparison dialog's steps (setup::TVPQNewProject::CreateComparison) with
// both takeoff files picked, then the base points set as the program sets them
// (vpq::TVPQProject::WriteOrigin). The property compare conditions and the floor matching are
// left to the comparison's first open; the comparison quantity store is empty.

#include <string>

#include "base/date_time.h"
#include "geom/vector2d.h"
#include "sample_plan.h"

namespace zeb {
class IZEBEngine;
class IZEBModel;
}  // namespace zeb

namespace samplegen {

// On request side B is drawn moved by this offset (mm), for trying base points; the region
// stays.
inline constexpr TPoint kSideBShift{1200, 800};
void ShiftPlan(TSamplePlan& plan, const TPoint& shift);

struct TComparisonFiles {
  std::string PathA, PathB;  // the takeoff files
  // The base points the user picks: where each side's axis grid starts.
  geom::THVNVector2d OriginA, OriginB;
};

// The day the dialog stamps on the samples' comparison: fixed, so that a seed gives the same
// bytes.
base::TDateTime SampleCreationDate();

// Writes kvtFile from templateFile through the dialog's steps; the dialog's checks raise
// (e.g. a takeoff file that is not there). sideModel is not read. staging is a folder of the
// caller's that receives the members before packing.
void WriteComparisonProject(zeb::IZEBEngine& engine, const std::string& templateFile,
                            const zeb::IZEBModel& sideModel, const TComparisonFiles& files,
                            const std::string& staging, const std::string& kvtFile);

}  // namespace samplegen
