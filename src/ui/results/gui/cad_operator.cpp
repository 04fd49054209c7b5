#include "ui/results/gui/cad_operator.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <exception>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "cad/cad_actions.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_import_actions.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_layers.h"
#include "cad/cad_scene_objects_3d.h"
#include "cad/cad_view_culling.h"
#include "cad/cad_wiring.h"
#include "cad/gui/cad_layer_state_form.h"
#include "cad/gui/cad_layer_tree_model.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "edit/model_input_action.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"
#include "model/core/snap_provider_intf.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/element/scene_viewer.h"
#include "view/scene/edo_editor_service.h"

namespace vpq {

namespace {

// A module action as the model-input actions see it. The module's toolbar decides how its
// buttons look, so the actions' check and group settings are not taken over.
class TCADOperatorScreenAction : public mxt::IMXTScreenAction {
 public:
  explicit TCADOperatorScreenAction(QAction* action) : FAction(action) {}
  void SetEnabled(bool value) override {
    if (FAction) FAction->setEnabled(value);
  }
  void SetVisible(bool value) override {
    if (FAction) FAction->setVisible(value);
  }
  void SetAutoCheck(bool) override {}
  void SetGroupIndex(int) override {}
  void SetChecked(bool value) override {
    if (!FAction) return;
    FAction->setCheckable(true);
    FAction->setChecked(value);
  }
  void SetCaption(const std::string& value) override {
    if (FAction) FAction->setText(orva::ToQ(value));
  }

