#pragma once

// The database grid as a widget: the view grid driven by the database grid's core, with the
// system clipboard for its text copy and paste, the widget's size for fitting, its own two
// sort marks as images, and the copy and paste actions Ctrl+C and Ctrl+V run.

#include <QList>
#include <QPixmap>
#include <memory>
#include <string>
#include <vector>

#include "ui/grids/db_grid.h"
#include "ui/grids/gui/zeb_grid.h"

namespace grids {

class TZEBGridAction;
class TZEBGridCopyAction;
class TZEBGridPasteAction;

// An action that appends a record to a data source; a paste that needs more rows looks for
// one among the grid's children, then its parents' (nearest first).
class IZEBAppendRowAction {
 public:
  virtual ~IZEBAppendRowAction() = default;
  virtual zeb::TZEBDBDataSource* AppendDataSource() = 0;
  // While set, the action appends instead of inserting at the current row.
  virtual void SetAppending(bool value) = 0;
  virtual bool CanAppend() = 0;
  virtual void AppendRow() = 0;
};

class TZEBDBGrid : public TZEBCustomGrid {
 public:
  explicit TZEBDBGrid(QWidget* parent = nullptr, std::string name = "ZEBDBGrid1");
  ~TZEBDBGrid() override;

  TZEBDBGridCore& DBGrid() const;
  void SetDataSource(zeb::TZEBDBDataSource* dataSource);
  zeb::TZEBDBDataSource* DataSource() const;
  TZEBDBGridSetting& GridSetting() const;
  bool Active() const;
  void SetActive(bool value);
  // Other cell images (the sort marks then come from the setting's AscImageIndex and
  // DescImageIndex); an empty list gives the grid its own two marks again.
  void SetImages(const QList<QPixmap>& images);

  // The actions Ctrl+C and Ctrl+V run, made for each key press; their grid is this one.
  virtual std::unique_ptr<TZEBGridCopyAction> CreateCopyAction();
  virtual std::unique_ptr<TZEBGridPasteAction> CreatePasteAction();
  // The actions whose grid this is; they hear value 5 when the grid goes away.
  void RegisterAction(TZEBGridAction* action);
  void UnregisterAction(TZEBGridAction* action);
  // Sends the component message with value to every registered action (a copy of the list:
  // an action that left it meanwhile is skipped).
  void NotifyActions(int value);
  int ActionCount() const { return static_cast<int>(FActions.size()); }
  // Appends count rows for a paste through the first append action over the grid's data
  // source; false when there is none.
  bool AppendRows(int count);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TCore;
  std::unique_ptr<TCore> FCore;
  std::vector<TZEBGridAction*> FActions;
};

}  // namespace grids
