// Classified quantities: the settings per element type, the size-range texts, and the rows of
// walls and their wall faces drawn by hand on two floors of a small takeoff model that starts
// from the rule library (its terms for walls: floor, material and a thickness range).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/element_model_startup.h"
#include "report/classified_qty_data.h"
#include "report/classified_qty_report.h"
#include "report/lur_engine.h"
#include "report/page_text.h"
#include "report/workbook.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"

namespace lur::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TSampleElement;
using samplegen::TShapeKind;
using zeb::TZEBDataType;

using TClassifiedFields = std::vector<std::pair<const char*, TZEBDataType>>;

// A scratch business database with the three settings tables and a few quantities.
class ClassifiedSettings : public ::testing::Test {
 protected:
  // The four tables get their columns before the model is set Ready, and the tests append their
  // rows after that. A table added here belongs above the SetState call.
  void SetUp() override {
    ::ZEBCreateEngine(&FEngine);
    FModel = FEngine->CreateModel(false);
    FDB = FModel->CreateDatabase("Business");
    // The settings rows point here: a QtyID is looked up against the ID of this table, and QtyType
    // 0 is the bill, 1 the norm.
    Table("QtyDict", {{"ElementTypeID", TZEBDataType::dtInteger},
                      {"QtyType", TZEBDataType::dtInteger},
                      {"Code", TZEBDataType::dtShortString}});
    // UsedFlag switches a row on, ShowQtyType picks the display mode and QtyType the bill or the
    // norm. A row has to match on each of them, and on the element type, to be listed.
    Table("ShowQtySetting", {{"ElementTypeID", TZEBDataType::dtInteger},
                             {"UsedFlag", TZEBDataType::dtInteger},
                             {"ShowQtyType", TZEBDataType::dtInteger},
                             {"QtyType", TZEBDataType::dtInteger},
                             {"QtyID", TZEBDataType::dtInteger}});
    Table("QtyGroupSetting", {{"ElementTypeID", TZEBDataType::dtInteger},
                              {"UsedFlag", TZEBDataType::dtInteger},
                              {"ShowQtyType", TZEBDataType::dtInteger},
                              {"GroupTerm", TZEBDataType::dtShortString}});
    // One bound of a size range per row. Either PropRelationType or PropValue may stay null, which
    // makes the row count for nothing in the range text.
    Table("QtyRangeSettings", {{"QtyGroupSettingID", TZEBDataType::dtInteger},
                               {"PropRelationType", TZEBDataType::dtInteger},
                               {"PropValue", TZEBDataType::dtFloat}});
    FModel->SetState(zeb::TZEBState::Ready);
  }
  // Puts an integer primary key ID in front of the given fields. No test fills it: the tests count
  // on appended rows being numbered from 1 in the order they are added.
  void Table(const char* name, const TClassifiedFields& fields) {
    auto schema = FDB->CreateTable(name)->Schema();
    schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger);
    for (const auto& [field, type] : fields)
      schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, field, type);
  }
  // Fills a new row by field name and appends it. A null value is not written, so that field stays
  // unset, which is how the range cases get their null relation and null bound. The row handed
  // back is the one Append returns, not the one filled here.
  std::shared_ptr<zeb::IZEBRecord> Add(
      const char* table, const std::vector<std::pair<const char*, base::Variant>>& values) {
    auto t = FDB->TableByName(table);
    auto row = t->NewRecord();
    for (const auto& [name, value] : values)
      if (!value.IsNull()) row->SetValue(name, value);
    return t->Append(row);
  }
  // Turns settings rows into their quantity codes so that a test can compare plain text. Order and
  // duplicates are kept. Each QtyID must exist in QtyDict, because the looked-up row is used at
  // once.
  std::vector<std::string> Codes(const TQtyGroupRecords& rows) {
    std::vector<std::string> codes;
    auto dict = FDB->TableByName("QtyDict");
    for (const auto& row : rows)
      codes.push_back(dict->ByID(row->GetAsInteger("QtyID"))->GetAsString("Code"));
    return codes;
  }

  // Members are destroyed in reverse order of declaration, so the database goes first, then the
  // model, and the engine that made them last. Keep this order.
  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBDatabase> FDB;
};

