/*
 * Passes each call on to a single progress window, so callers reach it without handing it around.
 */
#include "edit/gui/model_progress_form.h"

#include "framework/gui/progress_form.h"

namespace mxt::MXTProgressFrm {

namespace {

// Made at the first call and kept until the process ends; later calls get the same object.
orva::TORVAProgressWindow& ModelProgressSlot() {
  static orva::TORVAProgressWindow window;
  return window;
}

}  // namespace

void ShowProgress(int max, const std::string& hint) {
  ModelProgressSlot().Show(max, hint);
}

void SetProgress(int position, const std::string& hint) {
  ModelProgressSlot().Set(position, hint);
}

void CloseProgress() {
  ModelProgressSlot().Close();
}

QWidget* ProgressForm() {
  return ModelProgressSlot().Form();
}

QLabel* HintLabel() {
  return ModelProgressSlot().HintLabel();
}

QProgressBar* ProgressBar() {
  return ModelProgressSlot().Bar();
}

}  // namespace mxt::MXTProgressFrm
