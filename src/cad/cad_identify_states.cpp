/*
 * Runs the commands that turn a dragged box of a CAD drawing into model elements. Restart shows
 * the layer types a state reads and hides the others; activation starts a box-selecting child, and
 * Changed acts once that child has ended. The first box is outlined and held while a new child
 * waits: another box replaces it, code 1 without a box runs the identification, and code 2 steps
 * back or ends. Runs go through RunCADIdentification, which makes each one undo step and prompts
 * on failure. Table states end after a run; the range state starts over.
 */
#include "cad/cad_identify_states.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "base/dialogs.h"
#include "base/math_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_layers.h"
#include "edit/select_states.h"
#include "geom/polygon.h"
#include "model/core/element_types.h"
#include "model/core/model_change.h"
#include "model/core/multi_select_data.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "view/element/scene_service.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/points3d.h"

namespace mxt {

namespace {

// Two corners of a dragged box closer than this are one point: no box was dragged.
constexpr double kIdentifyBoxTolerance = 0.0010123456789;
// What the box-dragging child may select: CAD lines, texts and pictures.
constexpr std::int32_t kIdentifyCADLine = 150;
constexpr std::int32_t kIdentifyCADText = 151;
constexpr std::int32_t kIdentifyCADPicture = 153;
// The pick square of the cursor feedback, in pixels.
constexpr double kIdentifyHoverRadius = 3;
// The identify kind proper sits in the low seven bits of parameter 0.
constexpr std::int32_t kIdentifyKindMask = 0x7F;

view::IMXTSceneService* IdentifySceneOf(view::scene::IMXTEdoEditorService* service) {
  return service ? service->GetSceneService() : nullptr;
}

void ClearIdentifySelection(const TMXTCommandState& state) {
  if (const auto& selection = state.GetSelSetService()) selection->Clear();
}

}  // namespace

// ---- TMXTCustomCADIdentifyState ----

std::vector<std::string> TMXTCustomCADIdentifyState::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  // Each class puts its own name before its base's chain, so the chain runs from the most derived
  // class down to the base.
  chain.insert(chain.begin(), "TMXTCustomCADIdentifyState");
  return chain;
}

TMXTCADEdoContainer* TMXTCustomCADIdentifyState::GetDrawing() const {
  return dynamic_cast<TMXTCADEdoContainer*>(GetCADContainer());
}

void TMXTCustomCADIdentifyState::Restart() {
  TMXTCommandState::Restart();
  ClearIdentifySelection(*this);
  ShowIdentifyLayers();
}

void TMXTCustomCADIdentifyState::ShowIdentifyLayers() {
  TMXTCADEdoContainer* drawing = GetDrawing();
  TMXTCADLayers* layers = drawing ? drawing->GetLayers() : nullptr;
  if (!layers) return;
  auto* view = GetEditorService();
  TMXT2008Project* project = GetProject();
  const TMXTCADLayerTypes shown = GetLayerTypes();
  bool changed = false;
  for (std::uint8_t type = 0; type <= cadlt::Last; ++type) {
    const bool heldObjects = (shown & CADLayerTypeBit(type))
                                 ? layers->ShowLayersOfType(view, project, false, type)
                                 : layers->HideLayersOfType(view, project, false, type);
    // The show or hide call has its own statement so that it runs for every type; written after
    // "changed ||" it would be skipped once one type had reported objects.
    changed = heldObjects || changed;
  }
  if (changed) layers->RefreshDisplay(view, project);
}

TMXTCADElementDrawObj* TMXTCustomCADIdentifyState::FindEdoAt(TMXTScreenPoint pt,
                                                             TMXTCADLayerTypes layerTypes,
                                                             double radius,
                                                             const TEdoFilter& filter) {
  auto* service = GetEditorService();
  if (!service) return nullptr;
  const double r = static_cast<double>(base::Round(radius));
  // With radius 3 a pick at (100, 50) covers 97..103 by 47..53.
  const view::scene::TMXTScreenRect square{pt.X - r, pt.Y - r, pt.X + r, pt.Y + r};
  // The first match in the service's order wins. Objects of other classes or without a layer are
  // passed over, and the filter is asked only about objects on the wanted layer types.
  for (TMXTElementDrawObj* edo : service->GetPickedEDOs(square)) {
    auto* cad = dynamic_cast<TMXTCADElementDrawObj*>(edo);
    const TMXTCADLayer* layer = cad ? cad->GetCADLayer() : nullptr;
    if (!layer || !(layerTypes & CADLayerTypeBit(layer->GetLayerType()))) continue;
    if (filter && !filter(cad)) continue;
    return cad;
  }
  return nullptr;
}

