// Property streams as older builds stored them, written byte by byte here (a field-count
// byte, then per field a flag byte, 0 for a value, 1 for null, and the value: int32 and
// float64 little-endian, short texts as a length byte and GBK bytes), run through the
// converters with the layouts the program ships, and read back field by field. A layout or a
// converter that reads the old bytes wrongly, or passes them through unchanged, fails here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/param/element_section_builder.h"
#include "projects/edo_prop_stream_upgrader.h"

namespace mxt::test {
namespace {

using Up = TMXTEdoPropStreamUpgrader;

// The pieces of a hand-written stream.
std::string BytesI32(std::int32_t value) {
  std::string bytes(5, '\0');
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}
std::string BytesF64(double value) {
  std::uint64_t u = 0;
  std::memcpy(&u, &value, sizeof u);
  std::string bytes(9, '\0');
  for (int i = 0; i < 8; ++i) bytes[1 + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}
// gbk: the text's bytes as the older builds stored them.
std::string BytesText(const std::string& gbk) {
  return std::string(1, '\0') + static_cast<char>(gbk.size()) + gbk;
}
std::string BytesNull() {
  return std::string(1, '\1');
}
std::string Stream(std::initializer_list<std::string> fields) {
  std::string bytes(1, static_cast<char>(fields.size()));
  for (const auto& f : fields) bytes += f;
  return bytes;
}

// GBK bytes of the elevation names the fixtures use.
const std::string kGbkParentBottom =
    "\xb8\xb8\xcd\xbc\xd4\xaa\xb5\xd7\xb1\xea\xb8\xdf";  // 父图元底标高
const std::string kGbkParentTop =
    "\xb8\xb8\xcd\xbc\xd4\xaa\xb6\xa5\xb1\xea\xb8\xdf";                  // 父图元顶标高
const std::string kGbkFloorBottom = "\xb2\xe3\xb5\xd7\xb1\xea\xb8\xdf";  // 层底标高

struct TExpected {
  const char* Field;
  base::Variant Value;  // null: the field is null
};

struct TStreamCase {
  const char* Name;
  int TypeID;
  const char* Code;
  std::string Old;
  std::function<void(zeb::IZEBModel&)> Run;
  const char* NewLayouts;
  int NewFieldCount;
  std::vector<TExpected> Expected;
  std::vector<const char*> Absent;  // fields the new layout no longer has
};

std::shared_ptr<zeb::IZEBModel> BytesModel(int typeID, const char* code) {
  auto model = TakeoffModel();
  model->SetState(zeb::TZEBState::Design);
  auto db = model->DatabaseByName("Business");
  auto detail = db->CreateTable("CompositeElementDetail")->Schema();
  Key(*detail, "ID");
  Ref(*detail, "CompositeElementID", "Element");
  Ref(*detail, "ElementID", "Element");
  Data(*detail, "PID", kInt);
  Data(*detail, "PropData", kBlob);
  if (!db->TableByName(std::string(code) + "_GEO")) {
    auto geo = db->CreateTable(std::string(code) + "_GEO")->Schema();
    Key(*geo, "ID");
    Ref(*geo, "ElementID", "Element");
    Data(*geo, "SectionHeight", kFloat);
    Data(*geo, "StartPtBottomElev", kShort);
    Data(*geo, "EndPtBottomElev", kShort);
    Data(*geo, "StartPtTopElev", kShort);
    Data(*geo, "EndPtTopElev", kShort);
  }
  model->SetState(zeb::TZEBState::Ready);
  auto types = model->FindTable("Business", "ElementTypeDict");
  if (!types->ByID(typeID)) AddRow(*types, {{"ID", typeID}, {"Code", code}});
  AddRow(*model->FindTable("Business", "Element"), {{"ID", 1},
                                                    {"ElementTypeID", typeID},
                                                    {"FloorID", 1},
                                                    {"Description", "X1"},
                                                    {"UnitFlag", false}});
  return model;
}

// A row of the element's "_GEO" table with the values given, its missing fields added.
void AddGeoRow(zeb::IZEBModel& model, const std::string& code, TValues values) {
  auto table = model.FindTable("Business", code + "_GEO");
  model.SetState(zeb::TZEBState::Design);
  for (const auto& [name, value] : values) {
    if (table->HasField(name)) continue;
    Data(*table->Schema(), name,
         value.Type() == base::VarType::Int32
             ? kInt
             : (value.Type() == base::VarType::Double ? kFloat : kShort));
  }
  model.SetState(zeb::TZEBState::Ready);
  auto row = AddRow(*table, {{"ElementID", 1}});
  for (const auto& [name, value] : values) row->SetValue(name, value);
}

class UpgradeStreamBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    MXTEdoLayouts::Reset();
    MXTEdoLayouts::SetFolder(MXTCommonUtils::GetExePath() + "data/");
    // Sections are rebuilt from the section schema of the installed system model, as the
    // program installs it on starting.
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
  }
  void TearDown() override {
    MXTEdoLayouts::Reset();
    orva::TORVASysModelManager::ReleaseInstance();
  }
};

TEST_F(UpgradeStreamBytes, OlderStreamsReadAndConvertFieldByField) {
  const TStreamCase cases[] = {
      // Foundation beams: bottoms become tops raised by the beam's height (500 mm here).
      {"FDBeam 9069",
       47,
       "FDBeam",
       Stream({BytesI32(0), BytesF64(125.0), BytesText("0.3"), BytesText(kGbkFloorBottom),
               BytesI32(2)}),
       [](zeb::IZEBModel& m) {
         AddRow(*m.FindTable("Business", "FDBeam_GEO"),
                {{"ElementID", 1}, {"SectionHeight", 500.0}, {"StartPtBottomElev", "0.3"}});
         TMXTFDBeamPropStreamUpgrader_9069::Run(m, SnapshotTable(m, "FDBeam_GEO"));
       },
       "V1144",
       5,
       {{"AxisOffset", base::Variant(125.0)},
        {"StartPtTopElev", base::Variant("0.8")},
        {"EndPtTopElev", base::Variant("层底标高加梁高")},
        {"SummaryType", base::Variant(2)}},
       {"StartPtBottomElev", "EndPtBottomElev"}},
      // Wall faces of the first line: parent-relative names become the wall's own, in place.
      {"WallFaceFinish 9006",
       36,
       "WallFaceFinish",
       Stream({BytesI32(0), BytesText("M5"), BytesText(kGbkParentBottom), BytesText("0.1"),
               BytesText(kGbkParentTop), BytesNull()}),
       [](zeb::IZEBModel& m) { TMXTWallFaceFinishStreamUpgrader_9006::Run(m); },
       "V699",
       6,
       {{"Material", base::Variant("M5")},
        {"StartPtBottomElev", base::Variant("墙底标高")},
        {"EndPtBottomElev", base::Variant("0.1")},
        {"StartPtTopElev", base::Variant("墙顶标高")},
        {"EndPtTopElev", base::Variant()}},
       {}},
      // The summary type joins the wall face's stream, 0 for an older element.
      {"WallFaceFinish 9024",
       36,
       "WallFaceFinish",
       Stream({BytesI32(0), BytesText("M5"), BytesText("0"), BytesText("0"), BytesText("3"),
               BytesText("3.2")}),
       [](zeb::IZEBModel& m) { TMXTSummaryTypeFieldUpgrader_9024::Run(m); },
       "VCAD",
       7,
       {{"Material", base::Variant("M5")},
        {"EndPtBottomElev", base::Variant("0")},
        {"EndPtTopElev", base::Variant("3.2")},
        {"SummaryType", base::Variant(0)}},
       {}},
      // Wall faces of the second line: the material leaves the stream, the order changes.
      {"WallFaceFinish 9070",
       36,
       "WallFaceFinish",
       Stream({BytesI32(0), BytesText("M7"), BytesText("0.2"), BytesText("0.3"), BytesText("2.9"),
               BytesText("3.1"), BytesI32(1)}),
       [](zeb::IZEBModel& m) { TMXTWallFaceDadoPropStreamUpgrader_9070::Run(m); },
       "V1144",
       6,
       {{"StartPtBottomElev", base::Variant("0.2")},
        {"EndPtBottomElev", base::Variant("0.3")},
        {"StartPtTopElev", base::Variant("2.9")},
        {"EndPtTopElev", base::Variant("3.1")}},
       {"Material"}},
      // Beams gain the finish-quantity flag, off for an older beam; the axis offset moves first.
      {"Beam 9092",
       15,
       "Beam",
       Stream({BytesI32(0), BytesText("3.0"), BytesText("3.1"), BytesText("2.4"), BytesText("2.5"),
               BytesF64(-50.0)}),
       [](zeb::IZEBModel& m) { TMXTAloneBeamFinishQtyUpgrader_9092::Run(m); },
       "V1351",
       7,
       {{"AxisOffset", base::Variant(-50.0)},
        {"StartPtTopElev", base::Variant("3.0")},
        {"EndPtTopElev", base::Variant("3.1")},
        {"StartPtBottomElev", base::Variant("2.4")},
        {"EndPtBottomElev", base::Variant("2.5")},
        {"CalcAloneBeamFinishQty", base::Variant(0)}},
       {}},
      // Walls gain the short-arm shear wall flag, off for an older wall.
      {"Wall 9018",
       0,
       "Wall",
       Stream({BytesI32(0), BytesText("0"), BytesText("0.1"), BytesText("3"), BytesText("3.3"),
               BytesF64(60.0)}),
       [](zeb::IZEBModel& m) { TMXTShortArmShearWallUpgrader_9018::Run(m); },
       "V1562",
       7,
       {{"AxisOffset", base::Variant(60.0)},
        {"StartPtBottomElev", base::Variant("0")},
        {"EndPtBottomElev", base::Variant("0.1")},
        {"StartPtTopElev", base::Variant("3")},
        {"EndPtTopElev", base::Variant("3.3")},
        {"ShortArmShearWall", base::Variant(0)}},
       {}},
      // The flags of 1562 leave the streams of walls and beams again.
      {"Wall 9127",
       0,
       "Wall",
       Stream({BytesI32(0), BytesF64(60.0), BytesText("3"), BytesText("3.3"), BytesText("0"),
               BytesText("0.1"), BytesI32(1)}),
       [](zeb::IZEBModel& m) { TMXTNewCustomMaterialUpgrader_9127::Run(m); },
       "V1829",
       6,
       {{"AxisOffset", base::Variant(60.0)},
        {"StartPtTopElev", base::Variant("3")},
        {"EndPtBottomElev", base::Variant("0.1")}},
       {"ShortArmShearWall"}},
      // Lintels of 470: a length in its default state becomes null, the position comes from
      // the element's row, or is 0 without one.
      {"Lintel 9008",
       12,
       "Lintel",
       Stream({BytesI32(0), BytesF64(0.0), BytesF64(250.0), BytesF64(240.0), BytesF64(2.4),
               BytesF64(0.36), BytesF64(900.0), BytesF64(200.0)}),
       [](zeb::IZEBModel& m) {
         AddGeoRow(m, "Lintel", {{"Position", 2}});
         TMXTLintelStreamUpgrader_9008::Run(m);
       },
       "V699",
       9,
       {{"Len", base::Variant()},
        {"StartPtLenInWall", base::Variant(250.0)},
        {"EndPtLenInWall", base::Variant(240.0)},
        {"Perimeter", base::Variant(2.4)},
        {"Area", base::Variant(0.36)},
        {"OpeningWidth", base::Variant(900.0)},
        {"WallWidth", base::Variant(200.0)},
        {"Position", base::Variant(2)}},
       {}},
      {"Lintel 9008 without its row",
       12,
       "Lintel",
       Stream({BytesI32(0), BytesF64(1400.0), BytesF64(250.0), BytesF64(250.0), BytesF64(2.4),
               BytesF64(0.36), BytesF64(900.0), BytesF64(200.0)}),
       [](zeb::IZEBModel& m) { TMXTLintelStreamUpgrader_9008::Run(m); },
       "V699",
       9,
       {{"Len", base::Variant(1400.0)}, {"Position", base::Variant(0)}},
       {}},
      // Foot steps of 470 had one height; newer ones count their steps of 450.
      {"FootStep 9009",
       62,
       "FootStep",
       Stream({BytesI32(0), BytesText("-0.02"), BytesI32(150)}),
       [](zeb::IZEBModel& m) { TMXTFootStepStreamUpgrader_9009::Run(m); },
       "V699",
       4,
       {{"TopElev", base::Variant("-0.02")},
        {"StepCount", base::Variant(1)},
        {"StepHeight", base::Variant(450)}},
       {"Height"}},
      // Backfills keep their values in the new order; a ditch's axis offset in its default
      // state becomes null.
      {"DitchEarthBackfill 9014",
       44,
       "DitchEarthBackfill",
       Stream({BytesI32(0), BytesText("-1.8"), BytesF64(0.0), BytesF64(0.33), BytesF64(0.5),
               BytesF64(300.0), BytesF64(200.0)}),
       [](zeb::IZEBModel& m) { TMXTEarthBackfillStreamUpgrader_9014::Run(m); },
       "V699",
       7,
       {{"LeftSlopeFactor", base::Variant(0.33)},
        {"RightSlopeFactor", base::Variant(0.5)},
        {"LeftWorkingFaceWidth", base::Variant(300.0)},
        {"RightWorkingFaceWidth", base::Variant(200.0)},
        {"BottomElev", base::Variant("-1.8")},
        {"AxisOffset", base::Variant()}},
       {}},
      {"ExcavatedEarthBackfill 9014",
       43,
       "ExcavatedEarthBackfill",
       Stream({BytesI32(0), BytesText("-2.1"), BytesF64(0.25), BytesF64(400.0)}),
       [](zeb::IZEBModel& m) { TMXTEarthBackfillStreamUpgrader_9014::Run(m); },
       "V699",
       4,
       {{"WorkingFaceWidth", base::Variant(400.0)},
        {"SlopeFactor", base::Variant(0.25)},
        {"BottomElev", base::Variant("-2.1")}},
       {}},
      // Slabs of both build lines take the floor-slab flag, off.
      {"Slab 9023",
       19,
       "Slab",
       Stream({BytesI32(0), BytesText("3.0")}),
       [](zeb::IZEBModel& m) { TMXTSlabPropStreamUpgrader_9023::Run(m); },
       "VRBX",
       3,
       {{"TopElev", base::Variant("3.0")}, {"IsFloorSlab", base::Variant(0)}},
       {}},
      {"Slab 9032",
       19,
       "Slab",
       Stream({BytesI32(0), BytesText("2.9")}),
       [](zeb::IZEBModel& m) { TMXTSlabPropStreamUpgrader_9032::Run(m); },
       "VCAD",
       4,
       {{"TopElev", base::Variant("2.9")}, {"IsFloorSlab", base::Variant(0)}},
       {}},
      // Skirtings of 753: both bottoms become the new layout's default, the rest moves.
      {"Skirt 9023",
       38,
       "Skirt",
       Stream(
           {BytesI32(0), BytesText("3.0"), BytesText("3.1"), BytesText("0.2"), BytesText("0.3")}),
       [](zeb::IZEBModel& m) { TMXTFinishPropStreamUpgrader_9023::Run(m); },
       "VRBX",
       6,
       {{"AxisOffset", base::Variant()},
        {"StartPtTopElev", base::Variant("3.0")},
        {"EndPtTopElev", base::Variant("3.1")},
        {"StartPtBottomElev", base::Variant("墙底标高")},
        {"EndPtBottomElev", base::Variant("墙底标高")}},
       {}},
      // Rooms of 753: the old stream is not read; the new one holds the default bottom.
      {"Room 9023",
       32,
       "Room",
       Stream({BytesI32(0), BytesText("2.8")}),
       [](zeb::IZEBModel& m) { TMXTFinishPropStreamUpgrader_9023::Run(m); },
       "VRBX",
       3,
       {{"TopElev", base::Variant()}, {"BottomElev", base::Variant("层底标高")}},
       {}},
      // Floor areas of 799: the calculation style is reset.
      {"FloorArea 9027",
       58,
       "FloorArea",
       Stream({BytesI32(0), BytesText("0"), BytesI32(2)}),
       [](zeb::IZEBModel& m) { TMXTFloorAreaCalcPropStreamUpgrader_9027::Run(m); },
       "VRBX",
       3,
       {{"BottomElev", base::Variant("0")}, {"FloorAreaCalcStyle", base::Variant(0)}},
       {}},
      // Lintels of 938 gain their axis offset ahead of the rest.
      {"Lintel 9039",
       12,
       "Lintel",
       Stream({BytesI32(0), BytesF64(1400.0), BytesF64(250.0), BytesF64(240.0), BytesF64(2.4),
               BytesF64(0.36), BytesF64(900.0), BytesF64(200.0), BytesI32(1)}),
       [](zeb::IZEBModel& m) { TMXTLintelCenterAxisOffsetUpgrader_9039::Run(m); },
       "V1254",
       10,
       {{"AxisOffset", base::Variant()},
        {"Len", base::Variant(1400.0)},
        {"EndPtLenInWall", base::Variant(240.0)},
        {"WallWidth", base::Variant(200.0)},
        {"Position", base::Variant(1)}},
       {}},
      // Sumps before 1144: the slab of the pit is derived from the top and the depth.
      {"Sump 9063",
       56,
       "Sump",
       Stream({BytesI32(0), BytesF64(1500.0), BytesText("-0.3"), BytesI32(1)}),
       [](zeb::IZEBModel& m) { TMXTSumpPropStreamUpgrader_9063::Run(m); },
       "V1144",
       9,
       {{"Depth", base::Variant(1500.0)},
        {"TopElev", base::Variant("-0.3")},
        {"SummaryType", base::Variant(1)},
        {"SlopeInput", base::Variant(0)},
        {"Angle", base::Variant(90.0)},
        {"BottomSlabThick", base::Variant(0.0)},
        {"Outside", base::Variant(0)},
        {"SlabTopElev", base::Variant("-0.3-1.50")}},
       {}},
      // Dormers before 1230 kept the bottom (millimetres) first.
      {"Dormer 9077",
       11,
       "Dormer",
       Stream({BytesI32(0), BytesF64(900.0), BytesText("2.1")}),
       [](zeb::IZEBModel& m) { TMXTDormerBtmElevUpgrader_9077::Run(m); },
       "V1254",
       4,
       {{"TopElev", base::Variant("2.1")},
        {"BottomElev", base::Variant(900.0)},
        {"SummaryType", base::Variant()}},
       {}},
      // The layouts of 1339: lintels take their top from the position, beddings their area
      // (today's layout), flights lose their height, eaves gain an axis offset, windows are
      // held to 25 m above the floor.
      {"Lintel 9107",
       12,
       "Lintel",
       Stream({BytesI32(0), BytesF64(20.0), BytesF64(1400.0), BytesF64(250.0), BytesF64(240.0),
               BytesF64(2.4), BytesF64(0.36), BytesF64(900.0), BytesF64(200.0), BytesI32(0)}),
       [](zeb::IZEBModel& m) { TMXTLintelTopElevUpgrader_9107::Run(m); },
       "V1562",
       11,
       {{"AxisOffset", base::Variant(20.0)},
        {"Position", base::Variant(0)},
        {"TopElev", base::Variant("洞口顶标高加过梁高度")}},
       {}},
      {"Bedding 9091",
       55,
       "Bedding",
       Stream({BytesI32(0), BytesText("-1.6"), BytesF64(100.0)}),
       [](zeb::IZEBModel& m) { TMXTBeddingAreaUpgrader_9091::Run(m); },
       MXTEdoLayouts::kCurrentLayouts,
       4,
       {{"BottomElev", base::Variant("-1.6")},
        {"Width", base::Variant(100.0)},
        {"Area", base::Variant()}},
       {}},
      {"Flight 9093",
       30,
       "Flight",
       Stream({BytesI32(0), BytesF64(1650.0), BytesText("1.5")}),
       [](zeb::IZEBModel& m) { TMXTStreamUpgrader_9093::Run(m); },
       "V1360",
       2,
       {{"BottomElev", base::Variant("1.5")}},
       {"Height"}},
      {"Eave 9098",
       64,
       "Eave",
       Stream({BytesI32(0), BytesText("3.3")}),
       [](zeb::IZEBModel& m) { TMXTStreamUpgrader_9098::Run(m); },
       "V1562",
       3,
       {{"AxisOffset", base::Variant()}, {"TopElev", base::Variant("3.3")}},
       {}},
      {"Window 9113",
       5,
       "Window",
       Stream({BytesI32(0), BytesF64(25001.0), BytesText("0.9"), BytesText("2.4")}),
       [](zeb::IZEBModel& m) { TMXTUpdateWindowAboveFloorHeight_9113::Run(m); },
       "V1339",
       4,
       {{"AboveFloorHeight", base::Variant(25000.0)},
        {"BottomElev", base::Variant("0.9")},
        {"TopElev", base::Variant("2.4")}},
       {}},
  };
  for (const TStreamCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto model = BytesModel(c.TypeID, c.Code);
    auto edo = AddRow(*model->FindTable("Business", "ElementDrawObj"),
                      {{"ID", 10}, {"ElementID", 1}, {"FloorID", 1}});
    edo->SetValue("PropData", base::Variant::FromBytes(c.Old));
    c.Run(*model);
    const std::string converted = edo->GetValue("PropData").AsBytes();
    ASSERT_FALSE(converted.empty());
    EXPECT_NE(converted, c.Old) << "the converter changed nothing";
    EXPECT_EQ(static_cast<unsigned char>(converted[0]), c.NewFieldCount);
    auto record = Up::LayoutRecord(c.NewLayouts, c.Code);
    ASSERT_NE(record, nullptr);
    Up::ReadPropData(*edo, *record);
    for (const TExpected& e : c.Expected) {
      SCOPED_TRACE(e.Field);
      ASSERT_TRUE(record->HasField(e.Field));
      switch (e.Value.Type()) {
        case base::VarType::Null:
          EXPECT_TRUE(record->IsNull(e.Field));
          break;
        case base::VarType::Double:
          EXPECT_DOUBLE_EQ(record->GetAsFloat(e.Field), e.Value.AsDouble());
          break;
        case base::VarType::Int32:
          EXPECT_EQ(record->GetAsInteger(e.Field), e.Value.AsInteger());
          break;
        default:
          EXPECT_EQ(record->GetAsString(e.Field), e.Value.AsString());
      }
    }
    for (const char* field : c.Absent) EXPECT_FALSE(record->HasField(field)) << field;
  }
}

// A column cap whose top follows the slab's underside again gets its section rebuilt from
// its layers in the same step; a cap without a section (no layer sizes) gets none.
TEST_F(UpgradeStreamBytes, ColumnCapsTakeTheirNewTopAndTheirSection) {
  auto model = BytesModel(27, "ColumnCap");
  model->SetState(zeb::TZEBState::Design);
  auto geo = model->DatabaseByName("Business")->TableByName("ColumnCap_GEO")->Schema();
  Data(*geo, "SlabTopElev", kShort);
  Data(*geo, "TopElev", kShort);
  Data(*geo, "ColumnCapType", kInt);
  for (const char* field : {"SectionWidth2", "SectionHeight2", "SectionWidth3", "SectionHeight3"})
    Data(*geo, field, kInt);
  model->SetState(zeb::TZEBState::Ready);
  AddRow(*model->FindTable("Business", "Element"), {{"ID", 2},
                                                    {"ElementTypeID", 27},
                                                    {"FloorID", 1},
                                                    {"Description", "ZM2"},
                                                    {"UnitFlag", false}});
  auto caps = model->FindTable("Business", "ColumnCap_GEO");
  AddRow(*caps, {{"ElementID", 1},
                 {"SlabTopElev", "板底标高+0.1"},
                 {"ColumnCapType", 1},
                 {"SectionWidth2", 800},
                 {"SectionHeight2", 600}});
  AddRow(*caps, {{"ElementID", 2}, {"SlabTopElev", "3.0"}, {"ColumnCapType", 1}});
  TMXTStreamUpgrader_9084::Run(*model);

  EXPECT_EQ(caps->Item(0)->GetAsString("TopElev"), "顶板底标高+0.1");
  EXPECT_EQ(caps->Item(1)->GetAsString("TopElev"), "3.0");
  auto elements = model->FindTable("Business", "Element");
  EXPECT_NE(MXTElementSectionBuilder::SectionOf(*elements->ByID(1)), nullptr);
  TMXTZEBDataSource source;
  source.Model = model;
  MXTElementSectionBuilder::FreeSections(source);
}

}  // namespace
}  // namespace mxt::test
