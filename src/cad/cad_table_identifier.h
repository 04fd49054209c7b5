#pragma once

// Schedules drawn in the drawing: a grid of straight lines with texts in its cells, taken by a
// box. The table identifier turns the lines and texts the box selected into rows and cells
// (with or without table lines), shows the grid in the column mapping dialog, where the user
// assigns every column to a field and corrects rows and columns, and then lets its subclass
// create one element type per row. The door-window and column schedules derive from it.
//
// The identifier is core code: it reaches the mapping dialog through IMXTTableMappingDialog,
// whose maker the GUI installs at start-up (tests install a scripted one). A table run is one
// undo step of the state that started it; Cancel in the dialog creates nothing.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_identifier_base.h"
#include "geom/curve.h"
#include "geom/vector2d.h"

namespace zeb {
class IZEBModel;
}

namespace mxt {

class IMXTProjectModelState;
class IMXTSearchAndReplaceOprt;
class TMXTCADTableIdentifier;
class TMXTCADTableReplaceOprt;

inline constexpr char kMsgTableNothingFound[] = "表格识别完毕，未识别到任何构件    ";
inline constexpr char kMsgNoMappingDialog[] = "无法打开表格对应列对话框";

// The angle tolerance (degrees) within which a line counts as a horizontal or vertical table line.
inline constexpr double kTableLineAngleTolDeg = 1.0;
// Two parallel table lines closer than this are one line drawn twice.
inline constexpr double kTableDuplicateLineTol = 2.0;
// A text right of the last vertical line, or above the last horizontal one, gets that line's
// position plus this as its key, so it forms a column (row) of its own.
inline constexpr double kTableOuterColumnOffset = 2000.0;
inline constexpr double kTableOuterRowOffset = 1000.0;

// One text of the drawn table with its place in the grid.
class TCADTableCell {
 public:
  std::string Text;
  // The text's height; 0 when the keys came from table lines.
  double Height = 0;
  // The centre of the text's box.
  geom::THVNVector2d Center;
  // X: the column key, Y: the row key.
  geom::THVNVector2d Key;
};

// One cell of the grid the user sees and edits. Every text stored is trimmed.
class TIdentifiedCADText {
 public:
  TIdentifiedCADText() = default;
  explicit TIdentifiedCADText(const std::string& text) { SetText(text); }
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& text);

 private:
  std::string FText;
};

// The rows of cells as read (entries nil where the grid has no text; cells not owned).
using TCADTableCellRow = std::vector<TCADTableCell*>;
using TCADTableCellRows = std::vector<TCADTableCellRow>;
// The text grid: one row per table row, one text per column.
using TIdentifiedCADTextRow = std::vector<TIdentifiedCADText>;
using TIdentifiedCADTextRows = std::vector<TIdentifiedCADTextRow>;
using TTableLineList = std::vector<std::unique_ptr<geom::THVNCustomLine2d>>;

// The mapping dialog's field filter: may field be chosen for column col, given the mapping?
using TMXTTableFieldFilter =
    std::function<bool(const std::vector<int>& mapping, int field, int col)>;

// The column mapping dialog as the table identifier drives it: it is filled, bound, run
// modally and read back within one run.
class IMXTTableMappingDialog {
 public:
  virtual ~IMXTTableMappingDialog() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  // The captions of the row kinds (the type column's list).
  virtual std::vector<std::string>& TypeNames() = 0;
  // Binds the identifier and sizes the grid and the mapping (one entry per table column plus
  // a spare one, all -1).
  virtual void Bind(TMXTCADTableIdentifier* identifier) = 0;
  // The captions of the fields.
  virtual std::vector<std::string>& FieldNames() = 0;
  // Per table column the index of the chosen field in FieldNames, -1 for none.
  virtual std::vector<int>& Mapping() = 0;
  virtual void SetFieldFilter(TMXTTableFieldFilter filter) = 0;
  // Shows the region box with these entries, the entry equal to selected chosen.
  virtual void ShowRegions(const std::vector<std::string>& regions,
                           const std::string& selected) = 0;
  virtual void HideRegions() = 0;
  // True when the region box is shown.
  virtual bool RegionsShown() const = 0;
  // The region box's text.
  virtual std::string RegionText() const = 0;
  // Runs the dialog modally; true when it closed with OK.
  virtual bool ExecuteModal() = 0;
};

