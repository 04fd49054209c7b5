#include "cad/gui/cad_import_progress.h"

#include "edit/gui/model_progress_form.h"

namespace mxt::gui {

TMXTCADImportProgress::~TMXTCADImportProgress() {
  if (FShown) MXTProgressFrm::CloseProgress();
}

TMXTCADProgressSink TMXTCADImportProgress::GetSink() {
  TMXTCADProgressSink sink;
  sink.Show = [this](int maximum, const std::string& hint) {
    FShown = true;
    MXTProgressFrm::ShowProgress(maximum, hint);
  };
  sink.SetPosition = [](int position, const std::string& hint) {
    MXTProgressFrm::SetProgress(position, hint);
  };
  return sink;
}

}  // namespace mxt::gui
