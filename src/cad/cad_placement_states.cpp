/*
 * Holds the interactive commands that place a CAD drawing or its pictures on the floor: moving the
 * drawing, importing a picture, moving, rotating or deleting boxed pictures, and scaling by a
 * measured distance. They share a base that finds the drawing in Create, and most keep a step
 * number that mouse handlers advance and DoCancel steps back. Preview objects belong to the state
 * and are handed to the scene as raw pointers. A command changes the model at its last click or
 * answer, and finishes by asking the editor service to cancel the root input. The scaling commands
 * instead run a point-picking child and react when it ends.
 */
#include "cad/cad_placement_states.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "cad/cad_scene_objects_3d.h"
#include "edit/select_states.h"
#include "geom/curve.h"
#include "geom/plane_codes.h"
#include "geom/position.h"
#include "geom/transform2d.h"
#include "model/core/command_state_intf.h"
#include "model/core/edo_container.h"
#include "model/core/selection_set.h"
#include "model/core/snap_provider_intf.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/points3d.h"
#include "view/scene/scene_object.h"

namespace mxt {

namespace {

constexpr TMXTCursor kPlacementCursor = 1;
constexpr int kAxisGridType = 74;
constexpr int kAuxAxisType = 75;
constexpr std::uint32_t kMovingOutlineColour = 0x00FF00;  // green (0, 255, 0)

geom::THVNVector2d PlanOf(const geom::THVNPoint3d& p) {
  return {p.X, p.Y};
}

// The rectangle of a box as a polygon, counter-clockwise from its low corner.
std::unique_ptr<geom::THVNPolygon2d> PlacementBoxPolygon(double x1, double y1, double x2,
                                                         double y2) {
  // The corners may come in any order, as a box can be dragged in any direction: (5, 2) and (1, 8)
  // give (1, 2), (5, 2), (5, 8), (1, 8).
  auto polygon = std::make_unique<geom::THVNPolygon2d>();
  polygon->AddLinePoint({std::min(x1, x2), std::min(y1, y2)});
  polygon->AddLinePoint({std::max(x1, x2), std::min(y1, y2)});
  polygon->AddLinePoint({std::max(x1, x2), std::max(y1, y2)});
  polygon->AddLinePoint({std::min(x1, x2), std::max(y1, y2)});
  return polygon;
}

// A typed real distance: the number the whole text reads as, -1 when it is no number.
double PlacementTypedValue(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  std::size_t last = text.find_last_not_of(" \t");
  // Empty or blank text counts as no number. The caller accepts values above 0, so -1 and a typed
  // negative number are refused alike.
  if (first == std::string::npos) return -1;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // from_chars takes no plus sign; a typed "+2470" still means 2470.
  if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text has to be used up, so "24.5mm" fails at the "m". The finite check is needed
  // because from_chars also reads "inf" and "nan".
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return -1;
  return value;
}

// The measured distance offered to the user: whole millimetres, halves to even.
std::string PlacementMeasuredText(double measured) {
  // The cast merely cuts off a fraction. The rounding has already been done in ScaleByPickedPair,
  // so a value passed here must be rounded beforehand.
  return std::to_string(static_cast<long long>(measured));
}

// The model state whose display list decides which element types the floor's view shows.
TMXTProjectModelState* RepositionModelState(TMXT2008Project* project) {
  // Returns a plain pointer that the caller doesn't own. The methods below fetch it anew each time
  // instead of keeping it, and treat null as having no display list.
  if (!project) return nullptr;
  auto state = project->GetProjectState();
  return state ? state->GetModelState().get() : nullptr;
}

}  // namespace

// ---- TMXTCADPlacementState ----

std::vector<std::string> TMXTCADPlacementState::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADPlacementState");
  return chain;
}

void TMXTCADPlacementState::Create(view::scene::IMXTEdoEditorService* editorService,
                                   TMXT2008Project* project, std::vector<std::int32_t> params) {
  TMXTCommandState::Create(editorService, project, std::move(params));
  // Null when the container is not a CAD drawing. The commands still run then, so code that uses
  // FDrawing has to test it first.
  FDrawing = dynamic_cast<TMXTCADEdoContainer*>(GetCADContainer());
}

// The object is passed as a raw pointer. Its owner stays on the caller's side, either a unique_ptr
// member or the picture it belongs to.
void TMXTCADPlacementState::AddPreview(view::scene::TGLBaseSceneObject* object) {
  if (auto* service = GetEditorService()) service->AddToScene(object);
}

// The layers rebuild what they show before the view is redrawn; a redraw done first would still
// show the old content.
void TMXTCADPlacementState::RefreshFloorDisplay() {
  if (FDrawing) FDrawing->GetLayers()->RefreshDisplay(GetEditorService(), GetProject());
  if (auto* service = GetEditorService()) service->Refresh();
}

geom::THVNPoint3d TMXTCADPlacementState::WorldAt(TMXTScreenPoint pt) const {
  auto* service = GetEditorService();
  // The plan point under the cursor: where the view's ray meets the work plane (a point on
  // the near plane lies elsewhere in plan once the view is tilted).
  return service ? service->ScreenToWorkPlane(pt.X, pt.Y) : geom::THVNPoint3d{};
}

// ---- TMXTRepostionCadEpureCommandState ----

TMXTRepostionCadEpureCommandState::TMXTRepostionCadEpureCommandState()
    : FOutline(std::make_unique<view::scene::TMXTPloygon3D>(true)) {}

TMXTRepostionCadEpureCommandState::~TMXTRepostionCadEpureCommandState() {
  // A destructor is noexcept by default, so an exception leaving it would end the program. That is
  // why the whole restoration stands inside the try.
  try {
    if (auto* service = GetEditorService())
      if (FHasSnapProvider)
        if (auto* snap = service->GetSnapProvider()) snap->SetEnabled(FSavedSnapSwitch);
    if (!FAxisShownBefore) RestoreElementTypes();
  } catch (...) {
    // A display that cannot be put back is no reason to stop the view from going on.
  }
}

