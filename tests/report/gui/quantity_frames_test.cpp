/*
 * Checks two quantity frames against a small generated project, from the stored elements through
 * to the grid texts. The project is written, reopened and shared by the whole suite, while each
 * test builds its own frame and passes it a function that answers quantity queries. Because these
 * answers are fixed, the totals in the grids can be worked out by hand. The frames must be shown
 * and exposed before the tests check visibility or click.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/element_model_startup.h"
#include "report/gui/classified_qty_frame.h"
#include "report/gui/lur_extend_grid.h"
#include "report/gui/query_work_qty_frame.h"
#include "report/gui/test_app.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"

namespace {

namespace fs = std::filesystem;

// A generated takeoff project with three walls on two floors (floor 2 counts twice), opened
// as a comparison opens its sides; the quantity store is answered from made-up figures.
class QuantityFrames : public ::testing::Test {
 protected:
  // Runs once for the suite, since generating and opening the project is the costly part. The
  // element classes are initialised and the engine created before the model is built.
  static void SetUpTestSuite() {
    mxt::MXTElementModelStartup::Initialize();
    // The rule and system files are looked up beside the running test program, so the working
    // directory does not matter.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    ::ZEBCreateEngine(&FEngine);
    samplegen::TSamplePlan plan;
    plan.Floors = {{2, "2", "第2层", 3.0, 3.0, 2}, {1, "1", "首层", 0.0, 3.0, 1}};
    plan.Extent = {20000, 20000};
    // A and C stand on the ground floor and B on floor 2. The y values keep the walls 5000 apart
    // so that they do not touch.
    AddWall(plan, "墙A", 1, 0, "240", "现浇混凝土");
    AddWall(plan, "墙B", 2, 5000, "300", "加气混凝土砌块");
    AddWall(plan, "墙C", 1, 10000, "200", "现浇混凝土");
    // The process number in the name keeps test runs that go on at the same time from overwriting
    // each other's project.
    FFile = fs::temp_directory_path() / ("zeb_qty_frames_" + std::to_string(getpid()) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (bin / "data" / "CalcRules" / "12.zeb").string(), plan);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = new samplegen::TSampleSide(*FEngine, FFile.string(),
                                       (bin / "data" / "SysInfo.ZEB").string(), false);
  }
  static void TearDownTestSuite() {
    // The side was opened from the file, so it is released before the file is removed.
    delete FSide;
    FSide = nullptr;
    fs::remove(FFile);
  }
  static void AddWall(samplegen::TSamplePlan& plan, const char* name, int floor, double y,
                      const char* thickness, const char* material) {
    samplegen::TSampleElement wall;
    wall.TypeID = 0;
    wall.FloorID = floor;
    wall.Name = name;
    wall.Kind = samplegen::TShapeKind::Line;
    wall.Points = {{0, y}, {6000, y}};
    // Property values are given as texts. Thickness and Width receive the same figure, and the
    // elevations are named levels, the top and bottom of the storey, not numbers.
    wall.Geo = {{"Thickness", thickness},
                {"AxisOffset", "120"},
                {"Width", thickness},
                {"Len", "6000"},
                {"Type", "0"},
                {"StartPtTopElev", "层顶标高"},
                {"EndPtTopElev", "层顶标高"},
                {"StartPtBottomElev", "层底标高"},
                {"EndPtBottomElev", "层底标高"}};
    wall.Mxt = {{"Material", material}};
    plan.Add(std::move(wall));
  }
  static std::vector<mxt::TMXTElementDrawObj*> Walls() {
    std::vector<mxt::TMXTElementDrawObj*> walls;
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (auto* edo = it->Current(); edo && !edo->IsDeleted() && edo->GetElementTypeID() == 0)
        walls.push_back(edo);
    return walls;
  }
  // Area 10 and volume 2.5 per wall.
  static std::vector<double> ClassifiedFigures(bool isBill, std::int32_t, const std::string& code,
                                               bool internal) {
    // Only report figures of the bill kind exist; internal and norm queries get an empty list,
    // which means no quantity.
    if (!isBill || internal) return {};
    if (code == "MJ") return {10};
    if (code == "TJ") return {2.5};
    return {};
  }
  void Shot(QWidget& widget, const char* name) {
    widget.repaint();
    if (const char* dir = std::getenv("KVT_SHOT_DIR"))
      widget.grab().save(QString::fromUtf8(dir) + "/" + QString::fromUtf8(name) + ".png");
  }
  // The texts of a grid row from column 1 on.
  static std::string RowText(lur::TLURExtendGrid& grid, int row) {
    std::string text;
    // Column 0 is left out, and the separator is put before every text but the first.
    for (int col = 1; col < grid.ColCount(); ++col)
      text += (col > 1 ? "|" : "") + grid.ShownText(col, row);
    return text;
  }

  // Initialised with the fixture, so the application is obtained before a test body creates its
  // first widget.
  QApplication& app = report_gui_test::App();
  static inline std::shared_ptr<zeb::IZEBEngine> FEngine;
  static inline samplegen::TSampleSide* FSide = nullptr;
  static inline fs::path FFile;
};

TEST_F(QuantityFrames, ClassifiedFrameShowsTheWallsByTermsAndSwitchesKindsWithoutBuilding) {
  auto business = FSide->Model()->DatabaseByName("Business");
  lur::TClassifiedEDOQtyColFrame frame(nullptr, 1, business, ClassifiedFigures);
  frame.resize(760, 420);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The sample's bid mode 3: both kinds, bill shown first.
  EXPECT_TRUE(frame.BillButton()->isEnabled());
  EXPECT_TRUE(frame.NormButton()->isEnabled());
  EXPECT_TRUE(frame.BillButton()->isChecked());
  // The fake figures are per wall, and the element container is passed along with the walls.
  frame.SetEDOs(0, Walls(), &FSide->Container());
  EXPECT_TRUE(frame.BillGrid()->isVisible());
  EXPECT_FALSE(frame.NormGrid()->isVisible());
  EXPECT_TRUE(frame.ShowChildrenBox()->isVisible());
  ASSERT_TRUE(frame.TypeFilter()->isVisible());
  // All the elements are walls, so the type filter has a single entry.
  EXPECT_EQ(frame.TypeFilter()->count(), 1);

  // The expected total row follows from the floor counts: two ground floor walls counted once and
  // one wall on floor 2 counted twice make 4. Times area 10 that is 40, and times volume 2.5 it is
  // 10.
  auto& grid = *frame.BillGrid();
  // Captions, the empty placeholder row, the term names; then per floor its
  // materials and thickness ranges with subtotals, and the total: two walls on the ground
  // floor, one on floor 2 counted twice.
  ASSERT_GE(grid.RowCount(), 5);
  EXPECT_EQ(RowText(grid, 2), "楼层|材料|厚度|面积(m2)|体积(m3)");
  // A merged cell shows its text at every column it covers.
  EXPECT_EQ(RowText(grid, grid.RowCount() - 1), "总计|总计|总计|40|10");
  Shot(frame, "classified_frame_bill");

  // The address is kept only for comparison. If switching kinds rebuilt the report, the container
  // would be replaced and the check below would miss its old address.
  const lur::ILURPageContainer* billPages = frame.Report().Kind(true)->Pages.get();
  QTest::mouseClick(frame.NormButton(), Qt::LeftButton);
  EXPECT_TRUE(frame.NormGrid()->isVisible());
  EXPECT_FALSE(frame.BillGrid()->isVisible());
  EXPECT_EQ(frame.Report().Kind(true)->Pages.get(), billPages);  // switched, not rebuilt
  Shot(frame, "classified_frame_norm");
}

TEST_F(QuantityFrames, WorkQuantityFrameListsItemsAndShowsElementsOnRequest) {
  auto business = FSide->Model()->DatabaseByName("Business");
  // Every work row of a wall books 3 in the store.
  std::map<std::int32_t, std::int32_t> elementOf;
  // The store is asked by draw object, but the work rows refer to elements, so this map translates
  // one ID into the other.
  for (auto* wall : Walls())
    elementOf[wall->GetEDOID()] = mxt::MXTElementDrawObj::GetElementID(*wall);
  // The database pointer and the map are captured by value, so the function stays usable for as
  // long as the frame holds a copy.
  auto store = [business, elementOf](bool isBill, std::int32_t edoID) {
    mxt::TMXTEDOQtyRecordDynArray records;
    auto it = elementOf.find(edoID);
    // An unknown draw object books nothing, and the frame gets an empty list.
    if (it == elementOf.end()) return records;
    // Work rows on the element, or on its work quantities.
    auto onElement = business->TableByName(isBill ? "ElementBQWorkItem" : "ElementNormWorkItem");
    // The table pointer is tested in the loop condition, so a project without that table simply
    // adds no records.
    for (int i = 0; onElement && i < onElement->Count(); ++i)
      if (onElement->Item(i)->GetAsInteger("ElementID") == it->second)
        records.push_back({edoID, onElement->Item(i)->ID(), 3, "", ""});
    // These rows do not name the element themselves. They lead to a work quantity, whose ElementID
    // is then compared; a row whose work quantity is not found is skipped.
    auto works = business->TableByName("ElementWorkQty");
    auto onWork = business->TableByName(isBill ? "ElementBQWorkQtyItem" : "ElementNormWorkQtyItem");
    for (int i = 0; works && onWork && i < onWork->Count(); ++i) {
      auto work = works->ByID(onWork->Item(i)->GetAsInteger("ElementWorkQtyID"));
      if (work && work->GetAsInteger("ElementID") == it->second)
        records.push_back({edoID, onWork->Item(i)->ID(), 3, "", ""});
    }
    return records;
  };
  lur::TQueryWorkQtyDataFrm frame(nullptr, store, business);
  frame.resize(760, 360);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.SetEntType(0, Walls(), &FSide->Container());
  auto& grid = *frame.Grid();
  ASSERT_GE(grid.RowCount(), 2);
  EXPECT_EQ(RowText(grid, 0), "编码|项目名称|单位|工程量");
  const int items = grid.RowCount();
  // More than two rows means the caption and at least two items.
  EXPECT_GT(items, 2);
  // A bill item of the ground floor's wall books 3 (a floor counted once).
  EXPECT_EQ(grid.ShownText(4, 1), "3");
  Shot(frame, "work_qty_frame");

  // The switch is followed by an explicit Rebuild, after which the element rows make the table
  // longer than the item list counted before.
  frame.SetShowDetail(true);
  frame.Rebuild();
  EXPECT_GT(frame.Grid()->RowCount(), items);
  Shot(frame, "work_qty_frame_details");
  frame.SetShowDetail(false);
}

}  // namespace
