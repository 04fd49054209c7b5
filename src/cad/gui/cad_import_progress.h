#pragma once

// The progress of a drawing import in the modelling progress window: the sink the converter
// reports to, and the window closed again when the import ends, however it ends.

#include "cad/cad_converter.h"

namespace mxt::gui {

class TMXTCADImportProgress {
 public:
  TMXTCADImportProgress() = default;
  // Closes the progress window when it was shown.
  ~TMXTCADImportProgress();
  TMXTCADImportProgress(const TMXTCADImportProgress&) = delete;
  TMXTCADImportProgress& operator=(const TMXTCADImportProgress&) = delete;

  // The sink to hand the converter; valid while this object lives.
  TMXTCADProgressSink GetSink();

 private:
  bool FShown = false;
};

// Has every drawing import show its progress in the modelling progress window. Called once at
// start-up.
void InstallCADImportProgress();

}  // namespace mxt::gui
