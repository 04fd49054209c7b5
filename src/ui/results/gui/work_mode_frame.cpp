/*
 * Shows the work items of the audited (A) and the submitted (B) project in two grids side by side
 * and paints what doesn't match. RowChanged fills each side's element list for the selected result
 * row; the chosen entry, or the chosen finish when finishes are shown, gives an element ID that
 * ShowWorkItems turns into view filters. CompareSides has to run after that, because it rebuilds
 * FMatch from the rows now in the grids and CellPainted reads FMatch during painting. Position i
 * of a combo box stands for Entries[i] or FinishIDs[i], so list and vector must change together.
 */
#include "ui/results/gui/work_mode_frame.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_adapter_intf.h"
#include "compare/hash_key_generator.h"
#include "compare/room_relations.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "framework/base_project.h"
#include "framework/gui/qt_text.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/grids/multi_view_linker.h"
#include "ui/results/gui/result_frame_support.h"

namespace vpq {

namespace {

const grids::TColor kWorkYellow = 0x0080FFFF;
constexpr int kElementPanelWidth = 300;
constexpr int kComboWidth = 250;

// A record without the named field gives an empty string, so callers need no test of their own.
std::string TextOf(const zeb::IZEBRecord& record, const char* name) {
  auto field = record.Field(name);
  return field ? field->GetAsString() : std::string();
}

// The drop-down list wide enough for its longest entry.
void AdjustDropDownWidth(QComboBox& combo) {
  const QFontMetrics metrics(combo.font());
  int widest = 0;
  for (int i = 0; i < combo.count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(combo.itemText(i)));
  // The list is not made narrower than the box: in a 250 pixel box a widest entry of 200 gives
  // 250, and one of 300 gives 330.
  combo.view()->setMinimumWidth(std::max(combo.width(), widest + 30));
}

}  // namespace

// The steps build on each other: BuildSide makes the grids, BindSide connects them to the data,
// and only then can ShowWorkItems and CompareSides work on them. Both sides start with ID -1,
// which stands for no element throughout this class.
TVPQWorkModeFrame::TVPQWorkModeFrame(QWidget* parent, IVPQProject* project)
    : QWidget(parent), FProject(project) {
  setObjectName("TVPQWorkModeFrame");
  // The cast gives null for a null project or one that is no IORVABaseProject; the handling of
  // pending changes is then skipped.
  auto* base = dynamic_cast<orva::IORVABaseProject*>(FProject);
  auto comparison = base ? base->GetModel() : nullptr;
  // Binding views may leave changes in the comparison model's capture; only those that this
  // creation made are dropped.
  const bool hadPending = comparison && comparison->HasPendingChanges();

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("splWorkMode");
  // Neither side can be dragged down to nothing, so both projects stay in view.
  splitter->setChildrenCollapsible(false);
  layout->addWidget(splitter);
  BuildSide(true, splitter);
  BuildSide(false, splitter);
  FSplitter = splitter;

  FMenu = new QMenu(this);
  FMenu->setObjectName("pmWorkModel");
  FMaximize = FMenu->addAction(orva::ToQ(kCaptionMaximize));
  FMaximize->setObjectName("mniMaximize");
  QObject::connect(FMaximize, &QAction::triggered, this, [this] {
    // The caption is read before SetMaximized swaps it, so the callback gets the direction the
    // user chose.
    const bool maximize = base::SameText(orva::FromQ(FMaximize->text()), kCaptionMaximize);
    if (FOnMaximize)
      FOnMaximize(maximize ? TVPQPanelMaximize::pmLower : TVPQPanelMaximize::pmRestore);
    SetMaximized(maximize);
  });

  for (bool sideA : {true, false}) BindSide(sideA);
  for (bool sideA : {true, false}) {
    grids::TZEBGrid* grid = Side(sideA).Grid;
    grid->InnerGrid().setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        &grid->InnerGrid(), &QWidget::customContextMenuRequested, this,
        [this, grid](const QPoint& at) { FMenu->popup(grid->InnerGrid().mapToGlobal(at)); });
    // The grid asks for the colour when it needs it and nothing is stored per cell, so the
    // painting follows the latest result in FMatch. Other attributes are left as the grid set
    // them.
    auto& events = grid->GridCore().Events();
    events.OnQueryCellAttribute = [this, sideA](int col, int row, grids::TCellAttributes asked,
                                                grids::TCellAttrInfo& info) {
      if ((asked & grids::ca::kBackColor) && CellPainted(sideA, col, row))
        info.BackColor = kWorkYellow;
    };
  }
  ShowWorkItems(true, -1);
  ShowWorkItems(false, -1);
  CompareSides();
  UpdatePanels();
  if (comparison && !hadPending && comparison->TakePendingCommand() && base)
    base->MarkModified(false);
}

