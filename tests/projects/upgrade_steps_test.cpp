// The takeoff upgrade's element-data conversions, version steps and factual elements on small
// historic models.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/common_utils.h"
#include "model/core/takeoff_fixture.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "platform/model_stream.h"
#include "projects/edo_prop_stream_upgrader.h"
#include "projects/factual_ent_upgrader.h"
#include "projects/project_upgrader.h"
#include "projects/takeoff_project.h"

namespace mxt::test {
namespace {

using Up = TMXTEdoPropStreamUpgrader;

// One field of a test layout. An empty Default means that the field gets no default at all, which
// is different from a default such as "0".
struct TField {
  const char* Name;
  zeb::TZEBDataType Type;
  const char* Default = "";
};

// A layout database name with one table per (type code, fields), registered in the catalogue.
std::shared_ptr<zeb::IZEBModel> RegisterLayouts(
    const std::string& name,
    const std::vector<std::pair<std::string, std::vector<TField>>>& tables) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase(name);
  for (const auto& [code, fields] : tables) {
    auto schema = db->CreateTable(code)->Schema();
    Key(*schema, "ID");
    for (const auto& f : fields) {
      auto field = Data(*schema, f.Name, f.Type);
      if (*f.Default) {
        auto props = field->Props();
        props.DefaultText = f.Default;
        props.HasDefault = true;
        field->SetProps(props);
      }
    }
  }
  model->SetState(zeb::TZEBState::Ready);
  // The upgraders look a layout up by its database name, so registering makes it visible to them.
  // The model is returned as well, so that a test can write and read blobs in exactly the layout
  // the upgrader will use.
  MXTEdoLayouts::Register(db);
  return model;
}

// Makes the PropData bytes of a drawn object: a new record of the layout gets the named values,
// its fields are written to a stream, and the stream becomes a blob. Fields that are not named
// stay as NewRecord left them.
base::Variant Blob(zeb::IZEBModel& layouts, const std::string& code,
                   std::initializer_list<std::pair<const char*, base::Variant>> values) {
  auto record = layouts.Database(0)->TableByName(code)->NewRecord();
  for (const auto& [name, value] : values) record->SetValue(name, value);
  base::TMemoryStream stream;
  zeb::TZEBRecordStreamBuilder::WriteFields(stream, *record, true);
  // Writing leaves the position at the end of the stream, so it is put back to the start before
  // the blob is made.
  stream.SetPosition(0);
  return MXTCommonUtils::StreamToBlob(stream);
}

// The blob of a row read back in the layout code of layouts.
std::shared_ptr<zeb::IZEBRecord> Read(zeb::IZEBModel& layouts, const std::string& code,
                                      const zeb::IZEBRecord& row) {
  // Reading goes through the upgrader's own reader. Passing the new layout here therefore also
  // checks that the converted bytes fit that layout and not the old one.
  auto record = layouts.Database(0)->TableByName(code)->NewRecord();
  Up::ReadPropData(row, *record);
  return record;
}

// A takeoff model with the element types the steps name, a few geometry tables and a
// composite-detail table.
std::shared_ptr<zeb::IZEBModel> HistoricModel() {
  auto model = TakeoffModel();
  // The fixture's model arrives ready for use, so it goes back to the design state while tables
  // and fields are added, and to Ready again before the type rows below.
  model->SetState(zeb::TZEBState::Design);
  auto db = model->DatabaseByName("Business");
  // Adds a table whose rows belong to an element through ElementID, which is how the steps relate
  // geometry values to an element.
  auto add = [&](const char* name, std::vector<std::pair<const char*, zeb::TZEBDataType>> fields) {
    auto schema = db->CreateTable(name)->Schema();
    Key(*schema, "ID");
    Ref(*schema, "ElementID", "Element");
    for (auto [f, t] : fields) Data(*schema, f, t);
  };
  add("FDBeam_GEO", {{"SectionHeight", kFloat},
                     {"SectionTypeID", kInt},
                     {"EndPtGradChangeHeight", kFloat},
                     {"StartPtBottomElev", kShort},
                     {"EndPtBottomElev", kShort},
                     {"StartPtTopElev", kShort},
                     {"EndPtTopElev", kShort}});
  add("Beam_GEO",
      {{"SectionHeight", kFloat}, {"SectionTypeID", kInt}, {"EndPtGradChangeHeight", kFloat}});
  add("Lintel_GEO", {{"Position", kInt}});
  add("SwingWin_GEO", {{"SectionInfo", kBlob}, {"AboveFloorHeight", kFloat}});
  auto detail = db->CreateTable("CompositeElementDetail")->Schema();
  Key(*detail, "ID");
  Ref(*detail, "CompositeElementID", "Element");
  Ref(*detail, "ElementID", "Element");
  Data(*detail, "PID", kInt);
  Data(*detail, "PropData", kBlob);
  auto element = db->TableByName("Element")->Schema();
  Data(*element, "StartElev", kFloat);
  Data(*element, "EndElev", kFloat);
  Data(*element, "ElevValid", kBool);
  Data(*element, "ConsiderFloorID", kBool);
  auto info = db->TableByName("ProjInfo")->Schema();
  Data(*info, "LastWriteBuildVersion", kShort);
  model->SetState(zeb::TZEBState::Ready);
  auto types = model->FindTable("Business", "ElementTypeDict");
  for (auto [id, code] : {std::pair{47, "FDBeam"}, std::pair{5, "Window"},
                          std::pair{36, "WallFaceFinish"}, std::pair{32, "Room"}})
    AddRow(*types, {{"ID", id}, {"Code", code}});
  return model;
}

std::shared_ptr<zeb::IZEBRecord> AddEDO(zeb::IZEBModel& model, int id, int element, int floor,
                                        const base::Variant& prop = {}) {
  auto row = AddRow(*model.FindTable("Business", "ElementDrawObj"),
                    {{"ID", id}, {"ElementID", element}, {"FloorID", floor}});
  // Without a prop argument PropData is not touched, which suits tests that fill it later or only
  // care about element and floor.
  if (!prop.IsNull()) row->SetValue("PropData", prop);
  return row;
}

std::shared_ptr<zeb::IZEBRecord> AddElementRow(zeb::IZEBModel& model, int id, int type,
                                               const base::Variant& floor, const char* name) {
  auto row =
      AddRow(*model.FindTable("Business", "Element"),
             {{"ID", id}, {"ElementTypeID", type}, {"Description", name}, {"UnitFlag", false}});
  // A null floor stands for an element that is not tied to one floor. It is set explicitly,
  // because the factual element tests depend on the difference between null and a floor number.
  if (floor.IsNull()) {
    row->SetNull("FloorID");
  } else {
    row->SetValue("FloorID", floor);
  }
  return row;
}

// Gives each test an empty layout catalogue. The catalogue is shared by the whole process, so it
// is reset before and after; a layout left over from another test could otherwise let a conversion
// run that should find nothing.
class UpgradeStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    MXTEdoLayouts::Reset();
    // No catalogue files: only the layouts a test registers exist.
    MXTEdoLayouts::SetFolder(::testing::TempDir() + "no-layouts/");
  }
  void TearDown() override { MXTEdoLayouts::Reset(); }
};

