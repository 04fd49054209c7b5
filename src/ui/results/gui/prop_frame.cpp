/*
 * Shows the properties of one chosen item per side, audited and submitted, in two sheets and
 * colours the properties that differ. RowChanged fills the item boxes from the selected records or
 * drawn elements; choosing an item binds its records to a sheet, then CompareSelected fills FDiffs
 * and the grids read it while painting. For finishes the item box picks a room, and its finish
 * elements and their drawn elements follow in two more boxes, with the audited choice steering the
 * submitted one. Box entries and their lists share an index, and FFilling mutes the box handlers
 * while code changes them.
 */
#include "ui/results/gui/prop_frame.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_adapter_intf.h"
#include "compare/field_compare.h"
#include "compare/need_compare.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/base_project.h"
#include "framework/gui/qt_text.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/elevation_service.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "ui/grids/gui/record_grid.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/record_grid_setting.h"
#include "ui/results/formula_view.h"
#include "ui/results/gui/result_frame_support.h"
#include "ui/results/gui/sync_scroll.h"
#include "ui/results/section_operators.h"
#include "ui/setup/locate_protocol.h"

namespace vpq {

namespace {

// Reference kinds of drawn elements: a composite and one of its unit parts.
constexpr std::uint8_t kCompositeKind = 2;
// FillEDOs lists a part directly after its composite, and ShowItem and CompareSelected treat it by
// its element record instead of its own property values.
constexpr std::uint8_t kPartKind = 3;
const grids::TColor kPropDifferColor = grids::Rgb(255, 255, 0);

// Element types with unit sub-elements, and the unit types listed under them.
bool HasUnits(std::int32_t type) {
  for (std::int32_t t : {1, 43, 44, 45, 51, 52, 53, 80})
    if (t == type) return true;
  return false;
}
bool IsUnitType(std::int32_t type) {
  // Type 85 lies between the two ranges and is not a unit.
  return (type >= 81 && type <= 84) || (type >= 86 && type <= 89);
}

// The list of a drop-down opens as wide as its widest item, whatever the box's width.
void WidenDropDown(QComboBox& box) {
  // Starts from the box width, so the list does not become narrower than the box. A longest text
  // of 200 pixels in a box 180 wide asks for 224, with 24 added to each text.
  int widest = box.width();
  const QFontMetrics metrics(box.view()->font());
  for (int i = 0; i < box.count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(box.itemText(i)) + 24);
  box.view()->setMinimumWidth(widest);
}

}  // namespace

TVPQPropFrm::TVPQPropFrm(QWidget* parent, IVPQProject* project)
    : QWidget(parent), FProject(project) {
  setObjectName("TVPQPropFrm");
  // An own condition over the comparison model: its change event is the frame's alone.
  if (auto* base = dynamic_cast<orva::IORVABaseProject*>(FProject))
    if (auto model = base->GetModel())
      FCondition = std::make_shared<TVPQPropertyCompareCondition>(model);
  // The queued call runs after the code that changed the condition has returned. Because it is
  // tied to this frame, Qt drops a call still pending when the frame is destroyed.
  if (FCondition)
    FCondition->SetOnChanged([this](void*) {
      // The verdicts follow the condition; the sheets repaint on their next paint.
      QMetaObject::invokeMethod(
          this,
          [this] {
            CompareSelected();
            RefreshGrids();
          },
          Qt::QueuedConnection);
    });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("SplAB");
  layout->addWidget(splitter);
  // Builds the audited panel first, which puts it on the left of the splitter. The controls of
  // both sides are alike apart from their names, titles and the audited box's minimum width.
  for (bool sideA : {true, false}) {
    TSide& side = Side(sideA);
    auto* panel = new QWidget(splitter);
    panel->setObjectName(sideA ? "pnlA" : "pnlB");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    side.ComboPanel = new QWidget(panel);
    side.ComboPanel->setObjectName(sideA ? "pnlComboA" : "pnlComboB");
    side.ComboPanel->setFixedHeight(29);
    auto* combos = new QHBoxLayout(side.ComboPanel);
    combos->setContentsMargins(0, 0, 0, 0);
    combos->setSpacing(0);
    side.ItemPanel = new QWidget(side.ComboPanel);
    side.ItemPanel->setObjectName(sideA ? "pnlSelRowEDOsA" : "pnlSelRowEDOsB");
    side.ItemPanel->setFixedWidth(220);
    auto* row = new QHBoxLayout(side.ItemPanel);
    row->setContentsMargins(2, 2, 2, 2);
    side.Title = new QLabel(orva::ToQ("图元："), side.ItemPanel);
    side.Title->setObjectName(sideA ? "lbTitleA" : "lbTitleB");
    row->addWidget(side.Title);
    side.Items = new QComboBox(side.ItemPanel);
    side.Items->setObjectName(sideA ? "CBPropA" : "CBPropB");
    side.Items->setFixedWidth(180);
    row->addWidget(side.Items);
    row->addStretch();
    combos->addWidget(side.ItemPanel);
    side.FinishPanel = new QWidget(side.ComboPanel);
    side.FinishPanel->setObjectName(sideA ? "pnlFinishA" : "pnlFinishB");
    auto* finishRow = new QHBoxLayout(side.FinishPanel);
    finishRow->setContentsMargins(2, 2, 2, 2);
    finishRow->addWidget(new QLabel(orva::ToQ("装修构件："), side.FinishPanel));
    side.FinishEnts = new QComboBox(side.FinishPanel);
    side.FinishEnts->setObjectName(sideA ? "cbbFinishEntA" : "cbbFinishEntB");
    side.FinishEnts->setFixedWidth(100);
    finishRow->addWidget(side.FinishEnts);
    finishRow->addWidget(new QLabel(orva::ToQ("装修图元："), side.FinishPanel));
    side.FinishEDOs = new QComboBox(side.FinishPanel);
    side.FinishEDOs->setObjectName(sideA ? "cbbFinishEDOA" : "cbbFinishEDOB");
    side.FinishEDOs->setFixedWidth(150);
    finishRow->addWidget(side.FinishEDOs);
    finishRow->addStretch();
    combos->addWidget(side.FinishPanel, 1);
    combos->addStretch();
    column->addWidget(side.ComboPanel);
    side.Box = new QGroupBox(orva::ToQ(sideA ? "审核工程 " : "送审工程 "), panel);
    side.Box->setObjectName(sideA ? "GBPropA" : "GBPropB");
    if (sideA) side.Box->setMinimumWidth(50);
    auto* inBox = new QVBoxLayout(side.Box);
    inBox->setContentsMargins(2, 2, 2, 2);
    side.EntGrid = new grids::TZEBRecordGrid(side.Box);
    side.EntGrid->setObjectName(sideA ? "VPQEntpropGridA" : "VPQEntpropGridB");
    side.EdoGrid = new grids::TZEBRecordGrid(side.Box);
    side.EdoGrid->setObjectName(sideA ? "VPQEdopropGridA" : "VPQEdopropGridB");
    inBox->addWidget(side.EntGrid);
    inBox->addWidget(side.EdoGrid);
    column->addWidget(side.Box, 1);
    side.HintPanel = new QWidget(panel);
    side.HintPanel->setObjectName(sideA ? "pnlFinishHintA" : "pnlFinishHintB");
    side.HintPanel->setFixedHeight(25);
    auto* hintRow = new QHBoxLayout(side.HintPanel);
    hintRow->setContentsMargins(4, 2, 2, 2);
    side.Hint = new QLabel(side.HintPanel);
    side.Hint->setObjectName(sideA ? "lblFinishHintA" : "lblFinishHintB");
    hintRow->addWidget(side.Hint, 1);
    column->addWidget(side.HintPanel);
    side.EntLayout = std::make_unique<grids::TZEBRecordGridSetting>();
    side.EdoLayout = std::make_unique<grids::TZEBRecordGridSetting>();
    // Each side gets a selection service of its own for the single drawn element on show. It
    // shares the container's display style and model state, but filling it leaves the container's
    // own selection, which FillEDOs reads, as it was. Without a takeoff project or container it
    // stays null, and ShowEDO then reports failure.
    if (auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA))
      if (auto* container = takeoff->GetEDOContainer())
        side.Selection = std::make_shared<mxt::TMXTEDOSelSetService>(
            container->GetDisplayStyleService(), container->GetModelState());
    ConnectGrid(*side.EntGrid, sideA, true);
    ConnectGrid(*side.EdoGrid, sideA, false);
    // Clearing and filling a box also changes its index. The FFilling test keeps those steps from
    // triggering a refresh each; whoever set the flag runs the refresh afterwards.
    QObject::connect(side.Items, &QComboBox::currentIndexChanged, this, [this, sideA](int) {
      if (!FFilling) ItemChanged(sideA);
    });
    QObject::connect(side.FinishEnts, &QComboBox::currentIndexChanged, this, [this, sideA](int) {
      if (!FFilling) FinishElementChanged(sideA);
    });
    QObject::connect(side.FinishEDOs, &QComboBox::currentIndexChanged, this, [this, sideA](int) {
      if (!FFilling) FinishEDOChanged(sideA);
    });
  }
  splitter->setSizes({1, 1});

