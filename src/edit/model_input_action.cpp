/*
 * Connects the program's screen actions to modelling commands and decides when each may be used.
 * The VPQ container makes one action per row of the system model's Action table, picking its class
 * from a registry by name, and binds it to the screen action with the same key. UpdateActions then
 * pushes the enabled and visible state, worked out from the project's current element, to the
 * screen. An action that runs a command through RunState gets a command state, which PrepareState
 * fills from the container, project and services before the editor receives it.
 */
#include "edit/model_input_action.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "model/core/axis_grid_service.h"
#include "model/core/edo_container.h"
#include "model/core/selection_set.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// Pairs of a parent type and its unit type: an action listed for 51 also applies to 81. No unit
// type is itself a parent here, so the order of the pairs has no effect.
constexpr std::array<std::pair<int, int>, 8> kActionParentUnitTypes{
    {{51, 81}, {52, 82}, {53, 83}, {80, 84}, {1, 86}, {43, 87}, {44, 88}, {45, 89}}};

// 99 is left out on purpose of the test: 90 to 98 and 100 pass.
bool ActionIsLayerKind(int type) {
  return (type >= 90 && type <= 98) || type == 100;
}

// The ids of a comma list; entries outside 0..255 are left out.
TMXTElementTypeSet ActionTypesOfList(const std::string& text) {
  // For "51,300" the first pass cuts out "51" and includes it; the second finds no further comma,
  // takes the rest, drops 300 as out of range and ends the loop. An empty text gives an empty set,
  // which the callers read as no restriction.
  TMXTElementTypeSet types;
  if (text.empty()) return types;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const int id = base::StrToInt(text.substr(start, comma - start));
    if (id >= 0 && id <= 255) types.Include(id);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return types;
}

// Collects the types that the given table lists for this row's ID. Parent types bring in their
// unit types, so the table needs to list only the parent. A query without a value gives the empty
// set.
TMXTElementTypeSet ActionTypesOfRow(const zeb::IZEBRecord& row, const char* table) {
  auto value = row.Evaluate(std::string("Concat(',', ") + table + ".ElementTypeID[ActionID=?ID])");
  TMXTElementTypeSet types = ActionTypesOfList(value ? value->GetAsString() : std::string());
  for (const auto& [parent, unit] : kActionParentUnitTypes)
    if (types.Contains(parent)) types.Include(unit);
  return types;
}

struct TInputActionRegistry {
  std::map<std::string, TMXTModelInputActionClass> Classes;
  std::map<std::string, int> Flags;
  // Class names in the order they were first registered (menus list them so).
  std::vector<std::string> Order;

  void Register(const std::string& className, TMXTModelInputActionClass actionClass, int flag) {
    // The first registration of a name wins; a repeat changes neither the class nor the order.
    if (Classes.emplace(className, std::move(actionClass)).second) Order.push_back(className);
    // The flag key drops the first four and the last six characters: "TVPQZoomAllAction" has 17,
    // so substr(4, 7) leaves "ZoomAll" and the key is "acZoomAll". A name of ten characters or
    // fewer has no middle part and gets no flag. When two names share a middle part, the first
    // flag stays.
    if (className.size() > 10)
      Flags.emplace("ac" + className.substr(4, className.size() - 10), flag);
  }
};

// The modelling engine's registry and this program's are kept apart.
TInputActionRegistry& EngineInputActions() {
  // Made on the first call, so a registration that runs during static initialisation of another
  // file finds it ready.
  static TInputActionRegistry registry;
  return registry;
}
TInputActionRegistry& VPQInputActions() {
  static TInputActionRegistry registry;
  return registry;
}

