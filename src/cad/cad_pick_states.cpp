/*
 * Lets the user pick objects of an imported CAD drawing and moves them into the layer of a
 * requested type. The moving state settles its target layer in Restart and starts a picking child
 * in DoActivate; when the child ends, Changed hands its code to EndCADPickRound, which calls
 * DoCancel to move the selection or DoConfirm to drop it. Parent and child share the selection
 * set: the child fills it, widening a click by shift keys or palette mode, and the parent empties
 * it. The palette maker and its in-use flag are process-wide, under one mutex.
 */
#include "cad/cad_pick_states.h"

#include <memory>
#include <mutex>
#include <utility>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/format.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layers.h"
#include "model/core/edo_container.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// One mutex guards both the maker and the in-use flag. It is not recursive, so code that holds it
// must not call PaletteInUse or MarkPaletteInUse, which lock it again.
std::mutex& PickPaletteLock() {
  static std::mutex lock;
  return lock;
}

TMXTCadSelTypePaletteMaker& PickPaletteMaker() {
  static TMXTCadSelTypePaletteMaker maker;
  return maker;
}

bool& PickPaletteInUse() {
  static bool inUse = false;
  return inUse;
}

// Type 0 is outside the range on purpose: TargetLayerType returns 0 for a missing or unusable
// parameter, and this check then turns it away.
bool PickIsKnownLayerType(std::uint8_t layerType) {
  return layerType >= 1 && layerType <= cadlt::Last;
}

}  // namespace

const TMXTElementTypeSet& CADPickSelectableTypes() {
  static const TMXTElementTypeSet types{cadet::Line, cadet::Text, cadet::Image};
  return types;
}

const TMXTElementTypeSet& CADPickExcludedTypes() {
  static const TMXTElementTypeSet types{74, 75, 78, 250};
  return types;
}

// The second lookup also runs when the state has a CAD container of another class, because the
// failed cast gives null just as a missing container does.
TMXTCADEdoContainer* CADDrawingOf(const TMXTCommandState& state) {
  if (auto* drawing = dynamic_cast<TMXTCADEdoContainer*>(state.GetCADContainer())) return drawing;
  if (auto* container = state.GetEDOContainer())
    return dynamic_cast<TMXTCADEdoContainer*>(container->GetCADContainer());
  return nullptr;
}

void RefreshCADDisplay(const TMXTCommandState& state, TMXTCADEdoContainer& drawing) {
  auto* view = state.GetEditorService();
  drawing.ApplyVisibleLayers(view, drawing.GetVisibleLayerNames());
  if (view) view->Refresh();
}

void StartCADPickRound(TMXTCommandState& state) {
  auto child = std::dynamic_pointer_cast<TMXTPickCadMultiSelectCommandState>(
      state.SwitchToState("TMXTPickCadMultiSelectCommandState", nullptr));
  // Without a child of the expected class no round starts. The record and the pick sets are given
  // before StartState so that the child already has them when it begins.
  if (!child) return;
  child->SetCommandRecord(state.GetCommandRecord());
  child->SetSelectableTypes(CADPickSelectableTypes());
  child->SetExcludedPickTypes(CADPickExcludedTypes());
  state.StartState(child);
}

// The names run against intuition: code 1 goes to DoCancel, which in the moving state carries out
// the move, and code 2 goes to DoConfirm, which discards the selection. Swapping them would lose
// the user's picks.
void EndCADPickRound(TMXTCommandState& state, std::uint8_t code) {
  if (code != 1 && code != 2) return;
  // Ending the command may drop the last reference to the state.
  const auto self = state.shared_from_this();
  bool done = false;
  if (code == 1)
    state.DoCancel(done);
  else
    state.DoConfirm(done);
  if (done)
    if (auto* view = state.GetEditorService()) view->CancelRootInput();
}

// ---- the palette ----

