#pragma once

// The bound grid's cell triggers: small listeners on engine change notifications that refresh
// exactly the cells depending on a changed value. A field read by a column's display
// expression refreshes that column in the rows of the changed record (every row of the table
// setting when the field is reached through reference steps); a name of a cell that is no
// field (a path, a sub-query) refreshes its cell through an evaluator, only for rows that were
// measured on screen; a data item of a column's visible condition re-evaluates it and asks for
// one rebuild when it flips; a field read by a font or back-colour rule repaints the grid.
// Every trigger removes its subscription when it is freed.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/engine_types.h"

namespace zeb {
class IZEBField;
class IZEBFieldSchema;
class IZEBExprEvaluator;
}  // namespace zeb

namespace grids {

class TZEBGridCore;
class TZEBColSetting;
class TZEBGridCol;
class TZEBGridRow;

// Subscribes to value changes of one field schema of any record of its table.
class TZEBFieldSubscription {
 public:
  TZEBFieldSubscription(std::shared_ptr<zeb::IZEBFieldSchema> schema,
                        zeb::TZEBFieldChangeHandler handler);
  ~TZEBFieldSubscription();
  TZEBFieldSubscription(const TZEBFieldSubscription&) = delete;
  TZEBFieldSubscription& operator=(const TZEBFieldSubscription&) = delete;
  const std::shared_ptr<zeb::IZEBFieldSchema>& Schema() const { return FSchema; }

 private:
  std::shared_ptr<zeb::IZEBFieldSchema> FSchema;
  zeb::TZEBHandlerId FId;
};

// Listens to an evaluator's may-have-changed calls.
class TZEBEvaluatorListener {
 public:
  TZEBEvaluatorListener(std::shared_ptr<zeb::IZEBExprEvaluator> evaluator,
                        std::function<void()> listener);
  ~TZEBEvaluatorListener();
  TZEBEvaluatorListener(const TZEBEvaluatorListener&) = delete;
  TZEBEvaluatorListener& operator=(const TZEBEvaluatorListener&) = delete;
  const std::shared_ptr<zeb::IZEBExprEvaluator>& Evaluator() const { return FEvaluator; }

 private:
  std::shared_ptr<zeb::IZEBExprEvaluator> FEvaluator;
  zeb::TZEBHandlerId FId;
};

// A field that a column's display expression reads, in table setting TableIndex.
class TZEBCellFieldTrigger {
 public:
  TZEBCellFieldTrigger(TZEBGridCol& col, int tableIndex, bool wholeView,
                       std::shared_ptr<zeb::IZEBFieldSchema> schema);

 private:
  void Changed(zeb::IZEBField& field);

  TZEBGridCol& FCol;
  int FTableIndex;
  bool FWholeView;
  TZEBFieldSubscription FSubscription;
};

// A name of one cell that is no field, watched through an evaluator.
class TZEBCellMacroTrigger {
 public:
  TZEBCellMacroTrigger(TZEBGridRow& row, TZEBGridCol& col,
                       std::shared_ptr<zeb::IZEBExprEvaluator> evaluator);

 private:
  TZEBGridRow& FRow;
  TZEBGridCol& FCol;
  TZEBEvaluatorListener FListener;
};

// A data item of a column's visible condition.
class TZEBColVisibleTrigger {
 public:
  TZEBColVisibleTrigger(TZEBGridCore& grid, TZEBColSetting& column,
                        std::shared_ptr<zeb::IZEBExprEvaluator> evaluator);

 private:
  void Changed();

  TZEBGridCore& FGrid;
  TZEBColSetting& FColumn;
  TZEBEvaluatorListener FListener;
};

// A field read by a font or back-colour rule.
class TZEBRuleTrigger {
 public:
  TZEBRuleTrigger(TZEBGridCore& grid, std::shared_ptr<zeb::IZEBFieldSchema> schema);

 private:
  TZEBGridCore& FGrid;
  TZEBFieldSubscription FSubscription;
};

// The field triggers of one grid column.
class TZEBGridCol {
 public:
  explicit TZEBGridCol(TZEBGridCore& grid) : FGrid(grid) {}
  TZEBGridCore& Grid() const { return FGrid; }
  std::int32_t Index = 0;
  std::vector<std::unique_ptr<TZEBCellFieldTrigger>> Triggers;

 private:
  TZEBGridCore& FGrid;
};

class TZEBGridCols {
 public:
  explicit TZEBGridCols(TZEBGridCore& grid) : FGrid(grid) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  TZEBGridCol& Item(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // n <= 0 clears; holders are appended or deleted from the end; every holder's triggers go.
  void SetCount(int n);
  void Renumber();
  void ClearTriggers();
  void Resize(int columnCount) {
    SetCount(columnCount);
    Renumber();
  }
  void Move(int from, int to);
  void Clear() { FItems.clear(); }

 private:
  TZEBGridCore& FGrid;
  std::vector<std::unique_ptr<TZEBGridCol>> FItems;
};

// The macro triggers of one measured grid row.
class TZEBGridRow {
 public:
  explicit TZEBGridRow(std::int32_t row) : Row(row) {}
  std::int32_t Row;
  std::vector<std::unique_ptr<TZEBCellMacroTrigger>> Triggers;
};

// One holder per measured row, kept in ascending row order.
class TZEBGridRows {
 public:
  explicit TZEBGridRows(TZEBGridCore& grid) : FGrid(grid) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  TZEBGridRow& Item(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // Keeps exactly one holder per row of rows (ascending), reusing holders: rows that left
  // the screen lose theirs, a reused holder gets its triggers built again.
  void Sync(const std::vector<std::int32_t>& rows);
  void Clear() { FItems.clear(); }
  // How many holders got their triggers built (new or reused) since the last clear.
  int BuildCount() const { return FBuilds; }

 private:
  TZEBGridCore& FGrid;
  std::vector<std::unique_ptr<TZEBGridRow>> FItems;
  int FBuilds = 0;
};

}  // namespace grids
