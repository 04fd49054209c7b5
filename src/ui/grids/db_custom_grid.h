#pragma once

// The database grid's core: the custom grid core with the database family's answers. Every
// cell question may be taken part in by several listeners through one event list per
// question; typed texts are parsed by this family's rules (its own date forms, digit group
// separators dropped only at group boundaries); each write is logged as one undoable command,
// through the component command logging or handed to OnLogCommandEx. The grid also copies its
// selection as tab-separated text, pastes such text as one undo step and fits its columns to
// the client width. It answers nothing until it is laid out and bound.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_components_vars.h"
#include "ui/grids/custom_grid.h"
#include "ui/grids/grid_event_lists.h"

namespace zeb {
class TZEBModelContext;
class TZEBDBDataSource;
}  // namespace zeb

namespace grids {

class IZEBClipboard;

extern const char* const kMsgBadDBDate;        // "'%s' 不是合法的日期时间"
extern const char* const kMsgPasteFailed;      // "粘贴失败，详细信息如下：%s"
extern const char* const kMsgPasteTooFewRows;  // the question before rows are added

// Whether a trimmed text is one of this family's date forms: y-m-d with one separator of
// "-", "/" or "." used twice (four- or two-digit year), or "yyyy年m月d日".
bool IsDBDateText(const std::string& text);
// A number text without its digit group separators: only a "," that stands at a group
// boundary of the integer part (counted from the right, three digits a group) is dropped.
std::string RemoveGroupSeparators(const std::string& text);

// A reference name without blanks around it and without one leading "#", "&" or "@".
std::string StripRefPrefix(const std::string& text);

// The handler of the database grid: the custom grid's handler with filter cells.
class TZEBDBCustomGridHandler : public TZEBCustomGridHandler {
 public:
  virtual std::shared_ptr<zeb::IZEBField> GetFilterField(int /*col*/) { return nullptr; }
  virtual bool IsFilterRow(int /*col*/, int /*row*/) { return false; }
  // The records of the rows GetNextSiblingRow and GetPrevSiblingRow name; none here.
  virtual std::shared_ptr<zeb::IZEBRecord> GetNextSiblingRecord(int /*col*/, int /*row*/) {
    return nullptr;
  }
  virtual std::shared_ptr<zeb::IZEBRecord> GetPrevSiblingRecord(int /*col*/, int /*row*/) {
    return nullptr;
  }
};

// An event list of the grid that more listeners can join behind the property's handler.
template <typename TList>
class TZEBDBGridEventList : public TList {
 public:
  template <typename THandler>
  void Add(const THandler& handler) {
    this->AppendHandler(handler);
  }
};

// The event a logged cell write is handed to when the grid does not log it itself.
using TZEBGridLogCommandEvent = std::function<void(
    void* sender, int col, int row, const std::string& oldValue, const std::string& newValue,
    const std::shared_ptr<zeb::IZEBRecord>& record, const std::vector<std::string>& cellTitle,
    TZEBCustomFieldSetting* fieldSetting, const std::shared_ptr<zeb::IZEBCommand>& command)>;

class TZEBDBCustomGridCore : public TZEBCustomGridCore, public zeb::IZEBComponentStateSetter {
 public:
  explicit TZEBDBCustomGridCore(IGridControl* control = nullptr);
  ~TZEBDBCustomGridCore() override;

  TZEBDBCustomGridHandler& DBHandler();

  // Laid out (a grid setting was applied) and bound (data are shown): the grid answers only
  // when both hold.
  bool IsLayoutReady() const { return FLayoutReady; }
  void SetLayoutReady(bool value) { FLayoutReady = value; }
  bool IsBound() const { return FBound; }
  void SetBound(bool value) { FBound = value; }
  bool IsActive() const override { return FLayoutReady && FBound; }

  bool GetAutoFetchCommand() const { return FAutoFetchCommand; }
  void SetAutoFetchCommand(bool value) { FAutoFetchCommand = value; }
  // The editor text a drop-down or tree selection is written with is logged once, after it.
  void BeginSelectionWrite() { ++FSelectionWriteDepth; }
  void EndSelectionWrite() { --FSelectionWriteDepth; }

