#pragma once

// Helpers the program-level window tests share: waiting for a modal window, choosing a page of
// the navigation bar and keeping screenshots (one definition, so that a batch compiling several
// of these files together sees exactly one of each).

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QToolBox>
#include <QWidget>
#include <cstdlib>
#include <functional>

#include "framework/gui/main_form.h"
#include "framework/gui/project_form.h"

namespace vpq::shelltest {

// Runs act on the modal window of type TForm once it is up (the caller waits in its loop).
template <class TForm>
void WhenShown(std::function<void(TForm&)> act, int tries = 1000) {
  QTimer::singleShot(20, [act, tries] {
    if (auto* form = dynamic_cast<TForm*>(QApplication::activeModalWidget())) {
      act(*form);
    } else if (tries > 0) {
      WhenShown<TForm>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the window did not show";
    }
  });
}

// Saves a picture of the widget into $APP_SCREENSHOTS, where that is set.
inline void Shoot(QWidget& widget, const char* name) {
  if (const char* dir = std::getenv("APP_SCREENSHOTS")) {
    QApplication::processEvents();
    widget.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }
}

// A click on the page's header in the navigation bar.
inline void ShowPage(orva::TORVAMainForm& shell, const char* caption) {
  QToolBox* bar = shell.NavBarForm() ? shell.NavBarForm()->Bar() : nullptr;
  ASSERT_NE(bar, nullptr);
  for (int i = 0; i < bar->count(); ++i)
    if (bar->itemText(i) == QString::fromUtf8(caption)) bar->setCurrentIndex(i);
  QApplication::processEvents();
}

}  // namespace vpq::shelltest