TVPQWorkModeFrame::~TVPQWorkModeFrame() {
  // Qt deletes the child grids in the QWidget destructor, which runs after this class's own
  // members are destroyed. The grids are therefore cleared here, while the linkers, settings and
  // views they were bound to still exist, and the linkers stop observing after that.
  for (bool sideA : {true, false}) {
    TSide& side = Side(sideA);
    side.Grid->Clear();
    if (side.Linker) side.Linker->DetachObservers();
  }
}

void TVPQWorkModeFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The audited side takes half the width (halves rounded to even) and 10 pixels more.
  const int half = static_cast<int>(std::nearbyint(width() / 2.0));
  // A width of 801 halves to 400.5, which rounds to 400, and gives 410 and 391. The second size is
  // kept from going below 0 in a very narrow frame. Each resize sets both sizes anew, so a
  // splitter position dragged by the user lasts until the next one.
  FSplitter->setSizes({half + 10, std::max(width() - half - 10, 0)});
}

// Builds the widgets of one side without any data. Both sides run through the same code and differ
// in the box title and in the A or B at the end of the object names, such as cbbElementA and
// cbbElementB.
void TVPQWorkModeFrame::BuildSide(bool sideA, QWidget* parent) {
  TSide& side = Side(sideA);
  const char* suffix = sideA ? "A" : "B";
  auto name = [suffix](const char* stem) { return QString::fromLatin1(stem) + suffix; };
  auto* back = new QWidget(parent);
  back->setObjectName(name("pnlBackProj"));
  auto* backLayout = new QVBoxLayout(back);
  backLayout->setContentsMargins(0, 0, 0, 0);
  side.Box = new QGroupBox(orva::ToQ(sideA ? "审核工程" : "送审工程"), back);
  side.Box->setObjectName(name("gbProj"));
  backLayout->addWidget(side.Box);
  auto* inBox = new QVBoxLayout(side.Box);
  inBox->setContentsMargins(2, 2, 2, 2);
  side.TopPanel = new QWidget(side.Box);
  side.TopPanel->setObjectName(name("pnlTop"));
  auto* top = new QHBoxLayout(side.TopPanel);
  top->setContentsMargins(0, 0, 0, 0);

  side.ElementPanel = new QWidget(side.TopPanel);
  side.ElementPanel->setObjectName(name("pnlElement"));
  side.ElementPanel->setFixedWidth(kElementPanelWidth);
  auto* elementRow = new QHBoxLayout(side.ElementPanel);
  elementRow->setContentsMargins(2, 2, 2, 2);
  side.ElementLabel = new QLabel(orva::ToQ("构件："), side.ElementPanel);
  side.ElementLabel->setObjectName(name("lblElement"));
  side.Elements = new QComboBox(side.ElementPanel);
  side.Elements->setObjectName(name("cbbElement"));
  side.Elements->setFixedWidth(kComboWidth);
  elementRow->addWidget(side.ElementLabel);
  elementRow->addWidget(side.Elements);
  elementRow->addStretch();
  top->addWidget(side.ElementPanel);

  side.FinishPanel = new QWidget(side.TopPanel);
  side.FinishPanel->setObjectName(name("pnlFinishEntName"));
  auto* finishRow = new QHBoxLayout(side.FinishPanel);
  finishRow->setContentsMargins(2, 2, 2, 2);
  auto* finishLabel = new QLabel(orva::ToQ("装修构件："), side.FinishPanel);
  finishLabel->setObjectName(name("lblFinishEntName"));
  side.Finishes = new QComboBox(side.FinishPanel);
  side.Finishes->setObjectName(name("cbbFinishEntName"));
  side.Finishes->setMinimumWidth(kComboWidth);
  finishRow->addWidget(finishLabel);
  finishRow->addWidget(side.Finishes, 1);
  top->addWidget(side.FinishPanel, 1);
  inBox->addWidget(side.TopPanel);

  auto* gridPanel = new QWidget(side.Box);
  gridPanel->setObjectName(name("pnlProj"));
  auto* gridLayout = new QVBoxLayout(gridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  side.Grid = new grids::TZEBGrid(gridPanel);
  side.Grid->setObjectName(name("zebgrdProj"));
  gridLayout->addWidget(side.Grid);
  inBox->addWidget(gridPanel, 1);

  // Clearing a combo box or adding its first item changes the current index and emits this signal.
  // While FFilling is set the handlers ignore it, so they don't run on lists that are half built.
  QObject::connect(side.Elements, &QComboBox::currentIndexChanged, this, [this, sideA](int) {
    if (!FFilling) ElementChanged(sideA);
  });
  QObject::connect(side.Finishes, &QComboBox::currentIndexChanged, this, [this, sideA](int) {
    if (!FFilling) FinishChanged(sideA);
  });
}

// Picks the layout from the side's work mode and calculation rules, loads the grid settings for it
// and binds one view per layout table. Each early return leaves Layout empty; ShowWorkItems and
// CompareSides test for that and treat the side as having no rows.
void TVPQWorkModeFrame::BindSide(bool sideA) {
  TSide& side = Side(sideA);
  side.Setting = std::make_unique<grids::TZEBGridSetting>();
  side.Linker = std::make_unique<grids::TZEBMultiViewLinker>();
  auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA);
  side.Model = takeoff ? takeoff->GetModel() : nullptr;
  if (!side.Model) return;
  auto info = side.Model->FindTable("Business", "ProjInfo");
  auto first = info && info->Count() > 0 ? info->Item(0) : nullptr;
  if (!first) return;
  side.WorkMode = VPQResultFrame::IntField(*first, "WorkMode");
  side.Layout = VPQWorkMode::ChooseLayout(side.WorkMode, TextOf(*first, "BillCalcRule"),
                                          TextOf(*first, "NormCalcRule"));
  if (!side.Layout) return;
  grids::TZEBGridSettingXMLReader::LoadFromFile(
      grids::ResolveGridSettingFileName(side.Layout->File, base::GetExePath()), *side.Setting);
  // The side's work items are shown as submitted: the layout files allow editing, this view not.
  side.Setting->SetEditing(false);
  side.Setting->SetColMoving(false);
  // The views keep the order of Layout->Tables, because ShowWorkItems pairs them with the filters
  // by position. One missing table drops the views already collected and the layout too, so a side
  // is bound completely or not at all.
  for (const auto& name : side.Layout->Tables) {
    auto table = side.Model->FindTable("Business", name);
    if (!table) {
      side.Views.clear();
      side.Layout.reset();
      return;
    }
    side.Views.push_back(table->View(""));
  }
  side.Linker->Bind(side.Views, side.Setting.get());
  side.Grid->Bind(side.Linker.get());
}

