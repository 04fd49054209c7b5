/*
 * Shows the quantity formulas of one compared element per side, audit project (A) beside submitted
 * project (B), and paints the cells that differ. RowChanged is the way in: it stores the mode,
 * takes fresh sources, clears both sides and fills the element boxes from each project's selection
 * set. Choosing an element ends in LoadEdo, which reads the quantities, recomputes the difference
 * flags of both sides and sizes the grid. The grids hold no text; they ask CellValue and
 * CellAttribute, which map a row to a quantity through QtyAt. The combo boxes are part of the
 * state: their indexes run parallel to vectors in TSide, so a box and its vector have to change
 * together, mostly with signals blocked.
 */
#include "ui/results/gui/formula_frame.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "base/math_utils.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_adapter_intf.h"
#include "compare/hash_key_generator.h"
#include "compare/room_relations.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "engine/record.h"
#include "framework/gui/qt_text.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/read_only_cells.h"
#include "ui/results/gui/sync_scroll.h"

namespace vpq {

namespace {

// Height of the title row, and the base height FormulaRowHeight starts from for quantity rows.
constexpr std::int32_t kRowHeight = 18;
// Height of one label-and-box line; LayoutTop multiplies it by the number of lines not hidden.
constexpr int kLineHeight = 33;
// Element type that FillEntries leaves out of the ordinary element list.
constexpr std::int32_t kRoomType = 32;
// Compared with GetRefKind: a composite lists its parts right after itself, and only sub-elements
// of the part kind are taken.
constexpr std::uint8_t kFormulaCompositeKind = 2;
constexpr std::uint8_t kFormulaPartKind = 3;
// Both title rows have six texts because CellValue accepts columns 0 to 5 in either mode; the
// detail table fills its unused last column with an empty one.
constexpr const char* kDetailTitles[] = {"", "工程量名称", "计算式", "工程量", "单位", ""};
constexpr const char* kExprTitles[] = {"",       "工程量表达式", "工程量名称",
                                       "计算式", "工程量",       "单位"};
// One width fewer than there are columns, so ClearSide gives column 5 the grid's default width in
// this mode.
constexpr int kDetailWidths[] = {20, 80, 360, 80, 40};
constexpr int kExprWidths[] = {20, 80, 80, 360, 80, 40};
// One id shared by every quantity row of the expression column, set only while all quantities are
// listed.
constexpr std::int32_t kExprMergeId = 1;

}  // namespace

// An entry of the element choice: a drawn element (ordinary mode) or a finish name with the
// ids of the selected rooms that have it (finish mode).
struct TVPQFormulaFrm::TEntry {
  // Borrowed from the project's container. Stays null for a finish name, which is resolved through
  // IDs instead.
  mxt::TMXTElementDrawObj* EDO = nullptr;
  std::int32_t ID = -1;
  // Remains -1 for a finish name and for a part without an element record.
  std::int32_t TypeID = -1;
  // Set only if the element has the composite kind and also has sub-elements; otherwise it is an
  // ordinary entry.
  bool Composite = false;
  bool Part = false;
  // Room ids joined by commas, such as "12,15"; ElementChanged splits them again. Used in finish
  // mode only.
  std::string IDs;
};

// Widgets, data and choices of one side. Each instance lives on the heap behind FSides, so the
// pointer that BuildSide hands to the signal handlers keeps its target when the unique_ptr is
// moved. The widgets belong to their Qt parents, hence the QPointers.
struct TVPQFormulaFrm::TSide {
  bool A = true;
  TVPQFormulaSource Source;
  QPointer<QGroupBox> Group;
  QPointer<QWidget> Top, NamePanel, FinishPanel, QtyPanel, HintPanel;
  QPointer<QLabel> NameLabel, Hint;
  QPointer<QComboBox> Elements, Finishes, QtyBox;
  QPointer<grids::TMirokViewGrid> Grid;
  QPointer<QPushButton> Detail, Deduct;
  // The grid keeps a raw pointer to this source, so it must be detached before the source is
  // destroyed.
  std::unique_ptr<grids::IGridCellSource> Cells;
  // Entry i describes item i of the Elements box; code adding to one has to add to the other.
  std::vector<TEntry> Entries;
  // Element i belongs to item i of the Finishes box.
  std::vector<mxt::TMXTElementDrawObj*> FinishEdos;
  // Bill or norm codes of the current row, whichever the quantity kind asks for. They outlive a
  // change of element in ordinary mode, where ElementChanged does not ask for them again.
  std::string Codes;
  std::string ExprText;
  std::int32_t ElementID = -1;
  // QtyBox has one more item than this list: index 0 means all quantities, index i means Qtys[i -
  // 1].
  TVPQFormulaQtys Qtys;
  // Parallel to this side's Qtys, but computed from both sides, so a load on either side makes
  // both vectors stale until RefreshFlags runs.
  std::vector<TVPQQtyDiffFlags> Diff;
};

// Builds both sides, then the menu, and only then clears the sides and links the scrolling, since
// those last steps need both grids to exist.
TVPQFormulaFrm::TVPQFormulaFrm(QWidget* owner, IVPQProject* project)
    : QWidget(owner), FProject(project) {
  setObjectName("VPQFormulaFrm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Horizontal, this);
  FSplitter->setObjectName("splMarkSpliter");
  layout->addWidget(FSplitter);
  for (bool sideA : {true, false}) {
    auto side = std::make_unique<TSide>();
    side->A = sideA;
    side->Cells = std::make_unique<TVPQReadOnlyCells>(
        [this, sideA](std::int32_t col, std::int32_t row) { return CellValue(sideA, col, row); },
        [this, sideA](std::int32_t col, std::int32_t row, grids::TCellAttributes,
                      grids::TCellAttrInfo& info) { CellAttribute(sideA, col, row, info); });
    // Stored before it is built, because SideOf finds the side through FSides.
    FSides[sideA ? 0 : 1] = std::move(side);
    BuildSide(SideOf(sideA), FSplitter);
  }
  auto* menu = new QMenu(this);
  menu->setObjectName("pmPageSync");
  FSetSync = menu->addAction(orva::ToQ("设置页面同步"));
  FSetSync->setObjectName("mniSetSync");
  FCancelSync = menu->addAction(orva::ToQ("取消页面同步"));
  FCancelSync->setObjectName("mniCancelSync");
  FMaximizeAction = menu->addAction(orva::ToQ(MaximizeCaption(false)));
  FMaximizeAction->setObjectName("pmMaximize");
  QObject::connect(FSetSync, &QAction::triggered, [this] { SetSync(); });
  QObject::connect(FCancelSync, &QAction::triggered, [this] { CancelSync(); });
  QObject::connect(FMaximizeAction, &QAction::triggered, [this] {
    // The menu text itself is the state: it names what the next click does. With the maximize
    // caption showing, the host is asked for pmLower and the caption flips; otherwise it is asked
    // to restore. Changing the text elsewhere therefore changes what the click does.
    const bool maximize = FMaximizeAction->text() == orva::ToQ(kCaptionMaximize);
    if (FMaximize) FMaximize(maximize ? TVPQPanelMaximize::pmLower : TVPQPanelMaximize::pmRestore);
    SetMaximized(maximize);
  });
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal gives the point in this widget's coordinates, while popup expects global ones.
  QObject::connect(this, &QWidget::customContextMenuRequested,
                   [this, menu](const QPoint& at) { menu->popup(mapToGlobal(at)); });
  for (bool sideA : {true, false}) {
    ClearSide(SideOf(sideA));
    LayoutTop(SideOf(sideA));
  }
  SetSync();
}

// The scroll link goes first, while both grids are still alive. The grids are children that
// QWidget deletes after the members of this class are gone, so each must let go of its cell source
// here or it would point to a destroyed one.
TVPQFormulaFrm::~TVPQFormulaFrm() {
  FSync.reset();
  for (auto& side : FSides)
    if (side && side->Grid) side->Grid->SetSource(nullptr);
}

// Creates the widgets of one side from top to bottom: box lines, grid, buttons, hint. Object names
// end in A or B so that the two sides can be told apart.
void TVPQFormulaFrm::BuildSide(TSide& side, QWidget* parent) {
  const QString x = side.A ? "A" : "B";
  side.Group = new QGroupBox(parent);
  side.Group->setObjectName("pnlBackProj" + x);
  auto* layout = new QVBoxLayout(side.Group);
  layout->setContentsMargins(2, 2, 2, 2);
  side.Top = new QWidget(side.Group);
  auto* top = new QVBoxLayout(side.Top);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  // Adds one line of label and box and hands the box back through the last argument; the label is
  // handed back only where a pointer is passed, as its text changes later.
  auto line = [&](const QString& name, const char* caption, QPointer<QLabel>* label,
                  QPointer<QComboBox>* box) {
    auto* panel = new QWidget(side.Top);
    panel->setObjectName(name);
    panel->setFixedHeight(kLineHeight);
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(4, 0, 4, 0);
    auto* text = new QLabel(orva::ToQ(caption), panel);
    auto* combo = new QComboBox(panel);
    combo->setFixedWidth(300);
    l->addWidget(text);
    l->addWidget(combo);
    l->addStretch(1);
    top->addWidget(panel);
    if (label != nullptr) *label = text;
    *box = combo;
    return panel;
  };
  side.NamePanel = line("pnlEntEDOName" + x, kLabelElementName, &side.NameLabel, &side.Elements);
  side.FinishPanel = line("pnlFinishEDO" + x, "装修图元：", nullptr, &side.Finishes);
  side.QtyPanel = line("pnlProjQtyName" + x, "工程量名称：", nullptr, &side.QtyBox);
  side.Elements->setObjectName("cbbEntEdoName" + x);
  side.Finishes->setObjectName("cbbFinishEdo" + x);
  side.QtyBox->setObjectName("cbbProjQtyName" + x);
  layout->addWidget(side.Top);

  side.Grid = new grids::TMirokViewGrid(side.Group);
  side.Grid->setObjectName("gvgProj" + x);
  side.Grid->SetSource(side.Cells.get());
  side.Grid->SetDefaultRowHeight(kRowHeight);
  layout->addWidget(side.Grid, 1);

  auto* bottom = new QWidget(side.Group);
  bottom->setObjectName("pnlDetailExpr" + x);
  auto* b = new QHBoxLayout(bottom);
  b->setContentsMargins(4, 2, 4, 2);
  side.Detail = new QPushButton(orva::ToQ(kCaptionShowDetail), bottom);
  side.Detail->setObjectName("btnDetailExpr" + x);
  side.Deduct = new QPushButton(orva::ToQ("查看三维扣减"), bottom);
  side.Deduct->setObjectName("btnDeduct3D" + x);
  side.Deduct->setVisible(false);  // no 3D deduction display here
  b->addWidget(side.Detail);
  b->addWidget(side.Deduct);
  b->addStretch(1);
  layout->addWidget(bottom);
  side.HintPanel = new QWidget(side.Group);
  side.HintPanel->setObjectName("pnlFinishHint" + x);
  side.HintPanel->setFixedHeight(25);
  auto* h = new QHBoxLayout(side.HintPanel);
  h->setContentsMargins(4, 0, 4, 0);
  side.Hint = new QLabel(side.HintPanel);
  side.Hint->setObjectName("lblFinishHint" + x);
  h->addWidget(side.Hint);
  // Stays hidden until MatchFinish meets a relation with more than one entry.
  side.HintPanel->setVisible(false);
  layout->addWidget(side.HintPanel);
  FSplitter->addWidget(side.Group);

  TSide* s = &side;
  // currentIndexChanged also fires for changes made by code. That is why the filling methods block
  // signals and then call the load step themselves, exactly once.
  QObject::connect(side.Elements, qOverload<int>(&QComboBox::currentIndexChanged),
                   [this, s](int) { ElementChanged(*s); });
  QObject::connect(side.Finishes, qOverload<int>(&QComboBox::currentIndexChanged),
                   [this, s](int) { FinishChanged(*s); });
  QObject::connect(side.QtyBox, qOverload<int>(&QComboBox::currentIndexChanged),
                   [this, s](int) { QtyChanged(*s); });
  // Either side's button switches both sides, since the detail flag is shared.
  QObject::connect(side.Detail, &QPushButton::clicked, [this] { ToggleDetailed(); });
}

// Puts the splitter slightly right of the middle: a width of 800 gives 410 and 390. The right part
// is kept from going negative in a very narrow frame, e.g. width 10 gives 15 and 0. Every resize
// sets the sizes again, so a position dragged by the user lasts only until the next one.
void TVPQFormulaFrm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int width = event->size().width();
  const int left = static_cast<int>(base::Round(width / 2.0)) + 10;
  if (FSplitter) FSplitter->setSizes({left, std::max(0, width - left)});
}

// Calling it again while the link exists changes nothing.
void TVPQFormulaFrm::SetSync() {
  if (!FSync) FSync = std::make_unique<TORVAPQSyncScroll>(this, Grid(false), Grid(true));
}

// Destroying the object is what ends the link; without a link this does nothing.
void TVPQFormulaFrm::CancelSync() {
  FSync.reset();
}

// Only stores the texts. The group titles are written by RowChanged, so the texts have to be set
// before it.
void TVPQFormulaFrm::SetSelectionTexts(const std::string& textA, const std::string& textB) {
  FTextA = textA;
  FTextB = textB;
}

// Changes the menu caption only and does not call FMaximize, so a host can report a state it has
// already applied.
void TVPQFormulaFrm::SetMaximized(bool value) {
  if (FMaximizeAction) FMaximizeAction->setText(orva::ToQ(MaximizeCaption(value)));
}

// Empties one side and lays its grid out for the current mode. FMode must already be set, because
// the column widths depend on it. Source is left alone, which lets RowChanged replace the sources
// first.
void TVPQFormulaFrm::ClearSide(TSide& side) {
  for (QComboBox* box : {side.Elements.data(), side.Finishes.data(), side.QtyBox.data()}) {
    // Without the blocker, clearing a box would run its change handler while the vectors still
    // hold the old data.
    QSignalBlocker block(box);
    box->clear();
  }
  side.Entries.clear();
  side.FinishEdos.clear();
  side.Codes.clear();
  side.ExprText.clear();
  side.ElementID = -1;
  side.Qtys.clear();
  side.Diff.clear();
  side.HintPanel->setVisible(false);
  grids::TMirokViewGrid& grid = *side.Grid;
  grid.BeginUpdate();
  grid.SetColCount(6);
  const int* widths = FMode == TVPQFormulaMode::fmExpr ? kExprWidths : kDetailWidths;
  const std::size_t count =
      FMode == TVPQFormulaMode::fmExpr ? std::size(kExprWidths) : std::size(kDetailWidths);
  for (std::int32_t c = 0; c < 6; ++c)
    grid.SetColWidth(c, static_cast<std::size_t>(c) < count ? widths[c] : grid.DefaultColWidth());
  // An empty side keeps only row 0, not fixed; ResetGrid makes it a fixed title row once a load
  // has run.
  grid.SetRowCount(1);
  grid.SetFixedRows(0);
  grid.SetRowHeight(0, kRowHeight);
  grid.EndUpdate();
}

// Shows the finish line only in finish mode and fits the panel to the lines left: two lines give 2
// * 33 + 2 = 68, three give 101.
void TVPQFormulaFrm::LayoutTop(TSide& side) {
  const bool finish = FFinishElementType != kNoFinishElementType;
  side.FinishPanel->setVisible(finish);
  side.QtyPanel->setVisible(true);
  int lines = 0;
  // isHidden asks about the widget's own flag. isVisible would be false for every line until the
  // whole window is shown, and the height would come out as 2.
  for (QWidget* w : {side.NamePanel.data(), side.FinishPanel.data(), side.QtyPanel.data()})
    lines += w->isHidden() ? 0 : 1;
  side.Top->setFixedHeight(lines * kLineHeight + 2);
}

// Starts the view over for another row of the result table. Mode, kind, key reader and finish type
// are stored first because clearing and loading read them. On a level other than glEDO both sides
// stay empty, with just titles and captions updated.
void TVPQFormulaFrm::RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                                const TVPQKeyReader& keyReader, std::int32_t finishElementType,
                                bool /*newRow*/) {
  FLevel = level;
  FMode = FormulaModeOf(static_cast<std::uint8_t>(tableKind));
  FQtyKind = qtyKind;
  FKeyReader = keyReader;
  FFinishElementType = finishElementType;
  // Each new row starts with the short formulas; the button captions are put back to match at the
  // end.
  FShowDetailed = false;
  // The takeoff projects are replaced when the comparison reloads them: read them afresh.
  for (bool sideA : {true, false}) {
    mxt::TMXT2008Project4VPQ* takeoff = FProject == nullptr ? nullptr
                                        : sideA             ? FProject->GetProjectA()
                                                            : FProject->GetProjectB();
    SideOf(sideA).Source =
        takeoff == nullptr
            ? TVPQFormulaSource()
            : TVPQFormulaSource(takeoff->GetModel(),
                                sideA ? &FProject->GetQtyManagerA() : &FProject->GetQtyManagerB());
  }
  // Both sides are emptied before either is filled. The flags compare the two quantity lists, so a
  // side left over from the previous row would yield false differences.
  for (bool sideA : {true, false}) ClearSide(SideOf(sideA));
  const bool finish = finishElementType != kNoFinishElementType;
  if (level == TVPQGridLevel::glEDO) {
    for (bool sideA : {true, false})
      SideOf(sideA).NameLabel->setText(orva::ToQ(finish ? kLabelFinishElement : kLabelElementName));
    if (finish) {
      // The submitted side is filled after the audit side's finish has been matched, so that
      // it starts at its own first entry.
      FillFinishEntries(SideOf(true));
      // FillFinishEntries leaves the box at -1, so going to 0 is a real change and fires
      // ElementChanged, which loads the side.
      if (SideOf(true).Elements->count() > 0) SideOf(true).Elements->setCurrentIndex(0);
      FillFinishEntries(SideOf(false));
      if (SideOf(false).Elements->count() > 0) SideOf(false).Elements->setCurrentIndex(0);
    } else {
      FillEntries(SideOf(true));
      FillEntries(SideOf(false));
      // Loading is called directly here, as FillEntries and LoadSide keep the box's signals
      // blocked.
      LoadSide(SideOf(true));
      LoadSide(SideOf(false));
    }
  }
  SideOf(true).Group->setTitle(orva::ToQ("审核工程 " + FTextA));
  SideOf(false).Group->setTitle(orva::ToQ("送审工程 " + FTextB));
  for (bool sideA : {true, false}) {
    LayoutTop(SideOf(sideA));
    SideOf(sideA).Detail->setText(orva::ToQ(kCaptionShowDetail));
  }
  RepaintGrids();
}

