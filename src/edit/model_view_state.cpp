/*
 * Gives model-view commands their working base: a state is made by class name, receives project,
 * editor and services, and then turns mouse input into snapped points and picked elements. Restart
 * resets the step and trims the selection to what the command's action admits before the
 * subclass's own start code runs. Picking and snapping read the services set on the state, and
 * most methods quietly do nothing or return an empty answer when a service or the project is null.
 * SwitchToState hands the whole working context to a following state. The offset question is one
 * process-wide callback behind a lock, shared by all states.
 */
#include "edit/model_view_state.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/xir_literal.h"
#include "model/core/axis_grid_service.h"
#include "model/core/cad_container_intf.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "model/core/shape_kinds.h"
#include "model/core/snap_provider_intf.h"
#include "model/param/param_dormer.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// The mutex is a local static, so it exists from the first call on, whatever the initialization
// order of other translation units.
std::mutex& OffsetAskerLock() {
  static std::mutex lock;
  return lock;
}

// The slot is returned by reference, so callers must hold OffsetAskerLock while they read or
// replace it.
TMXTOffsetAsker& OffsetAskerSlot() {
  static TMXTOffsetAsker asker;
  return asker;
}

// False means either that the question was refused or that no asker is set; FindSnapPoint treats
// both as a cancelled offset.
bool AskOffset(std::uint8_t& kind, double& a, double& b) {
  TMXTOffsetAsker asker;
  {
    std::lock_guard guard(OffsetAskerLock());
    // The callback is copied under the lock and called after its release. It may therefore wait
    // for the user, or call SetOffsetAsker itself, without blocking on this non-recursive mutex.
    asker = OffsetAskerSlot();
  }
  return asker && asker(kind, a, b);
}

}  // namespace

// A question already running goes on with its own copy of the former asker; the new one answers
// from the next question on. An empty asker makes each later offset question count as cancelled.
void SetOffsetAsker(TMXTOffsetAsker asker) {
  std::lock_guard guard(OffsetAskerLock());
  OffsetAskerSlot() = std::move(asker);
}

TMXTCommandState::TMXTCommandState() = default;

TMXTCommandState::~TMXTCommandState() = default;

// The element container is read from the project once, here, and is null without a project.
void TMXTCommandState::Create(view::scene::IMXTEdoEditorService* editorService,
                              TMXT2008Project* project, std::vector<std::int32_t> params) {
  FProject = project;
  FEDOContainer = project ? project->GetEDOContainer() : nullptr;
  FEditorService = editorService;
  SetParams(std::move(params));
}

// The result is null when the name yields no state or one that is not a TMXTCommandState, so
// callers must test it. Create has already run on a state that is returned.
TMXTModelViewStatePtr TMXTCommandState::CreateState(
    std::string_view className, view::scene::IMXTEdoEditorService* editorService,
    TMXT2008Project* project, std::vector<std::int32_t> params) {
  auto state = std::dynamic_pointer_cast<TMXTCommandState>(MakeCommandState(className));
  if (state) state->Create(editorService, project, std::move(params));
  return state;
}

// The derived name goes in front of the names the base class supplies.
std::vector<std::string> TMXTCommandState::ClassNameChain() const {
  auto chain = TSimpleCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCommandState");
  return chain;
}

void TMXTCommandState::Activate() {
  DoActivate();
}

// The order matters: AfterRestart must find step 0 and the selection already filtered.
void TMXTCommandState::Restart() {
  SetStep(0);
  if (FEditorService) {
    try {
      FEditorService->FocusControl();
    } catch (...) {
      // A view that cannot take the focus now must not stop the state from starting.
    }
  }
  if (FSelSetService) {
    // Mode 3 lets the filter drop objects without the selection's own rules stepping in.
    struct TModeGuard {
      IMXTEDOSelSetService& Set;
      std::uint8_t Saved;
      // The destructor restores the saved mode even if filtering throws. The guard's scope ends
      // before AfterRestart, which thus runs in the caller's mode again.
      ~TModeGuard() { Set.SetSelMode(Saved); }
    } guard{*FSelSetService, FSelSetService->GetSelMode()};
    FSelSetService->SetSelMode(3);
    FilterSelectionByAction();
  }
  AfterRestart();
}

