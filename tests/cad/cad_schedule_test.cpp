// The door-window and column schedules read from tables drawn in a drawing: the automatic
// mapping the dialog is opened with, the types each row creates on its floors, and what the
// user is asked and told. The mapping dialog is a scripted stand-in behind the identifier's
// dialog seam; everything else is the real run over a hand-written takeoff model.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/variant.h"
#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "cad/cad_identifier_base.h"
#include "cad/cad_identifier_fixture.h"
#include "cad/cad_schedule_identifiers.h"
#include "cad/cad_table_identifier.h"
#include "edit/model_view_fakes.h"
#include "engine/engine_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/model_db_utils.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/param/element_section_builder.h"

namespace mxt::test {
namespace {

using TScheduleText = std::vector<std::vector<std::string>>;

// The dialog as a user who looks at the grid and presses OK (or what the script does).
class TScheduleMappingDialog : public IMXTTableMappingDialog {
 public:
  using TScript = std::function<bool(TScheduleMappingDialog&)>;
  explicit TScheduleMappingDialog(TScript script) : FScript(std::move(script)) {}

  void SetCaption(const std::string& caption) override { Caption = caption; }
  std::vector<std::string>& TypeNames() override { return Types; }
  void Bind(TMXTCADTableIdentifier* identifier) override {
    Identifier = identifier;
    const int rows = identifier->GetCellRowCount();
    Map.assign(static_cast<std::size_t>((rows > 0 ? identifier->GetColumnCount() : 0) + 1), -1);
  }
  std::vector<std::string>& FieldNames() override { return Fields; }
  std::vector<int>& Mapping() override { return Map; }
  void SetFieldFilter(TMXTTableFieldFilter) override {}
  void ShowRegions(const std::vector<std::string>& regions, const std::string& selected) override {
    Regions = regions;
    Region = selected;
    RegionsVisible = true;
  }
  void HideRegions() override { RegionsVisible = false; }
  bool RegionsShown() const override { return RegionsVisible; }
  std::string RegionText() const override { return Region; }
  bool ExecuteModal() override { return FScript ? FScript(*this) : true; }

  std::string Caption;
  std::vector<std::string> Types, Fields, Regions;
  std::vector<int> Map;
  std::string Region;
  bool RegionsVisible = false;
  TMXTCADTableIdentifier* Identifier = nullptr;