 private:
  QPointer<QAction> FAction;
};

std::shared_ptr<mxt::TMXTProjectModelState> CADOperatorModelState(mxt::TMXT2008Project* project) {
  const auto state = project ? project->GetProjectState() : nullptr;
  return state ? state->GetModelState() : nullptr;
}

void CADOperatorSetEnabled(QAction* action, bool enabled) {
  if (!action) return;
  // A drop-down's button follows its menu's enabled state.
  if (action->menu()) action->menu()->setEnabled(enabled);
  action->setEnabled(enabled);
}

}  // namespace

struct TVPQCADOpeartor::TSide {
  bool IsAudit = true;
  mxt::TMXT2008Project* Project = nullptr;
  view::scene::IMXTEdoEditorService* Editor = nullptr;
  std::shared_ptr<mxt::IMXTEDOSelSetService> Selection;
  // Owned here; its Qt parent (the module) may free it first.
  QPointer<mxt::TMXTCadLayerStateForm> LayerForm;
};

TVPQCADOpeartor::TVPQCADOpeartor(QWidget* module, TSideView submitted,
                                 const std::map<std::string, QAction*>& actions, TSideView audit,
                                 IVPQProject& project, TAxisLookup axisLookup)
    : FProject(project),
      FAudit(std::make_unique<TSide>()),
      FSubmitted(std::make_unique<TSide>()),
      FAxisLookup(std::move(axisLookup)) {
  MakeSide(kCADSideAudit, module, audit);
  MakeSide(kCADSideSubmitted, module, submitted);
  BindActions(actions);
  std::map<std::string, mxt::IMXTScreenAction*> screens;
  for (const auto& [name, action] : FActionsByName) {
    FScreenActions.push_back(std::make_unique<TCADOperatorScreenAction>(action));
    screens[name] = FScreenActions.back().get();
  }
  std::shared_ptr<zeb::IZEBModel> sysInfo;
  try {
    sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  } catch (const std::exception&) {
    // Without the system model no action can be made: the container stays empty and the
    // drawing commands stay disabled.
  }
  FActionContainer = std::make_unique<mxt::TVPQModelInputActionContainer>(screens, sysInfo);
  SetClearedFile();
  SelectInitialSide();
  ShowInitialDrawing();
}

TVPQCADOpeartor::~TVPQCADOpeartor() {
  // The views go with the operator: the drawings' scene objects leave them, so that the next
  // views make their own (a drawing's object lives in one scene at a time).
  for (const int side : {kCADSideAudit, kCADSideSubmitted}) ReleaseDrawing(side);
  for (TSide* side : {FAudit.get(), FSubmitted.get()}) {
    if (!side->LayerForm) continue;
    // The window lives on the drawing only through the operator.
    side->LayerForm->DetachContainer();
    delete side->LayerForm.data();
  }
  for (const QMetaObject::Connection& connection : FConnections) QObject::disconnect(connection);
}

TVPQCADOpeartor::TSide& TVPQCADOpeartor::SideOf(int side) const {
  return side == kCADSideAudit ? *FAudit : *FSubmitted;
}

void TVPQCADOpeartor::MakeSide(int sideNo, QWidget* module, const TSideView& view) {
  TSide& side = SideOf(sideNo);
  side.IsAudit = sideNo == kCADSideAudit;
  side.Project = side.IsAudit ? FProject.GetProjectA() : FProject.GetProjectB();
  side.Editor = view.Editor;
  side.Selection = view.Selection;
  auto* form = new mxt::TMXTCadLayerStateForm(SideDrawing(sideNo), module);
  form->setWindowTitle(form->windowTitle() + "-" +
                       orva::ToQ(side.IsAudit ? kCADLayerCaptionAudit : kCADLayerCaptionSubmitted));
  form->setObjectName(side.IsAudit ? "MXTCadLayerStateFormA" : "MXTCadLayerStateFormB");
  form->hide();
  // A click on a box settles the boxes and the drawing's names (the window's own handler);
  // the side's view then shows the layers.
  if (auto* model = form->GetTreeModel()) {
    auto own = model->OnClick;
    model->OnClick = [this, sideNo, own](mxt::TMXTCADLayerTreeNode* node) {
      if (own) own(node);
      if (sideNo == kCADSideAudit)
        AuditLayerChanged(node);
      else
        SubmittedLayerChanged(node);
    };
  }
  side.LayerForm = form;
}

mxt::TMXTCadLayerStateForm* TVPQCADOpeartor::GetAuditLayerForm() const {
  return FAudit->LayerForm.data();
}

mxt::TMXTCadLayerStateForm* TVPQCADOpeartor::GetSubmittedLayerForm() const {
  return FSubmitted->LayerForm.data();
}

mxt::TMXTCadLayerStateForm* TVPQCADOpeartor::GetLayerForm(int side) const {
  return SideOf(side).LayerForm.data();
}

void TVPQCADOpeartor::HideLayerForms() {
  for (TSide* side : {FAudit.get(), FSubmitted.get()})
    if (side->LayerForm) side->LayerForm->HideForm();
}

mxt::TMXT2008Project* TVPQCADOpeartor::SideProject(int side) const {
  return SideOf(side).Project;
}

mxt::TMXTCADEdoContainer* TVPQCADOpeartor::SideDrawing(int side) const {
  mxt::TMXT2008Project* project = SideOf(side).Project;
  return project ? mxt::MXTCADWiring::CADContainerOf(*project) : nullptr;
}

bool TVPQCADOpeartor::SideHasDrawing(int side) const {
  const auto state = CADOperatorModelState(SideOf(side).Project);
  return state && state->GetOption(3);
}

QAction* TVPQCADOpeartor::BoundAction(const std::string& name) const {
  const auto it = FActionsByName.find(name);
  return it == FActionsByName.end() ? nullptr : it->second;
}

void TVPQCADOpeartor::BindActions(const std::map<std::string, QAction*>& actions) {
  for (const TVPQCADActionName& names : kCADActionNames) {
    const auto it = actions.find(names.Module);
    QAction* action = it == actions.end() ? nullptr : it->second;
    FActionList.push_back(action);
    if (!action) continue;
    FActionsByName[names.Action] = action;
    const std::string name = names.Action;
    FConnections.push_back(QObject::connect(action, &QAction::triggered, action, [this, name] {
      try {
        ExecuteAction(name);
      } catch (const std::exception& error) {
        base::ShowPrompt(error.what());
      }
    }));
  }
}

// ---- sides ----

void TVPQCADOpeartor::SelectSide(int sideNo) {
  TSide& side = SideOf(sideNo);
  FActionContainer->SetProject(side.Project);
  FActionContainer->SetEditorService(side.Editor);
  FActionContainer->SetCADLayerStateService(side.LayerForm.data());
  FActionContainer->SetSelSetService(side.Selection);
  FActionContainer->SetAxisService(FAxisLookup ? FAxisLookup(side.IsAudit) : nullptr);
  // An identification changes the side's elements: its view shows the floor again.
  FActionContainer->SetRefreshHost([this, sideNo] { RefreshSide(sideNo); });
  FCurrentSide = sideNo;
}

void TVPQCADOpeartor::SelectInitialSide() {
  SelectSide(SideHasDrawing(kCADSideSubmitted) ? kCADSideSubmitted : kCADSideAudit);
}

void TVPQCADOpeartor::ShowInitialDrawing() {
  for (const int side : {kCADSideAudit, kCADSideSubmitted}) {
    if (!SideHasDrawing(side)) continue;
    // A drawing read back from the side's file comes with the drawing-shown flag off, and the
    // display leaves the drawing's layers out while it is: the drawing that is shown here
    // must come with the flag on, or the reopened comparison would never show it.
    if (const auto state = CADOperatorModelState(SideProject(side))) state->SetCADTypesSwitch(true);
    LoadSideLayers(side);
    // The module offers the drawing commands only once a drawing is there.
    EnableDrawingActions(true);
    return;
  }
  EnableDrawingActions(false);
}

void TVPQCADOpeartor::LoadSideLayers(int sideNo) {
  TSide& side = SideOf(sideNo);
  mxt::TMXTCADEdoContainer* drawing = SideDrawing(sideNo);
  const auto state = CADOperatorModelState(side.Project);
  if (!drawing || !state || !side.LayerForm) return;
  mxt::TMXTCADLayerTree& tree = side.LayerForm->GetLayerLogic().GetTree();
  {
    mxt::TMXTCADLayerTree::TUpdateGuard update(tree);
    if (tree.IsEmpty()) {
      mxt::TMXTCADLayerBuilder::CreateKnownLayers(drawing);
      mxt::TMXTCADLayerBuilder::ResetLayerTree(&tree, drawing);
    }
    mxt::TMXTCADLayerBuilder::SyncLayerTree(&tree, drawing);
  }
  state->SetOption(3, true);
  drawing->SetVisibleLayerNames(mxt::TMXTCADLayerBuilder::GetCheckedLayerNames(&tree));
  state->SetCurElementType(mxt::kCADDrawingElementType);
  RefreshSide(sideNo);
  FitDrawing(sideNo);
}

void TVPQCADOpeartor::FitDrawing(int sideNo) {
  TSide& side = SideOf(sideNo);
  mxt::TMXTCADEdoContainer* drawing = SideDrawing(sideNo);
  if (!drawing || !side.Editor) return;
  // The culling shows only what lies in the view, and a zoom to the whole model fits only
  // what is shown: the shown layers' objects are all shown for the zoom, then culled for the
  // view it gives.
  mxt::TMXTCADLayers& layers = *drawing->GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) {
    mxt::TMXTCADLayer* layer = layers.GetItem(i);
    if (!layer->IsVisible()) continue;
    for (mxt::TMXTCADElementDrawObj* edo : layer->GetEdoList())
      if (auto* object = dynamic_cast<mxt::TMXTCADElementDrawObj3D*>(edo->GetSceneObjectIfAny()))
        object->SetVisible(true);
  }
  side.Editor->ZoomExtents();
  side.Editor->ZoomExtents();
  // The zoom fits the elements only: the view widens to take in the drawing's box too.
  const auto size = side.Editor->GetViewportSize();
  if (size[0] > 0 && size[1] > 0 && drawing->GetEdoCount() > 0) {
    const mxt::TMXTBox3d box = drawing->GetBox3d();
    view::scene::TMXTScreenRect r{0, 0, double(size[0]), double(size[1])};
    bool outside = false;
    for (const double x : {box.MinX, box.MaxX})
      for (const double y : {box.MinY, box.MaxY}) {
        const auto p = side.Editor->WorldToScreen({x, y, 0});
        outside = outside || p[0] < r.Left || p[0] > r.Right || p[1] < r.Top || p[1] > r.Bottom;
        r.Left = std::min(r.Left, p[0]);
        r.Right = std::max(r.Right, p[0]);
        r.Top = std::min(r.Top, p[1]);
        r.Bottom = std::max(r.Bottom, p[1]);
      }
    if (outside) {
      // A margin keeps the drawing's outer lines off the view's border.
      const double mx = (r.Right - r.Left) * 0.04, my = (r.Bottom - r.Top) * 0.04;
      const view::scene::TMXTScreenRect wide{r.Left - mx, r.Top - my, r.Right + mx, r.Bottom + my};
      // The window zoom of the interface animates and leaves small scale steps out; the
      // viewer's own fit takes any scale.
      if (auto* viewer = dynamic_cast<view::element::TMXTSceneViewer*>(side.Editor))
        viewer->ZoomToScreenRect(wide);
      else
        side.Editor->ZoomToWindow(wide);
    }
  }
  drawing->UpdateViewCulling(side.Editor, 1);
  side.Editor->Refresh();
}

