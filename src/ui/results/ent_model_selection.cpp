/*
 * Carries the result tables' selection into the two takeoff projects of a comparison. Each call
 * looks up its side's project and the service it needs, and leaves that side alone, or returns an
 * empty text or false, when one of them is missing. Drawn elements go into the side's selection
 * set and element rows into its record list. Clear empties both, while the update bracket covers
 * the selection sets alone.
 */
#include "ui/results/ent_model_selection.h"

#include <algorithm>

#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "ui/setup/locate_protocol.h"

namespace vpq {

namespace {

mxt::TMXT2008Project4VPQ* Side(TVPQProject& project, bool sideA) {
  return sideA ? project.GetProjectA() : project.GetProjectB();
}

// Goes from project to drawing container to selection set and gives null as soon as one link is
// missing, so callers test just this result.
mxt::TMXTEDOSelSetService* SelSet(TVPQProject& project, bool sideA) {
  auto* side = Side(project, sideA);
  auto* container = side ? side->GetEDOContainer() : nullptr;
  return container ? container->GetSelSetService().get() : nullptr;
}

}  // namespace

void TVPQProjectModelSelection::Clear() {
  for (bool sideA : {true, false}) {
    if (auto* set = SelSet(FProject, sideA)) set->Clear();
    // The record list hangs on the project and not on the drawing container, so it is emptied even
    // when the side has no selection set.
    if (auto* side = Side(FProject, sideA))
      if (auto list = side->GetRecordList()) list->Clear();
  }
}

void TVPQProjectModelSelection::BeginUpdate() {
  for (bool sideA : {true, false})
    if (auto* set = SelSet(FProject, sideA)) set->BeginUpdate();
}

void TVPQProjectModelSelection::EndUpdate() {
  for (bool sideA : {true, false})
    if (auto* set = SelSet(FProject, sideA)) set->EndUpdate();
}

void TVPQProjectModelSelection::SelectElements(bool sideA, const std::string& idList) {
  auto* side = Side(FProject, sideA);
  if (!side || !side->GetModel()) return;
  auto table = side->GetModel()->FindTable("Business", "Element");
  auto list = side->GetRecordList();
  if (table && list) VPQCommon::SelectElementsByIDs(*list, *table, idList);
}

void TVPQProjectModelSelection::SelectEDOs(bool sideA, const std::string& idList) {
  auto* side = Side(FProject, sideA);
  auto* container = side ? side->GetEDOContainer() : nullptr;
  auto* set = SelSet(FProject, sideA);
  if (!container || !set) return;
  for (const auto& part : setup::TORVAPQInterprocessCommunication::SplitTexts(idList)) {
    const std::int32_t id = base::StrToIntDef(base::Trim(part), 0);
    // Pieces that are not positive numbers are dropped: of "12", "x" and "0" just 12 is loaded. An
    // element already in the set is not added again, so overlapping lists do no harm.
    if (id <= 0) continue;
    auto* edo = container->LoadEDOByID(id);
    if (edo && !set->Contains(edo)) set->Add(edo, false);
  }
}

std::string TVPQProjectModelSelection::EDODescription(bool sideA, std::int32_t edoID) {
  auto* side = Side(FProject, sideA);
  auto* container = side ? side->GetEDOContainer() : nullptr;
  return container ? setup::DescriptionsOf(*container)(edoID) : std::string();
}

std::string TVPQProjectModelSelection::TakeoffFileName(bool sideA) {
  return VPQCommon::GetTakeoffFileName(FProject, sideA);
}

void TVPQProjectModelSelection::SelectElementsOf(bool sideA,
                                                 const std::vector<std::int32_t>& edoIDs) {
  auto* side = Side(FProject, sideA);
  auto model = side ? side->GetModel() : nullptr;
  if (!model) return;
  auto list = side->GetRecordList();
  auto elements = model->FindTable("Business", "Element");
  if (!list || !elements) return;
  for (std::int32_t edoID : edoIDs) {
    auto element = elements->ByID(ElementOfEdo(*model, edoID));
    // Several drawn elements can belong to one element; the index test keeps that element's row in
    // the list once.
    if (element && list->IndexOf(*element) < 0) list->Add(element);
  }
}

bool TVPQProjectModelSelection::SelectEdo(bool sideA, std::int32_t edoID,
                                          std::vector<std::int32_t>& parts) {
  // Reference kinds of drawn elements composed of parts, and of their parts.
  constexpr std::uint8_t kCompositeKind = 2;
  constexpr std::uint8_t kPartKind = 3;
  parts.clear();
  auto* side = Side(FProject, sideA);
  auto* container = side ? side->GetEDOContainer() : nullptr;
  auto* selection = SelSet(FProject, sideA);
  if (!container || !selection) return false;
  mxt::TMXTElementDrawObj* edo = container->LoadEDOByID(edoID);
  // False also means "was already selected". The parts list is empty then, because it was cleared
  // before the checks, so a caller never sees parts of an earlier call.
  if (edo == nullptr || selection->Contains(edo)) return false;
  selection->Add(edo, false);
  if (edo->GetRefKind() == kCompositeKind)
    for (int i = 0; i < edo->SubEDOCount(); ++i) {
      mxt::TMXTElementDrawObj* part = edo->GetSubEDO(i);
      if (part == nullptr || part->GetRefKind() != kPartKind) continue;
      // Parts are reported once and in drawing order: sub-elements 11, 11, 12 of the part kind
      // give 11, 12.
      if (std::find(parts.begin(), parts.end(), part->GetEDOID()) == parts.end())
        parts.push_back(part->GetEDOID());
    }
  return true;
}

std::string TVPQProjectModelSelection::PartCodes(bool sideA, std::int32_t partEdoID) {
  auto* side = Side(FProject, sideA);
  auto model = side ? side->GetModel() : nullptr;
  return model ? PartWorkCodes(*model, partEdoID, FIsBill) : std::string();
}

std::unique_ptr<IVPQModelSelection> ProjectModelSelection(TVPQProject& project, bool isBill) {
  return std::make_unique<TVPQProjectModelSelection>(project, isBill);
}

}  // namespace vpq
