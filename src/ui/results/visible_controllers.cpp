/*
 * Turns filter settings into visibility flags, either on the element table's groups or, through
 * TVPQWorkRowFlags, on the item trees of the bill and norm tables. A list runs its active
 * controllers in the order they were added, and each one works on the flags the previous ones
 * left, so that order is part of the result. Most of the walks decide children before parents,
 * because a parent's flag depends on whether something below it is still shown. The Register
 * functions fill the lists. PrepareElementVisibleControllers must hand over the parameters before
 * the element list is applied.
 */
#include "ui/results/visible_controllers.h"

#include <cmath>

#include "base/str_utils.h"
#include "compare/amplitude.h"
#include "compare/report_rules.h"
#include "compare/room_relations.h"
#include "ui/results/work_filter.h"

namespace vpq::results {

namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Doors, windows, openings, ribbon windows and openings, slab holes.
bool IsOpeningType(std::int32_t entTypeId) {
  return (entTypeId >= 4 && entTypeId <= 9) || entTypeId == 24;
}

// ---- difference filter ----

struct TDiffCondition {
  // Only records of this quantity are tested; records of other quantities in the same group never
  // affect the result.
  std::string QtyName;
  std::int32_t Level = 0;
  bool DiffMode = true, Absolute = true;
  std::uint8_t Operator = 0;
  // In amplitude mode this is a fraction, since Passes divides the percentage by 100: an amplitude
  // of 25 is compared as 0.25.
  double Threshold = 0;

  // Every record of the filtered quantity meets the condition (none: true).
  template <class G>
  bool Passes(const G& group) const {
    // One failing record is enough to reject the group. The value goes through FormatQty first, so
    // a difference hidden by the table's rounding cannot decide the test.
    for (const auto& item : group.Records) {
      if (item->Rec.QtyName != QtyName) continue;
      const double audited = item->Rec.AuditQty, submitted = item->Rec.SubmittedQty;
      const double value =
          DiffMode ? audited - submitted : QtyDiffAmplitude(audited, submitted) / 100;
      if (!QtyConditionHolds(VPQCommon::FormatQty(value), Operator, Threshold, Absolute))
        return false;
    }
    return true;
  }
};

// Assigns the group's flag at the filter level from its records, above it from its children
// (a group without children stays visible); answers the flag.
bool ApplyDiff(const TDiffCondition& c, TVPQEDOCompareReportQtys& edo) {
  // At the drawn-element level, or below the deepest level there is: no children.
  edo.Visible = c.Level == 3 ? c.Passes(edo) : true;
  return edo.Visible;
}

// At level 2 the element's own records decide and its drawn elements are not visited, so their
// flags stay as they were. At level 3 the drawn elements are tested first and the element follows
// them.
bool ApplyDiff(const TDiffCondition& c, TVPQElementCompareReportQtys& element) {
  if (c.Level == 2) return element.Visible = c.Passes(element);
  bool any = false, none = true;
  for (auto* edo : element.Children) {
    const auto* first = edo->GetFirstRecord();
    // Openings are skipped before they count as children: their flag is untouched and they cannot
    // keep the element visible. An element holding nothing but openings leaves none true and stays
    // visible.
    if (first && IsOpeningType(first->Rec.ElementTypeID)) continue;
    none = false;
    // The call stands left of the || on purpose. The other way round, the first visible child
    // would short-circuit the rest and leave their flags unassigned.
    any = ApplyDiff(c, *edo) || any;
  }
  return element.Visible = none || any;
}

// Same pattern one level up: level 1 tests the floor's own records and stops there, deeper levels
// derive the floor from its elements. A floor without elements stays visible.
bool ApplyDiff(const TDiffCondition& c, TVPQFloorCompareReportQtys& floor) {
  if (c.Level == 1) return floor.Visible = c.Passes(floor);
  bool any = false;
  for (auto& element : floor.Children) any = ApplyDiff(c, *element) || any;
  return floor.Visible = floor.Children.empty() || any;
}

// ---- mark filter ----

template <class G>
bool AnyMarked(const G& group, const TVPQMarkSet& set) {
  for (const auto& item : group.Records) {
    const std::int32_t mark = item->Rec.MarkColor;
    // The range check must come before test(), which throws for a position outside the 256 bits; a
    // negative mark would become a huge position after the cast.
    if (mark >= 0 && mark < 256 && set.test(static_cast<std::size_t>(mark))) return true;
  }
  return false;
}

// The same range rule for a single mark, used for the bill and norm records, which carry their
// mark directly.
bool InSet(std::int32_t mark, const TVPQMarkSet& set) {
  return mark >= 0 && mark < 256 && set.test(static_cast<std::size_t>(mark));
}

// Decides bottom-up: edoRule(edo) answers a drawn element's flag, parentRule(group,
// anyChildVisible) that of an element, floor or the root; both also assign it.
template <class EDORule, class ParentRule>
void BottomUp(TVPQEntTypeCompareReportQtys& root, EDORule edoRule, ParentRule parentRule) {
  // Both rules are called before the ||, so each runs for every group even when a sibling is
  // already visible. A group without children reaches parentRule with anyChildVisible false, and
  // the rule decides what that means.
  bool anyFloor = false;
  for (auto& floor : root.Children) {
    bool anyElement = false;
    for (auto& element : floor->Children) {
      bool anyEDO = false;
      for (auto* edo : element->Children) anyEDO = edoRule(*edo) || anyEDO;
      anyElement = parentRule(*element, anyEDO) || anyElement;
    }
    anyFloor = parentRule(*floor, anyElement) || anyFloor;
  }
  parentRule(root, anyFloor);
}

}  // namespace

