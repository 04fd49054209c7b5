/*
 * Takes picked drawn elements to the window that shows their quantities or expressions. A context
 * forwards the call to its strategy, which filters the picks, makes its window through an injected
 * maker at the first showing, and then shows or hides it. The derived strategy owns the window and
 * registers it with SetForm; until then the base has no window to title, place or pass to the show
 * handler. One process-wide maker supplies the strategies and must be installed before they are
 * asked for.
 */
#include "report/show_edo_strategy.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/record.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

// A function-local static is built on first use, so a maker can be installed even while other
// static objects are still being initialised.
TVPQShowEdoStrategyMaker& InstalledMaker() {
  static TVPQShowEdoStrategyMaker maker;
  return maker;
}

bool NeverShownEdoType(int type) {
  return type == 74 || type == 75 || type == 78 || type == 150 || type == 151;
}

std::int32_t EdoRowID(const mxt::TMXTElementDrawObj& edo) {
  const zeb::IZEBRecord* row = edo.EDORow();
  return row ? row->ID() : -1;
}

}  // namespace

// HasField comes before GetInteger, so a type 0 element without a Type field counts as an ordinary
// wall.
bool IsVirtualWallEDO(const mxt::TMXTElementDrawObj& edo) {
  if (edo.GetElementTypeID() != 0) return false;
  const auto& props = edo.GetPropValues();
  return props && props->HasField("Type") && props->GetInteger("Type") == 255;
}

void FilterShowEdoElements(std::vector<mxt::TMXTElementDrawObj*>& elements) {
  // Counting down means an erase shifts only entries already tested. The test precedes the
  // decrement, so the unsigned index ends at 0 and an empty list never enters the loop.
  for (std::size_t i = elements.size(); i-- > 0;) {
    const mxt::TMXTElementDrawObj* edo = elements[i];
    if (!edo || NeverShownEdoType(edo->GetElementTypeID()) || IsVirtualWallEDO(*edo))
      elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Works in two passes, since the smallest id is known only after the whole list is read. Ids 12,
// 7, 7 leave both 7s; an element without a row counts as -1 and so wins over 7.
void KeepSmallestEdoID(std::vector<mxt::TMXTElementDrawObj*>& elements) {
  std::int32_t smallest = INT32_MAX;
  for (const auto* edo : elements)
    if (edo) smallest = std::min(smallest, EdoRowID(*edo));
  for (std::size_t i = elements.size(); i-- > 0;)
    if (!elements[i] || EdoRowID(*elements[i]) != smallest)
      elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
}

TVPQShowEdoStrategy::~TVPQShowEdoStrategy() = default;

std::string TVPQShowEdoStrategy::FormTitle() const {
  return Kind() == TVPQShowEdoKind::Quantities ? kShowEdoQtyCaption : kShowEdoExprCaption;
}

// The title is rebuilt from FormTitle on each call, so repeated calls do not pile up captions.
void TVPQShowEdoStrategy::ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) {
  IVPQShowEdoForm* form = GetForm();
  if (!form) return;
  form->SetCaptionText(appearance.Caption + FormTitle());
  form->SetWindowBounds(appearance.Left, appearance.Top, appearance.Width, appearance.Height);
}

void TVPQShowEdoStrategy::FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements) {
  FilterShowEdoElements(elements);
}

void TVPQShowEdoStrategy::FormClosed() {
  if (OnFormClose) OnFormClose();
}

// The form is looked up at the time of the event; a show event raised while the maker is still
// running finds none and is dropped.
void TVPQShowEdoStrategy::FormShown() {
  if (OnFormShow)
    if (IVPQShowEdoForm* form = GetForm()) OnFormShow(*form);
}

void TVPQShowEdoContext::ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) {
  if (FStrategy) FStrategy->ApplyAppearance(appearance);
}

void TVPQShowEdoContext::ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                                      mxt::TMXT2008Project* project, std::uint8_t tag,
                                      std::vector<mxt::TMXTElementDrawObj*> elements,
                                      mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) {
  if (FStrategy)
    FStrategy->ShowElements(database, project, tag, std::move(elements), qtyStore, entType);
}