void TMXTCustomCADIdentifyState::DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) {
  TMXTCommandState::DoMouseMove(shift, pt);
  SetCursor(FindEdoAt(pt, GetLayerTypes(), kIdentifyHoverRadius) ? kCursorIdentifyObject
                                                                 : kCursorIdentifyNone);
}

// ---- TMXTCADIdentifyState ----

std::vector<std::string> TMXTCADIdentifyState::ClassNameChain() const {
  auto chain = TMXTCustomCADIdentifyState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADIdentifyState");
  return chain;
}

// Only the first parameter counts. An empty name stands alike for missing, out-of-range and other
// kinds.
std::string TMXTCADIdentifyState::GetStateClass(const std::vector<std::int32_t>& kinds) {
  if (kinds.empty() || kinds.front() < 0 || kinds.front() > kCADIdentifyMaxKind) return {};
  switch (kinds.front()) {
    case kCADIdentifyHoleTable:
      return "TMXTCADIdentifyHoleTableState";
    case kCADIdentifyColumnTable:
      return "TMXTCADIdentifyColumnTableState";
    case kCADIdentifyRangeHole:
      return "TMXTCADRangeIdentifyHoleState";
    default:
      return {};
  }
}

std::int32_t TMXTCADIdentifyState::GetIdentifyKind() const {
  const auto& params = GetParams();
  return params.empty() ? 0 : params.front();
}

// ---- TMXTCADRangeIdentifyState ----

TMXTCADRangeIdentifyState::TMXTCADRangeIdentifyState()
    : FBoxOutline(std::make_unique<view::scene::TMXTPloygon3D>(true)) {}

TMXTCADRangeIdentifyState::~TMXTCADRangeIdentifyState() {
  // The scene was given a bare pointer to the outline this state owns, so it must be taken out
  // before the unique_ptr frees it.
  if (FOutlineInScene)
    if (auto* scene = IdentifySceneOf(GetEditorService()))
      scene->RemoveSceneObject(FBoxOutline.get());
}

std::vector<std::string> TMXTCADRangeIdentifyState::ClassNameChain() const {
  auto chain = TMXTCADIdentifyState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADRangeIdentifyState");
  return chain;
}

void TMXTCADRangeIdentifyState::Restart() {
  TMXTCADIdentifyState::Restart();
  FBoxOutline->LineWidth = 0.6;
  FBoxOutline->SetVisible(true);
  FBoxOutline->SetLineColorWin(0x00FFFF);
  // The flag keeps a repeated restart from adding the outline twice. It is set only when a scene
  // was there, so a later restart tries again.
  if (!FOutlineInScene)
    if (auto* scene = IdentifySceneOf(GetEditorService())) {
      scene->AddSceneObject(FBoxOutline.get());
      FOutlineInScene = true;
    }
}

void TMXTCADRangeIdentifyState::AfterRestart() {
  TMXTCADIdentifyState::AfterRestart();
  FBox = {0, 0, 0, 0};
}

void TMXTCADRangeIdentifyState::DoActivate() {
  TMXTCADIdentifyState::DoActivate();
  StartBoxChild(TMXTBaseMultiSelectState::kWindowBox | TMXTBaseMultiSelectState::kBox);
}

void TMXTCADRangeIdentifyState::StartBoxChild(std::uint8_t selectModes) {
  auto child =
      std::dynamic_pointer_cast<TMXTMultiSelectState>(SwitchToState("TMXTMultiSelectState", {}));
  if (child) {
    // The child works under this command: its prompts are this state's steps.
    child->SetCommandRecord(GetCommandRecord());
    child->SetSelectableTypes(
        TMXTElementTypeSet{kIdentifyCADLine, kIdentifyCADText, kIdentifyCADPicture});
    child->SelectModes = selectModes;
    child->ClearBeforeSelect = true;
    // The child ends as soon as a box has been dragged; Changed reads the box.
    child->FinishAfterSelect = true;
    StartState(child);
  }
  // The selection data is shared, so without this reset DraggedBox could take a plain click for
  // the previous box.
  if (const auto data = MXTMultiSelect::GetCurrentDataContext())
    data->SetSelectionBox({0, 0, 0, 0});
}

