#include "edit/view_states.h"

#include <memory>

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
  chain.insert(chain.begin(), "TMXTPanRuntimeState");
  return chain;
}

void TMXTPanRuntimeState::Restart() {
  TMXTZoomPanState::Restart();
  FSavedCursor = ActiveStateCursor(shared_from_this());
  SetCursor(1);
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
  FLastPos = pt;
  FHasLastPos = true;
}

void TMXTPanRuntimeState::DoCancel(bool& done) {
  SetCursor(FSavedCursor);
  TMXTZoomPanState::DoCancel(done);
}

void RegisterModelViewStates() {
  RegisterCommandState("TMXtNullCommandState",
                       [] { return std::make_shared<TMXtNullCommandState>(); });
  RegisterCommandState("TMXTZoomPanState", [] { return std::make_shared<TMXTZoomPanState>(); });
  RegisterCommandState("TMXTPanRuntimeState",
                       [] { return std::make_shared<TMXTPanRuntimeState>(); });
}

}  // namespace mxt
