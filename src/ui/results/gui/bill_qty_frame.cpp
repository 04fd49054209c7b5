/*
 * Builds the widget around a bill or norm quantity table: the grid, the actions, the popup menu
 * and the hooks through which the table opens its dialogs. One template serves both, with Bill
 * choosing names, font, captions and commands. The constructor makes the store and the grid, then
 * the table that works on them, then the actions that call the table. A triggered action goes
 * through Run to one method of the table, after which SyncCaptions renews the captions that depend
 * on the table's state. Menu entries refer to actions by name, so a name in kMenu must exist among
 * the actions of the same table.
 */
#include "ui/results/gui/bill_qty_frame.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include "base/exception.h"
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

// The commands of the tables' actions. Kept out of the anonymous namespace: the frame
// template's action lambdas capture one, and the template has external linkage.
enum class TBillCmd : std::uint8_t {
  cmFilter, cmCancelFilter, cmSort, cmCancelSort, cmMarkYellow, cmMarkGreen, cmMarkBlue,
  cmCancelMark, cmMarkFilter, cmCancelMarkFilter, cmLocateA, cmLocateB, cmMerge, cmSplit,
  cmMaximize, cmSum, cmAmplitude, cmAmpSort, cmAmpCancelSort, cmFeatures, cmNone
};