namespace MXTCadSelType {

void SetPaletteMaker(TMXTCadSelTypePaletteMaker maker) {
  std::lock_guard guard(PickPaletteLock());
  PickPaletteMaker() = std::move(maker);
}

std::unique_ptr<IMXTCadSelTypePalette> MakePalette() {
  TMXTCadSelTypePaletteMaker maker;
  {
    std::lock_guard guard(PickPaletteLock());
    // The maker is copied under the lock and called after it is released. MarkPaletteInUse takes
    // the same mutex, so doing all of this inside the block would deadlock.
    maker = PickPaletteMaker();
  }
  if (!maker) return nullptr;
  auto palette = maker();
  if (palette) MarkPaletteInUse();
  return palette;
}

bool PaletteInUse() {
  std::lock_guard guard(PickPaletteLock());
  return PickPaletteInUse();
}

void MarkPaletteInUse() {
  std::lock_guard guard(PickPaletteLock());
  PickPaletteInUse() = true;
}

}  // namespace MXTCadSelType

// ---- the selection step ----

TMXTPickCadMultiSelectCommandState::TMXTPickCadMultiSelectCommandState() = default;

TMXTPickCadMultiSelectCommandState::~TMXTPickCadMultiSelectCommandState() = default;

// The chain runs from the most derived class to the base, so each level puts its own name in front
// of what its parent returns.
std::vector<std::string> TMXTPickCadMultiSelectCommandState::ClassNameChain() const {
  auto chain = TMXTMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTPickCadMultiSelectCommandState");
  return chain;
}

void TMXTPickCadMultiSelectCommandState::Create(view::scene::IMXTEdoEditorService* editorService,
                                                TMXT2008Project* project,
                                                std::vector<std::int32_t> params) {
  TMXTMultiSelectState::Create(editorService, project, std::move(params));
  FPalette = MXTCadSelType::MakePalette();
  if (!FPalette || !MXTCadSelType::PaletteInUse()) return;
  // The handler captures the service pointer, not this state, so the service has to outlive the
  // palette that may call it.
  FPalette->SetOnEscape([editorService] {
    if (editorService) editorService->ConfirmRootInput();
  });
  FPalette->ShowOver(editorService);
}

// Ctrl or Alt held by the user wins over the palette. With the mode at ByColor, a plain click
// gains kAltKey, while a Ctrl+click comes back unchanged and still takes the layer. A state
// without its own palette counts as Single, even if another one was made earlier.
TMXTShiftState TMXTPickCadMultiSelectCommandState::EffectiveShift(TMXTShiftState shift) const {
  if (!MXTCadSelType::PaletteInUse() || (shift & (kCtrlKey | kAltKey))) return shift;
  const std::uint8_t mode = FPalette ? FPalette->GetSelectMode() : cadsm::Single;
  if (mode == cadsm::ByLayer) return shift | kCtrlKey;
  if (mode == cadsm::ByColor) return shift | kAltKey;
  return shift;
}

void TMXTPickCadMultiSelectCommandState::DoMouseDownAt(TMXTScreenPoint screenPt,
                                                       const geom::THVNPoint3d& worldPt,
                                                       double callerValue, double baseAngle,
                                                       TMXTShiftState shift) {
  // The base class handles the click first, because the code below reads the object it picked and
  // the state it left that object in.
  TMXTMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
  // A polygon point or a box corner picked nothing.
  if (IsPolygonMode() || BoxStarted()) return;
  auto* hit = dynamic_cast<TMXTCADElementDrawObj*>(GetPickedEDO());
  const auto& selection = GetSelSetService();
  if (!hit || !selection) return;
  const TMXTShiftState effective = EffectiveShift(shift);
  if (!(effective & (kCtrlKey | kAltKey))) return;
  TMXTCADEdoContainer* drawing = hit->GetCADContainer();
  // An object that knows no container of its own is looked up in the drawing this state works on.
  if (!drawing) drawing = CADDrawingOf(*this);
  if (!drawing) return;
  // Every object follows the state the click left the clicked one in.
  if (effective & kCtrlKey)
    drawing->GetLayers()->SelectSameLayer(hit, *selection);
  else
    drawing->GetLayers()->SelectSameColor(hit, *selection);
}

// ---- moving picked objects into a known layer ----