  // State expressions: stored trimmed; a text equal to the current one (letter case ignored)
  // changes nothing, another one rebuilds its state handler over GetDataSource. While the
  // read-only expression holds no editor opens.
  const std::string& GetVisibleExpr() const { return FVisibleExpr; }
  const std::string& GetEnableExpr() const { return FEnableExpr; }
  const std::string& GetReadonlyExpr() const { return FReadonlyExpr; }
  void SetVisibleExpr(const std::string& text);
  void SetEnableExpr(const std::string& text);
  void SetReadonlyExpr(const std::string& text);
  // How many times a state handler was built (a rebuild counts again).
  int StateHandlerBuilds() const { return FStateHandlerBuilds; }
  // IZEBComponentStateSetter: "Enabled", "Visible", "Readonly" (letter case ignored).
  void SetState(const std::string& name, bool value) override;
  bool GetEnabled() const { return FEnabled; }
  bool GetVisible() const { return FVisible; }
  bool GetReadOnly() const { return FReadOnly; }

  // The 23 event lists, in the grid's order, and the two bind lists.
  TZEBDBGridEventList<TZEBGridQueryCellValueEventList>& QueryCellValueEvents() {
    return FQueryCellValue;
  }
  TZEBDBGridEventList<TZEBGridQueryCellAttributeEventList>& QueryCellAttributeEvents() {
    return FQueryCellAttribute;
  }
  TZEBDBGridEventList<TZEBGridQueryRowLevelEventList>& QueryRowLevelEvents() {
    return FQueryRowLevel;
  }
  TZEBDBGridEventList<TZEBGridQueryReadOnlyEventList>& QueryReadOnlyEvents() {
    return FQueryReadOnly;
  }
  TZEBDBGridEventList<TZEBGridQueryEditorModeEventList>& QueryEditorModeEvents() {
    return FQueryEditorMode;
  }
  TZEBDBGridEventList<TZEBGridQueryEditStyleEventList>& QueryEditStyleEvents() {
    return FQueryEditStyle;
  }
  TZEBDBGridEventList<TZEBGridQueryEditHideEventList>& QueryEditHideEvents() {
    return FQueryEditHide;
  }
  TZEBDBGridEventList<TZEBGridQueryFillChangedEventList>& QueryFillChangedEvents() {
    return FQueryFillChanged;
  }
  TZEBDBGridEventList<TZEBGridGetEditTextEventList>& GetEditTextEvents() { return FGetEditText; }
  TZEBDBGridEventList<TZEBGridGetDropDownListEventList>& GetDropDownListEvents() {
    return FGetDropDownList;
  }
  TZEBDBGridEventList<TZEBGridGetTreeViewListEventList>& GetTreeViewListEvents() {
    return FGetTreeViewList;
  }
  TZEBDBGridEventList<TZEBGridDropDownListSelectedEventList>& DropDownListSelectedEvents() {
    return FDropDownListSelected;
  }
  TZEBDBGridEventList<TZEBGridTreeViewListSelectedEventList>& TreeViewListSelectedEvents() {
    return FTreeViewListSelected;
  }
  TZEBDBGridEventList<TZEBGridEditButtonClickEventList>& EditButtonClickEvents() {
    return FEditButtonClick;
  }
  TZEBDBGridEventList<TZEBGridBeforeMoveCurrentEventList>& BeforeMoveCurrentEvents() {
    return FBeforeMoveCurrent;
  }
  TZEBDBGridEventList<TZEBGridMoveCurrentEventList>& MoveCurrentEvents() { return FMoveCurrent; }
  TZEBDBGridEventList<TZEBGridKeyEventList>& KeyDownEvents() { return FKeyDown; }
  TZEBDBGridEventList<TZEBGridKeyEventList>& KeyUpEvents() { return FKeyUp; }
  TZEBDBGridEventList<TZEBGridKeyPressEventList>& KeyPressEvents() { return FKeyPress; }
  TZEBDBGridEventList<TZEBGridMouseEventList>& MouseDownEvents() { return FMouseDown; }
  TZEBDBGridEventList<TZEBGridMouseEventList>& MouseUpEvents() { return FMouseUp; }
  TZEBDBGridEventList<TZEBGridNotifyEventList>& DblClickEvents() { return FDblClick; }
  TZEBDBGridEventList<TZEBGridNotifyEventList>& ExitEvents() { return FExit; }
  TZEBDBGridEventList<TZEBNotifyEventList>& BeginBindEvents() { return FBeginBind; }
  TZEBDBGridEventList<TZEBNotifyEventList>& EndBindEvents() { return FEndBind; }
  static constexpr int kEventListCount = 23;