// Fills the tables with rows that each miss on one condition, then checks which ones the list
// returns per element type, per kind and per mode, and that answers are cached until Reset.
TEST_F(ClassifiedSettings, TermsAndQuantitiesOfTheModeKindAndType) {
  // QtyDict: 1 slab bill TJ, 2 slab norm TJ, 3 slab norm PTTQCD, 4 slab norm TYMJ, 5 wall bill MJ
  const std::tuple<int, int, const char*> qtys[] = {
      {19, 0, "TJ"}, {19, 1, "TJ"}, {19, 1, "PTTQCD"}, {19, 1, "TYMJ"}, {0, 0, "MJ"}};
  // The order of this list fixes the IDs 1 to 5 that the QtyID values below refer to; a code
  // inserted in the middle would shift them.
  for (const auto& [type, kind, code] : qtys)
    Add("QtyDict", {{"ElementTypeID", type}, {"QtyType", kind}, {"Code", code}});
  // ElementTypeID, UsedFlag, ShowQtyType, QtyType, QtyID
  const std::tuple<int, int, int, int, int> shown[] = {
      {19, 1, 0, 0, 1}, {19, 1, 0, 1, 2}, {19, 1, 0, 1, 3}, {19, 1, 0, 1, 4},
      {19, 0, 0, 1, 2}, {19, 1, 1, 1, 2}, {0, 1, 0, 0, 5},  {0, 1, 0, 0, 5}};
  // For slabs (19) the first four rows are the bill's TJ and three norm quantities. The fifth is
  // switched off and the sixth belongs to the other mode, and both repeat QtyID 2, so a missed
  // filter would show as an extra TJ. The wall's quantity is there twice on purpose.
  for (const auto& [type, used, show, kind, qty] : shown)
    Add("ShowQtySetting", {{"ElementTypeID", type},
                           {"UsedFlag", used},
                           {"ShowQtyType", show},
                           {"QtyType", kind},
                           {"QtyID", qty}});
  // Of the three wall terms one is in use for this mode, one is switched off and one belongs to
  // the other mode. The slab term must not turn up under walls.
  for (const auto& [type, used, show, term] : std::vector<std::tuple<int, int, int, const char*>>{
           {0, 1, 0, "楼层"}, {0, 0, 0, "停用"}, {0, 1, 1, "另一显示"}, {19, 1, 0, "厚度"}})
    Add("QtyGroupSetting",
        {{"ElementTypeID", type}, {"UsedFlag", used}, {"ShowQtyType", show}, {"GroupTerm", term}});

  // The second argument is the mode, and it runs opposite to the column: 1 reads the rows with
  // ShowQtyType 0, and 0 reads those with ShowQtyType 1.
  TQtyGroupRecordList list(FDB, 1);
  ASSERT_EQ(list.GetGroupSettings(0).size(), 1u);
  EXPECT_EQ(list.GetGroupSettings(0)[0]->GetAsString("GroupTerm"), "楼层");
  EXPECT_TRUE(list.GetGroupSettings(4).empty()) << "a type without terms";
  // A type number that no settings row mentions gives an empty list, not an error.
  EXPECT_TRUE(list.GetGroupSettings(200).empty());
  // Two settings rows name QtyID 5, and both come back: the list does not merge duplicates.
  EXPECT_EQ(Codes(list.GetQtySettings(0, true, true)), (std::vector<std::string>{"MJ", "MJ"}));
  // With the second argument true the bill is read, so of the four slab rows only the one with
  // QtyType 0 is left.
  EXPECT_EQ(Codes(list.GetQtySettings(19, true, false)), std::vector<std::string>{"TJ"});
  // Slabs under no other element have no pouring-joint length or template area.
  EXPECT_EQ(Codes(list.GetQtySettings(19, false, false)), std::vector<std::string>{"TJ"});
  // With the last argument true the slabs keep PTTQCD and TYMJ. Asking again with false afterwards
  // must drop them once more, so the cached list may not hold on to the answer of an earlier call.
  EXPECT_EQ(Codes(list.GetQtySettings(19, false, true)),
            (std::vector<std::string>{"TJ", "PTTQCD", "TYMJ"}));
  EXPECT_EQ(Codes(list.GetQtySettings(19, false, false)), std::vector<std::string>{"TJ"});

  // The other mode reads the rows of ShowQtyType 1.
  TQtyGroupRecordList other(FDB, 0);
  ASSERT_EQ(other.GetGroupSettings(0).size(), 1u);
  EXPECT_EQ(other.GetGroupSettings(0)[0]->GetAsString("GroupTerm"), "另一显示");
  // Only one slab row has ShowQtyType 1. It names QtyID 2, the norm's TJ, so neither of the two
  // codes special to slabs is involved here.
  EXPECT_EQ(Codes(other.GetQtySettings(19, false, true)), std::vector<std::string>{"TJ"});

  // Cached until reset.
  Add("QtyGroupSetting",
      {{"ElementTypeID", 0}, {"UsedFlag", 1}, {"ShowQtyType", 0}, {"GroupTerm", "材料"}});
  // The term just appended is not seen yet, because the first call for walls kept its result.
  // After Reset the table is read again and both 楼层 and 材料 are found.
  EXPECT_EQ(list.GetGroupSettings(0).size(), 1u);
  list.Reset();
  EXPECT_EQ(list.GetGroupSettings(0).size(), 2u);
}

