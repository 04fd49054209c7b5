#pragma once

// Opening the project's notepad documents on the desktop: the desktop's default program for
// each file, the program window minimised for the document and the workbook.

#include "framework/project_notepad.h"

class QWidget;

namespace orva::ORVAProjectNotepadLog {

// The desktop behind OpenNotepad; program is the window to minimise (may be null).
TORVANotepadShell DesktopShell(QWidget* program);
// OpenNotepad on the desktop.
void OpenNotepadOnDesktop(IORVABaseProject& project, int kind, QWidget* program);

}  // namespace orva::ORVAProjectNotepadLog