bool TMXTCADRangeIdentifyState::DraggedBox(geom::THVNBox2d& box) const {
  const auto data = MXTMultiSelect::GetCurrentDataContext();
  auto* service = GetEditorService();
  if (!data || !service) return false;
  const geom::THVNBox2d corners = data->GetSelectionBox();
  // Both sides must be within the tolerance to count as a click: (10, 10) to (10, 10) is one,
  // while (10, 10) to (60, 10) still makes a box.
  if (std::abs(corners.X2 - corners.X1) <= kIdentifyBoxTolerance &&
      std::abs(corners.Y2 - corners.Y1) <= kIdentifyBoxTolerance)
    return false;
  const auto pixel = [](double v) { return static_cast<int>(base::Round(v)); };
  const geom::THVNPoint3d a = service->ScreenToWorld(pixel(corners.X1), pixel(corners.Y1));
  const geom::THVNPoint3d b = service->ScreenToWorld(pixel(corners.X2), pixel(corners.Y2));
  // The corners are sorted after conversion, since a drag may run in any direction: world corners
  // (500, 0) and (100, 300) give {100, 0, 500, 300}.
  box = {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
  return true;
}

void TMXTCADRangeIdentifyState::ShowOutline() {
  FBoxOutline->Clear();
  FBoxOutline->AddPolygon(new geom::THVNPolygon2d(geom::THVNPolygon2d::FromBox(FBox)));
  FBoxOutline->SetVisible(true);
  if (auto* service = GetEditorService()) service->Refresh();
}

void TMXTCADRangeIdentifyState::HideOutline(bool clear) {
  if (clear) FBoxOutline->Clear();
  FBoxOutline->SetVisible(false);
  if (auto* service = GetEditorService()) service->Refresh();
}

void TMXTCADRangeIdentifyState::Changed(std::uint8_t code) {
  TMXTCADIdentifyState::Changed(code);
  // While a child is still there the code is not acted on.
  if (GetChildState()) return;
  bool done = false;
  if (code == 2) {
    done = true;
    DoConfirm(done);
  } else if (code == 1) {
    geom::THVNBox2d box;
    if (!DraggedBox(box)) {
      done = true;
      DoCancel(done);
    } else {
      // A new box replaces the one dragged before.
      FBox = box;
      ShowOutline();
      // Step 1 means a box is held: from here code 1 without a new box identifies, and code 2
      // returns to step 0.
      SetStep(1);
      DoActivate();
      return;
    }
  } else {
    return;
  }
  // A handler that has started another box child leaves done false, and the command goes on with
  // that child.
  if (done)
    if (auto* service = GetEditorService()) service->ResetState();
}

// At step 0 there is nothing to take back, so the command ends. At step 1 the selection and
// outline are dropped and box selection starts again.
void TMXTCADRangeIdentifyState::DoConfirm(bool& done) {
  done = Step() == 0;
  if (done) return;
  SetStep(Step() - 1);
  ClearIdentifySelection(*this);
  HideOutline(true);
  DoActivate();
}

// At step 1 this runs the identification, whatever the name suggests, because Changed comes here
// on code 1 without a dragged box. done stays false, so the command continues with the next box.
void TMXTCADRangeIdentifyState::DoCancel(bool& done) {
  done = Step() == 0;
  if (done) return;
  RangeIdentify();
}

void RunCADIdentification(TMXT2008Project* project, const std::string& caption,
                          const std::function<bool()>& identify) {
  std::string message;
  // The change is closed with its caption also after a failure, so that whatever the
  // identifier made before it failed is one step the user can undo.
  try {
    TMXTModelChange change(project ? project->GetModel() : nullptr, caption);
    // Catching inside the change's scope lets the change close by a normal exit instead of during
    // unwinding; the outer try is left for what the change itself raises.
    try {
      if (!identify()) message = kMsgNoCADIdentifier;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = kMsgCADIdentifyFailed;
    }
  } catch (const std::exception& e) {
    // A message already set by the identifier's failure came first and is kept.
    if (message.empty()) message = e.what();
  } catch (...) {
    if (message.empty()) message = kMsgCADIdentifyFailed;
  }
  // Shown after the change has closed, so the prompt does not hold an undo step open.
  if (!message.empty()) base::ShowPrompt(message);
}

void TMXTCADRangeIdentifyState::RunIdentification(const std::string& caption,
                                                  const std::function<bool()>& identify) {
  RunCADIdentification(GetProject(), caption, identify);
}

void TMXTCADRangeIdentifyState::RangeIdentify() {
  auto* service = GetEditorService();
  TMXT2008Project* project = GetProject();
  // Higher bits are dropped: 133 (0x85) runs kind 5.
  const std::int32_t kind = GetIdentifyKind() & kIdentifyKindMask;
  RunIdentification(GetCaption(), [&] {
    if (!TMXTIdentifyCADOpter::IdentifyInRange(service, project, GetIdentifyOption(),
                                               GetIdentifyText(), {FBox.X1, FBox.Y1},
                                               {FBox.X2, FBox.Y2}, kind))
      return false;
    // Called inside the change, so what the callback alters in the model joins the same undo step,
    // and an exception from it is reported like the identifier's own.
    if (OnIdentified) OnIdentified();
    return true;
  });
  // The selection must last until the run is over, since a range identifier may read the selected
  // objects rather than the corners. The reset below also follows a failed run, leaving the
  // command ready for a new box.
  ClearIdentifySelection(*this);
  HideOutline(true);
  SetStep(0);
  AfterRestart();
  DoActivate();
}

// ---- TMXTCADRangeIdentifyHoleState ----

namespace {
constexpr TMXTCADLayerTypes kIdentifyHoleLayers = CADLayerTypeBit(cadlt::ConcreteWallBorder) |
                                                  CADLayerTypeBit(cadlt::MasonryWallBorder) |
                                                  CADLayerTypeBit(cadlt::OpeningLabel);
// 608 is 32 + 64 + 512, bits 5, 6 and 9; renumbering one of these layer types so that the sum
// changes stops the build here.
static_assert(kIdentifyHoleLayers == 608);
}  // namespace

std::vector<std::string> TMXTCADRangeIdentifyHoleState::ClassNameChain() const {
  auto chain = TMXTCADRangeIdentifyState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADRangeIdentifyHoleState");
  return chain;
}

TMXTCADLayerTypes TMXTCADRangeIdentifyHoleState::GetLayerTypes() const {
  return kIdentifyHoleLayers;
}

// ---- TMXTCADIdentifyTableState ----

std::vector<std::string> TMXTCADIdentifyTableState::ClassNameChain() const {
  auto chain = TMXTCADRangeIdentifyState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADIdentifyTableState");
  return chain;
}

// Calls the identify state's version directly, because the range state's would start a box child
// of its own before this one.
void TMXTCADIdentifyTableState::DoActivate() {
  // A table is taken by a box only; the range state's box modes do not apply.
  TMXTCADIdentifyState::DoActivate();
  StartBoxChild(TMXTBaseMultiSelectState::kBox);
}

// Ends the command without identifying even when a box is held, where the range state would step
// back from 1 to 0.
void TMXTCADIdentifyTableState::DoConfirm(bool& done) {
  done = true;
  ClearIdentifySelection(*this);
  HideOutline(false);
}

void TMXTCADIdentifyTableState::IdentifyTable(const std::string& caption, bool columns) {
  auto* service = GetEditorService();
  TMXT2008Project* project = GetProject();
  const geom::THVNBox2d& box = GetBox();
  RunIdentification(caption, [&] {
    TMXTCADIdentifierPtr identifier =
        columns ? TMXTCADColumnTableIdentifierMaker::Create(service, project)
                : TMXTCADHoleTableIdentifierMaker::Create(service, project);
    // False brings up the prompt that no identifier exists, so a missing one does not pass for a
    // table that yielded nothing.
    if (!identifier) return false;
    identifier->IdentifyInRange({box.X1, box.Y1}, {box.X2, box.Y2}, 0, {});
    return true;
  });
  ClearIdentifySelection(*this);
  HideOutline(false);
}

// ---- the two table states ----

std::vector<std::string> TMXTCADIdentifyHoleTableState::ClassNameChain() const {
  auto chain = TMXTCADIdentifyTableState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADIdentifyHoleTableState");
  return chain;
}

void TMXTCADIdentifyHoleTableState::DoCancel(bool& done) {
  // With done true Changed resets the state after the run, so the command takes one table and does
  // not wait for another box.
  done = true;
  IdentifyTable(kCaptionIdentifyHoleTable, false);
}

std::vector<std::string> TMXTCADIdentifyColumnTableState::ClassNameChain() const {
  auto chain = TMXTCADIdentifyTableState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADIdentifyColumnTableState");
  return chain;
}

void TMXTCADIdentifyColumnTableState::DoCancel(bool& done) {
  done = true;
  IdentifyTable(kCaptionIdentifyColumnTable, true);
}

// These names must stay equal to the ones GetStateClass returns. The shared base states are left
// out, as it returns only these three, and each factory call makes a fresh state with its own box
// and outline.
void RegisterCADIdentifyStates() {
  RegisterCommandState("TMXTCADRangeIdentifyHoleState",
                       [] { return std::make_shared<TMXTCADRangeIdentifyHoleState>(); });
  RegisterCommandState("TMXTCADIdentifyHoleTableState",
                       [] { return std::make_shared<TMXTCADIdentifyHoleTableState>(); });
  RegisterCommandState("TMXTCADIdentifyColumnTableState",
                       [] { return std::make_shared<TMXTCADIdentifyColumnTableState>(); });
}

}  // namespace mxt
