#pragma once

// Writes a sample plan as the takeoff model ProjData.ZEB: database "Business" with the
// project information tables, floors with their region, the element type dictionary,
// Element and ElementDrawObj rows with their shapes, and the <Code>_GEO / <Code>_MXT rows.

#include <memory>
#include <string>

#include "sample_plan.h"

namespace zeb {
class IZEBEngine;
class IZEBModel;
}  // namespace zeb

namespace samplegen {

// templateFile: the takeoff template holding the reference-elevation dictionaries.
std::shared_ptr<zeb::IZEBModel> BuildTakeoffModel(zeb::IZEBEngine& engine,
                                                  const std::string& templateFile,
                                                  const TSamplePlan& plan);
// Writes beside the target and renames, so a failed write leaves no half file.
void SaveModel(zeb::IZEBEngine& engine, zeb::IZEBModel& model, const std::string& fileName);

}  // namespace samplegen
