/*
 * Shows the floor settings and the concrete and mortar grades of two projects, A above B, on two
 * tabs of read-only grids. LoadAll reads both models, fills the region and floor boxes, and then
 * loads the lists the grids display. The grids hold no text: each cell is fetched through FSources
 * from FFloors or FGrades when it is drawn. Floor differences are worked out beforehand by
 * CompareFloors, so every reload of a floor list must be followed by it, while grade differences
 * are found during painting. A reload is bracketed by two notices that save and restore the user's
 * selections, and messages raised meanwhile are queued and shown later.
 */
#include "ui/results/gui/floor_compare_frame.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/need_compare.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/base_project.h"
#include "framework/gui/qt_text.h"
#include "projects/takeoff_project.h"
#include "report/grid_excel_export.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/proj_info_frame.h"
#include "ui/results/gui/read_only_cells.h"
#include "ui/results/gui/result_frame_support.h"
#include "ui/results/gui/sync_scroll.h"

namespace vpq {

namespace {

// Indexed by grid column, so titles and widths must keep the same length and order. Column 0 has
// no title because it carries the row number.
constexpr const char* kFloorTitles[] = {
    "",          "编码",     "楼层名称", "层高(m)",      "首层",
    "底标高(m)", "相同层数", "板厚(mm)", "建筑面积(m2)", "备注"};
constexpr int kFloorWidths[] = {25, 90, 90, 90, 30, 90, 90, 90, 100, 200};
// Same layout as the floor arrays. GradeCellAttribute compares columns 2 to 5 by number, so moving
// a column here means changing that range too.
constexpr const char* kGradeTitles[] = {"",         "构件类型", "砼标号", "砼类别",
                                        "砂浆标号", "砂浆类别", "备注"};
constexpr int kGradeWidths[] = {25, 90, 90, 90, 90, 90, 200};
constexpr char kFloorSideA[] = "审核工程";
constexpr char kFloorSideB[] = "送审工程";
constexpr char kRegionLabel[] = "区域：";
constexpr char kFloorLabel[] = "楼层：";
constexpr char kMsgBadFloorCode[] = "楼层编码[%s]不是整数，该楼层不参与对比。";
// Qt::UserRole is also the role under which QComboBox::addItem stores its user data, so an id
// passed to addItem is found again through this role.
constexpr int kFloorIdRole = Qt::UserRole;
constexpr int kFloorCodeRole = Qt::UserRole + 1;

QString Suffix(bool sideA) {
  return sideA ? "A" : "B";
}

// Record id of the selected entry, or -1 when the box is missing or has no selection. Callers
// treat any negative id as "nothing chosen".
std::int32_t ItemId(const QComboBox* box) {
  if (box == nullptr || box->currentIndex() < 0) return -1;
  return box->currentData(kFloorIdRole).toInt();
}

}  // namespace

// Wraps a project in the two functions the frame needs, so the frame itself can also work from
// other sources. The lambdas keep only the raw pointer, so the project must outlive them. A null
// project gives no models and a "no" to every compare question.
TVPQFloorSources TVPQFloorSources::OfProject(IVPQProject* project) {
  TVPQFloorSources sources;
  sources.Model = [project](bool sideA) -> std::shared_ptr<zeb::IZEBModel> {
    if (project == nullptr) return nullptr;
    mxt::TMXT2008Project4VPQ* side = sideA ? project->GetProjectA() : project->GetProjectB();
    return side != nullptr ? side->GetModel() : nullptr;
  };
  sources.NeedCompare = [project](std::string_view code) {
    auto conditions = project != nullptr ? project->GetCompareConditions() : nullptr;
    return conditions != nullptr && conditions->NeedCompareFloor(code);
  };
  return sources;
}

// Delegates with the project seen as IVPQProject; if the cast fails, the sources get null and the
// grids stay without data. The shared pointer is stored afterwards and keeps alive the object that
// the source lambdas point to.
TVPQFloorCompareResultFrm::TVPQFloorCompareResultFrm(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project)
    : TVPQFloorCompareResultFrm(
          owner, TVPQFloorSources::OfProject(dynamic_cast<IVPQProject*>(project.get()))) {
  FProject = std::move(project);
}

TVPQFloorCompareResultFrm::TVPQFloorCompareResultFrm(QWidget* owner, TVPQFloorSources sources)
    : TVPQResultModule(VPQResultFrame::NewFrame(owner, "VPQFloorCompareResultFrm"),
                       kResultLayoutID),
      FSourcesOf(std::move(sources)) {
  // The order matters from here on: the condition and the cell sources must exist before
  // BuildControls hands the sources to the grids, and the boxes and grids must exist before
  // LoadAll fills them.
  FCondition.SetAsk(FSourcesOf.NeedCompare);
  // Sources 0 and 1: the floor grids of A and B; 2 and 3: their grade grids.
  for (std::size_t i = 0; i < FSources.size(); ++i) {
    const bool sideA = i % 2 == 0;
    if (i < 2)
      FSources[i] = std::make_unique<TVPQReadOnlyCells>(
          [this, sideA](std::int32_t col, std::int32_t row) {
            return FloorCellValue(sideA, col, row);
          },
          [this, sideA](std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                        grids::TCellAttrInfo& info) {
            FloorCellAttribute(sideA, col, row, asked, info);
          });
    else
      FSources[i] = std::make_unique<TVPQReadOnlyCells>(
          [this, sideA](std::int32_t col, std::int32_t row) {
            return GradeCellValue(sideA, col, row);
          },
          [this, sideA](std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                        grids::TCellAttrInfo& info) {
            GradeCellAttribute(sideA, col, row, asked, info);
          });
  }
  BuildControls();
  LoadAll();
}

// Scroll links are dropped first, then every grid is detached from its cell source, because the
// lambdas in those sources call back into this object.
TVPQFloorCompareResultFrm::~TVPQFloorCompareResultFrm() {
  CancelSync();
  // The grids go with the frame after this object's sources: leave them without an owner.
  for (auto& grid : FFloorGrid)
    if (grid) grid->SetSource(nullptr);
  for (auto& grid : FGradeGrid)
    if (grid) grid->SetSource(nullptr);
}

// Creates both tabs, one context menu shared by the four grids, and the export button. Widgets
// belong to their Qt parents, so nothing here is deleted by hand. Data is not loaded yet; the
// grids get only their cell sources.
void TVPQFloorCompareResultFrm::BuildControls() {
  QWidget* frame = GetControl();
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  FPages = new QTabWidget(frame);
  FPages->setObjectName("pgcFloorCompareResult");
  layout->addWidget(FPages, 1);

  auto* menu = new QMenu(frame);
  menu->setObjectName("pmSync");
  FSetSync = menu->addAction(orva::ToQ(kCaptionSetSync));
  FSetSync->setObjectName("acSetSync");
  FCancelSync = menu->addAction(orva::ToQ(kCaptionCancelSync));
  FCancelSync->setObjectName("acCancelSync");
  QObject::connect(FSetSync, &QAction::triggered, [this] { SetSync(); });
  QObject::connect(FCancelSync, &QAction::triggered, [this] { CancelSync(); });
  // For scroll areas Qt reports the menu position in viewport coordinates, so it is the viewport
  // and not the grid that maps it to the screen.
  auto withMenu = [menu](grids::TMirokViewGrid* grid) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested,
                     [menu, grid](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
  };
  auto group = [](QWidget* parent, const char* caption, const QString& name) {
    auto* box = new QGroupBox(orva::ToQ(caption), parent);
    box->setObjectName(name);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(2, 2, 2, 2);
    return box;
  };
  auto label = [](QWidget* parent, const char* text, const QString& name) {
    auto* l = new QLabel(orva::ToQ(text), parent);
    l->setObjectName(name);
    return l;
  };
  auto combo = [](QWidget* parent, const QString& name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setMinimumWidth(150);
    return c;
  };

  // The floor tab.
  auto* floorTab = new QWidget;
  floorTab->setObjectName("tsFloorCompare");
  auto* floorLayout = new QVBoxLayout(floorTab);
  floorLayout->setContentsMargins(0, 0, 0, 0);
  FSplitters[0] = new QSplitter(Qt::Vertical, floorTab);
  floorLayout->addWidget(FSplitters[0]);
  // The grade tab.
  auto* gradeTab = new QWidget;
  gradeTab->setObjectName("tsConcreteSetting");
  auto* gradeLayout = new QVBoxLayout(gradeTab);
  gradeLayout->setContentsMargins(0, 0, 0, 0);
  FSplitters[1] = new QSplitter(Qt::Vertical, gradeTab);
  gradeLayout->addWidget(FSplitters[1]);

  // A goes first so that it becomes the upper half of each vertical splitter. The index s is 0 for
  // A and 1 for B in all paired arrays.
  for (bool sideA : {true, false}) {
    const std::size_t s = Side(sideA);
    const QString x = Suffix(sideA);
    const char* caption = sideA ? kFloorSideA : kFloorSideB;

    QGroupBox* floorBox = group(FSplitters[0], caption, "pnlFloor" + x);
    FRegionPanel[s] = new QWidget(floorBox);
    FRegionPanel[s]->setObjectName("pnlRegion" + x);
    auto* regionLayout = new QHBoxLayout(FRegionPanel[s]);
    regionLayout->setContentsMargins(0, 0, 0, 0);
    FRegionLabel[s] = label(FRegionPanel[s], kRegionLabel, "lblRegion" + x);
    FRegionBox[s] = combo(FRegionPanel[s], "cbbRegion" + x);
    regionLayout->addWidget(FRegionLabel[s]);
    regionLayout->addWidget(FRegionBox[s]);
    regionLayout->addStretch(1);
    FFloorGrid[s] = new grids::TMirokViewGrid(floorBox);
    FFloorGrid[s]->setObjectName("gvgFloorInfo" + x);
    floorBox->layout()->addWidget(FRegionPanel[s]);
    floorBox->layout()->addWidget(FFloorGrid[s]);
    FSplitters[0]->addWidget(floorBox);
    withMenu(FFloorGrid[s]);

    QGroupBox* gradeBox = group(FSplitters[1], caption, "pnlConcrete" + x);
    FFloorChoosePanel[s] = new QWidget(gradeBox);
    FFloorChoosePanel[s]->setObjectName("pnlFloorChoose" + x);
    auto* chooseLayout = new QHBoxLayout(FFloorChoosePanel[s]);
    chooseLayout->setContentsMargins(0, 0, 0, 0);
    FRegionChooseLabel[s] = label(FFloorChoosePanel[s], kRegionLabel, "lblRegionChoose" + x);
    FRegionChooseBox[s] = combo(FFloorChoosePanel[s], "cbbRegionChoose" + x);
    chooseLayout->addWidget(FRegionChooseLabel[s]);
    chooseLayout->addWidget(FRegionChooseBox[s]);
    chooseLayout->addWidget(label(FFloorChoosePanel[s], kFloorLabel, "lblFloorChoose" + x));
    FFloorChooseBox[s] = combo(FFloorChoosePanel[s], "cbbFloorChoose" + x);
    chooseLayout->addWidget(FFloorChooseBox[s]);
    chooseLayout->addStretch(1);
    FConcreteInfo[s] = new QWidget(gradeBox);
    FConcreteInfo[s]->setObjectName(sideA ? "pnlConcreteInfo" : "pnlConcreteInfoB");
    auto* infoLayout = new QVBoxLayout(FConcreteInfo[s]);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    FGradeGrid[s] = new grids::TMirokViewGrid(FConcreteInfo[s]);
    FGradeGrid[s]->setObjectName(sideA ? "gvgConcreteInfo" : "gvgConcreteInfoB");
    infoLayout->addWidget(FGradeGrid[s]);
    gradeBox->layout()->addWidget(FFloorChoosePanel[s]);
    gradeBox->layout()->addWidget(FConcreteInfo[s]);
    FSplitters[1]->addWidget(gradeBox);
    withMenu(FGradeGrid[s]);

    // The grade sources follow the two floor sources: s = 1 takes source 1 for the floors of B and
    // source 3 for its grades.
    FFloorGrid[s]->SetSource(FSources[s].get());
    FGradeGrid[s]->SetSource(FSources[2 + s].get());

    // These handlers run on every index change, including changes made by code. Code that fills or
    // moves a box therefore blocks its signals and calls the needed Show or Fill methods itself.
    QObject::connect(FRegionBox[s], qOverload<int>(&QComboBox::currentIndexChanged),
                     [this, sideA](int) { RegionChosen(sideA); });
    QObject::connect(FRegionChooseBox[s], qOverload<int>(&QComboBox::currentIndexChanged),
                     [this, sideA](int) { RegionChooseChanged(sideA); });
    QObject::connect(FFloorChooseBox[s], qOverload<int>(&QComboBox::currentIndexChanged),
                     [this, sideA](int) { FloorChosen(sideA); });
  }
  FPages->addTab(floorTab, orva::ToQ(kFloorTabCaption));
  FPages->addTab(gradeTab, orva::ToQ(kGradeTabCaption));
  // Connected only after both tabs are added, since adding the first tab already changes the
  // current index and would start a comparison too early.
  QObject::connect(FPages, &QTabWidget::currentChanged, [this](int) { CompareFloors(); });

  auto* bottom = new QWidget(frame);
  bottom->setObjectName("pnlExportFloor");
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(4, 2, 4, 2);
  bottomLayout->addStretch(1);
  FExport = new QPushButton(orva::ToQ(kCaptionExportExcel), bottom);
  FExport->setObjectName("btnExportFloor");
  QObject::connect(FExport, &QPushButton::clicked, [this] { ExportFloorSetting(); });
  bottomLayout->addWidget(FExport);
  layout->addWidget(bottom);

  // The first time the tabs get their size, each half takes half of the height; later the
  // user's splitter positions stay.
  class TFirstResize : public QObject {
   public:
    TFirstResize(TVPQFloorCompareResultFrm& frame, QObject* parent)
        : QObject(parent), FFrame(frame) {}
    // Acts on the first resize that has a real height and then clears FFirstResize, so later
    // resizes leave the splitters alone. An odd height gives the extra pixel to the upper half:
    // 301 becomes 151 and 150. Returning false lets the tab widget handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Resize && FFrame.FFirstResize) {
        const int height = static_cast<QWidget*>(watched)->height();
        if (height > 0) {
          for (auto& splitter : FFrame.FSplitters)
            if (splitter) splitter->setSizes({height - height / 2, height / 2});
          FFrame.FFirstResize = false;
        }
      }
      return false;
    }