// Ordinary mode: lists the elements of the project's selection set. The parts of a composite
// directly follow it, an order LoadSide relies on. Without a project, container or selection the
// box stays empty.
void TVPQFormulaFrm::FillEntries(TSide& side) {
  mxt::TMXT2008Project4VPQ* takeoff = FProject == nullptr ? nullptr
                                      : side.A            ? FProject->GetProjectA()
                                                          : FProject->GetProjectB();
  mxt::TMXTEDOContainer* container = takeoff ? takeoff->GetEDOContainer() : nullptr;
  if (container == nullptr || !container->GetSelSetService()) return;
  const auto& selection = *container->GetSelSetService();
  // Adding the first item to an empty box makes it current, which would start a load in the middle
  // of filling.
  QSignalBlocker block(side.Elements);
  for (int i = 0; i < selection.GetCount(); ++i) {
    mxt::TMXTElementDrawObj* edo = selection.GetItem(i);
    if (edo == nullptr) continue;
    auto element = edo->GetElementRecord();
    if (!element) continue;
    const std::int32_t type = element->GetAsInteger("ElementTypeID");
    if (type == kRoomType) continue;  // rooms show in finish mode only
    TEntry entry;
    entry.EDO = edo;
    entry.ID = edo->GetEDOID();
    entry.TypeID = type;
    // A composite without sub-elements counts as a plain element.
    entry.Composite = edo->GetRefKind() == kFormulaCompositeKind && edo->SubEDOCount() > 0;
    entry.Part = edo->GetRefKind() == kFormulaPartKind;
    side.Entries.push_back(entry);
    side.Elements->addItem(orva::ToQ(ElementEntryText(element->GetAsString("Description"), entry.ID,
                                                      AxisText(side.A, entry.ID))));
    if (!entry.Composite) continue;
    for (int p = 0; p < edo->SubEDOCount(); ++p) {
      mxt::TMXTElementDrawObj* part = edo->GetSubEDO(p);
      if (part == nullptr || part->GetRefKind() != kFormulaPartKind) continue;
      auto partElement = part->GetElementRecord();
      TEntry partEntry;
      partEntry.EDO = part;
      partEntry.ID = part->GetEDOID();
      // A part is listed even without an element record, with type -1 and an empty description.
      partEntry.TypeID = partElement ? partElement->GetAsInteger("ElementTypeID") : -1;
      partEntry.Part = true;
      side.Entries.push_back(partEntry);
      side.Elements->addItem(orva::ToQ(
          PartEntryText(partElement ? partElement->GetAsString("Description") : "", partEntry.ID)));
    }
  }
}

