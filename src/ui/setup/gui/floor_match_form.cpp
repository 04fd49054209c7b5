/*
 * Shows the floor relation of two compared projects and lets the user change it. The relation
 * lives in FMatch: the grid keeps no text of its own but asks for each cell's value and colours
 * through the cell-source callbacks. Moving or selecting in the grid sets the ticks of both trees
 * through SyncTrees, while ticks made by hand reach the relation only through AddSetting. Save has
 * the last word, since the dialog is accepted only when FMatch reports success.
 */
#include "ui/setup/gui/floor_match_form.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "compare/vpq_project.h"
#include "framework/gui/dialog_service.h"
#include "projects/takeoff_project.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/grids/gui/view_grid.h"

namespace setup {

namespace {
// Windows RGB values: red in the low byte.
constexpr grids::TColor kLightYellow = 0x0080FFFF;
// With red in the low byte this is pure red; read in the usual web order, the same number would be
// blue.
constexpr grids::TColor kRed = 0x000000FF;
}  // namespace

TVPQFloorMatchForm::TVPQFloorMatchForm(QWidget* parent, vpq::TVPQProject& project)
    : orva::TORVABaseForm(parent), FProject(project) {
  setWindowTitle(QString::fromUtf8("楼层匹配"));
  FMatch = std::make_unique<TVPQFloorMatch>(*project.GetModel(), *project.GetProjectA()->GetModel(),
                                            *project.GetProjectB()->GetModel());
  auto* root = new QVBoxLayout(this);

  auto* upper = new QGroupBox(QString::fromUtf8("匹配关系"), this);
  auto* upperLayout = new QHBoxLayout(upper);
  FGrid = new grids::TMirokViewGrid(upper);
  FGrid->setObjectName("gvgMatchResult");
  FGrid->SetSource(this);
  FGrid->SetColCount(3);
  FGrid->SetFixedRows(1);
  FGrid->SetFixedCols(1);
  FGrid->SetColWidth(0, 20);
  upperLayout->addWidget(FGrid, 1);
  auto* upperButtons = new QVBoxLayout;
  FBtnRecoverDefault = new QPushButton(QString::fromUtf8("恢复默认"), upper);
  FBtnOK = new QPushButton(QString::fromUtf8("确定"), upper);
  FBtnCancel = new QPushButton(QString::fromUtf8("取消"), upper);
  for (auto* b : {FBtnRecoverDefault, FBtnOK, FBtnCancel}) upperButtons->addWidget(b);
  upperButtons->addStretch();
  upperLayout->addLayout(upperButtons);
  root->addWidget(upper, 1);

  auto* lower = new QGroupBox(QString::fromUtf8("匹配设置"), this);
  auto* lowerLayout = new QHBoxLayout(lower);
  auto addTree = [&](const char* caption) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), lower);
    auto* layout = new QVBoxLayout(group);
    auto* tree = new grids::TRichTreeView(group);
    tree->setHeaderHidden(true);
    layout->addWidget(tree);
    lowerLayout->addWidget(group, 1);
    return tree;
  };
  FTreeA = addTree(kSideA);
  FTreeA->setObjectName("tvProjAFloor");
  FTreeB = addTree(kSideB);
  FTreeB->setObjectName("tvProjBFloor");
  auto* lowerButtons = new QVBoxLayout;
  FBtnAddSetting = new QPushButton(QString::fromUtf8("添加设置"), lower);
  FBtnCancelSetting = new QPushButton(QString::fromUtf8("取消设置"), lower);
  lowerButtons->addWidget(FBtnAddSetting);
  lowerButtons->addWidget(FBtnCancelSetting);
  lowerButtons->addStretch();
  lowerLayout->addLayout(lowerButtons);
  root->addWidget(lower, 1);

  // Both node lists are complete before the views attach to them, and the views then point into
  // FSideA and FSideB, which this form owns.
  FillTree(FSideA, true);
  FillTree(FSideB, false);
  FTreeA->SetTree(&FSideA.Tree);
  FTreeB->SetTree(&FSideB.Tree);
  ShowRows();
  // Installed before the dialog gets its size, so the grid's first layout already passes through
  // FitColumns.
  FGrid->installEventFilter(this);
  resize(720, 560);

  // The rows are refreshed before the trees, because SyncTrees works from the grid's selection and
  // current row.
  connect(FBtnRecoverDefault, &QPushButton::clicked, this, [this] {
    FMatch->RestoreDefault();
    ShowRows();
    SyncTrees();
  });
  connect(FBtnAddSetting, &QPushButton::clicked, this,
          [this] { orva::ORVAGuard::Run([this] { AddSetting(); }); });
  // Ticks not yet added are dropped by setting the trees back to the floors of the selected rows.
  connect(FBtnCancelSetting, &QPushButton::clicked, this, [this] { SyncTrees(); });
  connect(FBtnOK, &QPushButton::clicked, this,
          [this] { orva::ORVAGuard::Run([this] { Save(); }); });
  connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The child widgets are destroyed by the base class, after this class's members are gone. They
