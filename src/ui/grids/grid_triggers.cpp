/*
 * Turns field and evaluator changes into grid updates: single cells where the place is known, a
 * repaint for rules, a rebuild when a column's visibility flips. Triggers hold a subscription or
 * listener whose destructor unregisters it, so dropping a trigger stops its callbacks. The column
 * and row holders own the objects these triggers refer to and keep them in step with the grid's
 * layout.
 */
#include "ui/grids/grid_triggers.h"

#include <algorithm>

#include "base/exception.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/xir_evaluator.h"
#include "ui/grids/bound_grid.h"
#include "ui/grids/grid_expr_parsers.h"
#include "ui/grids/grid_setting.h"

namespace grids {

// The schema must not be null, and FSchema has to be declared before FId because the registration
// goes through it. Holding the shared pointer keeps the schema alive until the destructor has
// removed the handler.
TZEBFieldSubscription::TZEBFieldSubscription(std::shared_ptr<zeb::IZEBFieldSchema> schema,
                                             zeb::TZEBFieldChangeHandler handler)
    : FSchema(std::move(schema)), FId(FSchema->AddChangeHandler(std::move(handler))) {}

TZEBFieldSubscription::~TZEBFieldSubscription() {
  FSchema->RemoveChangeHandler(FId);
}

// Same pairing for evaluators: the shared pointer outlasts the registration, and FEvaluator must
// be initialised before FId.
TZEBEvaluatorListener::TZEBEvaluatorListener(std::shared_ptr<zeb::IZEBExprEvaluator> evaluator,
                                             std::function<void()> listener)
    : FEvaluator(std::move(evaluator)), FId(FEvaluator->AddListener(std::move(listener))) {}

TZEBEvaluatorListener::~TZEBEvaluatorListener() {
  FEvaluator->RemoveListener(FId);
}

// ---- triggers --------------------------------------------------------------------------

TZEBCellFieldTrigger::TZEBCellFieldTrigger(TZEBGridCol& col, int tableIndex, bool wholeView,
                                           std::shared_ptr<zeb::IZEBFieldSchema> schema)
    : FCol(col),
      FTableIndex(tableIndex),
      FWholeView(wholeView),
      FSubscription(std::move(schema), [this](zeb::IZEBField& field) { Changed(field); }) {}

void TZEBCellFieldTrigger::Changed(zeb::IZEBField& field) {
  TZEBGridCore& grid = FCol.Grid();
  TZEBMultiViewLinker* linker = grid.Linker();
  if (!grid.HasWindow() || grid.FullRefreshPending() || !linker) return;
  const int first = grid.FirstBodyRow();
  if (FWholeView) {
    // Node i is drawn at body row first + i, so with first = 2, node 3 refreshes row 5. Only nodes
    // of this trigger's table are touched.
    for (int i = 0; i < linker->RowNodes().GetCount(); ++i)
      if (linker->RowNodes().GetItem(i)->ViewIndex == FTableIndex)
        grid.RefreshCell(FCol.Index, first + i);
    return;
  }
  // Without the whole-view flag only the rows showing the changed record are refreshed, possibly
  // several; a field with no record refreshes nothing.
  std::shared_ptr<zeb::IZEBRecord> record = field.Record();
  if (!record) return;
  for (int index : linker->RowsOfRecord(*record)) grid.RefreshCell(FCol.Index, first + index);
}

TZEBCellMacroTrigger::TZEBCellMacroTrigger(TZEBGridRow& row, TZEBGridCol& col,
                                           std::shared_ptr<zeb::IZEBExprEvaluator> evaluator)
    : FRow(row), FCol(col), FListener(std::move(evaluator), [this] {
        // Index and Row are read when the listener fires, not when it is built, so the refresh
        // follows a column renumbered by Move. Row and column must outlive this trigger.
        TZEBGridCore& grid = FCol.Grid();
        if (grid.HasWindow() && !grid.FullRefreshPending()) grid.RefreshCell(FCol.Index, FRow.Row);
      }) {}

TZEBColVisibleTrigger::TZEBColVisibleTrigger(TZEBGridCore& grid, TZEBColSetting& column,
                                             std::shared_ptr<zeb::IZEBExprEvaluator> evaluator)
    : FGrid(grid), FColumn(column), FListener(std::move(evaluator), [this] { Changed(); }) {}

// Re-evaluates the column's condition. A missing parser or a null result also leaves visible
// false, and so hides the column.
void TZEBColVisibleTrigger::Changed() {
  if (!FGrid.HasWindow()) return;
  bool visible = false;
  if (TZEBGridRecordExprParser* parser = FColumn.Parser()) {
    // A condition that cannot be evaluated hides the column.
    try {
      parser->SetValueCallback(FGrid.ValueCallback());
      parser->Evaluate(-1, FColumn.GetIndex());
      std::shared_ptr<zeb::IXIRData> result = parser->GetResult();
      visible = result && GridConditionValue(*result);
    } catch (const std::exception&) {
      visible = false;
    }
  }
  // An unchanged outcome stops here, so repeated notifications cost no rebuild.
  if (visible == FColumn.IsVisible()) return;
  FColumn.SetVisible(visible);
  FGrid.PostRebuild();
}

TZEBRuleTrigger::TZEBRuleTrigger(TZEBGridCore& grid, std::shared_ptr<zeb::IZEBFieldSchema> schema)
    : FGrid(grid), FSubscription(std::move(schema), [this](zeb::IZEBField&) {
        if (FGrid.HasWindow() && FGrid.Control()) FGrid.Control()->Repaint();
      }) {}

// ---- holders ---------------------------------------------------------------------------

void TZEBGridCols::SetCount(int n) {
  // Columns that remain also lose their triggers, even when the count stays the same, so triggers
  // have to be built after this call. Index is not assigned here; Renumber does that.
  if (n <= 0) {
    FItems.clear();
    return;
  }
  while (Count() < n) FItems.push_back(std::make_unique<TZEBGridCol>(FGrid));
  while (Count() > n) FItems.pop_back();
  ClearTriggers();
}

void TZEBGridCols::Renumber() {
  for (int i = 0; i < Count(); ++i) FItems[static_cast<std::size_t>(i)]->Index = i;
}

void TZEBGridCols::ClearTriggers() {
  for (auto& item : FItems) item->Triggers.clear();
}

// The target is the position after removal: moving 0 to 2 in A, B, C, D gives B, C, A, D. Only the
// pointer moves, so references to the column stay valid.
void TZEBGridCols::Move(int from, int to) {
  if (from < 0 || to < 0 || from >= Count() || to >= Count() || from == to) return;
  std::unique_ptr<TZEBGridCol> moved = std::move(FItems[static_cast<std::size_t>(from)]);
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, std::move(moved));
  Renumber();
}