// Texts hold metres and the delta millimetres: "0.3" raised by 500 gives 0.3 + 0.5 = "0.8". A
// bottom elevation given by name gets 加梁高 directly after the name and before any offset, while a
// name that already carries 减梁高 just loses it. The wall top 墙顶标高 is left alone.
TEST(AdjustElevText, RaisesNumbersAndNamesTheBeamHeightOnce) {
  struct TCase {
    const char* Text;
    double Delta;
    const char* Expected;
  } cases[] = {
      {"0.3", 500, "0.8"},
      {"-1.2", 300, "-0.9"},
      {"层底标高", 500, "层底标高加梁高"},
      {"层顶标高减梁高", 500, "层顶标高"},
      {"基础底标高+0.1", 400, "基础底标高加梁高+0.1"},
      {"板顶标高减梁高", 400, "板顶标高"},
      // Already adjusted: the delta is added instead of naming the beam height twice.
      {"层底标高加梁高", 500, "层底标高加梁高+0.5"},
      {"墙顶标高", 500, "墙顶标高"},
  };
  for (const auto& c : cases) EXPECT_EQ(Up::AdjustElevText(c.Text, c.Delta), c.Expected) << c.Text;
}

TEST_F(UpgradeStreams, FoundationBeamsTakeTopElevationsFromBottomOnesAndBeamHeight) {
  auto oldLayouts = RegisterLayouts("VBefore1187", {{"FDBeam",
                                                     {{"StartPtBottomElev", kShort},
                                                      {"EndPtBottomElev", kShort},
                                                      {"AxisOffset", kFloat},
                                                      {"SummaryType", kInt},
                                                      {"Material", kShort}}}});
  // The new layout has no bottom elevations and gains two top ones, so these values must be
  // derived. Material exists in both layouts but has its own default here, which shows whether a
  // field was carried over by accident.
  auto newLayouts = RegisterLayouts("V1144", {{"FDBeam",
                                               {{"StartPtTopElev", kShort},
                                                {"EndPtTopElev", kShort},
                                                {"AxisOffset", kFloat},
                                                {"SummaryType", kInt},
                                                {"Material", kShort, "'C30'"}}}});
  auto model = HistoricModel();
  AddElementRow(*model, 1, 47, 1, "JL1");
  // The section height of 500 is the amount added to both ends: "0.3" becomes "0.8", and the named
  // elevation gains the beam height in words.
  AddRow(*model->FindTable("Business", "FDBeam_GEO"), {{"ElementID", 1},
                                                       {"SectionHeight", 500.0},
                                                       {"StartPtBottomElev", "0.3"},
                                                       {"EndPtBottomElev", "层底标高"}});
  auto edo = AddEDO(*model, 10, 1, 1,
                    Blob(*oldLayouts, "FDBeam",
                         {{"StartPtBottomElev", "0.3"},
                          {"EndPtBottomElev", "层底标高"},
                          {"AxisOffset", 120.0},
                          {"SummaryType", 2},
                          {"Material", "C20"}}));
  // The snapshot is taken before the run and handed in, so the step works with the geometry values
  // as they were at that moment.
  const auto snapshot = SnapshotTable(*model, "FDBeam_GEO");
  TMXTFDBeamPropStreamUpgrader_9069::Run(*model, snapshot);

  auto converted = Read(*newLayouts, "FDBeam", *edo);
  EXPECT_EQ(converted->GetAsString("StartPtTopElev"), "0.8");
  EXPECT_EQ(converted->GetAsString("EndPtTopElev"), "层底标高加梁高");
  EXPECT_DOUBLE_EQ(converted->GetAsFloat("AxisOffset"), 120.0);
  EXPECT_EQ(converted->GetAsInteger("SummaryType"), 2);
  // Only the named fields travel: the material stays the new layout's own.
  EXPECT_NE(converted->GetAsString("Material"), "C20");
  // The step fills the top elevations in the geometry row as well as in the drawn object's blob,
  // and both must agree.
  auto geo = model->FindTable("Business", "FDBeam_GEO")->Item(0);
  EXPECT_EQ(geo->GetAsString("StartPtTopElev"), "0.8");
  EXPECT_EQ(geo->GetAsString("EndPtTopElev"), "层底标高加梁高");
}

