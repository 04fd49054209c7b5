#pragma once

// Runs the shell's own modal dialogs (welcome wizard, what's-new browser, options) through a
// replaceable hook, so that tests can act on a dialog and close it instead of waiting for a
// user.

#include <functional>

class QDialog;

namespace orva::ORVAModal {

// Answers the dialog's modal result (base::kMrOk, base::kMrCancel, ...).
using TRunHook = std::function<int(QDialog& dialog)>;
// Nil restores the screen: the dialog runs modally, accepted is kMrOk, else kMrCancel.
void SetRunHook(TRunHook hook);
bool HasRunHook();
int Run(QDialog& dialog);

}  // namespace orva::ORVAModal
