/*
 * Lets the user tick floors in a tree and converts between those ticks and a floor text. Load
 * turns the text into record IDs, builds a new tree and ticks the matching floors; FloorText reads
 * the ticks back. Each state change the tree reports goes to UpdateOk, which sets the FAcOK
 * action, whose changed signal then sets the OK button. Load also stores the region flag that
 * FloorText needs for its format, so it has to run first, as ChooseFloors does.
 */
#include "cad/gui/cad_table_floor_form.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "base/dialogs.h"
#include "cad/cad_mapping_logic.h"
#include "edit/floor_tree.h"
#include "edit/gui/floor_tree_frame.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/tree_utils.h"
#include "ui/grids/gui/rich_tree_view.h"

namespace mxt::gui {

TMXTCADIdentTableSelFloorForm::TMXTCADIdentTableSelFloorForm(QWidget* parent)
    : orva::TORVADialog2BaseForm(parent) {
  setObjectName("MXTCADIdentTableSelFloorForm");
  setWindowTitle(QString::fromUtf8("对应楼层"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ClientArea()->setFixedSize(265, 370);
  auto* clientLayout = new QVBoxLayout(ClientArea());
  clientLayout->setContentsMargins(0, 0, 0, 0);
  FMainPanel = new QWidget(ClientArea());
  FMainPanel->setObjectName("mpnlMain");
  auto* mainLayout = new QVBoxLayout(FMainPanel);
  mainLayout->setContentsMargins(3, 3, 3, 3);
  mainLayout->setSpacing(5);
  clientLayout->addWidget(FMainPanel);

  FAcOK = new QAction(QString::fromUtf8("确定"), this);
  FAcOK->setObjectName("acOK");
  // The button's own OK result closes the dialog; the action only says when it may.
  connect(FAcOK, &QAction::changed, this, [this] { OkButton()->setEnabled(FAcOK->isEnabled()); });
  FAcOK->setEnabled(false);
  OkButton()->setEnabled(false);
}

TMXTCADIdentTableSelFloorForm::~TMXTCADIdentTableSelFloorForm() = default;

// Can be called again on the same form: the IDs and the tree are replaced, not added to. With a
// null model no floor is looked up and the tree is not built from a model.
void TMXTCADIdentTableSelFloorForm::Load(std::shared_ptr<zeb::IZEBModel> projectModel,
                                         bool multiRegion, const std::string& floorText) {
  FProjectModel = std::move(projectModel);
  FMultiRegion = multiRegion;
  FCheckedFloors.clear();
  if (FProjectModel != nullptr) FCheckedFloors = TableFloorIDs(*FProjectModel, floorText);

  // A widget removes itself from its parent and layout when deleted, so a second Load does not
  // stack two trees in the panel. On the first call the pointer is null and the delete does
  // nothing.
  delete FFloorFrame;
  FFloorFrame = new TMXTFloorTreeFrame(FMainPanel);
  if (FProjectModel != nullptr)
    FFloorFrame->BuildFromModel(*FProjectModel, true, kFloorTreeRootCaption);
  FFloorFrame->ShowCheckboxes(true);
  FFloorFrame->ShowSelectActions(true);
  FMainPanel->layout()->addWidget(FFloorFrame);
  FFloorFrame->show();
  FFloorFrame->OnStateChanged = [this](orva::TORVATreeNode*,
                                       const TMXTFloorTreeFrame::TRecordPtr&) { UpdateOk(); };

  TMXTFloorElementTree& tree = FFloorFrame->Tree();
  for (orva::TORVATreeNode* node : tree.Tree().Nodes()) {
    const auto record = tree.RecordOf(node);
    const auto table = record != nullptr ? record->Table() : nullptr;
    // IDs are compared without their table, so other records must be left out first: a record with
    // ID 3 from another table would otherwise be ticked for floor 3. Nodes without a record or
    // table are skipped too.
    if (table == nullptr || table->Name() != "Floor") continue;
    if (std::find(FCheckedFloors.begin(), FCheckedFloors.end(), record->ID()) !=
        FCheckedFloors.end())
      FFloorFrame->TreeView()->SetCheckState(node, 1);
  }
  FFloorFrame->ExpandAll();
  // Needed even if the loop ticked nothing, since then no state change brings the button up to
  // date with the new tree.
  UpdateOk();
}

std::string TMXTCADIdentTableSelFloorForm::FloorText() const {
  // Before Load there is no tree, and the answer is an empty text.
  if (FFloorFrame == nullptr) return {};
  return TableFloorText(FFloorFrame->Tree(), FMultiRegion);
}

void TMXTCADIdentTableSelFloorForm::UpdateOk() {
  FAcOK->setEnabled(FFloorFrame != nullptr && FFloorFrame->GetCheckedFloors()->Count() > 0);
}

// A cancelled run leaves floorText as the caller passed it.
int ChooseFloors(std::shared_ptr<zeb::IZEBModel> projectModel,
                 std::shared_ptr<zeb::IZEBModel> /*sysModel*/, bool multiRegion,
                 std::string& floorText) {
  TMXTCADIdentTableSelFloorForm form(QApplication::activeWindow());
  form.Load(std::move(projectModel), multiRegion, floorText);
  if (form.exec() != QDialog::Accepted) return base::kMrCancel;
  floorText = form.FloorText();
  return base::kMrOk;
}

}  // namespace mxt::gui
