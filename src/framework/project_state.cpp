/*
 * Sets two independent state values; repeating the current value does nothing, and each has its
 * own event list.
 */
#include "framework/project_state.h"

namespace orva {

TORVAProjectState::TORVAProjectState(void* owner)
    : FCurStateEvents(std::make_shared<TORVACurStateChangedEventList>()),
      FSubStateEvents(std::make_shared<TORVACurStateChangedEventList>()),
      FOwner(owner) {}

void TORVAProjectState::SetCurState(std::uint8_t state) {
  if (state == FCurState) return;
  // Stored before firing, so handlers that call GetCurState read the new value.
  FCurState = state;
  if (FUpdateCount <= 0) FCurStateEvents->Fire();
}

void TORVAProjectState::SetSubState(std::uint8_t state) {
  if (state == FSubState) return;
  FSubState = state;
  if (FUpdateCount <= 0) FSubStateEvents->Fire();
}

}  // namespace orva
