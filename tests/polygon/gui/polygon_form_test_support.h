#pragma once

// What the polygon forms' tests share: the one application of the test program, acting on a
// modal form once it is up, and keeping a picture of a form to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>

namespace vde::gui::test {

inline QApplication& PolygonGuiApp() {
  static int argc = 1;
  static char name[] = "test_polygon_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Acts on the modal form of type TForm once it is up (while the caller waits in exec); a
// form that never shows fails the test instead of leaving it waiting.
template <class TForm>
void WhenFormShown(std::function<void(TForm&)> act, int tries = 200) {
  QTimer::singleShot(20, [act, tries] {
    if (auto* form = dynamic_cast<TForm*>(QApplication::activeModalWidget())) {
      act(*form);
    } else if (tries > 0) {
      WhenFormShown<TForm>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the form did not show";
    }
  });
}

// Kept for looking at: in ZEB_SCREENSHOT_DIR, else the test's temporary folder.
inline void ShootForm(QWidget& widget, const char* name) {
  const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
  QApplication::processEvents();
  widget.grab().save(QString::fromStdString((folder ? std::string(folder) : ::testing::TempDir()) +
                                            "/" + name + ".png"));
}

}  // namespace vde::gui::test