std::vector<std::string> TMXTRepostionCadEpureCommandState::ClassNameChain() const {
  auto chain = TMXTCADPlacementState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTRepostionCadEpureCommandState");
  return chain;
}

void TMXTRepostionCadEpureCommandState::Create(view::scene::IMXTEdoEditorService* editorService,
                                               TMXT2008Project* project,
                                               std::vector<std::int32_t> params) {
  TMXTCADPlacementState::Create(editorService, project, std::move(params));
  std::shared_ptr<IMXTProjectModelState> modelState;
  if (auto* container = GetEDOContainer()) modelState = container->GetModelState();
  // The rubber band is made here and not in the constructor, because it needs the model state,
  // which is reached through the container once the base Create has run.
  FRubberBand = std::make_unique<view::scene::TMXTines3D>(modelState, true);
  FOutline->SetVisible(false);
  FRubberBand->SetVisible(false);
  AddPreview(FOutline.get());
  AddPreview(FRubberBand.get());
  if (auto* snap = editorService ? editorService->GetSnapProvider() : nullptr) {
    FHasSnapProvider = true;
    // The user's setting is read before snapping is switched on. In the other order the destructor
    // would restore the forced value.
    FSavedSnapSwitch = snap->IsEnabled();
    snap->SetEnabled(true);
  }
}

void TMXTRepostionCadEpureCommandState::AfterRestart() {
  TMXTCADPlacementState::AfterRestart();
  SetCursor(kPlacementCursor);
  // The box is emptied first, so that without a drawing UpdatePreview leaves out the rectangle and
  // draws just the rubber band.
  FDrawingBox = {};
  if (FDrawing) {
    const TMXTBox3d box = FDrawing->GetBox3d();
    FDrawingBox = {box.MinX, box.MinY, box.MaxX, box.MaxY};
    FOutline->ZLevel = FDrawing->GetFloorElevation();
  }
  FOutline->LineWidth = 0.5;
  FOutline->SetVisible(false);
  FRubberBand->LineWidth = 0.3;
  FRubberBand->SetVisible(false);
  // The drawing is laid onto the axes: they show while the state runs. A second restart
  // finds them shown by this state and keeps what the display was before.
  if (!FSavedEntries.empty()) return;
  // The axis grid alone decides. If it is already shown, the auxiliary axes are left as they are
  // and the destructor has nothing to undo.
  FAxisShownBefore = IsElementTypeShown(kAxisGridType);
  if (!FAxisShownBefore) ShowElementTypes({kAxisGridType, kAuxAxisType});
}

bool TMXTRepostionCadEpureCommandState::IsElementTypeShown(int elementType) const {
  TMXTProjectModelState* state = RepositionModelState(GetProject());
  // Without a project there is no display list to change: count the type as shown.
  if (!state) return true;
  return state->GetDisplayList(state->GetCurElementType()).Contains(elementType);
}

void TMXTRepostionCadEpureCommandState::ShowElementTypes(const TMXTElementTypeSet& types) {
  TMXTProjectModelState* state = RepositionModelState(GetProject());
  if (!state) return;
  // The element type is remembered because each type has its own display list. Should the current
  // type change while the command runs, RestoreElementTypes still writes to the list that was
  // altered here.
  FShownForType = state->GetCurElementType();
  const TMXTElementTypeSet list = state->GetDisplayList(FShownForType);
  FSavedEntries.clear();
  for (int type = 0; type < 256; ++type) {
    // Types already shown are skipped and not saved, so restoring cannot hide them. With 74 and 75
    // requested and 75 already in the list, just (74, false) is recorded and switched on.
    if (!types.Contains(type) || list.Contains(type)) continue;
    FSavedEntries.emplace_back(type, false);
    state->SetDisplayListEntry(FShownForType, type, true);
  }
  RefreshFloorDisplay();
}

void TMXTRepostionCadEpureCommandState::RestoreElementTypes() {
  TMXTProjectModelState* state = RepositionModelState(GetProject());
  if (!state || FSavedEntries.empty()) return;
  for (const auto& [type, shown] : FSavedEntries)
    state->SetDisplayListEntry(FShownForType, type, shown);
  // Clearing the entries makes a second call do nothing, and lets a later AfterRestart read the
  // display afresh.
  FSavedEntries.clear();
  RefreshFloorDisplay();
}

// FCurrentPoint gets the point under the cursor even when no snap point is found; result is
// meaningful just when this returns true. The values n and m are required by the call and dropped.
bool TMXTRepostionCadEpureCommandState::SnapAt(TMXTScreenPoint pt, geom::THVNPoint3d& result) {
  FCurrentPoint = WorldAt(pt);
  int n = 0;
  double m = 0;
  return FindPlainSnapPoint(FCurrentPoint, result, n, m);
}

void TMXTRepostionCadEpureCommandState::DoMouseMove(TMXTShiftState /*shift*/, TMXTScreenPoint pt) {
  geom::THVNPoint3d snapped;
  SetCursor(SnapAt(pt, snapped) ? kCursorSnap : kCursorPointInput);
  // The preview follows FCurrentPoint, not the snapped result, so before the click the rubber band
  // ends at the cursor. The cursor shape tells the user whether a click would be taken.
  if (Step() == 1) UpdatePreview(FCurrentPoint, true);
}