// The layouts the program ships: a foundation beam of an older build gains its top elevations.
TEST_F(UpgradeStreams, ShippedCatalogueGivesFoundationBeamsTopElevations) {
  // Replaces the empty folder set by the fixture with the data folder beside the test program, so
  // this test needs the layout files to be there.
  MXTEdoLayouts::SetFolder(MXTCommonUtils::GetExePath() + "data/");
  // LayoutRecord gives null for a layout it cannot find. Both versions are therefore checked
  // first, so that missing files show up here and not as a crash further down.
  auto old = Up::LayoutRecord("VBefore1187", "FDBeam");
  ASSERT_NE(old, nullptr);
  ASSERT_NE(Up::LayoutRecord("V1144", "FDBeam"), nullptr);
  auto model = HistoricModel();
  AddElementRow(*model, 1, 47, 1, "JL1");
  AddRow(*model->FindTable("Business", "FDBeam_GEO"),
         {{"ElementID", 1}, {"SectionHeight", 500.0}, {"StartPtBottomElev", "-1.2"}});
  old->SetValue("AxisOffset", 250.0);
  old->SetValue("StartPtBottomElev", "-1.2");
  old->SetValue("EndPtBottomElev", "基础底标高");
  old->SetValue("SummaryType", 1);
  auto edo = AddEDO(*model, 10, 1, 1);
  // The old values are stored with the upgrader's own writer, in the shipped layout. With a
  // section height of 500 the start elevation must go from -1.2 to -0.7.
  Up::WritePropData(*edo, *old);
  TMXTFDBeamPropStreamUpgrader_9069::Run(*model, SnapshotTable(*model, "FDBeam_GEO"));

  auto converted = Up::LayoutRecord("V1144", "FDBeam");
  Up::ReadPropData(*edo, *converted);
  EXPECT_EQ(converted->GetAsString("StartPtTopElev"), "-0.7");
  EXPECT_EQ(converted->GetAsString("EndPtTopElev"), "基础底标高加梁高");
  EXPECT_DOUBLE_EQ(converted->GetAsFloat("AxisOffset"), 250.0);
  EXPECT_EQ(converted->GetAsInteger("SummaryType"), 1);
  EXPECT_EQ(model->FindTable("Business", "FDBeam_GEO")->Item(0)->GetAsString("StartPtTopElev"),
            "-0.7");
}

TEST_F(UpgradeStreams, BlobsThatDoNotFitTheirLayoutAreRefused) {
  auto oldLayouts = RegisterLayouts("VBefore1187", {{"FDBeam", {{"StartPtBottomElev", kShort}}}});
  RegisterLayouts("V1144", {{"FDBeam", {{"StartPtTopElev", kShort}}}});
  auto model = HistoricModel();
  AddElementRow(*model, 1, 47, 1, "JL1");
  auto good = Blob(*oldLayouts, "FDBeam", {{"StartPtBottomElev", "0.3"}});
  const std::string bytes = good.AsBytes();
  // A field count the layout does not have, and a text that runs past the blob's end.
  std::string wrongCount = bytes;
  // The blob starts with its field count. The layout has one field, so a count of 7 cannot belong
  // to it.
  wrongCount[0] = 7;
  for (const std::string& bad : {wrongCount, bytes.substr(0, bytes.size() - 2)}) {
    // Both rounds use ID 10, so the row of the previous round has to go first.
    model->FindTable("Business", "ElementDrawObj")->DeleteAll();
    auto edo = AddEDO(*model, 10, 1, 1, base::Variant::FromBytes(bad));
    EXPECT_ANY_THROW(TMXTFDBeamPropStreamUpgrader_9069::Run(*model, {}));
    // The blob must keep its old bytes after the exception, so a conversion may store its result
    // only once the whole old blob has been read.
    EXPECT_EQ(edo->GetValue("PropData").AsBytes(), bad) << "a refused blob stays as it was";
  }
}