// Commands that count as not changing the model, so they stay enabled while the current element's
// flag 1 is set. A name missing from this list is treated as a modifying command. The comparison
// is exact, including case.
const char* const kActionViewCommands[] = {
    "CancelSelEDOCommand",
    "SaveProjectProcess",
    "ShowEDOPropMsgCommand",
    "ShowEDOCoordMsgCommand",
    "ShowEDOInvalidMsgCommand",
    "ModelShowEDOQty",
    "ShowEDOQuantityExpr",
    "ShowClassifiedEntQty",
    "ZoomRunTime",
    "ZoomAll",
    "ZoomWin",
    "ZoomIn",
    "ZoomOut",
    "PanRunTime",
    "PanPoint",
    "PanCenter",
    "PanLeft",
    "PanRight",
    "PanUp",
    "PanDown",
    "StdTopView",
    "StdBottomView",
    "StdLeftView",
    "StdRightView",
    "StdFrontView",
    "StdBackView",
    "StdSWIsometricView",
    "StdSEIsometricView",
    "StdNWIsometricView",
    "StdNEIsometricView",
    "Show3DView",
    "TwoPointLength",
    "TwoPointArcLength",
    "LineEDOLength",
    "ArcLineEDOLength",
    "SearchEDO",
    "CalcRegionAreaCommand",
    "ShowEDODeduct3dZoomAll",
    "ShowEDODeduct3dZoomWin",
    "ShowEDODeduct3dZoomOut",
    "ShowEDODeduct3dZoomIn",
    "ShowEDODeduct3dZoomRunTime",
    "ShowEDODeduct3dPanRunTime",
    "ShowEDODeduct3dPanPoint",
    "ShowEDODeduct3dPanCenter",
    "ShowEDODeduct3dPanLeft",
    "ShowEDODeduct3dPanRight",
    "ShowEDODeduct3dPanUp",
    "ShowEDODeduct3dPanDown",
    "ShowEDODeduct3dStdTopView",
    "ShowEDODeduct3dStdBottomView",
    "ShowEDODeduct3dStdLeftView",
    "ShowEDODeduct3dStdRightView",
    "ShowEDODeduct3dStdFrontView",
    "ShowEDODeduct3dStdBackView",
    "ShowEDODeduct3dStdSWIsometricView",
    "ShowEDODeduct3dStdSEIsometricView",
    "ShowEDODeduct3dStdNEIsometricView",
    "ShowEDODeduct3dStdNWIsometricView",
    "ShowEDODeduct3dShow3DView",
};

const char* const kActionElevInfoCommands[] = {"cmdShowElevInfo", "cmdShowRaftElevInfo",
                                               "cmdShowBeddingElevInfo", "cmdShowEarthElevInfo",
                                               "cmdShowBackfillElevInfo"};

}  // namespace

// ---- action ----

bool TMXTModelInputAction::IsViewCommand(std::string_view name) {
  for (const char* command : kActionViewCommands)
    if (name == command) return true;
  return false;
}

// Reads the rules of the action from its table row. The row's ID puts it in at most one group, and
// IsEnabled treats the groups differently for layer kinds: 5 falls in group A, 0 in B, 1 in C and
// 13 in D, while 2, 23 and 24 fall in none. A null row leaves the fields as they were.
void TMXTModelInputAction::Create(const std::shared_ptr<zeb::IZEBRecord>& row) {
  if (!row) return;
  const std::int32_t id = row->ID();
  FRowGroupA = (id >= 3 && id <= 12) || id == 100;
  FRowGroupD = (id >= 13 && id <= 22) || (id >= 25 && id <= 27);
  FRowGroupB = id == 0;
  FRowGroupC = id == 1;
  FVisibleTypes = ActionTypesOfRow(*row, "ActionVisible");
  FEnabledTypes = ActionTypesOfRow(*row, "ActionEnabled");
  // A missing field or a null value counts as false; both are tested before the value is read.
  FNeedElementExist = row->HasField("NeedElementExist") && !row->IsNull("NeedElementExist") &&
                      row->GetAsBoolean("NeedElementExist");
}

void TMXTModelInputAction::Bind(TMXTModelInputActionContainer* container, std::string name,
                                IMXTScreenAction* screenAction) {
  FContainer = container;
  FName = std::move(name);
  FScreenAction = screenAction;
  // Set before the early return below, so an action without a screen action still has it right for
  // IsEnabled.
  FModifiesModel = !IsViewCommand(FName);
  if (!FScreenAction) return;
  FScreenAction->SetAutoCheck(true);
  // Group 1 is the default; the 3D view has group 2 to itself and the elevation commands share
  // group 3.
  int group = 1;
  if (FName == "Show3DView") {
    group = 2;
  } else {
    for (const char* command : kActionElevInfoCommands)
      if (base::SameText(FName, command)) group = 3;
  }
  FScreenAction->SetGroupIndex(group);
}

// Gives null when any link from container to model state is missing, as when no project is open.
// The pointer is borrowed from the project's state, so fetch it anew for each use.
TMXTProjectModelState* TMXTModelInputAction::ModelState() const {
  TMXT2008Project* project = FContainer ? FContainer->GetProject() : nullptr;
  auto state = project ? project->GetProjectState() : nullptr;
  return state ? state->GetModelState().get() : nullptr;
}