 private:
  TScript FScript;
};

constexpr int kScheduleRegionID = 100;
constexpr int kScheduleFloor = 2;  // code "1", 0.0 .. 3.6

// Floors by ID: 1 the foundation floor (code 0), 2 to 4 the storeys 1 to 3.
std::shared_ptr<zeb::IZEBModel> ScheduleModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto types = AddTypeTable(*db);
  Data(*types, "CNCode", kShort);
  Data(*types, "Description", kShort);
  auto floor = AddFloorTable(*db);
  Data(*floor, "Code", kShort);
  Data(*floor, "StartFloorNo", kInt);
  auto element = AddElementTable(*db);
  Data(*element, "Postfix", kShort);
  Data(*element, "AddinInfo", kShort);
  Data(*element, "Remark", kShort);
  AddEDOTable(*db);
  auto info = db->CreateTable("ProjInfo")->Schema();
  Key(*info, "ID");
  Data(*info, "WorkMode", kInt);
  auto options = db->CreateTable("CADOptions")->Schema();
  Key(*options, "ID");
  for (const char* name : {"CADDoorCode", "CADWindowCode", "CADDoorWinCode"})
    Data(*options, name, kShort);
  for (const char* name :
       {"CADDoorAboveFloorHeight", "CADWinAboveFloorHeight", "CADOpeningAboveFloorHeight"})
    Data(*options, name, kInt);
  const std::vector<std::pair<const char*, zeb::TZEBDataType>> opening = {
      {"SectionTypeID", kInt},
      {"OpeningWidth", kInt},
      {"OpeningHeight", kInt},
      {"AboveFloorHeight", kInt}};
  const std::vector<std::pair<const char*, zeb::TZEBDataType>> doorWin = {
      {"SectionTypeID", kInt}, {"OpeningWidth", kInt},         {"OpeningHeight", kInt},
      {"WinWidth", kInt},      {"DoorAboveFloorHeight", kInt}, {"WinAboveFloorHeight", kInt},
      {"OpeningArea", kInt}};
  const std::vector<std::pair<const char*, zeb::TZEBDataType>> column = {{"SectionTypeID", kInt},
                                                                         {"SectionWidth", kInt},
                                                                         {"SectionHeight", kInt},
                                                                         {"TopElev", kShort},
                                                                         {"BottomElev", kShort}};
  struct TKind {
    int ID;
    const char* Code;
    const std::vector<std::pair<const char*, zeb::TZEBDataType>>* Geo;
  };
  const TKind kinds[] = {{4, "Door", &opening},
                         {5, "Window", &opening},
                         {6, "DoorWin", &doorWin},
                         {7, "Opening", &opening},
                         {25, "Column", &column}};
  for (const auto& kind : kinds) {
    auto geo = db->CreateTable(std::string(kind.Code) + "_GEO")->Schema();
    Key(*geo, "ID");
    Ref(*geo, "ElementID", "Element");
    for (const auto& [name, type] : *kind.Geo) Data(*geo, name, type);
    auto own = db->CreateTable(std::string(kind.Code) + "_MXT")->Schema();
    Key(*own, "ID");
    Ref(*own, "ElementID", "Element");
    Data(*own, "Material", kShort);
  }
  model->SetState(zeb::TZEBState::Ready);
  auto dict = model->FindTable("Business", "ElementTypeDict");
  for (const auto& kind : kinds)
    AddRow(*dict, {{"ID", kind.ID}, {"Code", kind.Code}, {"CNCode", kind.Code}});
  AddRow(*dict, {{"ID", 78}, {"Code", "Region"}, {"CNCode", "QY"}});
  AddRow(*model->FindTable("Business", "Element"),
         {{"ID", kScheduleRegionID}, {"ElementTypeID", 78}, {"Description", "区域1"}});
  auto floors = model->FindTable("Business", "Floor");
  const struct {
    int ID;
    const char* Code;
    double Elevation, Height;
  } storeys[] = {{1, "0", -2.0, 2.0}, {2, "1", 0.0, 3.6}, {3, "2", 3.6, 3.0}, {4, "3", 6.6, 3.0}};
  for (const auto& s : storeys)
    AddRow(*floors, {{"ID", s.ID},
                     {"Code", s.Code},
                     {"RegionID", kScheduleRegionID},
                     {"StructuralElevation", s.Elevation},
                     {"Height", s.Height},
                     {"StartFloorNo", s.ID - 1}});
  AddRow(*model->FindTable("Business", "ProjInfo"), {{"ID", 1}, {"WorkMode", 1}});
  AddRow(*model->FindTable("Business", "CADOptions"), {{"ID", 1},
                                                       {"CADDoorCode", "M"},
                                                       {"CADWindowCode", "C"},
                                                       {"CADDoorWinCode", "MC"},
                                                       {"CADDoorAboveFloorHeight", 50},
                                                       {"CADWinAboveFloorHeight", 900},
                                                       {"CADOpeningAboveFloorHeight", 300}});
  return model;
}

class TScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Source.Model = Model;
    Floors = std::make_shared<TCADFloorProvider>();
    Floors->Floor = Model->FindTable("Business", "Floor")->ByID(kScheduleFloor);
    Drawing = std::make_unique<TMXTCADEdoContainer>(nullptr, true, Floors, &Source);
    base::SetDialogService(Dialogs);
    MXTIdentifyCADTable::SetMappingDialogMaker(
        [this](std::shared_ptr<zeb::IZEBModel>, std::shared_ptr<zeb::IZEBModel>) {
          auto dialog = std::make_unique<TScheduleMappingDialog>([this](auto& d) {
            Seen = d;
            return Script ? Script(d) : true;
          });
          return dialog;
        });
  }
  void TearDown() override {
    MXTIdentifyCADTable::SetMappingDialogMaker(nullptr);
    base::SetDialogService(nullptr);
    auto elements = Elements();
    for (int i = 0; i < elements->Count(); ++i)
      MXTElementSectionBuilder::FreeSection(*elements->Item(i));
    Drawing.reset();
  }

  std::shared_ptr<zeb::IZEBTable> Elements() const {
    return Model->FindTable("Business", "Element");
  }
  // A new model and drawing for the next case of a table.
  void Fresh() {
    TearDown();
    Model = ScheduleModel();
    View.Selection.Items.clear();
    Dialogs->ClearRecords();
    Script = nullptr;
    SetUp();
  }

  // The table drawn with its grid lines, 5000 wide and 600 high cells, its first row at the
  // top, and everything selected as a dragged box selects it.
  void DrawTable(const TScheduleText& rows) {
    constexpr double kW = 5000, kH = 600;
    std::size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    const double width = kW * static_cast<double>(columns);
    const double height = kH * static_cast<double>(rows.size());
    for (std::size_t r = 0; r <= rows.size(); ++r)
      Select(Drawing->AddLine("TABLE", 0, CADSegment(0, -kH * r, width, -kH * r), 0xFF, 0));
    for (std::size_t c = 0; c <= columns; ++c)
      Select(Drawing->AddLine("TABLE", 0, CADSegment(kW * c, 0, kW * c, -height), 0xFF, 0));
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        if (!rows[r][c].empty())
          Select(Drawing->AddText("TABLE", rows[r][c],
                                  CADTextPlace(kW * c + 200, -kH * (r + 1) + 200), 0xFF00,
                                  cadva::Bottom, cadha::Left, 200));
  }
  void Select(TMXTElementDrawObj* edo) { View.Selection.Items.push_back(edo); }

  // Draws the table and runs the schedule over it as the table state runs it.
  template <class TIdentifier>
  std::unique_ptr<TIdentifier> Run(const TScheduleText& rows) {
    DrawTable(rows);
    auto identifier = TMXTCadIdentifier::Create<TIdentifier>(&View, nullptr, Drawing.get());
    identifier->IdentifyInRange({-1, -1}, {1, 1}, 0, {});
    return identifier;
  }

  // The types of that kind and name, floor by floor.
  std::vector<TElementRecords> Types(int typeID, const std::string& name) const {
    std::vector<TElementRecords> found;
    auto elements = Elements();
    for (int i = 0; i < elements->Count(); ++i) {
      auto row = elements->Item(i);
      if (row->GetAsInteger("ElementTypeID") == typeID && row->GetAsString("Description") == name)
        found.push_back(MXTModelDBUtils::GetElementPropRecords(row));
    }
    return found;
  }
  static std::string Prop(const TElementRecords& records, const std::string& field) {
    for (const auto& record : records)
      if (record && record->HasField(field)) return record->GetAsString(field);
    return "<none>";
  }
  static int Floor(const TElementRecords& records) { return records[0]->GetAsInteger("FloorID"); }
  std::vector<std::string> Confirms() const {
    std::vector<std::string> texts;
    for (const auto& r : Dialogs->Records())
      if (r.Kind == base::TAnsweringDialogService::EKind::Confirm) texts.push_back(r.Text);
    return texts;
  }
  std::vector<std::string> Prompts() const {
    std::vector<std::string> texts;
    for (const auto& r : Dialogs->Records())
      if (r.Kind != base::TAnsweringDialogService::EKind::Confirm) texts.push_back(r.Text);
    return texts;
  }
  // A type put there before the run, with geometry values.
  TElementRecords AddType(int typeID, const std::string& name, int floor,
                          std::initializer_list<std::pair<const char*, base::Variant>> values) {
    TElementRecords rows;
    EXPECT_TRUE(MXTModelDBUtils::AddElement(floor, typeID, *Model, false, false, -1, rows));
    rows[0]->SetAsString("Description", name);
    for (const auto& [field, value] : values) rows[1]->SetValue(field, value);
    return rows;
  }

  std::shared_ptr<zeb::IZEBModel> Model = ScheduleModel();
  TMXTZEBDataSource Source;
  std::shared_ptr<TCADFloorProvider> Floors;
  std::unique_ptr<TMXTCADEdoContainer> Drawing;
  TIdentifierView View;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  TScheduleMappingDialog::TScript Script;
  // The dialog as the user got it.
  TScheduleMappingDialog Seen{nullptr};
};

