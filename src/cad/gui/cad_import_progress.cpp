/*
 * Routes a converter's progress reports to the modelling progress window. The installed maker
 * creates a new object per call, and destroying that object closes the window if its sink ever
 * asked to show it.
 */
#include "cad/gui/cad_import_progress.h"

#include <memory>

#include "cad/cad_import_actions.h"
#include "edit/gui/model_progress_form.h"

namespace mxt::gui {

TMXTCADImportProgress::~TMXTCADImportProgress() {
  if (FShown) MXTProgressFrm::CloseProgress();
}

TMXTCADProgressSink TMXTCADImportProgress::GetSink() {
  TMXTCADProgressSink sink;
  sink.Show = [this](int maximum, const std::string& hint) {
    // Set before the window opens, so the destructor still closes it if showing throws.
    FShown = true;
    MXTProgressFrm::ShowProgress(maximum, hint);
  };
  sink.SetPosition = [](int position, const std::string& hint) {
    MXTProgressFrm::SetProgress(position, hint);
  };
  return sink;
}

namespace {
class TCADImportProgressWindow : public IMXTCADImportProgress {
 public:
  TMXTCADProgressSink GetSink() override { return FProgress.GetSink(); }

 private:
  TMXTCADImportProgress FProgress;
};
}  // namespace

void InstallCADImportProgress() {
  MXTCADImportActions::SetProgressMaker(
      [] { return std::make_unique<TCADImportProgressWindow>(); });
}

}  // namespace mxt::gui