// Picks the entry to start with and loads it. Only the first entry decides: unless it is a
// composite followed by something, it is shown itself.
void TVPQFormulaFrm::LoadSide(TSide& side) {
  if (side.Entries.empty()) {
    ResetGrid(side);
    return;
  }
  // A composite shows its part: the only one, or the first whose element has expressions.
  std::size_t chosen = 0;
  if (side.Entries[0].Composite && side.Entries.size() > 1) {
    chosen = 1;
    std::size_t parts = 0;
    // Parts are counted up to the first entry that is not one. With a composite at 0 and parts at
    // 1 to 3, of which only 2 has expression rows, the loop stops at 2; if none has any, the
    // choice stays 1.
    for (std::size_t i = 1; i < side.Entries.size() && side.Entries[i].Part; ++i) ++parts;
    if (parts > 1)
      for (std::size_t i = 1; i <= parts; ++i)
        if (side.Source.HasExprRows(mxt::MXTElementDrawObj::GetElementID(*side.Entries[i].EDO),
                                    FQtyKind)) {
          chosen = i;
          break;
        }
  }
  {
    // Blocked because ElementChanged would load without asking for the codes, and the call below
    // has to ask for them.
    QSignalBlocker block(side.Elements);
    side.Elements->setCurrentIndex(static_cast<int>(chosen));
  }
  LoadEdo(side, side.Entries[chosen].EDO, true);
}

