/*
 * Shows the records of two takeoff projects in two stacked grids and lets the user edit their
 * remarks. LoadAll reads each side's records from its takeoff model and lays the remarks from the
 * comparison model over them; the grids then fetch each cell from those records through TCells. A
 * remark travels back through EditRemark or the closing cell editor into SaveRemark, which writes
 * it to the result store. The end of an undo step reloads everything, so the form stays subscribed
 * to that event from construction to destruction.
 */
#include "ui/results/gui/look_nm_input_form.h"

#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "compare/results/result_store.h"
#include "compare/vpq_project_intf.h"
#include "framework/base_project.h"
#include "framework/event_list.h"
#include "framework/gui/qt_text.h"
#include "projects/takeoff_project.h"
#include "ui/grids/cell_source.h"
#include "ui/grids/gui/memo_dialog.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/sync_scroll.h"

namespace vpq {

namespace {

// LoadAll loops over this array's own size. It has thirteen entries against fourteen headers, so
// the last column, 备注, keeps the width the grid gives it.
constexpr int kColWidths[] = {30, 60, 60, 40, 60, 110, 40, 250, 40, 150, 80, 80, 70};
// Indexed by column. QueryCellValue checks the column against setup::nmColCount alone, so this
// array needs at least that many entries.
const char* const kHeaders[] = {"",       "楼层", "构件类型", "数量", "构件名称",
                                "编码",   "类别", "项目名称", "单位", "工程量表达式",
                                "工程量", "总量", "专业",     "备注"};

}  // namespace

// One side's grid: the headers, the row numbers, the records; only remarks are edited.
class TVPQLookNMInputForm::TCells : public grids::IGridCellSource {
 public:
  TCells(TVPQLookNMInputForm& form, bool sideA) : FForm(form), FSideA(sideA) {}
  // Grid row 0 is the header and row n shows record n - 1, so row 3 reads records[2]. Column 0
  // shows the row number in place of the record's field 0.
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    const auto& records = FForm.Records(FSideA);
    if (col < 0 || col >= setup::nmColCount) return {};
    if (row == 0) return kHeaders[col];
    if (row < 1 || row > static_cast<int>(records.size())) return {};
    return col == 0 ? std::to_string(row) : records[row - 1][col];
  }
  grids::TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override {
    return IsRemark(col, row) ? grids::TEditStyle::esEllipsis : grids::TEditStyle::esNone;
  }
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override { return !IsRemark(col, row); }
  void EditButtonClick(std::int32_t col, std::int32_t row) override {
    if (IsRemark(col, row)) FForm.EditRemark(FSideA, row);
  }
  // Passes the text of a closing editor to SaveRemark, which stores it when the editor was
  // modified or the memo dialog changed it; leaving a cell untouched writes nothing.
  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) override {
    if (IsRemark(col, row)) FForm.SaveRemark(FSideA, editText, row);
    return true;
  }

 private:
  // The row bounds keep out the header and any row past the records. EditRemark relies on this
  // check, because it indexes Records[row - 1] without one of its own.
  bool IsRemark(std::int32_t col, std::int32_t row) const {
    return col == setup::nmRemark && row >= 1 &&
           row <= static_cast<int>(FForm.Records(FSideA).size());
  }
  TVPQLookNMInputForm& FForm;
  bool FSideA;
};

