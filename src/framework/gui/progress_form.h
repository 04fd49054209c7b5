#pragma once

// One application-modal progress window with a text line and a bar, for long operations on
// the GUI thread. While it shows, every other window of the program is disabled.

#include <string>

class QWidget;

namespace orva::ORVAProgressFrm {

// Shows the window (or brings it forward) with the range 0..max at position 0.
void ShowProgress(int max, const std::string& caption);
// Moves the bar, sets the text and lets pending events run.
void SetProgress(int position, const std::string& text);
// Enables the windows again and frees the window; nothing without one.
void HideProgress();
// The window, nil when none.
QWidget* ProgressForm();

}  // namespace orva::ORVAProgressFrm
