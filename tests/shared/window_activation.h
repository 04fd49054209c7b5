#pragma once

// Activating a top-level window in a GUI test. The GUI test programs of a run share one X
// server without a window manager, so another program's window may take the focus just as
// this one asks for it: the request is repeated until the window is active, for up to 20 s.

#include <QTest>
#include <QWidget>

namespace test {

inline bool ActivateTestWindow(QWidget* window) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    window->raise();
    window->activateWindow();
    if (QTest::qWaitForWindowActive(window, 2500)) return true;
  }
  return false;
}

}  // namespace test
