#pragma once

// One application-modal progress window with a text line and a bar, for long operations on
// the GUI thread. While it shows, every other window of the program is disabled.

#include <QPointer>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QWidget;

namespace orva {

// A borderless progress window and the windows it disabled. Each process-wide progress
// window is one of these: the first Show makes the window and disables every other shown
// window; a second Show reuses it, resetting the bar. The user cannot close it: only Close
// (or the destructor) enables the windows again and frees it. Windows that appear while it
// shows are disabled at the next Set, so nothing but the window takes input until Close.
class TORVAProgressWindow {
 public:
  TORVAProgressWindow() = default;
  ~TORVAProgressWindow();
  TORVAProgressWindow(const TORVAProgressWindow&) = delete;
  TORVAProgressWindow& operator=(const TORVAProgressWindow&) = delete;

  // Range 0..max at position 0, step 1, and the text.
  void Show(int max, const std::string& hint);
  // Moves the bar, sets the text, repaints and lets pending events run. Nothing without a
  // window.
  void Set(int position, const std::string& hint);
  // Nothing without a window.
  void Close();

  QWidget* Form() const;
  QLabel* HintLabel() const;
  QProgressBar* Bar() const;

 private:
  void DisableOthers();

  QPointer<QWidget> FForm;
  std::vector<QPointer<QWidget>> FDisabled;
};

}  // namespace orva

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