// The load step shared by all paths; a null element leaves the side as it was. The order matters:
// the codes feed the expression text, the quantities feed the box and the flags, and ResetGrid
// reads the box's index to count rows. Only this side's grid is repainted here, so callers repaint
// both where the other side's marks may have changed.
void TVPQFormulaFrm::LoadEdo(TSide& side, mxt::TMXTElementDrawObj* edo, bool askCodes) {
  if (edo == nullptr) return;
  const std::int32_t edoID = edo->GetEDOID();
  if (askCodes) {
    side.Codes.clear();
    if (FKeyReader) {
      std::string bill, norm;
      // The reader supplies both code texts at once; the quantity kind decides which one is kept.
      FKeyReader(edoID, side.A, bill, norm);
      side.Codes = FQtyKind == TVPQQtyKind::qkBill ? bill : norm;
    }
  }
  side.ElementID = mxt::MXTElementDrawObj::GetElementID(*edo);
  side.Qtys = side.Source.ReadQtys(edoID, FQtyKind);
  side.ExprText = FMode == TVPQFormulaMode::fmExpr
                      ? side.Source.ExprText(side.ElementID, FQtyKind, side.Codes)
                      : std::string();
  FillQtyBox(side);
  RefreshFlags();
  ResetGrid(side);
}