// Expects ascending row numbers and reuses holders so that rows still on screen keep their
// triggers. Scrolling from 3, 4, 5, 6 to 5, 6, 7 erases 3 and 4, keeps 5 and 6, and builds only 7.
void TZEBGridRows::Sync(const std::vector<std::int32_t>& rows) {
  std::size_t i = 0;
  for (; i < rows.size(); ++i) {
    const std::int32_t n = rows[i];
    // Search from i for the row; stop at the first holder past it, remembering whether a
    // holder was passed on the way.
    std::size_t k = i;
    bool found = false;
    bool passed = false;
    for (; k < FItems.size(); ++k) {
      if (FItems[k]->Row == n) {
        found = true;
        break;
      }
      if (FItems[k]->Row > n) break;
      passed = true;
    }
    if (found) {
      // The rows between left the screen.
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i),
                   FItems.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    // Inserts when the next holder is already past n or the search ran off the end. Holders 5, 6
    // with row 4 wanted get a new one in front, leaving 5 and 6 for the next steps.
    if (!passed || k >= FItems.size()) {
      auto holder = std::make_unique<TZEBGridRow>(n);
      FGrid.BuildRowMacroTriggers(*holder);
      ++FBuilds;
      FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(std::min(i, FItems.size())),
                    std::move(holder));
      continue;
    }
    // Reuse the holder at i for this row.
    FItems[i]->Row = n;
    FGrid.BuildRowMacroTriggers(*FItems[i]);
    ++FBuilds;
  }
  // Holders beyond the last requested row are destroyed; an empty list removes them all.
  if (FItems.size() > rows.size()) FItems.resize(rows.size());
}

}  // namespace grids