// Checks how a size is put into words by its range rows: the first row that holds gives the text,
// and if none holds the size itself is shown in the unit asked for.
TEST_F(ClassifiedSettings, SizeRangeTexts) {
  using TRange = std::pair<base::Variant, base::Variant>;  // relation, value
  // Value is in millimetres, while the bounds in Ranges are in Unit. A size of 2500 with the unit
  // m is thus compared as 2.5.
  struct TCase {
    std::vector<TRange> Ranges;
    double Value;
    const char* Unit;
    const char* Text;
  };
  // A default-built Variant is null; Add leaves such a field unset.
  const base::Variant null;
  // The relation codes seen here are 0 for =, 2 for <, 3 for >, 4 for <= and 5 for >=. In the
  // fourth case 2.5 does not satisfy code 1 with the bound 2.5, so the next row decides and gives
  // < 9. In the seventh, 240 > 240 fails and >= 240 holds.
  const std::vector<TCase> cases{
      {{{2, 3.0}}, 2500, "m", "< 3"},
      {{{3, 3.0}}, 2500, "m", "2.5"},  // no row holds: the value in metres
      {{{0, 2.5}}, 2500, "m", "= 2.5"},
      {{{1, 2.5}, {2, 9.0}}, 2500, "m", "< 9"},
      {{{4, 240.0}}, 240, "mm", "<= 240"},
      {{{5, 240.0}}, 240, "mm", ">= 240"},
      {{{3, 240.0}, {5, 240.0}}, 240, "mm", ">= 240"},
      {{{null, 100.0}, {2, null}, {3, 100.0}}, 240, "mm", "> 100"},  // nulls are skipped
      {{}, 240, "mm", "240"},
      {{}, 0, "cm", "0"},
  };
  // Rows of earlier cases stay in the table, all under setting 1. That does no harm, since the
  // function is handed just the rows collected for its own case.
  for (const auto& c : cases) {
    TQtyGroupRecords rows;
    for (const auto& [relation, value] : c.Ranges)
      rows.push_back(
          Add("QtyRangeSettings",
              {{"QtyGroupSettingID", 1}, {"PropRelationType", relation}, {"PropValue", value}}));
    EXPECT_EQ(ClassifiedRangeText(rows, c.Value, c.Unit), c.Text) << c.Text;
  }
}

// The finish types are renumbered within 33 to 40: 38 moves up to 34, for example, and 34 goes
// back to 37. Types that are not reordered, such as 0 and 25, keep their own number as key.
TEST(ClassifiedChildKeys, FinishesSortInTheirRoomOrder) {
  const std::map<int, int> keys{{33, 33}, {38, 34}, {37, 35}, {36, 36}, {34, 37},
                                {35, 38}, {39, 39}, {46, 40}, {0, 0},   {25, 25}};
  for (const auto& [type, key] : keys) EXPECT_EQ(ClassifiedChildSortKey(type), key) << type;
}