// Null when there is no project, implementation or pool; callers have to test the result.
TVPQCompareDataPool* TVPQWorkModeFrame::Pool() const {
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  return impl ? impl->GetCompareDataPool() : nullptr;
}

// The caption doubles as the state: the menu handler reads it to decide between maximize and
// restore. It has to be set whenever the panel changes size by another way, or the next click
// would go in the wrong direction.
void TVPQWorkModeFrame::SetMaximized(bool value) {
  FMaximize->setText(orva::ToQ(value ? kCaptionRestore : kCaptionMaximize));
}

// Only stores the texts. The box titles take them up in the next RowChanged, so this has to be
// called first.
void TVPQWorkModeFrame::SetSelectionTexts(const std::string& textA, const std::string& textB) {
  FTextA = textA;
  FTextB = textB;
}

// An unknown element gives an empty description and type -1, so callers can use both without
// asking whether the record was found.
std::string TVPQWorkModeFrame::ElementDescription(bool sideA, std::int32_t elementID,
                                                  std::int32_t* type) const {
  const TSide& side = Side(sideA);
  auto elements = side.Model ? side.Model->FindTable("Business", "Element") : nullptr;
  auto record = elements ? elements->ByID(elementID) : nullptr;
  if (type) *type = record ? VPQResultFrame::IntField(*record, "ElementTypeID") : -1;
  return record ? TextOf(*record, "Description") : std::string();
}

