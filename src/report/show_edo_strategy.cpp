#include "report/show_edo_strategy.h"

#include <algorithm>
#include <utility>

#include "engine/record.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"

namespace vpq {

namespace {

TVPQShowEdoStrategyMaker& InstalledMaker() {
  static TVPQShowEdoStrategyMaker maker;
  return maker;
}

bool NeverShown(int type) {
  return type == 74 || type == 75 || type == 78 || type == 150 || type == 151;
}

}  // namespace

void TVPQShowEdoStrategy::FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements) {
  std::erase_if(elements, [](const mxt::TMXTElementDrawObj* edo) {
    return edo == nullptr || NeverShown(edo->GetElementTypeID());
  });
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

void TVPQShowEdoKeepStrategy::ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) {
  if (!FMade) return;
  FCaption = appearance.Caption +
             (FKind == TVPQShowEdoKind::Quantities ? kShowEdoQtyCaption : kShowEdoExprCaption);
  FBounds = appearance;
}

void TVPQShowEdoKeepStrategy::ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& /*database*/,
                                           mxt::TMXT2008Project* /*project*/, std::uint8_t tag,
                                           std::vector<mxt::TMXTElementDrawObj*> elements,
                                           mxt::TMXTEDOQtyManager* /*qtyStore*/,
                                           std::int32_t /*entType*/) {
  FilterElements(elements);
  FElements = std::move(elements);
  FTag = tag;
  if (!FMade) {
    FMade = true;
    FCaption = FKind == TVPQShowEdoKind::Quantities ? kShowEdoQtyCaption : kShowEdoExprCaption;
  }
  FShown = !FElements.empty();
  ++FShowCount;
  if (FShown && OnFormShow) OnFormShow(*this);
}

IVPQShowEdoForm* TVPQShowEdoKeepStrategy::GetForm() const {
  return FMade ? const_cast<TVPQShowEdoKeepStrategy*>(this) : nullptr;
}

void TVPQShowEdoKeepStrategy::Close() {
  if (!FShown) return;
  FShown = false;
  FElements.clear();
  if (OnFormClose) OnFormClose();
}

namespace {

bool IsVirtualWallOfPick(const mxt::TMXTElementDrawObj& edo) {
  if (edo.GetElementTypeID() != 0) return false;
  const auto& props = edo.GetPropValues();
  return props && props->FindField("Type") && props->GetInteger("Type") == 255;
}

std::int32_t DrawnIDOf(const mxt::TMXTElementDrawObj& edo) {
  const auto* row = edo.EDORow();
  return row ? row->ID() : -1;
}

}  // namespace

TVPQShowEdoExprStrategy::TVPQShowEdoExprStrategy(TVPQShowEdoExprWindowMaker maker)
    : FMaker(std::move(maker)) {}

TVPQShowEdoExprStrategy::~TVPQShowEdoExprStrategy() = default;

void TVPQShowEdoExprStrategy::ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) {
  if (!FExprForm) return;
  FExprForm->SetAppearance(appearance.Caption + kShowEdoExprCaption, appearance);
  FExprForm->HideRulePanel();
}

void TVPQShowEdoExprStrategy::FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements) {
  TVPQShowEdoStrategy::FilterElements(elements);
  std::erase_if(elements,
                [](const mxt::TMXTElementDrawObj* edo) { return IsVirtualWallOfPick(*edo); });
  if (elements.empty()) return;
  // The viewer shows one element; the smallest drawn-element id keeps the choice stable
  // whatever order the picks came in.
  std::int32_t smallest = DrawnIDOf(*elements.front());
  for (const auto* edo : elements) smallest = std::min(smallest, DrawnIDOf(*edo));
  std::erase_if(elements, [smallest](const mxt::TMXTElementDrawObj* edo) {
    return DrawnIDOf(*edo) != smallest;
  });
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
    args.OnFormClose = [this] {
      if (OnFormClose) OnFormClose();
    };
    args.OnFormShow = [this] {
      if (OnFormShow && FExprForm) OnFormShow(*FExprForm);
    };
    FExprForm = FMaker(args);
  }
  FilterElements(FElements);
  if (!FExprForm) return;
  if (FElements.empty()) {
    FExprForm->HideWindow();
    return;
  }
  FExprForm->ShowEDO(FElements.back());
  FExprForm->ShowWindow();
}

void SetShowEdoStrategyMaker(TVPQShowEdoStrategyMaker maker) {
  InstalledMaker() = std::move(maker);
}

std::unique_ptr<TVPQShowEdoStrategy> MakeShowEdoStrategy(TVPQShowEdoKind kind) {
  if (const auto& maker = InstalledMaker()) return maker(kind);
  return std::make_unique<TVPQShowEdoKeepStrategy>(kind);
}

}  // namespace vpq
