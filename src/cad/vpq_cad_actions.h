#pragma once

// The CAD actions of the comparison program: the drawing actions of the modelling program's
// CAD menu, as the difference analysis uses them on either side's drawing. The action
// container of the difference analysis makes them by class name ("TVPQ" + the action's name
// without "ac" + "Action") and points them at one side at a time.

#include <string>

#include "cad/cad_command_actions.h"
#include "cad/cad_import_actions.h"

namespace mxt {

// The actions that work on the selection, the layer display and the placement of the side's
// drawing add nothing to the modelling program's.
class TVPQShowNonSelCadLayerAction : public TMXTShowNonSelCadLayerAction {};
class TVPQShowSelCadLayerAction : public TMXTShowSelCadLayerAction {};
class TVPQSetCadLayerStateAction : public TMXTSetCadLayerStateAction {};
class TVPQShowCadLayerStateMenuAction : public TMXTShowCadLayerStateMenuAction {};
class TVPQExportSelectCadEdoAction : public TMXTExportSelectCadEdoAction {};
class TVPQRepositionCadEpureAction : public TMXTRepositionCadEpureAction {};
class TVPQSetPlottingScaleAction : public TMXTSetPlottingScaleAction {};

// The import into a side: it remembers its own last file, leaves the layer display as it is
// when it clears the side's drawing, switches the side to the drawing's element type before
// the display and shows the scene objects the display made instead of making them anew.
class TVPQImportCadEpureAction : public TMXTImportCadEpureAction {
 public:
  // The file the comparison's import offered and read last ("" at start).
  static std::string& LastDrawingFile();

 protected:
  std::string& LastFile() override { return LastDrawingFile(); }
  void AfterClear() override {}
  void BeforeLayerDisplay() override;
  void MakeSceneObjects(TMXTCADEdoContainer& drawing) override;
};

// "导入到审核" and "导入到送审": the same import; the difference analysis picks the side first.
class TVPQImportCadEpureAAction : public TVPQImportCadEpureAction {};
class TVPQImportCadEpureBAction : public TVPQImportCadEpureAction {};

// The insert beside a side's drawing, showing the scene objects as the comparison's import
// does (the side keeps its element type).
class TVPQInsertCadEpureAction : public TMXTInsertCadEpureAction {
 protected:
  void MakeSceneObjects(TMXTCADEdoContainer& drawing) override;
};

class TVPQClearCadEpureAction : public TMXTClearCadEpureAction {};

namespace VPQCADActions {
// Registers the comparison's CAD action classes by name in this program's action registry.
// Called once at start-up.
void RegisterVPQCADActions();
// Shows the scene objects of the drawing's shown layers that the display made; the objects
// of a culling aggregate stay in it.
void ShowMadeSceneObjects(TMXTCADEdoContainer& drawing);
}  // namespace VPQCADActions

}  // namespace mxt
