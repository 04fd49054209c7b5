/*
 * Builds the desktop callbacks OpenNotepad works through: one opens a file, one minimises the
 * program window.
 */
#include "framework/gui/project_notepad.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "framework/gui/qt_text.h"

namespace orva::ORVAProjectNotepadLog {

TORVANotepadShell DesktopShell(QWidget* program) {
  TORVANotepadShell shell;
  shell.Open = [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(path)));
  };
  // The callback may outlive the widget; a QPointer turns null on its destruction, so the call
  // then does nothing.
  QPointer<QWidget> window(program);
  shell.MinimiseProgram = [window] {
    if (window) window->showMinimized();
  };
  return shell;
}

void OpenNotepadOnDesktop(IORVABaseProject& project, int kind, QWidget* program) {
  OpenNotepad(project, kind, DesktopShell(program));
}

}  // namespace orva::ORVAProjectNotepadLog