void TVPQCADOpeartor::ReleaseDrawing(int sideNo) {
  mxt::TMXTCADEdoContainer* drawing = SideDrawing(sideNo);
  if (!drawing) return;
  drawing->ReleaseLayerSceneObjects(drawing->GetLayerNames());
  if (mxt::TMXTCADHideEdosContainer* aggregates = drawing->GetHideEdosContainer())
    for (int i = 0; i < aggregates->GetCount(); ++i) aggregates->GetItem(i)->FreeSceneObjects();
}

void TVPQCADOpeartor::ViewClearing(bool isAudit, bool before) {
  const int sideNo = isAudit ? kCADSideAudit : kCADSideSubmitted;
  mxt::TMXTCADEdoContainer* drawing = SideDrawing(sideNo);
  if (!drawing) return;
  if (before) {
    ReleaseDrawing(sideNo);
    return;
  }
  const auto state = CADOperatorModelState(SideProject(sideNo));
  if (!SideHasDrawing(sideNo) || !state || !state->GetCADTypesSwitch()) return;
  view::scene::IMXTEdoEditorService* editor = SideOf(sideNo).Editor;
  drawing->ApplyVisibleLayers(editor, drawing->GetVisibleLayerNames());
}

void TVPQCADOpeartor::ViewChanged(bool isAudit, std::uint8_t kind) {
  // kind 0 is the end of an update, no change of the view.
  const int sideNo = isAudit ? kCADSideAudit : kCADSideSubmitted;
  if (kind == 0 || !SideHasDrawing(sideNo)) return;
  if (mxt::TMXTCADEdoContainer* drawing = SideDrawing(sideNo))
    drawing->UpdateViewCulling(SideOf(sideNo).Editor, kind);
}