// ---- TVPQShowEdoExprStrategy ----

TVPQShowEdoExprStrategy::TVPQShowEdoExprStrategy(TVPQShowEdoExprWindowMaker maker)
    : FMaker(std::move(maker)) {}

TVPQShowEdoExprStrategy::~TVPQShowEdoExprStrategy() = default;

void TVPQShowEdoExprStrategy::ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) {
  if (!FExprForm) return;
  TVPQShowEdoStrategy::ApplyAppearance(appearance);
  FExprForm->HideRulePanel();
}

void TVPQShowEdoExprStrategy::FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements) {
  // The shared filter has to run first. With an axis grid of id 3 and a wall of id 9, it leaves
  // the wall; the other way round, the grid would be kept and then dropped, leaving nothing.
  TVPQShowEdoStrategy::FilterElements(elements);
  // The viewer shows one element; the smallest drawn-element id keeps the choice stable
  // whatever order the picks came in.
  KeepSmallestEdoID(elements);
}

void TVPQShowEdoExprStrategy::ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                                           mxt::TMXT2008Project* project, std::uint8_t tag,
                                           std::vector<mxt::TMXTElementDrawObj*> elements,
                                           mxt::TMXTEDOQtyManager* qtyStore,
                                           std::int32_t /*entType*/) {
  FDatabase = database;
  FElements = std::move(elements);
  if (!FExprForm && FMaker) {
    TVPQShowEdoExprWindowArgs args;
    args.Database = database;
    args.Project = project;
    args.Tag = tag;
    args.QtyStore = qtyStore;
    // The callbacks hold a plain this, which relies on the strategy owning the window that calls
    // them.
    args.OnFormClose = [this] { FormClosed(); };
    args.OnFormShow = [this] { FormShown(); };
    FExprForm = FMaker(args);
    SetForm(FExprForm.get());
  }
  FilterElements(FElements);
  if (!FExprForm) return;
  if (FElements.empty()) {
    FExprForm->HideWindow();
    return;
  }
  // The entries left all share the smallest id, so the back is the last pick that has it.
  FExprForm->ShowEDO(FElements.back());
  FExprForm->ShowWindow();
}

// ---- TVPQShowEdoQtyStrategy ----

TVPQShowEdoQtyStrategy::TVPQShowEdoQtyStrategy(TVPQShowEdoQtyWindowMaker maker)
    : FMaker(std::move(maker)) {}

TVPQShowEdoQtyStrategy::~TVPQShowEdoQtyStrategy() = default;

void TVPQShowEdoQtyStrategy::ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                                          mxt::TMXT2008Project* project, std::uint8_t /*tag*/,
                                          std::vector<mxt::TMXTElementDrawObj*> elements,
                                          mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) {
  FDatabase = database;
  FElements = std::move(elements);
  FEntType = entType;
  FilterElements(FElements);
  if (!FQtyForm && FMaker) {
    TVPQShowEdoQtyWindowArgs args;
    args.Database = FDatabase;
    args.QtyStore = qtyStore;
    args.EntType = FEntType;
    args.OnFormClose = [this] { FormClosed(); };
    args.OnFormShow = [this] { FormShown(); };
    FQtyForm = FMaker(args);
    SetForm(FQtyForm.get());
  }
  if (!FQtyForm) return;
  if (FElements.empty()) {
    FQtyForm->HideWindow();
    return;
  }
  // Without a project the window gets a null container.
  FQtyForm->ShowEDOs(FElements, true, project ? project->GetEDOContainer() : nullptr);
  FQtyForm->ShowWindow();
}

// Replaces the earlier maker; an empty one makes MakeShowEdoStrategy return nil. Strategies
// already made are unaffected.
void SetShowEdoStrategyMaker(TVPQShowEdoStrategyMaker maker) {
  InstalledMaker() = std::move(maker);
}

std::unique_ptr<TVPQShowEdoStrategy> MakeShowEdoStrategy(TVPQShowEdoKind kind) {
  if (const auto& maker = InstalledMaker()) return maker(kind);
  return nullptr;
}

}  // namespace vpq