void TMXTRepostionCadEpureCommandState::DoMouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                                    TMXTScreenPoint pt) {
  // A right press at step 0 skips this block and just hides the preview. At step 1 a right press
  // comes in here and, like a left press without a snap point, changes nothing but the cursor.
  if (Step() == 1 || button != TMXTMouseButton::Right) {
    geom::THVNPoint3d snapped;
    const bool found = SnapAt(pt, snapped);
    // Only a snapped point places the drawing exactly.
    if (found && button == TMXTMouseButton::Left)
      DoMouseDownAt(pt, snapped, 0, 0, shift);
    else
      SetCursor(kCursorPointInput);
    return;
  }
  HidePreview();
}

// The first point is the base and the second the target. With the base at (100, 200) and the
// target at (150, 180), the drawing moves by (50, -20).
void TMXTRepostionCadEpureCommandState::DoMouseDownAt(TMXTScreenPoint /*screenPt*/,
                                                      const geom::THVNPoint3d& worldPt,
                                                      double callerValue, double baseAngle,
                                                      TMXTShiftState /*shift*/) {
  auto* service = GetEditorService();
  if (Step() == 0) {
    FBasePoint = PlanOf(worldPt);
    FCurrentPoint = worldPt;
    SetStep(1);
    // Both the snap provider and the event host are told the base point, so that input for the
    // second point can refer to it.
    if (auto* snap = service ? service->GetSnapProvider() : nullptr) snap->SetBasePoint(worldPt);
    if (auto* host = GetEventHost()) host->SetBasePoint(worldPt, callerValue, baseAngle);
    return;
  }
  FCurrentPoint = worldPt;
  SetStep(0);
  HidePreview();
  if (FDrawing) FDrawing->MoveBy(PlanOf(FCurrentPoint) - FBasePoint);
  RefreshFloorDisplay();
  // Comes last because ending the command may release this state; nothing of the object is touched
  // afterwards.
  if (service) service->CancelRootInput();
}

void TMXTRepostionCadEpureCommandState::DoConfirm(bool& done) {
  // Works as a step back: at step 1 it gives up the base point and reports not done, and a further
  // call at step 0 reports done.
  done = Step() == 0;
  if (done) return;
  HidePreview();
  SetStep(0);
}

void TMXTRepostionCadEpureCommandState::DoCancel(bool& done) {
  DoConfirm(done);
  if (done) SetCursor(0);
}

void TMXTRepostionCadEpureCommandState::HidePreview() {
  SetPreviewVisible(false);
}

void TMXTRepostionCadEpureCommandState::SetPreviewVisible(bool visible) {
  FOutline->SetVisible(visible);
  FRubberBand->SetVisible(visible);
  if (auto* service = GetEditorService()) service->Refresh();
}

void TMXTRepostionCadEpureCommandState::UpdatePreview(const geom::THVNPoint3d& worldPt,
                                                      bool /*flag*/) {
  // The rectangle is the box read in AfterRestart shifted by the offset, so the drawing itself
  // stays put. With a box from (0, 0) to (10, 5), the base at (2, 2) and the cursor at (12, 7),
  // the offset is (10, 5) and the outline runs from (10, 5) to (20, 10).
  const geom::THVNVector2d offset = PlanOf(worldPt) - FBasePoint;
  FOutline->Clear();
  if (!FDrawingBox.IsEmpty())
    FOutline->AddPolygon(PlacementBoxPolygon(FDrawingBox.X1 + offset.X, FDrawingBox.Y1 + offset.Y,
                                             FDrawingBox.X2 + offset.X, FDrawingBox.Y2 + offset.Y)
                             .release());
  // The content was replaced by Clear and the Add call; StructureChanged tells the scene object so
  // before the refresh in SetPreviewVisible.
  FOutline->StructureChanged();
  FRubberBand->Clear();
  FRubberBand->AddLine(new geom::THVNLine2d(FBasePoint, PlanOf(worldPt)));
  FRubberBand->StructureChanged();
  SetPreviewVisible(true);
}

// ---- TMXTImportCadImageCommandState ----

TMXTImportCadImageCommandState::TMXTImportCadImageCommandState()
    : FOutline(std::make_unique<view::scene::TMXTPloygon3D>(true)) {}

// Covers a command that ends between choosing and placing. A placed picture is no longer held in
// FPicture and therefore survives.
TMXTImportCadImageCommandState::~TMXTImportCadImageCommandState() {
  DropPicture();
}

std::vector<std::string> TMXTImportCadImageCommandState::ClassNameChain() const {
  auto chain = TMXTCADPlacementState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTImportCadImageCommandState");
  return chain;
}

void TMXTImportCadImageCommandState::Create(view::scene::IMXTEdoEditorService* editorService,
                                            TMXT2008Project* project,
                                            std::vector<std::int32_t> params) {
  TMXTCADPlacementState::Create(editorService, project, std::move(params));
  FOutline->SetVisible(false);
  AddPreview(FOutline.get());
}

// Asks for a file and adds it to the drawing as a hidden picture. Null means there is no picture
// container, the user cancelled, or the file gave no image; in the last case the new picture has
// been deleted again. The caller decides whether it waits for a click or is shown at once.
TMXTCADImageEDO* TMXTImportCadImageCommandState::AddChosenPicture() {
  FPictures = FDrawing ? FDrawing->GetImageEdos() : nullptr;
  if (!FPictures) return nullptr;
  MXTCadCommandHooks::TMXTCadFileQuestion question;
  question.Title = kPictureDialogTitle;
  question.Filter = kPictureDialogFilter;
  question.DefaultExt = "bmp";
  question.PathKey = "ProjectPath";
  std::string fileName;
  if (!MXTCadCommandHooks::AskFile(question, fileName)) return nullptr;
  TMXTCADImageEDO* picture = FPictures->AddImage(fileName);
  auto* object = dynamic_cast<TMXTCADImageEDO3D*>(picture->GetSceneObject());
  if (!object || !object->HasImage()) {
    base::ShowPrompt(kMsgBadPictureFile);
    // Its scene object goes with it.
    picture->Delete();
    return nullptr;
  }
  // Hidden until placed, since it would otherwise appear at the origin while the outline follows
  // the cursor.
  object->SetVisible(false);
  AddPreview(object);
  return picture;
}

