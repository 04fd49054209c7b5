#include "ui/results/gui/bill_qty_frame.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include "compare/cell_text_strategy.h"
#include "compare/results/result_store.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "framework/base_project.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/setup/locate_protocol.h"
#include "ui/results/gui/diff_filter_dialog.h"
#include "ui/results/gui/result_frame_support.h"
#include "ui/results/gui/sum_qty_form.h"

namespace vpq {

namespace {

// The actions of the table: name, caption, and the command.
struct TActionDef {
  const char* Name;
  const char* Caption;
  void (*Run)(TVPQBillQtyTable&);
};

const TActionDef kActions[] = {
    {"acFilter", "量差过滤", [](TVPQBillQtyTable& t) { t.ShowQtyFilter(2); }},
    {"acCancelQtyFilter", "取消量差过滤", [](TVPQBillQtyTable& t) { t.CancelQtyFilter(); }},
    {"acSort", "排序", [](TVPQBillQtyTable& t) { t.SortByDifference(); }},
    {"acCancelSort", "取消量差排序", [](TVPQBillQtyTable& t) { t.CancelSort(); }},
    {"acMarkYellow", "标记为黄色", [](TVPQBillQtyTable& t) { t.SetMark(kMarkYellow); }},
    {"acMarkGreen", "标记为绿色", [](TVPQBillQtyTable& t) { t.SetMark(kMarkGreen); }},
    {"acMarkBlue", "标记为蓝色", [](TVPQBillQtyTable& t) { t.SetMark(kMarkBlue); }},
    {"acCancelMark", "取消标记", [](TVPQBillQtyTable& t) { t.SetMark(kMarkNone); }},
    {"acMarkFilter", "按照标记过滤", [](TVPQBillQtyTable& t) { t.MarkFilter(); }},
    {"acCancelMarkFilter", "取消标记过滤", [](TVPQBillQtyTable& t) { t.CancelMarkFilter(); }},
    {"acLocateToMXTA", "定位到审核工程",
     [](TVPQBillQtyTable& t) { t.LocateInModellingProgram(true); }},
    {"acLocateToMXTB", "定位到送审工程",
     [](TVPQBillQtyTable& t) { t.LocateInModellingProgram(false); }},
    {"acMergeBill", "合并", [](TVPQBillQtyTable& t) { t.MergeBills(); }},
    {"acSplitBill", "拆分", [](TVPQBillQtyTable& t) { t.SplitBills(); }},
    {"acMaximize", kCaptionMaximize, [](TVPQBillQtyTable& t) { t.Maximize(); }},
    {"acSumQty", "求和", [](TVPQBillQtyTable& t) { t.ShowSumOfSelected(); }},
    {"acHiddenDifferentAmp", kCaptionHideAmplitude,
     [](TVPQBillQtyTable& t) { t.ToggleAmplitude(); }},
    {"acDiffAmpSort", "acDiffAmpSort", [](TVPQBillQtyTable& t) { t.SortByAmplitude(); }},
    {"acDiffAmpCancelSort", "acDiffAmpCancelSort", [](TVPQBillQtyTable& t) { t.CancelSort(); }},
    {"acHiddenBQSpec", kCaptionShowFeatures, [](TVPQBillQtyTable& t) { t.ToggleFeatures(); }},
};

// The popup menu: action names in order, "-" a separator; a caption of its own where given.
const std::pair<const char*, const char*> kMenu[] = {{"acMarkYellow", nullptr},
                                                     {"acMarkGreen", nullptr},
                                                     {"acMarkBlue", nullptr},
                                                     {"acCancelMark", nullptr},
                                                     {"-", nullptr},
                                                     {"acMarkFilter", "按标记过滤"},
                                                     {"acCancelMarkFilter", nullptr},
                                                     {"-", nullptr},
                                                     {"acFilter", nullptr},
                                                     {"acCancelQtyFilter", nullptr},
                                                     {"acCancelSort", "取消排序"},
                                                     {"-", nullptr},
                                                     {"acHiddenDifferentAmp", nullptr},
                                                     {"acHiddenBQSpec", nullptr},
                                                     {"acMaximize", nullptr},
                                                     {"-", nullptr},
                                                     {"acSumQty", nullptr},
                                                     {"-", nullptr},
                                                     {"acMergeBill", nullptr},
                                                     {"acSplitBill", nullptr},
                                                     {"-", nullptr},
                                                     {"acLocateToMXTA", nullptr},
                                                     {"acLocateToMXTB", nullptr}};

}  // namespace

TVPQBillQtyFrame::TVPQBillQtyFrame(QWidget* parent, std::shared_ptr<orva::IORVABaseProject> project)
    : FProject(std::move(project)),
      FStore(std::make_unique<TVPQResultStore>(TVPQResultStore::ForProject(*FProject))) {
  FWidget = new QWidget(parent);
  FWidget->setObjectName("VPQBillQtyFrame");
  QFont font("Tahoma");
  font.setPixelSize(11);
  FWidget->setFont(font);
  auto* layout = new QVBoxLayout(FWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  FGrid = new grids::TMirokViewGrid(FWidget);
  FGrid->setObjectName("gvgBillQty");
  FGrid->SetTreeLineCol(bcAudited);
  layout->addWidget(FGrid);

  auto images = std::make_shared<VPQResultFrame::TGridImages>(*FGrid);
  if (auto* vpqProject = dynamic_cast<IVPQProject*>(FProject.get())) {
    auto& strategy = vpqProject->GetCellTextStrategy();
    FGrid->SetTextHooks(
        [&strategy](std::string_view text, grids::ITextMeasurer& measurer,
                    const grids::TPixelRect& rect) {
          return strategy.FitCellText(text, measurer, rect);
        },
        [&strategy](std::string_view text, grids::ITextMeasurer& measurer, std::int32_t width) {
          return strategy.CellTextHeight(text, measurer, width);
        });
  }

  TVPQBillQtyTable::THooks hooks;
  VPQResultFrame::SetDialogHooks(hooks, FWidget, *FGrid, FProject, images);
  hooks.FilterForm = [](TVPQDiffFilterValues& values) {
    return TVPQFilterForm::Execute(1, "", values);
  };
  hooks.SumWindow = TVPQSumQtyFrm::Factory(FWidget);
  hooks.SumPosition = [this] {
    const QPoint origin = FWidget->mapToGlobal(QPoint(0, 0));
    return std::pair<std::int32_t, std::int32_t>{FWidget->width() / 3 * 2 + origin.x(), origin.y()};
  };
  hooks.Changed = [this] { SyncCaptions(); };
  hooks.FocusGrid = [this] {
    if (FGrid && FGrid->isVisible() && FGrid->isEnabled()) FGrid->setFocus();
  };

  FTable = std::make_unique<TVPQBillQtyTable>(VPQResultFrame::PoolOf(FProject.get()), *FStore,
                                              *FGrid, FProject->GetUndoEndEvents(),
                                              FProject->GetFileName(), std::move(hooks));
  if (auto* vpqProject = dynamic_cast<TVPQProject*>(FProject.get())) {
    FModels = ProjectModelSelection(*vpqProject, true);
    FTable->Locate().SetModels(FModels.get());
  }
  CreateActions();
}

TVPQBillQtyFrame::~TVPQBillQtyFrame() {
  if (FGrid) FGrid->SetSource(nullptr);
  FTable.reset();
}

void TVPQBillQtyFrame::CreateActions() {
  std::vector<QAction*> list;
  for (const auto& def : kActions) {
    auto* action = new QAction(orva::ToQ(def.Caption), FWidget);
    action->setObjectName(def.Name);
    const auto run = def.Run;
    QObject::connect(action, &QAction::triggered, FWidget, [this, run] {
      run(*FTable);
      SyncCaptions();
    });
    FActions[def.Name] = action;
    list.push_back(action);
  }
  if (const auto* icons = orva::ORVAIconsDM::IconsModule()) icons->AssignActionImages(list);
  FMenu = new QMenu(FWidget);
  FMenu->setObjectName("pmBill");
  for (const auto& [name, caption] : kMenu) {
    if (std::string(name) == "-") {
      FMenu->addSeparator();
      continue;
    }
    QAction* action = FActions.at(name);
    if (caption == nullptr) {
      FMenu->addAction(action);
      continue;
    }
    // An item with a caption of its own runs the action.
    QAction* item = FMenu->addAction(action->icon(), orva::ToQ(caption));
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  }
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FGrid, &QWidget::customContextMenuRequested, FWidget,
                   [this](const QPoint& pos) { FMenu->popup(FGrid->mapToGlobal(pos)); });
  SyncCaptions();
}

void TVPQBillQtyFrame::WMLocateBusy(std::int32_t wParam) {
  setup::TORVAPQInterprocessCommunication::HandlePeerBusy(wParam);
}

QAction* TVPQBillQtyFrame::Action(const std::string& name) const {
  const auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

void TVPQBillQtyFrame::SyncCaptions() {
  if (auto* a = Action("acHiddenDifferentAmp")) a->setText(orva::ToQ(FTable->AmplitudeCaption()));
  if (auto* a = Action("acHiddenBQSpec")) a->setText(orva::ToQ(FTable->FeaturesCaption()));
  if (auto* a = Action("acMaximize")) a->setText(orva::ToQ(FTable->MaximizeItemCaption()));
}

}  // namespace vpq
