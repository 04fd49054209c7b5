#include "framework/gui/startup.h"
#ifdef TAVELORIX_COMPARE
#include "compare/vpq_project.h"
#include "edit/command_logger.h"
#include "framework/gui/main_form.h"
#endif
#ifdef TAVELORIX_ELEMENT_MODEL
#include "model/elements/element_model_startup.h"
#endif
#ifdef TAVELORIX_PARAM_MODEL
#include "model/param/param_startup.h"
#endif

int main(int argc, char** argv) {
#ifdef TAVELORIX_ELEMENT_MODEL
  // The element model's shared objects, factories and classes live as long as the program.
  mxt::MXTElementModelStartup::TScope elementModel;
#endif
#ifdef TAVELORIX_PARAM_MODEL
  // Parametric elements, the change log's element hook and the making of sub-elements.
  mxt::MXTParamModelStartup::TScope paramModel;
#endif
#ifdef TAVELORIX_COMPARE
  orva::KVT::SetProjectClass(orva::ORVAProjectClass<vpq::TVPQProject>());
  mxt::MXTCommandLogger::InstallWiringLogSource();
  // A refreshed source tells the open project form (quantities and views reload).
  vpq::TVPQProject::SetNotifyHook([](int message) {
    if (orva::TORVAMainForm* form = orva::KVT::MainForm()) form->PostToProjectForm(message);
  });
#endif
  return orva::KVT::Run(argc, argv);
}
