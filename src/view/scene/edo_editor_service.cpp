/*
 * Keeps one program-wide maker of command states behind a mutex. MakeViewState uses it, or the
 * plain registry when none is set.
 */
#include "view/scene/edo_editor_service.h"

#include <mutex>
#include <utility>

namespace view::scene {

namespace {

std::mutex& ViewStateMakerLock() {
  static std::mutex lock;
  return lock;
}

TMXTViewStateMaker& ViewStateMakerSlot() {
  static TMXTViewStateMaker maker;
  return maker;
}

}  // namespace

void SetViewStateMaker(TMXTViewStateMaker maker) {
  std::lock_guard guard(ViewStateMakerLock());
  ViewStateMakerSlot() = std::move(maker);
}

mxt::TMXTCommandStatePtr MakeViewState(std::string_view className, IMXTEdoEditorService& service) {
  TMXTViewStateMaker maker;
  {
    // Copied under the lock but called after its release, so a maker may call back here without
    // deadlock.
    std::lock_guard guard(ViewStateMakerLock());
    maker = ViewStateMakerSlot();
  }
  return maker ? maker(className, service) : mxt::MakeCommandState(className);
}

}  // namespace view::scene