namespace {

// Which table has an action or a menu item.
constexpr std::uint8_t kBill = 1, kNorm = 2, kBoth = 3;

// The actions of the tables: name, caption (the norm table's where it has its own), the
// command, and the tables that have it.
struct TBillActionDef {
  const char* Name;
  const char* Caption;
  // Null means that the norm table shows Caption as well; the bill table does not look at this
  // field.
  const char* NormCaption;
  TBillCmd Cmd;
  // A bit mask, so kBoth (3) passes the test for kBill (1) and for kNorm (2). Rows that leave it
  // out belong to both tables.
  std::uint8_t Tables = kBoth;
};

// Within one table a name may occur once only, since FActions is keyed by it. The two
// acDiffAmpCancelSort rows keep to this because one is for the bill table and the other for the
// norm table.
const TBillActionDef kBillActions[] = {
    {"acFilter", "量差过滤", nullptr, TBillCmd::cmFilter},
    {"acCancelQtyFilter", "取消量差过滤", nullptr, TBillCmd::cmCancelFilter},
    {"acSort", "排序", "按量差排序", TBillCmd::cmSort},
    {"acCancelSort", "取消量差排序", nullptr, TBillCmd::cmCancelSort},
    {"acMarkYellow", "标记为黄色", nullptr, TBillCmd::cmMarkYellow},
    {"acMarkGreen", "标记为绿色", nullptr, TBillCmd::cmMarkGreen},
    {"acMarkBlue", "标记为蓝色", nullptr, TBillCmd::cmMarkBlue},
    {"acCancelMark", "取消标记", nullptr, TBillCmd::cmCancelMark},
    {"acMarkFilter", "按照标记过滤", "按标记过滤", TBillCmd::cmMarkFilter},
    {"acCancelMarkFilter", "取消标记过滤", nullptr, TBillCmd::cmCancelMarkFilter},
    {"acLocateToMXTA", "定位到审核工程", nullptr, TBillCmd::cmLocateA},
    {"acLocateToMXTB", "定位到送审工程", nullptr, TBillCmd::cmLocateB},
    {"acMergeBill", "合并", nullptr, TBillCmd::cmMerge, kBill},
    {"acSplitBill", "拆分", nullptr, TBillCmd::cmSplit, kBill},
    {"acMergeNorm", "合并", nullptr, TBillCmd::cmMerge, kNorm},
    {"acSplitNorm", "拆分", nullptr, TBillCmd::cmSplit, kNorm},
    {"acMaximize", kCaptionMaximize, nullptr, TBillCmd::cmMaximize},
    {"acSumQty", "求和", nullptr, TBillCmd::cmSum},
    {"acHiddenDifferentAmp", kCaptionHideAmplitude, nullptr, TBillCmd::cmAmplitude},
    {"acDiffAmpSort", "acDiffAmpSort", nullptr, TBillCmd::cmAmpSort},
    {"acDiffAmpCancelSort", "acDiffAmpCancelSort", nullptr, TBillCmd::cmAmpCancelSort, kBill},
    {"acDiffAmpCancelSort", "acDiffAmpCancelSort", nullptr, TBillCmd::cmNone, kNorm},
    {"acHiddenBQSpec", kCaptionShowFeatures, nullptr, TBillCmd::cmFeatures, kBill},
    {"acChangeIsMeasure", "切换实体/措施", nullptr, TBillCmd::cmNone, kNorm},
};

// Both instances compile the whole switch, so the table class needs each of these methods for bill
// and norm alike, even where only one of them has the action. A new command needs its case here,
// or its action does nothing.
template <bool Bill>
void Run(TVPQWorkQtyTable<Bill>& t, TBillCmd cmd) {
  switch (cmd) {
    case TBillCmd::cmFilter:
      return t.ShowQtyFilter(2);
    case TBillCmd::cmCancelFilter:
      return t.CancelQtyFilter();
    case TBillCmd::cmSort:
      return t.SortByDifference();
    // Both sorts, by difference and by amplitude, are taken back by the same call.
    case TBillCmd::cmCancelSort:
    case TBillCmd::cmAmpCancelSort:
      return t.CancelSort();
    case TBillCmd::cmMarkYellow:
      return t.SetMark(kMarkYellow);
    case TBillCmd::cmMarkGreen:
      return t.SetMark(kMarkGreen);
    case TBillCmd::cmMarkBlue:
      return t.SetMark(kMarkBlue);
    case TBillCmd::cmCancelMark:
      return t.SetMark(kMarkNone);
    case TBillCmd::cmMarkFilter:
      return t.MarkFilter();
    case TBillCmd::cmCancelMarkFilter:
      return t.CancelMarkFilter();
    case TBillCmd::cmLocateA:
      return t.LocateInModellingProgram(true);
    case TBillCmd::cmLocateB:
      return t.LocateInModellingProgram(false);
    case TBillCmd::cmMerge:
      return t.MergeBills();
    case TBillCmd::cmSplit:
      return t.SplitBills();
    case TBillCmd::cmMaximize:
      return t.Maximize();
    case TBillCmd::cmSum:
      return t.ShowSumOfSelected();
    case TBillCmd::cmAmplitude:
      return t.ToggleAmplitude();
    case TBillCmd::cmAmpSort:
      return t.SortByAmplitude();
    case TBillCmd::cmFeatures:
      return t.ToggleFeatures();
    case TBillCmd::cmNone:
      return;
  }
}

// The popup menu: action names in order, "-" a separator; a caption of its own where given.
struct TMenuItem {
  const char* Name;
  // Null puts the action itself into the menu, so its text follows the action. A text makes a
  // separate item whose caption stays fixed.
  const char* Caption = nullptr;
  std::uint8_t Tables = kBoth;
};
// acMarkFilter stands here twice because the bill action has a longer caption than its menu entry,
// while the norm action's caption already is the wanted one. Separators belong to both menus and
// are not looked up as actions.
const TMenuItem kMenu[] = {{"acMarkYellow"},
                           {"acMarkGreen"},
                           {"acMarkBlue"},
                           {"acCancelMark"},
                           {"-"},
                           {"acMarkFilter", "按标记过滤", kBill},
                           {"acMarkFilter", nullptr, kNorm},
                           {"acCancelMarkFilter"},
                           {"-"},
                           {"acFilter"},
                           {"acCancelQtyFilter"},
                           {"acCancelSort", "取消排序"},
                           {"-"},
                           {"acHiddenDifferentAmp"},
                           {"acHiddenBQSpec", nullptr, kBill},
                           {"acMaximize"},
                           {"-"},
                           {"acSumQty"},
                           {"-"},
                           {"acMergeBill", nullptr, kBill},
                           {"acSplitBill", nullptr, kBill},
                           {"acMergeNorm", nullptr, kNorm},
                           {"acSplitNorm", nullptr, kNorm},
                           {"-"},
                           {"acLocateToMXTA"},
                           {"acLocateToMXTB"}};

}  // namespace

