#include "framework/gui/startup.h"
#ifdef TAVELORIX_COMPARE
#include "compare/vpq_project.h"
#endif
#ifdef TAVELORIX_ELEMENT_MODEL
#include "model/elements/element_model_startup.h"
#endif

int main(int argc, char** argv) {
#ifdef TAVELORIX_ELEMENT_MODEL
  // The element model's shared objects, factories and classes live as long as the program.
  mxt::MXTElementModelStartup::TScope elementModel;
#endif
#ifdef TAVELORIX_COMPARE
  orva::KVT::SetProjectClass(orva::ORVAProjectClass<vpq::TVPQProject>());
#endif
  return orva::KVT::Run(argc, argv);
}