TEST_F(UpgradeStreams, LintelWithoutGeometryRowGetsPositionZero) {
  auto oldLayouts =
      RegisterLayouts("V470", {{"Lintel", {{"Len", kFloat, "0"}, {"WallWidth", kFloat}}}});
  auto newLayouts = RegisterLayouts(
      "V699", {{"Lintel", {{"Len", kFloat}, {"WallWidth", kFloat}, {"Position", kInt}}}});
  auto model = HistoricModel();
  AddElementRow(*model, 1, 12, 1, "GL1");
  AddElementRow(*model, 2, 12, 1, "GL2");
  // Only element 2 has a geometry row, with position 1. Element 1 has none, so its drawn object
  // tests the fallback to 0.
  AddRow(*model->FindTable("Business", "Lintel_GEO"), {{"ElementID", 2}, {"Position", 1}});
  auto first =
      AddEDO(*model, 10, 1, 1, Blob(*oldLayouts, "Lintel", {{"Len", 0.0}, {"WallWidth", 240.0}}));
  auto second = AddEDO(*model, 11, 2, 1,
                       Blob(*oldLayouts, "Lintel", {{"Len", 1500.0}, {"WallWidth", 200.0}}));
  // Position is new in the target layout and comes from the geometry row of the drawn object's
  // element. Len changes only where it equals the old default: 0 becomes null, while 1500 is
  // carried over.
  TMXTLintelStreamUpgrader_9008::Run(*model);
  auto a = Read(*newLayouts, "Lintel", *first);
  auto b = Read(*newLayouts, "Lintel", *second);
  EXPECT_EQ(a->GetAsInteger("Position"), 0);
  EXPECT_TRUE(a->IsNull("Len")) << "a length in its default state becomes null";
  EXPECT_DOUBLE_EQ(a->GetAsFloat("WallWidth"), 240.0);
  EXPECT_EQ(b->GetAsInteger("Position"), 1);
  EXPECT_DOUBLE_EQ(b->GetAsFloat("Len"), 1500.0);
}

// The limit itself is allowed: 25000 stays, and 25001 is brought down to 25000. The blobs are read
// back in the layout they were written in, since this step changes a value and not the layout.
TEST_F(UpgradeStreams, WindowHeightsAboveTheLimitAreCapped) {
  auto layouts = RegisterLayouts("V1339", {{"Window", {{"AboveFloorHeight", kFloat}}}});
  auto model = HistoricModel();
  AddElementRow(*model, 1, 5, 1, "C1");
  auto at = AddEDO(*model, 10, 1, 1, Blob(*layouts, "Window", {{"AboveFloorHeight", 25000.0}}));
  auto above = AddEDO(*model, 11, 1, 1, Blob(*layouts, "Window", {{"AboveFloorHeight", 25001.0}}));
  TMXTUpdateWindowAboveFloorHeight_9113::Run(*model);
  EXPECT_DOUBLE_EQ(Read(*layouts, "Window", *at)->GetAsFloat("AboveFloorHeight"), 25000.0);
  EXPECT_DOUBLE_EQ(Read(*layouts, "Window", *above)->GetAsFloat("AboveFloorHeight"), 25000.0);
}

TEST_F(UpgradeStreams, MissingLayoutLeavesStreamsAlone) {
  auto older = RegisterLayouts("V1562", {{"Wall", {{"Note", kShort}}}});
  auto model = HistoricModel();
  AddElementRow(*model, 1, 0, 1, "Q1");
  auto edo = AddEDO(*model, 10, 1, 1, Blob(*older, "Wall", {{"Note", "x"}}));
  // The comparison is made on raw bytes, so even rewriting the blob with equal field values in
  // another form would count as a change.
  const std::string before = edo->GetValue("PropData").AsBytes();
  TMXTNewCustomMaterialUpgrader_9127::Run(*model);  // "V1829" is in no catalogue file
  EXPECT_EQ(edo->GetValue("PropData").AsBytes(), before);
}

// The number at the start selects the parameters: 187 needs CBH, 188 needs YCBH and ZCBH, and 190
// needs nothing. A missing one is added with value 0 after the existing parameters and before the
// next "+", and one already present keeps its value, as CBH=5 shows.
TEST(SwingWindowSection, GainsTheMissingParametersOnly) {
  EXPECT_EQ(TMXTStreamUpgrader_9101::ConvertSection("+187+A=1;+R"), "+187+A=1;CBH=0;+R");
  EXPECT_EQ(TMXTStreamUpgrader_9101::ConvertSection("+187+A=1;CBH=5;+R"), "+187+A=1;CBH=5;+R");
  EXPECT_EQ(TMXTStreamUpgrader_9101::ConvertSection("+188+A=1;+R"), "+188+A=1;YCBH=0;ZCBH=0;+R");
  EXPECT_EQ(TMXTStreamUpgrader_9101::ConvertSection("+190+A=1;+R"), "+190+A=1;+R");
}