// The project must not be null, since it is dereferenced from the first members on; Make checks
// this before it constructs a frame.
template <bool Bill>
TVPQWorkQtyFrame<Bill>::TVPQWorkQtyFrame(QWidget* parent,
                                         std::shared_ptr<orva::IORVABaseProject> project)
    : FProject(std::move(project)),
      FStore(std::make_unique<TVPQResultStore>(TVPQResultStore::ForProject(*FProject))) {
  FWidget = new QWidget(parent);
  FWidget->setObjectName(Bill ? "VPQBillQtyFrame" : "VPQNormQtyFrame");
  // The norm table keeps its parent's font.
  if (Bill) {
    // Set on the outer widget before the grid is made, so the child widgets inherit it.
    QFont font("Tahoma");
    font.setPixelSize(11);
    FWidget->setFont(font);
  }
  auto* layout = new QVBoxLayout(FWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  FGrid = new grids::TMirokViewGrid(FWidget);
  FGrid->setObjectName(Bill ? "gvgBillQty" : "gvgNormQty");
  FGrid->SetTreeLineCol(bcAudited);
  layout->addWidget(FGrid);

  auto images = std::make_shared<VPQResultFrame::TGridImages>(*FGrid);
  if (auto* vpqProject = dynamic_cast<IVPQProject*>(FProject.get())) {
    auto& strategy = vpqProject->GetCellTextStrategy();
    // The hooks hold a reference to the project's strategy, not a copy, so the strategy must exist
    // for as long as the grid may call them. The first fits a text into a cell, the second gives
    // the height it needs at a width.
    FGrid->SetTextHooks(
        [&strategy](std::string_view text, grids::ITextMeasurer& measurer,
                    const grids::TPixelRect& rect) {
          return strategy.FitCellText(text, measurer, rect);
        },
        [&strategy](std::string_view text, grids::ITextMeasurer& measurer, std::int32_t width) {
          return strategy.CellTextHeight(text, measurer, width);
        });
  }

  typename TVPQWorkQtyTable<Bill>::THooks hooks;
  VPQResultFrame::SetDialogHooks(hooks, FWidget, *FGrid, FProject, images);
  hooks.FilterForm = [](TVPQDiffFilterValues& values) {
    return TVPQFilterForm::Execute(Bill ? 1 : 2, "", values);
  };
  hooks.SumWindow = TVPQSumQtyFrm::Factory(FWidget);
  // Places the window at the top edge, two thirds across the frame, in screen coordinates. The
  // division comes first and drops the remainder: a width of 1000 gives 333 * 2 = 666, added to
  // the frame's left edge.
  hooks.SumPosition = [this] {
    const QPoint origin = FWidget->mapToGlobal(QPoint(0, 0));
    return std::pair<std::int32_t, std::int32_t>{FWidget->width() / 3 * 2 + origin.x(), origin.y()};
  };
  // Covers changes that do not come from an action of this frame. A call before CreateActions does
  // no harm: Action() finds nothing yet, so FTable is not touched.
  hooks.Changed = [this] { SyncCaptions(); };
  hooks.FocusGrid = [this] {
    // Focus is taken only while the grid is visible and enabled, so a table on a hidden page does
    // not ask for it.
    if (FGrid && FGrid->isVisible() && FGrid->isEnabled()) FGrid->setFocus();
  };

  FTable = std::make_unique<TVPQWorkQtyTable<Bill>>(
      VPQResultFrame::PoolOf(FProject.get()), *FStore, *FGrid, FProject->GetUndoEndEvents(),
      FProject->GetFileName(), std::move(hooks));
  // Other kinds of project get a table without models to locate in. FModels keeps the ownership
  // and the table receives a plain pointer, so FModels must not be replaced or released while the
  // table may still use it.
  if (auto* vpqProject = dynamic_cast<TVPQProject*>(FProject.get())) {
    FModels = ProjectModelSelection(*vpqProject, Bill);
    FTable->Locate().SetModels(FModels.get());
  }
  // Must follow the creation of the table, because it ends in SyncCaptions, which asks the table
  // for its captions.
  CreateActions();
}

// Null is a regular answer that the caller has to handle: it stands for a missing project and for
// a construction that failed with a base::Exception. Exceptions of other types pass through.
template <bool Bill>
std::unique_ptr<IVPQModuleTable> TVPQWorkQtyFrame<Bill>::Make(
    QWidget* parent, std::shared_ptr<orva::IORVABaseProject> project) {
  if (!project) return nullptr;
  try {
    return std::make_unique<TVPQWorkQtyFrame<Bill>>(parent, std::move(project));
  } catch (const base::Exception&) {
    return nullptr;
  }
}

template <bool Bill>
TVPQWorkQtyFrame<Bill>::~TVPQWorkQtyFrame() {
  // The grid belongs to FWidget and can outlive the table, so it loses its source before the table
  // is destroyed.
  if (FGrid) FGrid->SetSource(nullptr);
  FTable.reset();
}

// Creates the actions first, then gives them their images, then builds the menu from them. The
// order matters: menu items with their own caption copy the icon of their action when they are
// made, and would stay without one if the images came later.
template <bool Bill>
void TVPQWorkQtyFrame<Bill>::CreateActions() {
  const std::uint8_t table = Bill ? kBill : kNorm;
  std::vector<QAction*> list;
  for (const auto& def : kBillActions) {
    if ((def.Tables & table) == 0) continue;
    // For the sort action this gives the longer norm caption in the norm table and the plain one
    // in the bill table.
    const char* caption = !Bill && def.NormCaption != nullptr ? def.NormCaption : def.Caption;
    auto* action = new QAction(orva::ToQ(caption), FWidget);
    action->setObjectName(def.Name);
    const TBillCmd cmd = def.Cmd;
    // FWidget is the context object, so Qt drops the connection when the widget is destroyed. The
    // lambda also uses the frame and its table, which therefore have to exist while an action can
    // be triggered.
    QObject::connect(action, &QAction::triggered, FWidget, [this, cmd] {
      Run<Bill>(*FTable, cmd);
      SyncCaptions();
    });
    FActions[def.Name] = action;
    list.push_back(action);
  }
  if (const auto* icons = orva::ORVAIconsDM::IconsModule()) icons->AssignActionImages(list);
  FMenu = new QMenu(FWidget);
  FMenu->setObjectName(Bill ? "pmBill" : "pmNorm");
  for (const auto& [name, caption, tables] : kMenu) {
    if ((tables & table) == 0) continue;
    if (std::string(name) == "-") {
      FMenu->addSeparator();
      continue;
    }
    // at() throws std::out_of_range for a name that this table's actions lack, and Make does not
    // catch that, so a wrong mask or name in kMenu shows as soon as the frame is built.
    QAction* action = FActions.at(name);
    if (caption == nullptr) {
      FMenu->addAction(action);
      continue;
    }
    // An item with a caption of its own runs the action.
    QAction* item = FMenu->addAction(action->icon(), orva::ToQ(caption));
    // The item only forwards its click, so the command and the caption refresh run through the
    // action's own connection and not twice.
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  }
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FGrid, &QWidget::customContextMenuRequested, FWidget, [this](const QPoint& pos) {
    // Over the title and filter rows no row is picked: the row commands would act on the row
    // selected before.
    const std::int32_t row = FGrid->MouseCoord(pos.x(), pos.y()).Y;
    // A negative row passes this test, so the menu still opens there.
    if (row >= 0 && row < FGrid->FixedRows()) return;
    FMenu->popup(FGrid->viewport()->mapToGlobal(pos));
  });
  SyncCaptions();
}

