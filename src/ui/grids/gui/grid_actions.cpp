/*
 * Provides the actions that copy from and paste into a database grid, with states worked out on
 * request. UpdateState asks the virtual checks, and each class asks its base first and then adds
 * its own conditions: expressions, grid and current row, then selection or clipboard. The copy
 * action reads its rule from a file or from XML text; the paste action writes configured field
 * values into records before they are inserted. Each owns an operator that does the record work,
 * and AttachOperator must give it the grid's current data source before it is used.
 */
#include "ui/grids/gui/grid_actions.h"

#include <QApplication>
#include <filesystem>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/xml.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/data_source_expr.h"
#include "platform/zeb_exception.h"
#include "ui/grids/db_grid_paste.h"
#include "ui/grids/gui/db_grid.h"
#include "ui/grids/gui/system_clipboard.h"

namespace grids {

// In all five messages the first placeholder is the action's name. The missing-file message shows
// the file name as it was set, not the path it was resolved to.
const char* const kMsgNoRuleFile = "[%s]属性设置错误，未指定文件名";
const char* const kMsgRuleFileMissing = "[%s]属性设置错误，文件[%s]不存在";
const char* const kMsgFieldValueName = "[%s.FieldValues]中字段名[%s]非法";
const char* const kMsgFieldValueEmpty = "[%s.FieldValues]中字段名[%s]对应的字段值为空";
const char* const kMsgFieldValueRef = "[%s.FieldValues]中字段名[%s]对应的字段值[%s]无法解析";

namespace {
constexpr const char* kTextFormat = "text/plain";
}

// ---- state expressions ------------------------------------------------------------------------

TZEBAction::TZEBAction(QObject* parent, std::string name)
    : QAction(parent), FName(std::move(name)) {}

TZEBAction::~TZEBAction() {
  // The handlers were given this action as their target and are shared, so they are told to let go
  // rather than just dropped.
  for (auto* handler : {&FEnableHandler, &FVisibleHandler}) {
    if (*handler) (*handler)->ReleaseHandler();
  }
}

void TZEBAction::SetExpr(std::string& target, const std::string& text) {
  const std::string trimmed = base::Trim(text);
  if (base::SameText(trimmed, target)) return;
  target = trimmed;
  // Rebuilds both handlers, although only one text changed.
  RebuildHandlers();
}

void TZEBAction::SetEnableExpr(const std::string& text) {
  SetExpr(FEnableExpr, text);
}
void TZEBAction::SetVisibleExpr(const std::string& text) {
  SetExpr(FVisibleExpr, text);
}

// Replaces each handler with one bound to the data source GetDataSource returns now, so it has to
// run again whenever that source changes. An empty expression leaves no handler, which the checks
// below read as true.
void TZEBAction::RebuildHandlers() {
  auto build = [this](std::shared_ptr<zeb::TZEBComponentStateHandler>& handler,
                      const std::string& expr, const char* state) {
    if (handler) {
      handler->ReleaseHandler();
      handler.reset();
    }
    if (expr.empty()) return;
    handler = zeb::TZEBComponentStateHandler::CreateHandler(nullptr, this, state, false, nullptr,
                                                            GetDataSource(), expr);
  };
  build(FEnableHandler, FEnableExpr, "Enabled");
  build(FVisibleHandler, FVisibleExpr, "Visible");
}

bool TZEBAction::IsEnabledByExpr() {
  return !FEnableHandler || FEnableHandler->LastValue();
}

bool TZEBAction::IsVisibleByExpr() {
  return !FVisibleHandler || FVisibleHandler->LastValue();
}

// Takes a snapshot: a later change of selection or clipboard shows only after another call.
void TZEBAction::UpdateState() {
  setVisible(IsVisibleByExpr());
  setEnabled(IsEnabledByExpr());
}

// Sets the state directly, without the checks of the derived classes; the next UpdateState decides
// anew. Other names are ignored.
void TZEBAction::SetState(const std::string& name, bool value) {
  if (base::SameText(name, "Enabled")) setEnabled(value);
  if (base::SameText(name, "Visible")) setVisible(value);
}

// ---- grid actions ---------------------------------------------------------------------------

TZEBGridAction::~TZEBGridAction() {
  // The grid keeps a plain pointer to this action, so it must be removed here. FGrid is already
  // null if the grid was destroyed first.
  if (FGrid) FGrid->UnregisterAction(this);
}

// Setting the same grid again does nothing. FGrid has to change before RebuildHandlers, which
// reaches it through GetDataSource.
void TZEBGridAction::SetGrid(TZEBDBGrid* grid) {
  if (grid == FGrid.data()) return;
  if (FGrid) FGrid->UnregisterAction(this);
  if (grid) grid->RegisterAction(this);
  FGrid = grid;
  // The expressions read the new grid's data source.
  RebuildHandlers();
}

void TZEBGridAction::ComponentNotify(int code, int value) {
  // SetGrid is virtual, so an operator action also takes the vanishing data source away from its
  // operator.
  if (code == zeb::kZEBComponentMessage && value == zeb::kNotifyDestroying) SetGrid(nullptr);
}

zeb::TZEBDBDataSource* TZEBGridAction::GetDataSource() {
  return FGrid ? FGrid->DataSource() : nullptr;
}

bool TZEBGridAction::OnExpandRow() const {
  if (!FGrid) return false;
  TZEBDBGridCore& core = FGrid->DBGrid();
  TZEBGridRowNode* node = core.RowNode(FGrid->InnerGrid().Row());
  // A row without a node does not count, so the total-row switches have no effect there.
  return node && !node->IsRecordRow();
}

// Needs an active grid, whereas visibility without a grid follows the expression alone.
bool TZEBGridAction::IsEnabledByExpr() {
  if (!TZEBAction::IsEnabledByExpr() || !FGrid || !FGrid->DBGrid().IsActive()) return false;
  return !OnExpandRow() || FEnabledAtTotalRow;
}

bool TZEBGridAction::IsVisibleByExpr() {
  if (!TZEBAction::IsVisibleByExpr()) return false;
  return !OnExpandRow() || FVisibleAtTotalRow;
}

int TZEBGridAction::DataRowCount() const {
  if (!FGrid || !FGrid->DBGrid().IsActive()) return 0;
  const TMirokViewGrid& grid = FGrid->InnerGrid();
  // Fixed rows are taken off, but fixed edit rows are counted back in: 12 rows with 3 fixed and 1
  // fixed edit row give 10.
  return grid.RowCount() + grid.FixedEditRows() - grid.FixedRows();
}

bool TZEBGridAction::IsWholeRowSelection() const {
  if (!FGrid) return false;
  TSelections& selections = FGrid->InnerGrid().Selections();
  // Two separate row selections do not qualify, even though both are whole rows.
  return selections.Count() == 1 && selections.Item(0).Kind == TSelectionKind::skRow;
}

std::vector<int> TZEBGridAction::SelectedRecordRows() const {
  std::vector<int> rows;
  if (!FGrid) return rows;
  TZEBDBGridCore& core = FGrid->DBGrid();
  for (int row : core.GetSelectedDataRows(false)) {
    // Turns grid rows into row indexes of the data source. The cast drops header and total rows,
    // and rows without a node, so the result can be empty although something is selected.
    auto* node = dynamic_cast<TZEBGridRecordRowNode*>(core.RowNode(row));
    if (node) rows.push_back(node->DataSourceRowIndex);
  }
  return rows;
}

// Can be repeated at will, and is called again before each use because the grid's data source may
// have been changed, opened or closed since SetGrid. An inactive source counts as none.
void TZEBGridOperatorAction::AttachOperator() {
  zeb::TZEBDBDataSource* source = GetDataSource();
  GetOperator().SetDataSource(source && source->Active() ? &source->DataSource() : nullptr);
  // What the operator changed becomes one command of the current model context.
  GetOperator().OnAfterOperation = [this](const std::shared_ptr<zeb::IZEBModel>&) {
    // Looked up when the operation ends rather than captured, so the command goes to the source
    // the grid has by then.
    zeb::TZEBDBDataSource* current = GetDataSource();
    zeb::ZEBDB::LogComponentCommand(this, current ? current->GetCurrentModelContext() : nullptr,
                                    FAutoFetchCommand);
  };
}

void TZEBGridOperatorAction::SetGrid(TZEBDBGrid* grid) {
  TZEBGridAction::SetGrid(grid);
  // Follows the base call, so that GetDataSource already answers for the new grid.
  AttachOperator();
}

bool TZEBGridOperatorAction::IsEnabledByExpr() {
  const bool enabled = TZEBGridAction::IsEnabledByExpr();
  // The derived checks go on to ask the operator whether it can copy or paste, and it needs the
  // current source for that.
  if (enabled) AttachOperator();
  return enabled;
}

// ---- copy ------------------------------------------------------------------------------------

TZEBGridCopyAction::TZEBGridCopyAction(QObject* parent, std::string name, IZEBClipboard* clipboard)
    : TZEBGridOperatorAction(parent, std::move(name)),
      FOwnClipboard(clipboard ? nullptr : std::make_unique<TZEBSystemClipboard>()),
      FOperator(clipboard ? clipboard : FOwnClipboard.get()) {
  // The hooks look up the action's events at each call, so a handler may be assigned at any later
  // time; with none assigned, the operator's values stay as they were.
  FOperator.OnCanCopy = [this](const std::vector<int>& rows, TZEBClipbrdRule& rule, bool& can) {
    if (OnCanCopy) OnCanCopy(*this, rows, rule, can);
  };
  FOperator.Executer().OnBeforeCopyToClipbrd =
      [this](TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBModel>& subModel) {
        if (OnBeforeCopyToClipbrd) OnBeforeCopyToClipbrd(*this, rule, subModel);
      };
  FOperator.Executer().OnQueryClipbrdFmtStr = [this](int rowNo, std::string& fmtStr) {
    if (OnQueryClipbrdFmtStr) OnQueryClipbrdFmtStr(*this, rowNo, fmtStr);
  };
  connect(this, &QAction::triggered, this, [this] { ExecuteTarget(); });
}

TZEBGridCopyAction::~TZEBGridCopyAction() = default;

void TZEBGridCopyAction::SetPersistentStyle(TPersistentStyle value) {
  if (value == FPersistentStyle) return;
  FPersistentStyle = value;
  // TryLoadRule keeps a rule it already has, so one read under the old setting must be dropped.
  FRule.reset();
}

void TZEBGridCopyAction::SetPersistentValue(const std::string& value) {
  if (base::SameText(value, FPersistentValue)) return;
  FPersistentValue = value;
  FRule.reset();
}

void TZEBGridCopyAction::LoadRule() {
  // The new rule is filled in a local and stored only at the end, so a failed load leaves no rule
  // at all, neither the old one nor a half-read one.
  FRule.reset();
  auto rule = std::make_unique<TZEBClipbrdRule>();
  if (FPersistentStyle == TPersistentStyle::psFromFile) {
    if (base::Trim(FPersistentValue).empty())
      throw zeb::EZEBException(base::Format(kMsgNoRuleFile, {Name()}), -1);
    // A relative name is read from the settings folder, as grid settings are.
    std::filesystem::path path = FPersistentValue;
    if (path.is_relative())
      path = std::filesystem::path(TZEBDBGridSetting::GetSettingsFolder()) / path;
    if (!std::filesystem::is_regular_file(path))
      throw zeb::EZEBException(base::Format(kMsgRuleFileMissing, {Name(), FPersistentValue}), -1);
    rule->LoadFromFile(path.string());
  } else if (!FPersistentValue.empty()) {
    // Every style but psFromFile takes the value as XML text. An empty value is no error here: the
    // rule stays as constructed.
    base::TXmlDocument document;
    document.LoadFromString(FPersistentValue);
    rule->LoadFromXML(document.DocumentElement());
  }
  FRule = std::move(rule);
}

void TZEBGridCopyAction::TryLoadRule() {
  // A loaded rule is reused without looking at the file again; after a failure the next check
  // tries once more.
  if (FRule) return;
  try {
    LoadRule();
  } catch (const std::exception&) {
    // Checking whether the action is enabled never reports a rule error.
    FRule.reset();
  }
}

// Both kinds of copy need at least one selected record row; only a whole-row selection also needs
// a readable rule that the operator accepts.
bool TZEBGridCopyAction::IsEnabledByExpr() {
  if (!TZEBGridOperatorAction::IsEnabledByExpr() || DataRowCount() <= 0) return false;
  const std::vector<int> rows = SelectedRecordRows();
  if (rows.empty()) return false;
  if (!IsWholeRowSelection()) return true;  // copied as text
  TryLoadRule();
  if (!FRule) return false;
  try {
    return FOperator.CanCopy(rows, *FRule);
  } catch (const std::exception&) {
    return false;
  }
}

void TZEBGridCopyAction::ExecuteTarget() {
  QApplication::processEvents();
  // Read after the pending events, since they may change the action's grid.
  TZEBDBGrid* grid = Grid();
  if (!grid || grid->InnerGrid().Selections().Count() != 1) return;
  // The action can be triggered without a preceding UpdateState, so the operator may not have its
  // source yet.
  AttachOperator();
  if (!IsWholeRowSelection()) {
    grid->DBGrid().CopyToClipboardText();
    return;
  }
  // Reads the rule afresh even if a check has cached one, so changes to the file count and errors
  // reach the caller.
  LoadRule();
  const std::vector<int> rows = SelectedRecordRows();
  // A row selection made up only of header or total rows copies nothing.
  if (!rows.empty()) FOperator.Copy(rows, *FRule);
}

// ---- paste -----------------------------------------------------------------------------------

TZEBFieldValueItem& TZEBFieldValueList::Add(std::string name, std::string value) {
  FItems.push_back({std::move(name), std::move(value)});
  // The reference holds only until the next Add or Clear, which can move or destroy the items.
  return FItems.back();
}

// index picks the attribute and item the entry: GetAttr(1, 0) is the first entry's value. Anything
// out of range gives an empty string, where GetItem throws.
std::string TZEBFieldValueList::GetAttr(int index, int item) const {
  if (item < 0 || item >= GetCount()) return {};
  const TZEBFieldValueItem& entry = FItems[static_cast<std::size_t>(item)];
  return index == 0 ? entry.FieldName : index == 1 ? entry.FieldVal : std::string();
}

TZEBGridPasteAction::TZEBGridPasteAction(QObject* parent, std::string name,
                                         IZEBClipboard* clipboard)
    : TZEBGridOperatorAction(parent, std::move(name)),
      FOwnClipboard(clipboard ? nullptr : std::make_unique<TZEBSystemClipboard>()),
      FClipboard(clipboard ? clipboard : FOwnClipboard.get()),
      FOperator(FClipboard) {
  // Runs for each record the operator announces before inserting it; an error in the field values
  // is thrown from here into the operator.
  FOperator.OnBeforeInsertRecord = [this](const std::shared_ptr<zeb::IZEBRecord>& record, int) {
    if (record) ApplyFieldValues(*record);
  };
  FOperator.OnCanPaste = [this](int row, bool& canPaste) {
    if (OnCanPaste) OnCanPaste(*this, row, canPaste);
  };
  TZEBClipbrdExecuter& executer = FOperator.Executer();
  executer.OnAfterBuildDataTransferRule = [this](TZEBClipbrdRule& rule,
                                                 const std::shared_ptr<zeb::IZEBModel>& subModel,
                                                 zeb::TZEBDataTransferRule& transferRule) {
    if (OnAfterBuildDataTransferRule)
      OnAfterBuildDataTransferRule(*this, rule, subModel, transferRule);
  };
  executer.OnBeforePasteFromClipbrd = [this](TZEBClipbrdRule& rule,
                                             const std::shared_ptr<zeb::IZEBModel>& subModel,
                                             bool& canPaste) {
    if (OnBeforePasteFromClipbrd) OnBeforePasteFromClipbrd(*this, rule, subModel, canPaste);
  };
  // insertIndex and canInsert are passed on by reference, so what the handler writes there reaches
  // the executer.
  executer.OnClipbrdBeforeInsert =
      [this](TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBRecord>& record,
             const zeb::TZEBDataTransferContext& context, int& insertIndex, bool& canInsert) {
        if (OnClipbrdBeforeInsert)
          OnClipbrdBeforeInsert(*this, rule, record, context, insertIndex, canInsert);
      };
  executer.OnClipbrdAfterInsert = [this](TZEBClipbrdRule& rule,
                                         const std::shared_ptr<zeb::IZEBRecord>& record,
                                         const zeb::TZEBDataTransferContext& context) {
    if (OnClipbrdAfterInsert) OnClipbrdAfterInsert(*this, rule, record, context);
  };
  executer.OnMatchRecord =
      [this](TZEBClipbrdRule& rule, const std::shared_ptr<zeb::IZEBRecord>& source,
             const std::shared_ptr<zeb::IZEBTable>& target,
             std::shared_ptr<zeb::IZEBRecord>& matched, bool& handled, bool& needOverride) {
        if (OnMatchRecord)
          OnMatchRecord(*this, rule, source, target, matched, handled, needOverride);
      };
  connect(this, &QAction::triggered, this, [this] { ExecuteTarget(); });
}

TZEBGridPasteAction::~TZEBGridPasteAction() = default;

bool TZEBGridPasteAction::ClipboardHasText() const {
  // Text of zero length counts as no text, which leaves the way open for a record paste.
  return FClipboard && FClipboard->DataSize(FClipboard->RegisterFormat(kTextFormat)) > 0;
}

bool TZEBGridPasteAction::IsEnabledByExpr() {
  if (!TZEBGridOperatorAction::IsEnabledByExpr()) return false;
  // Text is enough by itself: the operator and OnCanPaste are asked only about a record paste.
  if (ClipboardHasText()) return true;
  zeb::TZEBDBDataSource* source = GetDataSource();
  try {
    return source && FOperator.CanPaste(source->GetCurrentIndex());
  } catch (const std::exception&) {
    return false;
  }
}

void TZEBGridPasteAction::ExecuteTarget() {
  TZEBDBGrid* grid = Grid();
  if (!grid) return;
  // Prepares the record paste below.
  AttachOperator();
  // Text on the clipboard goes into cells; the rule paste never runs for it.
  if (grid->DBGrid().PasteClipboardText() || ClipboardHasText()) return;
  zeb::TZEBDBDataSource* source = GetDataSource();
  if (!source) return;
  // Records of the form's other data sources stand for their pasted copies.
  TZEBDBGridPasteHelper helper(source->Owner(), FOperator.Executer());
  // The helper must stay alive during this call, so it is a local that ends with the method.
  FOperator.Paste(source->GetCurrentIndex(), FBefore, FOrderFieldName);
}

void TZEBGridPasteAction::ApplyFieldValues(zeb::IZEBRecord& record) {
  // Items are applied in list order, and one that throws leaves the fields set before it changed.
  for (int i = 0; i < FFieldValues.GetCount(); ++i) {
    const TZEBFieldValueItem& item = FFieldValues.GetItem(i);
    if (!record.HasField(item.FieldName))
      throw zeb::EZEBException(base::Format(kMsgFieldValueName, {Name(), item.FieldName}), -1);
    const std::string value = base::Trim(item.FieldVal);
    if (value.empty())
      throw zeb::EZEBException(base::Format(kMsgFieldValueEmpty, {Name(), item.FieldName}), -1);
    // The first character decides: "1 + 2" is evaluated as an expression, while a value starting
    // with "@" is looked up through a data source. The empty check above makes reading it
    // possible.
    if (value[0] != '@') {
      auto evaluator = zeb::ZEBDataExprs::CreateEvaluator(
          std::shared_ptr<zeb::IZEBRecord>(&record, [](zeb::IZEBRecord*) {}), value);
      record.Field(item.FieldName)->SetValue(evaluator->Value()->GetAsVariant());
      continue;
    }
    zeb::TZEBComponent* owner = FOwnerComponent;
    // An owner set explicitly wins over the data source's.
    if (!owner && GetDataSource()) owner = GetDataSource()->Owner();
    zeb::TZEBDBVarCodeInfo info;
    if (!owner || !zeb::ZEBDB::ParseVarCode(owner, value, info) || !info.DataSource)
      throw zeb::EZEBException(base::Format(kMsgFieldValueRef, {Name(), item.FieldName, value}),
                               -1);
    std::shared_ptr<zeb::IZEBRecord> current = info.DataSource->GetCurrentRecord();
    std::shared_ptr<zeb::IZEBView> view = info.Provider ? info.Provider->GetView() : nullptr;
    // A reference that resolves but has no current record, no view, or a record of a different
    // table than the view's is skipped without an error, and the field keeps its value. The same
    // goes for a missing source field, whereas a missing target field throws above.
    if (!current || !view || current->Table() != view->Table()) continue;
    if (!current->HasField(info.FieldPath)) continue;
    record.Field(item.FieldName)->SetValue(current->GetValue(info.FieldPath));
  }
}

}  // namespace grids
