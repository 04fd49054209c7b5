/*
 * Turns the pool's record trees into the flat row list a grid shows, searches those records, and
 * opens or closes grid rows by level. Rebuild stores the sort settings, walks the visible records
 * depth first and then indexes the finished rows by key. The searches read the pool directly, so
 * they also reach records that have no row at the moment. The row expansion knows the tree only
 * through its copy of the row levels, which must match the grid's current rows before it is used.
 */
#include "ui/results/row_bind.h"

#include <algorithm>
#include <cmath>

#include "base/str_utils.h"
#include "compare/amplitude.h"
#include "compare/report_rules.h"
#include "ui/grids/grid_control.h"

namespace vpq {

// Compares audited minus submitted, or the amplitude of the two. With 10 against 8 and 5 against 4
// the differences are 2 and 1, so the result is 1 ascending and -1 descending.
int CompareWorkQty(double audited1, double submitted1, double audited2, double submitted2,
                   TVPQWorkSortKind kind, TVPQSortOrder order) {
  const bool byAmp = kind == TVPQWorkSortKind::wsAmplitude;
  const double v1 = byAmp ? QtyDiffAmplitude(audited1, submitted1) : audited1 - submitted1;
  const double v2 = byAmp ? QtyDiffAmplitude(audited2, submitted2) : audited2 - submitted2;
  int result = std::fabs(v1 - v2) <= 1e-5 ? 0 : (v1 < v2 ? -1 : 1);
  return order == TVPQSortOrder::soDescending ? -result : result;
}

template <bool Bill>
template <class R>
const std::vector<R*>& TVPQWorkBindData<Bill>::Ordered(const std::vector<R*>& records,
                                                       std::vector<R*>& sorted) const {
  // Unsorted, the caller's own list comes back and the buffer stays untouched. Sorted, the result
  // is the buffer, so it holds until the next call that fills the same buffer.
  if (!FSorted) return records;
  sorted = records;
  // Stable: records that compare equal keep their stored order.
  std::stable_sort(sorted.begin(), sorted.end(), [this](const R* a, const R* b) {
    return CompareWorkQty(a->AuditQty, a->SubmittedQty, b->AuditQty, b->SubmittedQty, FSortKind,
                          FSortOrder) < 0;
  });
  return sorted;
}

template <bool Bill>
template <class R>
void TVPQWorkBindData<Bill>::Append(const R& record, TVPQGridLevel level, const void* item) {
  FRows.emplace_back(&record, level, item);
}

template <bool Bill>
void TVPQWorkBindData<Bill>::Rebuild(bool sorted, TVPQWorkSortKind kind, TVPQSortOrder order) {
  FSorted = sorted;
  FSortKind = kind;
  FSortOrder = order;
  const std::size_t last = FRows.size();
  FRows.clear();
  // The map points into the row list, so the two are emptied together.
  FRowsByKey.clear();
  FRows.reserve(last);
  using T = TVPQWorkTree<Bill>;
  const std::vector<typename T::Item*> stored = WorkItems<Bill>(FPool);
  // One buffer per sorted level: an outer loop is still running over its buffer while the inner
  // levels refill theirs.
  std::vector<typename T::Item*> items;
  std::vector<typename T::Ent*> ents;
  std::vector<typename T::EDO*> edos;
  for (const auto* item : Ordered(stored, items)) {
    // Skipping a hidden record skips its whole subtree, even where records below it are flagged
    // visible.
    if (!FFlags.IsVisible(item)) continue;
    Append(*item, T::kItemLevel, item);
    for (const auto* model : {&item->ModelA, &item->ModelB}) {
      if (model->Children.empty() || !FFlags.IsVisible(model)) continue;
      Append(*model, TVPQGridLevel::glModel, item);
      for (const auto* floor : model->Children) {
        if (!FFlags.IsVisible(floor)) continue;
        Append(*floor, TVPQGridLevel::glFloor, item);
        for (const auto* ent : Ordered(floor->Children, ents)) {
          if (!FFlags.IsVisible(ent)) continue;
          Append(*ent, TVPQGridLevel::glElement, item);
          for (const auto* edo : Ordered(ent->Children, edos))
            if (FFlags.IsVisible(edo)) Append(*edo, TVPQGridLevel::glEDO, item);
        }
      }
    }
  }
  // Indexed once the list stands, so the addresses hold.
  FRowsByKey.reserve(FRows.size());
  // try_emplace keeps the first row when a key repeats.
  for (TRow& row : FRows) FRowsByKey.try_emplace(row.RowKeyRef(), &row);
}

template <bool Bill>
std::vector<TVPQGridLevel> TVPQWorkBindData<Bill>::Levels() const {
  std::vector<TVPQGridLevel> levels;
  levels.reserve(FRows.size());
  for (const auto& row : FRows) levels.push_back(row.Level);
  return levels;
}

template <bool Bill>
void TVPQWorkBindData<Bill>::FindItems(const std::string& text, TVPQSearchMode mode, bool wholeWord,
                                       std::vector<std::string>& keys, TVPQFoundRows& hits) {
  keys.clear();
  hits.clear();
  for (const auto* item : WorkItems<Bill>(FPool)) {
    std::string code;
    if constexpr (Bill)
      code = VPQCommon::GetWorkItemText(*item, false);
    else
      code = item->Code;
    const std::string& candidate = mode == TVPQSearchMode::smItemCode ? code : item->Description;
    // The two tests treat case differently: searching "abc" finds "ABC" as an equal text but not
    // "ABCD". An empty text is contained in everything, so without wholeWord it matches all items.
    const bool match = base::SameText(candidate, text) ||
                       (!wholeWord && candidate.find(text) != std::string::npos);
    if (!match) continue;
    hits.push_back({code, item->Description});
    keys.push_back(item->Key);
  }
}

template <bool Bill>
void TVPQWorkBindData<Bill>::FindElements(const std::string& text, bool sideA, bool wholeWord,
                                          std::vector<std::string>& keys, TVPQFoundRows& hits) {
  keys.clear();
  hits.clear();
  const std::string wanted = base::UpperCase(text);
  for (const auto* item : WorkItems<Bill>(FPool))
    for (const auto* model : {&item->ModelA, &item->ModelB})
      for (const auto* floor : model->Children) {
        // A temporary row is built just to get the floor's name for the wanted side.
        const std::string floorName = TRow(floor, TVPQGridLevel::glFloor).GetSideText(sideA);
        for (const auto* ent : floor->Children) {
          const std::string name = WorkElementName<Bill>(*ent, sideA);
          const bool match =
              base::SameText(name, text) ||
              (!wholeWord && base::UpperCase(name).find(wanted) != std::string::npos);
          if (!match) continue;
          std::string floorText = floorName;
          // A slash marks a floor pair that names several floors. With floor "F1/F2" and element
          // "KZ1[F2]" the last bracket opens at 3 and closes at 6, giving "F2". Without a complete
          // bracket pair the floor text is empty.
          if (floorName.find('/') != std::string::npos) {
            const auto open = name.rfind('[');
            const auto close = open == std::string::npos ? open : name.find(']', open);
            floorText = close == std::string::npos ? "" : name.substr(open + 1, close - open - 1);
          }
          hits.push_back({floorText, name});
          keys.push_back(ent->Key);
        }
      }
}

// The header declares both instantiations extern, so the template bodies can stay in this source
// file.
template class TVPQWorkBindData<true>;
template class TVPQWorkBindData<false>;

// ---- row expansion ----

std::int32_t TVPQRowExpand::LevelIndex(TVPQGridLevel level) {
  switch (level) {
    case TVPQGridLevel::glBill:
    case TVPQGridLevel::glNorm:
      return 0;
    case TVPQGridLevel::glModel:
      return 1;
    case TVPQGridLevel::glFloor:
      return 2;
    case TVPQGridLevel::glElement:
      return 3;
    case TVPQGridLevel::glEDO:
      return 4;
    default:
      return -1;
  }
}

TVPQGridLevel TVPQRowExpand::LevelOfRow(std::int32_t row) const {
  // With one fixed row, grid row 1 is entry 0. Fixed rows and rows past the list have no level.
  const std::int32_t index = row - FGrid.FixedRows();
  if (index < 0 || index >= static_cast<std::int32_t>(Levels.size())) return TVPQGridLevel::glNone;
  return Levels[static_cast<std::size_t>(index)];
}

// Opens the row, then searches upwards for the nearest row of the parent level and repeats until
// the item is open. This relies on parents standing above their children. If no parent is found
// the search ends at row 0, which ends the loop; a row without a level stops it at once.
void TVPQRowExpand::ExpandRow(std::int32_t row) {
  const TVPQGridLevel itemLevel = FIsBill ? TVPQGridLevel::glBill : TVPQGridLevel::glNorm;
  while (row >= 1 && row < FGrid.RowCount()) {
    const TVPQGridLevel level = LevelOfRow(row);
    TVPQGridLevel parent;
    if (level == itemLevel) {
      FGrid.SetRowExpanded(row, true);
      return;
    }
    switch (level) {
      case TVPQGridLevel::glModel:
        parent = itemLevel;
        break;
      case TVPQGridLevel::glFloor:
        parent = TVPQGridLevel::glModel;
        break;
      case TVPQGridLevel::glElement:
        parent = TVPQGridLevel::glFloor;
        break;
      case TVPQGridLevel::glEDO:
        parent = TVPQGridLevel::glElement;
        break;
      default:
        return;
    }
    FGrid.SetRowExpanded(row, true);
    std::int32_t up = row - 1;
    while (up >= 1 && LevelOfRow(up) != parent) --up;
    row = up;
  }
}

void TVPQRowExpand::ExpandToLevel(std::int32_t depth) {
  if (depth < 0) return;
  // The selected rows are collected before the grid changes, and sorted because the selection
  // blocks need not come from top to bottom.
  std::vector<std::int32_t> selected;
  auto& selections = FGrid.Selections();
  for (int i = 0; i < selections.Count(); ++i) {
    const auto& rect = selections.Item(i).Rect;
    for (std::int32_t r = rect.Top; r <= rect.Bottom; ++r) selected.push_back(r);
  }
  std::sort(selected.begin(), selected.end());
  FGrid.BeginUpdate();
  // Depth 2 opens items (0) and input methods (1) and closes floors (2), so the floors show but
  // not their elements. A row without a level has index -1 and is opened at any accepted depth.
  for (std::int32_t row = FGrid.FixedRows(); row < FGrid.RowCount(); ++row)
    FGrid.SetRowExpanded(row, LevelIndex(LevelOfRow(row)) < depth);
  FGrid.EndUpdate();
  if (!selected.empty()) FGrid.SetTopRow(selected.front());
}

void TVPQRowExpand::ExpandTo(std::int32_t command) {
  // Depth 1, which would stop at the input-method rows, has no command. Commands outside 0 to 3 do
  // nothing.
  static constexpr std::int32_t kDepths[] = {0, 2, 3, 4};
  if (command >= 0 && command < 4) ExpandToLevel(kDepths[command]);
}

}  // namespace vpq