  FMenu = new QMenu(this);
  FMenu->setObjectName("pmPageSync");
  auto* setSync = FMenu->addAction(orva::ToQ("设置页面同步"));
  setSync->setObjectName("acSetSync");
  auto* cancelSync = FMenu->addAction(orva::ToQ("取消页面同步"));
  cancelSync->setObjectName("acCancelSync");
  FMaximize = FMenu->addAction(orva::ToQ(kCaptionMaximize));
  FMaximize->setObjectName("pmMaximize");
  QObject::connect(setSync, &QAction::triggered, this, [this] { SetSync(true); });
  QObject::connect(cancelSync, &QAction::triggered, this, [this] { SetSync(false); });
  QObject::connect(FMaximize, &QAction::triggered, this, [this] {
    // The caption is the state: while it reads kCaptionMaximize the next click maximises,
    // otherwise it restores. SetMaximized then swaps the caption, so the host's own calls to it
    // keep the action in step.
    const bool maximize = base::SameText(orva::FromQ(FMaximize->text()), kCaptionMaximize);
    if (FOnMaximize)
      FOnMaximize(maximize ? TVPQPanelMaximize::pmLower : TVPQPanelMaximize::pmRestore);
    SetMaximized(maximize);
  });
  for (bool sideA : {true, false})
    for (auto* grid : {Side(sideA).EntGrid, Side(sideA).EdoGrid}) {
      grid->InnerGrid().setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(
          &grid->InnerGrid(), &QWidget::customContextMenuRequested, this,
          [this, grid](const QPoint& at) { FMenu->popup(grid->InnerGrid().mapToGlobal(at)); });
    }
  // Puts the boxes, sheets and panels into their empty state before the first row arrives. It
  // needs every control and the menu's grids to exist, hence its place at the end.
  Clear();
  SetSync(true);
}

TVPQPropFrm::~TVPQPropFrm() {
  // The condition is shared and may outlive the frame, so its callback, which captures this frame,
  // is removed first.
  if (FCondition) FCondition->SetOnChanged(nullptr);
  FEntSync.reset();
  FEdoSync.reset();
  for (bool sideA : {true, false}) {
    // The grids are bound to layouts owned by the sides, which are destroyed before Qt deletes the
    // child grids. Unbinding here means no grid still refers to a destroyed layout.
    Side(sideA).EntGrid->Unbind();
    Side(sideA).EdoGrid->Unbind();
    if (Side(sideA).Selection) Side(sideA).Selection->Clear();
  }
}