  TZEBGridLogCommandEvent OnLogCommandEx;
  TZEBInputErrorEvent OnInputError;

  void DoBeginBind();
  void DoEndBind();

  // Cell questions with this family's answers.
  TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override;
  // The editor style by the grid's numbering (0 plain, 1 button, 2 list, 3 list only,
  // 4 read-only form, 5 date, ...), before it is shown on the grid control.
  int QueryDBEditStyle(int col, int row);
  bool QueryFillChanged(const TGridRect& source, const TGridRect& target) override;
  bool KeyDown(std::uint16_t& key, TShiftState shift) override;
  void KeyUp(std::uint16_t& key, TShiftState shift) override;
  void KeyPress(char16_t& key) override;
  void DropDownListSelected(std::int32_t col, std::int32_t row, const std::string& item) override;
  // Footer row r is the row after all body rows.
  std::string FooterQueryCellValue(int col, int r);
  void FooterQueryCellAttribute(int col, int r, TCellAttributes asked, TCellAttrInfo& info);
  // Whether the editor may open on footer row r; canShow is the grid control's own answer.
  bool FooterQueryEditorMode(int col, int r, bool canShow);
  int GetBodyRowCount() const;

  // Row numbers of this family count data rows from 0 below the title rows ("@RowNo",
  // "@CurrentRowNo", "@OrderNo" of cell expressions).
  int GridRowToDataRow(int row) const;
  int GetCurrentDataRow() const;
  virtual int GetDataRowOrderNo(int row) { return GridRowToDataRow(row); }
  int GetRowSeqNo(int row) override { return GetDataRowOrderNo(row); }
  void EvalCellExpr(int row, int col, zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) override;
  // The rows of every selection rectangle, top to bottom in selection order, each once;
  // filter rows never, title rows only when asked for.
  std::vector<int> GetSelectedDataRows(bool includeTitleRows);
  // The EditButtonClick list may take the click before the memo editor opens.
  void EditButtonClick(std::int32_t col, std::int32_t row) override;

  // A programmatic write: the commit of an edit whose errors are raised, not reported.
  void SetCellTextEx(int col, int row, const std::string& text);
  // Whether a fill or paste may write the cell.
  bool CanWriteCell(int col, int row);

  // Text clipboard. Copy needs one selection item; paste needs the layout, one selection
  // item, a text and a current cell in the editable area, and writes as one undo step.
  void SetClipboard(IZEBClipboard* clipboard) { FClipboard = clipboard; }
  bool CopyToClipboardText();
  bool PasteClipboardText();
  void PasteCellText(int col, int row, const std::string& text);
  // The tab-separated text of the single selection item, rows ended by CR LF.
  std::string SelectionText();

  // Fits the columns to the client width: the stretch columns share what the others leave.
  // While the vertical scroll bar shows, the growing columns are set first, else the
  // shrinking ones.
  void DistributeColWidths(std::vector<int>& widths, std::vector<int>* widths2,
                           const std::vector<int>& stretchCols, int resizedCol);

  // The model and command context of the current cell's data.
  virtual std::shared_ptr<zeb::IZEBModel> GetCurrentModel();
  virtual zeb::TZEBModelContext* GetCurrentModelContext() { return nullptr; }
  virtual zeb::TZEBDBDataSource* GetDataSource() { return nullptr; }
  void LogCellCommand(const std::shared_ptr<zeb::IZEBModel>& model,
                      const std::shared_ptr<zeb::IZEBRecord>& record, int col, int row,
                      const std::string& oldValue, const std::string& newValue);

 protected:
  std::unique_ptr<TZEBCustomGridHandler> CreateHandler() override = 0;
  void ConvertValue(zeb::IZEBField& field, const std::string& text) override;
  void NotifyCellChanged(const std::shared_ptr<zeb::IZEBModel>& model,
                         const std::shared_ptr<zeb::IZEBRecord>& record, int col, int row,
                         const std::string& oldValue, const std::string& newValue) override;
  void ShowInputError(int col, int row, int errorCode, const std::string& message) override;
  // Rows are added for a paste on Yes; the headless grid adds none and answers no.
  virtual bool ConfirmExtendRows(const std::string& /*question*/) { return false; }
  virtual void AppendRows(int /*count*/) {}
  // Ctrl+C and Ctrl+V through the copy or paste action the grid makes for the key (executed
  // when enabled); false when the grid makes none.
  virtual bool RunCopyAction() { return false; }
  virtual bool RunPasteAction() { return false; }
  // The client width and the scroll bar's; the headless grid has neither bar nor frame.
  virtual int ClientWidth() const { return 0; }
  virtual int VerticalScrollBarWidth() const { return 0; }
  virtual int GridLineWidth() const { return 1; }
  // A copy fill writes through the commit; a refused text gives way to the source field's
  // text value. Rows under a collapsed parent are not filled.
  void CopyFillCell(int col, int row, int sourceCol, int sourceRow,
                    const std::string& text) override;
  bool SkipFillRow(int row) override;