// Two floors (the upper one counted twice), two walls and a wall face on the first.
class ClassifiedRows : public ::testing::Test {
 protected:
  // Runs once for all tests of this fixture. The plan is built into a model, saved to a file and
  // opened again through FSide, so the tests work on a loaded model. They share it, and a test
  // that changes it has to put it back.
  static void SetUpTestSuite() {
    mxt::MXTElementModelStartup::Initialize();
    // The rule library and the system data are found beside the test binary, whatever the working
    // directory is. The link /proc/self/exe exists on Linux.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    ::ZEBCreateEngine(&FEngine);
    samplegen::TSamplePlan plan;
    // Floor 2 starts at 3.0, the ground floor at 0.0, and the last number is how often the floor
    // counts. The upper floor is listed first, so the ground-floor-first order in the results does
    // not come from this list.
    plan.Floors = {{2, "2", "第2层", 3.0, 3.0, 2}, {1, "1", "首层", 0.0, 3.0, 1}};
    plan.Extent = {20000, 20000};
    // The key of this wall is kept because the wall face below needs it as its parent.
    const int first = Wall(plan, "墙A", 1, 0, "240", "现浇混凝土");
    Wall(plan, "墙B", 2, 5000, "300", "加气混凝土砌块");
    TSampleElement finish;
    finish.TypeID = 36;
    finish.Name = "墙面A";
    finish.Kind = TShapeKind::Line;
    // The wall runs along y 0 and is 240 thick, so y 120 is half its thickness away: the face lies
    // on the wall's side and runs its full length.
    finish.Points = {{0, 120}, {6000, 120}};
    // This link makes the face a child of 墙A. It is why the face is left out unless children are
    // asked for, and why its name is shown with the wall's in brackets.
    finish.ParentKey = first;
    finish.Geo = {{"Thickness", "20"},
                  {"AxisOffset", "0"},
                  {"Width", "20"},
                  {"Len", "1"},
                  {"StartPtTopElev", "层顶标高"},
                  {"EndPtTopElev", "层顶标高"},
                  {"StartPtBottomElev", "层底标高"},
                  {"EndPtBottomElev", "层底标高"}};
    finish.Mxt = {{"Material", "混合砂浆"}};
    plan.Add(std::move(finish));
    // Columns of three section kinds, a rectangular slab and one with an arc edge.
    for (const auto& [name, section] : std::vector<std::pair<const char*, const char*>>{
             {"柱0", "0"}, {"柱1", "1"}, {"柱2", "2"}}) {
      // The section digit also sets the place: '0', '1' and '2' give y 0, 2000 and 4000, so the
      // columns do not overlap. This works for one-digit sections only.
      TSampleElement column;
      column.TypeID = 25;
      column.Name = name;
      column.Points = {{10000, 2000.0 * (section[0] - '0')}};
      // The three columns share one set of sizes: a side of 500 gives the perimeter 2000 and the
      // area 250000. SectionTypeID alone tells them apart, and the expected section names rest on
      // it.
      column.Geo = {{"SectionTypeID", section}, {"SectionWidth", "500"}, {"SectionHeight", "500"},
                    {"Perimeter", "2000"},      {"Area", "250000"},      {"TopElev", "层顶标高"},
                    {"BottomElev", "层底标高"}};
      column.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
      plan.Add(std::move(column));
    }
    // ... and a slab whose top rises 0.5 away from its first edge, as a lean-to roof is drawn.
    for (const char* name : {"板", "弧板", "坡板"}) {
      TSampleElement slab;
      slab.TypeID = 19;
      slab.Name = name;
      slab.Kind = TShapeKind::Face;
      // Keeps the slabs, each 3000 deep, clear of one another: 板 covers y 12000 to 15000, 弧板
      // starts at 16000 and 坡板 ends at 5000.
      const double y = std::string(name) == "板"     ? 12000
                       : std::string(name) == "弧板" ? 16000
                                                     : 2000;
      slab.Points = {{0, y}, {4000, y}, {4000, y + 3000}, {0, y + 3000}};
      if (std::string(name) == "弧板") slab.Arcs[1] = {3000, true, false};
      if (std::string(name) == "坡板") {
        slab.Slope = 0.5;
        slab.SlopeBase = 1500;
      }
      slab.Geo = {{"Thickness", "120"}, {"TopElev", "层顶标高"}};
      slab.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
      plan.Add(std::move(slab));
    }
    // The process number in the name keeps test runs that go on at the same time from overwriting
    // each other's file.
    FFile = fs::temp_directory_path() / ("zeb_classified_" + std::to_string(getpid()) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (bin / "data" / "CalcRules" / "12.zeb").string(), plan);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = new samplegen::TSampleSide(*FEngine, FFile.string(),
                                       (bin / "data" / "SysInfo.ZEB").string(), false);
  }
  // The opened model is deleted before its file is removed, and the pointer is cleared so that
  // nothing can reach the old object.
  static void TearDownTestSuite() {
    delete FSide;
    FSide = nullptr;
    fs::remove(FFile);
  }
  // Adds a 6000 long wall at height y of the plan and returns the key the plan gave it. The
  // thickness is written as Width too, and top and bottom are named by the floor's own levels, so
  // the wall spans whichever floor it is on.
  static int Wall(samplegen::TSamplePlan& plan, const char* name, int floor, double y,
                  const char* thickness, const char* material) {
    TSampleElement wall;
    wall.TypeID = 0;
    wall.FloorID = floor;
    wall.Name = name;
    wall.Kind = TShapeKind::Line;
    wall.Points = {{0, y}, {6000, y}};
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
    return plan.Add(std::move(wall)).Key;
  }
  // Walks the whole container for the first live element with this description, so names in the
  // plan must be unique. A missing name throws instead of returning null, which lets the tests use
  // the result without a check.
  static mxt::TMXTElementDrawObj* Named(const std::string& name) {
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (mxt::TMXTElementDrawObj* edo = it->Current();
          edo && !edo->IsDeleted() && edo->GetElementRecord()->GetAsString("Description") == name)
        return edo;
    throw std::runtime_error("no element " + name);
  }

