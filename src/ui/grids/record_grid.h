#pragma once

// The record grid: one or more engine records shown as a property sheet, a fixed matrix of
// label and value cells laid out by a record grid setting. Record i goes to record setting i.
// Like the other grid cores it keeps no data of its own and drives a grid control; the widget
// (ui/grids/gui/record_grid.h) puts it on the view grid.

#include <memory>
#include <string>
#include <vector>

#include "engine/view.h"
#include "ui/grids/custom_grid.h"

namespace zeb {
class IZEBRecord;
}

namespace grids {

class TZEBRecordGridSetting;

// A watcher of one cell of a bound sheet (a field its expression reads, an evaluator of a
// name that is no field, or its visibility condition); it removes its callback when it goes.
class TZEBRecordCellTrigger {
 public:
  virtual ~TZEBRecordCellTrigger() = default;
};

class TZEBRecordGridCore : public TZEBCustomGridCore, public zeb::IZEBViewObserver {
 public:
  explicit TZEBRecordGridCore(IGridControl* control = nullptr);
  ~TZEBRecordGridCore() override;

  // An empty array unbinds. The setting (owned by the caller) needs a record setting per
  // record; a missing one fails with the list's index error.
  void BindRecords(const std::vector<std::shared_ptr<zeb::IZEBRecord>>& records,
                   TZEBRecordGridSetting* setting);
  void BindRecord(const std::shared_ptr<zeb::IZEBRecord>& record, TZEBRecordGridSetting* setting);
  void Unbind();
  void Rebind();
  // Distributes the client width over the auto-width columns; col is the column the user
  // just resized, -1 for none.
  void FitColumns(int col, int clientWidth);

  TZEBRecordGridSetting* Setting() const { return FSetting; }
  const std::vector<std::shared_ptr<zeb::IZEBRecord>>& Records() const { return FRecords; }
  bool Bound() const { return FBound; }

  bool IsCellFillEditField() override;
  // A hidden cell keeps the grid control's least row height and shows nothing there.
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  // A view of a bound record's table changed: the sheet is painted again.
  void FieldChanged(int index, zeb::IZEBField& field) override;
  void ViewChanged(int kind) override;
  bool QueryRowHeightChanged(std::int32_t row, std::int32_t height) override;
  // A width the user dragged is kept; the fit around it is queued until the drag is applied.
  bool QueryColWidthChanged(std::int32_t col, std::int32_t width) override;
  void ColMoved(int from, int to) override;
  void GetCellAttribute(int col, int row, TCellAttributes asked, TCellAttrInfo& info) override;

 protected:
  std::unique_ptr<TZEBCustomGridHandler> CreateHandler() override;
  // A cell's visibility changed: the grid binds again once the engine's notification is
  // over; further changes before that add nothing.
  void PostRebind();
  // The client width the fit spreads; the headless core has none and keeps widths.
  virtual int ClientWidth() const { return 0; }

 private:
  void ApplyDimensions();
  // Watches what each cell reads beyond the bound records' views: the fields its
  // expressions read, names that are no field (paths and sub-queries into other tables)
  // through evaluators of the record, and its visibility condition.
  void BuildTriggers();
  void RepaintCell(int col, int row);
  // Whether a cell's visibility condition now answers differently from its stored flag.
  bool VisibilityChanged() const;
  void FocusFirstEditable();

  std::vector<std::shared_ptr<zeb::IZEBRecord>> FRecords;
  // The table views of the bound records, observed while bound.
  std::vector<std::shared_ptr<zeb::IZEBView>> FViews;
  std::vector<std::unique_ptr<TZEBRecordCellTrigger>> FTriggers;
  TZEBRecordGridSetting* FSetting = nullptr;
  bool FBound = false;
  bool FRebindQueued = false;
};

}  // namespace grids