// Saves a triangular outline without any elevation entries. The stream therefore ends with an
// entry count of 0 in four bytes, which the test below cuts off and replaces with its own data.
std::string RoomShapeBytes() {
  auto polygon = std::make_unique<geom::THVNPolygon2d>();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {3000.0, 0.0}, {3000.0, 3000.0}})
    polygon->AddLinePoint({x, y});
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(std::move(polygon));
  TMXTFaceShape shape;
  shape.SetOutline(std::move(outline));
  base::TMemoryStream stream;
  shape.SaveToStream(stream);
  return stream.ToString();
}

TEST(RoomShapeStream, EntriesGainTheirMiddleNumber) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  const std::string empty = RoomShapeBytes();
  EXPECT_EQ(TMXTRoomShapeStreamUpgrader_9012::Convert(empty), empty);
  // The same shape with two historic entries (int32, int32) in place of the count 0.
  base::TMemoryStream with;
  with.WriteBuffer(empty.data(), empty.size() - 4);
  base::TBinaryWriter writer(with);
  // The count 2 is followed by the pairs (0, 7) and (1, 9). Conversion puts a 1 between the two
  // numbers of each pair, giving (0, 1, 7) and (1, 1, 9), and leaves the count and the outline
  // before it unchanged.
  for (std::int32_t v : {2, 0, 7, 1, 9}) writer.WriteInt32(v);
  const std::string converted = TMXTRoomShapeStreamUpgrader_9012::Convert(with.ToString());
  base::TMemoryStream expected;
  expected.WriteBuffer(empty.data(), empty.size() - 4);
  base::TBinaryWriter out(expected);
  for (std::int32_t v : {2, 0, 1, 7, 1, 1, 9}) out.WriteInt32(v);
  EXPECT_EQ(converted, expected.ToString());
  // A count past the stream's end is refused.
  std::string bad = empty.substr(0, empty.size() - 4);
  // The four bytes are the little-endian count 64, with no entries after them. The length is
  // passed explicitly because the string contains zero bytes and would otherwise end after the
  // first character.
  bad += std::string("\x40\x00\x00\x00", 4);
  EXPECT_ANY_THROW(TMXTRoomShapeStreamUpgrader_9012::Convert(bad));
}

// ---- Version steps ----

struct TStepRun {
  // Project and template are two separate models of the same shape, so a step that takes something
  // from the template cannot find it in the project by accident.
  std::shared_ptr<zeb::IZEBModel> Project = HistoricModel();
  std::shared_ptr<zeb::IZEBModel> Template = HistoricModel();
  void Run(int from) {
    // The flag belongs to the whole process and a step may set it, so it is cleared before each
    // run; otherwise the result of an earlier run could be read as the result of this one.
    TMXTUpgradeProjectResultInfo::Instance().LintelFlag = false;
    TMXTProjectUpgrader upgrader(Project, Template, from);
    upgrader.RunVersionSteps();
  }
};

// The answer does not follow from a single threshold: 753, 772 and 829 belong to the second line,
// while 758, 771 and 773 in between do not. A last part that is not a number, or an empty text,
// gives false.
TEST(UpgradeSteps, BuildLines) {
  const std::pair<const char*, bool> cases[] = {
      {"9.1.0.752", false}, {"9.1.0.753", true}, {"9.1.0.758", false},
      {"9.1.0.771", false}, {"9.1.0.772", true}, {"9.1.0.773", false},
      {"9.1.0.829", true},  {"9.1.0.x", false},  {"", false}};
  for (auto [text, second] : cases)
    EXPECT_EQ(TMXTProjectUpgrader::IsSecondBuildLine(text), second) << text;
}

TEST_F(UpgradeStreams, GuardsFollowTheDataVersion) {
  // Runs the steps from one data version on a beam whose end height is 0. If the step ran, the
  // height becomes the section height of 600, so the returned number tells whether its guard let
  // it through.
  auto beamHeight = [](int from) {
    TStepRun run;
    AddElementRow(*run.Project, 1, 15, 1, "L1");
    auto beam =
        AddRow(*run.Project->FindTable("Business", "Beam_GEO"), {{"ElementID", 1},
                                                                 {"SectionHeight", 600.0},
                                                                 {"SectionTypeID", 0},
                                                                 {"EndPtGradChangeHeight", 0.0}});
    run.Run(from);
    return beam->GetAsFloat("EndPtGradChangeHeight");
  };
  EXPECT_DOUBLE_EQ(beamHeight(9095), 600.0);
  EXPECT_DOUBLE_EQ(beamHeight(9099), 600.0) << "9099 runs the step of 9096";
  // The guard is not a plain "older than" test: 9098 skips the step although the later 9099 runs
  // it. Turning it into one comparison would break one of these cases.
  EXPECT_DOUBLE_EQ(beamHeight(9098), 0.0);
  EXPECT_DOUBLE_EQ(beamHeight(9100), 0.0);

  // Neighbouring versions mark the exact border: a project at 9040 still raises the flag, one at
  // 9041 does not.
  for (auto [from, flag] : {std::pair{9040, true}, std::pair{9041, false}}) {
    TStepRun run;
    run.Run(from);
    EXPECT_EQ(TMXTUpgradeProjectResultInfo::Instance().LintelFlag, flag) << from;
  }
  TMXTUpgradeProjectResultInfo::Instance().LintelFlag = false;

  // An element drawn on two floors gets its own copy only from projects before 9049.
  for (auto [from, copies] : {std::pair{9048, 2}, std::pair{9049, 1}}) {
    TStepRun run;
    // The element has no floor of its own and is drawn on floors 1 and 2. Splitting it leaves two
    // rows, one for each floor; without the step the single row stays.
    AddElementRow(*run.Project, 1, 0, base::Variant(), "Q1");
    AddEDO(*run.Project, 10, 1, 1);
    AddEDO(*run.Project, 11, 1, 2);
    run.Run(from);
    EXPECT_EQ(run.Project->FindTable("Business", "Element")->Count(), copies) << from;
  }
}