  // Rows as "EDO|terms...|QtyCode|QtyIndex|QtyValue|IsChild|EDOPID".
  static std::vector<std::string> Rows(const zeb::IZEBTable& table,
                                       const std::vector<const char*>& columns) {
    // Each cell is followed by a bar, so a line also ends in one, and an empty cell shows as two
    // bars in a row.
    std::vector<std::string> rows;
    for (int i = 0; i < table.Count(); ++i) {
      auto row = table.Item(i);
      std::string line;
      for (const char* column : columns) line += row->GetAsString(column) + "|";
      rows.push_back(line);
    }
    return rows;
  }

  // Static because SetUpTestSuite fills them once, before the first test object exists; inline
  // lets them be defined inside the class.
  static inline std::shared_ptr<zeb::IZEBEngine> FEngine;
  static inline samplegen::TSampleSide* FSide = nullptr;
  static inline fs::path FFile;
};

TEST_F(ClassifiedRows, WallsByTheLibrarysTerms) {
  auto business = FSide->Model()->DatabaseByName("Business");
  TQtyGroupRecordList settings(business, 1);
  auto* a = Named("墙A");
  auto* b = Named("墙B");
  // Bill area and volume of each wall, as the quantity store would answer.
  const std::map<std::pair<int, std::string>, double> store{{{a->GetEDOID(), "MJ"}, 1.23456},
                                                            {{a->GetEDOID(), "TJ"}, 3.5},
                                                            {{b->GetEDOID(), "MJ"}, 10},
                                                            {{b->GetEDOID(), "TJ"}, 4.25}};
  TClassifiedEDOQtyTable table(
      settings, business,
      [&](bool isBill, std::int32_t edo, const std::string& code, bool internal) {
        // A code the store does not hold gives an empty list rather than a zero. Norm and internal
        // quantities are refused as well, so the expected values can only come from the bill
        // figures above.
        auto it = store.find({edo, code});
        if (!isBill || internal || it == store.end()) return std::vector<double>{};
        return std::vector<double>{it->second};
      });
  // The wall face is handed in as well but must not appear: Build below is called for type 0.
  table.SetEDOList({a, b, Named("墙面A")}, &FSide->Container());
  table.Build(0, true, false);
  EXPECT_EQ(table.TermCount(), 3);
  EXPECT_EQ(table.MaxQtyCount(), 2);
  ASSERT_NE(table.Table(), nullptr);
  const auto& fields = table.Table()->Schema()->Fields();
  EXPECT_EQ(fields.ByName("Material")->Caption(), "材料");
  const std::vector<const char*> columns{"FloorID",  "Material", "Thickness", "QtyCode",
                                         "QtyIndex", "QtyValue", "IsChild",   "EDOPID"};
  // The library's wall terms: floor, material, thickness by the ranges <= 200, < 300, >= 300.
  // Floor 2 counts twice.
  EXPECT_EQ(Rows(*table.Table(), columns), (std::vector<std::string>{
                                               "首层|现浇混凝土|< 300|面积(m2)|1|1.2346|-1|-1|",
                                               "首层|现浇混凝土|< 300|体积(m3)|2|3.5|-1|-1|",
                                               "第2层|加气混凝土砌块|>= 300|面积(m2)|1|20|-1|-1|",
                                               "第2层|加气混凝土砌块|>= 300|体积(m3)|2|8.5|-1|-1|",
                                           }));
  for (int i = 0; i < table.Table()->Count(); ++i) {
    auto row = table.Table()->Item(i);
    EXPECT_EQ(row->GetAsInteger("QtyNeedSum"), 1);
    // There are two rows per wall, one for each quantity, so the first two belong to 墙A and the
    // last two to 墙B.
    EXPECT_EQ(row->GetAsInteger("EDOID"), i < 2 ? a->GetEDOID() : b->GetEDOID());
  }
  // Floor 2 sorts above the ground floor: 3 m up.
  EXPECT_EQ(table.Table()->Item(0)->GetAsInteger("FloorIndex") + 3,
            table.Table()->Item(2)->GetAsInteger("FloorIndex"));
}