   private:
    TVPQFloorCompareResultFrm& FFrame;
  };
  // The tab widget is the filter's parent and deletes it along with itself.
  FPages->installEventFilter(new TFirstResize(*this, FPages));
}

// Links the scrolling of both grid pairs. Since StartSync creates whatever link is missing,
// activating the module again also restores links the user had cancelled.
void TVPQFloorCompareResultFrm::Activate() {
  TVPQResultModule::Activate();
  StartSync();
}

// Handles the two notices around a reload. The first freezes the grids and remembers the
// selections; the second reloads, restores the selections and unfreezes. Other messages are
// ignored.
void TVPQFloorCompareResultFrm::HandleMessage(int message, std::intptr_t, std::intptr_t) {
  auto eachGrid = [this](auto&& f) {
    for (auto* grids : {&FFloorGrid, &FGradeGrid})
      for (auto& grid : *grids)
        if (grid) f(*grid);
  };
  if (message == kNoticeBeforeReload) {
    // A repeated notice must not call BeginUpdate again, as only one EndUpdate follows, nor save
    // the view state a second time.
    if (FUpdating) return;
    FUpdating = true;
    eachGrid([](grids::TMirokViewGrid& g) { g.BeginUpdate(); });
    SaveViewState();
  } else if (message == kNoticeFloorsChecked) {
    LoadAll();
    RestoreViewState();
    // EndUpdate is called only if the first notice came, which keeps the begin and end calls
    // balanced when the second one arrives alone.
    if (FUpdating) eachGrid([](grids::TMirokViewGrid& g) { g.EndUpdate(); });
    FUpdating = false;
    eachGrid([](grids::TMirokViewGrid& g) { g.Repaint(); });
  }
}