// Appends the elements whose ElementPID is elementID, directly behind the parent the caller has
// just added. Children carry the parent's edoID, not one of their own, and the last flag marks
// them as children. With edoID 12 a child described as "X" is listed as "X(12)"; with -1 it is
// plain "X".
void TVPQWorkModeFrame::AddChildren(bool sideA, std::int32_t elementID, std::int32_t edoID) {
  TSide& side = Side(sideA);
  auto elements = side.Model ? side.Model->FindTable("Business", "Element") : nullptr;
  if (!elements) return;
  auto children = elements->Select(base::Format("%s = %d", {std::string("ElementPID"), elementID}));
  for (int i = 0; children && i < children->Count(); ++i) {
    auto child = children->Item(i);
    if (!child) continue;
    const std::string description = TextOf(*child, "Description");
    side.Entries.push_back({child->ID(), edoID, false, true});
    side.Elements->addItem(
        orva::ToQ(edoID < 0 ? description : base::Format("%s(%d)", {description, edoID})));
  }
}

// Fills the list from the takeoff project's record list. Entries have EDOID -1 here because they
// stand for whole elements, and a composite is followed at once by its children.
void TVPQWorkModeFrame::FillElements(bool sideA) {
  TSide& side = Side(sideA);
  auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA);
  auto list = takeoff ? takeoff->GetRecordList() : nullptr;
  for (int i = 0; list && i < list->Count(); ++i) {
    auto record = list->Item(i);
    if (!record) continue;
    const bool composite =
        VPQWorkMode::IsComposite(VPQResultFrame::IntField(*record, "ElementTypeID"));
    side.Entries.push_back({record->ID(), -1, composite, false});
    side.Elements->addItem(orva::ToQ(TextOf(*record, "Description")));
    if (composite) AddChildren(sideA, record->ID(), -1);
  }
  AdjustDropDownWidth(*side.Elements);
}

// Fills the list from the drawn objects in the side's current selection, one entry per object, so
// an element drawn several times appears several times. The number in the label tells them apart:
// description "X", EDOID 12 and axis text "1/A" give "X(12)1/A". The axis text stays empty when no
// adapter is found.
void TVPQWorkModeFrame::FillEDOs(bool sideA) {
  TSide& side = Side(sideA);
  auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA);
  auto* container = takeoff ? takeoff->GetEDOContainer() : nullptr;
  if (container == nullptr) return;
  const auto& selection = container->GetSelSetService();
  std::shared_ptr<IORVAPQEdoContainer> adapters;
  if (FProject) adapters = sideA ? FProject->GetEdoContainerA() : FProject->GetEdoContainerB();
  for (int i = 0; selection && i < selection->GetCount(); ++i) {
    mxt::TMXTElementDrawObj* edo = selection->GetItem(i);
    if (edo == nullptr) continue;
    const std::int32_t edoID = edo->GetEDOID();
    const std::int32_t elementID = mxt::MXTElementDrawObj::GetElementID(*edo);
    std::int32_t type = -1;
    const std::string description = ElementDescription(sideA, elementID, &type);
    std::string label;
    if (adapters)
      if (auto adapter = adapters->FindByEDOID(edoID)) label = adapter->GetAxisText();
    const bool composite = VPQWorkMode::IsComposite(type);
    side.Entries.push_back({elementID, edoID, composite, false});
    side.Elements->addItem(orva::ToQ(base::Format("%s(%d)%s", {description, edoID, label})));
    if (composite) AddChildren(sideA, elementID, edoID);
  }
  AdjustDropDownWidth(*side.Elements);
}