// Makes the mapping dialog for a project model and the system model.
using TMXTTableMappingDialogMaker = std::function<std::unique_ptr<IMXTTableMappingDialog>(
    std::shared_ptr<zeb::IZEBModel> projectModel, std::shared_ptr<zeb::IZEBModel> sysModel)>;

namespace MXTIdentifyCADTable {
// The GUI installs the real dialog at start-up; nil removes it.
void SetMappingDialogMaker(TMXTTableMappingDialogMaker maker);
const TMXTTableMappingDialogMaker& GetMappingDialogMaker();

// Splits text at the separator and evaluates both sides as plain arithmetic (numbers,
// operators, pure math functions, no names): "900+100*2100" with "*" gives 1000 and 2100.
// False when there is no separator or a side is not a number; first keeps a value already
// assigned.
bool ParseSizePair(const std::string& text, const std::string& separator, int& first, int& second);
// Every ";", "、", ".", "/" and "|" separates like ","; the parts, trimmed, without empty
// ones, in order.
void SplitNames(const std::string& text, std::vector<std::string>& names);
// The text's length with a CJK (non-ASCII) character counted as two, as the column tolerance
// of tables without lines wants it.
int WideTextLength(const std::string& text);
}  // namespace MXTIdentifyCADTable

class TMXTCADTableIdentifier : public TMXTCadIdentifier {
 public:
  using TMXTCadIdentifier::AutoIdentify;
  using TMXTCadIdentifier::PointIdentify;

  // modelState: gives the current region; nil takes the element container's.
  TMXTCADTableIdentifier(view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project,
                         TMXTCADEdoContainer* drawing = nullptr,
                         std::shared_ptr<IMXTProjectModelState> modelState = nullptr);
  ~TMXTCADTableIdentifier() override;

  // Reads the table from the objects the box selected and runs the whole identification; the
  // corners, text and param are not read. Always true: a table without texts shows its own
  // message.
  bool RangeIdentify(const geom::THVNVector2d& minCorner, const geom::THVNVector2d& maxCorner,
                     const std::string& text, std::int32_t param) override;

  // ---- the virtual steps of a table run ----
  virtual void BeginCreate() {}
  virtual void EndCreate() {}
  virtual bool FieldsConflict(int /*field*/, int /*otherField*/) { return false; }
  virtual void GetMappingCaption(std::string& caption) = 0;
  virtual void GetTablePrompt(std::string& text) = 0;
  virtual int GetCellRowCount() { return static_cast<int>(CellRows.size()); }
  virtual void CreateRowElements(int /*row*/) {}
  // Aligns the columns, builds the text grid, runs the dialog and, on OK, creates.
  virtual void Tabulate();
  // The field captions and the automatic mapping (one entry per table column plus a spare).
  virtual void FillFieldList(std::vector<std::string>& fields, std::vector<int>& mapping) = 0;
  virtual void FillTypeList(std::vector<std::string>& /*types*/) {}
  // False with one region; otherwise every region's Description, RegionText the current one.
  virtual bool FillRegionList(std::vector<std::string>& regions);
  virtual void AppendColumnCopy(int col);
  virtual void AppendRowCopy(int row);
  virtual void CreateAllElements();
  virtual void DeleteCellColumn(int col);
  virtual void DeleteTextColumn(int col);
  virtual void DeleteTextRow(int row);
  virtual void DeleteCellRow(int row);
  // Texts in the first text row; 0 without rows.
  virtual int GetColumnCount();
  virtual void InsertEmptyColumn(int col);
  // A row of GetColumnCount empty texts at row (count texts when the grid has no columns).
  virtual void InsertEmptyRow(int row, int count);
  virtual void RemapFields(const std::vector<int>& mapping, std::vector<int>& changed);
  virtual bool HasTypeColumn() { return false; }
  virtual bool HasFloorColumn() { return true; }
  virtual bool HasRegionChoice() { return false; }