// Fetches the models anew and points the lists of both sides at their tables. A missing model or
// table gives an empty region list and null tables. No rows are loaded here; ShowFloors and
// ShowGrades do that once a region or floor is known.
void TVPQFloorCompareResultFrm::LoadTables() {
  for (bool sideA : {true, false}) {
    const std::size_t s = Side(sideA);
    FModels[s] = FSourcesOf.Model ? FSourcesOf.Model(sideA) : nullptr;
    auto table = [&](const char* name) -> std::shared_ptr<zeb::IZEBTable> {
      return FModels[s] ? FModels[s]->FindTable("Business", name) : nullptr;
    };
    FRegions[s].clear();
    if (auto elements = table("Element"); elements && elements->HasField("ElementTypeID"))
      FRegions[s] = elements
                        ->Select([](const zeb::IZEBRecord& r) {
                          return r.GetAsInteger("ElementTypeID") == kRegionElementType;
                        })
                        ->ToArray();
    FFloors[s].SetTable(table("Floor"));
    FGrades[s].SetTable(table("GradeSetting"));
  }
}

// Each step uses the selection made by the one before: regions come from the tables, the floor box
// depends on the chosen region, and the grids depend on both boxes. Both floor lists must be
// loaded before they are compared.
void TVPQFloorCompareResultFrm::LoadAll() {
  LoadTables();
  FillRegionBoxes(true);
  FillRegionBoxes(false);
  FillFloorBox(true);
  FillFloorBox(false);
  for (bool sideA : {true, false}) {
    SetUpFloorGrid(sideA);
    ShowFloors(sideA);
  }
  CompareFloors();
  for (bool sideA : {true, false}) {
    SetUpGradeGrid(sideA);
    ShowGrades(sideA);
  }
}