// ---- door and window schedule ----

// Every size form of the size column gives the width and the height; a cell of sums is
// worked out, not cut down to the first size in it. A row's floor text names its floors.
TEST_F(TScheduleTest, SizeFormsGiveWidthAndHeightOnEveryFloorOfTheRow) {
  Script = [](TScheduleMappingDialog& d) {
    d.Identifier->GetRowFloors()[1] = "1,2";
    return true;
  };
  auto table = Run<TMXTCADHoleTableIdentifier>({{"编号", "洞口尺寸"},
                                                {"M1", "900x2100"},
                                                {"M2", "900X2100"},
                                                {"M3", "900*2100"},
                                                {"M4", "900×2100"},
                                                {"M5", "900+100*2100"}});
  EXPECT_EQ(Seen.Caption, "识别门窗表 —选择对应列");
  EXPECT_EQ(Seen.Fields,
            (std::vector<std::string>{"名称", "宽度*高度", "宽度", "高度", "离地高度", "备注"}));
  EXPECT_EQ(Seen.Types, (std::vector<std::string>{"门", "窗", "门联窗", "墙洞"}));
  EXPECT_EQ(Seen.Map, (std::vector<int>{0, 1, -1}));
  EXPECT_FALSE(Seen.RegionsVisible);
  const std::pair<const char*, const char*> sizes[] = {
      {"M1", "900"}, {"M2", "900"}, {"M3", "900"}, {"M4", "900"}, {"M5", "1000"}};
  for (const auto& [name, width] : sizes) {
    const auto types = Types(4, name);
    ASSERT_EQ(types.size(), name == std::string("M1") ? 2u : 1u) << name;
    for (const auto& type : types) {
      EXPECT_EQ(Prop(type, "OpeningWidth"), width) << name;
      EXPECT_EQ(Prop(type, "OpeningHeight"), "2100") << name;
      EXPECT_EQ(Prop(type, "AboveFloorHeight"), "50") << name;
    }
  }
  EXPECT_EQ(Floor(Types(4, "M1")[0]), 2);
  EXPECT_EQ(Floor(Types(4, "M1")[1]), 3);
  EXPECT_EQ(Floor(Types(4, "M2")[0]), kScheduleFloor);
  EXPECT_EQ(table->GetDoorCount(), 6);
  EXPECT_EQ(Prompts(),
            std::vector<std::string>{"表格识别完毕，识别到的构件数量：   \n\r门构件 —— 6"});
}