template <bool Bill>
void TVPQWorkQtyFrame<Bill>::WMLocateBusy(std::int32_t wParam) {
  // The handler is static and gets the parameter unchanged; no state of the frame takes part.
  setup::TORVAPQInterprocessCommunication::HandlePeerBusy(wParam);
}

// Null means that this table has no such action, which callers must expect: acHiddenBQSpec, for
// one, exists in the bill table only.
template <bool Bill>
QAction* TVPQWorkQtyFrame<Bill>::Action(const std::string& name) const {
  const auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

// The three captions switch with the table's state. The menu holds these same actions without
// captions of its own, so its entries change along with them.
template <bool Bill>
void TVPQWorkQtyFrame<Bill>::SyncCaptions() {
  if (auto* a = Action("acHiddenDifferentAmp")) a->setText(orva::ToQ(FTable->AmplitudeCaption()));
  if (auto* a = Action("acHiddenBQSpec")) a->setText(orva::ToQ(FTable->FeaturesCaption()));
  if (auto* a = Action("acMaximize")) a->setText(orva::ToQ(FTable->MaximizeItemCaption()));
}

// The member definitions stand in this source file, so both instances are created here for other
// units to link against.
template class TVPQWorkQtyFrame<true>;
template class TVPQWorkQtyFrame<false>;

}  // namespace vpq
