/*
 * Decides which records of the bill and norm trees stay visible, by mark or by difference reason.
 * Both filters go from an item through its two sides to floor, ent and edo records, and settle a
 * parent after its children because the parent depends on what is still visible below it. The
 * flags are shared state: a record hidden before a filter runs counts as hidden in it, so the
 * filters can be applied one after the other. The method mismatch reason is the exception to the
 * row by row work, as it gives a whole item one common result.
 */
#include "ui/results/work_visibility.h"

namespace vpq {

namespace {

bool Marked(std::int32_t mark) {
  return mark >= 1 && mark <= 3;
}

// Hides what is unmarked and has nothing marked below; true when the record stays visible.
template <class R>
bool KeepIfMarked(TVPQWorkRowFlags& flags, const R& record, bool childVisible) {
  // Either reason is enough to stay: an unmarked record with a visible child is kept, and so is a
  // marked one without any. Nothing is switched on here, so a record hidden earlier remains hidden
  // and the flag, not the condition, is returned.
  if (!childVisible && !Marked(record.MarkColor)) flags.SetVisible(&record, false);
  return flags.IsVisible(&record);
}

template <class T>
bool ContainsText(const T& record, const std::string& text) {
  return record.ReasonText.find(text) != std::string::npos;
}

}  // namespace

template <bool Bill>
void ApplyWorkMarkFilter(TVPQCompareDataPool& pool, TVPQWorkRowFlags& flags) {
  for (auto* item : WorkItems<Bill>(pool)) {
    bool anyInput = false;
    for (auto* model : {&item->ModelA, &item->ModelB}) {
      bool anyFloor = false;
      for (auto* floor : model->Children) {
        bool anyEnt = false;
        for (auto* ent : floor->Children) {
          bool anyEDO = false;
          for (auto* edo : ent->Children) {
            // Rows of another measure kind than their item keep their flag and do not count.
            if (edo->IsMeasureItem != item->IsMeasureItem) continue;
            if (!Marked(edo->MarkColor)) flags.SetVisible(edo, false);
            anyEDO = flags.IsVisible(edo) || anyEDO;
          }
          // The call stands left of the || on purpose: with anyEnt first, short-circuiting would
          // skip the check for every ent after the first visible one. The floor line below depends
          // on the same order.
          anyEnt = KeepIfMarked(flags, *ent, anyEDO) || anyEnt;
        }
        anyFloor = KeepIfMarked(flags, *floor, anyEnt) || anyFloor;
      }
      // A side without floors is hidden even if it carries a mark from 1 to 3, which KeepIfMarked
      // would have let stay.
      if (model->Children.empty())
        flags.SetVisible(model, false);
      else
        KeepIfMarked(flags, *model, anyFloor);
      anyInput = flags.IsVisible(model) || anyInput;
    }
    KeepIfMarked(flags, *item, anyInput);
  }
}

template <bool Bill>
void ApplyWorkReasonFilter(TVPQCompareDataPool& pool, TVPQWorkRowFlags& flags,
                           const std::string& reasonText) {
  if (reasonText == kReasonNoFilter) return;
  const bool mismatch = reasonText == kReasonMethodMismatch;
  for (auto* item : WorkItems<Bill>(pool)) {
    // Skipping hidden items also keeps the mismatch branch below from showing them again.
    if (!flags.IsVisible(item)) continue;
    for (auto* model : {&item->ModelA, &item->ModelB}) {
      bool anyFloor = false;
      for (auto* floor : model->Children) {
        // For a method mismatch the floors are only read, to see whether a side still has a
        // visible one; the rows below are settled later for the whole item.
        if (!mismatch && flags.IsVisible(floor)) {
          bool anyEnt = false;
          for (auto* ent : floor->Children) {
            if (!flags.IsVisible(ent)) continue;
            bool anyEDO = false;
            for (auto* edo : ent->Children) {
              if (flags.IsVisible(edo) && edo->ReasonText != reasonText)
                flags.SetVisible(edo, false);
              anyEDO = flags.IsVisible(edo) || anyEDO;
            }
            // An edo needs exactly the chosen text, while an ent without visible edos can stay if
            // its own text merely contains it. A floor's own text is not consulted.
            if (!anyEDO && !ContainsText(*ent, reasonText)) flags.SetVisible(ent, false);
            anyEnt = flags.IsVisible(ent) || anyEnt;
          }
          if (!anyEnt) flags.SetVisible(floor, false);
        }
        anyFloor = flags.IsVisible(floor) || anyFloor;
      }
      if (!anyFloor) flags.SetVisible(model, false);
    }
    if (!flags.IsVisible(&item->ModelA) && !flags.IsVisible(&item->ModelB)) {
      flags.SetVisible(item, false);
      continue;
    }
    if (!mismatch) continue;
    // The item and everything below it go together. The item records carry no reason text
    // of their own yet: the rows below them do.
    bool keep = false;
    // Looks at the ents of both sides whatever their flags, so one matching ent on side B also
    // keeps the records of side A.
    for (auto* model : {&item->ModelA, &item->ModelB})
      for (auto* floor : model->Children)
        for (auto* ent : floor->Children) keep = keep || ContainsText(*ent, kReasonMethodMismatch);
    // From here keep is written to each record of the item, replacing what its flag was before.
    flags.SetVisible(item, keep);
    for (auto* model : {&item->ModelA, &item->ModelB}) {
      flags.SetVisible(model, keep);
      for (auto* floor : model->Children) {
        flags.SetVisible(floor, keep);
        for (auto* ent : floor->Children) {
          flags.SetVisible(ent, keep);
          for (auto* edo : ent->Children) flags.SetVisible(edo, keep);
        }
      }
    }
  }
}

template void ApplyWorkMarkFilter<true>(TVPQCompareDataPool&, TVPQWorkRowFlags&);
template void ApplyWorkMarkFilter<false>(TVPQCompareDataPool&, TVPQWorkRowFlags&);
template void ApplyWorkReasonFilter<true>(TVPQCompareDataPool&, TVPQWorkRowFlags&,
                                          const std::string&);
template void ApplyWorkReasonFilter<false>(TVPQCompareDataPool&, TVPQWorkRowFlags&,
                                           const std::string&);

}  // namespace vpq