// Puts "all" in front of the quantities and selects it. Without quantities the box stays empty
// with index -1, which ResetGrid and QtyAt treat like "all".
void TVPQFormulaFrm::FillQtyBox(TSide& side) {
  QSignalBlocker block(side.QtyBox);
  side.QtyBox->clear();
  if (side.Qtys.empty()) return;
  side.QtyBox->addItem(orva::ToQ(kCaptionAllQtys));
  for (const auto& qty : side.Qtys) side.QtyBox->addItem(orva::ToQ(QtyEntryText(qty)));
  side.QtyBox->setCurrentIndex(0);
}

// Runs the comparison in both directions, because each result has to line up with its own side's
// quantity list.
void TVPQFormulaFrm::RefreshFlags() {
  SideOf(true).Diff = QtyDiffFlags(SideOf(true).Qtys, SideOf(false).Qtys);
  SideOf(false).Diff = QtyDiffFlags(SideOf(false).Qtys, SideOf(true).Qtys);
}

// Sizes the grid for the current choice: one title row plus all quantities or the single chosen
// one. Five quantities give 6 rows under "all" and 2 rows for one of them; no quantities leave the
// title row alone.
void TVPQFormulaFrm::ResetGrid(TSide& side) {
  grids::TMirokViewGrid& grid = *side.Grid;
  grid.BeginUpdate();
  std::int32_t rows = 1;
  if (!side.Qtys.empty())
    rows += side.QtyBox->currentIndex() <= 0 ? static_cast<std::int32_t>(side.Qtys.size()) : 1;
  grid.SetRowCount(rows);
  grid.SetFixedRows(1);
  for (std::int32_t r = 0; r < rows; ++r) {
    grid.SetRowHeight(r, kRowHeight);
    // QtyAt returns null for row 0, so the title row keeps the base height. The others are
    // measured by the text actually shown, which is why FShowDetailed has to be set before this
    // runs.
    if (const TVPQFormulaQty* qty = QtyAt(side, r, nullptr))
      grid.SetRowHeight(r,
                        FormulaRowHeight(FShowDetailed ? qty->DetailExpr : qty->Expr, kRowHeight));
  }
  grid.EndUpdate();
  grid.Repaint();
}

// Both grids, because the colour of a cell depends on the quantities and choice of the other side
// too.
void TVPQFormulaFrm::RepaintGrids() {
  for (bool sideA : {true, false}) SideOf(sideA).Grid->Repaint();
}