// The column count comes from the width array. One fixed column holds the row numbers.
void TVPQFloorCompareResultFrm::SetUpFloorGrid(bool sideA) {
  grids::TMirokViewGrid* grid = FloorGrid(sideA);
  grid->SetColCount(static_cast<std::int32_t>(std::size(kFloorWidths)));
  for (std::size_t c = 0; c < std::size(kFloorWidths); ++c)
    grid->SetColWidth(static_cast<std::int32_t>(c), kFloorWidths[c]);
  grid->SetFixedCols(1);
}

void TVPQFloorCompareResultFrm::SetUpGradeGrid(bool sideA) {
  grids::TMirokViewGrid* grid = GradeGrid(sideA);
  grid->SetColCount(static_cast<std::int32_t>(std::size(kGradeWidths)));
  for (std::size_t c = 0; c < std::size(kGradeWidths); ++c)
    grid->SetColWidth(static_cast<std::int32_t>(c), kGradeWidths[c]);
  grid->SetFixedCols(1);
}

// Fills both region boxes of a side, the one for the floor grid and the one for the grade tab,
// with the same regions, and selects the first in each. Handlers do not run, so callers must
// refresh the floor box and the grids.
void TVPQFloorCompareResultFrm::FillRegionBoxes(bool sideA) {
  const std::size_t s = Side(sideA);
  // Clearing a box and adding its first item both change the current index, which would start the
  // handlers while the boxes are only half filled.
  QSignalBlocker blockRegion(FRegionBox[s]);
  QSignalBlocker blockChoose(FRegionChooseBox[s]);
  FRegionBox[s]->clear();
  FRegionChooseBox[s]->clear();
  const auto& regions = FRegions[s];
  // One region needs no choice: its panel, boxes and labels go.
  const bool several = regions.size() > 1;
  if (!regions.empty()) {
    FRegionPanel[s]->setVisible(several);
    for (QWidget* w :
         {static_cast<QWidget*>(FRegionBox[s]), static_cast<QWidget*>(FRegionChooseBox[s]),
          static_cast<QWidget*>(FRegionLabel[s]), static_cast<QWidget*>(FRegionChooseLabel[s])})
      w->setVisible(several);
  }
  for (const auto& region : regions) {
    const QString text = orva::ToQ(region->GetAsString("Description"));
    FRegionBox[s]->addItem(text, region->ID());
    FRegionChooseBox[s]->addItem(text, region->ID());
  }
  FRegionBox[s]->setCurrentIndex(regions.empty() ? -1 : 0);
  FRegionChooseBox[s]->setCurrentIndex(regions.empty() ? -1 : 0);
}

