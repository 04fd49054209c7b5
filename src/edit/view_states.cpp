/*
 * Gives the idle, navigation and pan states their behaviour and makes them available by class
 * name. A pan starts in Restart, which picks the cursor to return to, goes on through mouse moves
 * that pass successive positions to the editor service, and ends in DoCancel, which puts that
 * cursor back. RegisterModelViewStates installs the factories and the maker that gives a view's
 * states their service and command row.
 */
#include "edit/view_states.h"

#include <memory>

#include "base/exception.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

std::vector<std::string> TMXtNullCommandState::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXtNullCommandState");
  return chain;
}

void TMXtNullCommandState::DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) {
  TMXTCommandState::DoMouseMove(shift, pt);
}

std::vector<std::string> TMXTZoomPanState::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTZoomPanState");
  return chain;
}

void TMXTZoomPanState::DoConfirm(bool& done) {
  TMXTCommandState::DoConfirm(done);
  SetCursor(11);
}

std::vector<std::string> TMXTPanRuntimeState::ClassNameChain() const {
  auto chain = TMXTZoomPanState::ClassNameChain();
  // Each level puts its own name in front of its base's chain, so the most derived name comes
  // first: here TMXTPanRuntimeState, then TMXTZoomPanState, then the base names.
  chain.insert(chain.begin(), "TMXTPanRuntimeState");
  return chain;
}

void TMXTPanRuntimeState::Restart() {
  TMXTZoomPanState::Restart();
  // The pan is prepared before it joins the view's chain: the cursor to return to is the one
  // of the state it is about to interrupt.
  auto* service = GetEditorService();
  const TMXTCommandStatePtr root = service ? service->GetRootState() : nullptr;
  // With no root state, or when this state is the root itself, nothing is interrupted and its own
  // cursor is kept. This has to be read before SetCursor(1) replaces it.
  FSavedCursor = root && root.get() != this ? ActiveStateCursor(root) : GetCursor();
  SetCursor(1);
  // Drops the position of an earlier run, so that the first move cannot pan from a stale point.
  FHasLastPos = false;
}

void TMXTPanRuntimeState::DoMouseDown(TMXTMouseButton /*button*/, TMXTShiftState /*shift*/,
                                      TMXTScreenPoint pt) {
  FLastPos = pt;
  FHasLastPos = true;
}

void TMXTPanRuntimeState::DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) {
  auto* service = GetEditorService();
  if ((shift & (kLeftButton | kMiddleButton)) != 0 && FHasLastPos && service)
    service->Pan(FLastPos, pt);
  // Updated even when nothing was panned, so each step is relative to the previous move. Button
  // down at (10,10) and a move to (15,12) pans between those two; the next pan starts at (15,12).
  FLastPos = pt;
  FHasLastPos = true;
}

void TMXTPanRuntimeState::DoCancel(bool& done) {
  SetCursor(FSavedCursor);
  TMXTZoomPanState::DoCancel(done);
}

namespace {

// The "CommandDict" row of the class in the installed system model; nil when that model
// cannot be read or has no such row (the state then has no prompt and priority 1).
std::shared_ptr<zeb::IZEBRecord> ShippedCommandRecord(std::string_view className) {
  try {
    auto model = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    auto table = model ? model->FindTable("DB", "CommandDict") : nullptr;
    return table ? table->Locate("CommandStateClass", base::Variant(std::string(className)))
                 : nullptr;
  } catch (const base::Exception&) {
    return nullptr;
  }
}

TMXTCommandStatePtr MakeStateOfView(std::string_view className,
                                    view::scene::IMXTEdoEditorService& service) {
  auto state = TMXTCommandState::CreateState(className, &service, nullptr, {});
  // The fallback state is made from the class name alone, and neither the service nor a command
  // record is passed to it here.
  if (!state) return MakeCommandState(className);
  state->SetCommandRecord(ShippedCommandRecord(className));
  return state;
}

}  // namespace

void RegisterModelViewStates() {
  RegisterCommandState("TMXtNullCommandState",
                       [] { return std::make_shared<TMXtNullCommandState>(); });
  RegisterCommandState("TMXTZoomPanState", [] { return std::make_shared<TMXTZoomPanState>(); });
  RegisterCommandState("TMXTPanRuntimeState",
                       [] { return std::make_shared<TMXTPanRuntimeState>(); });
  view::scene::SetViewStateMaker(MakeStateOfView);
}

}  // namespace mxt