TEST(UpgradeSteps, IncludedAnglesAndGradeRanges) {
  auto project = HistoricModel();
  auto templ = HistoricModel();
  project->SetState(zeb::TZEBState::Design);
  auto db = project->DatabaseByName("Business");
  auto axis = db->CreateTable("AxisGrid_GEO")->Schema();
  Key(*axis, "ID");
  Data(*axis, "IncludedAngle", kShort);
  auto grade = db->CreateTable("GradeSetting")->Schema();
  Key(*grade, "ID");
  for (const char* f :
       {"FloorID", "TypeID", "MortarTypeID", "MortarGradeID", "ConcGradeID", "ConcTypeID"})
    Data(*grade, f, kInt);
  // The project's dictionaries stay empty. The grade types 3 and 5 exist only in the template, so
  // settings for them can appear only if the steps take the types from there.
  for (const char* name : {"GradeTypeDict", "ConcGradeDict", "ConcTypeDict"})
    Key(*db->CreateTable(name)->Schema(), "ID");
  auto mortar = db->CreateTable("MortarGradeSetting")->Schema();
  Key(*mortar, "ID");
  for (const char* f : {"StartElev", "EndElev"}) Data(*mortar, f, kFloat);
  for (const char* f : {"MortarTypeID", "MortarGradeID"}) Data(*mortar, f, kInt);
  auto conc = db->CreateTable("ConcGradeSetting")->Schema();
  Key(*conc, "ID");
  for (const char* f : {"StartElev", "EndElev"}) Data(*conc, f, kFloat);
  for (const char* f : {"ConcGradeSettingPID", "ConcGradeID", "ConcTypeID"}) Data(*conc, f, kInt);
  project->SetState(zeb::TZEBState::Ready);
  templ->SetState(zeb::TZEBState::Design);
  Key(*templ->DatabaseByName("Business")->CreateTable("GradeTypeDict")->Schema(), "ID");
  templ->SetState(zeb::TZEBState::Ready);
  for (int id : {3, 5}) AddRow(*templ->FindTable("Business", "GradeTypeDict"), {{"ID", id}});

  auto angles = project->FindTable("Business", "AxisGrid_GEO");
  // The texts are compared as they are written, not as numbers: the empty text and "0" become
  // "60", but "0.0" stays.
  for (const char* text : {"0.0", "", "0", "45"}) AddRow(*angles, {{"IncludedAngle", text}});
  auto mortars = project->FindTable("Business", "MortarGradeSetting");
  AddRow(*mortars,
         {{"StartElev", -10.0}, {"EndElev", 3.6}, {"MortarTypeID", 1}, {"MortarGradeID", 11}});
  AddRow(*mortars,
         {{"StartElev", 3.6}, {"EndElev", 99.0}, {"MortarTypeID", 2}, {"MortarGradeID", 22}});
  // One concrete range covers every floor, in contrast to the two mortar ranges that meet at 3.6.
  AddRow(*project->FindTable("Business", "ConcGradeSetting"), {{"ID", 2},
                                                               {"StartElev", -10.0},
                                                               {"EndElev", 99.0},
                                                               {"ConcGradeSettingPID", 2},
                                                               {"ConcGradeID", 30},
                                                               {"ConcTypeID", 40}});

  TMXTProjectUpgrader upgrader(project, templ, 9014);
  // Preparation comes before the version steps on the same upgrader. The angles are read in
  // between, so the result belongs to preparation alone.
  upgrader.RunPreparationSteps();
  std::vector<std::string> texts;
  for (int i = 0; i < angles->Count(); ++i)
    texts.push_back(angles->Item(i)->GetAsString("IncludedAngle"));
  EXPECT_EQ(texts, (std::vector<std::string>{"0.0", "60", "60", "45"}));

  upgrader.RunVersionSteps();
  auto settings = project->FindTable("Business", "GradeSetting");
  auto find = [&](int floor, int type) -> std::shared_ptr<zeb::IZEBRecord> {
    for (int i = 0; i < settings->Count(); ++i) {
      auto r = settings->Item(i);
      if (r->GetAsInteger("FloorID") == floor && r->GetAsInteger("TypeID") == type) return r;
    }
    return nullptr;
  };
  // The count is asserted before any lookup, because find returns null when a pair of floor and
  // type is missing and the lines below use its result directly.
  ASSERT_EQ(settings->Count(), 6);  // three floors, two grade types
  // Floor 2 stands at 3.6, the end of the first mortar range and the start of the second.
  EXPECT_EQ(find(2, 5)->GetAsInteger("MortarGradeID"), 22);
  // Ranges include their start and exclude their end. Floor 1 lies below 3.6 and so takes grade 11
  // from the first range, while floor 2 at exactly 3.6 falls into the second.
  EXPECT_EQ(find(1, 5)->GetAsInteger("MortarGradeID"), 11);
  EXPECT_TRUE(find(1, 5)->IsNull("ConcGradeID")) << "grade type 5 has no concrete";
  EXPECT_TRUE(find(1, 3)->IsNull("MortarGradeID")) << "grade type 3 has no mortar";
  EXPECT_EQ(find(1, 3)->GetAsInteger("ConcGradeID"), 30);
}