// Without a size column the first two neighbouring numeric columns are width and height;
// with no above-floor column doors and windows take their option heights.
TEST_F(TScheduleTest, NumericColumnsBecomeWidthAndHeight) {
  Run<TMXTCADHoleTableIdentifier>({{"编号", "宽", "高", "数量"},
                                   {"C1518", "1500", "1800", "4"},
                                   {"M0921", "900", "2100", "2"}});
  EXPECT_EQ(Seen.Map, (std::vector<int>{0, 2, 3, -1, -1}));
  const auto window = Types(5, "C1518");
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(Prop(window[0], "OpeningWidth"), "1500");
  EXPECT_EQ(Prop(window[0], "OpeningHeight"), "1800");
  EXPECT_EQ(Prop(window[0], "AboveFloorHeight"), "900");
  const auto door = Types(4, "M0921");
  ASSERT_EQ(door.size(), 1u);
  EXPECT_EQ(Prop(door[0], "AboveFloorHeight"), "50");
}

// The codes decide each row's kind (a door-window code beats a door's inside one name; no
// code makes a wall opening); a 2400 door-window gets the opening width before the window
// width; the message names only the kinds made.
TEST_F(TScheduleTest, CodesDecideTheKindAndTheMessageListsTheKindsMade) {
  Run<TMXTCADHoleTableIdentifier>({{"编号", "洞口尺寸"},
                                   {"MC2421", "2400*2100"},
                                   {"M1021", "1000*2100"},
                                   {"JD1212", "1200*1200"}});
  const auto doorWin = Types(6, "MC2421");
  ASSERT_EQ(doorWin.size(), 1u);
  EXPECT_EQ(Prop(doorWin[0], "OpeningWidth"), "2400");
  EXPECT_EQ(Prop(doorWin[0], "WinWidth"), "1200");
  EXPECT_EQ(Prop(doorWin[0], "DoorAboveFloorHeight"), "50");
  EXPECT_EQ(Prop(doorWin[0], "WinAboveFloorHeight"), "900");
  EXPECT_EQ(Types(4, "M1021").size(), 1u);
  const auto opening = Types(7, "JD1212");
  ASSERT_EQ(opening.size(), 1u);
  EXPECT_EQ(Prop(opening[0], "AboveFloorHeight"), "300");
  EXPECT_EQ(Prompts(), std::vector<std::string>{"表格识别完毕，识别到的构件数量：   \n\r门构件 —— "
                                                "1\n\r门联窗构件 —— 1\n\r墙洞构件 —— 1"});
}

