#pragma once

// The grid that shows engine records without keeping data: for every cell a handler names
// the field setting, rules, record and field behind it, and the grid answers the grid
// control's questions from them (text, attributes, editor, read-only), stores typed texts
// back into fields (the commit), clears and fills ranges and answers the names that cell
// expressions ask for. It is the owner (IGridCellSource) of a grid control; the widget
// builds on the same core, and tests drive it through TFakeGridControl.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/grids/cell_source.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_rules.h"

namespace zeb {
class IZEBView;
class IZEBRecord;
class IZEBField;
class IZEBTable;
class IZEBModel;
class IZEBCommand;
}  // namespace zeb

namespace grids {

class TZEBCustomFieldSetting;
class TZEBExpandRowFieldSetting;
class TZEBCaptionCell;
class TZEBGridSetting;
class TZEBCustomGridCore;

// The prompt an input error is shown with; the message of the refusal is its argument.
extern const char* const kMsgInputError;

// Maps a grid cell to what is behind it. Every answer is nil, false or -1 by default.
// Sets a flag for a scope and clears it on leaving, also when a recalculation fails.
struct TFlagScope {
  bool& Flag;
  explicit TFlagScope(bool& flag) : Flag(flag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
};

// The inner grid's switches a grid setting's options ask for; both grid families apply them.
// With sorting a title click sorts instead of selecting its column.
TGridOptions GridOptionsOf(const TZEBGridSetting& setting);

class TZEBCustomGridHandler {
 public:
  virtual ~TZEBCustomGridHandler() = default;

