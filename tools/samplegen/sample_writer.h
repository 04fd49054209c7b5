#pragma once

// Writes a sample plan as the takeoff model ProjData.ZEB: database "Business" with the
// project information tables, floors with their region, the element type dictionary,
// Element and ElementDrawObj rows with their shapes, and the <Code>_GEO / <Code>_MXT rows.

#include <cstdint>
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

// One more element written into a model the writer built (its Element, _GEO and _MXT rows
// and its drawn object, with id as both ElementID and EDOID), for samples that add to a side
// after it was written.
void AppendElement(zeb::IZEBEngine& engine, zeb::IZEBModel& model, const TSampleElement& element,
                   std::int32_t id);

}  // namespace samplegen
