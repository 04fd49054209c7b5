/*
 * Builds the report preview form: a report tree, tool bars, an options row and a status line
 * around one report space, plus the thin page object through which a host window drives it.
 * Picking a report or an option writes the choice into the shared view state and then calls
 * ShowReport, which has the report service show it in the space. Zooming, paging, printing and the
 * workbook exports work on the space directly. Activate attaches the tree's handler and Deactivate
 * detaches it, while SetHooked starts and stops the 250 ms timer that keeps action states and
 * status texts in step with the space.
 */
#include "report/gui/report_preview_page.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/base_project.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"
#include "report/grid_excel_export.h"
#include "report/lur_engine.h"

namespace report::gui {

using orva::FromQ;
using orva::ToQ;

namespace {

// Holds the report ID on report items. Group and type items carry no value here and would read as
// 0, which is a real report ID, so the item's level has to be checked before the role is read.
constexpr int kReportIdRole = Qt::UserRole + 1;

// Counts the ancestors of an item: 0 for a group, 1 for a type, 2 for a report.
int ItemLevel(const QTreeWidgetItem* item) {
  int level = 0;
  for (const QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) ++level;
  return level;
}

// Bill reports (even ids 0..6) leave work mode 1, norm reports (odd ids 1..7) every other.
bool PassesWorkMode(int reportId, std::uint8_t workMode) {
  // IDs outside 0..7 belong to every work mode. Inside the range, mode 1 lists 3 but not 4, and
  // any other mode lists 4 but not 3.
  if (reportId < 0 || reportId > 7) return true;
  return workMode == 1 ? reportId % 2 == 1 : reportId % 2 == 0;
}

bool InRange(int id, int low, int high) {
  return id >= low && id <= high;
}

// Blanks around the number are accepted. On failure value becomes 0, so callers must go by the
// result and not by value.
bool TryInteger(const QString& text, int& value) {
  bool ok = false;
  value = text.trimmed().toInt(&ok);
  return ok;
}

}  // namespace

// The order of steps matters: the layout looks up actions by name, so they are created first, and
// the service takes the view state and the space, so both must exist before EnsureService.
TVPQReportPreviewForm::TVPQReportPreviewForm(std::shared_ptr<orva::IORVABaseProject> project,
                                             TVPQReportPageServices services, QWidget* parent)
    : QWidget(parent), FProject(std::move(project)), FServices(std::move(services)) {
  if (!FProject) throw orva::EORVAAppException("Bad Project");
  setWindowTitle(QStringLiteral("报表预览"));
  setMinimumSize(640, 480);
  FSysInfo = FServices.SysInfo
                 ? FServices.SysInfo
                 : orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  CreateActions();
  CreateLayout();

  // Without a WorkMode service the mode is 0: the tree then lists the even IDs of 0..7, and the
  // quantity buttons, which need mode 2, stay hidden.
  const std::uint8_t workMode = FServices.WorkMode ? FServices.WorkMode(*FProject) : 0;
  auto rules = FServices.Rules ? FServices.Rules(*FProject) : nullptr;
  FViewState = std::make_shared<lur::TVPQReportViewStateService>(FProject->GetModel(), workMode,
                                                                 rules, FSysInfo);
  // The result can be ignored here: on failure the space already shows the reason, and ShowReport
  // tries again.
  EnsureService();

  // The status line follows at once, not only at the next tick of the update timer.
  FSpace->SetOnPageChanged([this] {
    FPageEdit->setText(QString::number(FSpace->PageIndex() + 1));
    // The timer is created at the end of the constructor, so its presence tells that the form is
    // complete enough for UpdateActions.
    if (FUpdateTimer) UpdateActions();
  });
  FSpace->SetOnScaleChanged([this] {
    {
      // The new zoom is only displayed here; the combo box must not send signals as if the user
      // had chosen it.
      const QSignalBlocker block(FZoomCombo);
      FZoomCombo->setEditText(QString::number(FSpace->Zoom()) + "%");
    }
    if (FUpdateTimer) UpdateActions();
  });

  // Building the tree may change the report ID in the view state, so the fit page count and the
  // option controls are read only afterwards.
  BuildReportTree();
  FFitPageEdit->setText(QString::number(FViewState->GetFitPageQty(FViewState->ReportID())));
  UpdateOptionControls();
  {
    // Setting the box from the view state must not look like a click: its handler would show the
    // report and mark the project modified.
    const QSignalBlocker block(FStatistic);
    FStatistic->setChecked(FViewState->IsStatisticQtySeparately());
  }
  FUpdateTimer = new QTimer(this);
  // The timer is only prepared here; SetHooked starts it when the page becomes active.
  FUpdateTimer->setInterval(250);
  connect(FUpdateTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
}

TVPQReportPreviewForm::~TVPQReportPreviewForm() {
  // The service refers to the space; it goes first.
  FService.reset();
}

// Finds an action by its object name. The name must match one given in CreateActions exactly,
// because callers use the result without testing it for null.
QAction* TVPQReportPreviewForm::Action(const QString& name) const {
  return findChild<QAction*>(name);
}

// Creates the actions as named children of the form, so that menus, tool bars and UpdateActions
// can all reach the same object through Action. State set on an action therefore shows wherever it
// is placed.
void TVPQReportPreviewForm::CreateActions() {
  const auto make = [this](const char* name, const char* caption, QKeySequence key,
                           std::function<void()> does) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) action->setShortcut(key);
    // An empty handler leaves the action unconnected; acMultiPage, for one, works through the menu
    // that CreateLayout gives it.
    if (does) connect(action, &QAction::triggered, this, [does] { orva::ORVAGuard::Run(does); });
    return action;
  };
  make("acSetReport", "设定报表范围(&E)", {}, nullptr)->setVisible(false);
  make("acDesignReport", "报表设计(&D)", QKeySequence(Qt::CTRL | Qt::Key_D),
       [this] { FSpace->Design(); });
  make("acExportReport", "导出", {}, [this] {
    if (!EnsureService()) return;
    const std::string path = FService->ExportReportData(base::GetTempPath());
    base::ShowPrompt(path);
  });
  make("acSelectQty", "选择工程量", {}, [this] {
    if (!FServices.SelectQty) return;
    // The selection service gets the flag's value once and false from then on, even if that first
    // selection is cancelled. The report is shown again only when the service returns true.
    const bool first = std::exchange(FFirstSelection, false);
    if (FServices.SelectQty(*FProject, *FViewState, first)) ShowReport(0);
  });
  make("acAutoFit", "自适应", {}, [this] { FSpace->FitPage(); });
  make("acZoomIn", "放大", {}, [this] { FSpace->ZoomIn(); });
  make("acZoomOut", "缩小", {}, [this] { FSpace->ZoomOut(); });
  make("acFirst", "第一页", {}, [this] { FSpace->FirstPage(); });
  make("acPrev", "上一页", {}, [this] { FSpace->PriorPage(); });
  make("acNext", "下一页", {}, [this] { FSpace->NextPage(); });
  make("acLast", "最后一页", {}, [this] { FSpace->LastPage(); });
  make("acSingle", "单页", QKeySequence(Qt::CTRL | Qt::Key_1),
       [this] { FSpace->SetPageLayout(1, 1); });
  make("acDouble", "双页", QKeySequence(Qt::CTRL | Qt::Key_2),
       [this] { FSpace->SetPageLayout(2, 1); });
  make("acMultiPage", "多页", {}, nullptr);
  make("acPrint", "打印", QKeySequence(Qt::CTRL | Qt::Key_P), [this] { FSpace->Print(); });
  make("acExportToExcel", "导出到 EXCEL", {}, [this] { ExportToExcel(); });
  make("acExportToExcelFile", "导出为 EXCEL 文件 (.XLSX)", {}, [this] { ExportToExcelFile(); });
  make("acExportToExistExcelFile", "导出到已有的 EXCEL 文件", {},
       [this] { ExportToExistExcelFile(); });
  // The page closes only where it is a window of its own: inside the project form it stays.
  make("acExit", "退出(&X)", {}, [this] {
    if (isWindow()) close();
  });
  make("acEditPage", "编辑预览(&P)", {}, nullptr)->setVisible(false);

