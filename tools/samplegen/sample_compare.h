#pragma once

// The comparison project of the samples: a ".KVT" beside A.MXT9 and B.MXT9, made from the
// comparison template, naming both takeoff files, with both base points, an empty floor
// matching, property compare conditions for the element types the sides hold, and an empty
// comparison quantity store.

#include <string>

#include "geom/vector2d.h"

namespace zeb {
class IZEBEngine;
class IZEBModel;
}  // namespace zeb

namespace samplegen {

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