// Lists the floors of the region chosen on the grade tab, with the record id and the floor code
// stored in each item. Without a region, a table or a match the box is left empty and hidden, and
// ShowGrades then clears the grade list.
void TVPQFloorCompareResultFrm::FillFloorBox(bool sideA) {
  const std::size_t s = Side(sideA);
  QComboBox* box = FFloorChooseBox[s];
  QSignalBlocker block(box);
  box->clear();
  std::vector<std::shared_ptr<zeb::IZEBRecord>> floors;
  const std::int32_t region = ItemId(FRegionChooseBox[s]);
  if (auto table = FFloors[s].Table(); table && region >= 0 && table->HasField("RegionID"))
    floors = table
                 ->Select([region](const zeb::IZEBRecord& r) {
                   return r.GetAsInteger("RegionID") == region;
                 })
                 ->ToArray();
  if (!floors.empty()) {
    FFloorChoosePanel[s]->setVisible(true);
    box->setVisible(true);
    // Floors are stored from the top down, or from the floor "0" up: list them top down.
    if (floors.front()->GetAsString("Code") == "0") std::reverse(floors.begin(), floors.end());
    for (const auto& floor : floors) {
      const int index = box->count();
      box->addItem(orva::ToQ(floor->GetAsString("Description")), floor->ID());
      box->setItemData(index, orva::ToQ(floor->GetAsString("Code")), kFloorCodeRole);
    }
    // The last entry is the lowest floor of the top-down list. With stored codes 0, 1, 2 the box
    // shows 2, 1, 0 and starts on 0.
    box->setCurrentIndex(box->count() - 1);
  } else {
    box->setVisible(false);
    // The panel also holds the region box. While that one is in use the panel stays, otherwise a
    // region without floors could not be left again.
    if (FRegionChooseBox[s]->isHidden()) FFloorChoosePanel[s]->setVisible(false);
  }
}

// Loads the floors of the selected region into the grid. It does not compare: callers run
// CompareFloors afterwards, once both sides are up to date.
void TVPQFloorCompareResultFrm::ShowFloors(bool sideA) {
  const std::size_t s = Side(sideA);
  grids::TMirokViewGrid* grid = FloorGrid(sideA);
  grid->BeginUpdate();
  // Detached while the list is replaced, so the grid cannot ask for cells while its row count and
  // the list disagree.
  grid->SetSource(nullptr);
  FFloors[s].LoadRegion(ItemId(FRegionBox[s]));
  // One more row than floors, for the titles: three floors need four rows, and an empty list still
  // shows its title row.
  grid->SetRowCount(FFloors[s].Count() + 1);
  grid->SetFixedRows(1);
  grid->SetSource(FSources[s].get());
  grid->EndUpdate();
  for (const std::string& code : FFloors[s].BadCodes())
    Report(base::Format(kMsgBadFloorCode, {code}));
}

// Loads the grades of the selected floor, or an empty list if none is selected. Unlike the floors,
// nothing needs to be compared afterwards, but the other side must be repainted because its
// colours depend on these rows.
void TVPQFloorCompareResultFrm::ShowGrades(bool sideA) {
  const std::size_t s = Side(sideA);
  grids::TMirokViewGrid* grid = GradeGrid(sideA);
  grid->BeginUpdate();
  grid->SetSource(nullptr);
  const std::int32_t floor = ItemId(FFloorChooseBox[s]);
  if (floor >= 0)
    FGrades[s].LoadFloor(floor);
  else
    FGrades[s].Clear();
  grid->SetRowCount(FGrades[s].Count() + 1);
  grid->SetFixedRows(1);
  grid->SetSource(FSources[2 + s].get());
  grid->EndUpdate();
}

void TVPQFloorCompareResultFrm::CompareFloors() {
  // The qualifier is needed: without it the name would find this method, which hides the free
  // function. The comparison involves the lists of both sides, so both grids are repainted.
  vpq::CompareFloors(FFloors[0], FFloors[1]);
  for (auto& grid : FFloorGrid)
    if (grid) grid->Repaint();
}

void TVPQFloorCompareResultFrm::RegionChosen(bool sideA) {
  ShowFloors(sideA);
  CompareFloors();
}

// A new region brings a new floor list, whose default floor is shown at once. The other side keeps
// its floor and is only repainted, as its differing cells may have changed.
void TVPQFloorCompareResultFrm::RegionChooseChanged(bool sideA) {
  FillFloorBox(sideA);
  ShowGrades(sideA);
  if (auto* other = GradeGrid(!sideA)) other->Repaint();
}