// An above-floor column gives a door-window both heights and a window its own; a remark
// column's text goes on the type without its spaces.
TEST_F(TScheduleTest, AboveFloorColumnGivesBothHeightsOfADoorWindow) {
  Script = [](TScheduleMappingDialog& d) {
    d.Map[3] = TMXTCADHoleTableIdentifier::fRemark;
    return true;
  };
  Run<TMXTCADHoleTableIdentifier>({{"编号", "尺寸", "离地高度", "说明"},
                                   {"MC1824", "1800*2400", "100", "铝 合金"},
                                   {"C1515", "1500*1500", "600", ""}});
  const auto doorWin = Types(6, "MC1824");
  ASSERT_EQ(doorWin.size(), 1u);
  EXPECT_EQ(Prop(doorWin[0], "DoorAboveFloorHeight"), "100");
  EXPECT_EQ(Prop(doorWin[0], "WinAboveFloorHeight"), "100");
  EXPECT_EQ(Prop(doorWin[0], "WinWidth"), "900");
  EXPECT_EQ(doorWin[0][0]->GetAsString("Remark"), "铝合金");
  const auto window = Types(5, "C1515");
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(Prop(window[0], "AboveFloorHeight"), "600");
}

// A name already on the floor: the question is asked once; No leaves the type as it was,
// Yes takes a type that agrees and numbers a new one beside one that does not.
TEST_F(TScheduleTest, SameNamedOpeningsFollowTheAnswer) {
  struct TCase {
    int Answer;
    const char* Size;
    std::vector<std::string> Doors;
    int Created;
  };
  const TCase cases[] = {{base::kMrNo, "1000*2100", {"M1"}, 0},
                         {base::kMrYes, "1000*2100", {"M1"}, 0},
                         {base::kMrYes, "900*2100", {"M1", "M1-1"}, 1}};
  for (const auto& c : cases) {
    AddType(4, "M1", kScheduleFloor,
            {{"OpeningWidth", 1000}, {"OpeningHeight", 2100}, {"AboveFloorHeight", 50}});
    Dialogs->QueueAnswer(c.Answer);
    auto table =
        Run<TMXTCADHoleTableIdentifier>({{"编号", "洞口尺寸", "数量"}, {"M1", c.Size, "1"}});
    EXPECT_EQ(Confirms(), std::vector<std::string>{"重名的门窗等构件是否识别？"}) << c.Size;
    std::vector<std::string> doors;
    for (int i = 0; i < Elements()->Count(); ++i)
      if (Elements()->Item(i)->GetAsInteger("ElementTypeID") == 4)
        doors.push_back(Elements()->Item(i)->GetAsString("Description"));
    EXPECT_EQ(doors, c.Doors) << c.Answer << " " << c.Size;
    EXPECT_EQ(Prop(Types(4, "M1")[0], "OpeningWidth"), "1000") << c.Size;
    EXPECT_EQ(table->GetDoorCount(), c.Created) << c.Size;
    table.reset();  // it closes its brackets on the model it worked on, before that one goes
    Fresh();
  }
}

