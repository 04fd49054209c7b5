/*
 * Runs a modal dialog in which the user ticks floors and element types. Execute drives it: it
 * builds the form, fills both trees from the run's data, shows it, and on OK the ticks are written
 * back through the pointers in the run. The floor tree draws nodes the form owns, with FFloorItems
 * and FFloors kept in step by index, while the type tree is bound through FLinker to a view of
 * groups and a view of their details. FSyncing is shared by the code that ticks type nodes, so
 * that its own changes do not set off the parent and child updates meant for a user's click.
 */
#include "ui/setup/gui/floor_type_chooser_form.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/bound_tree_view.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/grids/multi_view_linker.h"

namespace setup {

namespace {

constexpr char kGroupTable[] = "ElementGroup";
constexpr char kDetailTable[] = "ElementGroupDetail";

// State 1 is ticked and 2 is partly ticked; any other value shows as unticked.
Qt::CheckState ToQtState(int state) {
  return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

}  // namespace

TVPQSelectFloorAndEntTypeForm::TVPQSelectFloorAndEntTypeForm(const TVPQChooserRun& run)
    : orva::TORVABaseForm(nullptr),
      FRun(run),
      FLinker(std::make_unique<grids::TZEBMultiViewLinker>()) {
  setObjectName("VPQSelectFloorAndEntTypefrm");
  setWindowTitle(orva::ToQ(run.Caption.empty() ? std::string(kChooserCaption) : run.Caption));
  setFixedSize(464, 512);

  auto* layout = new QVBoxLayout(this);
  auto* trees = new QHBoxLayout();
  layout->addLayout(trees, 1);

  auto* gbFloor = new QGroupBox(orva::ToQ("楼层设置"), this);
  gbFloor->setObjectName("gbFloor");
  auto* floorLayout = new QVBoxLayout(gbFloor);
  FFloorTree = new grids::TRichTreeView(gbFloor);
  FFloorTree->setObjectName("tvFloor");
  FFloorTree->setHeaderHidden(true);
  FFloorTree->SetCheckBoxes(true);
  floorLayout->addWidget(FFloorTree);
  trees->addWidget(gbFloor, 2);

  FFloorMenu = new QMenu(this);
  FFloorMenu->setObjectName("pmFloor");
  FFloorMenu->addAction(orva::ToQ("全部选择"), [this] { CheckAllFloors(true); })
      ->setObjectName("miSelectAllFloor");
  FFloorMenu->addAction(orva::ToQ("全部取消"), [this] { CheckAllFloors(false); })
      ->setObjectName("miCancelAllFloor");
  FFloorTree->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu stays closed while the tree is disabled, otherwise its bulk actions could still
  // change floors the user may not tick.
  connect(FFloorTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (FFloorTree->isEnabled()) FFloorMenu->popup(FFloorTree->viewport()->mapToGlobal(pos));
  });

  auto* gbEntType = new QGroupBox(orva::ToQ("构件类型"), this);
  gbEntType->setObjectName("gbEntType");
  auto* typeLayout = new QVBoxLayout(gbEntType);
  FTypeTree = new grids::TZEBTreeView(gbEntType);
  FTypeTree->setObjectName("gtvEntType");
  FTypeTree->setHeaderHidden(true);
  FTypeTree->SetCheckBoxes(true);
  typeLayout->addWidget(FTypeTree);
  trees->addWidget(gbEntType, 3);