// Selects the default entry without letting the combo box call ElementChanged, and returns its
// element ID for the caller to show. An empty list or no default gives -1.
int TVPQWorkModeFrame::SelectDefault(bool sideA) {
  TSide& side = Side(sideA);
  const int index = VPQWorkMode::DefaultEntry(side.Entries);
  if (index < 0) return -1;
  {
    QSignalBlocker block(side.Elements);
    side.Elements->setCurrentIndex(index);
  }
  return side.Entries[static_cast<std::size_t>(index)].ElementID;
}

// Rebuilds both sides for a newly selected result row. The old lists are emptied first on both
// sides, at every level. Only the element and EDO levels fill them again; at other levels the
// grids are filtered for ID -1.
void TVPQWorkModeFrame::RowChanged(TVPQGridLevel level, TVPQTableKind /*tableKind*/,
                                   TVPQQtyKind /*qtyKind*/, const TVPQKeyReader& /*keyReader*/,
                                   std::int32_t finishElementType, bool /*newRow*/) {
  FLevel = level;
  FFinishType = finishElementType;
  FShowFinish = FFinishType != -1;
  Side(true).Box->setTitle(orva::ToQ("审核工程 " + FTextA));
  Side(false).Box->setTitle(orva::ToQ("送审工程 " + FTextB));
  FFilling = true;
  for (bool sideA : {true, false}) {
    TSide& side = Side(sideA);
    side.ElementLabel->setText(orva::ToQ("构件:"));
    side.Elements->clear();
    side.Finishes->clear();
    side.Entries.clear();
    side.FinishIDs.clear();
  }
  FFilling = false;
  if (level == TVPQGridLevel::glElement || level == TVPQGridLevel::glEDO) {
    const bool element = level == TVPQGridLevel::glElement;
    FFilling = true;
    for (bool sideA : {true, false}) {
      Side(sideA).ElementLabel->setText(orva::ToQ(element ? "构件:" : "图元:"));
      if (element)
        FillElements(sideA);
      else
        FillEDOs(sideA);
    }
    FFilling = false;
    if (FShowFinish) {
      for (bool sideA : {true, false}) {
        TSide& side = Side(sideA);
        {
          // The signal is blocked because ElementChanged is called directly below. Filling had
          // already made entry 0 current, so setting it again might emit nothing and can't be
          // relied on to start the update.
          QSignalBlocker block(side.Elements);
          side.Elements->setCurrentIndex(side.Entries.empty() ? -1 : 0);
        }
        ElementChanged(sideA);
      }
    } else {
      // Both sides are filtered before the one comparison, so it doesn't match new rows of one
      // side against old rows of the other.
      for (bool sideA : {true, false}) ShowWorkItems(sideA, SelectDefault(sideA));
      CompareSides();
    }
  } else {
    ShowWorkItems(true, -1);
    ShowWorkItems(false, -1);
    CompareSides();
  }
  UpdatePanels();
}

void TVPQWorkModeFrame::UpdatePanels() {
  // The decision is shared: if one side has two entries and the other has one, both show the
  // element list. With at most one entry on each side there is nothing to choose and the list is
  // hidden.
  const bool elements = Side(true).Elements->count() > 1 || Side(false).Elements->count() > 1;
  // At other levels the finish lists are left empty, so they stay hidden even when a finish type
  // was given.
  const bool finishes =
      FShowFinish && (FLevel == TVPQGridLevel::glElement || FLevel == TVPQGridLevel::glEDO);
  for (bool sideA : {true, false}) {
    TSide& side = Side(sideA);
    side.ElementPanel->setVisible(elements);
    side.FinishPanel->setVisible(finishes);
    side.TopPanel->setVisible(elements || finishes);
  }
}

