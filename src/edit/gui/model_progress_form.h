#pragma once

// The progress window of long modelling runs (drawing import and identification): one per
// process, borderless, every other window disabled while it shows. It is the framework's
// progress window with a slot of its own, so it and the comparison's progress never take
// each other's window away.

#include <string>

class QLabel;
class QProgressBar;
class QWidget;

namespace mxt::MXTProgressFrm {

// Makes the window, or brings the one shown forward; the bar restarts at 0 of max.
void ShowProgress(int max, const std::string& hint);
// Moves the bar and sets the text; pending events run, the other windows stay disabled.
void SetProgress(int position, const std::string& hint);
// Enables the other windows again and frees the window; nothing without one.
void CloseProgress();

// The window and its parts; nil when none shows.
QWidget* ProgressForm();
QLabel* HintLabel();
QProgressBar* ProgressBar();

}  // namespace mxt::MXTProgressFrm