// ---- Factual elements ----

TEST(FactualElements, ElementOnThreeFloorsGetsTwoCopiesThatTakeItsDrawnObjects) {
  auto model = HistoricModel();
  auto floors = model->FindTable("Business", "Floor");
  AddRow(*floors, {{"ID", 4}, {"RegionID", 1}, {"StructuralElevation", 6.6}});
  AddElementRow(*model, 1, 0, base::Variant(), "Q1");
  // Neither this wall nor the axis grid below is drawn anywhere. They differ in type, and type 74
  // is kept without drawn objects while an ordinary element is removed.
  AddElementRow(*model, 2, 0, 1, "unused");
  AddElementRow(*model, 3, 74, 1, "axes");
  AddEDO(*model, 10, 1, 1);
  AddEDO(*model, 11, 1, 2);
  AddEDO(*model, 12, 1, 4);
  AddEDO(*model, 13, 1, 2);
  TMXTFactualEntUpgrader::Run(*model, nullptr);

  auto elements = model->FindTable("Business", "Element");
  auto draws = model->FindTable("Business", "ElementDrawObj");
  // Element 1 is drawn on three floors, so it stays for floor 1 and two copies are made for floors
  // 2 and 4. With the axis grid that makes four rows.
  ASSERT_EQ(elements->Count(), 4) << "the unused wall goes, the axis grid stays";
  EXPECT_FALSE(elements->ByID(2));
  ASSERT_TRUE(elements->ByID(1));
  EXPECT_EQ(elements->ByID(1)->GetAsInteger("FloorID"), 1);
  for (int i = 0; i < draws->Count(); ++i) {
    auto edo = draws->Item(i);
    auto element = elements->ByID(edo->GetAsInteger("ElementID"));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->GetAsInteger("FloorID"), edo->GetAsInteger("FloorID"));
  }
  // A copy is made for a floor and not for a drawn object: 11 and 13 both lie on floor 2 and must
  // share one element.
  EXPECT_EQ(draws->ByID(11)->GetAsInteger("ElementID"), draws->ByID(13)->GetAsInteger("ElementID"));
  EXPECT_FALSE(elements->ByID(3)->GetAsBoolean("ConsiderFloorID"));
  EXPECT_TRUE(elements->ByID(1)->GetAsBoolean("ConsiderFloorID"));
}

TEST(FactualElements, CopyNamedLikeAnOlderElementTakesTheNextSuffix) {
  auto model = HistoricModel();
  AddElementRow(*model, 1, 0, 1, "A");
  AddElementRow(*model, 2, 0, 1, "A-1");
  AddElementRow(*model, 3, 0, 2, "A");  // drawn on floor 1 only: its copy lands beside the first A
  AddEDO(*model, 10, 1, 1);
  AddEDO(*model, 11, 2, 1);
  AddEDO(*model, 12, 3, 1);
  TMXTFactualEntUpgrader::Run(*model, nullptr);
  std::vector<std::string> names;
  auto elements = model->FindTable("Business", "Element");
  for (int i = 0; i < elements->Count(); ++i)
    names.push_back(elements->Item(i)->GetAsString("Description"));
  // On floor 1 the name "A" is taken and so is "A-1", so the copy becomes "A-2". Three rows
  // remain: the element of floor 2 that was copied has no drawn objects left and is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A-1", "A-2"}));
}