// ---- column schedule ----

// A diameter with or without D is round, b x h rectangular; D0 and a word fail the row. A
// column standing on the first storey's floor up to its ceiling follows the storey at both
// ends.
TEST_F(TScheduleTest, SectionCellsGiveRoundAndRectangularColumns) {
  auto table = Run<TMXTCADColumnTableIdentifier>({{"柱号", "标高(m)", "b*h(圆柱直径D)(mm)"},
                                                  {"Z1", "0.000~3.600", "D600"},
                                                  {"Z2", "0.000~3.600", "600"},
                                                  {"Z3", "0.000~3.600", "600x600"},
                                                  {"Z4", "0.000~3.600", "D0"},
                                                  {"Z5", "0.000~3.600", "圆"}});
  EXPECT_EQ(Seen.Caption, "识别柱表 —选择对应列");
  EXPECT_EQ(Seen.Map, (std::vector<int>{0, 1, 2, -1}));
  EXPECT_TRUE(Seen.Types.empty());
  EXPECT_FALSE(Seen.RegionsVisible) << "one region: no region box";
  struct TExpect {
    const char* Name;
    const char* Type;
    const char* Width;
    const char* Height;
  };
  const TExpect expected[] = {
      {"Z1", "1", "600", ""}, {"Z2", "1", "600", ""}, {"Z3", "0", "600", "600"}};
  for (const auto& e : expected) {
    const auto types = Types(25, e.Name);
    ASSERT_EQ(types.size(), 1u) << e.Name;
    EXPECT_EQ(Floor(types[0]), kScheduleFloor) << e.Name;
    EXPECT_EQ(Prop(types[0], "SectionTypeID"), e.Type) << e.Name;
    EXPECT_EQ(Prop(types[0], "SectionWidth"), e.Width) << e.Name;
    if (*e.Height) {
      EXPECT_EQ(Prop(types[0], "SectionHeight"), e.Height) << e.Name;
    }
    EXPECT_EQ(Prop(types[0], "BottomElev"), "层底标高") << e.Name;
    EXPECT_EQ(Prop(types[0], "TopElev"), "层顶标高") << e.Name;
  }
  EXPECT_TRUE(Types(25, "Z4").empty());
  EXPECT_TRUE(Types(25, "Z5").empty());
  EXPECT_EQ(table->GetCreatedCount(), 3);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"表格识别完毕，一共识别3个柱构件"});
}

// Separate b and h columns need both; a b*h column makes them ignored.
TEST_F(TScheduleTest, SeparateSidesNeedBothAndGiveWayToASectionColumn) {
  Run<TMXTCADColumnTableIdentifier>(
      {{"柱号", "标高", "b", "h"}, {"KZ1", "0~3.6", "400", "500"}, {"KZ2", "0~3.6", "400", ""}});
  EXPECT_EQ(Seen.Map, (std::vector<int>{0, 1, 3, 4, -1}));
  const auto kz1 = Types(25, "KZ1");
  ASSERT_EQ(kz1.size(), 1u);
  EXPECT_EQ(Prop(kz1[0], "SectionWidth"), "400");
  EXPECT_EQ(Prop(kz1[0], "SectionHeight"), "500");
  EXPECT_TRUE(Types(25, "KZ2").empty());

  Fresh();
  Script = [](TScheduleMappingDialog& d) {
    d.Map[3] = TMXTCADColumnTableIdentifier::fB;
    d.Map[4] = TMXTCADColumnTableIdentifier::fH;
    return true;
  };
  Run<TMXTCADColumnTableIdentifier>(
      {{"柱号", "标高", "截面", "b", "h"}, {"KZ3", "0~3.6", "500*600", "400", "400"}});
  const auto kz3 = Types(25, "KZ3");
  ASSERT_EQ(kz3.size(), 1u);
  EXPECT_EQ(Prop(kz3[0], "SectionWidth"), "500");
  EXPECT_EQ(Prop(kz3[0], "SectionHeight"), "600");
}