// Choosing a floor of A moves B to its partner, or hides B's grades if there is none. Choosing a
// floor of B never moves A, so the user can set any floor of B against the current one of A.
void TVPQFloorCompareResultFrm::FloorChosen(bool sideA) {
  if (!sideA) {
    FConcreteInfo[1]->setVisible(true);
    ShowGrades(false);
    GradeGrid(true)->Repaint();
    return;
  }
  ShowGrades(true);
  // With several regions on either side the floors cannot be paired by code alone.
  if (!FRegionChooseBox[0]->isHidden() || !FRegionChooseBox[1]->isHidden()) return;
  // FloorBoxCodes keeps the order of the box, so the index found among the codes can be used
  // directly as the index in B's box.
  const int paired = PairedFloorIndex(FloorBoxCodes(false), SelectedFloorCode(true));
  QComboBox* boxB = FFloorChooseBox[1];
  if (paired >= 0) {
    {
      // Without the blocker this change would enter FloorChosen again for side B; its grades are
      // loaded just below instead.
      QSignalBlocker block(boxB);
      boxB->setCurrentIndex(paired);
    }
    FConcreteInfo[1]->setVisible(true);
    ShowGrades(false);
  } else {
    // The hidden panel is also a state that others read: GradeCellAttribute stops colouring, and
    // the export puts an empty block in place of B.
    FConcreteInfo[1]->setVisible(false);
    {
      QSignalBlocker block(boxB);
      boxB->setCurrentIndex(-1);
    }
    GradeGrid(false)->Repaint();
  }
  GradeGrid(true)->Repaint();
}

// Writes one sheet with both floor grids, then one per floor of A, then one per floor found only
// in B. It drives the visible controls, since the exporter reads the same grids the user sees.
// Returns false if no file is chosen, overwriting is refused or a sheet fails.
bool TVPQFloorCompareResultFrm::ExportFloorSetting() {
  const std::string name = FProject ? base::ExtractFileNameOnly(FProject->GetFileName()) : "";
  const std::string suggested =
      report::ORVAPQExportGridToExcel::GetExcelFileName(name + kFloorTabCaption);
  // ChooseFile, when set, supplies the file name in place of the dialog.
  const std::string file =
      ChooseFile ? ChooseFile(suggested)
                 : orva::FromQ(QFileDialog::getSaveFileName(
                       GetControl(), QString(), orva::ToQ(suggested), "Excel (*.xlsx)"));
  if (file.empty() || !report::ORVAPQExportGridToExcel::ConfirmOverwrite(file)) return false;

  const int shownTab = FPages->currentIndex();
  // Stands in for the side that lacks a floor. It has no cell source, and its column count is
  // matched to the real grid before each use.
  grids::TMirokViewGrid scratch;
  scratch.SetRowCount(3);
  const auto caption = [](const std::string& text) {
    return std::string(kGradeTabCaption) + "(" + text + ")";
  };
  // Each further sheet is added to the workbook written so far.
  const auto appendPair = [&](grids::TGridControlCore& a, grids::TGridControlCore& b,
                              const std::string& captionA, const std::string& captionB,
                              const std::string& sheet) {
    report::TORVAGridToExcelExporter exporter(file, true, sheet);
    exporter.AddBlock(std::make_unique<report::TGridToSheet>(a, captionA));
    exporter.AddBlock(std::make_unique<report::TGridToSheet>(b, captionB));
    exporter.ArrangeBlocks();
    return exporter.Export(true);
  };
  // Signals are blocked and FloorChosen is called directly, so it runs exactly once even when the
  // index is already current and Qt would send no signal.
  const auto choose = [this](bool sideA, int index) {
    {
      QSignalBlocker block(FFloorChooseBox[Side(sideA)]);
      FFloorChooseBox[Side(sideA)]->setCurrentIndex(index);
    }
    FloorChosen(sideA);
  };

  FPages->setCurrentIndex(0);
  bool ok = report::ORVAPQExportGridToExcel::ExportTwoGridsToExcel(
      *FloorGrid(true), *FloorGrid(false), {kFloorSideA, kFloorSideB}, kFloorTabCaption, file);
  FPages->setCurrentIndex(1);
  QComboBox* boxA = FFloorChooseBox[0];
  QComboBox* boxB = FFloorChooseBox[1];
  // A failed sheet ends the loop through ok, but the code after the loops still runs and restores
  // the panel and the tab.
  for (int i = 0; ok && i < boxA->count(); ++i) {
    choose(true, i);
    const std::string textA = orva::FromQ(boxA->itemText(i));
    // FloorChosen has just decided this: B's panel is shown when there is a floor to set beside A
    // and hidden when A's floor has no partner.
    if (!FConcreteInfo[1]->isHidden()) {
      ok = appendPair(*GradeGrid(true), *GradeGrid(false), caption(textA),
                      caption(orva::FromQ(boxB->currentText())), textA);
    } else {
      scratch.SetColCount(GradeGrid(true)->ColCount());
      ok = appendPair(*GradeGrid(true), scratch, caption(textA), caption("空"), textA + "(审核)");
    }
  }
  // Floors only side B has: nothing of side A may be painted as differing meanwhile.
  FConcreteInfo[0]->setVisible(false);
  const std::vector<std::string> codesA = FloorBoxCodes(true);
  const std::vector<std::string> codesB = FloorBoxCodes(false);
  for (int i = 0; ok && i < boxB->count(); ++i) {
    // Floors with a code on both sides are left to the first loop. If A has codes 1 and 2 and B
    // has 1, 2 and 3, only floor 3 gets a sheet here.
    if (FloorBoxHasCode(codesA, codesB[static_cast<std::size_t>(i)])) continue;
    choose(false, i);
    const std::string textB = orva::FromQ(boxB->itemText(i));
    scratch.SetColCount(GradeGrid(false)->ColCount());
    ok = appendPair(scratch, *GradeGrid(false), caption("空"), caption(textB), textB + "(送审)");
  }
  FConcreteInfo[0]->setVisible(true);
  FPages->setCurrentIndex(shownTab);
  return ok;
}