QAction* TVPQPropFrm::Action(const char* name) const {
  for (QAction* action : FMenu->actions())
    if (action->objectName() == name) return action;
  return nullptr;
}

grids::TZEBRecordGrid* TVPQPropFrm::ShownGrid(bool sideA) const {
  const TSide& side = Side(sideA);
  // Asks for visibility relative to the box, so the chosen sheet is found even while the whole tab
  // is hidden.
  if (side.EntGrid->isVisibleTo(side.Box)) return side.EntGrid;
  if (side.EdoGrid->isVisibleTo(side.Box)) return side.EdoGrid;
  return nullptr;
}

void TVPQPropFrm::SetSync(bool on) {
  // Old links go first, so switching on twice does not link the same grids twice. Element sheets
  // are tied to element sheets and drawn element sheets to each other.
  FEntSync.reset();
  FEdoSync.reset();
  if (!on) return;
  FEntSync = std::make_unique<TORVAPQSyncScroll>(this, &Side(false).EntGrid->InnerGrid(),
                                                 &Side(true).EntGrid->InnerGrid());
  FEdoSync = std::make_unique<TORVAPQSyncScroll>(this, &Side(false).EdoGrid->InnerGrid(),
                                                 &Side(true).EdoGrid->InnerGrid());
  for (auto* sync : {FEntSync.get(), FEdoSync.get()})
    sync->OnFocusControl = [this](bool first) {
      // The first grid of each link is the submitted one, so first = true leads to
      // ShownGrid(false). Going through ShownGrid puts the focus on the sheet in view and not on
      // the hidden one of the pair.
      if (auto* grid = ShownGrid(!first)) grid->InnerGrid().setFocus();
    };
}

void TVPQPropFrm::SetMaximized(bool value) {
  FMaximize->setText(orva::ToQ(value ? kCaptionRestore : kCaptionMaximize));
}

// Keeps the texts without touching the box titles; RowChanged writes them, so new texts appear
// with the next row.
void TVPQPropFrm::SetSelectionTexts(const std::string& textA, const std::string& textB) {
  FTextA = textA;
  FTextB = textB;
}

void TVPQPropFrm::ConnectGrid(grids::TZEBRecordGrid& grid, bool sideA, bool element) {
  auto& events = grid.GridCore().Events();
  events.OnQueryCellAttribute = [this, &grid, element](int col, int row,
                                                       grids::TCellAttributes asked,
                                                       grids::TCellAttrInfo& info) {
    // The row's property is the field of its value cell.
    auto field = grid.GridCore().GetCellField(1, row, false);
    // In the element sheet column 2 is a check box per property, answered by CellText with "True"
    // or "False". The description has no such state and gets an empty text cell.
    if (element && col == 2 && row > 0 && (asked & grids::ca::kCellKind))
      info.CellKind =
          (field && field->Name() == "Description") ? grids::kCellText : grids::kCellCheckBox;
    // Differences are looked up by field name at paint time. The colour does not depend on the
    // column, so the whole row of a differing property is marked.
    if (field && (asked & grids::ca::kBackColor) && IsPropertyDifferent(field->Name()))
      info.BackColor = kPropDifferColor;
  };
  // The text comes in as the grid's default and goes out as the sheet's version of it; CellText
  // returns it unchanged where no rule applies.
  events.OnQueryCellValue = [this, &grid, sideA, element](int col, int row, std::string& text) {
    text = CellText(grid, sideA, element, col, row, text);
  };
  events.OnQueryReadOnly = [&grid](int col, int row, bool& readOnly) {
    auto field = grid.GridCore().GetCellField(col, row, false);
    // Every cell but the two section fields is made read-only. OpenSection accepts the same two
    // names, so the two tests have to stay alike.
    if (!field || (field->Name() != "SectionInfo" && field->Name() != "SectionTypeID"))
      readOnly = true;
  };
  events.OnEditButtonClick = [this, &grid, sideA, element](int col, int row) {
    OpenSection(grid, sideA, element, col, row);
  };
}

void TVPQPropFrm::OpenSection(grids::TZEBRecordGrid& grid, bool sideA, bool element, int col,
                              int row) {
  auto field = grid.GridCore().GetCellField(col, row, false);
  if (!field || (field->Name() != "SectionInfo" && field->Name() != "SectionTypeID")) return;
  auto record = field->Record();
  // Either cell may have been clicked, but the viewer needs both values, so they are fetched from
  // the clicked field's record by name.
  auto info = record ? record->Field("SectionInfo") : nullptr;
  auto kind = record ? record->Field("SectionTypeID") : nullptr;
  if (!info || !kind) return;
  std::string text = mxt::MXTCommonUtils::BlobToText(info->GetValue());
  // Whatever the viewers compute is dropped: the sheets never change data.
  if (kind->GetAsInteger() == 2) {
    TVPQPolygonEditorOperator::Edit(text);
  } else if (kind->GetAsInteger() == 3) {
    std::int32_t type = -1;
    std::shared_ptr<zeb::IZEBRecord> geo;
    const auto& records = grid.GridCore().Records();
    // An element sheet binds the element record first, which gives the type, and its geometry
    // record second. For a drawn element both come from the element itself. The type stays -1 when
    // neither source gives one.
    if (element && !records.empty()) {
      if (auto typeField = records[0]->Field("ElementTypeID")) type = typeField->GetAsInteger();
      if (records.size() > 1) geo = records[1];
    } else if (const TItem* item = Shown(sideA); item && item->EDO) {
      type = item->EDO->GetElementTypeID();
      if (const auto& values = item->EDO->GetPropValues()) geo = values->GetGeoRecord();
    }
    std::vector<std::string> results;
    TVPQSelParamPolyOperator::Execute(text, type, results, geo.get());
  }
}