TVPQMarkSet DefaultMarkSet() {
  // Bit 0 stays clear, so with the default set an unmarked record does not count as marked.
  return TVPQMarkSet().set(1).set(2).set(3);
}

void TVPQQtyDiffVisibleController::ApplyToGroups(TVPQEntReportQtyGridProvider& provider) {
  // dynamic_cast gives null both for missing parameters and for those of another filter; either
  // way the flags are left alone.
  const auto* params = dynamic_cast<const TVPQQtyDiffFilterParams*>(Params);
  auto* root = provider.GetEntTypeGroup();
  if (!params || !root) return;
  TDiffCondition c;
  c.QtyName = params->QtyName;
  // DiffMode selects one of two complete parameter sets. Level, absolute flag, operator and
  // threshold must all come from the same set, because a difference threshold is a quantity and an
  // amplitude threshold is a fraction.
  c.DiffMode = params->DiffMode;
  c.Level = c.DiffMode ? params->DiffLevel : params->AmpLevel;
  c.Absolute = c.DiffMode ? params->DiffAbsolute : params->AmpAbsolute;
  c.Operator = c.DiffMode ? params->DiffOperator : params->AmpOperator;
  c.Threshold = c.DiffMode ? params->DiffValue : params->AmpValue;
  // Level 0 lies above the floors, and nothing here tests the root's own records, so no flag
  // changes.
  if (c.Level == 0) return;
  bool any = false;
  for (auto& floor : root->Children) any = ApplyDiff(c, *floor) || any;
  root->Visible = root->Children.empty() || any;
}

void TVPQMarkVisibleController::ApplyToGroups(TVPQEntReportQtyGridProvider& provider) {
  auto* root = provider.GetEntTypeGroup();
  if (!root) return;
  // Both rules and the old flag into the result, so this filter can only hide. A group stays if
  // one of its own records is marked or a child is still visible: an element marked 2 stays even
  // when all its drawn elements go.
  BottomUp(
      *root, [&](auto& edo) { return edo.Visible = edo.Visible && AnyMarked(edo, MarkSet); },
      [&](auto& group, bool anyChild) {
        return group.Visible = group.Visible && (AnyMarked(group, MarkSet) || anyChild);
      });
}