// Without finishes the entry's own element is shown and compared at once. With finishes the entry
// only decides which finishes are offered; the first of them is selected and FinishChanged shows
// its work items.
void TVPQWorkModeFrame::ElementChanged(bool sideA) {
  TSide& side = Side(sideA);
  if (!FShowFinish) {
    const int index = side.Elements->currentIndex();
    const bool atLevel = FLevel == TVPQGridLevel::glElement || FLevel == TVPQGridLevel::glEDO;
    std::int32_t id = -1;
    if (atLevel && index >= 0 && index < static_cast<int>(side.Entries.size()))
      id = side.Entries[static_cast<std::size_t>(index)].ElementID;
    ShowWorkItems(sideA, id);
    CompareSides();
    return;
  }
  FFilling = true;
  side.Finishes->clear();
  side.FinishIDs.clear();
  FillFinishElements(sideA);
  {
    QSignalBlocker block(side.Finishes);
    side.Finishes->setCurrentIndex(side.Finishes->count() > 0 ? 0 : -1);
  }
  FFilling = false;
  FinishChanged(sideA);
  // Only a change on side A moves the other side. AlignSubmittedElement calls this method for side
  // B, which stops here, so the two don't call each other without end.
  if (sideA) AlignSubmittedElement();
}

// Collects the drawn objects behind the current entry and lists the finishes of type FFinishType
// that the relation holds for them. At element level these are all ElementDrawObj rows of the
// element; at EDO level it is the entry's single object. Without a relation or a valid entry the
// list stays empty.
void TVPQWorkModeFrame::FillFinishElements(bool sideA) {
  TSide& side = Side(sideA);
  TVPQCompareDataPool* pool = Pool();
  TVPQRoomFinishRelation* relation = pool ? pool->RoomFinishRelation() : nullptr;
  const int index = side.Elements->currentIndex();
  if (relation == nullptr || index < 0 || index >= static_cast<int>(side.Entries.size())) return;
  const TEntry& entry = side.Entries[static_cast<std::size_t>(index)];
  std::vector<std::int32_t> edoIDs;
  if (FLevel == TVPQGridLevel::glElement) {
    auto drawn = side.Model ? side.Model->FindTable("Business", "ElementDrawObj") : nullptr;
    auto rows =
        drawn ? drawn->Select(base::Format("%s = %d", {std::string("ElementID"), entry.ElementID}))
              : nullptr;
    for (int i = 0; rows && i < rows->Count(); ++i)
      if (auto row = rows->Item(i)) edoIDs.push_back(VPQResultFrame::IntField(*row, "EDOID"));
  } else if (entry.EDOID >= 0) {
    edoIDs.push_back(entry.EDOID);
  }
  auto& hash = relation->RoomHasFinishEnt(sideA);
  for (std::int32_t edoID : edoIDs) {
    const std::string key = TVPQHashKeyGenerator::IdsKey(edoID, FFinishType);
    // The chain is followed from the found node on, so one object can contribute several finishes.
    for (auto* node = hash.FindNode(key); node != nullptr; node = node->Next) {
      const auto finish = VPQWorkMode::ParseFinishEntry(node->Value);
      // Objects often share a finish, and each name is listed once. MatchFixedString ignores case,
      // so "ab" and "AB" count as one, and the ID of the first one found is kept. A skipped name
      // must not add an ID either, or FinishIDs would no longer line up with the list.
      if (side.Finishes->findText(orva::ToQ(finish.Name), Qt::MatchFixedString) >= 0) continue;
      side.Finishes->addItem(orva::ToQ(finish.Name));
      side.FinishIDs.push_back(finish.ElementID);
    }
  }
  AdjustDropDownWidth(*side.Finishes);
}

// No selected finish gives -1, so the grid doesn't go on showing the items of the finish chosen
// before.
void TVPQWorkModeFrame::FinishChanged(bool sideA) {
  TSide& side = Side(sideA);
  const int index = side.Finishes->currentIndex();
  const std::int32_t id = index >= 0 && index < static_cast<int>(side.FinishIDs.size())
                              ? side.FinishIDs[static_cast<std::size_t>(index)]
                              : -1;
  ShowWorkItems(sideA, id);
  CompareSides();
}

