/*
 * Builds the window around the table mapping logic, which works directly on the grid and holds the
 * field names and the mapping. Buttons and popup menu share the same actions; each action runs a
 * logic method and then refreshes the enabled states. The logic calls back into the form to choose
 * floors and to open the popup menu. A caller fills in names, mapping and regions through the
 * dialog interface, binds an identifier and runs the dialog, and OK closes it only when the logic
 * accepts the mapping.
 */
#include "cad/gui/cad_mapping_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPoint>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "base/dialogs.h"
#include "cad/gui/cad_table_floor_form.h"
#include "ui/grids/gui/view_grid.h"

namespace mxt::gui {

TMappingForm::TMappingForm(QWidget* parent, std::shared_ptr<zeb::IZEBModel> sysModel,
                           std::shared_ptr<zeb::IZEBModel> projectModel)
    : orva::TORVADialog2BaseForm(parent),
      FSysModel(std::move(sysModel)),
      FProjectModel(std::move(projectModel)) {
  setObjectName("MappingForm");
  setWindowTitle(QString::fromUtf8("请选择对应列"));
  // A table may be wide: the dialog can be resized and maximised.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // Replaces the constraint set on the base layout, so that the layout does not stand in the way
  // of resizing.
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);

  auto* client = new QVBoxLayout(ClientArea());
  client->setContentsMargins(0, 0, 0, 0);
  FGrid = new grids::TMirokViewGrid(ClientArea());
  FGrid->setObjectName("gvgMappingTable");
  FGrid->SetOptions(grids::go::kEditing | grids::go::kRangeSelect | grids::go::kMultiSelect |
                    grids::go::kVertLine | grids::go::kHorzLine | grids::go::kColSizing |
                    grids::go::kReturnKeyAsTab | grids::go::kHideEditOnExit | grids::go::kBorder |
                    grids::go::k3DLook | grids::go::kAllowSelectRow | grids::go::kAllowSelectCol |
                    grids::go::kBlendColor | grids::go::kAutoThemeAdapt);
  FLogic = std::make_unique<TMXTTableMappingLogic>(*FGrid);
  FLogic->ProjectModel = FProjectModel;
  // The logic learns only whether floors were chosen; the text itself comes back through
  // floorText.
  FLogic->OnChooseFloors = [this](bool multiRegion, std::string& floorText) {
    return ChooseFloors(FProjectModel, FSysModel, multiRegion, floorText) == base::kMrOk;
  };
  // FPopup is created further down. The lambda reads the member when it runs, so the menu must
  // exist before the first popup request. The position is relative to the grid's viewport and is
  // mapped to the screen here.
  FLogic->OnPopupMenu = [this](std::int32_t x, std::int32_t y) {
    FPopup->popup(FGrid->viewport()->mapToGlobal(QPoint(x, y)));
  };
  client->addWidget(FGrid, 1);

  FHint =
      new QLabel(QString::fromUtf8("提示：请在第一行的空白行中单击鼠标从下拉框中选择列对应关系"),
                 ClientArea());
  FHint->setObjectName("lblHint");
  client->addWidget(FHint);

  FAcDelRow = AddAction("acDelRow", "删除行", &TMXTTableMappingLogic::DeleteRows);
  FAcDelCol = AddAction("acDelCol", "删除列", &TMXTTableMappingLogic::DeleteCols);
  FAcCopyRow = AddAction("acCopyRow", "复制行", &TMXTTableMappingLogic::CopyRow);
  FAcCopyCol = AddAction("acCopyCol", "复制列", &TMXTTableMappingLogic::CopyCol);
  FAcMergeRow = AddAction("acMergeRow", "合并行", &TMXTTableMappingLogic::MergeRow);
  FAcMergeCol = AddAction("acMergeCol", "合并列", &TMXTTableMappingLogic::MergeCol);
  FAcReplace = new QAction(QString::fromUtf8("批量替换"), this);
  FAcReplace->setObjectName("acReplace");
  // Connected by hand instead of through AddAction, because here the actions are updated without
  // asking for a result and without repainting the grid.
  connect(FAcReplace, &QAction::triggered, this, [this] {
    FLogic->Replace();
    UpdateActions();
  });

