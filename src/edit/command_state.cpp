#include "edit/command_state.h"

#include <cmath>
#include <exception>

#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/record_list.h"

namespace mxt {

namespace {

// True when `state` is `from` or one of the states `from` runs inside.
bool IsSelfOrOuterOf(const TMXTCommandStatePtr& state, TMXTCommandStatePtr from) {
  for (; from; from = from->GetOuterState())
    if (from == state) return true;
  return false;
}

}  // namespace

bool SameRecordRow(const std::shared_ptr<zeb::IZEBRecord>& a,
                   const std::shared_ptr<zeb::IZEBRecord>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->IsSame(*b);
}

TSimpleCommandState::TSimpleCommandState() : FParams(5, 0) {}

TSimpleCommandState::~TSimpleCommandState() = default;

std::string TSimpleCommandState::GetPromptText() const {
  return FChildState ? FChildState->GetPromptText() : GetPrompt();
}

std::string TSimpleCommandState::GetStepPromptText() const {
  // A child that shares this state's command row shows this state's step prompt.
  if (FChildState && !SameRecordRow(FChildState->GetCommandRecord(), FCommandRecord))
    return FChildState->GetStepPromptText();
  return GetStepPrompt();
}

std::string TSimpleCommandState::GetClassNameText() const {
  return ClassNameChain().front();
}

bool TSimpleCommandState::IsKindOf(std::string_view name) const {
  for (const auto& className : ClassNameChain())
    if (base::SameText(className, name)) return true;
  return false;
}

bool TSimpleCommandState::IsKindOfAny(const std::vector<std::string>& names) const {
  for (const auto& name : names)
    if (IsKindOf(name)) return true;
  return false;
}

// The input handlers hold the child while it runs: a child that ends during its own handler
// (a finished box hands over to the outer state, which may start a new child) would otherwise
// be freed under its running handler.
void TSimpleCommandState::MouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                    TMXTScreenPoint pt) {
  if (const TMXTCommandStatePtr child = FChildState)
    child->MouseDown(button, shift, pt);
  else
    DoMouseDown(button, shift, pt);
}

void TSimpleCommandState::MouseMove(TMXTShiftState shift, TMXTScreenPoint pt) {
  if (const TMXTCommandStatePtr child = FChildState)
    child->MouseMove(shift, pt);
  else
    DoMouseMove(shift, pt);
}

void TSimpleCommandState::MouseWheel(TMXTShiftState shift, int wheelDelta, bool& handled,
                                     TMXTScreenPoint mousePos) {
  if (const TMXTCommandStatePtr child = FChildState)
    child->MouseWheel(shift, wheelDelta, handled, mousePos);
  else
    DoMouseWheel(shift, wheelDelta, handled, mousePos);
}

void TSimpleCommandState::MouseUp(TMXTMouseButton button, TMXTShiftState shift,
                                  TMXTScreenPoint pt) {
  if (const TMXTCommandStatePtr child = FChildState)
    child->MouseUp(button, shift, pt);
  else
    DoMouseUp(button, shift, pt);
}

void TSimpleCommandState::KeyDown(std::uint16_t& key, TMXTShiftState shift, bool& handled) {
  if (const TMXTCommandStatePtr child = FChildState)
    child->KeyDown(key, shift, handled);
  else
    DoKeyDown(key, shift, handled);
}

void TSimpleCommandState::DblClick() {
  if (const TMXTCommandStatePtr child = FChildState)
    child->DblClick();
  else
    DoDblClick();
}

void TSimpleCommandState::DoCancel(bool& done) {
  done = FStep == 0;
  FStep = 0;
}

void TSimpleCommandState::ConfirmInput() {
  ResetSnapPoints();
  if (FChildState) {
    const TMXTCommandStatePtr child = FChildState;
    if (child->GetChildState()) {
      child->ConfirmInput();
    } else {
      bool done = true;
      child->DoConfirm(done);
      if (done) SetChildState(nullptr, 2);
    }
    return;
  }
  bool done = true;
  DoConfirm(done);
}

void TSimpleCommandState::CancelInput() {
  if (FChildState) {
    const TMXTCommandStatePtr child = FChildState;
    if (child->GetChildState()) {
      child->CancelInput();
    } else {
      bool done = true;
      child->DoCancel(done);
      if (done) {
        child->ResetSnapPoints();
        SetChildState(nullptr, 1);
      }
    }
    return;
  }
  bool done = true;
  DoCancel(done);
  if (done) ResetSnapPoints();
}

bool TSimpleCommandState::TryPrepareState(const TMXTCommandStatePtr& newState) {
  try {
    newState->Restart();
    return true;
  } catch (...) {
    return false;
  }
}