void TMXTImportCadImageCommandState::DropPicture() {
  if (!FPicture) return;
  TMXTCADImageEDO* picture = FPicture;
  // The member is cleared before Delete, so a call that came back here during the deletion would
  // find nothing left to drop.
  FPicture = nullptr;
  picture->Delete();
}

void TMXTImportCadImageCommandState::AfterRestart() {
  TMXTCADPlacementState::AfterRestart();
  SetCursor(kPlacementCursor);
  FPictures = FDrawing ? FDrawing->GetImageEdos() : nullptr;
  // True just for a drawing whose picture container exists and is empty. FPicture then stays null,
  // so mouse moves and clicks do nothing until DoCancel asks for the file.
  FFirstPicture = FPictures && FPictures->GetCount() == 0;
  // The first picture is chosen when the state ends at once (DoCancel).
  if (FFirstPicture || !FPictures) return;
  FPicture = AddChosenPicture();
  if (!FPicture) return;
  FOutline->Clear();
  FOutline->AddMultiPolygon(FPicture->GetOutline2d().release());
  FOutline->ZLevel = FPicture->GetFloorElevation();
  FOutline->LineWidth = 0.5;
  FOutline->SetVisible(false);
  FOutline->StructureChanged();
}

void TMXTImportCadImageCommandState::ShowOutlineAt(const geom::THVNPoint3d& pt) {
  if (!FPicture) return;
  // A fresh outline is taken on each call and moved from the picture's placement to the point.
  // Moving the previous outline again would add up the offsets. With the placement at (0, 0) and
  // the cursor at (300, 400), it moves by (300, 400).
  auto outline = FPicture->GetOutline2d();
  geom::THVNMoveFunc2d::Move(*outline, PlanOf(pt) - FPicture->GetPlacement());
  FOutline->Clear();
  FOutline->AddMultiPolygon(outline.release());
  FOutline->StructureChanged();
  SetPreviewVisible(true);
}

void TMXTImportCadImageCommandState::DoMouseMove(TMXTShiftState /*shift*/, TMXTScreenPoint pt) {
  if (!FPicture) return;
  FCurrentPoint = WorldAt(pt);
  SetCursor(kCursorSnap);
  ShowOutlineAt(FCurrentPoint);
}

void TMXTImportCadImageCommandState::DoMouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                                 TMXTScreenPoint pt) {
  // Buttons other than the left one place nothing; they just change the cursor shape.
  if (button != TMXTMouseButton::Left) {
    SetCursor(kCursorPointInput);
    return;
  }
  const geom::THVNPoint3d world = WorldAt(pt);
  SetCursor(kCursorSnap);
  DoMouseDownAt(pt, world, 0, 0, shift);
}

void TMXTImportCadImageCommandState::DoMouseDownAt(TMXTScreenPoint /*screenPt*/,
                                                   const geom::THVNPoint3d& worldPt,
                                                   double /*callerValue*/, double /*baseAngle*/,
                                                   TMXTShiftState /*shift*/) {
  if (!FPicture) return;
  FCurrentPoint = worldPt;
  SetPreviewVisible(false);
  TMXTCADImageEDO* placed = FPicture;
  // The pointer is given up before the picture is moved and the input ends. If it were still set,
  // the DropPicture in DoConfirm, DoCancel or the destructor would delete the picture just placed.
  FPicture = nullptr;
  // The picture lies at the origin: its insertion point lands on the click.
  placed->Move(PlanOf(FCurrentPoint));
  if (IMXTSceneObject* object = placed->GetSceneObjectIfAny()) object->SetVisible(true);
  if (auto* service = GetEditorService()) {
    service->Refresh();
    service->CancelRootInput();
  }
}

// Drops a picture still waiting for its click and finishes at once, without a step back. If the
// picture was already placed, DropPicture finds null and does nothing.
void TMXTImportCadImageCommandState::DoConfirm(bool& done) {
  DropPicture();
  SetPreviewVisible(false);
  done = true;
}

void TMXTImportCadImageCommandState::DoCancel(bool& done) {
  done = true;
  if (FPicture) {
    // A picture not yet placed would stay at the origin unseen: the right button drops it as
    // Esc does.
    DropPicture();
    SetPreviewVisible(false);
    return;
  }
  if (!FFirstPicture) return;
  // Reset before the dialog opens, so that a second DoCancel doesn't ask for a file again.
  FFirstPicture = false;
  TMXTCADImageEDO* picture = AddChosenPicture();
  if (!picture) return;
  if (IMXTSceneObject* object = picture->GetSceneObjectIfAny()) object->SetVisible(true);
  if (auto* service = GetEditorService()) {
    service->Refresh();
    // The first picture is not placed by a click and stays where it was added, so the view is
    // zoomed to bring it into sight.
    service->ZoomExtents();
  }
}

void TMXTImportCadImageCommandState::SetPreviewVisible(bool visible) {
  FOutline->SetVisible(visible);
  if (auto* service = GetEditorService()) service->Refresh();
}

// ---- TMXTCADImageCommandState ----

TMXTCADImageCommandState::TMXTCADImageCommandState()
    : FMovingOutline(std::make_unique<view::scene::TMXTPloygon3D>(true)),
      FBoxOutline(std::make_unique<view::scene::TMXTPloygon3D>(true)) {}

TMXTCADImageCommandState::~TMXTCADImageCommandState() = default;

