#pragma once

// The record grid as a widget: the record grid core on the view grid. The widget adds what
// needs a window: input errors in the prompt box, the memo editor, and the column fit, which
// runs when the widget is resized and, queued, after the user dragged a column's width.

#include <memory>
#include <vector>

#include "ui/grids/gui/zeb_grid.h"
#include "ui/grids/record_grid.h"

namespace grids {

class TZEBRecordGrid : public TZEBCustomGrid {
 public:
  explicit TZEBRecordGrid(QWidget* parent = nullptr);
  ~TZEBRecordGrid() override;

  void BindRecords(const std::vector<std::shared_ptr<zeb::IZEBRecord>>& records,
                   TZEBRecordGridSetting* setting);
  void BindRecord(const std::shared_ptr<zeb::IZEBRecord>& record, TZEBRecordGridSetting* setting);
  void Unbind();
  void Rebind();
  // Fits the columns again, as a resize does.
  void Relayout();
  TZEBRecordGridCore& GridCore() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TCore;
  std::unique_ptr<TCore> FCore;
};

// Visibility conditions that cannot be computed on their record (their rows show) are told
// in the prompt box, once per condition text, after the binding that met them.
void InstallConditionNoticePrompt();

}  // namespace grids
