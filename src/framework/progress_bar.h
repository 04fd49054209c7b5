#pragma once

// The main form's status-bar progress as a service; the GUI implements it.

#include <string>

namespace orva {

class IORVAProgressBarIntf {
 public:
  virtual ~IORVAProgressBarIntf() = default;
  virtual bool IsRunning() const = 0;
  // Shows the progress with the range 0..max at position 0.
  virtual void Start(int max) = 0;
  // Back to the previous status page, position 0.
  virtual void End() = 0;
  virtual void SetPosition(int position) = 0;
  virtual void Step() = 0;
  // A text in the first status panel.
  virtual void ShowText(const std::string& text) = 0;
};

}  // namespace orva