std::vector<std::string> TMXTCADImageCommandState::ClassNameChain() const {
  auto chain = TMXTCADPlacementState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADImageCommandState");
  return chain;
}

TMXTCADImageEdosContainer* TMXTCADImageCommandState::Pictures() const {
  return FDrawing ? FDrawing->GetImageEdos() : nullptr;
}

void TMXTCADImageCommandState::AfterRestart() {
  TMXTCADPlacementState::AfterRestart();
  SetCursor(kPlacementCursor);
  // AfterRestart can run more than once. This test and FPreviewsAdded keep the band from being
  // rebuilt and the previews from being added to the scene twice.
  if (!FRubberBand) {
    std::shared_ptr<IMXTProjectModelState> modelState;
    if (auto* container = GetEDOContainer()) modelState = container->GetModelState();
    FRubberBand = std::make_unique<view::scene::TMXTines3D>(modelState, true);
  }
  if (!FPreviewsAdded) {
    AddPreview(FMovingOutline.get());
    AddPreview(FBoxOutline.get());
    AddPreview(FRubberBand.get());
    FPreviewsAdded = true;
  }
  const double z = FDrawing ? FDrawing->GetFloorElevation() : 0;
  FMovingOutline->LineWidth = 3;
  FMovingOutline->SetLineColorWin(kMovingOutlineColour);
  FMovingOutline->ZLevel = z;
  FMovingOutline->SetVisible(false);
  FBoxOutline->LineWidth = 0.5;
  FBoxOutline->ZLevel = z;
  FBoxOutline->SetVisible(false);
  FRubberBand->LineWidth = 0.3;
  FRubberBand->SetVisible(false);
}

void TMXTCADImageCommandState::DoMouseDown(TMXTMouseButton button, TMXTShiftState shift,
                                           TMXTScreenPoint pt) {
  const geom::THVNPoint3d world = WorldAt(pt);
  if (button == TMXTMouseButton::Right) {
    // Setting the step to 0 first means that a DoCancel following from this press reports done
    // instead of stepping back.
    SetStep(0);
    if (auto* service = GetEditorService()) service->CancelRootInput();
    return;
  }
  if (button != TMXTMouseButton::Left) return;
  if (Step() == 0) {
    // The press starts a box with both corners at the same point; DoMouseMove then drags
    // FSecondPoint, and DoMouseUp closes the box.
    FBoxStart = PlanOf(world);
    FSecondPoint = FBoxStart;
    FDragging = true;
    return;
  }
  DoMouseDownAt(pt, world, 0, 0, shift);
}

void TMXTCADImageCommandState::DoMouseMove(TMXTShiftState /*shift*/, TMXTScreenPoint pt) {
  const geom::THVNPoint3d world = WorldAt(pt);
  // Must be set before UpdatePreview, which draws from FSecondPoint and ignores the point it is
  // given.
  FSecondPoint = PlanOf(world);
  if (Step() == 0) SetCursor(kCursorNothing);
  UpdatePreview(world, true);
}

void TMXTCADImageCommandState::DoMouseUp(TMXTMouseButton button, TMXTShiftState /*shift*/,
                                         TMXTScreenPoint pt) {
  // FDragging filters out a release without its own press at step 0. The click that completes step
  // 2 sets the step back to 0 with FDragging false, so its release does not start a new selection.
  if (button != TMXTMouseButton::Left || Step() != 0 || !FDragging) return;
  SelectPicturesInBox(PlanOf(WorldAt(pt)));
  if (FSelected.empty()) {
    // A box that meets no picture leaves the step at 0, and the user can drag another one straight
    // away.
    FDragging = false;
    FBoxOutline->SetVisible(false);
    SetCursor(kCursorDropped);
    if (auto* service = GetEditorService()) service->Refresh();
    return;
  }
  PicturesSelected();
}

// Called by DoMouseUp once the box has met at least one picture. Here it leads on to picking a
// base point; the deleting command overrides it and finishes the job on the spot.
void TMXTCADImageCommandState::PicturesSelected() {
  FDragging = false;
  SetStep(1);
  SetCursor(kCursorSnap);
  UpdatePreview({FSecondPoint.X, FSecondPoint.Y, 0}, true);
}

void TMXTCADImageCommandState::DoMouseDownAt(TMXTScreenPoint /*screenPt*/,
                                             const geom::THVNPoint3d& worldPt,
                                             double /*callerValue*/, double /*baseAngle*/,
                                             TMXTShiftState /*shift*/) {
  if (Step() == 1) {
    FBasePoint = PlanOf(worldPt);
    // Both points start out equal, so the first preview at step 2 shows the pictures without
    // offset or rotation until the mouse moves.
    FSecondPoint = FBasePoint;
    SetStep(2);
    UpdatePreview(worldPt, true);
    return;
  }
  if (Step() != 2) return;
  FSecondPoint = PlanOf(worldPt);
  // The step is reset before the change is applied. ApplyToPictures relies on FBasePoint and
  // FSecondPoint, not on the step, so both must keep their values until it has run.
  SetStep(0);
  FDragging = false;
  HidePreview();
  ApplyToPictures();
  if (auto* service = GetEditorService()) {
    service->Refresh();
    service->CancelRootInput();
  }
}

void TMXTCADImageCommandState::DoConfirm(bool& done) {
  done = true;
}

void TMXTCADImageCommandState::DoCancel(bool& done) {
  // From step 1 or 2 this goes back to choosing by box and keeps the command running; at step 0 it
  // ends. DoConfirm, by contrast, ends it at whatever step it is in.
  done = Step() == 0;
  if (done) return;
  SetStep(0);
  HidePreview();
}

void TMXTCADImageCommandState::HidePreview() {
  SetPreviewVisible(false);
}