std::string TVPQPropFrm::CellText(grids::TZEBRecordGrid& grid, bool sideA, bool element, int col,
                                  int row, const std::string& text) {
  // Column 1 holds the property's value, so its field identifies the row even when the caption or
  // the check box column is being asked for.
  auto field = grid.GridCore().GetCellField(1, row, false);
  if (col == 0) return field ? VPQPropText::CaptionWithUnit(*field, text) : text;
  if (row <= 0) return text;
  if (element && col == 2) {
    if (!field || field->Name() == "Description") return field ? std::string() : "False";
    // The first bound record that has an AddinInfo field decides for all rows; the box is ticked
    // when the property's name is listed there. Without such a record each box is "False".
    for (const auto& record : grid.GridCore().Records())
      if (auto addin = record ? record->Field("AddinInfo") : nullptr)
        return VPQPropText::InAddinInfo(addin->GetAsString(), field->Name()) ? "True" : "False";
    return "False";
  }
  if (col != 1 || !field) return text;
  // The grid's placeholder "[无]" is turned into an empty text first, so that the elevation and
  // depth rules see a missing value and not two characters to parse.
  if (!element) return EDOValueText(sideA, *field, text == "[无]" ? std::string() : text);
  return VPQPropText::ElementValueText(*field, text);
}

std::string TVPQPropFrm::EDOValueText(bool sideA, const zeb::IZEBField& field,
                                      const std::string& text) {
  const TSide& side = Side(sideA);
  // The side's own selection holds the drawn element that ShowEDO bound. With nothing in it there
  // is nothing to evaluate, and the grid's text stands.
  if (!side.Selection || side.Selection->GetCount() == 0) return text;
  std::vector<mxt::TMXTElementDrawObj*> shown;
  for (int i = 0; i < side.Selection->GetCount(); ++i)
    if (auto* edo = side.Selection->GetItem(i)) shown.push_back(edo);
  if (shown.empty()) return text;
  const std::string& name = field.Name();
  // Any field with ELEV in its name counts, whatever the case, as long as it holds normal data:
  // TopElev and BottomElev would both qualify.
  if (base::Pos("ELEV", base::UpperCase(name)) > 0 &&
      field.Kind() == zeb::TZEBFieldKind::fkNormalData) {
    double number = 0;
    // An empty or numeric text needs no evaluation, so "3.0" is just rounded; other texts go on as
    // expressions.
    if (text.empty() || base::TryStrToFloat(text, number)) return VPQPropText::RoundElevation(text);
    // An expression: the value each shown drawn element gives it, at its own plan point.
    auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA);
    auto* container = takeoff ? takeoff->GetEDOContainer() : nullptr;
    if (container == nullptr || !container->GetElevService()) return text;
    auto& parser = container->GetElevService()->GetPropExprParserManager();
    std::vector<double> values;
    for (auto* edo : shown) {
      const auto value = VPQEdoValues::Elevation(*edo, parser, name, text);
      // One element without a result leaves the bare expression on show, so a partial list of
      // values is not presented as complete.
      if (!value) return text;
      values.push_back(*value);
    }
    return VPQPropText::WithElevation(text, values);
  }
  // Applies while the field has no stored value: the depth is taken from each shown drawn element
  // and added to the text. The last argument singles out types 40 to 42.
  if (name == "Depth" && field.Kind() == zeb::TZEBFieldKind::fkNullExprData && field.DataIsNull()) {
    std::vector<double> depths;
    for (auto* edo : shown) {
      const auto depth = VPQEdoValues::Depth(*edo);
      if (!depth) return text;
      depths.push_back(*depth);
    }
    const std::int32_t type = shown.front()->GetElementTypeID();
    return VPQPropText::WithDepth(text, depths, type >= 40 && type <= 42);
  }
  // An offset that SameValue takes for zero reads "0", whatever digits the grid's text had.
  if (name == "AxisOffset" && VPQPropText::SameValue(field.GetAsFloat(), 0)) return "0";
  return text;
}

void TVPQPropFrm::Clear() {
  FLevel = TVPQGridLevel::glNone;
  FDiffs.Clear();
  for (bool sideA : {true, false}) {
    TSide& side = Side(sideA);
    if (side.Selection) side.Selection->Clear();
    // Items and Entries are emptied together under FFilling; a handler running between the two
    // would find a box index that no longer fits the list.
    FFilling = true;
    side.Items->clear();
    side.Entries.clear();
    FFilling = false;
    side.Box->setTitle(orva::ToQ(sideA ? "审核工程 " : "送审工程 "));
    side.EntGrid->Unbind();
    side.EdoGrid->Unbind();
    side.EntGrid->hide();
    side.EdoGrid->hide();
  }
  SetHintsVisible(false);
  UpdatePanels();
}

// An index of -1, as after a failed match, gives null, and the callers show an empty sheet and
// compare nothing.
const TVPQPropFrm::TItem* TVPQPropFrm::CurrentFinish(bool sideA) const {
  const TSide& side = Side(sideA);
  const int index = side.FinishEDOs->currentIndex();
  return index >= 0 && index < static_cast<int>(side.FinishEntries.size())
             ? &side.FinishEntries[index]
             : nullptr;
}

const TVPQPropFrm::TItem* TVPQPropFrm::Shown(bool sideA) const {
  // In finish mode the item box holds the room, so the sheet has to follow the finish box instead.
  return FinishMode() ? CurrentFinish(sideA) : Current(sideA);
}

