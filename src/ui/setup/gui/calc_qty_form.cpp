/*
 * Runs the dialog in which the user ticks floors and starts the comparison calculation. The logic
 * object supplies the floor rows; FillFloors turns them into tree nodes and keeps each node with
 * its key in FNodes, which ticking, the OK button's state and the result all read. Accepting goes
 * through Calculate, and Execute then copies the ticked keys out. Floor matching runs as a nested
 * dialog and, when accepted, rebuilds the list.
 */
#include "ui/setup/gui/calc_qty_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "compare/vpq_project.h"
#include "framework/gui/dialog_service.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/setup/gui/floor_match_form.h"

namespace setup {

namespace {

std::function<int(QWidget*, vpq::TVPQProject&)>& FloorMatchRunner() {
  static std::function<int(QWidget*, vpq::TVPQProject&)> runner;
  return runner;
}

// An installed runner replaces the real dialog completely, and its return value counts as the
// modal result: only kMrOk is taken as a match by FloorMatch.
int RunFloorMatch(QWidget* parent, vpq::TVPQProject& project) {
  if (FloorMatchRunner()) return FloorMatchRunner()(parent, project);
  TVPQFloorMatchForm form(parent, project);
  return form.exec() == QDialog::Accepted ? base::kMrOk : base::kMrCancel;
}

}  // namespace

void TVPQCalcQtyForm::SetFloorMatchRunner(std::function<int(QWidget*, vpq::TVPQProject&)> runner) {
  FloorMatchRunner() = std::move(runner);
}

TVPQCalcQtyForm::TVPQCalcQtyForm(QWidget* parent, vpq::TVPQProject& project)
    : orva::TORVADialog2BaseForm(parent), FProject(project), FLogic(project) {
  setWindowTitle(QString::fromUtf8("对比计算"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  auto* body = new QHBoxLayout(ClientArea());
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QString::fromUtf8("楼层列表:"), ClientArea()));
  FFloors = new grids::TRichTreeView(ClientArea());
  FFloors->setObjectName("rtvFloors");
  FFloors->setHeaderHidden(true);
  FFloors->setMinimumSize(300, 260);
  left->addWidget(FFloors, 1);
  left->addWidget(
      new QLabel(QString::fromUtf8("提示：第一次计算时请先定义基准点。"), ClientArea()));
  body->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  FBtnSelAll = new QPushButton(QString::fromUtf8("全选(&A)"), ClientArea());
  FBtnClear = new QPushButton(QString::fromUtf8("清空(&C)"), ClientArea());
  FBtnSetOriginPoint = new QPushButton(QString::fromUtf8("定义基准点"), ClientArea());
  FBtnFloorMatch = new QPushButton(QString::fromUtf8("楼层匹配"), ClientArea());
  for (auto* b : {FBtnSelAll, FBtnClear, FBtnSetOriginPoint, FBtnFloorMatch}) right->addWidget(b);
  right->addStretch();
  body->addLayout(right);
  OkButton()->setText(QString::fromUtf8("计算"));
  // OK must not close the dialog directly: accept is reached through Calculate, after ConfirmCalc
  // has agreed. With a direct connection left in place, a refusal would still close it.
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this,
          [this] { orva::ORVAGuard::Run([this] { Calculate(); }); });
  connect(FBtnSelAll, &QPushButton::clicked, this, [this] {
    for (std::size_t i = 0; i < FNodes.size(); ++i) SetTicked(static_cast<int>(i), true);
  });
  connect(FBtnClear, &QPushButton::clicked, this, [this] {
    for (std::size_t i = 0; i < FNodes.size(); ++i) SetTicked(static_cast<int>(i), false);
  });
  connect(FBtnSetOriginPoint, &QPushButton::clicked, this,
          [this] { orva::ORVAGuard::Run([this] { FLogic.SetOriginPoint(); }); });
  connect(FBtnFloorMatch, &QPushButton::clicked, this, [this] { FloorMatch(); });
  // A node's children take its tick (the list is flat; nested lists stay consistent).
  FFloors->SetAutoTriState(true);
  // Ticks made in the tree itself do not pass through SetTicked, so the OK button is updated from
  // here as well. The callback captures this, which is why the destructor clears it.
  FFloors->OnCheckStateChanged = [this](orva::TORVATreeNode*) { UpdateActions(); };
  FillFloors();
}