// Without a command row the priority is 1. The value is cut to eight bits, so rows must stay
// within 0 to 255; 256 would become 0.
std::uint8_t TMXTCommandState::GetPriority() const {
  const auto& record = GetCommandRecord();
  if (!record) return 1;
  return static_cast<std::uint8_t>(record->GetAsInteger("Priority"));
}

// The base class decides first and this override can only withdraw the permission. Clearing the
// variable with an empty value keeps the base's answer.
void TMXTCommandState::CanSetVariable(const std::string& name, const std::string& value,
                                      bool& allowed) {
  TSimpleCommandState::CanSetVariable(name, value, allowed);
  // A running model-view command keeps the current element it works on.
  if (name == "MXT_Model_CurEnt" && !value.empty()) allowed = false;
}

// Treats a world point like a mouse press there. The press is moved to the snap point when
// snapping finds one and stays at the given point otherwise.
void TMXTCommandState::PickWorldPoint(const geom::THVNPoint3d& worldPt) {
  if (!FEditorService) return;
  const auto toScreen = [this](const geom::THVNPoint3d& p) {
    const auto xy = FEditorService->WorldToScreen(p);
    return TMXTScreenPoint{static_cast<int>(base::Round(xy[0])),
                           static_cast<int>(base::Round(xy[1]))};
  };
  if (CanSnap()) {
    // With no shift key set, FindSnapPoint returns before its offset part, so this path asks the
    // user nothing.
    TMXTShiftState shift = 0;
    geom::THVNPoint3d snapPt, result;
    int n = 0;
    double m = 0;
    bool cancelled = false;
    if (FindSnapPoint(worldPt, shift, GetSnapDistance(), snapPt, result, n, m, cancelled, true)) {
      if (!cancelled) DoMouseDownAt(toScreen(snapPt), snapPt, n, m, 0);
      return;
    }
    if (cancelled) return;
  }
  DoMouseDownAt(toScreen(worldPt), worldPt, 0, 0, 0);
}

void TMXTCommandState::ResetSnapPoints() {
  if (auto* provider = FEditorService ? FEditorService->GetSnapProvider() : nullptr)
    provider->Clear(ClearsSnapBasePoint(), false);
}

void TMXTCommandState::SetSnapEnabled(bool enabled) {
  if (auto* provider = FEditorService ? FEditorService->GetSnapProvider() : nullptr)
    provider->SetEnabled(enabled);
}

double TMXTCommandState::GetSnapDistance() const {
  return FEditorService ? FEditorService->GetPickBoxWorldSize() : 0;
}

// The default declines, which sends GetStepPrompt on to the command's step rows. An override that
// sets handled decides the prompt alone, even with an empty text.
void TMXTCommandState::GetStepPromptOverride(int /*step*/, bool& handled, std::string& text) const {
  handled = false;
  text.clear();
}

// An empty text means that the object passes; CheckAll shows a non-empty one as the reason for
// refusal.
std::string TMXTCommandState::GetCheckMessage(TMXTElementDrawObj* /*obj*/) const {
  return {};
}

// Stops at the first object refused, so the user sees one message and not one for each object. A
// missing or empty selection passes.
bool TMXTCommandState::CheckAll() {
  if (!FSelSetService) return true;
  for (int i = 0; i < FSelSetService->GetCount(); ++i) {
    const std::string message = GetCheckMessage(FSelSetService->GetItem(i));
    if (!message.empty()) {
      base::ShowPrompt(message);
      return false;
    }
  }
  return true;
}

