/*
 * Compares two sides' setting tables and shows them side by side with the differences coloured. An
 * entry point builds one panel per side and loads each with its own table first and the other's
 * second; the two one-way verdicts are then joined into one. Loading binds the grid and keeps the
 * rows that were read, and the grid's attribute callback later looks them up by row number to
 * choose colours. The form is built even when just the verdicts are wanted; showing it is the
 * last, optional step.
 */
#include "ui/setup/gui/table_setting_viewers.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "engine/table.h"
#include "engine/view.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/grids/multi_view_linker.h"

namespace setup {

namespace {

const grids::TColor kLightYellow = grids::Rgb(255, 255, 128);
const grids::TColor kRed = grids::Rgb(255, 0, 0);
// A static inside a function is made on first use, so the hook can be set or read without regard
// to the order in which other globals are initialised.
TViewerHook& Hook() {
  static TViewerHook hook;
  return hook;
}

// A hook's result is returned unchanged. Otherwise the dialog's code is translated, and since the
// close button is wired to reject, closing with it yields kMrCancel.
int Show(TVPQTableSettingForm& form) {
  if (Hook()) return Hook()(form);
  return form.exec() == QDialog::Accepted ? base::kMrOk : base::kMrCancel;
}

// The own row shown in a body row, or nil.
template <class TRow>
const TRow* OwnRow(const std::vector<TRow>& rows, int row) {
  // Body rows count from 1 and the vector from 0: with three rows, row 1 gives rows[0], row 3
  // gives rows[2], and rows 0 and 4 give nil. An empty vector gives nil for any row, which the
  // colour tests rely on when no rows were read.
  if (row < 1 || row > static_cast<int>(rows.size())) return nullptr;
  return &rows[static_cast<std::size_t>(row - 1)];
}

}  // namespace

void SetViewerHook(TViewerHook hook) {
  Hook() = std::move(hook);
}

TVPQTableSettingPanel::TVPQTableSettingPanel(QWidget* parent)
    : QWidget(parent),
      FGrid(new grids::TZEBGrid(this)),
      FSetting(std::make_unique<grids::TZEBGridSetting>()),
      FLinker(std::make_unique<grids::TZEBMultiViewLinker>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FGrid);
  // The callback asks the derived panel through the virtual Yellow and Red, so each kind of table
  // supplies its own rule. The two tests are independent, so a cell can get both colours, and a
  // colour that does not apply leaves info as it came.
  FGrid->GridCore().Events().OnQueryCellAttribute =
      [this](int col, int row, grids::TCellAttributes asked, grids::TCellAttrInfo& info) {
        if ((asked & grids::ca::kBackColor) && Yellow(col, row)) info.BackColor = kLightYellow;
        if ((asked & grids::ca::kFontColor) && Red(col, row)) info.FontColor = kRed;
      };
}

TVPQTableSettingPanel::~TVPQTableSettingPanel() {
  // The grid was bound to a raw pointer to the linker. Members are destroyed before the QWidget
  // base deletes the child grid, so the grid has to be cleared here, while the linker and the
  // setting still exist.
  Reset();
}

void TVPQTableSettingPanel::Reset() {
  FLinker->DetachObservers();
  FGrid->Clear();
}

bool TVPQTableSettingPanel::CellYellow(int col, int row) const {
  grids::TCellAttrInfo info;
  // Asks the grid itself instead of calling Yellow directly, so the answer includes whatever the
  // grid's own settings contribute to the cell.
  FGrid->GridCore().QueryCellAttribute(col, row, grids::ca::kAll, info);
  return info.BackColor == kLightYellow;
}

bool TVPQTableSettingPanel::CellRed(int col, int row) const {
  grids::TCellAttrInfo info;
  FGrid->GridCore().QueryCellAttribute(col, row, grids::ca::kAll, info);
  return info.FontColor == kRed;
}

void TVPQTableSettingPanel::BindTable(const TTablePtr& table, const std::string& settingsFile) {
  // The load comes before the switches below, because the file's own editing flag would otherwise
  // win over them.
  grids::TZEBGridSettingXMLReader::LoadFromFile(settingsFile, *FSetting);
  // A side's settings are shown as submitted: the layout files allow editing, the viewer not.
  FSetting->SetEditing(false);
  FSetting->SetColMoving(false);
  if (table) {
    // The linker receives a raw pointer to the setting. FSetting is declared before FLinker and so
    // is destroyed after it; keep that order.
    FLinker->Bind({table->View("")}, FSetting.get());
    FGrid->Bind(FLinker.get());
  } else {
    FGrid->Clear();
  }
}

TVPQWallThicknessModulusFram::TVPQWallThicknessModulusFram(QWidget* parent)
    : TVPQTableSettingPanel(parent) {
  setObjectName("TVPQWallThicknessModulusFram");
  Grid()->setObjectName("gsgWallThickness");
}

