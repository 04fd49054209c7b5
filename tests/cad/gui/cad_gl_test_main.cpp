// The OpenGL picture tests run on the X display (QT_QPA_PLATFORM=xcb): the application is
// made only when tests run, so that listing them needs no display.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // The application lives until the process ends, as the shell's OpenGL walks keep theirs.
  // Destroying it closes the X display, which unloads the software GL driver; the driver
  // keeps a small heap for its generated code in its own globals and never frees it, so
  // once those globals are unmapped the leak checker reports the heap, unable to name the
  // unloaded library.
  static int app_argc = argc;
  static auto* app = new QApplication(app_argc, argv);
  (void)app;
  return RUN_ALL_TESTS();
}