void TSimpleCommandState::EndChildChain() {
  while (FChildState) {
    // The innermost state and its outer state before this round: a state that stays in place
    // after being confirmed (a base state above step 0 does) would hold the loop for ever, so
    // it is taken out as though it had confirmed.
    TMXTCommandStatePtr outer = shared_from_this();
    TMXTCommandStatePtr inner = FChildState;
    while (auto deeper = inner->GetChildState()) {
      outer = inner;
      inner = deeper;
    }
    ConfirmInput();
    if (outer->GetChildState() == inner) {
      inner->ResetSnapPoints();
      outer->SetChildState(nullptr, 2);
    }
  }
}

void TSimpleCommandState::StartState(TMXTCommandStatePtr newState) {
  if (FChildState == newState) return;
  if (newState && IsSelfOrOuterOf(newState, shared_from_this())) {
    // Nesting a state inside itself or below itself would close the chain into a loop that
    // no walk down the chain ever leaves. Starting it again instead ends whatever runs beneath
    // it, so it becomes the current state. This state may be among those ended: keep it alive.
    const auto self = shared_from_this();
    if (newState.get() == static_cast<IMXTCommandState*>(this)) {
      EndChildChain();
      SetChildState(nullptr, 0);
    } else {
      newState->StartState(nullptr);
    }
    return;
  }
  if (!newState) {
    EndChildChain();
    SetChildState(nullptr, 0);
    return;
  }
  if (FChildState) {
    if (FChildState->GetPriority() < newState->GetPriority()) {
      FChildState->StartState(std::move(newState));
      return;
    }
    FSwitching = 1;
    try {
      EndChildChain();
    } catch (...) {
      FSwitching = 0;
      throw;
    }
    FSwitching = 0;
    StartState(std::move(newState));
    return;
  }
  if (GetPriority() > newState->GetPriority()) return;
  try {
    BeforeStart();
    if (TryPrepareState(newState)) {
      if (newState->IsCompleteOnStart()) {
        newState->CancelInput();
        Changed(1);
      } else {
        SetChildState(newState, 0);
        newState->SetOuterState(shared_from_this());
        try {
          newState->Activate();
        } catch (...) {
          // A state that fails to activate stays nested; its own input will tell.
        }
      }
    }
  } catch (...) {
    AfterStart();
    throw;
  }
  AfterStart();
}

void TSimpleCommandState::SetOuterState(const TMXTCommandStatePtr& state) {
  if (FOuterState.lock() == state) return;
  FOuterState = state;
  Changed(0);
}

void TSimpleCommandState::Attach(IEditorAssistantDraw* host) {
  FEventHost = host;
  if (host == nullptr) return;
  std::weak_ptr<TSimpleCommandState> self = weak_from_this();
  host->SetOnInputPoint([self](const geom::THVNVector2d& screenPt, const geom::THVNPoint3d& worldPt,
                               double callerValue, double baseAngle) {
    if (auto state = self.lock()) state->InputPoint(screenPt, worldPt, callerValue, baseAngle);
  });
  host->SetOnInputValue([self](const geom::THVNPoint3d& basePt, const std::string& text, int count,
                               const std::string& text2) {
    if (auto state = self.lock()) state->InputText(basePt, text, count, text2);
  });
}

void TSimpleCommandState::SetCommandRecord(std::shared_ptr<zeb::IZEBRecord> record) {
  if (SameRecordRow(record, FCommandRecord)) return;
  FCommandRecord = std::move(record);
  FCommandSteps = FCommandRecord ? FCommandRecord->Detail("CommandStep") : nullptr;
}

void TSimpleCommandState::SetChildState(TMXTCommandStatePtr child, std::uint8_t code) {
  if (child == FChildState) return;
  if (!child) {
    // This state's own handlers receive the typed input again.
    if (FEventHost != nullptr) Attach(FEventHost);
  } else if (auto* host = child->GetEventHost()) {
    child->Attach(host);
  }
  FChildState = std::move(child);
  SetSnapEnabled(FChildState ? FChildState->UsesSnap() : UsesSnap());
  Changed(code);
}

void TSimpleCommandState::SetStep(int value) {
  if (value == FStep) return;
  FStep = value;
  Changed(0);
}

void TSimpleCommandState::InputPoint(const geom::THVNVector2d& screenPos,
                                     const geom::THVNPoint3d& worldPt, double callerValue,
                                     double baseAngle) {
  // nearbyint rounds halves to even under the default rounding mode.
  const TMXTScreenPoint pt{static_cast<int>(std::nearbyint(screenPos.X)),
                           static_cast<int>(std::nearbyint(screenPos.Y))};
  DoMouseDownAt(pt, worldPt, callerValue, baseAngle, 0);
}

}  // namespace mxt