  // This runs before the layout exists, so the form's direct action children are just those made
  // above. Without an icons module they keep their captions alone.
  if (const orva::TORVAIconsModule* icons = orva::ORVAIconsDM::IconsModule()) {
    std::vector<QAction*> actions;
    for (QAction* action : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
      if (action->objectName() != "acExportToExcelFile") actions.push_back(action);
    icons->AssignActionImages(actions);
  }
}

// Stacks the menus, the report bar, a splitter and the status line. The splitter holds the tree on
// the left, and the options row above the report space on the right.
void TVPQReportPreviewForm::CreateLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Main menu: three drop-down menus on a tool bar.
  FMainMenuBar = new QToolBar(QStringLiteral("主菜单"), this);
  const auto menu = [this](const char* caption, std::initializer_list<const char*> names) {
    auto* button = new QToolButton(FMainMenuBar);
    button->setText(QString::fromUtf8(caption));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* popup = new QMenu(button);
    for (const char* name : names) {
      // An empty name in the list stands for a separator.
      if (*name == 0)
        popup->addSeparator();
      else
        popup->addAction(Action(QString::fromLatin1(name)));
    }
    // Greyed entries tell why in their tool tips.
    popup->setToolTipsVisible(true);
    button->setMenu(popup);
    FMainMenuBar->addWidget(button);
  };
  menu("操作(&C)", {"acSetReport", "acDesignReport", "acEditPage", "", "acPrint", "", "acExit"});
  menu("导出(&O)", {"acExportReport", "", "acExportToExcel", "acExportToExcelFile",
                    "acExportToExistExcelFile"});
  menu("查看(&L)", {"acFirst", "acPrev", "acNext", "acLast", "", "acZoomIn", "acZoomOut",
                    "acAutoFit", "", "acSingle", "acDouble"});
  layout->addWidget(FMainMenuBar);