std::vector<std::string> TMXTPickCadEdoBorderCommandState::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTPickCadEdoBorderCommandState");
  return chain;
}

std::uint8_t TMXTPickCadEdoBorderCommandState::TargetLayerType() const {
  const auto& params = GetParams();
  // The range is checked before the narrowing cast. A parameter of 300 would otherwise wrap to 44
  // and could pass for a real type; here it gives 0, which GetTargetLayer refuses.
  if (params.empty() || params.front() < 0 || params.front() > 255) return 0;
  return static_cast<std::uint8_t>(params.front());
}

TMXTCADLayer* TMXTPickCadEdoBorderCommandState::GetTargetLayer() const {
  const std::uint8_t type = TargetLayerType();
  TMXTCADEdoContainer* drawing = CADDrawingOf(*this);
  if (!drawing || !PickIsKnownLayerType(type)) return nullptr;
  return drawing->GetLayers()->FindLayerByType(type);
}

bool TMXTPickCadEdoBorderCommandState::AcceptEdo(TMXTCADElementDrawObj* edo) const {
  return dynamic_cast<TMXTCADLineEDO*>(edo) && edo->GetCADLayer() &&
         edo->GetCADLayer()->GetLayerType() == cadlt::Imported;
}

void TMXTPickCadEdoBorderCommandState::Restart() {
  TMXTCADEdoContainer* drawing = CADDrawingOf(*this);
  FTargetLayer = GetTargetLayer();
  // The known layers are created just when a drawing exists and the type is in range, and the
  // search is then repeated. A target found here also implies a drawing, which is why drawing can
  // be dereferenced further down.
  if (!FTargetLayer && drawing && PickIsKnownLayerType(TargetLayerType())) {
    // A drawing gets its known layers when it is loaded; one made otherwise gets them now.
    TMXTCADLayerBuilder::CreateKnownLayers(drawing);
    FTargetLayer = GetTargetLayer();
  }
  if (!FTargetLayer) {
    // Nothing could be moved anywhere: the command is refused.
    const std::string name = CADKnownLayerName(TargetLayerType());
    base::ShowPrompt(base::Format(kMsgPickCadNoTargetLayer, {name}));
    // The exception leaves before the base Restart and before PrepareLayers, so a refused command
    // changes neither the selection nor the layers' visibility.
    throw base::Exception(base::Format(kMsgPickCadNoTargetLayer, {name}));
  }
  PrepareLayers(*drawing);
  TMXTCommandState::Restart();
}

void TMXTPickCadEdoBorderCommandState::PrepareLayers(TMXTCADEdoContainer& drawing) {
  if (const auto& selection = GetSelSetService()) {
    // Runs from the end because Remove shortens the list; going forwards would skip the item after
    // each removed one. Objects without a layer stay selected here and are sorted out by AcceptEdo
    // later.
    for (int i = selection->GetCount() - 1; i >= 0; --i) {
      auto* edo = dynamic_cast<TMXTCADElementDrawObj*>(selection->GetItem(i));
      if (edo && edo->GetCADLayer() && edo->GetCADLayer()->GetLayerType() != cadlt::Imported)
        selection->Remove(edo);
    }
  }
  TMXTCADLayers& layers = *drawing.GetLayers();
  auto* view = GetEditorService();
  bool changed = layers.ShowLayersOfType(view, GetProject(), false, cadlt::Imported);
  // The call stands to the left of || so that it runs for each type. The other way round, the
  // first change would short-circuit the remaining calls and leave their layers shown.
  for (std::uint8_t t = 1; t <= cadlt::Last; ++t)
    changed = layers.HideLayersOfType(view, GetProject(), false, t) || changed;
  if (changed) RefreshCADDisplay(*this, drawing);
}

void TMXTPickCadEdoBorderCommandState::DoActivate() {
  TMXTCommandState::DoActivate();
  StartCADPickRound(*this);
}