// The row's Description serves as a format text when CommandNameNeedEnt is set: it is filled with
// the element type's name and then the element's own Description, which is empty without a current
// element.
std::string TMXTCommandState::GetPrompt() const {
  const auto& record = GetCommandRecord();
  if (!record) return TSimpleCommandState::GetPrompt();
  std::string text = record->GetAsString("Description");
  if (record->GetAsBoolean("CommandNameNeedEnt")) {
    const std::string name =
        FCurrentElementRecord ? FCurrentElementRecord->GetAsString("Description") : std::string();
    text = base::Format(text, {FElementTypeName, name});
  }
  return text;
}

// Looks in order at an outer state sharing the same command row, the subclass's override and the
// command's step rows. The result is empty when none of them has a text.
std::string TMXTCommandState::GetStepPrompt() const {
  const auto outer = GetOuterState();
  if (outer && SameRecordRow(outer->GetCommandRecord(), GetCommandRecord())) {
    // A nested state working under its outer state's command shows that command's steps.
    if (const auto* own = dynamic_cast<const TMXTCommandState*>(outer.get()))
      return own->GetStepPrompt();
    return outer->GetStepPromptText();
  }
  const int step = GetStep();
  const auto& steps = CommandSteps();
  if (!steps) return {};
  bool handled = false;
  std::string text;
  GetStepPromptOverride(step, handled, text);
  if (handled) return text;
  // The rows need not be sorted; the first one whose CommandStep equals the current step wins.
  for (int i = 0; i < steps->Count(); ++i) {
    const auto row = steps->Item(i);
    if (row && row->GetAsInteger("CommandStep") == step) return row->GetAsString("PromptInfo");
  }
  return {};
}

// Asks the project state anew on each call, so the answer can differ from FCurrentElementRecord,
// which changes only through SetCurrentElement.
std::shared_ptr<zeb::IZEBRecord> TMXTCommandState::GetCurrentElement() const {
  if (!FProject) return nullptr;
  auto state = FProject->GetProjectState();
  auto model = state ? state->GetModelState() : nullptr;
  return model ? model->GetCurElement() : nullptr;
}

IMXTCADEdoContainer* TMXTCommandState::GetCADContainer() const {
  return FProject ? FProject->GetCADContainer() : nullptr;
}

// Builds the next state with five zero parameters and copies this state's context into it. An
// unknown class gives null and leaves this state as it was.
TMXTModelViewStatePtr TMXTCommandState::SwitchToState(
    std::string_view stateClass, const std::shared_ptr<zeb::IZEBTable>& commandTable) {
  auto state = CreateState(stateClass, FEditorService, FProject, std::vector<std::int32_t>(5, 0));
  if (!state) return nullptr;
  state->FAxisService = FAxisService;
  state->FSelSetService = FSelSetService;
  state->FBoxTreeService = FBoxTreeService;
  state->FDisplayStyleService = FDisplayStyleService;
  state->FFloorID = FFloorID;
  // The new state's own row is looked up in this state's system model.
  state->SetCommandRecord(FindCommandRecord(state->GetClassNameText()));
  // This must come before the id and type are copied, because it fills them from the record. For
  // an element of type 51 it sets 51, and the later line turns that into 81; in the reverse order
  // 51 would come back.
  state->SetCurrentElement(FCurrentElementRecord);
  state->FElementID = FElementID;
  state->FElementTypeID = SwitchedElementType(FElementTypeID);
  state->FElementTypeName = FElementTypeName;
  state->FEDOTable = FEDOTable;
  state->FFloorTable = FFloorTable;
  state->FSystemModel = FSystemModel;
  state->FEDOContainer = FEDOContainer;
  // A row from a given table replaces the one found in the system model above.
  if (commandTable)
    state->SetCommandRecord(
        commandTable->Locate("CommandStateClass", base::Variant(state->GetClassNameText())));
  // Attaching comes last, so that the host gets a state whose services and records are set.
  // Without a host the state is returned unattached.
  if (auto* host = GetEventHost()) state->Attach(host);
  return state;
}

