#include "report/show_edo_strategy.h"

#include <utility>

#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "projects/takeoff_project.h"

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

TVPQShowEdoQtyStrategy::TVPQShowEdoQtyStrategy(TVPQShowEdoQtyWindowMaker maker)
    : FMaker(std::move(maker)) {}

TVPQShowEdoQtyStrategy::~TVPQShowEdoQtyStrategy() {
  // The window may report its closing while it goes; nobody is left to tell.
  if (FQtyForm) {
    FQtyForm->OnFormClose = nullptr;
    FQtyForm->OnFormShow = nullptr;
  }
}

void TVPQShowEdoQtyStrategy::ApplyAppearance(const TVPQShowEdoFormAppearance& appearance) {
  if (!FQtyForm) return;
  FQtyForm->SetCaptionText(appearance.Caption + kShowEdoQtyCaption);
  FQtyForm->SetWindowBounds(appearance.Left, appearance.Top, appearance.Width, appearance.Height);
}

void TVPQShowEdoQtyStrategy::FilterElements(std::vector<mxt::TMXTElementDrawObj*>& elements) {
  TVPQShowEdoStrategy::FilterElements(elements);
  std::erase_if(elements, [](mxt::TMXTElementDrawObj* edo) {
    if (edo->GetElementTypeID() != 0) return false;
    const auto& props = edo->GetPropValues();
    return props && props->HasField("Type") && props->GetInteger("Type") == 255;
  });
}

void TVPQShowEdoQtyStrategy::ShowElements(const std::shared_ptr<zeb::IZEBDatabase>& database,
                                          mxt::TMXT2008Project* project, std::uint8_t /*tag*/,
                                          std::vector<mxt::TMXTElementDrawObj*> elements,
                                          mxt::TMXTEDOQtyManager* qtyStore, std::int32_t entType) {
  FDatabase = database;
  FElements = std::move(elements);
  FEntType = entType;
  FilterElements(FElements);
  if (!FQtyForm && FMaker) {
    FQtyForm = FMaker(FDatabase, qtyStore, FEntType);
    if (FQtyForm) {
      FQtyForm->OnFormClose = [this] {
        if (OnFormClose) OnFormClose();
      };
      FQtyForm->OnFormShow = [this] {
        if (OnFormShow && FQtyForm) OnFormShow(*FQtyForm);
      };
    }
  }
  if (!FQtyForm) return;
  if (FElements.empty()) {
    FQtyForm->HideWindow();
    return;
  }
  FQtyForm->ShowEDOs(FElements, true, project ? project->GetEDOContainer() : nullptr);
  FQtyForm->ShowWindow();
}

void SetShowEdoStrategyMaker(TVPQShowEdoStrategyMaker maker) {
  InstalledMaker() = std::move(maker);
}

std::unique_ptr<TVPQShowEdoStrategy> MakeShowEdoStrategy(TVPQShowEdoKind kind) {
  if (const auto& maker = InstalledMaker()) return maker(kind);
  return std::make_unique<TVPQShowEdoKeepStrategy>(kind);
}

}  // namespace vpq