// Narrows down in steps: no current type disables everything, flag 1 leaves only the commands that
// do not modify, and then the row's type list and its need for an element apply. Types outside the
// layer kinds are decided by that; for layer kinds the row group can still change the answer.
bool TMXTModelInputAction::IsEnabled() const {
  const TMXTProjectModelState* state = ModelState();
  if (!state || state->GetCurElementType() == -1) return false;
  if (state->GetCurElementFlag(1)) return !FModifiesModel;
  const int type = state->GetCurElementType();
  const bool hasRow = state->GetCurElement() != nullptr;
  bool allowed = FEnabledTypes.IsEmpty() || FEnabledTypes.Contains(type);
  // Without a current element, only layer kinds get past this test; other types are refused.
  if (allowed && FNeedElementExist && !hasRow) allowed = ActionIsLayerKind(type);
  if (!ActionIsLayerKind(type)) return allowed;
  // With flag 2 set, group A is enabled even when the type list refuses the type, and groups B and
  // C are off whatever the list says.
  if (state->GetCurElementFlag(2)) {
    if (FRowGroupA) return true;
    if (FRowGroupB || FRowGroupC) return false;
    return allowed;
  }
  if (FRowGroupA)
    return allowed && hasRow && (type == 93 || type == 95 || type == 96 || type == 97);
  // Groups B and C differ only in type 94: with an element present and the type allowed, row 0 is
  // enabled for 94 and row 1 is not.
  if (FRowGroupB)
    return allowed && hasRow &&
           (type == 92 || type == 94 || type == 96 || type == 97 || type == 98 || type == 100);
  if (FRowGroupC)
    return allowed && hasRow &&
           (type == 92 || type == 96 || type == 97 || type == 98 || type == 100);
  // Group D loses only type 90, and only while flag 3 is not set.
  if (FRowGroupD) return (type == 90 && !state->GetCurElementFlag(3)) ? false : allowed;
  return allowed;
}

bool TMXTModelInputAction::IsVisible() const {
  // Tested before the model state is fetched, so an unrestricted action stays visible with no
  // project open.
  if (FVisibleTypes.IsEmpty()) return true;
  // Without a current element the action is disabled anyway; it hides as well.
  const TMXTProjectModelState* state = ModelState();
  return state && FVisibleTypes.Contains(state->GetCurElementType());
}

view::scene::IMXTEdoEditorService* TMXTModelInputAction::GetEditorService() {
  // Asked for again on each call, so a change of editor in the container is picked up; the stored
  // pointer is used alone only when there is no container.
  if (FContainer) FEditorService = FContainer->GetEditorService();
  return FEditorService;
}

// The first service found is kept and the project is not asked again. A null result is not kept,
// so a call made before the project is there can succeed later. The axis and display style
// services work the same way.
std::shared_ptr<IMXTEDOSelSetService> TMXTModelInputAction::GetSelSetService() {
  if (!FSelSetService && FContainer && FContainer->GetProject())
    if (TMXTEDOContainer* edos = FContainer->GetProject()->GetEDOContainer())
      FSelSetService = edos->GetSelSetService();
  return FSelSetService;
}

std::shared_ptr<IMXTAxisService> TMXTModelInputAction::GetAxisService() {
  if (!FAxisService && FContainer && FContainer->GetProject())
    if (TMXTEDOContainer* edos = FContainer->GetProject()->GetEDOContainer())
      FAxisService = edos->GetAxisService();
  return FAxisService;
}

std::shared_ptr<IMXTDisplayStyleService> TMXTModelInputAction::GetDisplayStyleService() {
  if (!FDisplayStyleService && FContainer && FContainer->GetProject())
    if (TMXTEDOContainer* edos = FContainer->GetProject()->GetEDOContainer())
      FDisplayStyleService = edos->GetDisplayStyleService();
  return FDisplayStyleService;
}

TMXTModelViewStatePtr TMXTModelInputAction::RunState(std::string_view stateClass,
                                                     std::vector<std::int32_t> params) {
  // An empty list becomes five zeros. A list that has entries is passed on as it is, even when
  // shorter.
  if (params.empty()) params.assign(5, 0);
  auto state = TMXTCommandState::CreateState(stateClass, GetEditorService(),
                                             FContainer ? FContainer->GetProject() : nullptr,
                                             std::move(params));
  // A class name for which no state is made gives null, and the editor keeps what it had.
  if (state) PrepareState(*state);
  return state;
}