// In ordinary mode the entry is an element and is loaded at once. In finish mode it is a name, so
// the finish box is filled with the matching elements first and FinishChanged loads one of them.
void TVPQFormulaFrm::ElementChanged(TSide& side) {
  const int index = side.Elements->currentIndex();
  // Index -1 arrives when the box has no choice.
  if (index < 0 || static_cast<std::size_t>(index) >= side.Entries.size()) return;
  const TEntry& entry = side.Entries[static_cast<std::size_t>(index)];
  if (FFinishElementType == kNoFinishElementType) {
    // The codes belong to the table row, not to the element, so those already read are kept.
    LoadEdo(side, entry.EDO, false);
    RepaintGrids();
    return;
  }
  // A finish name: its drawn elements in the selected rooms.
  QSignalBlocker block(side.Finishes);
  side.Finishes->clear();
  side.FinishEdos.clear();
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  auto* pool = impl ? impl->GetCompareDataPool() : nullptr;
  auto* relation = pool ? pool->RoomFinishRelation() : nullptr;
  mxt::TMXT2008Project4VPQ* takeoff = side.A ? FProject->GetProjectA() : FProject->GetProjectB();
  mxt::TMXTEDOContainer* container = takeoff ? takeoff->GetEDOContainer() : nullptr;
  const std::string name = orva::FromQ(side.Elements->currentText());
  if (relation != nullptr && container != nullptr) {
    auto& hash = relation->FinishEntHasEdos(side.A);
    for (const std::string& id : base::SplitString(entry.IDs, ',')) {
      std::int32_t roomID = 0;
      if (!base::TryStrToInt(id, roomID)) continue;
      // The key joins room, finish type and name, so each room of the entry is looked up on its
      // own. One key can have several nodes, hence the walk along Next.
      const std::string key = TVPQHashKeyGenerator::IdsTextKey(roomID, FFinishElementType, name);
      for (auto* node = hash.FindNode(key); node != nullptr; node = node->Next) {
        std::int32_t edoID = 0;
        if (!base::TryStrToInt(node->Value, edoID)) continue;
        mxt::TMXTElementDrawObj* edo = container->LoadEDOByID(edoID);
        // Ids the container cannot load are left out, as are elements whose parent is a parametric
        // element.
        if (edo == nullptr || edo->ParentIsParamElement()) continue;
        side.FinishEdos.push_back(edo);
        side.Finishes->addItem(orva::ToQ(FinishEdoEntryText(edoID, AxisText(side.A, edoID))));
      }
    }
  }
  // With nothing found the index becomes -1, and the FinishChanged call below then empties the
  // quantities and the grid.
  side.Finishes->setCurrentIndex(side.FinishEdos.empty() ? -1 : 0);
  block.unblock();
  // Called by hand, since the index was set while signals were blocked.
  FinishChanged(side);
}

// Finish mode: lists each finish name of the selected rooms once and collects the rooms that have
// it. If rooms 12 and 15 share a name, the first creates an entry with IDs "12" and the second
// extends it to "12,15".
void TVPQFormulaFrm::FillFinishEntries(TSide& side) {
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  auto* pool = impl ? impl->GetCompareDataPool() : nullptr;
  auto* relation = pool ? pool->RoomFinishRelation() : nullptr;
  mxt::TMXT2008Project4VPQ* takeoff = FProject == nullptr ? nullptr
                                      : side.A            ? FProject->GetProjectA()
                                                          : FProject->GetProjectB();
  mxt::TMXTEDOContainer* container = takeoff ? takeoff->GetEDOContainer() : nullptr;
  if (relation == nullptr || container == nullptr || !container->GetSelSetService()) return;
  const auto& selection = *container->GetSelSetService();
  auto& hash = relation->RoomHasFinishEnt(side.A);
  QSignalBlocker block(side.Elements);
  for (int i = 0; i < selection.GetCount(); ++i) {
    mxt::TMXTElementDrawObj* room = selection.GetItem(i);
    if (room == nullptr) continue;
    const std::int32_t roomID = room->GetEDOID();
    const std::string key = TVPQHashKeyGenerator::IdsKey(roomID, FFinishElementType);
    for (auto* node = hash.FindNode(key); node != nullptr; node = node->Next) {
      const std::string name = FinishNameOf(node->Value);
      const int found = side.Elements->findText(orva::ToQ(name), Qt::MatchExactly);
      if (found >= 0) {
        // The box index can be used for Entries directly because every new name is added to both.
        side.Entries[static_cast<std::size_t>(found)].IDs += "," + std::to_string(roomID);
        continue;
      }
      TEntry entry;
      entry.IDs = std::to_string(roomID);
      side.Entries.push_back(entry);
      side.Elements->addItem(orva::ToQ(name));
    }
  }
  // Clears the automatic choice of the first item, so that RowChanged can select 0 and have the
  // change signalled.
  side.Elements->setCurrentIndex(-1);
}

// Loads the chosen finish element and keeps the boxes in step: a choice on side A looks for its
// partner on side B, while a choice on side B only corrects the name shown above it. Without a
// valid choice the side is emptied and the flags of both sides are recomputed.
void TVPQFormulaFrm::FinishChanged(TSide& side) {
  const int index = side.Finishes->currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= side.FinishEdos.size()) {
    side.Qtys.clear();
    side.ExprText.clear();
    FillQtyBox(side);
    RefreshFlags();
    ResetGrid(side);
    return;
  }
  mxt::TMXTElementDrawObj* edo = side.FinishEdos[static_cast<std::size_t>(index)];
  LoadEdo(side, edo, true);
  if (side.A) {
    // FMatching is set while MatchFinish moves side B, and both follow-up steps are skipped during
    // that time.
    if (!FMatching) MatchFinish(orva::FromQ(side.Finishes->currentText()));
  } else if (!FMatching) {
    const QString name = orva::ToQ(DisplayName(false, edo->GetEDOID()));
    const int at = side.Elements->findText(name, Qt::MatchExactly);
    if (at >= 0) {
      // Only the displayed name should follow; a signal would refill the finish box and lose the
      // element just chosen.
      QSignalBlocker block(side.Elements);
      side.Elements->setCurrentIndex(at);
    }
  }
  RepaintGrids();
}