void TVPQReasonVisibleController::ApplyToGroups(TVPQEntReportQtyGridProvider& provider) {
  // The parameters replace the text on each run; without reason parameters, a text set directly on
  // the controller is used.
  if (const auto* params = dynamic_cast<const TVPQReasonFilterParams*>(Params))
    ReasonText = params->ReasonText;
  auto* root = provider.GetEntTypeGroup();
  if (!root || ReasonText == kNoReasonFilter) return;
  // The first record speaks for the whole group. A group without records has an empty reason.
  auto reasonOf = [](const auto& group) {
    const auto* first = group.GetFirstRecord();
    return first ? first->Reason.str() : std::string_view();
  };
  if (!root->Visible) return;
  bool allFloorsHidden = true;
  for (auto& floor : root->Children) {
    // A hidden floor is not entered, so the flags below it keep their values; it still counts as
    // hidden for the root.
    if (floor->Visible) {
      bool allElementsHidden = true;
      for (auto& element : floor->Children) {
        if (element->Visible) {
          bool allEDOsHidden = true;
          for (auto* edo : element->Children) {
            // Only visible drawn elements are tested, and a flag is never set back to true.
            if (edo->Visible && !Contains(reasonOf(*edo), ReasonText)) edo->Visible = false;
            allEDOsHidden = allEDOsHidden && !edo->Visible;
          }
          // The element's own reason matters only once all its drawn elements are hidden, or when
          // it has none.
          if (allEDOsHidden && !Contains(reasonOf(*element), ReasonText)) element->Visible = false;
        }
        allElementsHidden = allElementsHidden && !element->Visible;
      }
      // Floors have no reason test of their own, so a floor with no visible element is hidden, and
      // so is one without elements.
      if (allElementsHidden) floor->Visible = false;
    }
    allFloorsHidden = allFloorsHidden && !floor->Visible;
  }
  if (allFloorsHidden) root->Visible = false;
}

void TVPQFinishVisibleController::ApplyToGroups(TVPQEntReportQtyGridProvider& provider) {
  auto* root = provider.GetEntTypeGroup();
  if (!root || !FRelation) return;
  // A side's id list passes when every id in it (but 0 and -1) is a finish inside a room.
  auto passes = [&](const std::string& ids, bool isAudit) {
    const auto& finishes = FRelation->FinishRoomRelation(isAudit);
    for (const auto& part : base::SplitString(ids, ',')) {
      // Text that is no number becomes 0 and is skipped like a real 0. A list with nothing left to
      // check passes: "12,-1" depends on 12 alone, and "-1" passes outright.
      const int id = base::StrToIntDef(base::Trim(part), 0);
      if (id == 0 || id == -1) continue;
      if (!finishes.FindNode(id)) return false;
    }
    return true;
  };
  // Parents are assigned from their children, whatever they were before.
  BottomUp(
      *root,
      [&](auto& edo) {
        // Both sides must pass before the drawn element is hidden; one id missing from its side's
        // relation keeps the flag as it was.
        if (const auto* first = edo.GetFirstRecord())
          if (passes(first->Rec.EDOIDsA, true) && passes(first->Rec.EDOIDsB, false))
            edo.Visible = false;
        return edo.Visible;
      },
      [](auto& group, bool anyChild) { return group.Visible = anyChild; });
}

// ---- bill and norm tables ----