mxt::TMXTElementDrawObj* TVPQPropFrm::ShownEDO(bool sideA) const {
  const TItem* item = Shown(sideA);
  return item ? item->EDO : nullptr;
}

std::string TVPQPropFrm::AxisText(bool sideA, std::int32_t edoID) const {
  auto container = FProject ? FProject->GetEdoContainer(sideA, nullptr) : nullptr;
  auto adapter = container ? container->FindByEDOID(edoID) : nullptr;
  return adapter ? adapter->GetAxisText() : std::string();
}

std::string TVPQPropFrm::FullName(bool sideA, std::int32_t edoID) const {
  auto container = FProject ? FProject->GetEdoContainer(sideA, nullptr) : nullptr;
  auto adapter = container ? container->FindByEDOID(edoID) : nullptr;
  return adapter ? adapter->GetDisplayText() : std::string();
}

const TVPQPropFrm::TItem* TVPQPropFrm::Current(bool sideA) const {
  const TSide& side = Side(sideA);
  const int index = side.Items->currentIndex();
  return index >= 0 && index < static_cast<int>(side.Entries.size()) ? &side.Entries[index]
                                                                     : nullptr;
}

void TVPQPropFrm::ShowSheet(bool sideA, bool element) {
  Side(sideA).EntGrid->setVisible(element);
  Side(sideA).EdoGrid->setVisible(!element);
}

std::string TVPQPropFrm::TypeCode(const zeb::IZEBRecord& element, bool sideA) const {
  auto field = element.Field("ElementTypeID");
  if (!field) return {};
  // The code picks the layout of the sheet. It is read through the field's referenced record when
  // there is one, otherwise from ElementTypeDict in that side's own model by the type's ID.
  if (auto ref = field->RefRecord())
    if (auto code = ref->Field("Code")) return code->GetAsString();
  auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA);
  auto model = takeoff ? takeoff->GetModel() : nullptr;
  auto types = model ? model->FindTable("Business", "ElementTypeDict") : nullptr;
  auto type = types ? types->ByID(field->GetAsInteger()) : nullptr;
  auto code = type ? type->Field("Code") : nullptr;
  return code ? code->GetAsString() : std::string();
}

void TVPQPropFrm::FillElements(bool sideA) {
  auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA);
  auto list = takeoff ? takeoff->GetRecordList() : nullptr;
  auto model = takeoff ? takeoff->GetModel() : nullptr;
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  if (!list || !elements) return;
  TSide& side = Side(sideA);
  // Adds the entry and its text as one step, so a box index stays valid for Entries. Here the
  // drawn element is null, which tells ShowItem to use the record directly.
  auto add = [&side](const std::shared_ptr<zeb::IZEBRecord>& record) {
    auto description = record->Field("Description");
    side.Entries.push_back({record, nullptr});
    side.Items->addItem(orva::ToQ(description ? description->GetAsString() : std::string()));
  };
  for (int i = 0; i < list->Count(); ++i) {
    auto record = list->Item(i);
    if (!record) continue;
    add(record);
    if (!HasUnits(VPQResultFrame::IntField(*record, "ElementTypeID"))) continue;
    // For a record with ID 7 of type 43 the filter is "ElementPID=7"; its children of a unit type
    // are listed right after it, and other children are skipped.
    auto units = elements->Select(base::Format("%s=%d", {std::string("ElementPID"), record->ID()}));
    for (int u = 0; units && u < units->Count(); ++u)
      if (auto unit = units->Item(u);
          unit && IsUnitType(VPQResultFrame::IntField(*unit, "ElementTypeID")))
        add(unit);
  }
}

void TVPQPropFrm::FillEDOs(bool sideA) {
  auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA);
  auto* container = takeoff ? takeoff->GetEDOContainer() : nullptr;
  if (container == nullptr) return;
  const auto& selection = container->GetSelSetService();
  const auto describe = setup::DescriptionsOf(*container);
  TSide& side = Side(sideA);
  // The texts the run saved its room and finish matches under: a unit part carries its
  // composite's axis text.
  auto add = [&](mxt::TMXTElementDrawObj* edo, const std::string& axis) {
    side.Entries.push_back({nullptr, edo});
    // A description KL1, ID 25 and axis text <1-A> give "KL1(25)<1-A>". MatchRoom looks up rooms
    // by this exact text, so a change of format would stop rooms from matching.
    side.Items->addItem(
        orva::ToQ(base::Format("%s(%d)%s", {describe(edo->GetEDOID()), edo->GetEDOID(), axis})));
  };
  for (int i = 0; selection && i < selection->GetCount(); ++i) {
    mxt::TMXTElementDrawObj* edo = selection->GetItem(i);
    // A part selected on its own is skipped because parts are listed through their composite
    // below; taking it here as well could list it twice.
    if (edo == nullptr || edo->GetRefKind() == kPartKind || edo->ParentIsParamElement()) continue;
    const std::string axis = AxisText(sideA, edo->GetEDOID());
    add(edo, axis);
    if (edo->GetRefKind() == kCompositeKind)
      for (int s = 0; s < edo->SubEDOCount(); ++s)
        if (auto* part = edo->GetSubEDO(s); part && part->GetRefKind() == kPartKind)
          add(part, axis);
  }
}