// Hides all three previews, but with true it just refreshes: which of them belong on screen
// depends on the step, and UpdatePreview settles that.
void TMXTCADImageCommandState::SetPreviewVisible(bool visible) {
  if (!visible) {
    FMovingOutline->SetVisible(false);
    FBoxOutline->SetVisible(false);
    if (FRubberBand) FRubberBand->SetVisible(false);
  }
  if (auto* service = GetEditorService()) service->Refresh();
}

void TMXTCADImageCommandState::UpdatePreview(const geom::THVNPoint3d& /*worldPt*/, bool /*flag*/) {
  if (!FRubberBand) return;
  // Step 0 shows the selection box while dragging, step 1 the outlines of the selected pictures,
  // and step 2 those outlines plus a band from base point to cursor. Each case also hides what the
  // other steps left behind.
  switch (Step()) {
    case 0:
      FMovingOutline->SetVisible(false);
      FRubberBand->SetVisible(false);
      FBoxOutline->Clear();
      if (FDragging)
        FBoxOutline->AddPolygon(
            PlacementBoxPolygon(FBoxStart.X, FBoxStart.Y, FSecondPoint.X, FSecondPoint.Y)
                .release());
      FBoxOutline->StructureChanged();
      FBoxOutline->SetVisible(FDragging);
      break;
    case 1:
      FBoxOutline->SetVisible(false);
      FRubberBand->SetVisible(false);
      UpdateMovingOutline();
      FMovingOutline->SetVisible(true);
      break;
    default:
      FBoxOutline->SetVisible(false);
      UpdateMovingOutline();
      FMovingOutline->SetVisible(true);
      FRubberBand->Clear();
      FRubberBand->AddLine(new geom::THVNLine2d(FBasePoint, FSecondPoint));
      FRubberBand->StructureChanged();
      FRubberBand->SetVisible(true);
      break;
  }
  if (auto* service = GetEditorService()) service->Refresh();
}

// Draws the outlines as they were selected. The moving and rotating commands override this to show
// the result at the current cursor position.
void TMXTCADImageCommandState::UpdateMovingOutline() {
  FMovingOutline->Clear();
  FMovingOutline->AddMultiPolygon(OutlinesAsPlaced().Clone().release());
  FMovingOutline->StructureChanged();
}

geom::THVNMultiPolygon2d TMXTCADImageCommandState::OutlinesAsPlaced() const {
  return FOutlines;
}

double TMXTCADImageCommandState::DirectionAngle() const {
  const geom::THVNVector2d d = FSecondPoint - FBasePoint;
  // Two nearly equal points give no usable direction, so the angle is 0 and nothing turns.
  // Otherwise it is in radians from the X axis: from (0, 0) to (3, 3) gives about 0.785, to (0, 5)
  // about 1.571.
  if (d.Length() <= geom::kTolerance) return 0;
  return std::atan2(d.Y, d.X);
}

void TMXTCADImageCommandState::SelectPicturesInBox(const geom::THVNVector2d& corner) {
  const auto box = PlacementBoxPolygon(FBoxStart.X, FBoxStart.Y, corner.X, corner.Y);
  // Both lists are emptied together, even if there is no picture container, so that they describe
  // the same selection.
  FSelected.clear();
  FOutlines.Clear();
  TMXTCADImageEdosContainer* pictures = Pictures();
  if (!pictures) return;
  for (int i = 0; i < pictures->GetCount(); ++i) {
    TMXTCADImageEDO* picture = pictures->GetItem(i);
    const auto outline = picture->GetOutline2d();
    if (!outline) continue;
    // A box meets a picture when it crosses, touches, holds or lies in its outline.
    const geom::TPolyPosition position =
        geom::THVNPositionFunc2d::PolyMultiPolyPosition(*box, *outline, kPictureBoxTolerance);
    if (position == geom::TPolyPosition::Apart) continue;
    FSelected.push_back(picture);
    // One picture may add several polygons, so positions in FOutlines do not match those in
    // FSelected.
    for (int k = 0; k < outline->GetCount(); ++k) FOutlines.Add(outline->GetItems(k));
  }
}

// ---- the three picture commands ----

std::vector<std::string> TMXTRepostionCadImageCommandState::ClassNameChain() const {
  auto chain = TMXTCADImageCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTRepostionCadImageCommandState");
  return chain;
}

void TMXTRepostionCadImageCommandState::UpdateMovingOutline() {
  // Works on a copy. FOutlines has to keep the original position, because the offset is counted
  // from the base point each time and would otherwise add up with each mouse move.
  geom::THVNMultiPolygon2d outlines = FOutlines;
  if (Step() == 2) geom::THVNMoveFunc2d::Move(outlines, FSecondPoint - FBasePoint);
  FMovingOutline->Clear();
  FMovingOutline->AddMultiPolygon(outlines.Clone().release());
  FMovingOutline->StructureChanged();
}

void TMXTRepostionCadImageCommandState::ApplyToPictures() {
  // The same difference as in the preview, so the pictures land where their outlines were shown.
  const geom::THVNVector2d offset = FSecondPoint - FBasePoint;
  for (TMXTCADImageEDO* picture : FSelected) picture->Move(offset);
}

std::vector<std::string> TMXTRotateCadImageCommandState::ClassNameChain() const {
  auto chain = TMXTCADImageCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTRotateCadImageCommandState");
  return chain;
}

void TMXTRotateCadImageCommandState::UpdateMovingOutline() {
  geom::THVNMultiPolygon2d outlines = FOutlines;
  // The angle is the direction from base point to cursor, not a turn from some starting direction:
  // a cursor straight to the right of the base leaves the pictures unturned.
  if (Step() == 2) geom::THVNRotateFunc2d::Rotate(outlines, FBasePoint, DirectionAngle());
  FMovingOutline->Clear();
  FMovingOutline->AddMultiPolygon(outlines.Clone().release());
  FMovingOutline->StructureChanged();
}