TEST(FactualElements, FloorAtAChildsEndElevationGoesToTheNextChild) {
  auto model = HistoricModel();
  AddElementRow(*model, 1, 0, base::Variant(), "Q");
  auto low = AddElementRow(*model, 2, 0, base::Variant(), "Q-low");
  auto high = AddElementRow(*model, 3, 0, base::Variant(), "Q-high");
  for (auto& [child, start, end] : {std::tuple{low, -1.0, 3.6}, std::tuple{high, 3.6, 99.0}}) {
    // The children hang under element 1, and their ranges -1.0 to 3.6 and 3.6 to 99.0 share a
    // border without a gap. ElevValid is set along with them, since both elevations are given.
    child->SetAsInteger("ElementPID", 1);
    child->SetAsFloat("StartElev", start);
    child->SetAsFloat("EndElev", end);
    child->SetAsBoolean("ElevValid", true);
  }
  auto onSecond = AddEDO(*model, 10, 1, 2);  // floor 2 stands at 3.6
  auto onFirst = AddEDO(*model, 11, 1, 1);
  // Both objects start on the parent and are handed to the child whose range holds their floor's
  // elevation. As 3.6 counts as the start of the upper range and not the end of the lower one,
  // floor 2 goes to child 3 and floor 1 to child 2.
  TMXTNotCorrectFactualEntUpgrader::Run(*model, nullptr);
  EXPECT_EQ(onSecond->GetAsInteger("ElementID"), 3);
  EXPECT_EQ(onFirst->GetAsInteger("ElementID"), 2);
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

// Adds an integer field whose value is the position of an item in a list separated by line breaks,
// so in "A\nB\nC" the value 2 means C. An empty default text leaves the field without a default.
std::shared_ptr<zeb::IZEBFieldSchema> EnumField(zeb::IZEBTableSchema& schema, const char* name,
                                                const char* items, const char* defaultText = "",
                                                bool required = false) {
  auto field = schema.Fields().Add(zeb::TZEBFieldKind::fkEnum, name, kInt);
  auto props = field->Props();
  props.EnumText = items;
  props.DefaultText = defaultText;
  props.HasDefault = *defaultText != 0;
  props.Required = required;
  field->SetProps(props);
  return field;
}

TEST(UpgradeSteps, EnumerationValuesFollowTheTemplatesItemTexts) {
  auto project = HistoricModel();
  auto templ = HistoricModel();
  for (auto [model, items, required] :
       {std::tuple{project.get(), "A\nB\nC", false}, std::tuple{templ.get(), "C\nA", true}}) {
    model->SetState(zeb::TZEBState::Design);
    auto schema = model->DatabaseByName("Business")->CreateTable("Mark_GEO")->Schema();
    Key(*schema, "ID");
    // Kind is required only in the template, with default 1, while Shape has the same lists but no
    // default. This separates the filling of nulls from the translation of values.
    EnumField(*schema, "Kind", items, "1", required);
    EnumField(*schema, "Shape", items);
    model->SetState(zeb::TZEBState::Ready);
  }
  auto marks = project->FindTable("Business", "Mark_GEO");
  for (int kind : {0, 1, 2, -1}) {
    // The project's list has items 0 to 2, so 3 names no item and there is no text to look for in
    // the template.
    auto row = AddRow(*marks, {{"Shape", 3}});
    if (kind < 0) {
      row->SetNull("Kind");
    } else {
      row->SetAsInteger("Kind", kind);
    }
  }
  TMXTProjectUpgrader upgrader(project, templ, 9144);
  upgrader.RunPreparationSteps();
  std::vector<int> kinds;
  for (int i = 0; i < marks->Count(); ++i) kinds.push_back(marks->Item(i)->GetAsInteger("Kind"));
  // A is now item 1, C item 0, B is gone (the first item), a null takes the required default.
  EXPECT_EQ(kinds, (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(marks->Item(0)->GetAsInteger("Shape"), 3) << "a Shape of 3 keeps its value";
}

TEST(UpgradeSteps, SevenImportTypesTakeTheirPlaces) {
  auto project = HistoricModel();
  project->SetState(zeb::TZEBState::Design);
  auto schema = project->DatabaseByName("Business")->CreateTable("RBXImportTypes2009")->Schema();
  Key(*schema, "ID");
  for (const char* f : {"RBXMainEntType", "ElementTypeID"}) Data(*schema, f, kInt);
  for (const char* f : {"RBXMainEntTypeName", "RBXSubEntType"}) Data(*schema, f, kShort);
  Data(*schema, "IsMainType", kBool);
  project->SetState(zeb::TZEBState::Ready);
  auto types = project->FindTable("Business", "RBXImportTypes2009");
  // Types from 1000 up mark the original rows, so the small numbers checked below can come only
  // from inserted rows.
  for (int i = 0; i < 40; ++i) AddRow(*types, {{"ElementTypeID", 1000 + i}});
  TStepRun run;
  // The project is exchanged before Run, because Run builds the upgrader from the members as they
  // are at that moment.
  run.Project = project;
  run.Run(9089);
  auto typeAt = [&](int i) { return types->Item(i)->GetAsInteger("ElementTypeID"); };
  ASSERT_EQ(types->Count(), 47);
  EXPECT_EQ(typeAt(31), 21);
  EXPECT_EQ(typeAt(32), 27);
  EXPECT_EQ(typeAt(36), 28);
  EXPECT_EQ(types->Item(36)->GetAsString("RBXMainEntTypeName"), "柱墩");
  // Seven rows join the 40. Those placed at 31, 32 and 36 push later rows down and make 43 rows,
  // numbers 0 to 42, so the other four follow at the end as 43 to 46.
  EXPECT_EQ((std::vector<int>{typeAt(43), typeAt(44), typeAt(45), typeAt(46)}),
            (std::vector<int>{63, 64, 69, 70}));
}

}  // namespace
}  // namespace mxt::test