void TVPQPropFrm::RowChanged(TVPQGridLevel level, TVPQTableKind /*tableKind*/,
                             TVPQQtyKind /*qtyKind*/, const TVPQKeyReader& /*keyReader*/,
                             std::int32_t finishElementType, bool /*newRow*/) {
  FFinishType = finishElementType;
  // Rows above the element level empty the sheets. The element and drawn element levels refill
  // them from the current selection, and any level beyond these two changes just the titles and
  // panels.
  if (level < TVPQGridLevel::glElement) {
    Clear();
  } else if (level == TVPQGridLevel::glElement || level == TVPQGridLevel::glEDO) {
    Clear();
    FLevel = level;
    // Covers the filling of both sides, so no comparison runs while one side holds new entries and
    // the other none. The first item is chosen silently and shown further down.
    FFilling = true;
    for (bool sideA : {true, false}) {
      ShowSheet(sideA, level == TVPQGridLevel::glElement);
      Side(sideA).Title->setText(
          orva::ToQ(level == TVPQGridLevel::glElement ? "构件：" : "图元："));
      if (level == TVPQGridLevel::glElement)
        FillElements(sideA);
      else
        FillEDOs(sideA);
      Side(sideA).Items->setCurrentIndex(Side(sideA).Items->count() > 0 ? 0 : -1);
      WidenDropDown(*Side(sideA).Items);
    }
    FFilling = false;
    if (FinishMode()) {
      // The submitted room's finishes first, so that the audited finish drawn element's
      // position match finds its partner listed.
      RoomChanged(false);
      RoomChanged(true);
    } else {
      ShowSelectedItem(true);
      ShowSelectedItem(false);
      CompareSelected();
      RefreshGrids();
    }
  }
  // Set after Clear, which resets the titles to the bare side names.
  Side(true).Box->setTitle(orva::ToQ("审核工程 " + FTextA));
  Side(false).Box->setTitle(orva::ToQ("送审工程 " + FTextB));
  UpdatePanels();
}

void TVPQPropFrm::ShowSelectedItem(bool sideA) {
  ShowItem(sideA);
  // Another item starts at its first property.
  for (auto* grid : {Side(sideA).EntGrid, Side(sideA).EdoGrid}) grid->InnerGrid().SetTopIndex(0);
}

void TVPQPropFrm::ItemChanged(bool sideA) {
  if (FinishMode()) {
    // In finish mode another room means new finish lists and, on the audited side, a new match;
    // the sheets are refreshed at the end of that chain.
    RoomChanged(sideA);
    return;
  }
  ShowSelectedItem(sideA);
  CompareSelected();
  RefreshGrids();
}

void TVPQPropFrm::ShowItem(bool sideA) {
  TSide& side = Side(sideA);
  const TItem* item = Shown(sideA);
  // Both sheets are released first, so every early return below leaves an empty sheet and not the
  // previous item's values.
  side.EntGrid->Unbind();
  side.EdoGrid->Unbind();
  if (item == nullptr) return;
  std::shared_ptr<zeb::IZEBRecord> element = item->Element;
  // A part is replaced by its element record and goes straight to the element sheet. Other drawn
  // elements try their own sheet first and fall back to the element record when ShowEDO returns
  // false.
  if (item->EDO != nullptr && item->EDO->GetRefKind() == kPartKind)
    element = item->EDO->GetElementRecord();
  if (!element && !ShowEDO(sideA, *item)) element = item->EDO->GetElementRecord();
  if (element) {
    // An element row, or a unit part shown by its element row.
    ShowSheet(sideA, true);
    const auto* shared =
        FProject ? FProject->GetReadOnlyGridSetting(TypeCode(*element, sideA)) : nullptr;
    if (shared == nullptr) return;
    // A fresh copy: the sheet's sizing stays out of the project's layout and the last item's.
    side.EntLayout = std::make_unique<grids::TZEBRecordGridSetting>();
    side.EntLayout->Assign(*shared);
    side.EntLayout->SetColWidth(0, 120);
    side.EntLayout->SetColWidth(1, 400);
    if (side.EntLayout->GetColCount() > 2) side.EntLayout->SetColWidth(2, 50);
    const auto records = mxt::MXTModelDBUtils::GetElementPropRecords(element);
    // Fewer records than the sheet's record settings leave it empty.
    const int wanted = side.EntLayout->RecordSettings().GetCount();
    std::vector<std::shared_ptr<zeb::IZEBRecord>> bound;
    for (const auto& record : records)
      if (static_cast<int>(bound.size()) < wanted && record) bound.push_back(record);
    // Record settings and records are paired by position, so a gap must not shift them. With two
    // wanted and {r0, null, r1} given, bound is {r0, r1}; it differs from the first two given, and
    // nothing is bound.
    if (static_cast<int>(bound.size()) == wanted && wanted <= static_cast<int>(records.size()) &&
        std::equal(bound.begin(), bound.end(), records.begin()))
      side.EntGrid->BindRecords(bound, side.EntLayout.get());
  }
}

// Shows the drawn element in its own sheet and returns false when it cannot, having already
// switched to that sheet; ShowItem then switches back to the element sheet.
bool TVPQPropFrm::ShowEDO(bool sideA, const TItem& entry) {
  TSide& side = Side(sideA);
  const TItem* item = &entry;
  ShowSheet(sideA, false);
  if (!side.Selection) return false;
  // The selection must hold exactly this element before RefreshPropRecord, since the property
  // record read below is built from whatever is selected.
  side.Selection->Clear();
  side.Selection->Add(item->EDO, false);
  side.Selection->RefreshPropRecord();
  auto edoElement = item->EDO->GetElementRecord();
  const auto* shared =
      (FProject && edoElement) ? FProject->GetGridSetting(TypeCode(*edoElement, sideA)) : nullptr;
  auto record = side.Selection->GetPropRecord();
  // A model without its types' property tables has no common record: the element sheet of
  // the drawn element's element row stands in.
  if (shared == nullptr || !record) return false;
  side.EdoLayout = std::make_unique<grids::TZEBRecordGridSetting>();
  side.EdoLayout->Assign(*shared);
  side.EdoLayout->SetColWidth(0, 120);
  side.EdoLayout->SetColWidth(1, 450);
  // An axis grid has no opacity.
  if (auto code = record->Field("Code"); code && code->GetAsString() == "AxisGrid") {
    const int last = side.EdoLayout->GetRowCount() - 1;
    // The last row is removed when its caption says 不透明度, so a layout that ends differently stays
    // whole. The row goes from the copy; the project's shared layout keeps it.
    if (last >= 0 && side.EdoLayout->GetCellSetting(0, last)->GetDisplayExpr() == "不透明度")
      side.EdoLayout->DeleteRow(last);
  }
  side.EdoGrid->BindRecord(record, side.EdoLayout.get());
  return true;
}