std::shared_ptr<zeb::IZEBRecord> TMXTCommandState::FindCommandRecord(
    std::string_view stateClass) const {
  if (!FSystemModel) return nullptr;
  auto table = FSystemModel->FindTable("DB", "CommandDict");
  if (!table) return nullptr;
  return table->Locate("CommandStateClass", base::Variant(std::string(stateClass)));
}

namespace {

// The plan length of a line element's curve; 0 for another shape.
double LineLengthOf(const TMXTElementDrawObj& edo) {
  // An object without a line curve counts as length 0 and so beats longer lines in PickEDO.
  const auto* shape = dynamic_cast<const IMXTLineShape*>(edo.GetShape());
  const auto* line = shape ? shape->GetLine() : nullptr;
  return line ? line->Length() : 0;
}

// The numbers 90 to 98 and 100 qualify, 99 does not. SetCurrentElement accepts these types without
// an element row.
bool IsUnassignedElementType(std::int32_t type) {
  return (type >= 90 && type <= 98) || type == 100;
}

// The element type's "Description": through the row's reference, else from the system
// model's dictionary (a takeoff model may keep its types apart from its elements).
std::string ElementTypeNameOf(const zeb::IZEBRecord& element,
                              const std::shared_ptr<zeb::IZEBModel>& systemModel) {
  std::shared_ptr<zeb::IZEBRecord> type;
  try {
    // A reference that throws is handled like an empty one, so the dictionary lookup by type
    // number still gets its turn.
    type = element.Ref("~ElementTypeID");
  } catch (const std::exception&) {
    type = nullptr;
  }
  if (!type && systemModel) {
    if (auto dict = systemModel->FindTable("DB", "ElementTypeDict"))
      type = dict->Locate("ElementTypeID", base::Variant(element.GetAsInteger("ElementTypeID")));
  }
  return type ? type->GetAsString("Description") : std::string();
}

}  // namespace

// A different row reloads the ids, the type name and the children; the same row again changes
// nothing. Only when there is neither a new nor a held row does the model state's element type
// count.
void TMXTCommandState::SetCurrentElement(const std::shared_ptr<zeb::IZEBRecord>& record) {
  if (!SameRecordRow(record, FCurrentElementRecord)) {
    FCurrentElementRecord = record;
    FChildElementRecords.clear();
    if (record) {
      FElementID = record->GetAsInteger("ElementID");
      FElementTypeID = record->GetAsInteger("ElementTypeID");
      FElementTypeName = ElementTypeNameOf(*record, FSystemModel);
      // Children are looked up only in tables that have a UnitFlag field. They are the rows whose
      // ElementPID is this element's id and whose UnitFlag is false; an empty ElementPID is ruled
      // out before the comparison.
      if (auto table = record->Table(); table && table->HasField("UnitFlag")) {
        const std::int32_t id = FElementID;
        auto rows = table->Select([id](zeb::IZEBRecord& row) {
          return !row.IsNull("ElementPID") && row.GetAsInteger("ElementPID") == id &&
                 !row.GetAsBoolean("UnitFlag");
        });
        if (rows) FChildElementRecords = rows->ToArray();
      }
    }
    return;
  }
  if (record) return;
  // Without any element row the model state may still name a kind of element that has none.
  if (!FProject) return;
  auto state = FProject->GetProjectState();
  auto model = state ? state->GetModelState() : nullptr;
  if (!model) return;
  const std::int32_t type = model->GetCurElementType();
  // Type 95, for example, gives the id -1 and the type 95, while type 99 leaves both fields as
  // they were.
  if (IsUnassignedElementType(type)) {
    FElementID = -1;
    FElementTypeID = type;
  }
}

