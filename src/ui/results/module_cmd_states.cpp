/*
 * Runs three view tools on top of the multi-selection state: a quantity or expression window, a
 * hint describing one element, and the rotate ball. The base state handles the mouse press first,
 * then the window and hint tools read the resulting selection and pass it on to the window
 * strategy or the hint manager. Create has to run before the window or hint tool can show
 * anything, since it makes the objects they show with. Cancelling does the same as confirming in
 * all three tools, and it takes down what the tool was showing.
 */
#include "ui/results/module_cmd_states.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "base/dialogs.h"
#include "base/format.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "model/geometry/point_shape.h"
#include "projects/takeoff_project.h"
#include "view/element/scene_viewer.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/hint_manager_intf.h"

namespace vpq {

namespace {

// Drawn elements a description or a quantity window leaves out: axis grids, auxiliary axes,
// regions and types 150 and 151.
bool NotDescribedPick(int type) {
  return type == 74 || type == 75 || type == 78 || type == 150 || type == 151;
}

bool IsUnitType(int type) {
  return (type >= 81 && type <= 84) || (type >= 86 && type <= 89);
}

// Returns a copy of the selection's items, so callers may remove items from the selection while
// they loop over the result. A null service gives an empty list.
std::vector<mxt::TMXTElementDrawObj*> SelectedItems(mxt::IMXTEDOSelSetService* selection) {
  std::vector<mxt::TMXTElementDrawObj*> items;
  for (int i = 0; selection && i < selection->GetCount(); ++i)
    items.push_back(selection->GetItem(i));
  return items;
}

// "<region>-<floor>" of the element's floor row; empty when a row is missing.
std::string FloorNameOf(const mxt::TMXTElementDrawObj& edo) {
  auto floor = edo.GetFloorRecord();
  if (!floor) return {};
  auto model = floor->Table() ? floor->Table()->Model() : nullptr;
  auto regions = model ? model->FindTable("Business", "Element") : nullptr;
  auto region = regions ? regions->ByID(floor->GetAsInteger("RegionID")) : nullptr;
  if (!region) return {};
  return base::Format("%s-%s",
                      {region->GetAsString("Description"), floor->GetAsString("Description")});
}

// The rotate ball belongs to the scene viewer; other views have none.
void SwitchViewBall(view::scene::IMXTEdoEditorService* service, bool on) {
  // The cast also yields null for a null service, so callers need no check of their own. The ball
  // is switched only when its state differs from the wanted one.
  if (auto* viewer = dynamic_cast<view::element::TMXTSceneViewer*>(service))
    if (viewer->RotateBallShown() != on) viewer->SwitchRotateBall(on);
}

}  // namespace

// ---- TShowEdoQtyCmdState ----

TShowEdoQtyCmdState::TShowEdoQtyCmdState() = default;

TShowEdoQtyCmdState::~TShowEdoQtyCmdState() {
  // The window may call back while it goes; the state is past answering then.
  if (FStrategy) {
    FStrategy->OnFormClose = nullptr;
    FStrategy->OnFormShow = nullptr;
  }
}

void TShowEdoQtyCmdState::Create(view::scene::IMXTEdoEditorService* editorService,
                                 mxt::TMXT2008Project* project, std::vector<std::int32_t> params) {
  // The kind is read before params is moved into the base call, because the vector's content can't
  // be relied on afterwards.
  const std::int32_t kind = params.empty() ? 0 : params.front();
  TMXTBaseMultiSelectState::Create(editorService, project, std::move(params));
  FContext = std::make_unique<TVPQShowEdoContext>();
  if (kind == kShowQtyParam) {
    FStrategy = MakeShowEdoStrategy(TVPQShowEdoKind::Quantities);
  } else if (kind == kShowExprParam) {
    FStrategy = MakeShowEdoStrategy(TVPQShowEdoKind::Expressions);
    SelectModes = kPointPick;
    ClearBeforeSelect = true;
  }
  // Without a strategy no callbacks are set, and Show returns early on each later call.
  if (!FStrategy) return;
  FContext->SetStrategy(FStrategy.get());
  FStrategy->OnFormClose = [this] { FormClosed(); };
  // FOnPlaceForm is tested when the window shows, not here, so the handler may be set or replaced
  // after Create.
  FStrategy->OnFormShow = [this](IVPQShowEdoForm& form) {
    if (FOnPlaceForm) FOnPlaceForm(*this, form);
  };
}

std::vector<std::string> TShowEdoQtyCmdState::ClassNameChain() const {
  // The own name goes in front of the inherited chain, so the list runs from the most derived
  // class to the base.
  auto chain = TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TShowEdoQtyCmdState");
  return chain;
}

IVPQShowEdoForm* TShowEdoQtyCmdState::GetForm() const {
  return FStrategy ? FStrategy->GetForm() : nullptr;
}

void TShowEdoQtyCmdState::SetFormAppearance(const TVPQShowEdoFormAppearance& appearance) {
  if (FContext) FContext->ApplyAppearance(appearance);
}

void TShowEdoQtyCmdState::Show() {
  if (!FContext || !FStrategy) return;
  auto* project = GetProject();
  // The database of the drawn elements' table comes first. The project's "Business" database is
  // used only when that table is null or has no database.
  std::shared_ptr<zeb::IZEBDatabase> database = EDOTable() ? EDOTable()->Database() : nullptr;
  if (!database && project && project->GetModel())
    database = project->GetModel()->DatabaseByName("Business");
  ShowGuarded(database, SelectedItems(GetSelSetService().get()));
}

void TShowEdoQtyCmdState::ShowGuarded(const std::shared_ptr<zeb::IZEBDatabase>& database,
                                      std::vector<mxt::TMXTElementDrawObj*> elements) {
  // A window that cannot be made or filled (an unreadable setting, a damaged store) is told
  // here, in the view's mouse or key handling, instead of leaving it.
  try {
    // FContext is not tested here, so callers must have checked it, as Show and DoConfirm do.
    FContext->ShowElements(database, GetProject(), FQtyKind, std::move(elements), FQtyStore, -1);
  } catch (const std::exception& e) {
    base::ShowPrompt(std::string(e.what()));
  }
}

void TShowEdoQtyCmdState::DoMouseDownAt(mxt::TMXTScreenPoint screenPt,
                                        const geom::THVNPoint3d& worldPt, double callerValue,
                                        double baseAngle, mxt::TMXTShiftState shift) {
  TMXTBaseMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
  Show();
  FFormShown = true;
}

void TShowEdoQtyCmdState::AfterRestart() {
  TMXTBaseMultiSelectState::AfterRestart();
  Show();
}

void TShowEdoQtyCmdState::AfterSelect() {
  Show();
}

// Reached through the strategy's OnFormClose. The selection is cleared and the flag reset before
// the handler runs, so a handler that asks FormShown already gets false.
void TShowEdoQtyCmdState::FormClosed() {
  if (const auto& selection = GetSelSetService()) selection->Clear();
  FFormShown = false;
  if (FOnFormClosed) FOnFormClosed(*this);
}

void TShowEdoQtyCmdState::DoConfirm(bool& done) {
  if (const auto& selection = GetSelSetService()) selection->Clear();
  SetCursor(0);
  // The window goes with the tool: shown with nothing, it hides.
  if (FContext && FStrategy && FStrategy->GetForm() && FStrategy->GetForm()->IsShown())
    ShowGuarded(nullptr, {});
  FFormShown = false;
  TMXTBaseMultiSelectState::DoConfirm(done);
}

void TShowEdoQtyCmdState::DoCancel(bool& done) {
  DoConfirm(done);
}

// ---- TShowEDOPropInfoState ----

TShowEDOPropInfoState::TShowEDOPropInfoState() = default;

TShowEDOPropInfoState::~TShowEDOPropInfoState() = default;

void TShowEDOPropInfoState::Create(view::scene::IMXTEdoEditorService* editorService,
                                   mxt::TMXT2008Project* project,
                                   std::vector<std::int32_t> params) {
  TMXTBaseMultiSelectState::Create(editorService, project, std::move(params));
  // Without an editor service there is no hint manager. Picking still works then, and the other
  // methods test the pointer before using it.
  if (editorService) FHintManager = editorService->CreateHintManager();
  if (FHintManager) FHintManager->SetActive(true);
  SelectModes = kPointPick;
  ClearBeforeSelect = true;
}

std::vector<std::string> TShowEDOPropInfoState::ClassNameChain() const {
  auto chain = TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TShowEDOPropInfoState");
  return chain;
}

void TShowEDOPropInfoState::Restart() {
  TMXTBaseMultiSelectState::Restart();
  if (const auto& selection = GetSelSetService()) selection->Clear();
}

void TShowEDOPropInfoState::DoMouseDownAt(mxt::TMXTScreenPoint screenPt,
                                          const geom::THVNPoint3d& worldPt, double callerValue,
                                          double baseAngle, mxt::TMXTShiftState shift) {
  TMXTBaseMultiSelectState::DoMouseDownAt(screenPt, worldPt, callerValue, baseAngle, shift);
  DescribeSelection(screenPt);
}

// Narrows the selection in steps until one element is left to describe: excluded types go first,
// then everything that does not belong to the smallest element id. With element ids 7, 3 and 3 the
// first item is removed, and the last of the two remaining is described.
void TShowEDOPropInfoState::DescribeSelection(mxt::TMXTScreenPoint at) {
  const auto& selection = GetSelSetService();
  if (!selection) return;
  for (auto* edo : SelectedItems(selection.get()))
    if (NotDescribedPick(edo->GetElementTypeID())) selection->Remove(edo);
  // Drawn elements of several elements: the one with the smallest id is described.
  std::int32_t smallest = INT_MAX;
  for (auto* edo : SelectedItems(selection.get()))
    smallest = std::min(smallest, mxt::MXTElementDrawObj::GetElementID(*edo));
  for (auto* edo : SelectedItems(selection.get()))
    if (mxt::MXTElementDrawObj::GetElementID(*edo) != smallest) selection->Remove(edo);

  if (selection->GetCount() == 0) {
    if (FHintManager) FHintManager->HideHint();
    return;
  }
  FPicked = selection->GetItem(selection->GetCount() - 1);
  // A point-shaped unit of types 81 to 84 or 86 to 89 stands for its parent, so picking any such
  // unit of one parent counts as picking the same element. A unit without a parent is described
  // itself.
  if (dynamic_cast<mxt::TMXTPointShape*>(FPicked->GetShape()) &&
      IsUnitType(FPicked->GetElementTypeID()) && FPicked->GetParentEDO())
    FPicked = FPicked->GetParentEDO();
  // A second pick of the same element in a row takes the hint away. Resetting FLastShown makes a
  // third pick show it again.
  if (FPicked == FLastShown) {
    FLastShown = nullptr;
    selection->Clear();
    if (FHintManager) FHintManager->HideHint();
    return;
  }
  FLastShown = FPicked;
  if (!FHintManager) return;
  FHintManager->SetHintText(Describe(*FPicked));
  if (FHintManager->GetActive())
    FHintManager->ShowHintAtViewPoint(at);
  else
    FHintManager->HideHint();
}

std::string TShowEDOPropInfoState::Describe(const mxt::TMXTElementDrawObj& edo) {
  const int type = edo.GetElementTypeID();
  // Types 152 and 250 are not in NotDescribedPick, so they can stay selected and reach this point,
  // where their text is empty.
  if (type == 74 || type == 75 || type == 78 || type == 250 || (type >= 150 && type <= 152))
    return {};
  const std::string lineBreak = "\r\n";
  std::string text = kFloorPrefix + FloorNameOf(edo) + lineBreak;
  text += edo.GetDescriptionText() + lineBreak;
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    // Only sub-elements of reference kind 3 are added, and the recursion takes in their own such
    // sub-elements too. Each described unit brings its own floor line, and since its text already
    // ends in a line break, the one added here leaves a blank line after it.
    const auto* sub = edo.GetSubEDO(i);
    if (sub && sub->GetRefKind() == 3) text += Describe(*sub) + lineBreak;
  }
  return text;
}