// Moves side B to the finish matched with side A's chosen one, using the saved relation. The text
// is looked up directly first, then through the group it belongs to. If P is found only in group G
// and G leads to "Q;R", side B goes to Q and both hints appear, since there are two entries.
void TVPQFormulaFrm::MatchFinish(const std::string& entryText) {
  auto* impl = FProject ? FProject->GetImplementation() : nullptr;
  auto* pool = impl ? impl->GetCompareDataPool() : nullptr;
  auto* saved = pool ? pool->SavedRelation() : nullptr;
  TSide& a = SideOf(true);
  TSide& b = SideOf(false);
  if (saved == nullptr) return;
  std::string key = entryText;
  std::string relation = saved->AFindB().ValueOf(key, std::string());
  if (relation.empty()) {
    key = saved->InGroupA().ValueOf(entryText, std::string());
    if (!key.empty()) relation = saved->AFindB().ValueOf(key, std::string());
  }
  const std::vector<std::string> entries = base::SplitString(relation, ';');
  // Covers an empty relation whether the split yields no entry or one empty entry.
  if (!entries.empty() && !entries.front().empty()) {
    const std::string target = entries.front();
    if (auto id = FinishEntryID(target)) {
      FMatching = true;
      const int name = b.Elements->findText(orva::ToQ(DisplayName(false, *id)), Qt::MatchExactly);
      if (name >= 0) {
        {
          QSignalBlocker block(b.Elements);
          b.Elements->setCurrentIndex(name);
        }
        // Has to come before the search below, because it fills side B's finish box for the new
        // name. Selecting the target then loads it through the box's own signal, unless it is
        // already the current item.
        ElementChanged(b);
        const int finish = b.Finishes->findText(orva::ToQ(target), Qt::MatchExactly);
        if (finish >= 0) b.Finishes->setCurrentIndex(finish);
      }
      FMatching = false;
    }
  }
  const bool several = entries.size() > 1;
  a.HintPanel->setVisible(several);
  b.HintPanel->setVisible(several);
  if (several) {
    const std::string textA = key.empty() ? "-" : key;
    const std::string textB = relation.empty() ? "-" : relation;
    // Each hint names its own side first, so the two texts hold the same entries in opposite
    // order.
    a.Hint->setText(orva::ToQ(
        base::Format("%s%s与%s%s%s", {"审核图元", textA, "送审图元", textB, "位置匹配。"})));
    b.Hint->setText(orva::ToQ(
        base::Format("%s%s与%s%s%s", {"送审图元", textB, "审核图元", textA, "位置匹配。"})));
  }
}

// Rebuilds this side for the chosen quantity and makes the other side follow. Setting the other
// box runs this method again for that side; FSyncingQty keeps that nested call from setting the
// first box in turn.
void TVPQFormulaFrm::QtyChanged(TSide& side) {
  ResetGrid(side);
  if (FMode == TVPQFormulaMode::fmExpr)
    side.ExprText = side.Source.ExprText(side.ElementID, FQtyKind, side.Codes);
  if (!FSyncingQty) {
    FSyncingQty = true;
    TSide& other = SideOf(!side.A);
    const QString text = side.QtyBox->currentText();
    const int index = side.QtyBox->currentIndex();
    // The same position is preferred if its text agrees, because findText returns the first match
    // and equal texts could stand further down. If the other side lacks the text its choice stays,
    // and CellAttribute then drops the difference colours.
    int target = other.QtyBox->itemText(index) == text ? index : other.QtyBox->findText(text);
    if (target >= 0 && target != other.QtyBox->currentIndex())
      other.QtyBox->setCurrentIndex(target);
    FSyncingQty = false;
  }
  RepaintGrids();
}

// Short and detailed formulas can need different row heights, so both grids are sized again and
// not just repainted.
void TVPQFormulaFrm::ToggleDetailed() {
  FShowDetailed = !FShowDetailed;
  for (bool sideA : {true, false}) {
    SideOf(sideA).Detail->setText(
        orva::ToQ(FShowDetailed ? kCaptionHideDetail : kCaptionShowDetail));
    ResetGrid(SideOf(sideA));
  }
}

// Maps a grid row to a quantity, or null for the title row and rows without one. Under "all", row
// 3 is Qtys[2]; with box index 3 chosen, row 1 is Qtys[2] and every other row is null.
const TVPQFormulaQty* TVPQFormulaFrm::QtyAt(const TSide& side, std::int32_t row,
                                            std::size_t* index) const {
  if (row < 1 || side.Qtys.empty()) return nullptr;
  const int choice = side.QtyBox->currentIndex();
  std::size_t at = 0;
  if (choice <= 0) {
    at = static_cast<std::size_t>(row - 1);
  } else {
    if (row != 1) return nullptr;
    at = static_cast<std::size_t>(choice - 1);
  }
  if (at >= side.Qtys.size()) return nullptr;
  if (index != nullptr) *index = at;
  return &side.Qtys[at];
}