// Goes through the objects in the order the editor service returns them and takes the first
// acceptable one. Lines of type 150 are only held as a provisional result, and CAD objects are
// tried last. An empty selectable set picks nothing.
TMXTElementDrawObj* TMXTCommandState::PickEDO(TMXTScreenPoint screenPt,
                                              const TMXTElementTypeSet& selectable,
                                              const TMXTElementTypeSet& excluded, double boxHalf,
                                              bool pickRowLocked, bool zFilter, double z1,
                                              double z2, bool keepSubElements) {
  if (selectable.IsEmpty() || !FEditorService) return nullptr;
  // The box reaches this far to each side: a boxHalf of 5 at (100, 200) covers 95 to 105 and 195
  // to 205.
  const int h = static_cast<int>(base::Round(boxHalf));
  const view::scene::TMXTScreenRect rect{
      static_cast<double>(screenPt.X - h), static_cast<double>(screenPt.Y - h),
      static_cast<double>(screenPt.X + h), static_cast<double>(screenPt.Y + h)};
  const auto picked = FEditorService->GetPickedEDOs(rect);
  const geom::THVNPoint3d world = FEditorService->ScreenToWorkPlane(screenPt.X, screenPt.Y);
  const geom::THVNVector2d worldPlan{world.X, world.Y};
  const double zLow = std::min(z1, z2), zHigh = std::max(z1, z2);
  // The entry 255 in the set stands for every element type.
  const bool anyType = selectable.Contains(255);

  TMXTElementDrawObj* result = nullptr;
  double resultLength = 0;
  for (TMXTElementDrawObj* w : picked) {
    if (!w || !w->GetSceneVisible()) continue;
    // The parent replaces the sub-element before the tests, so the height filter, the exclusion
    // and the type check apply to the composite as a whole.
    if (!keepSubElements && w->ParentIsParamElement()) w = w->GetCompositeParent();
    if (zFilter) {
      const TMXTBox3d box = w->GetBox();
      // Touching the range is enough. With heights 0 to 3, a box from 3 to 5 stays and one from
      // 3.1 to 5 is skipped.
      if (box.MaxZ < zLow || box.MinZ > zHigh) continue;
    }
    if (excluded.Contains(w->GetElementTypeID())) continue;

    TMXTElementDrawObj* candidate = nullptr;
    // Objects with the reserved flag are candidates only if the caller passes pickRowLocked.
    if (pickRowLocked || !w->GetReservedFlag()) {
      const int type = w->GetElementTypeID();
      TMXTElementDrawObj* parent = w->GetParentEDO();
      // Types 81 to 84 and 86 to 89 can stand for their parent: with only 51 selectable, an object
      // of type 81 under a parent of type 51 yields that parent. The object's own type is tried
      // first, a composite parent last.
      const bool unit = (type >= 81 && type <= 84) || (type >= 86 && type <= 89);
      if (anyType || selectable.Contains(type))
        candidate = w;
      else if (unit && parent && selectable.Contains(parent->GetElementTypeID()))
        candidate = parent;
      else if (w->ParentIsParamElement() &&
               selectable.Contains(w->GetCompositeParent()->GetElementTypeID()))
        candidate = w->GetCompositeParent();
    }

    if (candidate && candidate->GetElementTypeID() == 150) {
      // Of overlapping lines the shorter wins; the first of equal ones stays.
      const double length = LineLengthOf(*candidate);
      // With lengths 8, 5 and 5 the second line is kept. The search goes on afterwards, since
      // another kind of element may still take the line's place. Lines do not pass through
      // AcceptPicked.
      if (!result || (result->GetElementTypeID() == 150 && length < resultLength)) {
        result = candidate;
        resultLength = length;
      }
      continue;
    }
    // An accepted element replaces a line held so far and ends the search.
    if (candidate && AcceptPicked(worldPlan, candidate)) {
      result = candidate;
      break;
    }
    // If a line is held and the next element is not accepted, the line stands and nothing further
    // behind is examined.
    if (result) break;
  }
  // The CAD drawing is searched only when 150 or 151 is named in the set; 255 alone does not lead
  // here.
  if (!result && (selectable.Contains(150) || selectable.Contains(151))) {
    const auto cad =
        FindCADObjectsInRect({screenPt.X - h, screenPt.Y - h}, {screenPt.X + h, screenPt.Y + h});
    if (!cad.empty()) result = cad.front();
  }
  return result;
}

