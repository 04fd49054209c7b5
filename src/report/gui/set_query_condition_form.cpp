/*
 * Lets the user order and tick the classification terms in a grid and tick the output quantities
 * in a tree. Both write each change to FSettings at once, and the buttons are then enabled again
 * from what FSettings allows. The constructor loads FSettings before it binds the grid or fills
 * the tree, as both show its content. Closing goes through done, which keeps the edits after OK
 * and has FSettings undo them otherwise. Without the grid layout file the dialog still opens, with
 * the tree but no grid.
 */
#include "report/gui/set_query_condition_form.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"
#include "framework/tree_utils.h"
#include "report/gui/classified_range_form.h"
#include "ui/grids/bound_grid.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/grids/multi_view_linker.h"

namespace lur {

namespace {

constexpr char kQueryConditionLayout[] = "Config/QueryQty/QueryQtyClassifedType.GSF";

// The field a grid column edits, "" for none.
std::string ConditionFormColField(grids::TZEBGridCore& core, int col) {
  grids::TZEBGridSetting* setting = core.Setting();
  // The column's setting index is used as the position in the first table's field settings; a
  // column without a setting, or beyond those fields, yields "".
  const int index = core.ColSettingIndex(col);
  if (!setting || index < 0 || setting->TableSettings().GetCount() == 0) return {};
  auto& fields = setting->TableSettings().GetItem(0)->FieldSettings();
  return index < fields.GetCount() ? fields.GetItem(index)->GetEditFieldName() : std::string();
}

// The match is exact, so any other spelling, such as "TRUE", counts as not ticked.
bool ConditionFormTrueText(const std::string& text) {
  return text == "True" || text == "T" || text == "1" || text == "true";
}

}  // namespace

// FEditScope copies the database pointer before FSettings moves it away. Members initialise in the
// order of their declaration, so FEditScope has to stay declared ahead of FSettings.
TSetQueryConditionAndQtyFrom::TSetQueryConditionAndQtyFrom(
    std::int32_t entType, std::int32_t showQtyType, bool billQtys,
    std::shared_ptr<zeb::IZEBDatabase> database, TQueryConditionUnitLookup unitLookup,
    QWidget* owner, const std::string& settingFile)
    : QDialog(owner),
      FEditScope(database),
      FSettings(entType, showQtyType, billQtys, std::move(database)),
      FUnitLookup(std::move(unitLookup)),
      gbClass(new QGroupBox("分类条件", this)),
      plClassgfiedsetting(new QWidget(gbClass)),
      btnSetRange(new QPushButton("尺寸设置(&S)", gbClass)),
      btnMoveUp(new QPushButton("上移(&U)", gbClass)),
      btnMoveDown(new QPushButton("下移(&D)", gbClass)),
      plQtySetting(nullptr),
      tvQtyType(nullptr),
      FTree(std::make_unique<orva::TORVATreeView>()),
      btnOK(new QPushButton("确定", this)),
      btnCancle(new QPushButton("取消", this)) {
  setObjectName("TSetQueryConditionAndQtyFrom");
  setWindowTitle("设置分类条件及工程量输出");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  gbClass->setObjectName("gbClass");
  plClassgfiedsetting->setObjectName("plClassgfiedsetting");
  btnSetRange->setObjectName("btnSetRange");
  btnMoveUp->setObjectName("btnMoveUp");
  btnMoveDown->setObjectName("btnMoveDown");
  btnOK->setObjectName("btnOK");
  btnCancle->setObjectName("btnCancle");

  auto* classButtons = new QHBoxLayout;
  classButtons->addWidget(btnSetRange);
  classButtons->addStretch();
  classButtons->addWidget(btnMoveUp);
  classButtons->addWidget(btnMoveDown);
  auto* classLayout = new QVBoxLayout(gbClass);
  auto* gridLayout = new QVBoxLayout(plClassgfiedsetting);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  classLayout->addWidget(plClassgfiedsetting, 1);
  classLayout->addLayout(classButtons);

  auto* gbQty = new QGroupBox("构件工程量", this);
  gbQty->setObjectName("gbQty");
  plQtySetting = new QWidget(gbQty);
  plQtySetting->setObjectName("plQtySetting");
  tvQtyType = new grids::TRichTreeView(plQtySetting);
  tvQtyType->setObjectName("tvQtyType");
  tvQtyType->SetAutoTriState(true);
  auto* treeLayout = new QVBoxLayout(plQtySetting);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->addWidget(tvQtyType);
  (new QVBoxLayout(gbQty))->addWidget(plQtySetting);

  auto* groups = new QHBoxLayout;
  groups->addWidget(gbClass, 5);
  groups->addWidget(gbQty, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancle);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups, 1);
  layout->addLayout(buttons);
  // The element-type list the layout once had on the left is not shown.
  resize(602 - 123, 275);
  setFixedSize(size());