void TMXTModelInputAction::PrepareState(TMXTCommandState& state) {
  TMXT2008Project* project = FContainer ? FContainer->GetProject() : nullptr;
  state.SetSystemModel(FContainer ? FContainer->GetSystemModel() : nullptr);
  state.SetCommandRecord(state.FindCommandRecord(state.GetClassNameText()));
  state.SetAxisService(GetAxisService());
  state.SetSelSetService(GetSelSetService());
  state.SetDisplayStyleService(GetDisplayStyleService());
  TMXTEDOContainer* edos = project ? project->GetEDOContainer() : nullptr;
  state.SetBoxTreeService(edos ? edos->GetBoxTreeService() : nullptr);
  // The callback holds a bare pointer to this action, so the action must live as long as the state
  // may ask for an element.
  state.SetOnGetElement([this](std::shared_ptr<zeb::IZEBRecord>& elementRecord,
                               std::shared_ptr<zeb::IZEBTable>& edoTable) {
    GetElementToDraw(elementRecord, edoTable);
  });
  if (const TMXTProjectModelState* modelState = ModelState()) {
    // No current floor is passed on as floor 0. With no current element the state gets a null
    // element and its element ID is not touched.
    const auto floor = modelState->GetCurFloor();
    state.SetFloorID(floor ? floor->GetAsInteger("FloorID") : 0);
    const auto element = modelState->GetCurElement();
    state.SetCurrentElement(element);
    if (element) state.SetElementID(element->GetAsInteger("ElementID"));
    state.SetElementTypeID(modelState->GetCurElementType());
  }
  if (auto model = project ? project->GetModel() : nullptr) {
    state.SetEDOTable(model->FindTable("ElementDrawObj"));
    state.SetFloorTable(model->FindTable("Floor"));
  }
  state.SetActionDescription(FName);
  state.SetEDOContainer(edos);
  // Last step: the editor gets the state only when everything above is filled in. shared_from_this
  // needs the state to be owned by a shared pointer already, as one from CreateState is.
  if (auto* editor = GetEditorService()) editor->SetCommandState(state.shared_from_this());
}

// elementRecord goes both in and out: it changes only when there is a current element that differs
// from it. edoTable is overwritten in each case, with null when there is no project or model.
void TMXTModelInputAction::GetElementToDraw(std::shared_ptr<zeb::IZEBRecord>& elementRecord,
                                            std::shared_ptr<zeb::IZEBTable>& edoTable) const {
  const TMXTProjectModelState* state = ModelState();
  const auto current = state ? state->GetCurElement() : nullptr;
  if (current && current != elementRecord) {
    // A unit is drawn through its parent: a current row with ElementPID 7 gives the row with ID 7
    // of the same table. A missing field, a null or -1 means there is no parent, and the row
    // itself is used.
    const bool unit = current->HasField("ElementPID") && !current->IsNull("ElementPID") &&
                      current->GetAsInteger("ElementPID") != -1;
    elementRecord = unit ? current->Table()->ByID(current->GetAsInteger("ElementPID")) : current;
  }
  TMXT2008Project* project = FContainer ? FContainer->GetProject() : nullptr;
  auto model = project ? project->GetModel() : nullptr;
  edoTable = model ? model->FindTable("ElementDrawObj") : nullptr;
}

// ---- containers ----

TMXTModelInputAction* TMXTModelInputActionContainer::FindAction(const std::string& key) const {
  // The table's own actions come first, so a further action with the same key is not reached. The
  // container keeps ownership of what is returned.
  if (auto it = FActions.find(key); it != FActions.end()) return it->second.get();
  if (auto it = FFurtherActions.find(key); it != FFurtherActions.end()) return it->second.get();
  return nullptr;
}

void TMXTModelInputActionContainer::AddFurtherAction(const std::string& key,
                                                     std::unique_ptr<TMXTModelInputAction> action) {
  // A key that is already taken keeps its action, and the new one is freed.
  if (action) FFurtherActions.emplace(key, std::move(action));
}

void TMXTModelInputActionContainer::Execute(const std::string& key) {
  if (TMXTModelInputAction* action = FindAction(key)) action->Execute();
}