  FTypeMenu = new QMenu(this);
  FTypeMenu->setObjectName("ppMenuTree");
  FTypeMenu->addAction(orva::ToQ("全部展开"), [this] { FTypeTree->ExpandAllNodes(); })
      ->setObjectName("miExpandAll");
  FTypeMenu->addAction(orva::ToQ("全部折叠"), [this] { FTypeTree->CollapseAllNodes(); })
      ->setObjectName("miCollapseAll");
  FTypeMenu->addAction(orva::ToQ("全部选择"), [this] { CheckAllTypes(true); })
      ->setObjectName("miSelectAll");
  FTypeMenu->addAction(orva::ToQ("全部取消"), [this] { CheckAllTypes(false); })
      ->setObjectName("miCancelAll");
  FRevert = FTypeMenu->addAction(orva::ToQ("恢复默认"), [this] { RevertToDefault(); });
  FRevert->setObjectName("acRevertToDefault");
  // Without a reset the item is not offered.
  FRevert->setVisible(static_cast<bool>(FRun.OnRevert));
  FTypeTree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTypeTree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { FTypeMenu->popup(FTypeTree->viewport()->mapToGlobal(pos)); });
  // This signal also fires for ticks set by code, which is why TypeItemChanged tests FSyncing
  // first.
  connect(FTypeTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0) TypeItemChanged(item);
  });

  auto* bottom = new QHBoxLayout();
  FKeepOption = new QCheckBox(orva::ToQ("保留设置"), this);
  FKeepOption->setObjectName("cbKeepOption");
  bottom->addWidget(FKeepOption);
  bottom->addStretch(1);
  FOk = new QPushButton(orva::ToQ("确定"), this);
  FOk->setObjectName("btnOk");
  FOk->setDefault(true);
  FCancel = new QPushButton(orva::ToQ("取消"), this);
  FCancel->setObjectName("btnCancel");
  bottom->addWidget(FOk);
  bottom->addWidget(FCancel);
  layout->addLayout(bottom);
  // The ticks are stored before done ends the modal loop with the code that Execute tests.
  connect(FOk, &QPushButton::clicked, this, [this] {
    StoreChoice();
    done(kChooserOK);
  });
  connect(FCancel, &QPushButton::clicked, this, [this] { done(kChooserCancel); });

  // Set in the constructor, before Execute binds the type tree, so that the callback is in place
  // when the nodes are built.
  FTypeTree->OnGetNodeImage = [this](int, const std::shared_ptr<zeb::IZEBRecord>& record,
                                     int& image,
                                     int& selected) { GetNodeImages(record, image, selected); };
}

// The callback captures this form, the type tree uses the linker, and the floor tree points into
// FFloorNodes. Each link is cut before its target goes, since the child widgets outlive the
// members; in particular Unbind must come before the linker is released.
TVPQSelectFloorAndEntTypeForm::~TVPQSelectFloorAndEntTypeForm() {
  FTypeTree->OnGetNodeImage = nullptr;
  FTypeTree->Unbind();
  FLinker.reset();
  FFloorTree->SetTree(nullptr);
}

// KeepOption may be null: the box then starts unticked and its state is not written back. On
// cancel the caller's flag keeps its value.
int TVPQSelectFloorAndEntTypeForm::Execute(const TVPQChooserRun& run) {
  TVPQSelectFloorAndEntTypeForm form(run);
  form.FillFloorTree();
  form.FillTypeTree(run.Types);
  form.FKeepOption->setChecked(run.KeepOption && *run.KeepOption);
  const int result = form.exec();
  if (result == kChooserOK && run.KeepOption) *run.KeepOption = form.FKeepOption->isChecked();
  // Every way of closing other than OK, such as the Escape key, is reported as kChooserCancel.
  return result == kChooserOK ? kChooserOK : kChooserCancel;
}

// Registers Execute as the chooser, so a caller needs only a TVPQChooserRun to open this dialog.
void TVPQSelectFloorAndEntTypeForm::Install() {
  SetFloorAndEntTypeChooser([](const TVPQChooserRun& run) { return Execute(run); });
}

void TVPQSelectFloorAndEntTypeForm::FillFloorTree() {
  // The view must let go of the old nodes before FFloorNodes is replaced on the next line.
  FFloorTree->SetTree(nullptr);
  FFloorNodes = orva::TORVATreeView();
  FFloorItems.clear();
  FFloors = CollectFloors(FRun.ModelA.get(), FRun.ModelB.get());
  FFloorNodes.BeginUpdate();
  // One node is added per floor, so FFloorItems[i] is always the node of FFloors[i]; StoreChoice
  // relies on this. With no FloorCodes list every floor starts unticked.
  for (const auto& floor : FFloors) {
    auto* node = FFloorNodes.AddRoot(floor.Description);
    const bool checked = FRun.FloorCodes &&
                         std::find(FRun.FloorCodes->begin(), FRun.FloorCodes->end(), floor.Code) !=
                             FRun.FloorCodes->end();
    node->StateIndex = checked ? 1 : 0;
    FFloorItems.push_back(node);
  }
  FFloorNodes.EndUpdate();
  FFloorTree->SetTree(&FFloorNodes);
  // Codes mean one floor of each side only when floors pair one to one.
  FFloorTree->setEnabled(FRun.IsOneToOne && FRun.IsOneToOne());
}

