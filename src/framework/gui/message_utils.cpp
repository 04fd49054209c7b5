/*
 * Decides whether a modal state holds by testing the active window first and the main form last.
 */
#include "framework/gui/message_utils.h"

#include <QApplication>
#include <QWidget>

#include "framework/gui/main_form.h"
#include "framework/gui/startup.h"

namespace orva::ORVAMessage {

bool IsModalActive() {
  QWidget* mainForm = KVT::MainForm();
  QWidget* form = QApplication::activeWindow();
  // No window is active while another application has the focus.
  if (form == nullptr) form = mainForm;
  if (form == nullptr) return true;
  if (form->isModal() || QApplication::activeModalWidget() != nullptr) return true;
  if (!form->isEnabled()) return true;
  return mainForm != nullptr && !mainForm->isEnabled();
}

}  // namespace orva::ORVAMessage