// The cross table of the sample's walls as the quantity window shows it: grouped by the
// library's wall terms, the bill and norm tables of bid mode 3.
TEST_F(ClassifiedRows, CrossTableOfTheWallsByTheLibrarysTerms) {
  auto business = FSide->Model()->DatabaseByName("Business");
  auto* a = Named("墙A");
  auto* b = Named("墙B");
  const std::map<std::pair<int, std::string>, double> store{{{a->GetEDOID(), "MJ"}, 1.23456},
                                                            {{a->GetEDOID(), "TJ"}, 3.5},
                                                            {{b->GetEDOID(), "MJ"}, 10},
                                                            {{b->GetEDOID(), "TJ"}, 4.25}};
  TClassifiedQtyReport report(
      1, business, [&](bool isBill, std::int32_t edo, const std::string& code, bool internal) {
        auto it = store.find({edo, code});
        if (!isBill || internal || it == store.end()) return std::vector<double>{};
        return std::vector<double>{it->second};
      });
  // Both kinds are switched on by the project's bid mode, although the callback below has figures
  // for the bill alone.
  ASSERT_TRUE(report.BillEnabled());
  ASSERT_TRUE(report.NormEnabled());
  // The elements are set before Build, which then makes one page container for each enabled kind.
  report.SetEDOs(0, {a, b, Named("墙面A")}, &FSide->Container());
  report.Build(false);
  ASSERT_NE(report.Kind(true), nullptr);
  ASSERT_EQ(report.Kind(true)->Pages->PageCount(), 1);
  const auto& page = report.Kind(true)->Pages->Page(0);
  // Floor 2 counts twice: 10 x 2 and 4.25 x 2; the total sums both floors.
  EXPECT_EQ(PageLines(page), (std::vector<std::string>{
                                 "分类条件|||工程量|",
                                 "||||",
                                 "楼层|材料|厚度|面积(m2)|体积(m3)",
                                 "首层|现浇混凝土|< 300|1.2346|3.5",
                                 "||小计|1.2346|3.5",
                                 "|小计||1.2346|3.5",
                                 "第2层|加气混凝土砌块|>= 300|20|8.5",
                                 "||小计|20|8.5",
                                 "|小计||20|8.5",
                                 "总计|||21.2346|12",
                             }));
  // The header is the first three lines of the page: the titles, the empty line and the column
  // names.
  EXPECT_EQ(report.Kind(true)->HeaderRows, 3);

  // Both kinds go to one new workbook, bill first; the norm sheet makes the answer true.
  const fs::path book =
      fs::temp_directory_path() / ("zeb_classified_export_" + std::to_string(getpid()) + ".xlsx");
  auto exporter = LUREngineUtils::GetEngine("")->CreateExporter();
  // The norm has no figures here, yet its sheet is still written and counted below.
  EXPECT_TRUE(report.Export(*exporter, false, book.string()));
  report::TXlsWorkbook written;
  written.ReadFromFile(book.string());
  // Removed as soon as it is read, ahead of the checks, so that a failing one leaves no file
  // behind.
  fs::remove(book);
  ASSERT_EQ(written.SheetCount(), 2);
  EXPECT_EQ(written.Sheet(0).Name(), "(墙)清单工程量");
  EXPECT_EQ(written.Sheet(1).Name(), "(墙)定额工程量");
}

