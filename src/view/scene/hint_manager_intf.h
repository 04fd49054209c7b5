#pragma once

// A tool-tip window with free text that a command state shows next to the cursor over its
// view, on its own timing rather than the platform's hint delays. The view's window makes
// it (the editor service's CreateHintManager); states hold it while they run.

#include <string>

#include "model/core/command_state_intf.h"

namespace view::scene {

class IMXTHintManager {
 public:
  virtual ~IMXTHintManager() = default;
  // On creates the hint window, off frees it; only a change has an effect.
  virtual void SetActive(bool value) = 0;
  virtual bool GetActive() const = 0;
  virtual void SetHintText(const std::string& text) = 0;
  virtual std::string GetHintText() const = 0;
  // Shows the text below the cursor at a pixel of the view (y downwards); an empty text
  // shows nothing, and nothing happens while inactive.
  virtual void ShowHintAtViewPoint(mxt::TMXTScreenPoint point) = 0;
  virtual void HideHint() = 0;
};

}  // namespace view::scene
