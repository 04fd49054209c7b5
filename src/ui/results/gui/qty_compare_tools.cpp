/*
 * Runs the view tools of the sketch map on sides A and B together: quantity, expression and
 * property windows, measuring, the rotate ball, locating, and the related and same-position
 * displays. Toolbar actions and the map's callbacks come in through ConnectActions and
 * ConnectSketchMap; a tool then becomes a command state in each side's viewer, and located picks
 * go on to the host's current table. The tools exclude one another: each command notes whether its
 * own tool was on, calls EndTools, and starts only if it was off. The two displays are independent
 * of that and have their own flags, which a new row clears.
 */
#include "ui/results/gui/qty_compare_tools.h"

#include <QAction>
#include <QMenu>
#include <QRect>
#include <QTimer>
#include <algorithm>

#include "base/format.h"
#include "compare/floor_pairs.h"
#include "compare/results/result_intf.h"
#include "compare/results/ui_state_memento.h"
#include "compare/vpq_project_intf.h"
#include "edit/view_states.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/xir_literal.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "projects/project_state.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "ui/results/module_cmd_states.h"
#include "ui/results/result_table_support.h"
#include "ui/results/sketch_map.h"
#include "ui/setup/floor_type_chooser.h"
#include "ui/setup/locate_edo.h"
#include "ui/setup/related_edo_operator.h"
#include "view/element/scene_viewer.h"
#include "view/gl/element_draw_info.h"

namespace vpq {

namespace {

// The kinds StartCommandStates takes; its last branch treats whatever is not one of the first
// three as the rotate ball.
constexpr int kQty = 0, kExpr = 1, kProp = 2, kRotate = 3;
// What the quantity, expression and property tools never pick: axis grids, auxiliary axes,
// regions and type 250.
const mxt::TMXTElementTypeSet kNotPicked{74, 75, 78, 250};
constexpr char kLocateDropDown[] = "acLocateSelectedEdo";
constexpr char kBackFromLocate[] = "acBackFromLOcateSelectedEdos";

// Walks from the given state down through its children, because a tool runs nested inside the
// view's idle root and is not the root itself.
bool IsQtyState(const mxt::TMXTCommandStatePtr& state) {
  for (auto s = state; s; s = s->GetChildState())
    if (s->IsKindOf("TShowEdoQtyCmdState")) return true;
  return false;
}

// Compares the state objects, not their kinds: another state of the same class does not count as
// the one looked for.
bool RunsInChain(const mxt::TMXTCommandStatePtr& root, const mxt::TMXTCommandStatePtr& state) {
  for (auto s = root; s; s = s->GetChildState())
    if (s == state) return true;
  return false;
}

// An element without a floor record gives an empty code.
std::string CodeOfFloor(const mxt::TMXTElementDrawObj& edo) {
  auto floor = edo.GetFloorRecord();
  return floor ? floor->GetAsString("Code") : std::string();
}

}  // namespace

// The sketch map's views as the locator sees them.
class TSketchViewsOfMap : public IVPQSketchMapViews {
 public:
  explicit TSketchViewsOfMap(TVPQSketchMapFrm& map) : FMap(map) {}
  view::scene::IMXTEdoEditorService* GetSideView(bool sideA) const override {
    return &FMap.Map().Viewer(sideA);
  }
  std::shared_ptr<mxt::IMXTAxisService> GetFloorAxisService(bool sideA) const override {
    return FMap.GetAxisService(sideA);
  }