TEST_F(ClassifiedRows, WallFacesUnderAWallOnlyWhenAsked) {
  auto business = FSide->Model()->DatabaseByName("Business");
  TQtyGroupRecordList settings(business, 1);
  // The library shows no quantities of wall faces: give them one.
  auto shown = business->TableByName("ShowQtySetting");
  auto dict = business->TableByName("QtyDict");
  std::int32_t area = 0;
  // Looks for the bill quantity MJ of wall faces in the library instead of relying on a fixed ID.
  // If there is none, area stays 0 and the check below stops the test.
  for (int i = 0; i < dict->Count(); ++i)
    if (auto row = dict->Item(i); row->GetAsInteger("ElementTypeID") == 36 &&
                                  row->GetAsInteger("QtyType") == 0 &&
                                  row->GetAsString("Code") == "MJ")
      area = row->ID();
  ASSERT_NE(area, 0);
  auto setting = shown->NewRecord();
  setting->SetAsInteger("ElementTypeID", 36);
  setting->SetAsInteger("QtyType", 0);
  setting->SetAsInteger("QtyID", area);
  // The row must be in place before the first Build, because settings keeps what it has read until
  // it is reset.
  auto added = shown->Append(setting);
  auto* finish = Named("墙面A");
  // The wall face has no report quantity of that code: its internal ones count.
  TClassifiedEDOQtyTable table(
      settings, business, [](bool, std::int32_t, const std::string&, bool internal) {
        // An empty answer to the first request makes the table ask again for internal quantities;
        // their parts 3 and 4 add up to the 7.0 expected below.
        return internal ? std::vector<double>{3, 4} : std::vector<double>{};
      });
  table.SetEDOList({finish}, &FSide->Container());
  table.Build(36, true, false);
  EXPECT_EQ(table.Table()->Count(), 0) << "a wall face on a wall is the wall's";
  // Same elements, same quantities: only the last argument differs, and it alone brings the face
  // in. The list set before stays in force for a second Build.
  table.Build(36, true, true);
  ASSERT_EQ(table.Table()->Count(), 1);
  EXPECT_EQ(table.TermCount(), 0) << "wall faces have no terms: the fixed columns only";
  EXPECT_EQ(table.Table()->Item(0)->GetAsString("ElementDescription"), "墙面A");
  EXPECT_EQ(table.Table()->Item(0)->GetAsFloat("QtyValue"), 7.0);
  // The database is shared with the other tests of the fixture, so the added setting is taken out
  // again.
  shown->Delete(*added);
}