// must let go of the form and of the two node trees here, or they would hold dangling pointers
// until then.
TVPQFloorMatchForm::~TVPQFloorMatchForm() {
  FGrid->SetSource(nullptr);
  FTreeA->SetTree(nullptr);
  FTreeB->SetTree(nullptr);
}

void TVPQFloorMatchForm::FillTree(TSide& side, bool sideA) {
  for (const auto& [id, text] : FMatch->TreeFloors(sideA))
    side.Nodes.emplace_back(side.Tree.AddRoot(text), id);
}

// Reads the ticks from the nodes' StateIndex, where 1 is ticked, and returns the floor IDs in tree
// order.
std::vector<std::int32_t> TVPQFloorMatchForm::Ticked(const TSide& side) const {
  std::vector<std::int32_t> ids;
  for (const auto& [node, id] : side.Nodes)
    if (node->StateIndex == 1) ids.push_back(id);
  return ids;
}

void TVPQFloorMatchForm::SetTicked(bool sideA, std::int32_t floorID, bool ticked) {
  TSide& side = sideA ? FSideA : FSideB;
  for (const auto& [node, id] : side.Nodes)
    if (id == floorID) (sideA ? FTreeA : FTreeB)->SetCheckState(node, ticked ? 1 : 0);
}

// Only the row count is pushed to the grid; the texts are fetched on painting. The explicit
// repaint matters when the relation changed but the count did not.
void TVPQFloorMatchForm::ShowRows() {
  FGrid->BeginUpdate();
  FGrid->SetRowCount(FMatch->RowCount());
  FGrid->EndUpdate();
  FGrid->Repaint();
}

// Ticks exactly the floors that belong to the selected rows. The set merges overlapping
// selections: ranges 2 to 4 and 3 to 5 give rows 2, 3, 4 and 5.
void TVPQFloorMatchForm::SyncTrees() {
  std::set<std::int32_t> rows;
  auto& selections = FGrid->Selections();
  for (int i = 0; i < selections.Count(); ++i) {
    const auto& rect = selections.Item(i).Rect;
    for (std::int32_t r = rect.Top; r <= rect.Bottom; ++r) rows.insert(r);
  }
  // Without a selection the current row stands in, unless it is row 0, the heading.
  if (rows.empty() && FGrid->Row() > 0) rows.insert(FGrid->Row());
  std::set<std::int32_t> idsA, idsB;
  FMatch->SyncTrees({rows.begin(), rows.end()}, idsA, idsB);
  for (auto [side, tree, ids] : {std::tuple{&FSideA, FTreeA, &idsA}, {&FSideB, FTreeB, &idsB}})
    for (const auto& [node, id] : side->Nodes) tree->SetCheckState(node, ids->count(id) ? 1 : 0);
}

// A refused setting returns early and leaves the rows and the user's ticks as they are. Otherwise
// the row count is updated first, so that the row to focus exists in the grid.
void TVPQFloorMatchForm::AddSetting() {
  if (!FMatch->AddSetting(Ticked(FSideA), Ticked(FSideB))) return;
  ShowRows();
  FGrid->FocusCell(1, FMatch->FocusRowAfterSetting(), grids::TMoveReason::mrProgram);
}

// The repaint comes before the result is tested, so rows that FMatch marks as errors turn red
// while the dialog stays open. Only a successful save marks the project as modified.
void TVPQFloorMatchForm::Save() {
  const bool saved = FMatch->Save();
  FGrid->Repaint();
  if (!saved) return;
  FProject.MarkModified(true);
  accept();
}

std::string TVPQFloorMatchForm::QueryCellValue(std::int32_t col, std::int32_t row) {
  return FMatch->CellValue(col, row);
}

// The two colours are independent, so a cell can be yellow and carry red text. The row test keeps
// the heading from being tinted.
void TVPQFloorMatchForm::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                            grids::TCellAttributes, grids::TCellAttrInfo& info) {
  if (row > 0 && FMatch->CellIsEmptySide(col, row)) info.BackColor = kLightYellow;
  if (FMatch->RowIsError(row)) info.FontColor = kRed;
}

void TVPQFloorMatchForm::CurrentMoved(const grids::TGridCoord&, const grids::TGridCoord&,
                                      grids::TMoveReason) {
  SyncTrees();
}

void TVPQFloorMatchForm::SelectionChanged() {
  if (FGrid->Row() > 0) SyncTrees();
}

// The event is only observed and still goes on to the base class, so the grid handles its own
// resize as well.
bool TVPQFloorMatchForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FGrid && event->type() == QEvent::Resize) FitColumns();
  return orva::TORVABaseForm::eventFilter(watched, event);
}

// The name columns get equal widths after the fixed column and a margin of 15 pixels each. A grid
// 420 wide gives (420 - 20) / 2 - 15 = 185 per name column, 390 in total with the fixed 20.
void TVPQFloorMatchForm::FitColumns() {
  const int width = FGrid->contentsRect().width();
  FGrid->SetColWidth(0, 20);
  FGrid->SetColWidth(1, (width - 20) / 2 - 15);
  FGrid->SetColWidth(2, (width - 20) / 2 - 15);
}

}  // namespace setup