// Destroys the hint manager, so the state can show no hints until Create makes a new one.
void TShowEDOPropInfoState::EndHint() {
  if (FHintManager) FHintManager->HideHint();
  FHintManager.reset();
  FLastShown = nullptr;
}

void TShowEDOPropInfoState::DoConfirm(bool& done) {
  if (const auto& selection = GetSelSetService()) selection->Clear();
  SetCursor(0);
  // Sets done itself instead of calling the base DoConfirm, as the quantity tool does.
  done = true;
  EndHint();
}

void TShowEDOPropInfoState::DoCancel(bool& done) {
  DoConfirm(done);
}

// ---- TShowRotate3DBallState ----

std::vector<std::string> TShowRotate3DBallState::ClassNameChain() const {
  auto chain = TMXTBaseMultiSelectState::ClassNameChain();
  chain.insert(chain.begin(), "TShowRotate3DBallState");
  return chain;
}

void TShowRotate3DBallState::SwitchBall(bool on) {
  SwitchViewBall(GetEditorService(), on);
}

void TShowRotate3DBallState::Restart() {
  TMXTBaseMultiSelectState::Restart();
  auto* service = GetEditorService();
  // The cursor is read before SetCursor replaces it, so that DoConfirm can put it back. Without a
  // service it is 0.
  FSavedCursor = service ? mxt::ActiveStateCursor(service->GetRootState()) : 0;
  SetCursor(kCursorRotate);
  SwitchBall(true);
}

// Undoes Restart: the saved cursor returns and the ball is switched off if it is still shown.
void TShowRotate3DBallState::DoConfirm(bool& done) {
  done = true;
  SetCursor(FSavedCursor);
  SwitchBall(false);
}

void TShowRotate3DBallState::DoCancel(bool& done) {
  DoConfirm(done);
}

}  // namespace vpq