// Used for the first fill and again by RevertToDefault, hence the Unbind at the start. If the
// system model, a table or a view is missing, the tree is left empty.
void TVPQSelectFloorAndEntTypeForm::FillTypeTree(const mxt::TMXTElementTypeSet& types) {
  FTypeTree->Unbind();
  auto groups = FRun.SystemModel ? FRun.SystemModel->FindTable("DB", kGroupTable) : nullptr;
  auto details = FRun.SystemModel ? FRun.SystemModel->FindTable("DB", kDetailTable) : nullptr;
  if (!groups || !details) return;
  auto groupView = groups->View(kChooserGroupFilter);
  auto detailView = details->View(kChooserDetailFilter);
  if (!groupView || !detailView) return;

  // The pictures first, so that every node finds its picture by index while it is built.
  if (auto* icons = orva::ORVAIconsDM::IconsModule()) {
    // These calls matter for their side effect of loading the picture into the icon module; the
    // returned index is not needed here.
    IconIndex("RegionIcon.bmp");
    IconIndex("Folder_Opened.bmp");
    for (int i = 0; i < detailView->Count(); ++i) {
      auto type = detailView->Item(i)->Ref("~ElementTypeID");
      if (!type) continue;
      IconIndex(type->GetAsString("ImageFile"));
      IconIndex(type->GetAsString("SelectedImageFile"));
    }
    // The list copies the module's icons in order, so an index from IndexOfIcon in GetNodeImages
    // selects the same picture in the tree.
    QList<QIcon> images;
    for (int i = 0; i < icons->Count(); ++i) images.append(icons->Icon(i));
    FTypeTree->SetImages(images);
  }

  FLinker->Bind({groupView, detailView}, nullptr);
  // The texts follow the order of the bound views: a group shows its own Description, a detail row
  // that of the element type it refers to.
  FTypeTree->Bind(FLinker.get(), {"Description", "~ElementTypeID.Description"});

  // While the guard is set, ticking a group does not overwrite its children. The former value is
  // restored at the end instead of false, so a caller that had already set the guard keeps it.
  const bool syncing = std::exchange(FSyncing, true);
  FTypeTree->setUpdatesEnabled(false);
  for (grids::TZEBTreeNode* node : FTypeTree->Nodes()) {
    const auto& record = node->Record();
    if (!record) continue;
    // A group's state is worked out from the detail table and the type set, so it does not depend
    // on whether its child nodes have been ticked yet.
    if (IsGroupRecord(record)) {
      node->setCheckState(0, ToQtState(GroupCheckState(*details, record->ID(), types)));
    } else if (types.Contains(record->GetAsInteger("ElementTypeID"))) {
      node->setCheckState(0, Qt::Checked);
      // Groups with a ticked type are opened, so the current choice is visible at once.
      if (node->parent()) node->parent()->setExpanded(true);
    } else {
      node->setCheckState(0, Qt::Unchecked);
    }
  }
  FTypeTree->setUpdatesEnabled(true);
  FSyncing = syncing;
}

void TVPQSelectFloorAndEntTypeForm::StoreChoice() {
  if (FRun.TypeCodes) {
    auto checked = FTypeTree->GetCheckedRecords();
    for (int i = 0; i < checked->Count(); ++i) {
      auto record = checked->Item(i);
      // A ticked group has no code of its own; its types are stored through their own records.
      if (IsGroupRecord(record)) continue;
      FRun.TypeCodes->push_back(std::to_string(record->GetAsInteger("ElementTypeID")));
    }
  }
  // The list is rebuilt from the ticks, in tree order. Codes that matched no floor drop out, and
  // the ticks also count when the tree is disabled.
  if (FRun.FloorCodes) {
    FRun.FloorCodes->clear();
    for (std::size_t i = 0; i < FFloorItems.size(); ++i)
      if (FFloorTree->CheckState(FFloorItems[i]) == 1) FRun.FloorCodes->push_back(FFloors[i].Code);
  }
}

