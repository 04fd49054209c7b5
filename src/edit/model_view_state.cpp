#include "edit/model_view_state.h"

#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/xir_literal.h"
#include "model/core/axis_grid_service.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "model/core/snap_provider_intf.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

std::mutex& OffsetAskerLock() {
  static std::mutex lock;
  return lock;
}

TMXTOffsetAsker& OffsetAskerSlot() {
  static TMXTOffsetAsker asker;
  return asker;
}

[[maybe_unused]] bool AskOffset(std::uint8_t& kind, double& a, double& b) {
  TMXTOffsetAsker asker;
  {
    std::lock_guard guard(OffsetAskerLock());
    asker = OffsetAskerSlot();
  }
  return asker && asker(kind, a, b);
}

}  // namespace

void SetOffsetAsker(TMXTOffsetAsker asker) {
  std::lock_guard guard(OffsetAskerLock());
  OffsetAskerSlot() = std::move(asker);
}

TMXTCommandState::TMXTCommandState() = default;

TMXTCommandState::~TMXTCommandState() = default;

void TMXTCommandState::Create(view::scene::IMXTEdoEditorService* editorService,
                              TMXT2008Project* project, std::vector<std::int32_t> params) {
  FProject = project;
  FEDOContainer = project ? project->GetEDOContainer() : nullptr;
  FEditorService = editorService;
  SetParams(std::move(params));
}

TMXTModelViewStatePtr TMXTCommandState::CreateState(
    std::string_view className, view::scene::IMXTEdoEditorService* editorService,
    TMXT2008Project* project, std::vector<std::int32_t> params) {
  auto state = std::dynamic_pointer_cast<TMXTCommandState>(MakeCommandState(className));
  if (state) state->Create(editorService, project, std::move(params));
  return state;
}

std::vector<std::string> TMXTCommandState::ClassNameChain() const {
  auto chain = TSimpleCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCommandState");
  return chain;
}

void TMXTCommandState::Activate() {
  DoActivate();
}

void TMXTCommandState::Restart() {}

std::uint8_t TMXTCommandState::GetPriority() const {
  return 1;
}

void TMXTCommandState::CanSetVariable(const std::string& name, const std::string& value,
                                      bool& allowed) {
  TSimpleCommandState::CanSetVariable(name, value, allowed);
}

void TMXTCommandState::PickWorldPoint(const geom::THVNPoint3d& /*worldPt*/) {}

void TMXTCommandState::ResetSnapPoints() {}

double TMXTCommandState::GetSnapDistance() const {
  return FEditorService ? FEditorService->GetPickBoxWorldSize() : 0;
}

void TMXTCommandState::GetStepPromptOverride(int /*step*/, bool& handled, std::string& text) const {
  handled = false;
  text.clear();
}

std::string TMXTCommandState::GetCheckMessage(TMXTElementDrawObj* /*obj*/) const {
  return {};
}

bool TMXTCommandState::CheckAll() {
  return true;
}

std::shared_ptr<zeb::IZEBRecord> TMXTCommandState::GetCurrentElement() const {
  return nullptr;
}

TMXTCADEdoContainer* TMXTCommandState::GetCADContainer() const {
  return FProject ? FProject->GetCADContainer() : nullptr;
}

TMXTModelViewStatePtr TMXTCommandState::SwitchToState(
    std::string_view /*stateClass*/, const std::shared_ptr<zeb::IZEBTable>& /*commandTable*/) {
  return nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TMXTCommandState::FindCommandRecord(
    std::string_view /*stateClass*/) const {
  return nullptr;
}

void TMXTCommandState::SetCurrentElement(const std::shared_ptr<zeb::IZEBRecord>& record) {
  FCurrentElementRecord = record;
}

TMXTElementDrawObj* TMXTCommandState::PickEDO(TMXTScreenPoint /*screenPt*/,
                                              const TMXTElementTypeSet& /*selectable*/,
                                              const TMXTElementTypeSet& /*excluded*/,
                                              double /*boxHalf*/, bool /*pickRowLocked*/,
                                              bool /*zFilter*/, double /*z1*/, double /*z2*/,
                                              bool /*keepSubElements*/) {
  return nullptr;
}

std::vector<TMXTElementDrawObj*> TMXTCommandState::FindCADObjectsInRect(TMXTScreenPoint /*a*/,
                                                                        TMXTScreenPoint /*b*/) {
  return {};
}

bool TMXTCommandState::FindSnapPoint(const geom::THVNPoint3d& /*cursorPt*/,
                                     TMXTShiftState& /*shift*/, double /*distance*/,
                                     geom::THVNPoint3d& /*snapPt*/, geom::THVNPoint3d& /*result*/,
                                     int& n, double& m, bool& offsetCancelled,
                                     bool /*allowOffset*/) {
  n = 0;
  m = 0;
  offsetCancelled = false;
  return false;
}

void TMXTCommandState::FilterSelectionByAction() {}

void TMXTCommandState::BeginUpdate() {}

void TMXTCommandState::EndUpdate() {}

void TMXTCommandState::SetCursor(TMXTCursor cursor) {
  FCursor = cursor;
}

void TMXTCommandState::ApplyElementOffset(const geom::THVNPoint3d& pt,
                                          geom::THVNPoint3d& result) const {
  result = pt;
}

void TMXTCommandState::OffsetPoint(const geom::THVNPoint3d& pt, std::uint8_t kind, double a,
                                   double b, geom::THVNPoint3d& result) {
  switch (kind) {
    case 0:
      result = pt;
      break;
    case 1:
      result = {pt.X + a, pt.Y + b, pt.Z};
      break;
    case 2:
      result = {pt.X + b * std::cos(a), pt.Y + b * std::sin(a), pt.Z};
      break;
    default:
      break;
  }
}

std::int32_t TMXTCommandState::SwitchedElementType(std::int32_t elementTypeID) {
  switch (elementTypeID) {
    case 51:
      return 81;
    case 52:
      return 82;
    case 53:
      return 83;
    case 80:
      return 84;
    case 1:
      return 86;
    case 43:
      return 87;
    case 44:
      return 88;
    case 45:
      return 89;
    default:
      return elementTypeID;
  }
}

void TMXTCommandState::Changed(std::uint8_t code) {
  TSimpleCommandState::Changed(code);
  if (FEditorService) FEditorService->NotifyUpdate();
}

std::string TMXTCommandState::GetPrompt() const {
  return {};
}

std::string TMXTCommandState::GetStepPrompt() const {
  return {};
}

void TMXTCommandState::SetSnapEnabled(bool /*enabled*/) {}

TMXTCursor ActiveStateCursor(const TMXTCommandStatePtr& state) {
  if (!state) return 0;
  if (auto child = state->GetChildState()) return ActiveStateCursor(child);
  const auto* own = dynamic_cast<const TMXTCommandState*>(state.get());
  return own ? own->GetCursor() : 0;
}

}  // namespace mxt
