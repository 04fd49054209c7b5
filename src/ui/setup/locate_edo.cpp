/*
 * Lets the user pick elements in two side views and hands a side's selection to that side's
 * callback. Run reads the floor axes, builds a command state per side and makes it the current
 * state of that side's view. Releasing the right button there calls OnLocate with the selection
 * set, which the state shares with the locator; confirming or cancelling empties that set.
 * Callbacks may be set before or after Run, because SetCallbacks also updates the states already
 * made.
 */
#include "ui/setup/locate_edo.h"

#include <utility>

#include "base/exception.h"
#include "base/variant.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/axis_grid_service.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace vpq {

namespace {

// The "CommandDict" row of the locate state in the installed system model (its prompts);
// nil when that model cannot be read.
std::shared_ptr<zeb::IZEBRecord> LocateCommandRecord() {
  // A missing model, table or row gives nil just as a base::Exception does, so a failure to read
  // the prompts does not stop the locate command from being set up.
  try {
    auto model = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    auto table = model ? model->FindTable("DB", "CommandDict") : nullptr;
    return table ? table->Locate("CommandStateClass",
                                 base::Variant(std::string("TLocateSelectedEdoCmdState")))
                 : nullptr;
  } catch (const base::Exception&) {
    return nullptr;
  }
}

}  // namespace

// Copies id, type and description out of the selection, in its order, so the result no longer
// depends on the selection set, which confirm and cancel clear. Nil items are skipped: three items
// with one nil give two entries.
TVPQPickedEDOs PickedEDOsOf(const mxt::IMXTEDOSelSetService& selection) {
  TVPQPickedEDOs picked;
  for (int i = 0; i < selection.GetCount(); ++i) {
    const mxt::TMXTElementDrawObj* edo = selection.GetItem(i);
    if (!edo) continue;
    picked.push_back({edo->GetEDOID(), edo->GetElementTypeID(),
                      mxt::MXTElementDrawObj::GetElementTypeDescription(*edo)});
  }
  return picked;
}

// ---- TLocateSelectedEdoCmdState ----

std::vector<std::string> TLocateSelectedEdoCmdState::ClassNameChain() const {
  // The own name goes in front of the inherited ones, so the chain runs from the derived class to
  // its bases.
  auto chain = mxt::TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TLocateSelectedEdoCmdState");
  return chain;
}

void TLocateSelectedEdoCmdState::DoMouseDownAt(mxt::TMXTScreenPoint screenPt,
                                               const geom::THVNPoint3d& worldPt, double callerValue,
                                               double baseAngle, mxt::TMXTShiftState shift) {
  // Stored before the base class handles the press and kept until the next one, so CtrlHeld can
  // still be asked after the button is released.
  CtrlHeld = (shift & mxt::kCtrlKey) != 0;
  mxt::TMXTBaseMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
}

void TLocateSelectedEdoCmdState::DoMouseUp(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                                           mxt::TMXTScreenPoint pt) {
  // The handler may start other states in this view; this one lives to the end of the call.
  const auto keep = shared_from_this();
  // The base class goes first, so the handler receives the selection as the base left it.
  mxt::TMXTBaseMultiSelectState::DoMouseUp(button, shift, pt);
  if (button == mxt::TMXTMouseButton::Right && OnLocate)
    OnLocate(GetSelSetService(), EDOTable(), GetEDOContainer());
}

void TLocateSelectedEdoCmdState::ResetView() {
  SetCursor(0);
  // This is the set given to the locator's constructor, so clearing it is seen by its other
  // holders too.
  if (const auto& selection = GetSelSetService()) selection->Clear();
}

void TLocateSelectedEdoCmdState::DoConfirm(bool& done) {
  ResetView();
  mxt::TMXTBaseMultiSelectState::DoConfirm(done);
}

void TLocateSelectedEdoCmdState::DoCancel(bool& done) {
  ResetView();
  mxt::TMXTBaseMultiSelectState::DoCancel(done);
}