std::vector<TMXTElementDrawObj*> TMXTCommandState::FindCADObjectsInRect(TMXTScreenPoint a,
                                                                        TMXTScreenPoint b) {
  IMXTCADEdoContainer* cad = GetCADContainer();
  if (!cad || !FEditorService) return {};
  const geom::THVNPoint3d p = FEditorService->ScreenToWorld(a.X, a.Y);
  const geom::THVNPoint3d q = FEditorService->ScreenToWorld(b.X, b.Y);
  return cad->FindVisibleEdosInRect(p.X, p.Y, q.X, q.Y);
}

// Tries the axis grid first and the snap provider only if that finds nothing. snapPt is the point
// hit, and result is the point to use, which an offset may move. False together with
// offsetCancelled means that the user refused the offset; false alone means that nothing was
// found.
bool TMXTCommandState::FindSnapPoint(const geom::THVNPoint3d& cursorPt, TMXTShiftState& shift,
                                     double distance, geom::THVNPoint3d& snapPt,
                                     geom::THVNPoint3d& result, int& n, double& m,
                                     bool& offsetCancelled, bool allowOffset) {
  offsetCancelled = false;
  bool fromAxis = false;
  bool found = false;
  TMXTAxisLocation location;
  if (FAxisService && FAxisService->LocateFromAxisInt(cursorPt, distance, location)) {
    // An axis intersection supplies only the plan position; the height stays that of the cursor.
    snapPt = {location.IntPoint.X, location.IntPoint.Y, cursorPt.Z};
    result = location.ResultPoint;
    n = 0;
    m = 0;
    fromAxis = true;
    found = true;
  } else if (auto* provider = FEditorService ? FEditorService->GetSnapProvider() : nullptr;
             provider && (provider->IsEnabled() || provider->IsExplicitEnabled() ||
                          provider->GetIntersectEnabled())) {
    // The provider reports a 64-bit integer, so it goes through a local and reaches m only on a
    // hit.
    std::int64_t m64 = 0;
    found = provider->FindSnapPoint(cursorPt, snapPt, distance, result, n, m64);
    if (found) m = static_cast<double>(m64);
  }
  if (!found || (shift & kShiftKey) == 0) return found;

  if (ElementOffsetSetting().Kind != 0) {
    // The element brings its own offset; a typed one would apply it twice.
    result = snapPt;
    return true;
  }
  // The point found is still valid here; only the question is left out.
  if (!allowOffset) return true;
  std::uint8_t kind = 0;
  double a = 0, b = 0;
  if (!AskOffset(kind, a, b)) {
    offsetCancelled = true;
    // Clearing the caller's shift state keeps the refused key from counting again in what the
    // caller does next.
    shift = 0;
    return false;
  }
  if (fromAxis) {
    TMXTAxisLocation moved;
    // The axis service searches again from the cursor with the offset. If that fails, result keeps
    // the intersection found before.
    if (FAxisService->LocateFromAxisIntBy(cursorPt, kind, distance, a, b, moved))
      result = moved.ResultPoint;
  } else if (kind == 1) {
    result = {snapPt.X + a, snapPt.Y + b, snapPt.Z};
  } else if (kind == 2) {
    // A typed polar offset has the length in a and the degrees in b: 2 and 90 from (1, 1) lead to
    // (1, 3). OffsetPoint takes its values the other way round.
    const double angle = b * M_PI / 180;
    result = {snapPt.X + a * std::cos(angle), snapPt.Y + a * std::sin(angle), snapPt.Z};
  }
  return true;
}

