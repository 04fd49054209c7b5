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

class UpgradeStreamBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    MXTEdoLayouts::Reset();
    MXTEdoLayouts::SetFolder(MXTCommonUtils::GetExePath() + "data/");
  }
  void TearDown() override { MXTEdoLayouts::Reset(); }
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
