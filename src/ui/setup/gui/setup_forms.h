#pragma once

// Hands the set-up forms to the shell and the comparison project: the executor of "新建" and
// the form that re-picks moved takeoff files.

#include <string>

class QWidget;

namespace orva {
class TORVAMainForm;
}

namespace setup {

// For a main form at hand (tests).
void RegisterSetupForms(orva::TORVAMainForm& mainForm);
// Called by the program before start-up: the file form and the executor of "新建", which the
// main form gets when start-up makes it (before the welcome wizard shows), and the floor and
// element-type chooser.
void RegisterSetupForms();

// The open dialog of a takeoff file (folder remembered under the project path key); false
// when the user cancels.
bool ChooseTakeoffFile(QWidget* owner, const char* title, const std::string& startFolder,
                       std::string& file);

}  // namespace setup