void TVPQCADOpeartor::AuditLayerChanged(mxt::TMXTCADLayerTreeNode* /*node*/) {
  SideLayerChanged(kCADSideAudit);
}

void TVPQCADOpeartor::SubmittedLayerChanged(mxt::TMXTCADLayerTreeNode* /*node*/) {
  SideLayerChanged(kCADSideSubmitted);
}

void TVPQCADOpeartor::SideLayerChanged(int sideNo) {
  // The window's click handler has settled the boxes and this side's visible names; only this
  // side's view follows.
  TSide& side = SideOf(sideNo);
  mxt::TMXTCADEdoContainer* drawing = SideDrawing(sideNo);
  if (drawing && side.LayerForm)
    drawing->SetVisibleLayerNames(
        mxt::TMXTCADLayerBuilder::GetCheckedLayerNames(&side.LayerForm->GetLayerLogic().GetTree()));
  RefreshSide(sideNo);
}

void TVPQCADOpeartor::RefreshSide(int sideNo) {
  TSide& side = SideOf(sideNo);
  mxt::TMXTCADEdoContainer* drawing = SideDrawing(sideNo);
  if (!drawing || !side.Project) return;
  drawing->GetLayers()->RefreshDisplay(side.Editor, side.Project);
  if (side.Editor) side.Editor->Refresh();
}