  // Report tool bar.
  FReportBar = new QToolBar(QStringLiteral("报表工具栏"), this);
  FReportBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FReportBar->addAction(Action("acPrint"));
  FReportBar->addSeparator();
  FReportBar->addAction(Action("acFirst"));
  FReportBar->addAction(Action("acPrev"));
  FPageEdit = new QLineEdit(FReportBar);
  FPageEdit->setFixedWidth(48);
  FPageEdit->setAlignment(Qt::AlignCenter);
  connect(FPageEdit, &QLineEdit::returnPressed, this,
          [this] { AcceptPageText(FPageEdit->text()); });
  FReportBar->addWidget(FPageEdit);
  FReportBar->addAction(Action("acNext"));
  FReportBar->addAction(Action("acLast"));
  FReportBar->addSeparator();
  FReportBar->addAction(Action("acZoomIn"));
  FReportBar->addAction(Action("acZoomOut"));
  FZoomCombo = new QComboBox(FReportBar);
  FZoomCombo->setEditable(true);
  FZoomCombo->addItems({"200%", "150%", "100%", "75%", "50%", "25%", "10%",
                        QStringLiteral("自适应"), QStringLiteral("页宽"), QStringLiteral("整页")});
  FZoomCombo->setEditText(QStringLiteral("整页"));
  FZoomCombo->setInsertPolicy(QComboBox::NoInsert);
  connect(FZoomCombo, &QComboBox::textActivated, this,
          [this](const QString& text) { ApplyZoomText(text); });
  // With NoInsert, typed text that is not in the list, such as 120%, activates no item, so Enter
  // in the line edit is handled separately.
  connect(FZoomCombo->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { ApplyZoomText(FZoomCombo->currentText()); });
  FReportBar->addWidget(FZoomCombo);
  FReportBar->addAction(Action("acAutoFit"));
  FReportBar->addSeparator();
  FReportBar->addAction(Action("acSingle"));
  FReportBar->addAction(Action("acDouble"));
  // The page picker: layouts of rows × columns of pages.
  auto* picker = new QMenu(this);
  for (int down = 1; down <= 3; ++down)
    for (int across = 1; across <= 3; ++across) {
      // The label gives rows first while SetPageLayout takes the number across first: the entry 2
      // × 3 calls SetPageLayout(3, 2).
      QAction* choice = picker->addAction(QStringLiteral("%1 × %2").arg(down).arg(across));
      connect(choice, &QAction::triggered, this,
              [this, down, across] { FSpace->SetPageLayout(across, down); });
    }
  Action("acMultiPage")->setMenu(picker);
  FReportBar->addAction(Action("acMultiPage"));
  // The action has no handler of its own, so a click on the button must open the picker at once.
  if (auto* button = qobject_cast<QToolButton*>(FReportBar->widgetForAction(Action("acMultiPage"))))
    button->setPopupMode(QToolButton::InstantPopup);
  FReportBar->addSeparator();
  FReportBar->addAction(Action("acExportToExcel"));
  FReportBar->addAction(Action("acExportToExcelFile"));
  FReportBar->addAction(Action("acExportToExistExcelFile"));
  layout->addWidget(FReportBar);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  FLeftPanel = new QWidget(splitter);
  auto* left = new QVBoxLayout(FLeftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  FTree = new QTreeWidget(FLeftPanel);
  FTree->setObjectName(QStringLiteral("tvReport"));
  FTree->setHeaderHidden(true);
  FTree->setRootIsDecorated(false);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  left->addWidget(FTree);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  FOptionsBar = new QToolBar(right);
  FBillQty = new QRadioButton(QStringLiteral("清单工程量"), FOptionsBar);
  FNormQty = new QRadioButton(QStringLiteral("定额工程量"), FOptionsBar);
  // The default choices are checked before the toggled handlers are connected below. Those
  // handlers use the view state, which the constructor creates only after the layout.
  FBillQty->setChecked(true);
  // Radio buttons under one parent exclude each other by default, so all four would form a single
  // choice. A group for each pair keeps quantity and item kind independent.
  auto* qtyGroup = new QButtonGroup(this);
  qtyGroup->addButton(FBillQty);
  qtyGroup->addButton(FNormQty);
  FEntityItem = new QRadioButton(QStringLiteral("实体项目"), FOptionsBar);
  FMeasureItem = new QRadioButton(QStringLiteral("措施项目"), FOptionsBar);
  FEntityItem->setChecked(true);
  auto* itemGroup = new QButtonGroup(this);
  itemGroup->addButton(FEntityItem);
  itemGroup->addButton(FMeasureItem);
  FStatistic = new QCheckBox(QStringLiteral("审增量和审减量分开统计"), FOptionsBar);
  // The actions returned by addWidget are kept because a widget on a tool bar is shown and hidden
  // through its action, not through the widget itself.
  FBillQtyAction = FOptionsBar->addWidget(FBillQty);
  FNormQtyAction = FOptionsBar->addWidget(FNormQty);
  FSelectQtyAction = Action("acSelectQty");
  FOptionsBar->addAction(FSelectQtyAction);
  FEntityItemAction = FOptionsBar->addWidget(FEntityItem);
  FMeasureItemAction = FOptionsBar->addWidget(FMeasureItem);
  FStatisticAction = FOptionsBar->addWidget(FStatistic);
  FOptionsBar->addSeparator();
  FOptionsBar->addWidget(new QLabel(QStringLiteral(" 适应页数 "), FOptionsBar));
  FFitPageEdit = new QLineEdit(FOptionsBar);
  FFitPageEdit->setFixedWidth(48);
  FOptionsBar->addWidget(FFitPageEdit);
  connect(FFitPageEdit, &QLineEdit::returnPressed, this,
          [this] { orva::ORVAGuard::Run([this] { AcceptFitPageText(FFitPageEdit->text()); }); });
  // A radio button that gets checked sets its choice and shows the report again.
  const auto onChecked = [this](QRadioButton* button, std::function<void()> choose) {
    connect(button, &QRadioButton::toggled, this, [this, choose](bool on) {
      // One change of choice toggles two buttons, one off and one on. Ignoring the off signal
      // shows the report once instead of twice.
      if (!on) return;
      choose();
      // These choices are passed as not stored, so they leave the project unmodified, unlike the
      // statistic box below and the fit page count.
      OptionChanged(false);
    });
  };
  onChecked(FBillQty, [this] { FViewState->SetBillQtyForReport(true); });
  onChecked(FNormQty, [this] { FViewState->SetBillQtyForReport(false); });
  onChecked(FMeasureItem, [this] { FViewState->SetMeasureItem(true); });
  onChecked(FEntityItem, [this] { FViewState->SetMeasureItem(false); });
  connect(FStatistic, &QCheckBox::toggled, this, [this](bool on) {
    FViewState->SetStatisticQtySeparately(on);
    OptionChanged(true);
  });
  rightLayout->addWidget(FOptionsBar);
  FSpace = new lur::gui::TORVAReportSpace(right);
  rightLayout->addWidget(FSpace, 1);
  splitter->addWidget(FLeftPanel);
  splitter->addWidget(right);
  // Extra width goes to the report side; the tree keeps its size when the window grows.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 800});
  layout->addWidget(splitter, 1);

  FStatusBar = new QWidget(this);
  auto* status = new QHBoxLayout(FStatusBar);
  status->setContentsMargins(4, 2, 4, 2);
  // The first two labels have a fixed width for the page number and the page count; the third
  // takes the remaining width for the zoom text.
  for (int i = 0; i < 3; ++i) {
    FStatus[i] = new QLabel(FStatusBar);
    FStatus[i]->setFrameShape(QFrame::StyledPanel);
    if (i < 2) {
      FStatus[i]->setFixedWidth(100);
      FStatus[i]->setAlignment(Qt::AlignCenter);
    } else {
      FStatus[i]->setMinimumWidth(150);
    }
    status->addWidget(FStatus[i], i == 2 ? 1 : 0);
  }
  layout->addWidget(FStatusBar);

  setContextMenuPolicy(Qt::ActionsContextMenu);
  addActions({Action("acPrint"), Action("acExportToExcel"), Action("acExportToExcelFile"),
              Action("acExportToExistExcelFile")});
  auto* escape = new QAction(this);
  escape->setShortcut(Qt::Key_Escape);
  // Escape goes through acExit instead of closing directly, so the test for a window of its own
  // applies to the key as well.
  connect(escape, &QAction::triggered, this, [this] { Action("acExit")->trigger(); });
  addAction(escape);
}

// Creates the service on first need and keeps it. If construction throws, FService stays empty,
// the space shows the report name with the error, and the next call tries again.
bool TVPQReportPreviewForm::EnsureService() {
  if (FService) return true;
  try {
    // The pool is looked up through a reference to the form's own FServices, so the service must
    // not outlive the form. The project is captured as a shared pointer and stays alive with the
    // lambda.
    TVPQReportPageServices& services = FServices;
    auto project = FProject;
    FService = std::make_unique<lur::TVPQReportService>(
        FProject, FViewState, FSpace,
        [&services, project]() -> lur::IVPQReportDataPool* {
          return services.Pool ? services.Pool(*project) : nullptr;
        },
        FSysInfo);
    // A rebuild request noted while there was no service ends here, so ShowReport does not pass it
    // on to the service just made.
    FNeedsRebuild = false;
    return true;
  } catch (const std::exception& e) {
    std::string name;
    FViewState->GetReportName(name);
    FSpace->ShowFailure(name, e.what());
    return false;
  }
}

// Shows the report the view state currently holds, so callers set their choice there first. The
// flag goes to the service unchanged. If there is no service the method stops, with the failure
// already visible in the space.
void TVPQReportPreviewForm::ShowReport(int flag) {
  if (!FSpace->HasPreview()) {
    // The space builds only once shown.
    if (!isVisible()) show();
    FSpace->show();
  }
  if (!EnsureService()) return;
  if (FNeedsRebuild) {
    FService->SetNeedsRebuild(true);
    FNeedsRebuild = false;
  }
  FService->ShowReportEx(flag);
}

// Shows the report with the changed option. With stored set, it then takes the model's pending
// command and marks the project modified; the statistic box and the fit page count use this.
void TVPQReportPreviewForm::OptionChanged(bool stored) {
  ShowReport(0);
  if (stored) {
    if (auto model = FProject->GetModel()) model->TakePendingCommand();
    FProject->MarkModified(true);
  }
}

// Fills the tree with groups, types and reports by crossing every group with every type, so a type
// heading appears under each group even where no report matches. If one of the three tables is
// missing, the tree stays empty.
void TVPQReportPreviewForm::BuildReportTree() {
  // Clearing the tree and setting its current item would otherwise send currentItemChanged and
  // could start showing a report while the tree is still being built.
  const QSignalBlocker block(FTree);
  FTree->clear();
  auto groups = FSysInfo ? FSysInfo->FindTable("DB", "ReportGroupDict") : nullptr;
  auto types = FSysInfo ? FSysInfo->FindTable("DB", "ReportTypeDict") : nullptr;
  auto reports = FSysInfo ? FSysInfo->FindTable("DB", "ReportDict") : nullptr;
  if (!groups || !types || !reports) return;
  const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon reportIcon = style()->standardIcon(QStyle::SP_FileIcon);
  QTreeWidgetItem* first = nullptr;
  QTreeWidgetItem* current = nullptr;
  for (int g = 0; g < groups->Count(); ++g) {
    auto group = groups->Item(g);
    auto* groupItem = new QTreeWidgetItem(FTree, {ToQ(group->GetAsString("Description"))});
    groupItem->setIcon(0, folderIcon);
    for (int t = 0; t < types->Count(); ++t) {
      auto type = types->Item(t);
      auto* typeItem = new QTreeWidgetItem(groupItem, {ToQ(type->GetAsString("Description"))});
      typeItem->setIcon(0, folderIcon);
      for (int r = 0; r < reports->Count(); ++r) {
        auto report = reports->Item(r);
        const int id = report->ID();
        if (report->GetAsInteger("ReportGroupID") != group->ID() ||
            report->GetAsInteger("ReportTypeID") != type->ID() ||
            !PassesWorkMode(id, FViewState->WorkMode()))
          continue;
        auto* item = new QTreeWidgetItem(typeItem, {ToQ(report->GetAsString("Description"))});
        item->setIcon(0, reportIcon);
        item->setData(0, kReportIdRole, id);
        // The fallback is taken only from the first type of the first group. If no report is
        // listed there and the held one is not in the tree, no item becomes current and the view
        // state keeps its ID.
        if (first == nullptr && g == 0 && t == 0) first = item;
        if (id == FViewState->ReportID() && current == nullptr) current = item;
      }
    }
  }
  FTree->expandAll();
  // The report the view state holds when the tree lists it, else the first report, which the
  // view state then takes (a report the work mode leaves out is never shown).
  if (current == nullptr && first != nullptr) {
    current = first;
    FViewState->SetReportID(first->data(0, kReportIdRole).toInt());
  }
  if (current != nullptr) FTree->setCurrentItem(current);
}

// Reacts to report items only, and ignores the report already held, so selecting it again causes
// no rebuild. The view state gets the new ID first, since everything after it reads the current
// report from there.
void TVPQReportPreviewForm::SelectTreeItem(QTreeWidgetItem* item) {
  if (item == nullptr || ItemLevel(item) != 2) return;
  const int id = item->data(0, kReportIdRole).toInt();
  if (id == FViewState->ReportID()) return;
  FViewState->SetReportID(id);
  FFitPageEdit->setText(QString::number(FViewState->GetFitPageQty(id)));
  // The handler is detached while the report is shown, so a selection change in that time cannot
  // start a second show inside the first. The local object attaches it again on leaving, also when
  // ShowReport throws.
  AttachTreeHandler(false);
  struct TReattach {
    TVPQReportPreviewForm* Form;
    ~TReattach() { Form->AttachTreeHandler(true); }
  } reattach{this};
  ShowReport(0);
  // Puts the tree back on the report just shown, in case the current item moved while the handler
  // was off.
  FTree->setCurrentItem(item);
  UpdateOptionControls();
}

// Disconnecting first keeps at most one connection, so attaching twice in a row does not make one
// selection run the handler twice.
void TVPQReportPreviewForm::AttachTreeHandler(bool attach) {
  disconnect(FTreeHandler);
  if (attach)
    FTreeHandler = connect(FTree, &QTreeWidget::currentItemChanged, this,
                           [this](QTreeWidgetItem* item) { SelectTreeItem(item); });
}

// Shows only the options that apply to the current report, so it must run after each change of the
// report ID.
void TVPQReportPreviewForm::UpdateOptionControls() {
  const int id = FViewState->ReportID();
  // IDs 0..7 get the entity and measure choice, all others the quantity selection. Report 9 in
  // work mode 2 shows the selection and both quantity buttons; in mode 1 it shows the selection
  // alone.
  const bool selectQty = !InRange(id, 0, 7);
  FSelectQtyAction->setVisible(selectQty);
  FBillQtyAction->setVisible(FViewState->WorkMode() == 2 && selectQty);
  FNormQtyAction->setVisible(FViewState->WorkMode() == 2 && selectQty);
  FEntityItemAction->setVisible(InRange(id, 0, 7));
  FMeasureItemAction->setVisible(InRange(id, 0, 7));
  // Separate statistics are offered for 0, 1, 4 and 5 and for the even IDs from 8 to 30: report 10
  // has the box, reports 2, 9 and 32 do not.
  const bool separate =
      id == 0 || id == 1 || id == 4 || id == 5 || (InRange(id, 8, 30) && id % 2 == 0);
  FStatisticAction->setVisible(separate);
}

// Blank text is ignored and returns false. Text such as abc or -1 throws with the bad integer
// message, while 0 is accepted. A valid count is stored for the current report only.
bool TVPQReportPreviewForm::AcceptFitPageText(const QString& text) {
  const QString trimmed = text.trimmed();
  int value = 0;
  if (trimmed.isEmpty() || !TryInteger(trimmed, value) || value < 0) {
    if (!trimmed.isEmpty())
      throw orva::EORVAAppException(base::Format(kMsgBadInteger, {FromQ(text)}));
    return false;
  }
  FViewState->SetFitPageQty(FViewState->ReportID(), value);
  OptionChanged(true);
  return true;
}

// Page numbers are typed from 1, while the space counts from 0. With 5 pages, 3 goes to index 2, 5
// and 9 both go to the last page and leave 5 in the box, and 0 or -2 go to the first and leave 1.
// Text that is no number moves nothing and returns false.
bool TVPQReportPreviewForm::AcceptPageText(const QString& text) {
  int value = 0;
  if (text.trimmed().isEmpty() || !TryInteger(text, value)) return false;
  const int count = FSpace->Preview() ? FSpace->Preview()->PageCount() : 0;
  if (value >= 1 && value < count) {
    FSpace->GoToPage(value - 1);
  } else if (value >= count && value >= 1) {
    FPageEdit->setText(QString::number(count));
    FSpace->LastPage();
  } else {
    FPageEdit->setText(QStringLiteral("1"));
    FSpace->FirstPage();
  }
  return true;
}

// The three named choices must be spelled exactly as in the list filled by CreateLayout. Anything
// else is read as a percentage with or without the sign, so 75% and 75 both set 75, and text that
// is no number is ignored.
void TVPQReportPreviewForm::ApplyZoomText(const QString& text) {
  lur::gui::TLURPreview* preview = FSpace->Preview();
  if (text == QStringLiteral("自适应")) {
    if (preview) preview->SetZoomMode(5);
  } else if (text == QStringLiteral("页宽")) {
    if (preview) preview->SetZoomMode(3);
  } else if (text == QStringLiteral("整页")) {
    FSpace->FitPage();
  } else {
    QString number = text;
    number.remove('%');
    int percent = 0;
    if (!TryInteger(number, percent)) return;
    FSpace->SetZoom(percent);
  }
}

// Derives every state afresh from the space and remembers nothing between calls, so the timer, the
// page and zoom callbacks and SetHooked can call it at any time.
void TVPQReportPreviewForm::UpdateActions() {
  const bool preview = FSpace->HasPreview();
  if (preview) {
    FStatus[0]->setText(ToQ(base::Format("第 %d 页", {FSpace->PageIndex() + 1})));
    FStatus[1]->setText(
        ToQ(base::Format("共 %d 页", {FSpace->Preview() ? FSpace->Preview()->PageCount() : 0})));
    FStatus[2]->setText(ToQ(base::Format("当前预览放大率：%d％", {FSpace->Zoom()})));
  } else {
    for (QLabel* panel : FStatus) panel->clear();
  }
  // Design, print, export and the page box depend on a loaded template, not on whether a preview
  // exists.
  const bool hasTemplate = FSpace->MetaData() != nullptr;
  Action("acDesignReport")->setEnabled(hasTemplate);
  Action("acPrint")->setEnabled(hasTemplate);
  // Despite their names, first tells that there is a page before the current one and last that
  // there is one after it.
  const bool first = preview && hasTemplate && !FSpace->IsFirstPage();
  const bool last = preview && hasTemplate && !FSpace->IsLastPage();
  Action("acFirst")->setEnabled(first);
  Action("acPrev")->setEnabled(first);
  Action("acNext")->setEnabled(last);
  Action("acLast")->setEnabled(last);
  // Zooming out is greyed at 10 percent and zooming in at 500, the ends of the range the two
  // buttons work in.
  Action("acZoomOut")->setEnabled(FSpace->Zoom() > 10);
  Action("acZoomIn")->setEnabled(FSpace->Zoom() < 500);
  FPageEdit->setEnabled(hasTemplate);
  for (const char* name : {"acExportToExcel", "acExportToExcelFile", "acExportToExistExcelFile"})
    Action(name)->setEnabled(hasTemplate);
  // Inside the project window there is no page to close: the entry says so instead of doing
  // nothing.
  QAction* exit = Action("acExit");
  exit->setEnabled(isWindow());
  // text() returns a copy, so removing the shortcut mark shortens the tool tip and leaves the menu
  // caption as it is.
  exit->setToolTip(isWindow() ? exit->text().remove(QStringLiteral("(&X)"))
                              : QString::fromUtf8(kHintExitInProjectWindow));
  exit->setStatusTip(isWindow() ? QString() : exit->toolTip());
}

// Only the tree is disconnected here; the update timer is stopped separately through SetHooked.
void TVPQReportPreviewForm::Deactivate() {
  AttachTreeHandler(false);
}

// The design permission is read again at each activation, so a change of it shows the next time
// the page is entered.
void TVPQReportPreviewForm::Activate() {
  const bool design = FViewState->IsDesignAllowed();
  Action("acDesignReport")->setVisible(design);
  Action("acExportReport")->setVisible(design);
  AttachTreeHandler(true);
}

void TVPQReportPreviewForm::ShowPage() {
  if (FViewState->IsPopSetReportRangeForm()) Action("acSetReport")->trigger();
  ShowReport(0);
}

// Updates once before starting the timer, so the actions are right at once and not only after the
// first 250 ms.
void TVPQReportPreviewForm::SetHooked(bool hooked) {
  if (hooked) {
    UpdateActions();
    FUpdateTimer->start();
  } else {
    FUpdateTimer->stop();
  }
}

// A changed comparison result only marks the report as outdated; nothing is rebuilt until the next
// ShowReport. The mark goes to the service if there is one, else the form keeps it.
void TVPQReportPreviewForm::HandleMessage(int message) {
  if (message != kMsgCompareResultChanged) return;
  if (FService)
    FService->SetNeedsRebuild(true);
  else
    FNeedsRebuild = true;
}

// ---- workbook exports ----

bool TVPQReportPreviewForm::CheckExcelFile(const std::string& fileName, bool mustExist,
                                           bool checkExt) {
  // The checks below run in order, and the first that fails shows its message with the file name
  // and returns false, so callers only need to stop.
  const auto refuse = [&](const char* format) {
    base::ShowPrompt(base::Format(format, {fileName}));
    return false;
  };
  // A missing file ends the checks either way: it is refused when the export needs an existing
  // workbook, and accepted when a new one will be written.
  if (!base::FileExists(fileName)) return mustExist ? refuse("文件[%s]不存在！") : true;
  if (checkExt && !base::SameText(base::ExtractFileExt(fileName), kExcelExtension))
    return refuse("文件[%s]不是Excel文件!");
  // Only a denied permission counts as read only here; other errors from access go on to the lock
  // test.
  if (::access(fileName.c_str(), W_OK) != 0 && errno == EACCES) return refuse("文件[%s]只读!");
  if (base::IsFileLocked(fileName)) return refuse("文件[%s]已经被打开!");
  return true;
}

// Joins folder, project description and report name: folder /tmp, project A and report B give
// /tmp/A-B plus the Excel extension.
std::string TVPQReportPreviewForm::ProposedExportName(const std::string& folder) const {
  std::string report;
  FViewState->GetReportName(report);
  return base::IncludeTrailingPathDelimiter(folder) + FProject->GetDescription() + "-" + report +
         kExcelExtension;
}

// Common end of the three workbook exports. The report's name is put into the context, if there is
// one, before the space exports. The provider text is a list of key=value pairs in which type
// tells the exports apart: open, new or append.
bool TVPQReportPreviewForm::ExportTo(const std::string& provider) {
  auto context = FSpace->Context();
  if (context) {
    std::string name;
    FViewState->GetReportName(name);
    context->ReportName() = name;
  }
  return FSpace->Export(provider);
}

void TVPQReportPreviewForm::ExportToExcel() {
  if (!lur::LUREngineUtils::IsExcelInstalled()) {
    base::ShowPrompt(std::string(kMsgNoExcel) + kMsgNoExcelHint);
    return;
  }
  // A new workbook in the private temporary folder, opened with the desktop's application.
  const std::string folder = base::GetWinTempDir();
  if (folder.empty()) throw orva::EORVAAppException("临时文件夹不可用");
  // The temporary name serves only as a stem. A file under the bare name is removed, and the
  // workbook is written under the same name with the Excel extension added.
  const std::string stem = base::GetTempFile(folder, "report-");
  std::remove(stem.c_str());
  const std::string file = stem + kExcelExtension;
  // The file is handed to the desktop only after the export reports success.
  if (ExportTo("provider=excelwriter; path=" + file + "; option=ignore; type=open"))
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(file)));
}