// Snaps without any offset question. The outputs are preset to the given point and zeros before
// the search starts.
bool TMXTCommandState::FindPlainSnapPoint(const geom::THVNPoint3d& world, geom::THVNPoint3d& result,
                                          int& n, double& m) {
  geom::THVNPoint3d snapPt;
  result = world;
  n = 0;
  m = 0;
  bool cancelled = false;
  TMXTShiftState none = 0;
  return FindSnapPoint(world, none, GetSnapDistance(), snapPt, result, n, m, cancelled, false);
}

// Works in two passes: first go the elements whose type the action does not admit, then those
// lying under another selected element. An action with no row in either table names no types, and
// the selection stays untouched.
void TMXTCommandState::FilterSelectionByAction() {
  if (!FSystemModel || !FSelSetService) return;
  // Quoting turns the description into a text literal, so a quote mark inside it cannot break the
  // filter expression.
  const std::string filter = "~ActionID.Description = " + zeb::QuoteText(FActionDescription);
  TMXTElementTypeSet admitted;
  bool anyRow = false;
  for (const char* name : {"ActionEnabled", "ActionVisible"}) {
    auto table = FSystemModel->FindTable("DB", name);
    auto rows = table ? table->Select(filter) : nullptr;
    for (int i = 0; rows && i < rows->Count(); ++i) {
      admitted.Include(rows->Item(i)->GetAsInteger("ElementTypeID"));
      anyRow = true;
    }
  }
  if (!anyRow) return;
  // Types 150 and 151 stay admitted whatever the rows say.
  admitted.Include(150);
  admitted.Include(151);

  // The update bracket opens with the first change only.
  struct TLazyUpdate {
    TMXTCommandState& State;
    bool Open = false;
    void Touch() {
      // Open is set only after BeginUpdate has returned, so a bracket that failed to open is not
      // closed. The destructor closes an open one on the early return below as well.
      if (!Open) State.BeginUpdate();
      Open = true;
    }
    ~TLazyUpdate() {
      if (Open) State.EndUpdate();
    }
  } update{*this};

  IMXTEDOSelSetService& set = *FSelSetService;
  // Runs backwards because a removal moves up the items behind it, and a forward loop would skip
  // the next one.
  for (int i = set.GetCount() - 1; i >= 0; --i) {
    TMXTElementDrawObj* edo = set.GetItem(i);
    if (edo && !admitted.Contains(edo->GetElementTypeID())) {
      update.Touch();
      set.Remove(edo);
    }
  }
  // For these three state classes a selected element may stay together with its selected parent.
  const std::string own = GetClassNameText();
  for (const char* keeps : {"TCutFaceEDOState", "TCutFaceEDOByBeam", "TAutoCreateEarthState"})
    if (base::SameText(own, keeps)) return;
  // An element goes when an element it belongs to is selected as well.
  std::vector<TMXTElementDrawObj*> covered;
  // The elements are collected first and removed afterwards, so the indices hold during the scan
  // and each test sees the same selection.
  for (int i = 0; i < set.GetCount(); ++i) {
    TMXTElementDrawObj* edo = set.GetItem(i);
    if (edo && HasSelectedParent(*edo)) covered.push_back(edo);
  }
  for (auto it = covered.rbegin(); it != covered.rend(); ++it) {
    update.Touch();
    set.Remove(*it);
  }
}

// Walks up the chain of parents, so a selected grandparent counts too, while the element itself
// does not. FSelSetService must be set, as it is not tested here.
bool TMXTCommandState::HasSelectedParent(const TMXTElementDrawObj& edo) const {
  const TMXTElementDrawObj* start = &edo;
  if (const auto* dormer = dynamic_cast<const TMXTParamDormerEdo*>(&edo);
      dormer && dormer->IsParamElement()) {
    // A dormer belongs to the slab its hole is cut in.
    const auto holes = dormer->GetSubEDOsByParamSubID(7);
    if (!holes.empty() && holes.front()) start = holes.front();
  }
  for (const TMXTElementDrawObj* p = start->GetParentEDO(); p; p = p->GetParentEDO())
    if (FSelSetService->Contains(p)) return true;
  return false;
}

