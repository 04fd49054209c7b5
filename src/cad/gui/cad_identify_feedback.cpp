/*
 * Routes the feedback calls of an identification run to Qt's application cursor and to
 * MXTProgressFrm. The object itself holds no state.
 */
#include "cad/gui/cad_identify_feedback.h"

#include <QCursor>
#include <QGuiApplication>
#include <memory>
#include <string>

#include "cad/cad_identifier_base.h"
#include "edit/gui/model_progress_form.h"

namespace mxt::gui {

namespace {

class TCadIdentifyScreenFeedback : public IMXTCadIdentifyFeedback {
 public:
  void SetBusyCursor(bool busy) override {
    if (busy) {
      // Qt keeps override cursors on a stack, so each call with true needs its own call with
      // false, or the wait cursor stays.
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
      QGuiApplication::restoreOverrideCursor();
    }
  }
  void BeginProgress(view::scene::IMXTEdoEditorService* /*editor*/, int max,
                     const std::string& hint) override {
    MXTProgressFrm::ShowProgress(max, hint);
  }
  void StepProgress(int position, const std::string& hint) override {
    MXTProgressFrm::SetProgress(position, hint);
  }
  void EndProgress(view::scene::IMXTEdoEditorService* /*editor*/) override {
    MXTProgressFrm::CloseProgress();
  }
};

}  // namespace

void InstallCadIdentifyFeedback() {
  // Ownership is passed on as a shared pointer; nothing here keeps a reference.
  SetCadIdentifyFeedback(std::make_shared<TCadIdentifyScreenFeedback>());
}

}  // namespace mxt::gui