template <bool Bill>
void TVPQWorkMarkVisibleController<Bill>::ApplyToRecords(TVPQCompareDataPool& pool) {
  // Narrows only: a record that is already hidden stays hidden whatever its mark. The returned
  // flag is what the parent counts.
  auto keep = [&](const void* record, std::int32_t mark) {
    const bool visible = FFlags.IsVisible(record) && InSet(mark, MarkSet);
    FFlags.SetVisible(record, visible);
    return visible;
  };
  // A parent without a visible child is judged by its own mark.
  auto judge = [&](const void* record, std::int32_t mark, bool anyChild) {
    // With a visible child the parent's mark is not consulted, but its earlier flag still holds,
    // so a hidden parent stays hidden.
    return anyChild ? FFlags.IsVisible(record) : keep(record, mark);
  };
  const auto items = WorkItems<Bill>(pool);
  for (const bool measurePass : {true, false})
    for (auto* item : items) {
      // Each item is handled in just one of the two passes, the one that matches its own measure
      // flag.
      if (item->IsMeasureItem != measurePass) continue;
      bool anyModel = false;
      for (auto* model : {&item->ModelA, &item->ModelB}) {
        bool anyFloor = false;
        for (auto* floor : model->Children) {
          bool anyElement = false;
          for (auto* ent : floor->Children) {
            bool anyEDO = false;
            for (auto* edo : ent->Children) {
              // Rows of the other pass keep their flag and do not count.
              if (edo->IsMeasureItem != measurePass) continue;
              anyEDO = keep(edo, edo->MarkColor) || anyEDO;
            }
            anyElement = judge(ent, ent->MarkColor, anyEDO) || anyElement;
          }
          anyFloor = judge(floor, floor->MarkColor, anyElement) || anyFloor;
        }
        // An input method without floors has nothing to show and is hidden without looking at its
        // mark.
        if (model->Children.empty())
          FFlags.SetVisible(model, false);
        else
          judge(model, model->MarkColor, anyFloor);
        anyModel = FFlags.IsVisible(model) || anyModel;
      }
      // Written last because anyModel needs both input methods. The item stays through its own
      // mark or through either of them.
      FFlags.SetVisible(item,
                        FFlags.IsVisible(item) && (InSet(item->MarkColor, MarkSet) || anyModel));
    }
}

template <bool Bill>
void TVPQWorkReasonVisibleController<Bill>::ApplyToRecords(TVPQCompareDataPool& pool) {
  if (ReasonText == kNoReasonFilter) return;
  using TTree = TVPQWorkTree<Bill>;
  // For this reason the item's own text decides, so the walk below stops at the floors and the
  // last part of the loop sets the rows.
  const bool workMismatch = ReasonText == kReasonWorkMismatch;
  auto edoStays = [&](const typename TTree::EDO& edo) {
    // Drawn elements need the exact reason text, while elements and items only have to contain it.
    if (FFlags.IsVisible(&edo) && edo.ReasonText != ReasonText) FFlags.SetVisible(&edo, false);
    return FFlags.IsVisible(&edo);
  };
  auto entStays = [&](const typename TTree::Ent& ent) {
    if (!FFlags.IsVisible(&ent)) return false;
    bool anyEDO = false;
    for (const auto* edo : ent.Children) anyEDO = edoStays(*edo) || anyEDO;
    if (!anyEDO && !Contains(ent.ReasonText, ReasonText)) FFlags.SetVisible(&ent, false);
    return FFlags.IsVisible(&ent);
  };
  auto floorStays = [&](const typename TTree::Floor& floor) {
    if (!FFlags.IsVisible(&floor)) return false;
    // A floor that is still visible counts as staying without its elements being looked at, since
    // the item's reason settles them later.
    if (workMismatch) return true;
    bool anyEnt = false;
    for (const auto* ent : floor.Children) anyEnt = entStays(*ent) || anyEnt;
    if (!anyEnt) FFlags.SetVisible(&floor, false);
    return anyEnt;
  };
  for (auto* item : WorkItems<Bill>(pool)) {
    if (!FFlags.IsVisible(item)) continue;
    for (const auto* model : {&item->ModelA, &item->ModelB}) {
      bool anyFloor = false;
      for (const auto* floor : model->Children) anyFloor = floorStays(*floor) || anyFloor;
      if (!anyFloor) FFlags.SetVisible(model, false);
    }
    // An item with neither input method visible is hidden here and skips the work-mismatch step,
    // so its reason text cannot bring it back.
    if (!FFlags.IsVisible(&item->ModelA) && !FFlags.IsVisible(&item->ModelB)) {
      FFlags.SetVisible(item, false);
      continue;
    }
    if (!workMismatch) continue;
    // The item shows or hides with all its rows; in the norm table, drawn-element rows the
    // comparison never analysed keep their flags.
    const bool show = Contains(item->ReasonText, ReasonText);
    // From here flags are assigned, not narrowed: show set to true also turns on an input method
    // hidden a few lines above for lack of visible floors.
    FFlags.SetVisible(item, show);
    for (const auto* model : {&item->ModelA, &item->ModelB}) {
      FFlags.SetVisible(model, show);
      for (const auto* floor : model->Children) {
        FFlags.SetVisible(floor, show);
        for (const auto* ent : floor->Children) {
          FFlags.SetVisible(ent, show);
          for (const auto* edo : ent->Children)
            if (Bill || !edo->NotAnalysed) FFlags.SetVisible(edo, show);
        }
      }
    }
  }
}