// A range from the foundation, a name cell with two names continued by an empty one, a
// column through three storeys and one ending on the top storey's ceiling: one type per
// storey, each with what its ends say.
TEST_F(TScheduleTest, RangesSplitIntoOneTypePerStorey) {
  Run<TMXTCADColumnTableIdentifier>({{"柱号", "标高(m)", "截面"},
                                     {"KZ1、KZ2", "基础~3.600", "500*500"},
                                     {"", "3.600~8.000", "400*400"},
                                     {"KZ3", "1.000~8.000", "300*300"},
                                     {"KZ4", "6.600~9.600", "300*300"}});
  struct TPiece {
    const char* Name;
    int Floor;
    const char* Bottom;
    const char* Top;
    const char* Width;
  };
  const TPiece pieces[] = {
      {"KZ1", 1, "-2", "层顶标高", "500"},       {"KZ1", 2, "层底标高", "层顶标高", "500"},
      {"KZ1", 3, "层底标高", "层顶标高", "400"}, {"KZ1", 4, "层底标高", "8", "400"},
      {"KZ2", 3, "层底标高", "层顶标高", "400"}, {"KZ2", 4, "层底标高", "8", "400"},
      {"KZ3", 2, "1", "层顶标高", "300"},        {"KZ3", 3, "层底标高", "层顶标高", "300"},
      {"KZ3", 4, "层底标高", "8", "300"},        {"KZ4", 4, "层底标高", "9.6", "300"}};
  std::vector<std::string> made, wanted;
  for (const auto& p : pieces)
    wanted.push_back(base::Format("%s@%d %s..%s %s", {p.Name, p.Floor, p.Bottom, p.Top, p.Width}));
  for (const char* name : {"KZ1", "KZ2", "KZ3", "KZ4"})
    for (const auto& t : Types(25, name))
      made.push_back(base::Format(
          "%s@%d %s..%s %s",
          {name, Floor(t), Prop(t, "BottomElev"), Prop(t, "TopElev"), Prop(t, "SectionWidth")}));
  EXPECT_EQ(made, wanted);
}

// A table listing the upper piece first is read from its last row up; the empty name cell
// below takes the name above it.
TEST_F(TScheduleTest, DescendingTableTakesTheNameFromAbove) {
  auto table = Run<TMXTCADColumnTableIdentifier>({{"柱号", "标高(m)", "截面"},
                                                  {"KZ7", "3.600~6.600", "400*400"},
                                                  {"", "0.000~3.600", "500*500"}});
  EXPECT_TRUE(table->DetectDescending());
  const auto types = Types(25, "KZ7");
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(Floor(types[0]), 2) << "the lower piece is made first";
  EXPECT_EQ(Prop(types[0], "SectionWidth"), "500");
  EXPECT_EQ(Floor(types[1]), 3);
  EXPECT_EQ(Prop(types[1], "SectionWidth"), "400");
}

