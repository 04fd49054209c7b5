#include "cad/cad_import_actions.h"

namespace mxt {

void TMXTImportCadEpureBaseCommand::LoadLayers(TMXTCADEdoContainer* /*drawing*/) {}
void TMXTImportCadEpureBaseCommand::ClearDrawing() {}
bool TMXTImportCadEpureBaseCommand::ImportFile(const std::string&, TMXTCADEdoContainer&, double) {
  return false;
}
bool TMXTImportCadEpureBaseCommand::ImportYvd(const std::string&, TMXTCADConverter&,
                                              TMXTCADEdoContainer&) {
  return false;
}
void TMXTImportCadEpureAction::Execute() {}
void TMXTImportCadEpureAction::MoveToOrigin(TMXTCADEdoContainer&) {}
void TMXTInsertCadEpureAction::Execute() {}
void TMXTInsertCadEpureAction::PlaceBeside(const TMXTCADEdoContainer&, TMXTCADEdoContainer&) {}
void TMXTClearCadEpureAction::Execute() {}

}  // namespace mxt
