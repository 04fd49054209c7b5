#include "model/elements/model_wiring.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "base/exception.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/elevation_service.h"
#include "model/core/model_change.h"
#include "model/elements/custom_model_element.h"

namespace mxt {

namespace {

TMXTCommandLogResolver& LogSource() {
  static TMXTCommandLogResolver source;
  return source;
}

std::vector<TMXTModelWiring*>& Bound() {
  static std::vector<TMXTModelWiring*> bound;
  return bound;
}

// Every evaluated elevation asks for its model's wiring, on both sides' threads at once while
// they load: a thread keeps its last answer while the bound wirings stay as they were,
// instead of taking the shared lock each time (its counter, written by both threads, went back
// and forth between their cores). Changed with the list, under its lock.
std::atomic<std::uint64_t> gBoundGeneration{1};
struct TFoundWiring {
  std::uint64_t Generation = 0;
  const zeb::IZEBModel* Model = nullptr;
  TMXTModelWiring* Wiring = nullptr;  // nil: the model has none
};
thread_local TFoundWiring tFoundWiring;

// Wirings are made and dropped on the threads that open models, and looked up from every
// thread that works with elements.
std::shared_mutex& BoundLock() {
  static std::shared_mutex lock;
  return lock;
}

std::atomic<int>& Pins() {
  static std::atomic<int> pins{0};
  return pins;
}

// The hooks answer by model, so installing them again changes nothing; it only takes them
// back from whoever set others in the meantime.
void InstallHooks() {
  TMXTCustomModelEdo::SetBoxTreeResolver([](const TMXTElementDrawObj& edo) {
    TMXTModelWiring* wiring = TMXTModelWiring::Of(edo);
    return wiring ? wiring->GetBoxTree() : nullptr;
  });
  TMXTCustomModelEdo::SetElevCalculatorResolver(
      [](const TMXTElementDrawObj&, const zeb::IZEBModel* model) -> IPropExprParserManager* {
        TMXTModelWiring* wiring = TMXTModelWiring::Of(model);
        return wiring ? &wiring->GetElevCalculator() : nullptr;
      });
  MXTEDOCommon::SetCommandLogResolver(
      [](const std::shared_ptr<zeb::IZEBModel>& model) -> std::shared_ptr<zeb::IZEBCommandLog> {
        TMXTModelWiring* wiring = TMXTModelWiring::Of(model.get());
        return wiring ? wiring->GetCommandLog() : nullptr;
      });
}

}  // namespace

TMXTModelWiring::TMXTModelWiring(std::shared_ptr<zeb::IZEBModel> model,
                                 std::shared_ptr<IMXTEDOBoxTreeService> boxTree,
                                 std::shared_ptr<zeb::IZEBCommandLog> commandLog,
                                 std::shared_ptr<IMXTEDOBoxTreeService> tempBoxTree)
    : FModel(std::move(model)),
      FBoxTree(std::move(boxTree)),
      FCommandLog(std::move(commandLog)),
      FTempEdos(tempBoxTree ? std::move(tempBoxTree)
                            : std::make_shared<TMXTEDOBoxTreeService>(FModel)) {
  if (!FModel) throw base::Exception("模型连接缺少模型");
  {
    std::unique_lock lock(BoundLock());
    // A model bound twice would answer with whichever wiring came first: refuse it.
    for (TMXTModelWiring* wiring : Bound())
      if (wiring->FModel == FModel) throw base::Exception("模型已连接");
    Bound().push_back(this);
    gBoundGeneration.fetch_add(1, std::memory_order_release);
  }
  if (Pins().load() == 0) InstallHooks();
}

TMXTModelWiring::TPinHooks::TPinHooks() {
  if (Pins().fetch_add(1) == 0) InstallHooks();
}

TMXTModelWiring::TPinHooks::~TPinHooks() {
  Pins().fetch_sub(1);
}

TMXTModelWiring::TMXTModelWiring(std::shared_ptr<zeb::IZEBModel> model, TMXTEDOContainer& container,
                                 std::shared_ptr<zeb::IZEBCommandLog> commandLog)
    : TMXTModelWiring(std::move(model), container.GetBoxTreeService(), std::move(commandLog),
                      container.GetTempBoxTreeService()) {
  if (container.GetElevService())
    FElevCalculator = &container.GetElevService()->GetPropExprParserManager();
  // The container loads its elements before their model is wired, so they find no neighbours
  // in its box tree then. A ribbon's box takes the width of the wall it finds there (a box
  // taken at the load would lack it, one taken later have it): now such boxes are taken again.
  container.RetakeNeighbourBoxes();
}

TMXTModelWiring::TMXTModelWiring(std::shared_ptr<zeb::IZEBModel> model, TMXTEDOContainer& container)
    : TMXTModelWiring(model, container, LogSource() && model ? LogSource()(model) : nullptr) {}

void TMXTModelWiring::SetLogSource(TMXTCommandLogResolver source) {
  LogSource() = std::move(source);
}

TMXTModelWiring::~TMXTModelWiring() {
  std::unique_lock lock(BoundLock());
  auto& bound = Bound();
  bound.erase(std::remove(bound.begin(), bound.end(), this), bound.end());
  gBoundGeneration.fetch_add(1, std::memory_order_release);
}

TMXTModelWiring* TMXTModelWiring::Of(const zeb::IZEBModel* model) {
  if (!model) return nullptr;
  TFoundWiring& found = tFoundWiring;
  if (found.Model == model && found.Generation == gBoundGeneration.load(std::memory_order_acquire))
    return found.Wiring;
  std::shared_lock lock(BoundLock());
  TMXTModelWiring* result = nullptr;
  for (TMXTModelWiring* wiring : Bound())
    if (wiring->FModel.get() == model) {
      result = wiring;
      break;
    }
  found = {gBoundGeneration.load(std::memory_order_relaxed), model, result};
  return result;
}

TMXTModelWiring* TMXTModelWiring::Of(const TMXTElementDrawObj& edo) {
  return Of(MXTEDOContainer::ModelOf(edo));
}

}  // namespace mxt
