#include "app/program_wiring.h"
#include "framework/gui/startup.h"
#include "framework/project_file.h"
#include "platform/heap_policy.h"
#ifdef TAVELORIX_ELEMENT_MODEL
#include "model/elements/element_model_startup.h"
#endif
#ifdef TAVELORIX_PARAM_MODEL
#include "model/param/param_startup.h"
#endif

int main(int argc, char** argv) {
  // Memory a closed project gives back stays with the program for the next one.
  base::KeepFreedHeap();
  // What killed or crashed runs left (work folders, markers, save temporaries) goes first;
  // anything a running process still holds stays.
  orva::ORVAProjectFile::RemoveStaleLeftovers();
#ifdef TAVELORIX_ELEMENT_MODEL
  // The element model's shared objects, factories and classes live as long as the program.
  mxt::MXTElementModelStartup::TScope elementModel;
#endif
#ifdef TAVELORIX_PARAM_MODEL
  // Parametric elements, the change log's element hook and the making of sub-elements.
  mxt::MXTParamModelStartup::TScope paramModel;
#endif
  app::InstallProgramWiring();
  return orva::KVT::Run(argc, argv);
}