  // ---- what the dialog and the schedules call ----
  int GetRowCount() const { return static_cast<int>(TextRows.size()); }
  TIdentifiedCADTextRow& GetTextRow(int row) { return TextRows.at(row); }
  // Nil outside the grid.
  TIdentifiedCADText* GetText(int row, int col);
  // Empty outside the grid.
  void GetCellText(int row, int col, std::string& text);
  std::string GetCellText(int row, int col);
  // Stores text, trimmed; nothing outside the grid.
  void SetCellText(int row, int col, const std::string& text);
  void CopyColumn(int col);
  void CopyRow(int row, bool withTypes);
  void MergeColumnIntoPrevious(int col);
  void MergeRowIntoPrevious(int row, bool withTypes);
  std::vector<std::string>& GetRowFloors() { return RowFloors; }
  std::vector<int>& GetRowTypes() { return RowTypes; }
  int FindColumnOfField(int field) const;
  // -1 with one region; else the ElementID of the region described as RegionText, -1 when none.
  int GetRegionElementID();
  void SetResultMessage(const std::string& text);
  const std::string& GetResultMessage() const { return ResultMessage; }
  TCADTableCellRow& GetCellRow(int row) { return CellRows.at(row); }
  TCADTableCell* GetCell(int row, int index);
  bool IsFieldSelectable(const std::vector<int>& mapping, int field, int col);
  const std::shared_ptr<IMXTSearchAndReplaceOprt>& GetReplaceOprt() const;
  TMXTCADTableReplaceOprt* GetTableReplaceOprt() const;
  const std::vector<int>& GetColumnFields() const { return ColumnFields; }
  const std::vector<int>& GetFieldColumns() const { return FieldColumns; }
  const std::string& GetRegionText() const { return RegionText; }
  void SetRegionText(const std::string& text) { RegionText = text; }
  const TTableLineList& GetHorzLines() const { return HorzLines; }
  const TTableLineList& GetVertLines() const { return VertLines; }
  TIdentifiedCADTextRows& GetTextRows() { return TextRows; }
  const std::shared_ptr<IMXTProjectModelState>& GetTableModelState() const {
    return TableModelState;
  }
  // The system dictionary model the dialog reads; nil without one.
  std::shared_ptr<zeb::IZEBModel> GetSysModel() const;

  // ---- the steps of range identification ----
  // Collects the selected texts and the straight lines at 0 and 90 degrees.
  void CollectObjects(std::vector<TMXTCADTextEDO*>& texts);
  // Removes lines lying on another line at the same position (the longer stays).
  static void RemoveContainedLines(TTableLineList& lines, bool vertical);
  // The sorting position of a line: mean X for a vertical one, mean Y for a horizontal one.
  static double LinePosition(const geom::THVNCustomLine2d& line, bool vertical);
  void SortLines();
  // A cell for a text, with its keys from the table lines (or its centre without lines).
  std::unique_ptr<TCADTableCell> MakeCell(const std::string& text, double height,
                                          const geom::THVNVector2d& center) const;
  void AddCellToRow(TCADTableCell* cell);
  void SortCells();
  void JoinCellTexts();
  void AlignColumns();
  void BuildTextGrid();
  void InitRowFloors();
  bool RunMappingDialog();
  // The row tolerance of tables without lines: the integer display option Font3DSize.
  int GetRowTolerance() const;
  // Replaces the row tolerance read from the options (tests).
  void SetRowTolerance(int tolerance) {
    FRowTolerance = tolerance;
    FRowToleranceSet = true;
  }

 protected:
  TTableLineList HorzLines;
  TCADTableCellRows CellRows;
  TTableLineList VertLines;
  std::string ResultMessage;
  std::shared_ptr<IMXTSearchAndReplaceOprt> ReplaceOprt;
  std::shared_ptr<IMXTProjectModelState> TableModelState;
  std::vector<int> ColumnFields;
  std::vector<int> FieldColumns;
  std::vector<int> RowTypes;
  std::vector<std::string> RowFloors;
  TIdentifiedCADTextRows TextRows;
  std::string RegionText;

 private:
  // The cells of the last run; kept until the next run so that CellRows never dangles.
  std::vector<std::unique_ptr<TCADTableCell>> FCells;
  TMXTCADTableReplaceOprt* FTableReplaceOprt = nullptr;
  int FRowTolerance = 0;
  bool FRowToleranceSet = false;
};

}  // namespace mxt