// The member definitions live in this source file, so other translation units link against these
// instantiations.
template class TVPQWorkMarkVisibleController<true>;
template class TVPQWorkMarkVisibleController<false>;
template class TVPQWorkReasonVisibleController<true>;
template class TVPQWorkReasonVisibleController<false>;

// ---- the list ----

void TVPQQtyVisibleControllers::ApplyToGroups(TVPQEntReportQtyGridProvider& provider) {
  // Later controllers see the flags earlier ones wrote. Inactive ones are skipped and keep their
  // parameters.
  for (const auto& [name, controller] : FEntries)
    if (controller->Active) controller->ApplyToGroups(provider);
}

void TVPQQtyVisibleControllers::ApplyToRecords(TVPQCompareDataPool& pool) {
  for (const auto& [name, controller] : FEntries)
    if (controller->Active) controller->ApplyToRecords(pool);
}

void RegisterElementVisibleControllers(TVPQQtyVisibleControllers& list,
                                       TVPQRoomFinishRelation* relation) {
  // This order is the run order. The mark and reason filters only hide, so they follow the
  // difference filter, which assigns flags and would otherwise overwrite theirs. The relation is
  // not owned and must outlive the list; with a null relation the finish filter does nothing.
  list.Add("FinishInRoomFilter", std::make_unique<TVPQFinishVisibleController>(relation));
  list.Add("QtyDiffFilter", std::make_unique<TVPQQtyDiffVisibleController>());
  list.Add("MarkFilter", std::make_unique<TVPQMarkVisibleController>());
  list.Add("ReasonFilter", std::make_unique<TVPQReasonVisibleController>());
}

void PrepareElementVisibleControllers(TVPQQtyVisibleControllers& list,
                                      const TVPQFilterParamsContainer& params) {
  const std::pair<const char*, const TVPQFilterParams*> entries[] = {
      {"FinishInRoomFilter", params.Room.get()},
      {"QtyDiffFilter", params.QtyDiff.get()},
      {"MarkFilter", params.Mark.get()},
      {"ReasonFilter", params.Reason.get()}};
  for (const auto& [name, p] : entries)
    if (auto* controller = list.Find(name)) {
      // The pointer is borrowed from params, so params must live as long as the list may be
      // applied. A filter without parameters is switched off.
      controller->Params = p;
      controller->Active = p && p->Active;
    }
}

void RegisterWorkVisibleControllers(TVPQQtyVisibleControllers& list, bool isBill,
                                    TVPQWorkRowFlags& flags) {
  // Both controllers keep a reference to the same flags object, which must outlive the list. They
  // start inactive, so nothing is filtered until the caller sets Active.
  if (isBill) {
    list.Add("MarkFilter", std::make_unique<TVPQBillMarkVisibleController>(flags));
    list.Add("ReasonFilter", std::make_unique<TVPQBillReasonVisibleController>(flags));
  } else {
    list.Add("MarkFilter", std::make_unique<TVPQNormMarkVisibleController>(flags));
    list.Add("ReasonFilter", std::make_unique<TVPQNormReasonVisibleController>(flags));
  }
}

}  // namespace vpq::results
