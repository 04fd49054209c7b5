#pragma once

// The CAD drawings of the difference analysis (module 104): a drawing can lie under the audit
// side or under the submitted side, one side at a time. The operator owns one layer display
// window per side, routes the module's CAD actions to the comparison's model-input actions,
// points those actions at the side they work on and asks before an import into one side takes
// away the other side's drawing.
//
// The module's actions keep their own names; the model-input actions are named after their
// classes. The operator maps the one to the other once (kCADActionNames).

#include <QMetaObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace mxt {
class IMXTAxisService;
class IMXTEDOSelSetService;
class IMXTScreenAction;
class TMXT2008Project;
class TMXTCADEdoContainer;
class TMXTCADLayerTreeNode;
class TMXTCadLayerStateForm;
class TVPQModelInputActionContainer;
}  // namespace mxt

namespace view::scene {
class IMXTEdoEditorService;
}

namespace vpq {

class IVPQProject;

// The sides as the operator numbers them.
inline constexpr int kCADSideSubmitted = 0;
inline constexpr int kCADSideAudit = 1;

inline constexpr char kCADLayerCaptionAudit[] = "审核工程";
inline constexpr char kCADLayerCaptionSubmitted[] = "送审工程";
inline constexpr char kMsgClearSubmittedFirst[] =
    "要先删除送审中的CAD图才能在审核中导入，是否删除？";
inline constexpr char kMsgClearAuditFirst[] = "要先删除审核中的CAD图才能在送审中导入，是否删除？";

// A module action's name and the model-input action's name it runs, in the order the
// operator enables them (the first three, the imports, are never disabled).
struct TVPQCADActionName {
  const char* Module;
  const char* Action;
};
inline constexpr std::array<TVPQCADActionName, 12> kCADActionNames{{
    {"acImportCAD", "acImportCadEpure"},
    {"acImportCADToA", "acImportCadEpureA"},
    {"acImportCADToB", "acImportCadEpureB"},
    {"acInsertCAD", "acInsertCadEpure"},
    {"acClearCAD", "acClearCadEpure"},
    {"acLocateCAD", "acRepositionCadEpure"},
    {"acSetCADScale", "acSetPlottingScale"},
    {"acCADLayerState", "acSetCadLayerState"},
    {"acShowSelectedLayer", "acShowSelCadLayer"},
    {"acHideSelectedLayer", "acShowNonSelCadLayer"},
    {"acExportCAD", "acExportSelectCadEdo"},
    {"acCADLayer", "acShowCadLayerStateMenu"},
}};

class TVPQCADOpeartor {
 public:
  // What the operator takes of one side's view: its editor service and selection.
  struct TSideView {
    view::scene::IMXTEdoEditorService* Editor = nullptr;
    std::shared_ptr<mxt::IMXTEDOSelSetService> Selection;
  };
  // The axis intersections of the side's current floor (nil without).
  using TAxisLookup = std::function<std::shared_ptr<mxt::IMXTAxisService>(bool isAudit)>;

  // module: owner of the layer windows; actions: the module's actions by their names (the
  // CAD ones are bound here); project: the comparison, which outlives the operator.
  TVPQCADOpeartor(QWidget* module, TSideView submitted,
                  const std::map<std::string, QAction*>& actions, TSideView audit,
                  IVPQProject& project, TAxisLookup axisLookup = {});
  ~TVPQCADOpeartor();
  TVPQCADOpeartor(const TVPQCADOpeartor&) = delete;
  TVPQCADOpeartor& operator=(const TVPQCADOpeartor&) = delete;

  mxt::TMXTCadLayerStateForm* GetAuditLayerForm() const;
  mxt::TMXTCadLayerStateForm* GetSubmittedLayerForm() const;
  mxt::TMXTCadLayerStateForm* GetLayerForm(int side) const;
  void HideLayerForms();

  void SelectSide(int side);
  void SelectInitialSide();
  void ShowInitialDrawing();
  // The side's drawing shown in its view with its layer tree.
  void LoadSideLayers(int side);
  void AuditLayerChanged(mxt::TMXTCADLayerTreeNode* node);
  void SubmittedLayerChanged(mxt::TMXTCADLayerTreeNode* node);
  // Every action from the fourth on (the imports are never touched).
  void EnableDrawingActions(bool enabled);
  // What every bound action runs (name: the model-input action's name).
  void ExecuteAction(const std::string& name);
  void ImportToSide(int side);
  void ClearSide(int side);
  // After a side's view changed (the view's draw kind: 1 fitted, 2 magnified, 3 reduced,
  // 4 panned): the drawing's culling follows.
  void ViewChanged(bool isAudit, std::uint8_t kind);
  // Before (before true) and after a side's view was emptied for another row: the drawing
  // leaves the scene and comes back into it.
  void ViewClearing(bool isAudit, bool before);

  int GetCurrentSide() const { return FCurrentSide; }
  bool SideHasDrawing(int side) const;
  mxt::TMXT2008Project* SideProject(int side) const;
  mxt::TMXTCADEdoContainer* SideDrawing(int side) const;
  mxt::TVPQModelInputActionContainer& GetActionContainer() const { return *FActionContainer; }
  // The module action bound to the model-input action's name; nil when none.
  QAction* BoundAction(const std::string& name) const;

 private:
  struct TSide;
  TSide& SideOf(int side) const;
  void MakeSide(int side, QWidget* module, const TSideView& view);
  void SideLayerChanged(int side);
  void RefreshSide(int side);
  // The side's view zoomed to its model and drawing, the drawing culled for that view.
  void FitDrawing(int side);
  // The drawing's scene objects and aggregates leave the side's view.
  void ReleaseDrawing(int side);
  void BindActions(const std::map<std::string, QAction*>& actions);
  void SetClearedFile();

  IVPQProject& FProject;
  std::unique_ptr<TSide> FAudit, FSubmitted;
  // Not owned: the module's actions by the model-input actions' names, and in enabling order.
  std::map<std::string, QAction*> FActionsByName;
  std::vector<QAction*> FActionList;
  std::vector<std::unique_ptr<mxt::IMXTScreenAction>> FScreenActions;
  // The module's actions outlive the operator: their bindings go with it.
  std::vector<QMetaObject::Connection> FConnections;
  std::unique_ptr<mxt::TVPQModelInputActionContainer> FActionContainer;
  TAxisLookup FAxisLookup;
  int FCurrentSide = kCADSideAudit;
};

}  // namespace vpq