void TVPQWallThicknessModulusFram::Load(const TTablePtr& own, const TTablePtr& other,
                                        const std::string& settingsFile, bool& same) {
  // The verdict and the rows are reset before anything can throw, so a repeated load never mixes
  // in the previous table's rows and a failure reports a difference.
  same = false;
  FOwnRows.clear();
  FOtherRows.clear();
  FBothPresent = false;
  try {
    BindTable(own, settingsFile);
    // With one table missing, the own table is still shown, but no rows are read: nothing turns
    // yellow and the verdict stays false.
    FBothPresent = own && other;
    if (FBothPresent) {
      FOwnRows = VPQTableSettingCompare::ReadWallRows(*own);
      FOtherRows = VPQTableSettingCompare::ReadWallRows(*other);
      same = VPQTableSettingCompare::MatchWallRows(FOwnRows, FOtherRows);
    }
  } catch (const std::exception&) {
    // A table the panel cannot show leaves it empty; the verdict stays "not the same".
    Reset();
  }
}

bool TVPQWallThicknessModulusFram::Yellow(int col, int row) const {
  const TWallThicknessRow* own = OwnRow(FOwnRows, row);
  // Column 0 is left out; an unmatched row is yellow from column 1 on. Matched is read at query
  // time, so FOwnRows must stay in step with the bound table.
  return FBothPresent && col >= 1 && own && !own->Matched;
}

TVPQFormBoardPriorityFrame::TVPQFormBoardPriorityFrame(QWidget* parent)
    : TVPQTableSettingPanel(parent) {
  setObjectName("TVPQFormBoardPriorityFrame");
  Grid()->setObjectName("gsgFormPriority");
}

void TVPQFormBoardPriorityFrame::Load(const TTablePtr& own, const TTablePtr& other,
                                      const TTablePtr& reference, const std::string& settingsFile,
                                      bool& sameAsOther, bool& sameAsReference) {
  // The two verdicts start differently on purpose of their meaning: a missing reference counts as
  // agreement, a missing other table as a difference.
  sameAsReference = true;
  sameAsOther = false;
  FOwnRows.clear();
  FOtherRows.clear();
  FReferenceRows.clear();
  FBothPresent = FReferencePresent = false;
  try {
    BindTable(own, settingsFile);
    FBothPresent = own && other;
    if (FBothPresent) {
      FOwnRows = VPQTableSettingCompare::ReadPriorityRows(*own);
      FOtherRows = VPQTableSettingCompare::ReadPriorityRows(*other);
      sameAsOther = VPQTableSettingCompare::ComparePriorities(FOwnRows, FOtherRows);
    }
    FReferencePresent = reference != nullptr;
    if (FReferencePresent) {
      // Without the other side's table no own rows are read, so only an empty reference
      // counts as the same.
      FReferenceRows = VPQTableSettingCompare::ReadPriorityRows(*reference);
      sameAsReference = VPQTableSettingCompare::CompareWithReference(FOwnRows, FReferenceRows);
    }
  } catch (const std::exception&) {
    Reset();
  }
}

bool TVPQFormBoardPriorityFrame::Yellow(int col, int row) const {
  const TFormboardPriorityRow* own = OwnRow(FOwnRows, row);
  // Columns 0 and 1 keep their normal background; a differing row is marked from column 2 on.
  return FBothPresent && col >= 2 && own && !own->SameAsOther;
}

bool TVPQFormBoardPriorityFrame::Red(int col, int row) const {
  const TFormboardPriorityRow* own = OwnRow(FOwnRows, row);
  // Both tables are required here as well, since the own rows are read just when both are present.
  return FBothPresent && FReferencePresent && col >= 2 && own && !own->SameAsReference;
}

TVPQTableSettingForm::TVPQTableSettingForm(const char* caption, TVPQTableSettingPanel* panelA,
                                           TVPQTableSettingPanel* panelB, bool sizeable)
    : FPanelA(panelA), FPanelB(panelB), FSizeable(sizeable) {
  setWindowTitle(orva::ToQ(caption));
  if (sizeable) setWindowFlag(Qt::Tool);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* sides = new QHBoxLayout();
  layout->addLayout(sides, 1);
  for (bool sideA : {true, false}) {
    auto* panel = new QWidget(this);
    panel->setObjectName(sideA ? "pnlProjA" : "pnlProjB");
    auto* inPanel = new QVBoxLayout(panel);
    inPanel->setContentsMargins(2, 2, 2, 2);
    auto* box = new QGroupBox(orva::ToQ(sideA ? "审核工程" : "送审工程"), panel);
    box->setObjectName(sideA ? "gbProjA" : "gbProjB");
    auto* inBox = new QVBoxLayout(box);
    inBox->setContentsMargins(2, 2, 2, 2);
    TVPQTableSettingPanel* own = sideA ? FPanelA : FPanelB;
    // The panels arrive without a parent. From here on they belong to the group box and so to the
    // form, which deletes them.
    own->setParent(box);
    inBox->addWidget(own);
    inPanel->addWidget(box);
    sides->addWidget(panel, 1);
    if (sideA) FLeft = panel;
  }
  auto* bottom = new QWidget(this);
  bottom->setObjectName("pnlBottom");
  bottom->setFixedHeight(40);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->addStretch();
  FClose = new QPushButton(orva::ToQ("关闭"), bottom);
  FClose->setObjectName("btnClose");
  buttons->addWidget(FClose);
  layout->addWidget(bottom);
  QObject::connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
  resize(760, 420);
}

void TVPQTableSettingForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The fixed width overrides the equal stretch factors: at a width of 760 the left side gets 380
  // and the right side takes what remains. A form that is not sizeable relies on the stretch
  // factors alone.
  if (FSizeable && FLeft) FLeft->setFixedWidth(width() / 2);
}

namespace VPQWallThicknessModulusFrm {

namespace {
int Run(const TTablePtr& tableA, const TTablePtr& tableB, const std::string& settingsFile,
        bool& same, bool show) {
  // Both panels are created without a parent and handed to the form, so they are gone when the
  // form leaves this scope; no pointer to them may be kept after the call.
  auto* panelA = new TVPQWallThicknessModulusFram();
  auto* panelB = new TVPQWallThicknessModulusFram();
  TVPQTableSettingForm form("墙厚模数", panelA, panelB, true);
  bool sameA = false, sameB = false;
  // The second call swaps the tables. If A has rows x and y and B has x, y and z, A finds all of
  // its rows but B misses z, so the joint verdict is false.
  panelA->Load(tableA, tableB, settingsFile, sameA);
  panelB->Load(tableB, tableA, settingsFile, sameB);
  // Each panel only looks for its own rows: the tables agree when both find all of theirs.
  same = sameA && sameB;
  return show ? Show(form) : base::kMrCancel;
}
}  // namespace

// Even without showing anything this creates widgets, so it needs a running QApplication and the
// GUI thread.
void Execute(const TTablePtr& tableA, const TTablePtr& tableB, const std::string& settingsFile,
             bool& same) {
  Run(tableA, tableB, settingsFile, same, false);
}

// The verdict is written before the form is shown, so it holds whatever the returned dialog result
// is.
int ExecuteModal(const TTablePtr& tableA, const TTablePtr& tableB, const std::string& settingsFile,
                 bool& same) {
  return Run(tableA, tableB, settingsFile, same, true);
}

}  // namespace VPQWallThicknessModulusFrm

namespace VPQFormBoardPriorityFrm {

namespace {
int Run(const TTablePtr& tableA, const TTablePtr& tableB, const TTablePtr& referenceA,
        const TTablePtr& referenceB, const std::string& settingsFile, bool& sameAB, bool& sameRefA,
        bool& sameRefB, bool show) {
  auto* panelA = new TVPQFormBoardPriorityFrame();
  auto* panelB = new TVPQFormBoardPriorityFrame();
  TVPQTableSettingForm form("构件平齐时模板归属级别顺序", panelA, panelB, false);
  bool sameA = false, sameB = false;
  // Each side is checked against its own reference, and those verdicts go straight to the caller;
  // just the comparison between the sides needs joining.
  panelA->Load(tableA, tableB, referenceA, settingsFile, sameA, sameRefA);
  panelB->Load(tableB, tableA, referenceB, settingsFile, sameB, sameRefB);
  // A shorter side finds all its rows in the longer one: both panels must agree.
  sameAB = sameA && sameB;
  return show ? Show(form) : base::kMrCancel;
}
}  // namespace

// Shares Run with ExecuteModal, so both give the same verdicts; the dialog result has no meaning
// here and is dropped.
void Execute(const TTablePtr& tableA, const TTablePtr& tableB, const TTablePtr& referenceA,
             const TTablePtr& referenceB, const std::string& settingsFile, bool& sameAB,
             bool& sameRefA, bool& sameRefB) {
  Run(tableA, tableB, referenceA, referenceB, settingsFile, sameAB, sameRefA, sameRefB, false);
}

// All three verdicts are set before the dialog opens, and the result tells just how it was closed.
int ExecuteModal(const TTablePtr& tableA, const TTablePtr& tableB, const TTablePtr& referenceA,
                 const TTablePtr& referenceB, const std::string& settingsFile, bool& sameAB,
                 bool& sameRefA, bool& sameRefB) {
  return Run(tableA, tableB, referenceA, referenceB, settingsFile, sameAB, sameRefA, sameRefB,
             true);
}

}  // namespace VPQFormBoardPriorityFrm

}  // namespace setup