void TVPQReportPreviewForm::ExportToExcelFile() {
  // The name goes into the folder the last export went to; the comparison's folder before.
  orva::TORVASaveDialog dialog(this, "ProjectPath", base::ExtractFilePath(FProject->GetFileName()));
  dialog.SetDefaultExt("xlsx");
  dialog.SetTitle("导出到 Excel");
  dialog.SetFilter("Execl 数据文件|*.xlsx|所有文件|*.*");
  dialog.SetFileName(ProposedExportName(dialog.InitialFolder()));
  // The target may be missing and may have any extension, but a file already there must be
  // writable and not locked.
  if (!dialog.Execute() || !CheckExcelFile(dialog.FileName(), false, false)) return;
  try {
    // An error during the export is shown as a prompt here and does not reach the guard around the
    // action; a false result gives the general failure message.
    const bool done = ExportTo(base::Format(
        "provider=excelwriter; path=%s; option=ignore; type=new", {dialog.FileName()}));
    base::ShowPrompt(done ? kMsgExportSucceeded : kMsgExportFailed);
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
  }
}

void TVPQReportPreviewForm::ExportToExistExcelFile() {
  orva::TORVAOpenDialog dialog(this, "ProjectPath", "");
  dialog.SetTitle("导出到 Excel");
  dialog.SetFilter("Execl 数据文件|*.xlsx|所有文件|*.*");
  // Appending needs a workbook to add to, so the file must exist and have the Excel extension,
  // besides being writable and not locked.
  if (!dialog.Execute() || !CheckExcelFile(dialog.FileName(), true, true)) return;
  try {
    const bool done = ExportTo(base::Format(
        "provider=excelwriter; path=%s; option=ignore; type=append", {dialog.FileName()}));
    base::ShowPrompt(done ? kMsgExportSucceeded : kMsgExportFailed);
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
  }
}