void TMXTModelInputActionContainer::UpdateActions() {
  // UpdateScreenState runs last, so it can adjust what the two general rules have just set.
  // Actions without a screen action are skipped.
  const auto update = [](TMXTModelInputAction& action) {
    if (IMXTScreenAction* screen = action.GetScreenAction()) {
      screen->SetEnabled(action.IsEnabled());
      screen->SetVisible(action.IsVisible());
      action.UpdateScreenState();
    }
  };
  if (FActionTable)
    for (int i = 0; i < FActionTable->Count(); ++i) {
      // Builds the same key as the constructor, "ac" plus the row's Description; the two must stay
      // in step or the action is no longer updated.
      auto it = FActions.find("ac" + FActionTable->Item(i)->GetAsString("Description"));
      if (it != FActions.end()) update(*it->second);
    }
  for (auto& [key, action] : FFurtherActions) update(*action);
}

TVPQModelInputActionContainer::TVPQModelInputActionContainer(
    const std::map<std::string, IMXTScreenAction*>& screenActions,
    std::shared_ptr<zeb::IZEBModel> systemModel) {
  FSystemModel = std::move(systemModel);
  FActionTable = FSystemModel ? FSystemModel->FindTable("DB", "Action") : nullptr;
  // Without a system model or an Action table the container stays empty, and FindAction then knows
  // only further actions.
  if (!FActionTable) return;
  for (int i = 0; i < FActionTable->Count(); ++i) {
    auto row = FActionTable->Item(i);
    const std::string name = row->GetAsString("Description");
    // A row described as "ZoomAll" asks for "TVPQZoomAllAction" and is stored under "acZoomAll".
    // The factory can be called without a test, because an unknown class name gives the default
    // one.
    auto action = MXTModelInputActions::FindVPQModelInputActionClass("TVPQ" + name + "Action")();
    action->Create(row);
    const auto screen = screenActions.find("ac" + name);
    action->Bind(this, name, screen == screenActions.end() ? nullptr : screen->second);
    FActions.emplace("ac" + name, std::move(action));
  }
}

void TVPQModelInputActionContainer::Execute(const std::string& key) {
  TMXTModelInputAction* action = FindAction(key);
  if (!action) return;
  // Hands over the container's services on each run, before the action starts, so it works with
  // the current ones.
  action->SetSelSetService(FSelSetService);
  action->SetAxisService(FAxisService);
  action->Execute();
}

namespace MXTModelInputActions {

void RegisterModelInputAction(const std::string& className, TMXTModelInputActionClass actionClass,
                              int flag) {
  EngineInputActions().Register(className, std::move(actionClass), flag);
}

void RegisterVPQModelInputAction(const std::string& className,
                                 TMXTModelInputActionClass actionClass, int flag) {
  VPQInputActions().Register(className, std::move(actionClass), flag);
}

std::vector<std::string> RegisteredVPQModelInputActions() {
  return VPQInputActions().Order;
}

// Unlike FindModelInputActionClass, this does not return an empty function: an unknown name or an
// empty registered factory gives one that makes a plain TVPQModelInputAction.
TMXTModelInputActionClass FindVPQModelInputActionClass(const std::string& className) {
  const auto& classes = VPQInputActions().Classes;
  if (auto it = classes.find(className); it != classes.end() && it->second) return it->second;
  return [] { return std::make_unique<TVPQModelInputAction>(); };
}

// Takes the shortened key, such as "acZoomAll", not the class name; -1 stands for an unknown key.
int FindVPQModelInputActionFlag(const std::string& key) {
  const auto& flags = VPQInputActions().Flags;
  auto it = flags.find(key);
  return it == flags.end() ? -1 : it->second;
}

// An unknown name gives an empty function. Test it before the call, since calling an empty
// std::function throws.
TMXTModelInputActionClass FindModelInputActionClass(const std::string& className) {
  const auto& classes = EngineInputActions().Classes;
  auto it = classes.find(className);
  return it == classes.end() ? TMXTModelInputActionClass() : it->second;
}

int FindModelInputActionFlag(const std::string& key) {
  const auto& flags = EngineInputActions().Flags;
  auto it = flags.find(key);
  return it == flags.end() ? -1 : it->second;
}

std::vector<std::string> RegisteredModelInputActions() {
  return EngineInputActions().Order;
}

}  // namespace MXTModelInputActions

}  // namespace mxt