TVPQLookNMInputForm::TVPQLookNMInputForm(QWidget* owner,
                                         std::shared_ptr<orva::IORVABaseProject> project)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), FProject(std::move(project)) {
  setObjectName("TVPQLookNMInputForm");
  setWindowTitle(orva::ToQ("查看表格输入"));
  // Closing the window hides it without destroying it, so the records, the grids and the undo
  // subscription last until the owner deletes the form.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (bool sideA : {true, false}) {
    TSide& side = FSides[sideA ? 0 : 1];
    side.Box = new QGroupBox(orva::ToQ(sideA ? "审核工程" : "送审工程"), this);
    side.Box->setObjectName(sideA ? "pnlProjA" : "pnlProjB");
    auto* inBox = new QVBoxLayout(side.Box);
    inBox->setContentsMargins(2, 2, 2, 2);
    side.Grid = new grids::TMirokViewGrid(side.Box);
    side.Grid->setObjectName(sideA ? "gvgProjA" : "gvgProjB");
    side.Cells = std::make_unique<TCells>(*this, sideA);
    side.Grid->SetSource(side.Cells.get());
    inBox->addWidget(side.Grid);
    layout->addWidget(side.Box, 1);
    if (sideA) {
      FSpin = new QWidget(this);
      FSpin->setFixedHeight(25);
      auto* spin = new QHBoxLayout(FSpin);
      spin->setContentsMargins(0, 0, 0, 0);
      auto* up = new QToolButton(FSpin);
      up->setArrowType(Qt::UpArrow);
      up->setObjectName("SpinUp");
      auto* down = new QToolButton(FSpin);
      down->setArrowType(Qt::DownArrow);
      down->setObjectName("SpinDown");
      spin->addStretch();
      spin->addWidget(up);
      spin->addWidget(down);
      spin->addStretch();
      QObject::connect(up, &QToolButton::clicked, this, [this] { SpinUp(); });
      QObject::connect(down, &QToolButton::clicked, this, [this] { SpinDown(); });
      layout->addWidget(FSpin);
    }
  }
  FMenu = new QMenu(this);
  auto* restore = FMenu->addAction(orva::ToQ("恢复默认界面"));
  restore->setObjectName("acDefaultLayout");
  FMenu->addSeparator();
  auto* setSync = FMenu->addAction(orva::ToQ("设置页面同步"));
  setSync->setObjectName("acSetSync");
  auto* cancelSync = FMenu->addAction(orva::ToQ("取消页面同步"));
  cancelSync->setObjectName("acCancelSync");
  QObject::connect(restore, &QAction::triggered, this, [this] { DefaultLayout(); });
  QObject::connect(setSync, &QAction::triggered, this, [this] { SetSync(true); });
  QObject::connect(cancelSync, &QAction::triggered, this, [this] { SetSync(false); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(this, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { FMenu->popup(mapToGlobal(at)); });
  for (auto& side : FSides) {
    side.Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the grid's own coordinates, so it is mapped through that grid and
    // not through the form.
    QObject::connect(
        side.Grid, &QWidget::customContextMenuRequested, this,
        [this, grid = side.Grid](const QPoint& at) { FMenu->popup(grid->mapToGlobal(at)); });
  }
  resize(1100, 600);
  LoadAll();
  DefaultLayout();
  SetSync(true);
  if (FProject) {
    auto events = FProject->GetUndoEndEvents();
    // The handler is bound to this object. The Contains test avoids a second registration, and the
    // destructor removes the handler so that a later undo does not call a destroyed form.
    const auto handler = orva::ORVAMethod(this, &TVPQLookNMInputForm::UndoEnded);
    if (events && !events->Contains(handler)) events->Add(handler);
  }
}

TVPQLookNMInputForm::~TVPQLookNMInputForm() {
  if (FProject) {
    auto events = FProject->GetUndoEndEvents();
    const auto handler = orva::ORVAMethod(this, &TVPQLookNMInputForm::UndoEnded);
    if (events && events->Contains(handler)) events->Remove(handler);
  }
  FSync.reset();
  // The members, including each side's Cells, are destroyed before the QWidget base deletes the
  // child grids. Detaching the sources here keeps a grid from holding a pointer to freed cells in
  // between.
  for (auto& side : FSides) side.Grid->SetSource(nullptr);
}

QAction* TVPQLookNMInputForm::Action(const char* name) const {
  for (QAction* action : FMenu->actions())
    if (action->objectName() == name) return action;
  return nullptr;
}

void TVPQLookNMInputForm::LoadAll() {
  auto* comparison = dynamic_cast<IVPQProject*>(FProject.get());
  for (bool sideA : {true, false}) {
    TSide& side = FSides[sideA ? 0 : 1];
    side.Records.clear();
    auto* takeoff =
        comparison ? (sideA ? comparison->GetProjectA() : comparison->GetProjectB()) : nullptr;
    auto model = takeoff ? takeoff->GetModel() : nullptr;
    // A side without a project or model keeps its cleared record list, and its grid then shows the
    // header row alone.
    if (!model) continue;
    if (!setup::ReadNMInputMode(*model, side.Mode)) base::ShowPrompt(setup::kMsgNoWorkLibrary);
    // Remarks are kept in the comparison project's model, not in the takeoff model, so they are
    // filled in after the records have been read.
    side.Records = setup::ReadNMInputRecords(*model, side.Mode, sideA);
    if (FProject && FProject->GetModel())
      setup::ReadNMInputRemarks(*FProject->GetModel(), side.Records);
  }
  for (auto& side : FSides) {
    side.Grid->SetRowCount(static_cast<int>(side.Records.size()) + 1);
    side.Grid->SetColCount(setup::nmColCount);
    side.Grid->SetFixedRows(1);
    for (int c = 0; c < static_cast<int>(std::size(kColWidths)); ++c)
      side.Grid->SetColWidth(c, kColWidths[c]);
    side.Grid->Repaint();
  }
}

void TVPQLookNMInputForm::DefaultLayout() {
  FSides[0].Box->show();
  FSides[1].Box->show();
  FShowUpper = FShowLower = true;
}

// Hides the upper grid, or brings both grids back when it is already hidden. FShowUpper holds the
// state between clicks.
void TVPQLookNMInputForm::SpinUp() {
  if (FShowUpper) {
    FSides[0].Box->hide();
    FShowUpper = false;
  } else {
    DefaultLayout();
  }
}

void TVPQLookNMInputForm::SpinDown() {
  if (FShowLower) {
    FSides[1].Box->hide();
    FShowLower = false;
  } else {
    DefaultLayout();
  }
}

void TVPQLookNMInputForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
}