void TMXTRotateCadImageCommandState::ApplyToPictures() {
  // The pictures turn about the common base point by one angle, which keeps their positions
  // relative to each other.
  const double angle = DirectionAngle();
  for (TMXTCADImageEDO* picture : FSelected) picture->Rotate(FBasePoint, angle);
}

std::vector<std::string> TMXTDeleteCadImageCommandState::ClassNameChain() const {
  auto chain = TMXTCADImageCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTDeleteCadImageCommandState");
  return chain;
}

void TMXTDeleteCadImageCommandState::PicturesSelected() {
  // Step 1 is used here just to have the outlines drawn while the question is on screen. Whatever
  // the answer, the step returns to 0 and the command stays active for another box.
  SetStep(1);
  SetCursor(kCursorSnap);
  UpdatePreview({FSecondPoint.X, FSecondPoint.Y, 0}, true);
  if (base::ConfirmDlg(kAskDeletePictures, 0, base::kDlgYesNo) == base::kMrYes)
    ApplyToPictures();
  else
    FSelected.clear();
  // The outlines go in both cases: after Yes the pictures are gone, and after No they are no
  // longer selected.
  FOutlines.Clear();
  SetStep(0);
  HidePreview();
  FDragging = false;
  SetCursor(kCursorDropped);
}

void TMXTDeleteCadImageCommandState::ApplyToPictures() {
  // The list is taken out of the member before deleting, so FSelected holds no pointer to a
  // picture that is being destroyed.
  const std::vector<TMXTCADImageEDO*> selected = std::move(FSelected);
  FSelected.clear();
  for (TMXTCADImageEDO* picture : selected) picture->Delete();
  if (auto* service = GetEditorService()) service->Refresh();
}

// ---- TMXTScaleCadImageCommandState ----

TMXTScaleCadImageCommandState::TMXTScaleCadImageCommandState() = default;

TMXTScaleCadImageCommandState::~TMXTScaleCadImageCommandState() = default;

std::vector<std::string> TMXTScaleCadImageCommandState::ClassNameChain() const {
  auto chain = TMXTCADPlacementState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTScaleCadImageCommandState");
  return chain;
}

void TMXTScaleCadImageCommandState::Restart() {
  TMXTCADPlacementState::Restart();
  FPicked.clear();
  // Each restart makes new preview objects, and assigning them destroys those of the previous run.
  // Both are visible but empty until points are picked.
  FPoints = std::make_unique<view::scene::TMXTPoints3D>();
  FPoints->SetVisible(true);
  AddPreview(FPoints.get());
  if (const auto& selection = GetSelSetService()) selection->Clear();
  std::shared_ptr<IMXTProjectModelState> modelState;
  if (auto* container = GetEDOContainer()) modelState = container->GetModelState();
  FBand = std::make_unique<view::scene::TMXTines3D>(modelState, true);
  FBand->LineWidth = 2;
  FBand->SetVisible(true);
  AddPreview(FBand.get());
}

void TMXTScaleCadImageCommandState::DoActivate() {
  TMXTCADPlacementState::DoActivate();
  StartPicking();
}

void TMXTScaleCadImageCommandState::StartPicking() {
  auto child = std::dynamic_pointer_cast<TMXTDynPointSelectState>(
      SwitchToState("TMXTDynPointSelectState", nullptr));
  if (!child) return;
  if (GetCommandRecord()) child->SetCommandRecord(GetCommandRecord());
  child->PointsWanted = 2;
  child->AcceptUnsnapped = true;
  child->SetSelectableTypes(TMXTElementTypeSet{255});
  // The child keeps these callbacks, so they hold a weak reference. A strong one would let the
  // child keep its outer state alive. The helper locks it for the length of one call and gives
  // null once the state is gone.
  std::weak_ptr<TSimpleCommandState> self = weak_from_this();
  auto me = [self] {
    return std::dynamic_pointer_cast<TMXTScaleCadImageCommandState>(self.lock());
  };
  child->OnCheck = [me](TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt,
                        std::string& message) {
    auto state = me();
    return state ? state->AcceptPoint(edo, pt, message) : true;
  };
  child->OnPoint = [me](TMXTElementDrawObj* /*edo*/, const geom::THVNPoint3d& pt, int stage) {
    auto state = me();
    if (!state || stage != 1) return;
    // The points are synchronised before PointAdded is called, so that it finds the new point
    // already in FPicked.
    state->SyncPoints();
    state->PointAdded(pt);
  };
  child->OnMove = [me](TMXTShiftState /*shift*/, TMXTScreenPoint pt) {
    auto state = me();
    if (!state) return;
    // The picker may have dropped its points since the last event, so the list is compared before
    // the step and the band are derived from it.
    state->SyncPoints();
    state->SetStep(state->FPicked.empty() ? 0 : 1);
    if (!state->FPicked.empty()) state->StretchBand(PlanOf(state->WorldAt(pt)));
  };
  if (auto* host = GetEventHost()) child->Attach(host);
  // Stored before the child starts, so that SyncPoints can reach the picker from its first
  // callback on.
  FPicker = child;
  StartState(child);
}

void TMXTScaleCadImageCommandState::SyncPoints() {
  // The picker drops its points on a right click or Esc that does not end it.
  auto picker = FPicker.lock();
  // Unchanged points cause no redraw. If the picker is gone, FPicked keeps the last copy, which
  // Changed needs because it reads the points after the child has ended.
  if (!picker || picker->Points() == FPicked) return;
  FPicked = picker->Points();
  if (FPoints) {
    FPoints->Clear();
    for (const auto& p : FPicked) FPoints->AddPoint3D(p);
    FPoints->StructureChanged();
  }
  // With one point left the band is redrawn by StretchBand, so it has to be emptied here just when
  // no points remain.
  if (FPicked.empty() && FBand) {
    FBand->Clear();
    FBand->StructureChanged();
  }
}

