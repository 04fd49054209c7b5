/*
 * Runs a dialog through the stored hook when one is set, otherwise through exec.
 */
#include "framework/gui/modal_run.h"

#include <QDialog>

#include "base/dialogs.h"

namespace orva::ORVAModal {

namespace {
TRunHook& Hook() {
  // Built on first use, and empty until SetRunHook fills it.
  static TRunHook hook;
  return hook;
}
}  // namespace

void SetRunHook(TRunHook hook) {
  Hook() = std::move(hook);
}

bool HasRunHook() {
  return static_cast<bool>(Hook());
}

int Run(QDialog& dialog) {
  if (Hook()) return Hook()(dialog);
  return dialog.exec() == QDialog::Accepted ? base::kMrOk : base::kMrCancel;
}

}  // namespace orva::ORVAModal
