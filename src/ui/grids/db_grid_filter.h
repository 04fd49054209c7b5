#pragma once

// The conditions typed into a database grid's filter rows. They live in a small in-memory
// model (database "FilterDB", tables "Condition" and "DisplayCondition", one text field
// "Field<i>" per column setting) so that they survive reloads, and are joined into one filter
// of the first band's view by the query condition (below).

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBField;
class IZEBTable;
}  // namespace zeb

namespace grids {

class TZEBCustomFieldSetting;

// What the filter store asks of its grid.
class IZEBFilterGrid {
 public:
  virtual ~IZEBFilterGrid() = default;
  virtual bool FilterRowsDefined() const = 0;
  virtual int GetFilterColCount() const = 0;    // grid columns
  virtual int GetColSettingCount() const = 0;   // column settings of the setting
  virtual int MapFilterCol(int col) const = 0;  // grid column to column setting
  // The first band's field setting of a column setting; nil without one.
  virtual TZEBCustomFieldSetting* GetFilterFieldSetting(int colSetting) const = 0;
  // While the editor is shown a condition from outside goes into it.
  virtual bool IsFilterEditorShown() const = 0;
  virtual void PutFilterEditorText(const std::string& text) = 0;
  virtual void ApplyFilterCondition(int col, const std::string& text) = 0;
};

// What turns the text of a filter cell into a filter of the column's table. The query
// language installs its conditions at start-up; until then no column can filter.
class IZEBGridQueryCondition {
 public:
  virtual ~IZEBGridQueryCondition() = default;
  // Raises, with the message for the user, when text is no condition the column takes; an
  // empty text is taken.
  virtual void CheckCondition(const TZEBCustomFieldSetting& column,
                              const std::string& text) const = 0;
  // The filter expression of the condition on the column, empty for an empty text; raises as
  // CheckCondition does.
  virtual std::string GetFilterText(const TZEBCustomFieldSetting& column,
                                    const std::string& text) const = 0;
  // Whether the column can be filtered at all; never raises.
  virtual bool CanFilter(const TZEBCustomFieldSetting& column) const = 0;
};

// The one the grids use; nil takes it away.
void SetGridQueryCondition(std::shared_ptr<IZEBGridQueryCondition> condition);
const IZEBGridQueryCondition& GridQueryCondition();

// The dialog in which the user builds a filter cell's condition (the query language installs
// it at start-up): source is the table the grid shows, text the cell's condition in and the
// new one out, displayText the cell's text for it. False: cancelled, nothing changes.
using TZEBGridQueryDialog =
    std::function<bool(TZEBCustomFieldSetting& column, std::shared_ptr<zeb::IZEBTable> source,
                       std::string& displayText, std::string& text)>;
void SetGridQueryDialog(TZEBGridQueryDialog dialog);
const TZEBGridQueryDialog& GridQueryDialog();

class TZEBGridFilterDataSource {
 public:
  explicit TZEBGridFilterDataSource(IZEBFilterGrid& grid) : FGrid(grid) {}
  ~TZEBGridFilterDataSource();

  void Build();
  void Rebuild() {
    if (!FModel) Build();
  }
  bool HasModel() const { return FModel != nullptr; }
  bool IsLookupColumn(int col) const;
  bool CanFilterColumn(int col) const;
  std::string GetConditionText(int col) const;
  std::string GetDisplayText(int col) const;
  std::shared_ptr<zeb::IZEBField> GetConditionField(int col) const;
  // From outside the cell (a query form): into the editor while it is shown, else applied.
  void SetCondition(int col, const std::string& condition, const std::string& displayText);
  // The text typed into a filter cell.
  void SetConditionFromEditor(int col, const std::string& text);
  // kind 0 every column, 1 lookup columns only, 2 the others; text stands for col's own.
  std::string BuildFilterText(int kind, int col, const std::string& text) const;
  std::string GetFilterText(int col, const std::string& text) const {
    return BuildFilterText(0, col, text);
  }

 private:
  std::string FieldName(int col) const;
  void Store(int col, const std::string& condition, const std::string& display);

  IZEBFilterGrid& FGrid;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBRecord> FConditions;
  std::shared_ptr<zeb::IZEBRecord> FDisplays;
  std::string FWaitingDisplay;
  std::vector<bool> FFilterable;
};

}  // namespace grids