// Takes each point and leaves no message; the child reaches it through OnCheck.
bool TMXTScaleCadImageCommandState::AcceptPoint(TMXTElementDrawObj* /*edo*/,
                                                const geom::THVNPoint3d& /*pt*/,
                                                std::string& message) {
  message.clear();
  return true;
}

void TMXTScaleCadImageCommandState::StretchBand(const geom::THVNVector2d& to) {
  if (!FBand || FPicked.empty()) return;
  FBand->Clear();
  FBand->AddLine(new geom::THVNLine2d(PlanOf(FPicked.front()), to));
  FBand->StructureChanged();
  if (auto* service = GetEditorService()) service->Refresh();
}

void TMXTScaleCadImageCommandState::ClearPoints() {
  FPicked.clear();
  if (FPoints) {
    FPoints->Clear();
    FPoints->StructureChanged();
  }
  if (FBand) {
    FBand->Clear();
    FBand->StructureChanged();
  }
  if (const auto& selection = GetSelSetService()) selection->Clear();
  SetStep(0);
}

void TMXTScaleCadImageCommandState::Changed(std::uint8_t code) {
  TMXTCADPlacementState::Changed(code);
  // Only the picking child's end counts; a switch to another command ends this one quietly.
  if (GetChildState() || Switching() != 0) return;
  // Code 1 with two points scales and opens a new round, so several distances can be entered in
  // one command. With fewer than two points the same code ends the command. Code 2 ends it without
  // scaling, whatever was picked.
  if (code == 1) {
    if (FPicked.size() < 2) {
      SetCursor(0);
      EndCommand();
      return;
    }
    ScaleByPickedPair();
    ClearPoints();
    StartPicking();
  } else if (code == 2) {
    ClearPoints();
    EndCommand();
  }
}

// Needs two entries in FPicked, which Changed has checked. For (0, 0) and (2400, 700) the measured
// length is 2500; if the user types 5000, the factor is 2.
void TMXTScaleCadImageCommandState::ScaleByPickedPair() {
  const geom::THVNVector2d a = PlanOf(FPicked[0]), b = PlanOf(FPicked[1]);
  // Puts the end of the band on the second picked point, since mouse moves may have left it
  // elsewhere.
  StretchBand(b);
  // Whole millimetres, halves to even.
  const double measured = std::nearbyint((b - a).Length());
  // Two points at one place give no scale at all: the pair is refused like a bad number.
  if (measured <= 0) {
    base::ShowPrompt(kMsgBadScaleValue);
    return;
  }
  std::string text = PlacementMeasuredText(measured);
  // Cancelling the input leaves the scale unchanged; Changed still clears the points and starts
  // the next round.
  if (!MXTCadCommandHooks::InputBox(kScaleInputCaption, kScaleInputPrompt, text)) return;
  const double value = PlacementTypedValue(text);
  // The divisor is the rounded length that was offered, so confirming the text unchanged gives a
  // factor of exactly 1.
  if (value > 0)
    ApplyScale(value / measured);
  else
    base::ShowPrompt(kMsgBadScaleValue);
}

void TMXTScaleCadImageCommandState::EndCommand() {
  if (auto* service = GetEditorService()) service->CancelRootInput();
}

// The factor goes to the drawing's whole picture container, not just to the picture under the
// measured points.
void TMXTScaleCadImageCommandState::ApplyScale(double factor) {
  if (FDrawing) FDrawing->GetImageEdos()->ScaleAll(factor);
  if (auto* service = GetEditorService()) service->Refresh();
}

std::vector<std::string> TMXTSetPlottingScaleCommandState::ClassNameChain() const {
  auto chain = TMXTScaleCadImageCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTSetPlottingScaleCommandState");
  return chain;
}

// Uses the same picking and input, but applies the factor to the drawing's layers. Their display
// has to be rebuilt, so a plain view refresh as in the base class would not do.
void TMXTSetPlottingScaleCommandState::ApplyScale(double factor) {
  if (!FDrawing) return;
  FDrawing->GetLayers()->ScaleAll(factor);
  RefreshFloorDisplay();
}

// ---- registration ----

void RegisterCADPlacementStates() {
  // Each string equals the name its class puts at the front of ClassNameChain.
  // TMXTCADPlacementState itself is not registered, as it merely serves as the common base.
  RegisterCommandState("TMXTRepostionCadEpureCommandState",
                       [] { return std::make_shared<TMXTRepostionCadEpureCommandState>(); });
  RegisterCommandState("TMXTImportCadImageCommandState",
                       [] { return std::make_shared<TMXTImportCadImageCommandState>(); });
  RegisterCommandState("TMXTCADImageCommandState",
                       [] { return std::make_shared<TMXTCADImageCommandState>(); });
  RegisterCommandState("TMXTRepostionCadImageCommandState",
                       [] { return std::make_shared<TMXTRepostionCadImageCommandState>(); });
  RegisterCommandState("TMXTRotateCadImageCommandState",
                       [] { return std::make_shared<TMXTRotateCadImageCommandState>(); });
  RegisterCommandState("TMXTDeleteCadImageCommandState",
                       [] { return std::make_shared<TMXTDeleteCadImageCommandState>(); });
  RegisterCommandState("TMXTScaleCadImageCommandState",
                       [] { return std::make_shared<TMXTScaleCadImageCommandState>(); });
  RegisterCommandState("TMXTSetPlottingScaleCommandState",
                       [] { return std::make_shared<TMXTSetPlottingScaleCommandState>(); });
}

}  // namespace mxt