  auto* buttons = new QHBoxLayout();
  const auto addButton = [&](QAction* action, const char* name) {
    auto* button = new QPushButton(action->text(), ClientArea());
    button->setObjectName(QString::fromLatin1(name));
    // Otherwise Enter could press one of these buttons, as QDialog makes push buttons
    // auto-default, and so change the table.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // Only the enabled state follows the action; the caption is copied once, when the button is
    // made.
    connect(action, &QAction::changed, button,
            [button, action] { button->setEnabled(action->isEnabled()); });
    buttons->addWidget(button);
    return button;
  };
  addButton(FAcDelRow, "btnDelRow");
  addButton(FAcDelCol, "btnDelCol");
  addButton(FAcCopyRow, "btnCopyRow");
  addButton(FAcCopyCol, "btnCopyCol");
  addButton(FAcMergeRow, "btnMergeRow");
  addButton(FAcMergeCol, "btnMergeCol");
  FBtnReplace = addButton(FAcReplace, "btnReplace");
  buttons->addStretch();
  FSelRegion = new QComboBox(ClientArea());
  FSelRegion->setObjectName("cbbSelRegion");
  FSelRegion->setEditable(false);
  FSelRegion->setFixedWidth(145);
  buttons->addWidget(FSelRegion);
  client->addLayout(buttons);

  FPopup = new QMenu(this);
  FPopup->setObjectName("pmMain");
  FPopup->addActions({FAcDelRow, FAcDelCol});
  FPopup->addSeparator();
  FPopup->addActions({FAcCopyRow, FAcCopyCol});
  FPopup->addSeparator();
  FPopup->addActions({FAcMergeRow, FAcMergeCol});

  // The direct link to accept must go, or OK would close the dialog without waiting for
  // CheckMapping.
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this, [this] { BtnOKClick(); });
  resize(892, 482);
  // The buttons exist by now, so a change in an action's enabled state reaches them too.
  UpdateActions();
}

TMappingForm::~TMappingForm() {
  // The grid goes with the form's children, after the logic that owns its cells.
  FGrid->SetSource(nullptr);
}

// Takes the logic method as a member pointer, so one handler serves all six row and column
// actions. The grid is repainted only when the method returns true.
QAction* TMappingForm::AddAction(const char* name, const char* caption,
                                 bool (TMXTTableMappingLogic::*run)()) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  action->setObjectName(QString::fromLatin1(name));
  connect(action, &QAction::triggered, this, [this, run] {
    if (((*FLogic).*run)()) ChangeDone();
  });
  return action;
}

void TMappingForm::ChangeDone() {
  FGrid->viewport()->update();
  UpdateActions();
}

// Only column deletion depends on the grid's state here; the other actions keep their enabled
// state.
void TMappingForm::UpdateActions() {
  FAcDelCol->setEnabled(FLogic->CanDeleteCols());
}

void TMappingForm::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TMappingForm::Bind(TMXTCADTableIdentifier* identifier) {
  FLogic->Bind(identifier);
  FGrid->SetColWidth(0, 20);
  UpdateActions();
}

void TMappingForm::SetFieldFilter(TMXTTableFieldFilter filter) {
  FLogic->FieldFilter = std::move(filter);
}

void TMappingForm::ShowRegions(const std::vector<std::string>& regions,
                               const std::string& selected) {
  FSelRegion->clear();
  for (const std::string& region : regions) FSelRegion->addItem(QString::fromStdString(region));
  // findText gives -1 for a region not in the list, which leaves the box without a selection, and
  // RegionText then returns an empty string.
  FSelRegion->setCurrentIndex(FSelRegion->findText(QString::fromStdString(selected)));
  FSelRegion->show();
}

void TMappingForm::HideRegions() {
  FSelRegion->hide();
}

bool TMappingForm::RegionsShown() const {
  // Asks for the box's own hidden flag, not isVisible, which would be false for as long as the
  // dialog itself is not on screen.
  return !FSelRegion->isHidden();
}

std::string TMappingForm::RegionText() const {
  return FSelRegion->currentText().toStdString();
}

bool TMappingForm::ExecuteModal() {
  return exec() == QDialog::Accepted;
}

void TMappingForm::BtnOKClick() {
  // A cell still being edited counts as typed.
  if (FGrid->EditorMode() && !FGrid->HideEditor()) FGrid->CancelEditor();
  if (FLogic->CheckMapping()) accept();
}

void InstallTableMappingDialog() {
  MXTIdentifyCADTable::SetMappingDialogMaker(
      [](std::shared_ptr<zeb::IZEBModel> projectModel,
         std::shared_ptr<zeb::IZEBModel> sysModel) -> std::unique_ptr<IMXTTableMappingDialog> {
        // The maker receives the project model first, while the constructor takes the system model
        // first. Both have the same type, so the compiler would not notice a swap.
        return std::make_unique<TMappingForm>(QApplication::activeWindow(), std::move(sysModel),
                                              std::move(projectModel));
      });
}

}  // namespace mxt::gui
