#pragma once

// The model view's own states: the idle root of a view that has nothing else to do, the base
// of the navigation states, and the pan that runs while the middle button is held.

#include <string>
#include <vector>

#include "edit/model_view_state.h"

namespace mxt {

// The view recognises its idle root by this class name.
class TMXtNullCommandState : public TMXTCommandState {
 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;
};

class TMXTZoomPanState : public TMXTCommandState {
 public:
  // Navigating keeps the snap base point of the command it interrupts.
  bool ClearsSnapBasePoint() const override { return false; }
  void DoConfirm(bool& done) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

// Started by the view when the middle button goes down; the button's release cancels it.
class TMXTPanRuntimeState : public TMXTZoomPanState {
 public:
  void Restart() override;
  void DoCancel(bool& done) override;

  TMXTScreenPoint GetLastPos() const { return FLastPos; }
  bool GetHasLastPos() const { return FHasLastPos; }
  TMXTCursor GetSavedCursor() const { return FSavedCursor; }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;

 private:
  TMXTScreenPoint FLastPos;
  TMXTCursor FSavedCursor = 0;
  bool FHasLastPos = false;
};

// Registers the model view's own states by class name, and lets the views make them with
// themselves as editor service and with their command rows of the system model.
void RegisterModelViewStates();

}  // namespace mxt