 private:
  // Only a reference, so the map frame has to outlive this adapter and the locator that uses it.
  TVPQSketchMapFrm& FMap;
};

TVPQQtyCompareTools::TVPQQtyCompareTools(std::shared_ptr<IVPQProject> project, THost host)
    : FProject(std::move(project)),
      FHost(std::move(host)),
      FRelated(std::make_unique<setup::TVPQShowRelatedEDOOperator>(FProject)) {}

TVPQQtyCompareTools::~TVPQQtyCompareTools() {
  // The locator holds a plain pointer to the views adapter, so it goes first.
  FLocator.reset();
  FLocatorViews.reset();
}

QAction* TVPQQtyCompareTools::Action(const char* name) const {
  return FHost.Action ? FHost.Action(name) : nullptr;
}

// setChecked does not emit triggered, so setting the mark from code does not run the action's
// command again.
void TVPQQtyCompareTools::Check(const char* name, bool on) const {
  if (QAction* action = Action(name)) {
    action->setCheckable(true);
    action->setChecked(on);
  }
}

// The side's own selection, which holds the table's row. Tools that must leave that row alone use
// PickSet instead.
std::shared_ptr<mxt::IMXTEDOSelSetService> TVPQQtyCompareTools::SelSet(bool sideA) const {
  auto* map = Map();
  auto* container = map ? map->Map().Container(sideA) : nullptr;
  return container ? container->GetSelSetService() : nullptr;
}

// A separate selection for each side, made on first use and kept until the side's container
// changes. Nil when the side has no container, project or model state.
std::shared_ptr<mxt::IMXTEDOSelSetService> TVPQQtyCompareTools::PickSet(bool sideA) {
  auto* map = Map();
  auto* container = map ? map->Map().Container(sideA) : nullptr;
  mxt::TMXT2008Project* project = map ? map->Map().Side(sideA) : nullptr;
  // A reference to the member, so the assignment at the end stores the new set for the next call.
  TPickSet& pick = sideA ? FPickA : FPickB;
  if (!container || !project) return nullptr;
  // A set built for an earlier container carries that container's display style service, so it is
  // reused only while the container is the same one.
  if (pick.Set && pick.Container == container) return pick.Set;
  auto state = project->GetProjectState();
  auto modelState = state ? state->GetModelState() : nullptr;
  if (!modelState) return nullptr;
  auto set =
      std::make_shared<mxt::TMXTEDOSelSetService>(container->GetDisplayStyleService(), modelState);
  set->SetSelMode(1);
  pick = {container, set};
  return set;
}

TShowEdoQtyCmdState* TVPQQtyCompareTools::QtyState(bool sideA) const {
  return (sideA ? FQtyStateA : FQtyStateB).get();
}

// The related and same-position displays do not count: they are not tools, and EndTools leaves
// them as they are.
bool TVPQQtyCompareTools::AnyToolOn() const {
  return ShowQtyOn || ShowExprOn || ShowPropOn || LocateOn || CalcLengthOn || CalcAreaOn ||
         RotateBallOn;
}

// Call once, when the host can already supply its actions. A second call would connect each
// command twice, and a toggle would then switch on and off again in one click.
void TVPQQtyCompareTools::ConnectActions() {
  const auto connect = [this](const char* name, std::function<void()> command) {
    QAction* action = Action(name);
    if (!action) return;
    // The action is also the context object, so Qt drops the connection when the action is
    // deleted.
    QObject::connect(action, &QAction::triggered, action,
                     [command = std::move(command)] { VPQResultTable::Guarded(command); });
  };
  // A click on a checkable action flips its mark before the command runs; the commands therefore
  // set the mark again from their own flag.
  for (const char* name :
       {"acShowEdoQty", "acShowEdoExpr", "acShowPropInfo", "acCalcLength", "acCalcRegionArea",
        "acShowRotateBall3D", kLocateDropDown, "acShowRelatedEdo", "acShowSamePositionEdo"})
    if (QAction* action = Action(name)) action->setCheckable(true);
  connect("acShowEdoQty", [this] { ShowEdoQty(false); });
  connect("acShowEdoExpr", [this] { ShowEdoQty(true); });
  connect("acShowPropInfo", [this] { ShowPropInfo(); });
  connect("acCalcLength", [this] { CalcLength(); });
  connect("acCalcRegionArea", [this] { CalcRegionArea(); });
  connect("acShowRotateBall3D", [this] { ShowRotateBall3D(); });
  connect("acSetTopView", [this] { SetTopView(); });
  connect(kLocateDropDown, [this] { LocateSelectedEdo(); });
  connect(kBackFromLocate, [this] { BackFromLocate(); });
  connect("acShowRelatedEdo", [this] { ShowRelatedEdo(); });
  connect("acRelatedEDOOption", [this] { RelatedEDOOption(); });
  connect("acShowSamePositionEdo", [this] { ShowSamePositionEdo(); });
  connect("acSetSamePosEdo", [this] { SetSamePosEdo(); });
  UpdateRelatedCaption();
  UpdateSamePosCaption();
  UpdateBackEnabled();
}

// Without a map nothing is connected, so this has to be called after the host can give one.
void TVPQQtyCompareTools::ConnectSketchMap() {
  auto* map = Map();
  if (!map) return;
  map->OnKeyDown = [this](std::uint16_t key, bool shift) {
    VPQResultTable::Guarded([&] { SketchMapKeyDown(key, shift); });
  };
  map->OnMouseDown = [this] { SketchMapMouseDown(); };
  map->OnBackFromLocate = [this] { VPQResultTable::Guarded([&] { BackFromLocate(); }); };
}

// ---- the tools ----

void TVPQQtyCompareTools::EndTools() {
  // Calls that arrive while tools are being ended return at once, so the ending cannot start over
  // halfway through.
  if (FEnding) return;
  FEnding = true;
  // The views cancel first, while the quantity states are still held here; dropping the references
  // afterwards keeps those states alive through the cancelling.
  if (auto* map = Map()) map->CancelTools();
  FQtyStateA.reset();
  FQtyStateB.reset();
  for (auto& state : FToolStates) state.reset();
  ShowQtyOn = ShowExprOn = ShowPropOn = LocateOn = CalcLengthOn = CalcAreaOn = false;
  RotateBallOn = false;
  for (const char* name : {"acShowEdoQty", "acShowEdoExpr", "acShowPropInfo", kLocateDropDown,
                           "acCalcLength", "acCalcRegionArea", "acShowRotateBall3D"})
    Check(name, false);
  FEnding = false;
}

// Remembers what now runs in the view, slot 0 for A and 1 for B, so that EndToolsLeftByAView can
// tell later whether the view has left it. Call it right after starting the tool.
void TVPQQtyCompareTools::KeepToolState(bool sideA) {
  if (auto* map = Map()) FToolStates[sideA ? 0 : 1] = map->Map().Viewer(sideA).GetCurrentState();
}

// When one view has dropped its tool, the tool ends on both sides and its button is released. A
// side without a remembered state is passed over, which covers the rotate ball and a tool that did
// not start.
void TVPQQtyCompareTools::EndToolsLeftByAView() {
  auto* map = Map();
  if (!map) return;
  for (const bool side : {true, false}) {
    const auto& state = FToolStates[side ? 0 : 1];
    if (state && !RunsInChain(map->Map().Viewer(side).GetRootState(), state)) {
      EndTools();
      return;
    }
  }
}

// The quantity, expression, property and locate tools call this after EndTools, since a view may
// still show its ball when the rotate tool's flag is already cleared.
void TVPQQtyCompareTools::BallsOff() {
  auto* map = Map();
  if (!map) return;
  for (const bool side : {true, false}) {
    auto& viewer = map->Map().Viewer(side);
    if (viewer.RotateBallShown()) viewer.SwitchRotateBall(false);
  }
}

void TVPQQtyCompareTools::EnsureIdleRoot(bool sideA) {
  auto* map = Map();
  if (!map) return;
  auto& viewer = map->Map().Viewer(sideA);
  // A tool runs inside the view's idle root, so that ending it leaves the view idle; a view
  // not shown yet has none.
  if (viewer.GetRootState()) return;
  auto idle = std::make_shared<mxt::TMXtNullCommandState>();
  idle->Create(&viewer, map->Map().Side(sideA), {0, 0, 0, 0, 0});
  viewer.SetCommandState(idle);
}

// Each call ends the running tool, but only a new row drops the two displays. The chosen types and
// floor codes are kept, so switching a display on again uses the same choice.
void TVPQQtyCompareTools::RowChanged(bool newRow) {
  EndTools();
  if (!newRow) return;
  // A new row starts without the related and same-position displays (the map drops them too).
  RelatedOn = SamePositionOn = false;
  Check("acShowRelatedEdo", false);
  Check("acShowSamePositionEdo", false);
  UpdateRelatedCaption();
  UpdateSamePosCaption();
}

// Starts the same kind of state on both sides, each with its own project, container and selection.
// It does nothing while the map reports that it is running.
void TVPQQtyCompareTools::StartCommandStates(int kind) {
  auto* map = Map();
  if (!map || map->Map().Running()) return;
  for (const bool sideA : {true, false}) {
    auto& sketch = map->Map();
    mxt::TMXT2008Project* project = sketch.Side(sideA);
    mxt::TMXTEDOContainer* container = sketch.Container(sideA);
    // One side may have nothing loaded; the other still gets its tool.
    if (!project || !container) continue;
    std::shared_ptr<mxt::TMXTBaseMultiSelectState> state;
    auto& viewer = sketch.Viewer(sideA);
    if (kind == kQty || kind == kExpr) {
      auto qty = std::make_shared<TShowEdoQtyCmdState>();
      qty->Create(&viewer, project, {kind == kQty ? kShowQtyParam : kShowExprParam});
      // Each side reads quantities from its own store; mixing them up would show A's figures for
      // an element of B.
      if (FProject)
        qty->SetQtyStore(sideA ? &FProject->GetQtyManagerA() : &FProject->GetQtyManagerB());
      // The kind is read once, at the start: 1 for norm quantities, 0 for bill quantities and also
      // when there is no current table.
      IVPQResultGridIntf* grid = FHost.CurrentGrid ? FHost.CurrentGrid() : nullptr;
      qty->SetQtyKind(grid && grid->GetQtyKind() == TVPQQtyKind::qkNorm ? 1 : 0);
      qty->SetOnFormClosed([](TShowEdoQtyCmdState&) {});
      // Placing either window arranges both, because the layout depends on whether the other
      // side's window is shown too.
      qty->SetOnPlaceForm([this](TShowEdoQtyCmdState&, IVPQShowEdoForm&) { PlaceShowEdoForms(); });
      (sideA ? FQtyStateA : FQtyStateB) = qty;
      state = qty;
    } else if (kind == kProp) {
      auto prop = std::make_shared<TShowEDOPropInfoState>();
      prop->Create(&viewer, project, {0});
      state = prop;
    } else {
      auto rotate = std::make_shared<TShowRotate3DBallState>();
      rotate->Create(&viewer, project, {0});
      state = rotate;
    }
    auto model = project->GetModel();
    if (kind == kRotate) {
      // The rotate ball picks nothing.
      state->SetEDOContainer(nullptr);
      state->SelectModes = 0;
    } else {
      state->SetEDOTable(model ? model->FindTable("Business", "ElementDrawObj") : nullptr);
      state->SetBoxTreeService(container->GetBoxTreeService());
      state->SetSelectableTypes({255});
      state->SetExcludedPickTypes(kNotPicked);
      if (kind == kProp)
        state->SetFloorTable(model ? model->FindTable("Business", "Floor") : nullptr);
    }
    state->SetSelSetService(container->GetSelSetService());
    // The idle root has to come first: EnsureIdleRoot does nothing once a view has a root, so it
    // could not put one beneath a tool that is already running.
    EnsureIdleRoot(sideA);
    viewer.SetCommandState(state);
    // The rotate ball leaves its view's 3D mode only through its button.
    if (kind != kRotate) KeepToolState(sideA);
  }
}

void TVPQQtyCompareTools::ShowEdoQty(bool expressions) {
  // Read before EndTools, which clears both flags. With expressions on, a click on quantities
  // finds wasOn false, ends the expressions and starts the quantities; a second click finds it
  // true and only ends them.
  const bool wasOn = expressions ? ShowExprOn : ShowQtyOn;
  EndTools();
  if (wasOn) return;
  BallsOff();
  StartCommandStates(expressions ? kExpr : kQty);
  (expressions ? ShowExprOn : ShowQtyOn) = true;
  Check(expressions ? "acShowEdoExpr" : "acShowEdoQty", true);
}

void TVPQQtyCompareTools::ShowPropInfo() {
  const bool wasOn = ShowPropOn;
  EndTools();
  if (wasOn) return;
  BallsOff();
  StartCommandStates(kProp);
  ShowPropOn = true;
  Check("acShowPropInfo", true);
}

// Unlike the other tools it also controls the popup menu: off while the ball is on, and back on at
// a second click or through SetTopView.
void TVPQQtyCompareTools::ShowRotateBall3D() {
  const bool wasOn = RotateBallOn;
  EndTools();
  auto* map = Map();
  if (wasOn) {
    if (map) map->SetPopupEnabled(true);
    return;
  }
  StartCommandStates(kRotate);
  RotateBallOn = true;
  Check("acShowRotateBall3D", true);
  if (map) {
    map->SetRotationMode(true);
    map->SetPopupEnabled(false);
  }
}

// Measuring picks into PickSet, so the points clicked do not replace the table's row in the side's
// selection.
void TVPQQtyCompareTools::CalcLength() {
  const bool wasOn = CalcLengthOn;
  EndTools();
  if (wasOn) return;
  if (auto* map = Map()) {
    for (const bool side : {true, false}) {
      EnsureIdleRoot(side);
      // Only a tool that really started is remembered; otherwise the view's idle state would be
      // taken for the tool.
      if (map->StartTool("TCalc2PointlengthState", side, PickSet(side))) KeepToolState(side);
    }
  }
  CalcLengthOn = true;
  Check("acCalcLength", true);
}

// Works as CalcLength does, with the region state in place of the two-point one.
void TVPQQtyCompareTools::CalcRegionArea() {
  const bool wasOn = CalcAreaOn;
  EndTools();
  if (wasOn) return;
  if (auto* map = Map()) {
    for (const bool side : {true, false}) {
      EnsureIdleRoot(side);
      if (map->StartTool("TCalcRegionAreaState", side, PickSet(side))) KeepToolState(side);
    }
  }
  CalcAreaOn = true;
  Check("acCalcRegionArea", true);
}

void TVPQQtyCompareTools::SetTopView() {
  auto* map = Map();
  // A host without a MapShown callback counts as showing the map.
  if (!map || (FHost.MapShown && !FHost.MapShown())) return;
  // The rotate tool has to end before the view turns flat, and the popup menu it switched off
  // comes back. Other tools keep running.
  if (RotateBallOn) {
    EndTools();
    map->SetPopupEnabled(true);
  }
  map->SetRotationMode(false);
  map->ShowTopView();
}

// ---- locating ----

void TVPQQtyCompareTools::LocateSelectedEdo() {
  // Read before EndTools clears it; a second click only ends the tool and gives the popup menu
  // back.
  const bool wasOn = LocateOn;
  EndTools();
  auto* map = Map();
  if (wasOn || !map) {
    if (map) map->SetPopupEnabled(true);
    return;
  }
  BallsOff();
  // A member and not a local, because the locator keeps using the adapter after this method
  // returns.
  FLocatorViews = std::make_unique<TSketchViewsOfMap>(*map);
  // The picks go to a selection of the views' own: the sides' selections hold the table's
  // row, which the located row replaces and ending the tool must not clear.
  FLocator = std::make_unique<TLocateSelectedEdo>(FProject.get(), PickSet(true), PickSet(false),
                                                  FLocatorViews.get());
  FLocator->SetCallbacks(
      [this](const std::shared_ptr<mxt::IMXTEDOSelSetService>& selection,
             const std::shared_ptr<zeb::IZEBTable>&, mxt::TMXTEDOContainer*) {
        VPQResultTable::Guarded([&] { LocatePicked(true, selection); });
      },
      [this](const std::shared_ptr<mxt::IMXTEDOSelSetService>& selection,
             const std::shared_ptr<zeb::IZEBTable>&, mxt::TMXTEDOContainer*) {
        VPQResultTable::Guarded([&] { LocatePicked(false, selection); });
      });
  // The callbacks are set before this, so the first pick already finds its handler.
  FLocator->Run();
  LocateOn = true;
  Check(kLocateDropDown, true);
  map->SetPopupEnabled(false);
}

// Takes the snapshot that RestoreViewState puts back; a field added to one has to be added to the
// other.
void TVPQQtyCompareTools::FillViewState(results::TVPQUIStateMemento& state) const {
  state.SamePositionOn = SamePositionOn;
  state.RelatedOn = RelatedOn;
  // Cleared first, since the loops below only set bits and would leave those of an earlier
  // snapshot standing.
  state.SamePosTypes.reset();
  state.RelatedTypes.reset();
  for (int id : SamePosTypes.Members()) state.SamePosTypes.set(static_cast<std::size_t>(id));
  for (int id : FRelated->RelatedTypes().Members())
    state.RelatedTypes.set(static_cast<std::size_t>(id));
  state.SamePosCodes = SamePosCodes;
  state.RelatedFloors = FRelated->FloorCodes();
  if (auto* map = Map()) {
    state.FloorTextA = map->Map().FloorText(true);
    state.FloorTextB = map->Map().FloorText(false);
    state.ChoiceTextA = map->Map().LayerText(true);
    state.ChoiceTextB = map->Map().LayerText(false);
  }
}

// Hands a pick from one view to the current table, then ends the tool. Without a table, a
// selection or a locator the pick is ignored and the tool stays on.
void TVPQQtyCompareTools::LocatePicked(
    bool sideA, const std::shared_ptr<mxt::IMXTEDOSelSetService>& selection) {
  IVPQResultGridIntf* grid = FHost.CurrentGrid ? FHost.CurrentGrid() : nullptr;
  if (!grid || !selection || !FLocator) return;
  if (auto* frame = FHost.EntFrame ? FHost.EntFrame() : nullptr)
    frame->OnRestoreState = [this](const results::TVPQUIStateMemento& state) {
      RestoreViewState(state);
    };
  // Taken before the table locates: moving to the located row can bring a RowChanged, which clears
  // the display flags that going back has to restore.
  results::TVPQUIStateMemento moduleState;
  FillViewState(moduleState);
  const TVPQPickedEDOs picked = PickedEDOsOf(*selection);
  // Ctrl is asked for the side that was clicked, and decides whether the picks are added to what
  // is already located.
  const bool append = FLocator->CtrlHeld(sideA);
  FLocator->Start();
  grid->LocateSelected(sideA, picked, append, moduleState);
  FLocator->Finish();
  // The table's own locate is done: the tools end, and going back is offered.
  // The locator stays until the next locate: its state is still answering the click.
  EndTools();
  if (auto* map = Map()) map->SetPopupEnabled(true);
  UpdateBackEnabled();
}

// Puts the snapshot into the members and FRelated first and into the map after, then brings
// buttons and captions into line with the flags.
void TVPQQtyCompareTools::RestoreViewState(const results::TVPQUIStateMemento& state) {
  SamePosTypes.Clear();
  mxt::TMXTElementTypeSet related;
  // Element type ids 0 to 255 each have one bit, so the bit's number is the id.
  for (int id = 0; id < 256; ++id) {
    if (state.SamePosTypes.test(static_cast<std::size_t>(id))) SamePosTypes.Include(id);
    if (state.RelatedTypes.test(static_cast<std::size_t>(id))) related.Include(id);
  }
  FRelated->SetRelatedTypes(related);
  SamePosCodes = state.SamePosCodes;
  FRelated->SetFloorCodes(state.RelatedFloors);
  SamePositionOn = state.SamePositionOn;
  RelatedOn = state.RelatedOn;
  if (auto* map = Map()) {
    map->SetSamePosition(SamePosTypes, SamePosCodes, SamePositionOn);
    map->SetRelatedTypes(related, state.RelatedFloors, RelatedOn);
    map->SelectFloorText(state.FloorTextA, true);
    map->SelectFloorText(state.FloorTextB, false);
    map->SelectLayerText(state.ChoiceTextA, true);
    map->SelectLayerText(state.ChoiceTextB, false);
  }
  Check("acShowSamePositionEdo", SamePositionOn);
  Check("acShowRelatedEdo", RelatedOn);
  UpdateSamePosCaption();
  UpdateRelatedCaption();
}

void TVPQQtyCompareTools::BackFromLocate() {
  if (IVPQResultGridIntf* grid = FHost.CurrentGrid ? FHost.CurrentGrid() : nullptr) {
    // Set before the table goes back, so that the element frame can return the saved view state
    // through it.
    if (auto* frame = FHost.EntFrame ? FHost.EntFrame() : nullptr)
      frame->OnRestoreState = [this](const results::TVPQUIStateMemento& state) {
        RestoreViewState(state);
      };
    grid->BackFromLocate();
  }
  UpdateBackEnabled();
}

// The table decides whether there is a place to go back to; without a table the answer is no. The
// toolbar and the map get the same answer, so this has to follow whatever changes the table's
// locate history.
void TVPQQtyCompareTools::UpdateBackEnabled() {
  IVPQResultGridIntf* grid = FHost.CurrentGrid ? FHost.CurrentGrid() : nullptr;
  const bool enabled = grid && grid->IsActionEnabled(kBackFromLocate);
  if (QAction* action = Action(kBackFromLocate)) action->setEnabled(enabled);
  if (auto* map = Map()) map->SetBackFromLocateEnabled(enabled);
}

// ---- related and same-position elements ----

mxt::TMXTElementTypeSet TVPQQtyCompareTools::DefaultRelatedTypes(bool roomType) {
  mxt::TMXTElementTypeSet types;
  // Rooms start with the seven ids 33 to 39, both ends included; other types start with none.
  if (roomType)
    for (int id = 33; id <= 39; ++id) types.Include(id);
  return types;
}

// False as well when the host has no element frame.
bool TVPQQtyCompareTools::IsRoomType() const {
  auto* frame = FHost.EntFrame ? FHost.EntFrame() : nullptr;
  return frame && frame->IsRoomEntType();
}

void TVPQQtyCompareTools::ClearFinishFilter() {
  if (auto* frame = FHost.EntFrame ? FHost.EntFrame() : nullptr) frame->SetFinishType(0);
}

// Success with an empty type set still switches the map's display on but leaves the finish filter
// alone. Failure, which also serves for switching off, clears both.
void TVPQQtyCompareTools::ApplyRelated(bool succeeded) {
  auto* map = Map();
  if (succeeded) {
    if (map) map->SetRelatedTypes(FRelated->RelatedTypes(), FRelated->FloorCodes(), true);
    if (!FRelated->RelatedTypes().IsEmpty()) ClearFinishFilter();
  } else {
    if (map) map->SetRelatedTypes({}, {}, false);
    ClearFinishFilter();
  }
}

// Flips the display, then corrects the flag by what Execute answers: when that is false, the flag,
// the mark and the caption all return to off.
void TVPQQtyCompareTools::ShowRelatedEdo() {
  RelatedOn = !RelatedOn;
  if (RelatedOn) {
    const bool ok = FRelated->Execute(SelSet(true).get(), SelSet(false).get(),
                                      DefaultRelatedTypes(IsRoomType()), false);
    ApplyRelated(ok);
    RelatedOn = ok;
  } else {
    ApplyRelated(false);
  }
  Check("acShowRelatedEdo", RelatedOn);
  UpdateRelatedCaption();
}

void TVPQQtyCompareTools::RelatedEDOOption() {
  const bool ok = FRelated->Execute(SelSet(true).get(), SelSet(false).get(),
                                    DefaultRelatedTypes(IsRoomType()), true);
  // A cancelled choice leaves what is shown as it was.
  if (ok) {
    ApplyRelated(true);
    RelatedOn = true;
  } else if (RelatedOn) {
    ApplyRelated(false);
    RelatedOn = false;
  }
  Check("acShowRelatedEdo", RelatedOn);
  UpdateRelatedCaption();
}

// The caption names what the next click will do, so it has to be refreshed after each change of
// RelatedOn.
void TVPQQtyCompareTools::UpdateRelatedCaption() {
  if (QAction* action = Action("acShowRelatedEdo"))
    action->setText(orva::ToQ(RelatedOn ? "取消关联" : "显示关联"));
}

// A plain toggle with the types and floors chosen last; SetSamePosEdo also uses it to switch the
// display on.
void TVPQQtyCompareTools::ShowSamePositionEdo() {
  SamePositionOn = !SamePositionOn;
  Check("acShowSamePositionEdo", SamePositionOn);
  if (auto* map = Map()) map->SetSamePosition(SamePosTypes, SamePosCodes, SamePositionOn);
  UpdateSamePosCaption();
}

void TVPQQtyCompareTools::UpdateSamePosCaption() {
  if (QAction* action = Action("acShowSamePositionEdo"))
    action->setText(orva::ToQ(SamePositionOn ? "取消同俯视" : "显示同俯视"));
  // The related-type choice waits while the same-position display is on.
  if (QAction* option = Action("acRelatedEDOOption")) option->setEnabled(!SamePositionOn);
}

void TVPQQtyCompareTools::SetSamePosEdo() {
  auto selA = SelSet(true), selB = SelSet(false);
  auto* floors = FProject ? FProject->GetFloorContainer() : nullptr;
  // Floors are suggested only when none are chosen yet and the floors pair one to one, because a
  // single code list serves both sides. Elements on floors 3, 3 and 4 give the list 3, 4.
  if (SamePosCodes.empty() && floors && floors->OneToOne()) {
    for (auto* selection : {selA.get(), selB.get()})
      for (int i = 0; selection && i < selection->GetCount(); ++i) {
        const std::string code = CodeOfFloor(*selection->GetItem(i));
        if (std::find(SamePosCodes.begin(), SamePosCodes.end(), code) == SamePosCodes.end())
          SamePosCodes.push_back(code);
      }
  }
  // The type of the first selected element joins the types chosen earlier, so the chooser opens
  // with it ticked.
  if (auto* first = setup::TVPQShowRelatedEDOOperator::FirstSelected(selA.get(), selB.get()))
    SamePosTypes.Include(first->GetElementTypeID());
  std::vector<std::string> typeCodes;
  setup::TVPQChooserRun run;
  run.SystemModel = orva::TORVASysModelManager::Instance().GetSysModel("SysInfo.ZEB");
  // Types go in as a set and come back as codes in typeCodes, while the floor codes are edited in
  // place through the pointer.
  run.Project = FProject.get();
  run.Types = SamePosTypes;
  run.TypeCodes = &typeCodes;
  run.FloorCodes = &SamePosCodes;
  run.KeepOption = &KeepSamePos;
  run.Caption = kSamePosChooserCaption;
  if (setup::ExecuteFloorAndEntTypeChooser(run) != setup::kChooserOK) return;
  SamePosTypes = mxt::MXTCommonUtils::TextToTypeSet(base::Join(typeCodes, ","));
  // ShowSamePositionEdo flips the flag, so it is cleared first: the display ends up on, whether or
  // not it was on before.
  SamePositionOn = false;
  ShowSamePositionEdo();
}

// ---- keys, mouse and the quantity windows ----

std::int32_t TVPQQtyCompareTools::NameFlipType(std::int32_t typeID) {
  // Five types have their display switched under another id, the rest under their own: 51 gives
  // 81, while 60 stays 60.
  switch (typeID) {
    case 1:
      return 86;
    case 51:
      return 81;
    case 52:
      return 82;
    case 53:
      return 83;
    case 80:
      return 84;
    default:
      return typeID;
  }
}

// Escape checks whether a view has left its tool. Other keys look up element types by hot key:
// with Shift they toggle whether those types are drawn, without it whether they belong to the
// related types.
void TVPQQtyCompareTools::SketchMapKeyDown(std::uint16_t key, bool shift) {
  if (key == 27) {
    // The view handles the key after this: look once it has.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(FAlive)] {
      if (!alive.expired()) VPQResultTable::Guarded([&] { EndToolsLeftByAView(); });
    });
    return;
  }
  // Hot keys are single printable characters.
  if (key < 0x21 || key > 0x7E) return;
  auto system = orva::TORVASysModelManager::Instance().GetSysModel("SysInfo.ZEB");
  auto types = system ? system->FindTable("DB", "ElementTypeDict") : nullptr;
  if (!types) return;
  // The key is within 0x21 to 0x7E here, so the cast to char keeps its value. Quoting is needed
  // because that range includes quote characters.
  const std::string filter = base::Format(
      "%s=%s", {"EDODispHotKey", zeb::QuoteText(std::string(1, static_cast<char>(key)))});
  auto rows = types->Select(filter);
  if (rows->Count() == 0) return;
  // Several types can share a key, and each is toggled by itself: if 5 is related and 6 is not,
  // one press takes 5 out and brings 6 in.
  for (int i = 0; i < rows->Count(); ++i) {
    const std::int32_t id = rows->Item(i)->GetAsInteger("ElementTypeID");
    if (shift) {
      view::ElementDrawInfo().ToggleShow(NameFlipType(id));
    } else if (FRelated->RelatedTypes().Contains(id)) {
      FRelated->ExcludeType(id);
    } else {
      FRelated->IncludeType(id);
    }
  }
  auto* map = Map();
  if (!map) return;
  if (shift)
    map->InvalidateViews();
  else
    map->SetRelatedTypes(FRelated->RelatedTypes(), FRelated->FloorCodes(),
                         !FRelated->RelatedTypes().IsEmpty());
}