// ---- the page ----

TVPQReportPreviewPage::~TVPQReportPreviewPage() {
  // The form also has the owner window as its parent, so the window may have deleted it already.
  // Deleting null does nothing, and for the same reason the methods below test FForm first.
  delete FForm.data();
}

void TVPQReportPreviewPage::Deactivate() {
  if (FForm) FForm->Deactivate();
}

void TVPQReportPreviewPage::Activate() {
  if (FForm) FForm->Activate();
}

// Shows the report as a step apart from Activate, which only prepares the design actions and the
// tree handler.
void TVPQReportPreviewPage::AfterActivate() {
  if (FForm) FForm->ShowPage();
}

// Active here means that the update timer runs; the tree handler is governed by Activate and
// Deactivate.
void TVPQReportPreviewPage::SetActive(bool active) {
  if (FForm) FForm->SetHooked(active);
}

QWidget* TVPQReportPreviewPage::GetNavBarControl() {
  return FForm ? FForm->NavigationPanel() : nullptr;
}

QWidget* TVPQReportPreviewPage::GetStatusControl() {
  return FForm ? FForm->StatusBar() : nullptr;
}

// Only the message number is passed on; its two parameters are not used.
void TVPQReportPreviewPage::HandleMessage(int message, std::intptr_t, std::intptr_t) {
  if (FForm) FForm->HandleMessage(message);
}

// Creates the form as a child of ownerForm and wraps it in the page, which deletes it when
// released. Each form gets its own copy of the factory's services. A null project makes the form's
// constructor throw, so no page is returned.
std::shared_ptr<orva::IORVAProjectModuleUI> TVPQReportPreviewFormFactory::Create(
    QWidget* ownerForm, int, orva::TORVAToolbarConfig*, orva::IORVAProgressBarIntf*,
    orva::IORVAMenuService*, std::shared_ptr<orva::IORVABaseProject> project) {
  auto* form = new TVPQReportPreviewForm(std::move(project), FServices, ownerForm);
  return std::make_shared<TVPQReportPreviewPage>(form);
}

}  // namespace report::gui