 private:
  void BridgeEvents();
  bool ListsOpen() const { return IsActive(); }
  zeb::TZEBComponentStateHandler* BuildStateHandler(const std::string& name, bool initial,
                                                    const std::string& expr);
  void SetStateExpr(std::string& target, const std::string& text,
                    std::shared_ptr<zeb::TZEBComponentStateHandler>& handler, const char* stateName,
                    bool initial);

  bool FLayoutReady = false;
  bool FBound = false;
  bool FAutoFetchCommand = true;
  int FSelectionWriteDepth = 0;
  std::string FVisibleExpr;
  std::string FEnableExpr;
  std::string FReadonlyExpr;
  std::shared_ptr<zeb::TZEBComponentStateHandler> FVisibleHandler;
  std::shared_ptr<zeb::TZEBComponentStateHandler> FEnableHandler;
  std::shared_ptr<zeb::TZEBComponentStateHandler> FReadonlyHandler;
  int FStateHandlerBuilds = 0;
  bool FEnabled = true;
  bool FVisible = true;
  bool FReadOnly = false;
  IZEBClipboard* FClipboard = nullptr;
  // Set while a programmatic write runs: its errors are raised, not shown.
  bool FRaiseInputErrors = false;

  TZEBDBGridEventList<TZEBGridQueryCellValueEventList> FQueryCellValue;
  TZEBDBGridEventList<TZEBGridQueryCellAttributeEventList> FQueryCellAttribute;
  TZEBDBGridEventList<TZEBGridQueryRowLevelEventList> FQueryRowLevel;
  TZEBDBGridEventList<TZEBGridQueryReadOnlyEventList> FQueryReadOnly;
  TZEBDBGridEventList<TZEBGridQueryEditorModeEventList> FQueryEditorMode;
  TZEBDBGridEventList<TZEBGridQueryEditStyleEventList> FQueryEditStyle;
  TZEBDBGridEventList<TZEBGridQueryEditHideEventList> FQueryEditHide;
  TZEBDBGridEventList<TZEBGridQueryFillChangedEventList> FQueryFillChanged;
  TZEBDBGridEventList<TZEBGridGetEditTextEventList> FGetEditText;
  TZEBDBGridEventList<TZEBGridGetDropDownListEventList> FGetDropDownList;
  TZEBDBGridEventList<TZEBGridGetTreeViewListEventList> FGetTreeViewList;
  TZEBDBGridEventList<TZEBGridDropDownListSelectedEventList> FDropDownListSelected;
  TZEBDBGridEventList<TZEBGridTreeViewListSelectedEventList> FTreeViewListSelected;
  TZEBDBGridEventList<TZEBGridEditButtonClickEventList> FEditButtonClick;
  TZEBDBGridEventList<TZEBGridBeforeMoveCurrentEventList> FBeforeMoveCurrent;
  TZEBDBGridEventList<TZEBGridMoveCurrentEventList> FMoveCurrent;
  TZEBDBGridEventList<TZEBGridKeyEventList> FKeyDown;
  TZEBDBGridEventList<TZEBGridKeyEventList> FKeyUp;
  TZEBDBGridEventList<TZEBGridKeyPressEventList> FKeyPress;
  TZEBDBGridEventList<TZEBGridMouseEventList> FMouseDown;
  TZEBDBGridEventList<TZEBGridMouseEventList> FMouseUp;
  TZEBDBGridEventList<TZEBGridNotifyEventList> FDblClick;
  TZEBDBGridEventList<TZEBGridNotifyEventList> FExit;
  TZEBDBGridEventList<TZEBNotifyEventList> FBeginBind;
  TZEBDBGridEventList<TZEBNotifyEventList> FEndBind;
};

}  // namespace grids