  virtual std::string GetErrorText() { return "!非法值"; }
  virtual TZEBCaptionCell* GetTitleCell(int /*col*/, int /*row*/) { return nullptr; }
  virtual TZEBCustomFieldSetting* GetFieldSetting(int col, int row) = 0;
  virtual const TZEBCellFormat* GetCellFormat(int col, int row) = 0;
  virtual TZEBCustomGridRules* GetRules(int col, int row) = 0;
  // The format the families share: a title cell's, a header or total row's field setting's,
  // else the cell's field setting's, where a lookup or "&" cell left at the default alignment
  // is left-aligned (it reads as text); nil without any of them.
  const TZEBCellFormat* SettingCellFormat(int col, int row);
  virtual TZEBExpandRowFieldSetting* GetHeaderFieldSetting(int /*col*/, int /*row*/) {
    return nullptr;
  }
  virtual TZEBExpandRowFieldSetting* GetTotalFieldSetting(int /*col*/, int /*row*/) {
    return nullptr;
  }
  virtual std::shared_ptr<zeb::IZEBTable> GetTable(int col, int row);
  virtual std::shared_ptr<zeb::IZEBRecord> GetRecord(int col, int row) = 0;
  virtual bool IsLabelRow(int /*col*/, int /*row*/) { return false; }
  virtual bool IsLeafRow(int col, int row);
  virtual bool IsRootRow(int col, int row);
  virtual int GetRowLevel(int col, int row);
  virtual bool IsHeaderRow(int /*col*/, int /*row*/) { return false; }
  virtual bool IsTotalRow(int /*col*/, int /*row*/) { return false; }
  virtual bool IsTitleRow(int /*col*/, int /*row*/) { return false; }
  virtual std::vector<std::string> GetTitleCaptions(int /*col*/, int /*row*/) { return {}; }
  virtual int GetNextSiblingRow(int /*col*/, int /*row*/) { return -1; }
  virtual int GetPrevSiblingRow(int /*col*/, int /*row*/) { return -1; }
  virtual std::shared_ptr<zeb::IZEBRecord> GetColRefRecord(int /*col*/, int /*row*/) {
    return nullptr;
  }
  virtual std::shared_ptr<zeb::IZEBRecord> GetTitleRefRecord(int /*col*/, int /*row*/) {
    return nullptr;
  }
  // The number a row shows ("@OrderNo"); -1 lets the grid count.
  virtual int GetRowSeqNo(int /*row*/) { return -1; }
};

// Events of the custom grid; each may be left empty.
struct TZEBCustomGridEvents {
  std::function<void(int col, int row, std::string& value)> OnQueryCellValue;
  std::function<void(int col, int row, TCellAttributes asked, TCellAttrInfo& info)>
      OnQueryCellAttribute;
  std::function<void(int col, int row, bool& canShow)> OnQueryEditorMode;
  std::function<void(int col, int row, bool& readOnly)> OnQueryReadOnly;
  std::function<void(int col, int row, TEditStyle& style)> OnQueryEditStyle;
  std::function<void(int col, int row, std::string& value)> OnGetEditText;
  std::function<void(int col, int row, std::string& editText, bool& canHide, bool& handled)>
      OnQueryEditHide;
  std::function<void(int col, int row, const std::string& editText, bool& handled)>
      OnBeforeSetCellText;
  std::function<void(int col, int row, int errorCode, std::string& message, bool& handled)>
      OnInputError;
  std::function<void(const std::shared_ptr<zeb::IZEBModel>&,
                     const std::shared_ptr<zeb::IZEBCommand>&)>
      OnLogCommand;
  std::function<void(int col, int row, const std::string& oldValue, const std::string& newValue,
                     const std::shared_ptr<zeb::IZEBRecord>& record,
                     const std::vector<std::string>& titles, TZEBCustomFieldSetting* fieldSetting,
                     const std::shared_ptr<zeb::IZEBCommand>& command)>
      OnLogCommandEx;
  std::function<void(int col, int row, const std::string& item)> OnDropDownListSelected;
  std::function<void(const TGridCoord& oldCell, TMoveReason reason, const TGridCoord& newCell)>
      OnMoveCurrent;
  std::function<void(int col, int row)> OnEditButtonClick;
  std::function<void(int col, int row, std::vector<std::string>& items,
                     std::vector<std::string>& pickValues, std::int32_t& dropDownRows)>
      OnGetDropDownList;
  std::function<void(const TGridCoord& oldCell, const TGridCoord& newCell, TMoveReason reason,
                     bool& canMove)>
      OnBeforeMoveCurrent;
  std::function<void(TMouseButton button, TShiftState shift, int x, int y, int col, int row)>
      OnMouseDown;
  std::function<void(TMouseButton button, TShiftState shift, int x, int y, int col, int row)>
      OnMouseUp;
  std::function<void()> OnDblClick;
  std::function<void(std::uint16_t& key, TShiftState shift)> OnKeyDown;
  std::function<void(int row, int& level)> OnQueryRowLevel;
  std::function<void(int row, bool& expanded)> OnQueryRowExpanded;
  std::function<void(int row, bool expanded)> OnUpdateRowExpanded;
  // Before a commit; beginUpdate set brackets the store with the grid's update.
  std::function<void(const std::shared_ptr<zeb::IZEBField>& field, bool& beginUpdate)>
      OnBeforeCellEdit;
  std::function<void()> OnExit;
  std::function<void()> OnBeginBind;
  std::function<void()> OnEndBind;
};

class TZEBCustomGridCore : public IGridCellSource {
 public:
  explicit TZEBCustomGridCore(IGridControl* control = nullptr);
  ~TZEBCustomGridCore() override;
  TZEBCustomGridCore(const TZEBCustomGridCore&) = delete;
  TZEBCustomGridCore& operator=(const TZEBCustomGridCore&) = delete;

  IGridControl* Control() const { return FControl; }
  void SetControl(IGridControl* control) { FControl = control; }
  // The handler is made on first use (CreateHandler), so a descendant's factory is used.
  TZEBCustomGridHandler& Handler();
  TZEBCustomGridEvents& Events() { return FEvents; }

  virtual bool IsActive() const { return FActive; }
  void SetActive(bool value) { FActive = value; }