// The popup menu is offered only when both views are idle, so a tool on one side blocks it on the
// other too. A view without a state does not count as idle.
void TVPQQtyCompareTools::SketchMapMouseDown() {
  auto* map = Map();
  if (!map) return;
  bool idle = true;
  for (const bool side : {true, false}) {
    auto state = map->Map().Viewer(side).GetCurrentState();
    if (!state || !state->IsKindOf(view::element::TMXTSceneViewer::kNullCommandState)) idle = false;
  }
  map->SetPopupEnabled(idle);
}

// Arranges the quantity windows: one above the other when both sides show theirs, otherwise a
// single window of double height.
void TVPQQtyCompareTools::PlaceShowEdoForms() {
  auto* map = Map();
  if (!map) return;
  const QRect frame = FHost.FrameRect ? FHost.FrameRect() : QRect();
  // A side takes part only if its view still runs a quantity state and its window exists and is
  // shown; a state held here alone is not enough.
  bool takesPart[2] = {false, false};
  for (const bool side : {true, false})
    takesPart[side ? 0 : 1] = IsQtyState(map->Map().Viewer(side).GetRootState()) &&
                              QtyState(side) && QtyState(side)->GetForm() &&
                              QtyState(side)->GetForm()->IsShown();
  const int left = frame.width() - 480;
  if (takesPart[0] && takesPart[1]) {
    // With the frame's top at 100, A's window starts at 125 and, being 250 high, ends where B's
    // starts, at 375. A single window also starts at 125 and covers the same 500.
    QtyState(true)->SetFormAppearance({kPairCaptionA, left, frame.top() + 25, 600, 250});
    QtyState(false)->SetFormAppearance({kPairCaptionB, left, frame.top() + 275, 600, 250});
    return;
  }
  // At most one side is left here, since the case of both has returned above.
  for (const bool side : {true, false})
    if (takesPart[side ? 0 : 1])
      QtyState(side)->SetFormAppearance({"", left, frame.top() + 25, 600, 500});
}

}  // namespace vpq