// Serves both tables with one switch: in expression mode the columns after the expression are
// shifted by one, so column 3 there and column 2 in the detail table both reach case 2, the
// formula.
std::string TVPQFormulaFrm::CellValue(bool sideA, std::int32_t col, std::int32_t row) const {
  if (FMode == TVPQFormulaMode::fmNone || col < 0 || col > 5) return {};
  const bool expr = FMode == TVPQFormulaMode::fmExpr;
  if (row == 0) return expr ? kExprTitles[col] : kDetailTitles[col];
  const TSide& side = SideOf(sideA);
  const TVPQFormulaQty* qty = QtyAt(side, row, nullptr);
  if (qty == nullptr) return {};
  // Column positions past the quantity-expression column.
  const std::int32_t c = expr ? col - 1 : col;
  if (col == 0) return std::to_string(row);
  // The same text is returned for every quantity row, as the expression belongs to the element and
  // not to one quantity.
  if (expr && col == 1) return side.ExprText.empty() ? kNoExpression : side.ExprText;
  switch (c) {
    case 1:
      return qty->Name;
    case 2:
      return FShowDetailed ? qty->DetailExpr : qty->Expr;
    case 3:
      return QtyText(qty->Qty);
    case 4:
      return qty->Unit;
    default:
      return {};
  }
}

// Colours the cells that differ. Marks are given only if both sides have quantities and both boxes
// show the same choice; comparing one quantity with a different one would mark nearly everything.
void TVPQFormulaFrm::CellAttribute(bool sideA, std::int32_t col, std::int32_t row,
                                   grids::TCellAttrInfo& info) const {
  if (row < 1 || FMode == TVPQFormulaMode::fmNone) return;
  const TSide& side = SideOf(sideA);
  const TSide& other = SideOf(!sideA);
  const bool expr = FMode == TVPQFormulaMode::fmExpr;
  if (expr && col == 1 && side.QtyBox->currentIndex() == 0) info.MergeId = kExprMergeId;
  if (side.Qtys.empty() || other.Qtys.empty()) return;
  if (side.QtyBox->currentText() != other.QtyBox->currentText()) {
    info.BackColor = grids::kClWindow;
    return;
  }
  std::size_t index = 0;
  // Diff is checked separately because between reading the quantities and RefreshFlags it can be
  // shorter than Qtys.
  if (QtyAt(side, row, &index) == nullptr || index >= side.Diff.size()) return;
  const TVPQQtyDiffFlags& flags = side.Diff[index];
  const std::int32_t c = expr ? col - 1 : col;
  // Flag 4 marks the whole row, the number column included; the other flags each mark one column.
  bool mark = flags[4];
  // Flag 0 marks the formula column in both displays, flag 1 only while the short formulas are
  // shown.
  if (!mark && c == 2) mark = (!FShowDetailed && flags[1]) || flags[0];
  if (!mark && c == 3) mark = flags[2];
  if (!mark && c == 4) mark = flags[3];
  // The expression is the same in all rows, so it is compared and marked in the first one only.
  if (!mark && expr && col == 1 && row == 1) mark = !base::SameText(side.ExprText, other.ExprText);
  if (mark) info.BackColor = kFormulaDiffColor;
}

// Returns an empty text if the project, the container or the element is not there, and the entry
// is then built without a position.
std::string TVPQFormulaFrm::AxisText(bool sideA, std::int32_t edoID) const {
  if (FProject == nullptr) return {};
  auto container =
      sideA ? FProject->GetEdoContainerA(nullptr) : FProject->GetEdoContainerB(nullptr);
  auto adapter = container ? container->FindByEDOID(edoID) : nullptr;
  return adapter ? adapter->GetAxisText() : std::string();
}

// Side B's name box is searched for this text, so it has to equal the names FillFinishEntries put
// there for the match to succeed.
std::string TVPQFormulaFrm::DisplayName(bool sideA, std::int32_t edoID) const {
  if (FProject == nullptr) return {};
  auto container =
      sideA ? FProject->GetEdoContainerA(nullptr) : FProject->GetEdoContainerB(nullptr);
  auto adapter = container ? container->FindByEDOID(edoID) : nullptr;
  return adapter ? adapter->GetDisplayText() : std::string();
}

QComboBox* TVPQFormulaFrm::ElementBox(bool sideA) const {
  return SideOf(sideA).Elements;
}
QComboBox* TVPQFormulaFrm::FinishBox(bool sideA) const {
  return SideOf(sideA).Finishes;
}
QComboBox* TVPQFormulaFrm::QtyBox(bool sideA) const {
  return SideOf(sideA).QtyBox;
}
QGroupBox* TVPQFormulaFrm::SideBox(bool sideA) const {
  return SideOf(sideA).Group;
}
QLabel* TVPQFormulaFrm::NameLabel(bool sideA) const {
  return SideOf(sideA).NameLabel;
}
QLabel* TVPQFormulaFrm::HintLabel(bool sideA) const {
  return SideOf(sideA).Hint;
}
QPushButton* TVPQFormulaFrm::DetailButton(bool sideA) const {
  return SideOf(sideA).Detail;
}
grids::TMirokViewGrid* TVPQFormulaFrm::Grid(bool sideA) const {
  return SideOf(sideA).Grid;
}
const TVPQFormulaQtys& TVPQFormulaFrm::Qtys(bool sideA) const {
  return SideOf(sideA).Qtys;
}
// Entry i belongs to Qtys(sideA)[i]; the contents change with a load on either side.
const std::vector<TVPQQtyDiffFlags>& TVPQFormulaFrm::DiffFlags(bool sideA) const {
  return SideOf(sideA).Diff;
}
const std::string& TVPQFormulaFrm::ExprText(bool sideA) const {
  return SideOf(sideA).ExprText;
}

}  // namespace vpq