// Moves side B to the partner of the entry chosen on side A, looked up by its text in the saved
// relation. If AFindB doesn't know the text, InGroupA may lead from it to another key, which is
// then looked up in AFindB. Without a saved relation side B is left as it is.
void TVPQWorkModeFrame::AlignSubmittedElement() {
  TVPQCompareDataPool* pool = Pool();
  TVPQSavedEDOCompareRelation* saved = pool ? pool->SavedRelation() : nullptr;
  if (saved == nullptr) return;
  const std::string text = orva::FromQ(Side(true).Elements->currentText());
  std::string target;
  // Only the first of several partners is used: "b1;b2" gives "b1". Without a semicolon find
  // returns npos and substr keeps the whole text.
  auto firstPart = [](const std::string& value) { return value.substr(0, value.find(';')); };
  if (auto* node = saved->AFindB().FindNode(text)) {
    target = firstPart(node->Value);
  } else if (auto* member = saved->InGroupA().FindNode(text)) {
    if (auto* pair = saved->AFindB().FindNode(member->Value)) target = firstPart(pair->Value);
  }
  TSide& side = Side(false);
  // An empty target or one that isn't in the list leaves -1. Side B then has no current entry, and
  // ElementChanged empties its finish list and filters for ID -1.
  int found = -1;
  for (int i = 0; i < side.Elements->count() && found < 0; ++i)
    if (!target.empty() && base::SameText(orva::FromQ(side.Elements->itemText(i)), target))
      found = i;
  {
    QSignalBlocker block(side.Elements);
    side.Elements->setCurrentIndex(found);
  }
  ElementChanged(false);
}

// Filters the side's views to one element; -1 stands for none. ShownID is noted even when the side
// has no layout. The row heights come last because the number of rows is known only after the
// refresh. The caller has to run CompareSides afterwards, since FMatch still describes the earlier
// rows.
void TVPQWorkModeFrame::ShowWorkItems(bool sideA, std::int32_t elementID) {
  TSide& side = Side(sideA);
  side.ShownID = elementID;
  if (!side.Layout || side.Views.empty()) return;
  const auto filters = VPQWorkMode::ItemFilters(side.WorkMode, side.Layout->Kind, elementID);
  // The filters are set inside one update, so the linked views change together.
  side.Linker->BeginUpdate();
  for (std::size_t i = 0; i < side.Views.size() && i < filters.size(); ++i)
    side.Views[i]->SetFilter(filters[i]);
  side.Linker->EndUpdate();
  side.Linker->Refresh();
  // Every row 18 pixels high, the title row and the last item row included.
  for (int row = 0; row < side.Grid->InnerGrid().RowCount(); ++row)
    side.Grid->InnerGrid().SetRowHeight(row, 18);
}

// Passes the rows of both grids as texts by field name to FMatch, then redraws both grids, because
// a change on one side can alter the painting on the other.
void TVPQWorkModeFrame::CompareSides() {
  auto rowsOf = [this](bool sideA) {
    std::vector<TVPQWorkRow> rows;
    const TSide& side = Side(sideA);
    if (!side.Layout) return rows;
    const int count = side.Grid->InnerGrid().RowCount();
    // Every grid row gets a place, and one without a record keeps its place with HasRecord left
    // unset. The indexes in FMatch therefore equal the grid's row numbers, which CellPainted
    // depends on.
    rows.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (int r = 0; r < count; ++r) {
      auto record = side.Grid->GridCore().GetRowRecord(r);
      if (!record) continue;
      TVPQWorkRow& row = rows[static_cast<std::size_t>(r)];
      row.HasRecord = true;
      for (int f = 0; f < record->FieldCount(); ++f)
        if (auto field = record->Field(f)) row.Fields[field->Name()] = field->GetAsString();
    }
    return rows;
  };
  FMatch.Compare(Kind(true), Kind(false), rowsOf(true), rowsOf(false));
  for (bool sideA : {true, false}) Side(sideA).Grid->InnerGrid().viewport()->update();
}

// Row 0 and column 0 are not painted. A row without a partner is painted across its cells; in a
// matched row FMatch decides field by field, and a cell without a field stays plain.
bool TVPQWorkModeFrame::CellPainted(bool sideA, int col, int row) const {
  if (row <= 0 || col <= 0) return false;
  if (!FMatch.RowMatched(sideA, row)) return true;
  auto field = Side(sideA).Grid->GridCore().GetCellField(col, row, false);
  return field && FMatch.Painted(sideA, row, field->Name());
}

}  // namespace vpq