// "重名的柱构件是否识别？" is asked once a run, through the inverted confirmation: No leaves
// the same-named types on every floor untouched; Yes takes an agreeing type and numbers a
// new one beside one that does not agree.
TEST_F(TScheduleTest, SameNamedColumnsFollowTheAnswer) {
  struct TCase {
    int Answer;
    const char* Section;
    std::vector<std::string> Names;
  };
  const TCase cases[] = {{base::kMrNo, "500*500", {"KZ1", "KZ1"}},
                         {base::kMrYes, "500*500", {"KZ1", "KZ1"}},
                         {base::kMrYes, "600*600", {"KZ1", "KZ1", "KZ1-1", "KZ1-1"}}};
  for (const auto& c : cases) {
    for (int floor : {2, 3})
      AddType(25, "KZ1", floor,
              {{"SectionTypeID", 0},
               {"SectionWidth", 500},
               {"SectionHeight", 500},
               {"BottomElev", "层底标高"},
               {"TopElev", "层顶标高"}});
    const std::string before = zeb::test::Digest(*Model);
    Dialogs->QueueAnswer(c.Answer);
    auto table = Run<TMXTCADColumnTableIdentifier>(
        {{"柱号", "标高(m)", "截面"}, {"KZ1", "0.000~6.600", c.Section}});
    EXPECT_EQ(Confirms(), std::vector<std::string>{"重名的柱构件是否识别？"}) << c.Section;
    std::vector<std::string> names;
    for (int i = 0; i < Elements()->Count(); ++i)
      if (Elements()->Item(i)->GetAsInteger("ElementTypeID") == 25)
        names.push_back(Elements()->Item(i)->GetAsString("Description"));
    EXPECT_EQ(names, c.Names) << c.Answer << " " << c.Section;
    if (c.Names.size() == 2) {
      EXPECT_EQ(zeb::test::Digest(*Model), before) << c.Answer;
      EXPECT_EQ(Prompts(), std::vector<std::string>{"表格识别完毕，未识别到任何构件"});
    }
    table.reset();  // it closes its brackets on the model it worked on, before that one goes
    Fresh();
  }
}

// Without the name or the elevation column nothing is made, and the user hears which is
// missing.
TEST_F(TScheduleTest, MissingNameOrElevationColumnIsTold) {
  for (int field :
       {TMXTCADColumnTableIdentifier::fName, TMXTCADColumnTableIdentifier::fElevation}) {
    Script = [field](TScheduleMappingDialog& d) {
      for (int& m : d.Map)
        if (m == field) m = -1;
      return true;
    };
    const std::string before = zeb::test::Digest(*Model);
    Run<TMXTCADColumnTableIdentifier>({{"柱号", "标高(m)", "截面"}, {"KZ1", "0~3.6", "500*500"}});
    EXPECT_EQ(Prompts(), (std::vector<std::string>{field == 0 ? "没有选择柱号" : "没有选择标高(m)",
                                                   "表格识别完毕，未识别到任何构件"}));
    EXPECT_EQ(zeb::test::Digest(*Model), before);
    Fresh();
  }
}

// The question of the column schedule answers through the inverted confirmation, read in
// one place.
TEST_F(TScheduleTest, SameNameQuestionReadsTheInvertedConfirmation) {
  auto table =
      TMXTCadIdentifier::Create<TMXTCADColumnTableIdentifier>(&View, nullptr, Drawing.get());
  Dialogs->QueueAnswer(base::kMrYes);
  Dialogs->QueueAnswer(base::kMrNo);
  EXPECT_TRUE(table->AskSameName());
  EXPECT_FALSE(table->AskSameName());
}

// Ranges with either tilde, negative ends and three decimals; no range for a reversed or
// empty one.
TEST(TScheduleElevationTest, RangesParse) {
  struct TCase {
    const char* Text;
    bool Ok;
    double Bottom, Top;
  };
  const TCase cases[] = {{"-0.050~3.550", true, -0.05, 3.55},
                         {"3.550～7.150", true, 3.55, 7.15},
                         {"-1.500~-0.050", true, -1.5, -0.05},
                         {" 0~3.6 ", true, 0, 3.6},
                         {"1.0004~2", true, 1.0, 2.0},
                         {"3.6~0", false, 0, 0},
                         {"3.6~3.6", false, 0, 0},
                         {"~3.6", false, 0, 0},
                         {"1-2-3-4-5", false, 0, 0},
                         {"标高", false, 0, 0}};
  for (const auto& c : cases) {
    double bottom = 0, top = 0;
    EXPECT_EQ(TMXTCADColumnTableIdentifier::ParseElevationRange(c.Text, bottom, top), c.Ok)
        << c.Text;
    if (!c.Ok) continue;
    EXPECT_DOUBLE_EQ(bottom, c.Bottom) << c.Text;
    EXPECT_DOUBLE_EQ(top, c.Top) << c.Text;
  }
}

}  // namespace
}  // namespace mxt::test