TEST_F(ClassifiedRows, TermTexts) {
  auto business = FSide->Model()->DatabaseByName("Business");
  TQtyGroupRecordList settings(business, 1);
  // Over-height formwork: the wall has some, the column none.
  TClassifiedEDOQtyTable table(settings, business,
                               [](bool, std::int32_t edo, const std::string& code, bool internal) {
                                 if (internal || code != "CGMBMJ") return std::vector<double>{};
                                 // Two numbers are given to show which one counts. The wall has
                                 // 2.5 in first place and reads 超高, the column has it in second
                                 // place and reads 不超高, and a slab gets no numbers and reads "-".
                                 if (edo == Named("墙A")->GetEDOID())
                                   return std::vector<double>{2.5, 0};
                                 if (edo == Named("柱0")->GetEDOID())
                                   return std::vector<double>{0, 2.5};
                                 return std::vector<double>{};
                               });
  // No elements are listed and Build is not called: TermText is given its element directly.
  table.SetEDOList({}, &FSide->Container());
  // A scratch term row for each case.
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  // The terms go into a model of their own, so the settings of the shared library stay as they
  // are.
  auto model = engine->CreateModel(false);
  auto schema = model->CreateDatabase("Terms")->CreateTable("QtyGroupSetting")->Schema();
  schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "QtyGroupSettingID",
                       TZEBDataType::dtInteger);
  for (const char* field : {"GroupTerm", "GroupFieldName"})
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, field, TZEBDataType::dtShortString);
  schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "HasRangeSet", TZEBDataType::dtBoolean);
  model->SetState(zeb::TZEBState::Ready);
  auto terms = model->FindTable("Terms", "QtyGroupSetting");
  struct TCase {
    const char* Element;
    const char* Term;
    const char* Field;
    const char* Text;
  };
  // A dash stands where a term has no meaning for the element, such as a section for a wall or a
  // slope for a column. The section cases follow SectionTypeID: 0 is 矩形柱, 1 is 圆形柱 and 2 is 异形柱.
  const std::vector<TCase> cases{
      {"柱0", "截面", "SectionTypeID", "矩形柱"},
      {"柱1", "截面", "SectionTypeID", "圆形柱"},
      {"柱2", "柱类型", "ColumnType", "异形柱"},
      {"墙A", "截面", "SectionTypeID", "-"},
      {"墙A", "超高", "IsOverHigh", "超高"},
      {"柱0", "超高", "IsOverHigh", "不超高"},
      {"板", "超高", "IsOverHigh", "-"},
      {"板", "板形", "SlabPolyType", "矩形板"},
      {"弧板", "板形", "SlabPolyType", "弧形板"},
      {"墙A", "板形", "SlabPolyType", "-"},
      {"板", "坡度", "SlabIsHorizon", "平板"},
      {"坡板", "坡度", "SlabIsHorizon", "斜屋面板"},
      {"柱0", "坡度", "SlabIsHorizon", "-"},
      {"墙A", "形状（直/弧）", "EDOShape", "直形"},
      {"墙A", "材料", "Material", "现浇混凝土"},
      {"墙A", "名称", "Description", "墙A"},
      {"墙面A", "名称", "Description", "墙面A(墙A)"},
      {"墙A", "玻璃", "GlassLayer", "-"},
      {"墙A", "旋转", "IsColumnStyle", "-"},
  };
  for (const auto& c : cases) {
    auto term = terms->NewRecord();
    term->SetAsString("GroupTerm", c.Term);
    term->SetAsString("GroupFieldName", c.Field);
    // Without ranges the text is the property itself, not a size range.
    term->SetAsBoolean("HasRangeSet", false);
    term = terms->Append(term);
    EXPECT_EQ(table.TermText(*term, *Named(c.Element)), c.Text) << c.Element << " " << c.Field;
  }
}

// Several section ids share one shape name, so the mapping is checked id by id. An id without a
// shape of its own, even -1, falls back to 参数化(其他).
TEST(ClassifiedColumnKinds, ParametricSectionIds) {
  const std::vector<std::pair<int, const char*>> kinds{
      {25, "参数化(L-形)"},    {81, "参数化(L-形)"},  {147, "参数化(L-形)"},
      {26, "参数化(T-形)"},    {133, "参数化(T-形)"}, {92, "参数化(十字形)"},
      {134, "参数化(十字形)"}, {93, "参数化(Z-形)"},  {96, "参数化(Z-形)"},
      {107, "参数化(一字型)"}, {118, "参数化(端柱)"}, {169, "参数化(端柱)"},
      {97, "参数化(其他)"},    {-1, "参数化(其他)"}};
  for (const auto& [id, kind] : kinds) EXPECT_EQ(ClassifiedParamColumnKind(id), kind) << id;
}

}  // namespace
}  // namespace lur::test