void TVPQPropFrm::CompareSelected() {
  // Emptied before any return, so a side without an item leaves no colours of the last pair
  // behind.
  FDiffs.Clear();
  const TItem* itemA = Shown(true);
  const TItem* itemB = Shown(false);
  if (itemA == nullptr || itemB == nullptr) return;
  mxt::TMXTElementDrawObj* edoA = itemA->EDO;
  mxt::TMXTElementDrawObj* edoB = itemB->EDO;
  const bool strict = FLevel == TVPQGridLevel::glElement;
  geom::THVNVector2d point;
  if (edoA != nullptr) {
    const mxt::TMXTBox3d box = edoA->GetBox();
    // The middle of the audited element's box serves both sides as plan point: a box from (0, 0)
    // to (6000, 4000) gives (3000, 2000). Without a drawn element or with an unset box the point
    // keeps its initial value.
    if (!box.IsUnset()) point = {(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2};
  }
  const auto sameAs = [&](const zeb::IZEBField& a, const zeb::IZEBField& b, std::int32_t type,
                          std::uint8_t valueClass) {
    // A property that the condition leaves out is reported as equal, so it is not coloured
    // whatever its values are.
    if (FCondition && !FCondition->NeedCompare(type, a.Name())) return true;
    // At element level strict is set and no drawn elements are passed, because the records are
    // compared on their own without a place in the plan.
    return SameFieldValue(a, b, type, point, strict ? nullptr : edoA, strict ? nullptr : edoB,
                          strict, valueClass);
  };
  const auto same = [&](const zeb::IZEBField& a, const zeb::IZEBField& b, std::int32_t type) {
    return sameAs(a, b, type, a.Schema()->Props().ValueClass);
  };
  if (FLevel == TVPQGridLevel::glElement) {
    // Element rows and pairs of parts are compared through their element records, matching the
    // sheet that shows them. Other pairs are compared by their property values under the audited
    // element's type.
    FDiffs.CompareElementRecords(itemA->Element, itemB->Element, same);
  } else if (edoA && edoB && edoA->GetRefKind() == kPartKind && edoB->GetRefKind() == kPartKind) {
    FDiffs.CompareElementRecords(edoA->GetElementRecord(), edoB->GetElementRecord(), same);
  } else if (edoA && edoB) {
    const std::int32_t type = edoA->GetElementTypeID();
    const auto& valuesA = edoA->GetPropValues();
    const auto& valuesB = edoB->GetPropValues();
    if (!valuesA || !valuesB) return;
    FDiffs.CompareDrawnElements(*valuesA, *valuesB, type, sameAs);
  }
}

void TVPQPropFrm::RefreshGrids() {
  // A repaint is enough, because the cell colours are looked up in FDiffs while painting; the
  // bound records stay in place.
  for (bool sideA : {true, false})
    if (auto* grid = ShownGrid(sideA)) grid->InnerGrid().viewport()->update();
}

void TVPQPropFrm::UpdatePanels() {
  // One item per side leaves nothing to choose, so the boxes are hidden. With one item here and
  // three there both sides show theirs, which keeps the two sheets at the same height.
  const bool show = Side(true).Items->count() > 1 || Side(false).Items->count() > 1;
  const bool finish = FinishMode();
  for (bool sideA : {true, false}) {
    Side(sideA).ItemPanel->setVisible(show);
    Side(sideA).FinishPanel->setVisible(finish);
    Side(sideA).ComboPanel->setVisible(show || finish);
  }
}

void TVPQPropFrm::SetHintsVisible(bool visible) {
  for (bool sideA : {true, false}) Side(sideA).HintPanel->setVisible(visible);
}

void TVPQPropFrm::RoomChanged(bool sideA) {
  // A new audited room first moves the submitted side to its partner, which runs
  // RoomChanged(false). That call does no matching itself, so the two sides cannot trigger each
  // other endlessly.
  if (sideA) MatchRoom();
  FillFinishElements(sideA);
  FinishElementChanged(sideA);
}

void TVPQPropFrm::FillFinishElements(bool sideA) {
  TSide& side = Side(sideA);
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  auto* pool = impl ? impl->GetCompareDataPool() : nullptr;
  auto* relation = pool ? pool->RoomFinishRelation() : nullptr;
  const TItem* room = Current(sideA);
  FFilling = true;
  side.FinishEnts->clear();
  // Without a saved relation or a chosen room the box stays empty, its index becomes -1, and the
  // steps after it clear the finish sheet.
  if (relation && room && room->EDO)
    for (const std::string& text : VPQFinishWalk::FinishElements(
             relation->RoomHasFinishEnt(sideA), room->EDO->GetEDOID(), FFinishType))
      side.FinishEnts->addItem(orva::ToQ(text));
  side.FinishEnts->setCurrentIndex(side.FinishEnts->count() > 0 ? 0 : -1);
  WidenDropDown(*side.FinishEnts);
  FFilling = false;
}

void TVPQPropFrm::FinishElementChanged(bool sideA) {
  // The list of drawn elements depends on the finish element chosen, so it is refilled before the
  // sheet is shown.
  FillFinishEDOs(sideA);
  FinishEDOChanged(sideA);
}

void TVPQPropFrm::FillFinishEDOs(bool sideA) {
  TSide& side = Side(sideA);
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  auto* pool = impl ? impl->GetCompareDataPool() : nullptr;
  auto* relation = pool ? pool->RoomFinishRelation() : nullptr;
  auto* takeoff = VPQResultFrame::TakeoffOf(FProject, sideA);
  auto* container = takeoff ? takeoff->GetEDOContainer() : nullptr;
  const TItem* room = Current(sideA);
  FFilling = true;
  side.FinishEDOs->clear();
  side.FinishEntries.clear();
  if (relation && container) {
    // -1 stands for no room; the walk is still run with it, together with the finish type and the
    // chosen finish element's name.
    const std::int32_t roomID = (room && room->EDO) ? room->EDO->GetEDOID() : -1;
    for (std::int32_t id :
         VPQFinishWalk::FinishEdoIDs(relation->FinishEntHasEdos(sideA), roomID, FFinishType,
                                     orva::FromQ(side.FinishEnts->currentText())))
      if (auto* edo = container->LoadEDOByID(id)) {
        // An ID that cannot be loaded adds neither an entry nor a text, which keeps both lists in
        // step. Drawn element 512 is listed as "(512)" followed by its axis text, the form
        // MatchFinish searches for.
        side.FinishEntries.push_back({nullptr, edo});
        side.FinishEDOs->addItem(orva::ToQ(base::Format("(%d)%s", {id, AxisText(sideA, id)})));
      }
  }
  side.FinishEDOs->setCurrentIndex(side.FinishEDOs->count() > 0 ? 0 : -1);
  WidenDropDown(*side.FinishEDOs);
  FFilling = false;
}

// On the audited side MatchFinish picks the partner and calls this method again for the submitted
// side, which matches nothing further and so ends the chain. The comparison below is still needed
// then, as MatchFinish returns early when no relation was saved.
void TVPQPropFrm::FinishEDOChanged(bool sideA) {
  ShowSelectedItem(sideA);
  if (sideA)
    MatchFinish();
  else
    SelectElementOfFinishEDO();
  CompareSelected();
  RefreshGrids();
}

void TVPQPropFrm::MatchRoom() {
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  auto* pool = impl ? impl->GetCompareDataPool() : nullptr;
  auto* saved = pool ? pool->SavedRelation() : nullptr;
  if (saved == nullptr) return;
  const auto match = VPQFinishWalk::MatchPosition(saved->AFindB(), saved->InGroupA(),
                                                  orva::FromQ(Side(true).Items->currentText()));
  QComboBox* rooms = Side(false).Items;
  const int index = rooms->findText(orva::ToQ(match.Matched), Qt::MatchExactly);
  // No match, a partner that is not listed, or one already chosen leaves the submitted room as it
  // is and spares a refill.
  if (match.Matched.empty() || index < 0 || index == rooms->currentIndex()) return;
  // The index is set silently and the refill started by hand, so RoomChanged(false) runs once and
  // not a second time through the box's handler.
  FFilling = true;
  rooms->setCurrentIndex(index);
  FFilling = false;
  RoomChanged(false);
}

void TVPQPropFrm::MatchFinish() {
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  auto* pool = impl ? impl->GetCompareDataPool() : nullptr;
  auto* saved = pool ? pool->SavedRelation() : nullptr;
  if (saved == nullptr) {
    SetHintsVisible(false);
    return;
  }
  const auto match = VPQFinishWalk::MatchPosition(
      saved->AFindB(), saved->InGroupA(), orva::FromQ(Side(true).FinishEDOs->currentText()));
  TSide& other = Side(false);
  // The submitted finish element that holds the matched drawn element, then that drawn element
  // (none when the audited one matched nothing there).
  if (const auto id = FinishEntryID(match.Matched)) {
    const int element =
        other.FinishEnts->findText(orva::ToQ(FullName(false, *id)), Qt::MatchExactly);
    // The drawn element list belongs to the chosen finish element. When the partner sits under
    // another element, that element is selected and the list refilled, otherwise the search below
    // would miss it.
    if (element >= 0 && element != other.FinishEnts->currentIndex()) {
      FFilling = true;
      other.FinishEnts->setCurrentIndex(element);
      FFilling = false;
      FillFinishEDOs(false);
    }
  }
  FFilling = true;
  // An unmatched element, or one missing from the list, gives -1. The refresh that follows then
  // empties the submitted sheet and the differences, so no unrelated element is compared.
  other.FinishEDOs->setCurrentIndex(
      match.Matched.empty() ? -1 : other.FinishEDOs->findText(orva::ToQ(match.Matched)));
  FFilling = false;
  FinishEDOChanged(false);
  // The hints appear only when the match has more than one candidate; otherwise the panels are
  // hidden and their old texts do not matter.
  SetHintsVisible(match.Multiple);
  if (match.Multiple) {
    const auto [hintA, hintB] = VPQFinishWalk::Hints(match);
    Side(true).Hint->setText(orva::ToQ(hintA));
    other.Hint->setText(orva::ToQ(hintB));
  }
}

void TVPQPropFrm::SelectElementOfFinishEDO() {
  TSide& side = Side(false);
  const TItem* item = CurrentFinish(false);
  if (item == nullptr || item->EDO == nullptr) return;
  // Brings the finish element box into line with the submitted drawn element just chosen. The
  // drawn element list is not refilled, because that would move the choice back to its first
  // entry.
  const int index = side.FinishEnts->findText(orva::ToQ(FullName(false, item->EDO->GetEDOID())),
                                              Qt::MatchExactly);
  if (index < 0) return;
  FFilling = true;
  side.FinishEnts->setCurrentIndex(index);
  FFilling = false;
}

}  // namespace vpq