  connect(btnMoveUp, &QPushButton::clicked, this, [this] { acMoveUpExecute(); });
  connect(btnMoveDown, &QPushButton::clicked, this, [this] { acMoveDownExecute(); });
  connect(btnSetRange, &QPushButton::clicked, this, [this] { acSetRangeExecute(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancle, &QPushButton::clicked, this, [this] { btnCancleClick(); });

  // A missing layout file is reported but does not stop the dialog: no grid is made, CurrentIndex
  // then answers -1, and the quantity tree works as usual.
  const bool haveLayout = base::FileExists(settingFile);
  if (!haveLayout) base::ShowPrompt(std::string("找不到文件") + kQueryConditionLayout);
  FSettings.Load(haveLayout);
  if (haveLayout && FSettings.GroupView()) {
    FSetting = std::make_unique<grids::TZEBGridSetting>();
    grids::TZEBGridSettingXMLReader::LoadFromFile(settingFile, *FSetting);
    FGrid = new grids::TZEBGrid(plClassgfiedsetting);
    FGrid->setObjectName("gsgClassified");
    gridLayout->addWidget(FGrid);
    auto& core = FGrid->GridCore();
    auto& events = core.Events();
    // Only the flag is edited here, as a check box; the terms move with the buttons.
    events.OnQueryCellAttribute = [&core](int col, int row, grids::TCellAttributes asked,
                                          grids::TCellAttrInfo& info) {
      // Rows before the first body row are left out, so the heading of the flag column gets no
      // check box.
      if ((asked & grids::ca::kCellKind) && row >= core.FirstBodyRow() &&
          ConditionFormColField(core, col) == "UsedFlag")
        info.CellKind = grids::kCellCheckBox;
    };
    events.OnQueryReadOnly = [&core](int col, int, bool& readOnly) {
      // Set for every column asked about, so a column without a field is read-only too.
      readOnly = ConditionFormColField(core, col) != "UsedFlag";
    };
    events.OnQueryEditHide = [this, &core](int col, int row, std::string& editText, bool&,
                                           bool& handled) {
      // Edits of other columns keep the grid's own handling. For the flag, handled is set even
      // when the row has no record, so the grid never applies the text itself.
      if (ConditionFormColField(core, col) != "UsedFlag") return;
      handled = true;
      // A grid row number is not a term index, because heading rows count as well; the way from
      // one to the other is through the row's record.
      if (auto record = core.GetRowRecord(row))
        FSettings.SetGroupUsed(FSettings.GroupView()->IndexOf(*record),
                               ConditionFormTrueText(editText));
      UpdateButtons();
    };
    // The move and range buttons depend on the term under the cursor, so every cursor move has to
    // refresh them.
    events.OnMoveCurrent = [this](const grids::TGridCoord&, grids::TMoveReason,
                                  const grids::TGridCoord&) { UpdateButtons(); };
    // The linker gets a bare pointer to FSetting, and the grid one to the linker, so both objects
    // are kept as members while the grid is in use.
    FLinker = std::make_unique<grids::TZEBMultiViewLinker>();
    FLinker->Bind({FSettings.GroupView()}, FSetting.get());
    FGrid->Bind(FLinker.get());
  }
  BuildTree();
  // Connected only after BuildTree, so filling the tree cannot write states back into FSettings.
  tvQtyType->OnCheckStateChanged = [this](orva::TORVATreeNode* node) { CheckStateChanged(node); };
  UpdateButtons();
}

// The tree and grid widgets are children, deleted by the QWidget base after the members FTree,
// FLinker and FSetting are gone. They are detached here so that they do not reach into destroyed
// objects while being deleted.
TSetQueryConditionAndQtyFrom::~TSetQueryConditionAndQtyFrom() {
  tvQtyType->OnCheckStateChanged = nullptr;
  tvQtyType->SetTree(nullptr);
  if (FLinker) FLinker->DetachObservers();
  if (FGrid) FGrid->Clear();
}

std::string TSetQueryConditionAndQtyFrom::DefaultSettingFile() {
  return base::IncludeTrailingPathDelimiter(base::GetExePath()) + kQueryConditionLayout;
}

// Children are added in quantity order, so a child's position is its quantity index; QtyNode and
// CheckStateChanged rely on that. With the flags used, unused, used the children get states 1, 0,
// 1, while the root's state comes from FSettings.
void TSetQueryConditionAndQtyFrom::BuildTree() {
  FRoot = FTree->AddRoot("全部工程量");
  for (int i = 0; i < FSettings.QtyCount(); ++i) {
    orva::TORVATreeNode* node = FRoot->AddChild(FSettings.QtyCaption(i));
    node->StateIndex = FSettings.QtyUsed(i) ? 1 : 0;
  }
  FRoot->StateIndex = FSettings.RootState();
  FRoot->Expand();
  tvQtyType->SetTree(FTree.get());
  tvQtyType->expandAll();
}

// Answers nil before the tree is built and for an index outside the root's children.
orva::TORVATreeNode* TSetQueryConditionAndQtyFrom::QtyNode(int index) const {
  return FRoot && index >= 0 && index < FRoot->Count() ? FRoot->Item(index) : nullptr;
}

// A root state of 1 sets every quantity and 0 clears them all. For a child, 1 means used and any
// other state unused.
void TSetQueryConditionAndQtyFrom::CheckStateChanged(orva::TORVATreeNode* node) {
  if (!node || !FRoot) return;
  const int state = node->StateIndex;
  if (node == FRoot) {
    // A grayed root is no answer of the user's; its children keep their flags.
    if (state != 2) FSettings.SetAllQtyUsed(state == 1);
  } else {
    // The position where the node is found is the quantity index; a node that is not a direct
    // child changes nothing.
    for (int i = 0; i < FRoot->Count(); ++i)
      if (FRoot->Item(i) == node) FSettings.SetQtyUsed(i, state == 1);
  }
  UpdateButtons();
}

// Also -1 when the cursor is on a row without a record. Callers pass the -1 on to FSettings rather
// than test for it here.
int TSetQueryConditionAndQtyFrom::CurrentIndex() const {
  if (!FGrid || !FSettings.GroupView()) return -1;
  auto& core = FGrid->GridCore();
  if (!core.Control()) return -1;
  auto record = core.GetRowRecord(core.Control()->Row());
  return record ? FSettings.GroupView()->IndexOf(*record) : -1;
}

void TSetQueryConditionAndQtyFrom::SetCurrentIndex(int index) {
  auto record = FSettings.GroupRow(index);
  if (!FGrid || !record) return;
  auto& core = FGrid->GridCore();
  // The row is looked up by record, since after a move and a rebuild the term sits in another grid
  // row.
  const int row = core.FindRecordRow(*record);
  int col = 0;
  // The cursor goes to the check box column, or to column 0 if no visible column edits the flag.
  for (int c = 0; c < core.VisibleColCount(); ++c)
    if (ConditionFormColField(core, c) == "UsedFlag") col = c;
  if (core.Control() && row >= 0)
    core.Control()->FocusCell(col, row, grids::TMoveReason::mrProgram);
  // Refreshed here too, since the cursor may not have moved and OnMoveCurrent would then not fire.
  UpdateButtons();
}

// The index is read before the move, as the rebuild may shift the cursor. The cursor then follows
// the term: one moved up from index 2 is selected again at index 1.
void TSetQueryConditionAndQtyFrom::acMoveUpExecute() {
  const int index = CurrentIndex();
  if (!FSettings.MoveUp(index)) return;
  if (FGrid) FGrid->GridCore().Rebuild(true);
  SetCurrentIndex(index - 1);
}

// Mirrors acMoveUpExecute: a term moved down from index 2 is selected again at index 3.
void TSetQueryConditionAndQtyFrom::acMoveDownExecute() {
  const int index = CurrentIndex();
  if (!FSettings.MoveDown(index)) return;
  if (FGrid) FGrid->GridCore().Rebuild(true);
  SetCurrentIndex(index + 1);
}

void TSetQueryConditionAndQtyFrom::acSetRangeExecute() {
  const int index = CurrentIndex();
  if (!FSettings.CanSetRange(index)) return;
  auto row = FSettings.GroupRow(index);
  // The try covers the table lookup, the construction and the run of the range dialog, so an
  // exception from any of them becomes an error message and this dialog stays open.
  try {
    TSetClassifiedDataRangeFrom dialog(FSettings.Database()->TableByName("QtyRangeSettings"),
                                       FSettings.RangeUnit(index, FUnitLookup),
                                       row->GetAsString("GroupTerm"), row->ID(), this);
    // A set handler replaces exec entirely. The result is ignored either way, as the grid is
    // rebuilt below whatever the answer was.
    if (OnRunRangeDialog)
      OnRunRangeDialog(dialog);
    else
      dialog.exec();
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
  if (FGrid) FGrid->GridCore().Rebuild(true);
}

// The first three depend on the current term and are asked with -1 when there is none; OK depends
// on the settings as a whole.
void TSetQueryConditionAndQtyFrom::UpdateButtons() {
  const int current = CurrentIndex();
  btnMoveUp->setEnabled(FSettings.CanMoveUp(current));
  btnMoveDown->setEnabled(FSettings.CanMoveDown(current));
  btnSetRange->setEnabled(FSettings.CanSetRange(current));
  btnOK->setEnabled(FSettings.OkEnabled());
}

void TSetQueryConditionAndQtyFrom::btnCancleClick() {
  FSettings.Cancel();
  // Set before reject, because reject calls done, which would otherwise undo the edits a second
  // time.
  FClosed = true;
  reject();
}

void TSetQueryConditionAndQtyFrom::done(int result) {
  // Closing the window any other way than OK undoes the edits as Cancel does.
  if (result != QDialog::Accepted && !FClosed) FSettings.Cancel();
  // After the first close a further call of done no longer undoes anything, so edits accepted with
  // OK survive a later reject.
  FClosed = true;
  // Runs for OK and Cancel alike, after any undo and before QDialog::done hides the window and
  // reports the result.
  FSettings.DropPendingCommand();
  QDialog::done(result);
}

}  // namespace lur