// ---- TLocateSelectedEdo ----

TLocateSelectedEdo::TLocateSelectedEdo(IVPQProject* project,
                                       std::shared_ptr<mxt::IMXTEDOSelSetService> selSetA,
                                       std::shared_ptr<mxt::IMXTEDOSelSetService> selSetB,
                                       IVPQSketchMapViews* sketchMap)
    : FProject(project),
      FSelSetA(std::move(selSetA)),
      FSelSetB(std::move(selSetB)),
      FSketchMap(sketchMap) {}

// Builds the state for one side from that side's project, view, axes, selection set and callback.
// Run must have read the axis services first, as they are copied from FAxisA or FAxisB here.
std::shared_ptr<TLocateSelectedEdoCmdState> TLocateSelectedEdo::CreateLocateState(bool sideA) {
  mxt::TMXT2008Project* project = nullptr;
  if (FProject)
    project = sideA ? static_cast<mxt::TMXT2008Project*>(FProject->GetProjectA())
                    : static_cast<mxt::TMXT2008Project*>(FProject->GetProjectB());
  auto* view = FSketchMap ? FSketchMap->GetSideView(sideA) : nullptr;
  // Without a project or a view the side gets no state; Run and the other methods test for that,
  // so one side can work alone.
  if (!project || !view) return nullptr;
  auto state = std::make_shared<TLocateSelectedEdoCmdState>();
  state->Create(view, project, {-1});
  state->SetCommandRecord(LocateCommandRecord());
  if (auto model = project->GetModel())
    state->SetEDOTable(model->FindTable("Business", "ElementDrawObj"));
  mxt::TMXTEDOContainer* container = project->GetEDOContainer();
  state->SetEDOContainer(container);
  // The container may be nil; the state then gets no box tree service from here.
  if (container) state->SetBoxTreeService(container->GetBoxTreeService());
  state->SetSelectableTypes(mxt::TMXTElementTypeSet{255});
  state->SetExcludedPickTypes(mxt::TMXTElementTypeSet{74, 75, 78, 250});
  state->SetAxisService(sideA ? FAxisA : FAxisB);
  state->SetSelSetService(sideA ? FSelSetA : FSelSetB);
  // The callback is copied, so a later change of FOnLocateA or FOnLocateB reaches this state just
  // through SetCallbacks.
  state->OnLocate = sideA ? FOnLocateA : FOnLocateB;
  return state;
}

void TLocateSelectedEdo::Run() {
  // The floors shown may have changed since the locator was made: their axes are read now.
  FAxisA = FSketchMap ? FSketchMap->GetFloorAxisService(true) : nullptr;
  FAxisB = FSketchMap ? FSketchMap->GetFloorAxisService(false) : nullptr;
  FStateA = CreateLocateState(true);
  FStateB = CreateLocateState(false);
  // A state exists just when CreateLocateState found the sketch map and the side's view, so
  // neither pointer is tested again.
  if (FStateA) FSketchMap->GetSideView(true)->SetCommandState(FStateA);
  if (FStateB) FSketchMap->GetSideView(false)->SetCommandState(FStateB);
}

void TLocateSelectedEdo::SetCallbacks(TVPQLocateEvent onLocateA, TVPQLocateEvent onLocateB) {
  FOnLocateA = std::move(onLocateA);
  FOnLocateB = std::move(onLocateB);
  // Run copied the earlier callbacks into its states, so these must be replaced too; before Run
  // there are no states and the stored callbacks wait for it.
  if (FStateA) FStateA->OnLocate = FOnLocateA;
  if (FStateB) FStateB->OnLocate = FOnLocateB;
}

bool TLocateSelectedEdo::CtrlHeld(bool sideA) const {
  const auto& state = sideA ? FStateA : FStateB;
  // False before Run and for a side without a state. Each Run makes new states, so an earlier Ctrl
  // press is not carried over.
  return state && state->CtrlHeld;
}

}  // namespace vpq
