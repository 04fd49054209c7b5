#pragma once

// The one application object of the report GUI tests.

#include <QApplication>

namespace report_gui_test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_report_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace report_gui_test
