/*
 * Keeps one axis service for each floor and names the axes near an element. A floor's service is
 * made when its first grid or auxiliary axis is added, and it starts with an update open.
 * EndUpdateAll must therefore run after the adding and before labels are asked for. FindAxisInts
 * and GetAxisText only look floors up.
 */
#include "compare/axis_ints_service.h"

#include <exception>

#include "model/core/element_draw_obj.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"

namespace vpq {

TVPQAxisIntsService::TVPQAxisIntsService(mxt::TMXT2008Project& project)
    : TVPQAxisIntsService([&project]() -> std::shared_ptr<mxt::IMXTAxisService> {
        // The model state is fetched each time a floor's service is made, not when this object is
        // constructed.
        return std::make_shared<mxt::TMXTAxisGridService>(
            project.GetProjectState()->GetModelState());
      }) {}

TVPQAxisIntsService::TVPQAxisIntsService(TServiceFactory factory) : FFactory(std::move(factory)) {}

mxt::IMXTAxisService& TVPQAxisIntsService::ServiceOf(std::int32_t floorId) {
  const std::string key = std::to_string(floorId);
  auto found = FFloors.find(key);
  if (found != FFloors.end()) return *found->second;
  auto service = FFactory();
  // A floor first met after BeginUpdateAll thus holds one open update, like the floors already
  // there. One made before that call holds two and needs two EndUpdateAll calls to compute.
  service->BeginUpdate();
  return *FFloors.emplace(key, std::move(service)).first->second;
}

void TVPQAxisIntsService::AddAxisGrid(std::int32_t floorId, mxt::IMXTAxisGridEDO* grid) {
  ServiceOf(floorId).AddGridEDO(grid);
}

void TVPQAxisIntsService::AddAuxAxis(std::int32_t floorId, mxt::IMXTAssitAxisEDO* axis) {
  ServiceOf(floorId).AddAuxAxisEDO(axis);
}

void TVPQAxisIntsService::BeginUpdateAll() {
  for (auto& [key, service] : FFloors) service->BeginUpdate();
}

void TVPQAxisIntsService::EndUpdateAll() {
  // A floor whose intersections cannot be computed (an auxiliary axis of the submitted project
  // with a damaged definition) names no positions; the other floors and the run go on.
  for (auto& [key, service] : FFloors) {
    try {
      service->EndUpdate();
    } catch (const std::exception&) {
    }
  }
}

std::shared_ptr<mxt::IMXTAxisService> TVPQAxisIntsService::FindAxisInts(
    std::int32_t floorId) const {
  auto found = FFloors.find(std::to_string(floorId));
  return found == FFloors.end() ? nullptr : found->second;
}

std::string TVPQAxisIntsService::GetAxisText(const mxt::TMXTElementDrawObj& edo) const noexcept {
  try {
    auto service = FindAxisInts(edo.GetFloorID());
    return service ? service->GetElementAxisLabel(edo) : std::string();
  } catch (...) {
    // An exception leaving a noexcept function would end the program, so a failed label becomes an
    // empty one.
    return {};
  }
}

}  // namespace vpq