// Codes in box order, one per item, so positions in the result match the indexes of the box.
std::vector<std::string> TVPQFloorCompareResultFrm::FloorBoxCodes(bool sideA) const {
  std::vector<std::string> codes;
  QComboBox* box = FFloorChooseBox[Side(sideA)];
  for (int i = 0; i < box->count(); ++i)
    codes.push_back(orva::FromQ(box->itemData(i, kFloorCodeRole).toString()));
  return codes;
}

std::string TVPQFloorCompareResultFrm::SelectedFloorCode(bool sideA) const {
  QComboBox* box = FFloorChooseBox[Side(sideA)];
  if (box->currentIndex() < 0) return {};
  return orva::FromQ(box->currentData(kFloorCodeRole).toString());
}

// Remembers the selections before a reload. Slots 0 and 1 hold the floor tab's regions of A and B,
// 2 and 3 the grade tab's regions, 4 and 5 the selected floor codes. Regions are kept by record
// id, floors by code.
void TVPQFloorCompareResultFrm::SaveViewState() {
  const std::array<QComboBox*, 4> boxes{FRegionBox[0], FRegionBox[1], FRegionChooseBox[0],
                                        FRegionChooseBox[1]};
  for (std::size_t i = 0; i < boxes.size(); ++i) FSavedState[i] = std::to_string(ItemId(boxes[i]));
  for (bool sideA : {true, false}) {
    const std::string code = SelectedFloorCode(sideA);
    FSavedState[4 + Side(sideA)] =
        FFloorChooseBox[Side(sideA)]->currentIndex() < 0 ? std::string("-1") : code;
  }
}

// Runs after LoadAll, which has put every box on its default, and reloads only what differs from
// that default. Signals stay blocked, so B keeps its own saved floor and is not moved to the
// partner of A's.
void TVPQFloorCompareResultFrm::RestoreViewState() {
  auto indexOfRegion = [](QComboBox* box, const std::string& id) {
    // If the saved region is gone, the first one is taken, or -1 for an empty box.
    for (int i = 0; i < box->count(); ++i)
      if (std::to_string(box->itemData(i, kFloorIdRole).toInt()) == id) return i;
    return box->count() > 0 ? 0 : -1;
  };
  bool floorRegionChanged = false;
  for (bool sideA : {true, false}) {
    const std::size_t s = Side(sideA);
    QComboBox* box = FRegionBox[s];
    const int index = indexOfRegion(box, FSavedState[s]);
    if (index != box->currentIndex()) {
      QSignalBlocker block(box);
      box->setCurrentIndex(index);
      ShowFloors(sideA);
      floorRegionChanged = true;
    }
  }
  // Done once after both sides, because comparing between them would match a restored list against
  // one still on its default region.
  if (floorRegionChanged) CompareFloors();
  for (bool sideA : {true, false}) {
    const std::size_t s = Side(sideA);
    QComboBox* box = FRegionChooseBox[s];
    const int index = indexOfRegion(box, FSavedState[2 + s]);
    if (index != box->currentIndex()) {
      QSignalBlocker block(box);
      box->setCurrentIndex(index);
      FillFloorBox(sideA);
      ShowGrades(sideA);
    }
    QComboBox* floors = FFloorChooseBox[s];
    // Looked up only now, since a changed region above refills the box and with it the codes.
    const int floor = IndexOfFloorCode(FloorBoxCodes(sideA), FSavedState[4 + s]);
    if (floor >= 0 && floor != floors->currentIndex()) {
      QSignalBlocker block(floors);
      floors->setCurrentIndex(floor);
      ShowGrades(sideA);
    }
  }
}

void TVPQFloorCompareResultFrm::StartSync() {
  if (!FFloorSync)
    FFloorSync =
        std::make_unique<TORVAPQSyncScroll>(GetControl(), FloorGrid(false), FloorGrid(true));
  if (!FGradeSync)
    FGradeSync =
        std::make_unique<TORVAPQSyncScroll>(GetControl(), GradeGrid(false), GradeGrid(true));
}

// The menu action links only the grids of the tab in view, whereas CancelSync drops the links of
// both tabs.
void TVPQFloorCompareResultFrm::SetSync() {
  const bool floorTab = FPages != nullptr && FPages->currentIndex() == 0;
  if (floorTab && !FFloorSync)
    FFloorSync =
        std::make_unique<TORVAPQSyncScroll>(GetControl(), FloorGrid(false), FloorGrid(true));
  if (!floorTab && !FGradeSync)
    FGradeSync =
        std::make_unique<TORVAPQSyncScroll>(GetControl(), GradeGrid(false), GradeGrid(true));
}