// Works in two passes: the accepted objects are collected first and then moved, so the selection
// is not walked while objects change layers. The selection is emptied afterwards, including
// objects that were not accepted.
void TMXTPickCadEdoBorderCommandState::MovePicked() {
  const auto& selection = GetSelSetService();
  if (!selection || selection->GetCount() == 0) return;
  std::vector<TMXTCADElementDrawObj*> moving;
  for (int i = 0; i < selection->GetCount(); ++i) {
    auto* edo = dynamic_cast<TMXTCADElementDrawObj*>(selection->GetItem(i));
    // Only objects of the target's own drawing can change layers within it.
    if (edo && FTargetLayer && AcceptEdo(edo) &&
        edo->GetCADLayer()->GetOwner() == FTargetLayer->GetOwner())
      moving.push_back(edo);
  }
  for (TMXTCADElementDrawObj* edo : moving) {
    // The old layer must be read before RemoveEdo, since it is recorded as the origin once the
    // object sits in the target.
    TMXTCADLayer* from = edo->GetCADLayer();
    from->RemoveEdo(edo);
    FTargetLayer->AddEdo(edo);
    edo->SetOriginLayer(from);
  }
  selection->Clear();
  // Objects moved into a hidden layer are still on screen until the display is rebuilt. A visible
  // target needs no rebuild.
  if (FTargetLayer && !FTargetLayer->IsVisible())
    if (TMXTCADEdoContainer* drawing = CADDrawingOf(*this)) RefreshCADDisplay(*this, *drawing);
}

void TMXTPickCadEdoBorderCommandState::DoCancel(bool& done) {
  TMXTCommandState::DoCancel(done);
  MovePicked();
}

void TMXTPickCadEdoBorderCommandState::DoConfirm(bool& done) {
  TMXTCommandState::DoConfirm(done);
  if (const auto& selection = GetSelSetService()) selection->Clear();
}

void TMXTPickCadEdoBorderCommandState::Changed(std::uint8_t code) {
  TMXTCommandState::Changed(code);
  EndCADPickRound(*this, code);
}

// Counts whatever is selected, of any class or layer; the acceptance check is left to MovePicked.
bool TMXTPickCadEdoBorderCommandState::IsCompleteOnStart() const {
  const auto& selection = GetSelSetService();
  return selection && selection->GetCount() > 0;
}

std::string TMXTPickCadEdoBorderCommandState::GetPromptText() const {
  const auto child = GetChildState();
  // The picking child carries this state's own command record, so its prompt would be this
  // state's. The child is asked just when it has another record or runs a child of its own.
  if (!child ||
      (SameRecordRow(child->GetCommandRecord(), GetCommandRecord()) && !child->GetChildState()))
    return GetPrompt();
  return child->GetPromptText();
}

std::string TMXTPickCadEdoBorderCommandState::GetPrompt() const {
  // Before Restart has found the layer, the type comes from the parameter.
  const std::uint8_t type = FTargetLayer ? FTargetLayer->GetLayerType() : TargetLayerType();
  return base::Format(kMsgPickCadEdoPrompt, {CADKnownLayerName(type)});
}

std::vector<std::string> TMXTPickCadEdoLabelCommandState::ClassNameChain() const {
  auto chain = TMXTPickCadEdoBorderCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTPickCadEdoLabelCommandState");
  return chain;
}

// Drops the line check of the base class, so a CAD object of whatever class passes if its layer is
// an imported one.
bool TMXTPickCadEdoLabelCommandState::AcceptEdo(TMXTCADElementDrawObj* edo) const {
  return edo && edo->GetCADLayer() && edo->GetCADLayer()->GetLayerType() == cadlt::Imported;
}

void RegisterCADPickStates() {
  // StartCADPickRound asks for the picking state by this exact string, so the two must be changed
  // together.
  RegisterCommandState("TMXTPickCadMultiSelectCommandState",
                       [] { return std::make_shared<TMXTPickCadMultiSelectCommandState>(); });
  RegisterCommandState("TMXTPickCadEdoBorderCommandState",
                       [] { return std::make_shared<TMXTPickCadEdoBorderCommandState>(); });
  RegisterCommandState("TMXTPickCadEdoLabelCommandState",
                       [] { return std::make_shared<TMXTPickCadEdoLabelCommandState>(); });
}

}  // namespace mxt
