/*
 * Lists the floor pairs of a comparison, shows the base-point form and decides whether a
 * calculation may start. The active form comes from a provider when one is set, otherwise from one
 * kept pointer that CreateActiveForm fills and FreeActiveForm empties. While the project's prompt
 * flag is up, ConfirmCalc asks its question; a Yes goes through SetOriginPoint to ShowOriginForm,
 * which writes the points back to the project only on OK.
 */
#include "ui/setup/calc_qty.h"

#include "base/dialogs.h"
#include "compare/floor_pairs.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "projects/takeoff_project.h"

namespace setup {

namespace VPQSetOriginPointFrm {

namespace {
std::function<std::shared_ptr<IVPQSetOriginPointForm>()>& Provider() {
  static std::function<std::shared_ptr<IVPQSetOriginPointForm>()> provider;
  return provider;
}
TFormMaker& Maker() {
  static TFormMaker maker;
  return maker;
}
std::shared_ptr<IVPQSetOriginPointForm>& Kept() {
  // Never destroyed at exit: a window left to the end must not go after the application.
  static auto* form = new std::shared_ptr<IVPQSetOriginPointForm>();
  return *form;
}
}  // namespace

void SetFormMaker(TFormMaker maker) {
  Maker() = std::move(maker);
}

bool HasFormMaker() {
  return static_cast<bool>(Maker());
}

std::shared_ptr<IVPQSetOriginPointForm> CreateActiveForm(vpq::TVPQProject& project) {
  if (!Maker()) return nullptr;
  Kept() = Maker()(project);
  return Kept();
}

void FreeActiveForm(const std::shared_ptr<IVPQSetOriginPointForm>& form) {
  // The comparison keeps a holder of an older form from clearing a newer one that CreateActiveForm
  // has since put in its place.
  if (form && Kept() == form) Kept().reset();
}

void SetActiveFormProvider(std::function<std::shared_ptr<IVPQSetOriginPointForm>()> provider) {
  Provider() = std::move(provider);
}

std::shared_ptr<IVPQSetOriginPointForm> GetActiveForm() {
  return Provider() ? Provider()() : Kept();
}

}  // namespace VPQSetOriginPointFrm

std::vector<TVPQCalcQty::TFloorRow> TVPQCalcQty::ReadFloors() const {
  std::vector<TFloorRow> rows;
  auto relation = FProject.GetModel()->FindTable("Business", "FloorRelation");
  // Both sides are dereferenced below, so a missing one gives an empty list.
  if (!relation || !FProject.GetProjectA() || !FProject.GetProjectB()) return rows;
  const vpq::TVPQFloorView a(*FProject.GetProjectA()->GetModel());
  const vpq::TVPQFloorView b(*FProject.GetProjectB()->GetModel());
  for (int i = 0; i < relation->Count(); ++i) {
    auto row = relation->Item(i);
    rows.push_back(
        {row->GetAsString("Description"), vpq::TVPQCompareFloorItem::RowCaption(*row, a, b)});
  }
  return rows;
}

void TVPQCalcQty::SetOriginPoint() {
  auto form = VPQSetOriginPointFrm::GetActiveForm();
  if (!form && VPQSetOriginPointFrm::HasFormMaker()) {
    // Shown without the result page (which keeps the comparison's form): one for this show.
    form = VPQSetOriginPointFrm::CreateActiveForm(FProject);
    if (form) {
      // The destructor lets go of the form also when the modal show throws.
      struct TFree {
        std::shared_ptr<IVPQSetOriginPointForm> Form;
        ~TFree() { VPQSetOriginPointFrm::FreeActiveForm(Form); }
      } freeAfter{form};
      ShowOriginForm(*form);
      return;
    }
  }
  if (!form) return;
  ShowOriginForm(*form);
}

void TVPQCalcQty::ShowOriginForm(IVPQSetOriginPointForm& form) {
  form.SetBasePoints(FProject.GetOriginA(), FProject.GetOriginB());
  if (form.ShowModal() == base::kMrOk) {
    FProject.SetOriginA(form.BasePointA());
    FProject.SetOriginB(form.BasePointB());
    FProject.SetIsSelectAreaMode(form.IsSelectSimilarArea());
  }
  // Cancel lowers the flag too: having seen the form is enough.
  FProject.SetShowSetOriginPointPrompt(false);
}

bool TVPQCalcQty::ConfirmCalc() {
  if (!FProject.GetShowSetOriginPointPrompt()) return true;
  // DlgConfirm answers false for Yes.
  const bool check = !base::DlgConfirm(kMsgCheckBasePoints);
  if (check) SetOriginPoint();
  FProject.SetShowSetOriginPointPrompt(false);
  // A Yes answers false even after OK in the form, so the user starts the calculation again; the
  // flag is down by then and that second call returns true without asking.
  return !check;
}

}  // namespace setup