void TVPQFloorCompareResultFrm::CancelSync() {
  FFloorSync.reset();
  FGradeSync.reset();
}

// Supplies the text of one floor cell: row 0 gives the titles, column 0 the row number, everything
// else the floor's own text. Columns or rows outside the data give an empty string.
std::string TVPQFloorCompareResultFrm::FloorCellValue(bool sideA, std::int32_t col,
                                                      std::int32_t row) const {
  if (col < 0 || col >= static_cast<std::int32_t>(std::size(kFloorTitles))) return {};
  if (row == 0) return kFloorTitles[col];
  const TVPQFloorSetting* floor = FFloors[Side(sideA)].AtGridRow(row);
  if (floor == nullptr) return {};
  return col == 0 ? std::to_string(row) : floor->CellText(col);
}

// Colours a floor cell if CompareFloors found it differing and its field is set to be compared.
// Fields start at column 1, so column 4 reads Matches[3] and kFloorFieldCodes[3].
void TVPQFloorCompareResultFrm::FloorCellAttribute(bool sideA, std::int32_t col, std::int32_t row,
                                                   grids::TCellAttributes asked,
                                                   grids::TCellAttrInfo& info) {
  if (row < 1) return;
  // Set before the background test, so the cell is drawn as a check box whichever attributes the
  // grid asks for.
  if (col == 4) info.CellKind = grids::kCellCheckBox;
  if ((asked & grids::ca::kBackColor) == 0 || col < 1 || col > kFloorFieldCount) return;
  const TVPQFloorSetting* floor = FFloors[Side(sideA)].AtGridRow(row);
  if (floor == nullptr || floor->Matches[static_cast<std::size_t>(col - 1)]) return;
  if (NeedCompare(kFloorFieldCodes[static_cast<std::size_t>(col - 1)]))
    info.BackColor = kFloorDifferColor;
}

std::string TVPQFloorCompareResultFrm::GradeCellValue(bool sideA, std::int32_t col,
                                                      std::int32_t row) const {
  if (col < 0 || col >= static_cast<std::int32_t>(std::size(kGradeTitles))) return {};
  if (row == 0) return kGradeTitles[col];
  const TVPQGradeSettings& grades = FGrades[Side(sideA)];
  // Grid rows count from 1 below the title and grade rows from 0, so with five grades row 5 reads
  // entry 4 and row 6 is empty.
  if (row > grades.Count()) return {};
  return col == 0 ? std::to_string(row) : grades.CellText(row - 1, col);
}

// Compares the texts of both sides while painting, which gives the same answer for A and B and
// makes the side irrelevant. Only columns 2 to 5 count; the component type and the remark are
// never coloured.
void TVPQFloorCompareResultFrm::GradeCellAttribute(bool /*sideA*/, std::int32_t col,
                                                   std::int32_t row, grids::TCellAttributes asked,
                                                   grids::TCellAttrInfo& info) {
  if (row < 1 || col < 2 || col > 5 || (asked & grids::ca::kBackColor) == 0) return;
  // A hidden panel means there is no counterpart on show, so nothing may count as differing.
  // isHidden reads the widget's own flag and thus also works while its tab is not in front.
  if (FConcreteInfo[0]->isHidden() || FConcreteInfo[1]->isHidden()) return;
  // Rows pair by position; a row the other side lacks is not compared.
  if (row > FGrades[0].Count() || row > FGrades[1].Count()) return;
  if (base::SameText(FGrades[0].CellText(row - 1, col), FGrades[1].CellText(row - 1, col))) return;
  if (NeedCompare(kConcreteSettingCode)) info.BackColor = kFloorDifferColor;
}

// Asks whether a field is to be compared and passes on failures met while asking. It is called
// during painting, so these go through Report and not straight to a prompt.
bool TVPQFloorCompareResultFrm::NeedCompare(const char* code) {
  const bool need = FCondition.NeedCompare(code);
  for (std::string& failure : FCondition.TakeNewFailures()) Report(failure);
  return need;
}

// Queues a message for later display. One already reported is dropped, since every repaint or
// reload could raise it again. A single timer serves all messages that arrive before it fires;
// with the frame as its context, it does not fire once the frame is gone.
void TVPQFloorCompareResultFrm::Report(const std::string& message) {
  if (std::find(FReported.begin(), FReported.end(), message) != FReported.end()) return;
  FReported.push_back(message);
  FPendingReports.push_back(message);
  if (FFlushQueued) return;
  FFlushQueued = true;
  // Told outside the paint or the load that met it.
  QTimer::singleShot(0, GetControl(), [this] { FlushReports(); });
}

void TVPQFloorCompareResultFrm::FlushReports() {
  // The flag is cleared and the list emptied before the first prompt, so a message reported while
  // prompts are open starts a new list with its own timer and does not disturb this loop.
  FFlushQueued = false;
  const auto messages = std::exchange(FPendingReports, {});
  for (const std::string& message : messages) base::ShowPrompt(message);
}

std::shared_ptr<IVPQResultModuleUI> TORVAFloorCompareResultModuleFactory::CreateModule(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* /*toolbarConfig*/) {
  return std::make_shared<TVPQFloorCompareResultFrm>(owner, std::move(project));
}

}  // namespace vpq