void TVPQCADOpeartor::EnableDrawingActions(bool enabled) {
  for (std::size_t i = 3; i < FActionList.size(); ++i)
    CADOperatorSetEnabled(FActionList[i], enabled);
}

// ---- actions ----

void TVPQCADOpeartor::ExecuteAction(const std::string& name) {
  const std::shared_ptr<mxt::IMXTAxisService> axis =
      FAxisLookup ? FAxisLookup(FCurrentSide == kCADSideAudit) : nullptr;
  if (name == "acShowSelCadLayer" || name == "acShowNonSelCadLayer")
    if (const auto state = CADOperatorModelState(SideProject(FCurrentSide)))
      state->SetCurElementType(mxt::kCADDrawingElementType);
  if (name == "acImportCadEpureA") {
    ImportToSide(kCADSideAudit);
    return;
  }
  if (name == "acImportCadEpureB") {
    ImportToSide(kCADSideSubmitted);
    return;
  }
  if (name == "acClearCadEpure") {
    FActionContainer->Execute(name);
    if (!SideHasDrawing(FCurrentSide)) {
      RefreshSide(FCurrentSide);
      EnableDrawingActions(false);
    }
    return;
  }
  FActionContainer->SetAxisService(axis);
  FActionContainer->Execute(name);
}

void TVPQCADOpeartor::ImportToSide(int sideNo) {
  const bool audit = sideNo == kCADSideAudit;
  const int other = audit ? kCADSideSubmitted : kCADSideAudit;
  const std::string action = audit ? "acImportCadEpureA" : "acImportCadEpureB";
  if (SideHasDrawing(other)) {
    if (base::ConfirmDlg(audit ? kMsgClearSubmittedFirst : kMsgClearAuditFirst,
                         base::kMbIconQuestion) != base::kMrYes)
      return;
    ClearSide(other);
    RefreshSide(other);
    SelectSide(sideNo);
    FActionContainer->Execute(action);
  } else {
    SelectSide(sideNo);
    FActionContainer->Execute(action);
  }
  if (SideHasDrawing(sideNo)) {
    FitDrawing(sideNo);
    EnableDrawingActions(true);
    FCurrentSide = sideNo;
  } else {
    EnableDrawingActions(false);
  }
}

void TVPQCADOpeartor::ClearSide(int sideNo) {
  TSide& side = SideOf(sideNo);
  if (view::scene::IMXTEdoEditorService* editor = FActionContainer->GetEditorService()) {
    editor->ConfirmRootInput();
    if (mxt::IMXTSnapEDOPointProvider* snap = editor->GetSnapProvider())
      snap->UpdateCandidates({}, {});
  }
  if (mxt::TMXTCADEdoContainer* drawing = SideDrawing(sideNo)) {
    drawing->Clear();
    drawing->SetVisibleLayerNames({});
  }
  if (const auto state = CADOperatorModelState(side.Project)) state->SetOption(3, false);
  if (side.LayerForm) {
    mxt::TMXTCADLayerTree& tree = side.LayerForm->GetLayerLogic().GetTree();
    mxt::TMXTCADLayerTree::TUpdateGuard update(tree);
    tree.Clear();
  }
}

void TVPQCADOpeartor::SetClearedFile() {
  // Clearing deletes only the file that keeps this side's drawing in the comparison's
  // attachment folder; a takeoff project's own folder is never touched.
  auto* clear =
      dynamic_cast<mxt::TMXTClearCadEpureAction*>(FActionContainer->FindAction("acClearCadEpure"));
  if (!clear) return;
  clear->SetDrawingFileOf([this](const mxt::TMXT2008Project& project) -> std::string {
    const std::string& folder = FProject.GetAttachFolder();
    if (folder.empty()) return {};
    const char* file = nullptr;
    if (&project == FProject.GetProjectA()) file = kSideDrawingA;
    if (&project == FProject.GetProjectB()) file = kSideDrawingB;
    return file ? base::IncludeTrailingPathDelimiter(folder) + file : std::string();
  });
}

}  // namespace vpq