// Each call needs its EndUpdate. Code that can return early or throw should use a guard, as
// FilterSelectionByAction does.
void TMXTCommandState::BeginUpdate() {
  if (FEditorService) FEditorService->BeginUpdate();
  if (FEDOContainer) FEDOContainer->BeginUpdate();
}

void TMXTCommandState::EndUpdate() {
  if (FEditorService) FEditorService->EndUpdate();
  if (FEDOContainer) FEDOContainer->EndUpdate(FEDOContainer, nullptr);
}

void TMXTCommandState::SetCursor(TMXTCursor cursor) {
  // The call is skipped only if both the stored cursor and the control's agree; a control whose
  // cursor was changed elsewhere gets it set again. Without an editor the value is still kept for
  // ActiveStateCursor.
  if (cursor == FCursor && FEditorService && FEditorService->GetControlCursor() == cursor) return;
  FCursor = cursor;
  if (FEditorService) FEditorService->SetControlCursor(cursor);
}

TMXTOffsetSetting TMXTCommandState::ElementOffsetSetting() const {
  if (!FProject) return {};
  auto state = FProject->GetProjectState();
  auto model = state ? state->GetModelState() : nullptr;
  return model ? model->GetOffsetSetting() : TMXTOffsetSetting{};
}

// A polar setting of length 2 and 90 degrees reaches OffsetPoint as the angle pi/2 and the length
// 2, so (1, 1) becomes (1, 3). Kind 1 passes its two values on unchanged as the X and Y shifts.
void TMXTCommandState::ApplyElementOffset(const geom::THVNPoint3d& pt,
                                          geom::THVNPoint3d& result) const {
  const TMXTOffsetSetting setting = ElementOffsetSetting();
  // The setting keeps a polar offset as length and degrees.
  if (setting.Kind == 2)
    OffsetPoint(pt, 2, setting.SecondValue * M_PI / 180, setting.FirstValue, result);
  else
    OffsetPoint(pt, setting.Kind, setting.FirstValue, setting.SecondValue, result);
}

// For kind 2, a is the angle in radians and b the length. The height does not change. An unknown
// kind leaves result alone, so the caller must have given it a value.
void TMXTCommandState::OffsetPoint(const geom::THVNPoint3d& pt, std::uint8_t kind, double a,
                                   double b, geom::THVNPoint3d& result) {
  switch (kind) {
    case 0:
      result = pt;
      break;
    case 1:
      result = {pt.X + a, pt.Y + b, pt.Z};
      break;
    case 2:
      result = {pt.X + b * std::cos(a), pt.Y + b * std::sin(a), pt.Z};
      break;
    default:
      break;
  }
}

// Maps eight types onto the numbers that PickEDO lets stand for a parent element. No target is
// itself a source, so a second switch changes nothing: 51 becomes 81 and 81 stays 81.
std::int32_t TMXTCommandState::SwitchedElementType(std::int32_t elementTypeID) {
  switch (elementTypeID) {
    case 51:
      return 81;
    case 52:
      return 82;
    case 53:
      return 83;
    case 80:
      return 84;
    case 1:
      return 86;
    case 43:
      return 87;
    case 44:
      return 88;
    case 45:
      return 89;
    default:
      return elementTypeID;
  }
}

// The base class handles the change first, so the editor is notified after the state has taken it
// in.
void TMXTCommandState::Changed(std::uint8_t code) {
  TSimpleCommandState::Changed(code);
  if (FEditorService) FEditorService->NotifyUpdate();
}

// Follows the child states down to the innermost one, whose cursor alone counts. If that state is
// not a TMXTCommandState the answer is 0, even when an outer state has set a cursor.
TMXTCursor ActiveStateCursor(const TMXTCommandStatePtr& state) {
  if (!state) return 0;
  if (auto child = state->GetChildState()) return ActiveStateCursor(child);
  const auto* own = dynamic_cast<const TMXTCommandState*>(state.get());
  return own ? own->GetCursor() : 0;
}

}  // namespace mxt