// Switching on twice keeps the existing link between the grids; switching off destroys it.
void TVPQLookNMInputForm::SetSync(bool on) {
  if (!on) {
    FSync.reset();
  } else if (!FSync) {
    FSync = std::make_unique<TORVAPQSyncScroll>(this, FSides[1].Grid, FSides[0].Grid);
  }
}

void TVPQLookNMInputForm::EditRemark(bool sideA, int row) {
  grids::TMirokViewGrid& grid = *FSides[sideA ? 0 : 1].Grid;
  // An open editor may hold typing that has not been stored yet, so its text takes precedence over
  // the record's.
  std::string text = grid.EditorMode() ? grid.EditorText()
                                       : FSides[sideA ? 0 : 1].Records[row - 1][setup::nmRemark];
  const std::string before = text;
  const bool confirmed =
      FEditMemo ? FEditMemo(text) : grids::TMemoDialog::EditMemo("备注", text, false);
  if (!confirmed) return;
  FChangedByDialog = !base::SameText(text, before);
  if (grid.EditorMode()) {
    // With an editor open the new text goes back into it and is stored when the editor closes;
    // FChangedByDialog carries the change until then. Without an editor the remark is saved at
    // once.
    grid.SetEditorText(text);
  } else if (FChangedByDialog) {
    SaveRemark(sideA, text, row);
  }
}

void TVPQLookNMInputForm::SaveRemark(bool sideA, const std::string& text, int row) {
  TSide& side = FSides[sideA ? 0 : 1];
  const bool modified = side.Grid->EditorMode() && side.Grid->EditorModified();
  if ((modified || FChangedByDialog) && row >= 1 && row <= static_cast<int>(side.Records.size()) &&
      FProject) {
    auto store = TVPQResultStore::ForProject(*FProject);
    setup::SaveNMInputRemark(store, side.Records[row - 1], text);
  }
  // Cleared after each save, so one dialog change does not make the next untouched cell count as
  // modified.
  FChangedByDialog = false;
}

void TVPQLookNMInputForm::UndoEnded(void*) {
  // The flags are copied first because DefaultLayout sets both to true. With the upper grid
  // hidden, upper is false; after the reset SpinUp finds FShowUpper true and hides the grid again
  // instead of toggling it back.
  const bool upper = FShowUpper, lower = FShowLower;
  LoadAll();
  DefaultLayout();
  if (!upper) {
    SpinUp();
  } else if (!lower) {
    SpinDown();
  }
}

}  // namespace vpq
