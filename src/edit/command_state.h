#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/core/command_state_intf.h"

namespace zeb {
class IZEBRecord;
class IZEBRecordList;
}  // namespace zeb

namespace mxt {

// Whether two handles name one row (or both none): each lookup of a row gives a handle of
// its own.
bool SameRecordRow(const std::shared_ptr<zeb::IZEBRecord>& a,
                   const std::shared_ptr<zeb::IZEBRecord>& b);

// The base of every command state: the child chain with its priority, Esc and right-button
// rules, the step number, the prompts and the typed-input handlers. Concrete states override
// the Do… operations and the notifications.
class TSimpleCommandState : public IMXTCommandState,
                            public std::enable_shared_from_this<TSimpleCommandState> {
 public:
  TSimpleCommandState();
  ~TSimpleCommandState() override;

  // IMXTCommandState
  TMXTCommandStatePtr GetOuterState() const override { return FOuterState.lock(); }
  TMXTCommandStatePtr GetChildState() const override { return FChildState; }
  std::string GetPromptText() const override;
  std::string GetStepPromptText() const override;
  std::string GetClassNameText() const override;
  const std::vector<std::int32_t>& GetParams() const override { return FParams; }
  std::uint8_t GetPriority() const override { return 1; }
  bool IsCompleteOnStart() const override { return false; }
  bool IsBusy() const override { return FStep > 0; }
  IEditorAssistantDraw* GetEventHost() const override { return FEventHost; }
  bool IsKindOf(std::string_view name) const override;
  bool IsKindOfAny(const std::vector<std::string>& names) const override;
  void MouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void MouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;
  void MouseWheel(TMXTShiftState shift, int wheelDelta, bool& handled,
                  TMXTScreenPoint mousePos) override;
  void MouseUp(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void KeyDown(std::uint16_t& key, TMXTShiftState shift, bool& handled) override;
  void DoKeyDown(std::uint16_t& /*key*/, TMXTShiftState /*shift*/, bool& /*handled*/) override {}
  void DblClick() override;
  void CancelInput() override;
  void ConfirmInput() override;
  void DoConfirm(bool& done) override { done = FStep == 0; }
  void DoCancel(bool& done) override;
  void Activate() override {}
  void StartState(TMXTCommandStatePtr newState) override;
  void SetOuterState(const TMXTCommandStatePtr& state) override;
  void Attach(IEditorAssistantDraw* host) override;
  void SetParams(std::vector<std::int32_t> params) override { FParams = std::move(params); }
  void Restart() override {}
  void CanSetVariable(const std::string& /*name*/, const std::string& /*value*/,
                      bool& allowed) override {
    allowed = true;
  }
  void Notify(const std::shared_ptr<void>& /*sender*/) override {}
  void PickWorldPoint(const geom::THVNPoint3d& /*worldPt*/) override {}
  void DoMouseDownAt(TMXTScreenPoint /*screenPt*/, const geom::THVNPoint3d& /*worldPt*/,
                     double /*callerValue*/, double /*baseAngle*/,
                     TMXTShiftState /*shift*/) override {}
  std::shared_ptr<zeb::IZEBRecord> GetCommandRecord() const override { return FCommandRecord; }
  void ResetInput() override {}
  void SetCommandRecord(std::shared_ptr<zeb::IZEBRecord> record) override;
  bool UsesSnap() const override { return false; }
  void ResetSnapPoints() override {}
  void SetChildState(TMXTCommandStatePtr child, std::uint8_t code) override;

  // Further operations for subclasses and callers.
  int Step() const { return FStep; }
  void SetStep(int value);
  int Switching() const { return FSwitching; }
  const std::shared_ptr<zeb::IZEBRecordList>& CommandSteps() const { return FCommandSteps; }

  // The editor frame's point handler: the screen position rounded (halves to even) and handed
  // to DoMouseDownAt without shift keys.
  virtual void InputPoint(const geom::THVNVector2d& screenPos, const geom::THVNPoint3d& worldPt,
                          double callerValue, double baseAngle);
  // The editor frame's value handler: one or two typed values.
  virtual void InputText(const geom::THVNPoint3d& /*basePoint*/, const std::string& /*text*/,
                         int /*count*/, const std::string& /*text2*/) {}

 protected:
  // The class name first, then the ancestors' names; a subclass puts its own name in front of
  // its base's list.
  virtual std::vector<std::string> ClassNameChain() const { return {"TSimpleCommandState"}; }

  // Runs newState's Restart; false when it raised (the state is then refused).
  virtual bool TryPrepareState(const TMXTCommandStatePtr& newState);
  virtual void DoMouseDown(TMXTMouseButton /*button*/, TMXTShiftState /*shift*/,
                           TMXTScreenPoint /*pt*/) {}
  virtual void DoMouseMove(TMXTShiftState /*shift*/, TMXTScreenPoint /*pt*/) {}
  virtual void DoMouseUp(TMXTMouseButton /*button*/, TMXTShiftState /*shift*/,
                         TMXTScreenPoint /*pt*/) {}
  virtual void DoMouseWheel(TMXTShiftState /*shift*/, int /*wheelDelta*/, bool& /*handled*/,
                            TMXTScreenPoint /*mousePos*/) {}
  virtual void DoDblClick() {}
  // Called on the outer state before a new child is prepared, and when the preparation is
  // over (also after a failure).
  virtual void BeforeStart() {}
  virtual void AfterStart() {}
  // 0 step or outer state changed, or a child set or cleared by StartState; 1 the child ended
  // by CancelInput or a new state completed on start; 2 the child ended by ConfirmInput.
  virtual void Changed(std::uint8_t /*code*/) {}
  virtual std::string GetPrompt() const { return {}; }
  virtual std::string GetStepPrompt() const { return {}; }
  virtual void SetSnapEnabled(bool /*enabled*/) {}

  // Written directly by DoCancel; subclasses that need no notification may do the same.
  int FStep = 0;

 private:
  void EndChildChain();

  std::shared_ptr<zeb::IZEBRecord> FCommandRecord;
  std::shared_ptr<zeb::IZEBRecordList> FCommandSteps;
  IEditorAssistantDraw* FEventHost = nullptr;
  std::weak_ptr<IMXTCommandState> FOuterState;
  TMXTCommandStatePtr FChildState;
  std::vector<std::int32_t> FParams;
  int FSwitching = 0;
};

}  // namespace mxt