// The callback receives an empty set for the default types, and the type tree is rebuilt from it.
// Floor ticks stay as they are, and the caller's lists do not change until OK.
void TVPQSelectFloorAndEntTypeForm::RevertToDefault() {
  if (!FRun.OnRevert) return;
  mxt::TMXTElementTypeSet types;
  FRun.OnRevert(types);
  FillTypeTree(types);
}

// Groups and types are all set directly, so the guard can hold back TypeItemChanged, which would
// otherwise run again for each changed node.
void TVPQSelectFloorAndEntTypeForm::CheckAllTypes(bool checked) {
  const bool syncing = std::exchange(FSyncing, true);
  for (grids::TZEBTreeNode* node : FTypeTree->Nodes())
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  FSyncing = syncing;
}

void TVPQSelectFloorAndEntTypeForm::CheckAllFloors(bool checked) {
  for (auto* node : FFloorItems) FFloorTree->SetCheckState(node, checked ? 1 : 0);
}

// Groups and details are told apart by the record's table, not by depth in the tree; the name is
// compared without regard to case. A null record, or one without a table, is not a group.
bool TVPQSelectFloorAndEntTypeForm::IsGroupRecord(
    const std::shared_ptr<zeb::IZEBRecord>& record) const {
  return record && record->Table() && base::SameText(record->Table()->Name(), kGroupTable);
}

// Finds a picture by its bare name and loads it on first use: "RegionIcon.bmp" becomes RegionIcon
// and is read as RegionIcon.png from the icon folder. The result is -1 without an icon module or a
// name.
int TVPQSelectFloorAndEntTypeForm::IconIndex(const std::string& fileName) {
  auto* icons = orva::ORVAIconsDM::IconsModule();
  const std::string name = base::ExtractFileNameOnly(base::Trim(fileName));
  if (!icons || name.empty()) return -1;
  int index = icons->IndexOfIcon(name);
  if (index < 0)
    index = icons->AddIcon(base::IncludeTrailingPathDelimiter(icons->IconFolder()) + name + ".png");
  return index;
}

// Only looks pictures up and never loads them, so it depends on FillTypeTree having done so before
// binding. On an early return without a picture, image and selected keep the values they came
// with.
void TVPQSelectFloorAndEntTypeForm::GetNodeImages(const std::shared_ptr<zeb::IZEBRecord>& record,
                                                  int& image, int& selected) {
  auto* icons = orva::ORVAIconsDM::IconsModule();
  if (!record || !icons) return;
  if (IsGroupRecord(record)) {
    image = icons->IndexOfIcon("RegionIcon");
    selected = icons->IndexOfIcon("Folder_Opened");
    return;
  }
  // The field is checked first, because the reference below can only be followed in a table that
  // has it.
  if (!record->Table()->Schema()->Fields().Find("ElementTypeID")) return;
  auto type = record->Ref("~ElementTypeID");
  if (!type) return;
  image = icons->IndexOfIcon(base::ExtractFileNameOnly(type->GetAsString("ImageFile")));
  selected = icons->IndexOfIcon(base::ExtractFileNameOnly(type->GetAsString("SelectedImageFile")));
}

// Carries a user's click one level down and one level up, which covers groups with their types.
void TVPQSelectFloorAndEntTypeForm::TypeItemChanged(QTreeWidgetItem* item) {
  if (FSyncing) return;
  // The setCheckState calls below raise itemChanged again; the guard makes those nested calls
  // return at once.
  const bool syncing = std::exchange(FSyncing, true);
  const Qt::CheckState state = item->checkState(0);
  // A partial state is not passed down, as it would wipe out the mixture of ticks it stands for.
  if (state != Qt::PartiallyChecked) {
    for (int i = 0; i < item->childCount(); ++i) item->child(i)->setCheckState(0, state);
  }
  // The parent is derived from all its children: with three types, none ticked gives unticked, one
  // or two give partial, and three give ticked.
  if (QTreeWidgetItem* parent = item->parent()) {
    int checked = 0;
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i)->checkState(0) == Qt::Checked) ++checked;
    parent->setCheckState(0, checked == 0                      ? Qt::Unchecked
                             : checked == parent->childCount() ? Qt::Checked
                                                               : Qt::PartiallyChecked);
  }
  FSyncing = syncing;
}

}  // namespace setup