// The view is a child widget and is destroyed by the Qt base class after this class's members,
// FTree among them. Callback and tree are detached first so that the view is not left with a
// pointer to a dead tree or form.
TVPQCalcQtyForm::~TVPQCalcQtyForm() {
  FFloors->OnCheckStateChanged = nullptr;
  FFloors->SetTree(nullptr);
}

void TVPQCalcQtyForm::FillFloors() {
  // The view shows FTree by pointer, so it is detached before the tree is replaced. FNodes holds
  // pointers into the old tree and is emptied along with it; ticks are not carried over to the new
  // nodes.
  FFloors->SetTree(nullptr);
  FTree = orva::TORVATreeView();
  FNodes.clear();
  FTree.BeginUpdate();
  for (auto& row : FLogic.ReadFloors()) {
    auto* node = FTree.AddRoot(row.Description);
    node->Expand();
    FNodes.emplace_back(node, std::move(row.Key));
  }
  FTree.EndUpdate();
  if (!FNodes.empty()) {
    FTree.SetTopItem(FNodes.front().first);
    FTree.Select(FNodes.front().first);
  }
  // Attached only once the tree is complete; ItemOf below needs the view to have its items for
  // these nodes.
  FFloors->SetTree(&FTree);
  if (!FNodes.empty()) FFloors->setCurrentItem(FFloors->ItemOf(FNodes.front().first));
  UpdateActions();
}

// Keys come in the order of FNodes, that is, as ReadFloors delivered them, not in the order of
// ticking. Only state 1 counts as ticked.
std::vector<std::string> TVPQCalcQtyForm::TickedKeys() const {
  std::vector<std::string> keys;
  for (const auto& [node, key] : FNodes)
    if (node->StateIndex == 1) keys.push_back(key);
  return keys;
}

void TVPQCalcQtyForm::SetTicked(int row, bool ticked) {
  // A row outside the list is ignored, so callers need not check the count first.
  if (row < 0 || row >= static_cast<int>(FNodes.size())) return;
  FFloors->SetCheckState(FNodes[static_cast<std::size_t>(row)].first, ticked ? 1 : 0);
  UpdateActions();
}

void TVPQCalcQtyForm::UpdateActions() {
  // With no floor ticked the calculation cannot be started from the button; one ticked floor is
  // enough.
  OkButton()->setEnabled(!TickedKeys().empty());
}

void TVPQCalcQtyForm::Calculate() {
  // When ConfirmCalc answers false the dialog stays open with its ticks unchanged.
  if (FLogic.ConfirmCalc()) accept();
}

void TVPQCalcQtyForm::FloorMatch() {
  // A relation that cannot be read (a damaged id list) is reported; the dialog stays usable.
  bool matched = false;
  // The assignment is skipped when the call throws, so matched stays false and the list is left as
  // it was.
  orva::ORVAGuard::Run([&] { matched = RunFloorMatch(this, FProject) == base::kMrOk; });
  if (matched) {
    // The pairs the run looks the keys up in follow the new relation.
    if (auto* floors = FProject.GetFloorContainer()) floors->Refresh();
    FillFloors();
  }
  // Written after every attempt, so cancelling or failing sets the flag to false even if an
  // earlier match in this dialog had set it to true.
  FProject.SetIsDoFloorMatch(matched);
}

// On cancel, floors and both run flags keep the caller's values. On acceptance floors is replaced,
// not appended to, and both flags become true together.
int TVPQCalcQtyForm::Execute(const std::vector<std::string>& callerList, bool& runFlag1,
                             bool& runFlag2, std::vector<std::string>& floors,
                             vpq::TVPQProject& project) {
  TVPQCalcQtyForm form(nullptr, project);
  form.FCallerList = callerList;
  if (form.exec() != QDialog::Accepted) return base::kMrCancel;
  // The form still exists after exec returns, so its nodes can be read here; the keys are copies
  // and outlive it.
  floors = form.TickedKeys();
  runFlag1 = runFlag2 = true;
  return base::kMrOk;
}

// Same run with an empty caller list, its modal result reduced to true for OK.
bool TVPQCalcQtyForm::ChooseFloors(vpq::TVPQProject& project, std::vector<std::string>& floors,
                                   bool& runFlag1, bool& runFlag2) {
  return Execute({}, runFlag1, runFlag2, floors, project) == base::kMrOk;
}

}  // namespace setup