  // IGridCellSource.
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, TCellAttributes asked,
                          TCellAttrInfo& info) override;
  TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
  std::string GetEditText(std::int32_t col, std::int32_t row) override;
  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) override;
  void GetDropDownList(std::int32_t col, std::int32_t row, std::vector<std::string>& items,
                       std::int32_t& dropDownRows) override;
  void DropDownListSelected(std::int32_t col, std::int32_t row, const std::string& item) override;
  // An edit button opens the memo editor when an enabled edit-form rule asks for it, else
  // OnEditButtonClick fires.
  void EditButtonClick(std::int32_t col, std::int32_t row) override;
  void CurrentMoved(const TGridCoord& oldCell, const TGridCoord& newCell,
                    TMoveReason reason) override;
  bool QueryColWidthChanged(std::int32_t col, std::int32_t width) override;
  bool BeforeMoveCurrent(const TGridCoord& oldCell, const TGridCoord& newCell,
                         TMoveReason reason) override;
  bool MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
                 std::int32_t col, std::int32_t row) override;
  bool MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
               std::int32_t col, std::int32_t row) override;
  bool DblClick(std::int32_t col, std::int32_t row) override;
  // Whether a click on the cell reaches the mouse and double-click events: every cell while
  // active, title cells and header columns only with the grid's kFixedCellEvent.
  bool ReportsCellEvent(std::int32_t col, std::int32_t row) const;
  // The focus left the grid: a pending edit is committed, then OnExit fires.
  void GridExited();
  std::int32_t QueryRowLevel(std::int32_t row) override { return RowLevelEvent(row, 0); }
  bool LoadRowExpanded(std::int32_t row) override { return RowExpandedEvent(row, true); }
  void RowExpandedChanged(std::int32_t row, bool expanded) override;
  bool KeyDown(std::uint16_t& key, TShiftState shift) override;
  void FillRangeChanged(const TGridRect& source, const TGridRect& target) override;

  // Display value: the title or cell text, number-formatted and passed to OnQueryCellValue.
  std::string GetCellValue(int col, int row);
  virtual std::string GetCellText(int col, int row);
  std::string GetTitleCellText(int col, int row);
  virtual void GetCellAttribute(int col, int row, TCellAttributes asked, TCellAttrInfo& info);
  void ApplyCellFormat(const TZEBCellFormat& format, TCellAttributes asked, TCellAttrInfo& info);
  void ApplyRuleAttributes(int col, int row, TCellAttributes asked, TCellAttrInfo& info);
  // Whether an editor may open on the cell.
  bool CanShowEditor(int col, int row);

  // Stores a text into the cell's field; lookupRecord receives the record of a stored "#"
  // field. Raises what the field refuses.
  void SetCellText(int col, int row, const std::string& text,
                   std::shared_ptr<zeb::IZEBRecord>& lookupRecord);
  void StoreText(int col, int row, const std::string& text);
  void ClearCells();
  // The grid's answer to a name of a cell expression at (row, col).
  virtual void EvalCellExpr(int row, int col, zeb::IXIRIdentifierNode& node, zeb::IXIRData& value);
  TZEBGridValueCallback ValueCallback();

  // Spreads the client width over the fit columns (column indexes in fitCols) in proportion
  // to their desired widths; widths holds one desired width per column. col is a column the
  // user just sized (kept at its width, -1 for none); its entry of widths is written back.
  // When the desired widths already fill the client width, widths2 (when given) is tried.
  // Columns are set narrowing first after a spread and widening first otherwise, unless
  // widenFirst fixes the order for every pass.
  void FitColWidths(std::vector<int>& widths, std::vector<int>* widths2, int col,
                    const std::vector<int>& fitCols, int clientWidth, int lineWidth,
                    std::optional<bool> widenFirst = std::nullopt);
  // Gives the measurer of a font (the shared measuring canvas in the widget); without one no
  // text is measured.
  using TFontMeasurer = std::function<ITextMeasurer*(const TGridFont& font)>;
  void SetFontMeasurer(TFontMeasurer measurer) { FFontMeasurer = std::move(measurer); }
  // The height a text needs wrapped into width in the cell's font, margins included; the
  // width its widest line needs (the editor's text for the cell being edited), at least 10.
  int CalcCellTextHeight(int col, int row, int width, const std::string& text);
  int CalcCellTextWidth(int col, int row, const std::string& text);
  // Sizes the rows on screen, as the grid families fit them: the rows above firstBodyRow are
  // only listed; from the top row down every body row that is row (every one for -1) gets
  // fittedHeight(row), so does the row just above the top one (a scroll back lands on it)
  // and about one row past the bottom edge; the footer rows are listed last. Heights are set
  // inside one update of the control. visible receives the rows of non-zero height on
  // screen, ascending; nothing without a grid control core.
  void FitRowsOnScreen(std::vector<std::int32_t>& visible, int row, int firstBodyRow, int lineWidth,
                       int clientHeight, const std::function<int(int row)>& fittedHeight);
  // The widest of width, the texts of the title rows above titleRows and those of rows.
  int WidestCellText(int col, int width, int titleRows, const std::vector<std::int32_t>& rows);

  // The row's reject rules (its table setting's, at column -1) for a structural edit of the
  // row: true when one that fits the edit's values matches. The grids answer the data
  // platform's rule-matcher questions with them.
  bool MatchRejectDelete(int row, bool isTree);
  bool MatchRejectInsert(zeb::IZEBView* view, int row, bool isBefore, bool isTree, int level);
  bool MatchRejectInsertChild(zeb::IZEBView* view, int row, bool isBefore, bool isTree);
  bool MatchRejectMove(int row, bool isTree, bool isMoveUp, bool includeChild);
  bool MatchRejectLevel(int row, bool isTree, bool isLevelUp, bool isFixPos);

  // The user dragged column from to position to; the base keeps nothing per column.
  void ColMoved(std::int32_t /*from*/, std::int32_t /*to*/) override {}

  // Cuts a text over 255 GBK bytes to 255 (never inside a character) and adds "...".
  static std::string LimitText(const std::string& text);
  // The grid row number shown for a row (from 1 below the title rows).
  int GetGridRowNo(int row) const;
  int GetCurrentDataRowNo() const;
  virtual int GetRowSeqNo(int row) { return GetGridRowNo(row); }

  std::shared_ptr<zeb::IZEBField> GetCellField(int col, int row, bool forSave);
  std::shared_ptr<zeb::IZEBField> FieldByName(int col, int row, const std::string& name);

  // A commit is bracketed by these; the bound grid keeps its current record there.
  virtual void LockRefresh() {}
  virtual void UnlockRefresh() {}
  // The settings' option that fills with the edit field's value instead of the display text.
  virtual bool IsCellFillEditField() { return false; }
  // A stored lookup record, handed on after the commit (queued in the widget).
  virtual void PostLookupRecord(const std::shared_ptr<zeb::IZEBRecord>& /*record*/) {}
  // Work that must wait until the running notification or input event is over (a refit after
  // a column drag, a rebuild after a visibility change). The widget queues it behind the
  // running event; the headless core keeps it until RunQueuedCalls.
  virtual void QueueCall(std::function<void()> call) { FQueuedCalls.push_back(std::move(call)); }
  // Runs the kept calls, also those queued while they run; answers how many ran.
  int RunQueuedCalls();
  int QueuedCallCount() const { return static_cast<int>(FQueuedCalls.size()); }
  // The last input error's message and how often the editor's text was selected for it.
  // Ctrl held while the fill drag ended (the control reports it before the fill).
  void SetFillCtrl(bool held) { FCtrlHeld = held; }
  const std::string& LastInputError() const { return FLastInputError; }
  int EditorSelectCount() const { return FEditorSelectCount; }

 protected:
  virtual std::unique_ptr<TZEBCustomGridHandler> CreateHandler() = 0;
  // The row-level and expanded answers passed through their events.
  int RowLevelEvent(int row, int level);
  bool RowExpandedEvent(int row, bool expanded);
  void DoBeginBind() {
    if (FEvents.OnBeginBind) FEvents.OnBeginBind();
  }
  void DoEndBind() {
    if (FEvents.OnEndBind) FEvents.OnEndBind();
  }
  // The memo editor: true when the user confirmed, text then holds the edited text. The
  // headless grid has no editor and answers false.
  virtual bool EditMemo(const std::string& /*caption*/, std::string& /*text*/, bool /*readOnly*/) {
    return false;
  }
  // Shows an input error (a prompt box in the widget); the headless grid only keeps it.
  virtual void ShowPrompt(const std::string& message) { FLastInputError = message; }
  // The editor's text gets selected after an input error.
  virtual void SelectEditorText() { ++FEditorSelectCount; }
  // Parses a text into a field; grid families differ in the texts they accept.
  virtual void ConvertValue(zeb::IZEBField& field, const std::string& text);
  // Logs the command a cell write left pending in the model.
  virtual void NotifyCellChanged(const std::shared_ptr<zeb::IZEBModel>& model,
                                 const std::shared_ptr<zeb::IZEBRecord>& record, int col, int row,
                                 const std::string& oldValue, const std::string& newValue);
  // Reports an input error: the event, else the prompt; then the editor's text is selected.
  virtual void ShowInputError(int col, int row, int errorCode, const std::string& message);
  // The width of the grid's images, 0 without an image list.
  virtual int ImageWidth() const { return 0; }
  // The cell margins the grid control draws texts within.
  virtual int CellHMargin() const { return 2; }
  // The least room the control leaves left and right of every cell's text (its own larger
  // margins win); 0 where the control paints each cell's own margins only.
  virtual int LeastTextHMargin() const { return 0; }
  virtual int CellVMargin() const { return 2; }
  // The tree level whose indent a wrapped text in the tree column gives up.
  virtual int TreeWrapLevel(int col, int row) { return Handler().GetRowLevel(col, row); }
  // The tree column: the first column right of the fixed ones that cannot be edited.
  int TreeCol() const;
  // The measurer of the cell's font, nullptr without a font measurer.
  ITextMeasurer* MeasurerFor(int col, int row);
  // One target cell of a copy fill takes the text read from source cell (sourceCol,
  // sourceRow); errors of the cell are the caller's to ignore.
  virtual void CopyFillCell(int col, int row, int sourceCol, int sourceRow,
                            const std::string& text);
  // Whether a fill leaves the row alone (the database grid skips rows under a collapsed parent).
  virtual bool SkipFillRow(int /*row*/) { return false; }

 private:
  bool RejectMatch(TZEBGridRuleType type, int row,
                   const std::function<bool(TZEBGridRule&)>& filter);
  std::string NullRule(int col, int row, const std::string& text,
                       const TZEBCustomFieldSetting& setting);
  std::string LookupDisplayText(const zeb::IZEBField& field, const TZEBCustomFieldSetting& setting);
  std::string FieldValueText(const zeb::IZEBField& field);
  std::string ExpandRowText(int col, int row, TZEBExpandRowFieldSetting& setting, bool total,
                            const TZEBCustomFieldSetting* cellSetting);
  TZEBGridRule* MatchingRule(TZEBGridRuleType type, int col, int row,
                             std::shared_ptr<zeb::IZEBField> field = nullptr);
  void FillPickList(const zeb::IZEBField& field);
  void CopyFill(const TGridRect& source, const TGridRect& target);
  bool SeriesFill(const TGridRect& source, const TGridRect& target, const std::string& text);

  IGridControl* FControl;
  std::unique_ptr<TZEBCustomGridHandler> FHandler;
  TZEBCustomGridEvents FEvents;
  std::vector<std::string> FPickDisplays;
  std::vector<std::string> FPickValues;
  int FListUpdateCount = 0;
  bool FActive = false;
  std::string FLastInputError;
  std::vector<std::function<void()>> FQueuedCalls;
  int FEditorSelectCount = 0;
  bool FCtrlHeld = false;
  TFontMeasurer FFontMeasurer;
};

}  // namespace grids
