// Reassigning drawn elements to another element on small hand-drawn models written like the
// samples: the new element keeps the drawing, the sub-elements and the room edges; an element
// given its own element and a refused one stay as they are, the refusal shown once.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/edo_operator.h"
#include "edit/multi_line_msg.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/beam_elements.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/room_element.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TPoint;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

// The data files are looked up beside the test program, so the tests do not depend on the working
// directory. The link is resolved once, on the first call.
const fs::path& ReassignBinDir() {
  static const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  return dir;
}

// The name belongs to the element record, not to the drawn object, so drawn objects of the same
// element share it.
std::string ReassignNameOf(const TMXTElementDrawObj& edo) {
  return edo.GetElementRecord()->GetAsString("Description");
}

// One floor 0..3 m.
struct TReassignPlan {
  samplegen::TSamplePlan Plan;
  TReassignPlan() {
    Plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}};
    Plan.Extent = {40000, 40000};
  }
  // Returns the plan's key, which later parts use as their ParentKey. The ids that Reassign takes
  // are read from the opened model instead.
  int Add(TSampleElement e) { return Plan.Add(std::move(e)).Key; }
  // The axis offset of 120 is half the thickness, so the axis runs along the middle of the wall.
  // The elevations are expressions naming the floor's top and bottom, not numbers.
  int Wall(const std::string& name, TPoint a, TPoint b) {
    TSampleElement e;
    e.TypeID = 0;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    e.Geo = {{"Thickness", "240"},
             {"AxisOffset", "120"},
             {"Width", "240"},
             {"Len", std::to_string(std::hypot(b.X - a.X, b.Y - a.Y))},
             {"Type", "0"},
             {"StartPtTopElev", "层顶标高"},
             {"EndPtTopElev", "层顶标高"},
             {"StartPtBottomElev", "层底标高"},
             {"EndPtBottomElev", "层底标高"}};
    e.Mxt = {{"Material", "加气混凝土砌块"}, {"ConcreteGrade", ""}};
    return Add(std::move(e));
  }
  // The corners run from (x1, y1) along x first, which gives the face four edges.
  void Room(const std::string& name, double x1, double y1, double x2, double y2) {
    TSampleElement e;
    e.TypeID = 32;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    e.Geo = {{"Thickness", "3000"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}};
    Add(std::move(e));
  }
  // The wall has to be in the plan already, since its key is needed here. The area is 1000 x 2100,
  // and the top elevation adds 2.1 in metres for the opening height of 2100 in millimetres.
  void Door(const std::string& name, int wall, TPoint at) {
    TSampleElement e;
    e.TypeID = 4;
    e.Name = name;
    e.Kind = TShapeKind::Point;
    e.Points = {at};
    e.ParentKey = wall;
    e.Geo = {{"SectionTypeID", "0"},     {"OpeningWidth", "1000"},   {"OpeningHeight", "2100"},
             {"OpeningArea", "2100000"}, {"AboveFloorHeight", "0"},  {"FrameThickness", "60"},
             {"FrameOffset", "0"},       {"BottomElev", "层底标高"}, {"TopElev", "层底标高+2.1"}};
    e.Mxt = {{"Material", "木质夹板门"}};
    Add(std::move(e));
  }
  // The shape value is what decides whether one bedding may become another. Callers keep x at
  // least 2000 apart, so the 1000 wide squares do not touch.
  void Bedding(const std::string& name, double x, const char* shape) {
    TSampleElement e;
    e.TypeID = 55;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = {{x, 20000}, {x + 1000, 20000}, {x + 1000, 21000}, {x, 21000}};
    e.Geo = {{"Shape", shape}, {"Thickness", "100"}, {"TopElev", "层底标高"}};
    e.Mxt = {{"Material", "素混凝土"}};
    Add(std::move(e));
  }
  // A slab (19) or precast slab (20) over the outline.
  void Slab(const std::string& name, int type, std::vector<TPoint> outline) {
    TSampleElement e;
    e.TypeID = type;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = std::move(outline);
    e.Geo = {{"Thickness", "120"}, {"TopElev", "层顶标高"}};
    e.Mxt = {{"Material", "现浇混凝土"}};
    // Only the cast slab is given a concrete grade.
    if (type == 19) e.Mxt["ConcreteGrade"] = "C30";
    Add(std::move(e));
  }
  // An isolated foundation at the point with a square layer unit of each width, the lowest
  // first, centred on layersAt.
  void Footing(const std::string& name, TPoint at, std::vector<int> widths, TPoint layersAt) {
    // The widths must not be empty, as the first one also gives the footing's own length and
    // width. Its height is 300 for each layer, so two layers make 600.
    TSampleElement e;
    e.TypeID = 52;
    e.Name = name;
    e.Kind = TShapeKind::Point;
    e.Points = {at};
    e.Geo = {{"SectionTypeID", "0"},
             {"Len", std::to_string(widths.front())},
             {"Width", std::to_string(widths.front())},
             {"BottomElev", "层底标高-1.2"},
             {"Height", std::to_string(300 * widths.size())}};
    e.Mxt = {{"Material", "现浇混凝土"}};
    // The footing is added first because its layers refer to it by key.
    const int key = Add(std::move(e));
    // Layer i starts at 300 * i and is 300 high, so the layers stack without gaps. Their names are
    // the footing's with -1, -2 and so on added.
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string w = std::to_string(widths[i]);
      TSampleElement unit;
      unit.TypeID = 82;
      unit.Name = name + "-" + std::to_string(i + 1);
      unit.Kind = TShapeKind::Point;
      unit.Points = {layersAt};
      unit.ParentKey = key;
      unit.Unit = true;
      // Perimeter and area follow from the square section: a width of 1200 gives 4800 and 1440000.
      unit.Geo = {{"SectionTypeID", "0"},
                  {"SectionWidth", w},
                  {"SectionHeight", w},
                  {"Perimeter", std::to_string(4 * widths[i])},
                  {"Area", std::to_string(widths[i] * widths[i])},
                  {"BottomElev", std::to_string(300 * i)},
                  {"Height", "300"}};
      unit.Mxt = {{"Material", "现浇混凝土"}};
      Add(std::move(unit));
    }
  }
  // Perimeter and area are derived here, so a caller cannot make them disagree with the section:
  // 600 x 300 gives 1800 and 180000.
  void Column(const std::string& name, TPoint at, int width, int height) {
    TSampleElement e;
    e.TypeID = 25;
    e.Name = name;
    e.Kind = TShapeKind::Point;
    e.Points = {at};
    e.Geo = {{"SectionTypeID", "0"},
             {"SectionWidth", std::to_string(width)},
             {"SectionHeight", std::to_string(height)},
             {"Perimeter", std::to_string(2 * (width + height))},
             {"Area", std::to_string(width * height)},
             {"TopElev", "层顶标高"},
             {"BottomElev", "层底标高"}};
    e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
    Add(std::move(e));
  }
  // Two finishes may differ in the waterproofing value alone, which is the one the switch test
  // compares.
  void FloorFinish(const std::string& name, double x, const char* waterProof) {
    TSampleElement e;
    e.TypeID = 33;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = {{x, 30000}, {x + 1000, 30000}, {x + 1000, 31000}, {x, 31000}};
    e.Geo = {{"Thickness", "20"}, {"NeedCalcWaterProof", waterProof}, {"TopElev", "层底标高"}};
    e.Mxt = {{"Material", "水泥砂浆"}};
    Add(std::move(e));
  }
  // The beam is 6000 long along x at the given y, with its axis in the middle of its 250 width.
  // Only the top elevations are written, in metres; a bottom has to be worked out from the section
  // height.
  void Beam(const std::string& name, int type, double y, const char* startTop, const char* endTop,
            const char* sectionHeight = "500") {
    TSampleElement e;
    e.TypeID = type;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {{0, y}, {6000, y}};
    e.Geo = {{"SectionTypeID", "0"}, {"SectionWidth", "250"},      {"SectionHeight", sectionHeight},
             {"AxisOffset", "125"},  {"StartPtTopElev", startTop}, {"EndPtTopElev", endTop}};
    e.Mxt = {{"Material", "现浇混凝土"}};
    Add(std::move(e));
  }
};

// A test fills a plan and passes it to Open, which writes it to a file and reads it back as the
// side to work on. Elements are then found by name and given to Reassign, while message windows
// are collected in Shown.
class ReassignOperator : public ::testing::Test {
 protected:
  // Runs once, before any test of the suite opens a model.
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }

  void SetUp() override {
    // The hook is global and captures this fixture, so TearDown has to clear it again.
    MXTShowMultiLineMsg::SetShowMultiLineMsgHook([this](std::shared_ptr<IMXTProjectModelState>,
                                                        const std::string& caption, bool,
                                                        const std::string& text) {
      Shown.push_back({caption, text});
    });
  }
  // edit: what the test writes into the model by hand before it is saved and opened.
  void Open(const TReassignPlan& plan, const std::function<void(zeb::IZEBModel&)>& edit = {}) {
    ::ZEBCreateEngine(&FEngine);
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for the tests within one program.
    FFile = fs::temp_directory_path() /
            ("zeb_reassign_" + std::to_string(getpid()) + "_" + std::to_string(++FCount) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (ReassignBinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan.Plan);
    // Runs before the save, so changes made by hand are read back from the file like the rest of
    // the plan.
    if (edit) edit(*model);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    // The side is opened from the saved file. The model built above is not used after this.
    FSide = std::make_unique<samplegen::TSampleSide>(
        *FEngine, FFile.string(), (ReassignBinDir() / "data" / "SysInfo.ZEB").string(), false);
  }
  void TearDown() override {
    MXTShowMultiLineMsg::SetShowMultiLineMsgHook(nullptr);
    // The side lets go of the model before its file is removed.
    FSide.reset();
    fs::remove(FFile);
  }
  // Deleted objects are still met while iterating and are skipped here, so a replaced element no
  // longer counts under its name. Tests may still ask an old reference whether it is deleted.
  std::vector<TMXTElementDrawObj*> AllNamed(const std::string& name) {
    std::vector<TMXTElementDrawObj*> found;
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current();
          edo && !edo->IsDeleted() && ReassignNameOf(*edo) == name)
        found.push_back(edo);
    return found;
  }
  // Throws when there is none or more than one, which fails the test at once. An ASSERT cannot be
  // used in a function that returns a value. The object stays owned by the container.
  TMXTElementDrawObj& One(const std::string& name) {
    auto found = AllNamed(name);
    if (found.size() != 1) throw std::runtime_error("not one element " + name);
    return *found[0];
  }
  // Reassigns as the CAD identification does.
  std::vector<TMXTElementDrawObj*> Reassign(std::vector<TMXTElementDrawObj*> edos,
                                            std::int32_t elementID, bool keepProps = true) {
    // Goes in with the elements to change and comes back with the new ones. Elements that were
    // refused or already had the given id are not in it, so an empty result means that nothing was
    // replaced.
    TModifyEDOInfo info;
    info.EDOs = std::move(edos);
    info.ElementID = elementID;
    TMXTModifyEDONameOperator(nullptr, FSide->Model())
        .Execute(info, keepProps, true, true, true, false);
    return info.EDOs;
  }

  // Caption and text of each message window shown.
  std::vector<std::pair<std::string, std::string>> Shown;
  std::shared_ptr<zeb::IZEBEngine> FEngine;
  // Holds the private property schema of the tests that need one, so that it stays alive as long
  // as the side reads from it. Declared after the engine, it is released before it.
  std::shared_ptr<zeb::IZEBModel> FSchemaModel;
  std::unique_ptr<samplegen::TSampleSide> FSide;
  fs::path FFile;
  static inline int FCount = 0;
};

// Replacing a wall must also redirect what refers to it: the door's parent and the wall ids stored
// on the room's edges.
TEST_F(ReassignOperator, AWallTakesItsDoorAndItsRoomEdgesToTheNewElement) {
  TReassignPlan plan;
  const int bottom = plan.Wall("下", {0, 0}, {6000, 0});
  plan.Wall("右", {6000, 0}, {6000, 4000});
  plan.Wall("上", {6000, 4000}, {0, 4000});
  plan.Wall("左", {0, 4000}, {0, 0});
  // The room lies 120 inside the wall axes on each side, which is half the wall thickness, so its
  // edges run along the inner wall faces.
  plan.Room("房", 120, 120, 5880, 3880);
  plan.Door("门", bottom, {3000, 0});
  // Stands far away from the room and serves only as the source of the target element.
  plan.Wall("新墙", {20000, 0}, {26000, 0});
  Open(plan);
  TMXTElementDrawObj& old = One("下");
  // The drawn object's id is kept now, because the room's edges are checked for it after the
  // replacement.
  const std::int32_t oldID = old.GetEDOID();
  auto& room = dynamic_cast<TMXTRoomEDO&>(One("房"));
  // This is the id of the element record, unlike the drawn object's id above.
  const std::int32_t target = One("新墙").GetElementRecord()->ID();
  const auto result = Reassign({&old}, target);
  ASSERT_EQ(result.size(), 1u);
  TMXTElementDrawObj& made = *result[0];
  EXPECT_EQ(ReassignNameOf(made), "新墙");
  EXPECT_TRUE(old.IsDeleted());
  EXPECT_EQ(AllNamed("下").size(), 0u);
  EXPECT_EQ(One("门").GetParentEDO(), &made);
  ASSERT_FALSE(room.IsDeleted());
  std::vector<std::int32_t> named;
  // Collects the ids named on all four edges. The old id must be gone, and the new one must appear
  // exactly once, on the bottom edge.
  for (int e = 0; e < 4; ++e)
    for (std::int32_t id : room.GetEdgeIds(e)) named.push_back(id);
  EXPECT_EQ(std::count(named.begin(), named.end(), oldID), 0);
  EXPECT_EQ(std::count(named.begin(), named.end(), made.GetEDOID()), 1);
  EXPECT_TRUE(room.IsRegionClosed());

  // Given its own element, an element is left alone and not returned.
  EXPECT_TRUE(Reassign({&made}, target).empty());
  EXPECT_FALSE(made.IsDeleted());
  EXPECT_TRUE(Shown.empty());
}

// A door given another door definition stays in its wall at its place and keeps the show
// state the display filters read, whatever the floor's display settings say.
TEST_F(ReassignOperator, ADoorKeepsItsWallPlaceAndShowState) {
  TReassignPlan plan;
  const int wall = plan.Wall("墙", {0, 0}, {6000, 0});
  plan.Door("门", wall, {3000, 0});
  // The target door sits in another wall, 10000 away, so taking over its place or its parent by
  // mistake would be noticed.
  const int other = plan.Wall("别墙", {0, 10000}, {6000, 10000});
  plan.Door("新门", other, {3000, 10000});
  Open(plan);
  TMXTElementDrawObj& door = One("门");
  // Set by hand to a value that the new door can only have from the old one.
  door.SetShowState(2);
  const auto result = Reassign({&door}, One("新门").GetElementRecord()->ID());
  ASSERT_EQ(result.size(), 1u);
  TMXTElementDrawObj& made = *result[0];
  EXPECT_EQ(ReassignNameOf(made), "新门");
  EXPECT_EQ(made.GetParentEDO(), &One("墙"));
  EXPECT_EQ(made.GetShowState(), 2);
  EXPECT_EQ(dynamic_cast<IMXTPointShape&>(*made.GetShape()).GetInsertPoint2d(),
            geom::THVNVector2d(3000, 0));
  EXPECT_TRUE(door.IsDeleted());
}

TEST_F(ReassignOperator, ABeddingOfAnotherShapeIsRefusedAndTheReasonShownOnce) {
  TReassignPlan plan;
  // The first two share shape 2 and the third has shape 1, so the refusal depends on the shape
  // alone.
  plan.Bedding("垫甲", 0, "2");
  plan.Bedding("垫乙", 2000, "2");
  plan.Bedding("垫丙", 4000, "1");
  Open(plan);
  TMXTElementDrawObj& first = One("垫甲");
  TMXTElementDrawObj& second = One("垫乙");
  EXPECT_TRUE(Reassign({&first, &second}, One("垫丙").GetElementRecord()->ID()).empty());
  EXPECT_FALSE(first.IsDeleted());
  EXPECT_FALSE(second.IsDeleted());
  // Both refusals go into one window, with one line for each refused element.
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].first, "提示信息");
  EXPECT_EQ(Shown[0].second, "不能转化为不同种类垫层\r\n不能转化为不同种类垫层\r\n");
  // The same shape goes over.
  Shown.clear();
  // The target id now comes from the second bedding, and the first one is still usable after its
  // refusal.
  EXPECT_EQ(Reassign({&first}, second.GetElementRecord()->ID()).size(), 1u);
  EXPECT_TRUE(first.IsDeleted());
  EXPECT_TRUE(Shown.empty());
}

// The new foundation beam keeps the beam's drawing and stands where the beam's section ended,
// whatever its own section height; made a beam again, its tops are its bottoms raised by its
// section height. Elevations are the elements' own values, so the side gets a private schema.
TEST_F(ReassignOperator, ABeamBecomesAFoundationBeamUnderItsSection) {
  TReassignPlan plan;
  // The tops of 3 and 3.3 m are 3000 and 3300 mm. Less the section height of 500 this gives the
  // expected bottoms of 2500 and 2800. The foundation beam's own 700 must not enter here.
  plan.Beam("梁", 15, 0, "3", "3.3");
  plan.Beam("基础梁", 47, 5000, "0", "0", "700");
  plan.Beam("另梁", 15, 10000, "0", "0");
  Open(plan);
  // The schema is built while its model is still open for changes and is set to Ready before the
  // side uses it.
  FSchemaModel = FEngine->CreateModel(false);
  auto schema = FSchemaModel->CreateDatabase("Schema");
  for (const char* code : {"Beam", "FDBeam"}) {
    auto table = schema->CreateTable(code)->Schema();
    for (const char* field : {"StartPtTopElev", "EndPtTopElev"})
      table->Fields().Add(zeb::TZEBFieldKind::fkNormalData, field, zeb::TZEBDataType::dtString);
  }
  FSchemaModel->SetState(zeb::TZEBState::Ready);
  // Has to be in place before the first Reassign, as the new beam's elevations are read as its own
  // values through it.
  FSide->Source().PropSchema = schema;

  TMXTElementDrawObj& beam = One("梁");
  const auto result = Reassign({&beam}, One("基础梁").GetElementRecord()->ID());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0]->GetElementTypeID(), 47);
  EXPECT_TRUE(beam.IsDeleted());
  // The line must be the beam's, at y 0, and not that of the target drawn at y 5000.
  const auto* line = dynamic_cast<TMXTLineShape*>(result[0]->GetShape())->GetLine();
  EXPECT_EQ(line->StartPt(), geom::THVNVector2d(0, 0));
  EXPECT_EQ(line->EndPt(), geom::THVNVector2d(6000, 0));
  auto& fdBeam = dynamic_cast<TMXTCustomBeamEDO&>(*result[0]);
  EXPECT_NEAR(fdBeam.GetStartBottomElev(), 2500, 1e-6);
  EXPECT_NEAR(fdBeam.GetEndBottomElev(), 2800, 1e-6);

  // The way back adds the foundation beam's height of 700, giving 3200 and 3500. The target 另梁 is
  // 500 high, so using its height would give other values.
  const auto back = Reassign({&fdBeam}, One("另梁").GetElementRecord()->ID());
  ASSERT_EQ(back.size(), 1u);
  auto& again = dynamic_cast<TMXTCustomBeamEDO&>(*back[0]);
  EXPECT_NEAR(again.GetStartTopElev(), 2500 + 700, 1e-6);
  EXPECT_NEAR(again.GetEndTopElev(), 2800 + 700, 1e-6);
}

// The generator's precast slabs carry no size: the definition's Len and Width are written
// into its geometry row here. A slab drawn as a tilted, skewed quadrilateral becomes the
// precast slab's rectangle along the first edge, from the first vertex, to the left of that
// edge; only the first edge's direction counts.
TEST_F(ReassignOperator, APrecastSlabTakesItsSizeAlongTheFirstEdgeFromTheFirstVertex) {
  TReassignPlan plan;
  // The first edge runs from (1000, 1000) to (4000, 5000) and is 5000 long. The other two vertices
  // are chosen so that no edge is square to it.
  plan.Slab("板", 19, {{1000, 1000}, {4000, 5000}, {2000, 8000}, {-1500, 6000}});
  plan.Slab("预制板", 20, {{20000, 0}, {23000, 0}, {23000, 600}, {20000, 600}});
  Open(plan, [](zeb::IZEBModel& model) {
    // Fields can be added only in the design state. The model goes back to Ready before the row
    // values are written.
    model.SetState(zeb::TZEBState::Design);
    auto geo = model.FindTable("Business.PrecastSlab_GEO");
    for (const char* field : {"Len", "Width"})
      geo->Schema()->Fields().Add(zeb::TZEBFieldKind::fkNormalData, field,
                                  zeb::TZEBDataType::dtInteger);
    model.SetState(zeb::TZEBState::Ready);
    // The geometry row is found in two steps: the element by its name, then the row that holds the
    // element's id.
    auto element = model.FindTable("Business.Element")
                       ->Locate("Description", base::Variant(std::string("预制板")));
    auto row = geo->Locate("ElementID", base::Variant(element->ID()));
    row->SetValue("Len", base::Variant(3000));
    row->SetValue("Width", base::Variant(600));
  });
  TMXTElementDrawObj& slab = One("板");
  const auto result = Reassign({&slab}, One("预制板").GetElementRecord()->ID());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0]->GetElementTypeID(), 20);
  EXPECT_TRUE(slab.IsDeleted());
  auto* face = dynamic_cast<TMXTFaceShape*>(result[0]->GetShape());
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->Outline().GetCount(), 1);
  const auto& vertices = face->Outline().GetItems(0).Vertices();
  // Along the first edge (3, 4) / 5; to its left (-4, 3) / 5.
  const std::vector<geom::THVNVector2d> expected{
      {1000, 1000}, {2800, 3400}, {2320, 3760}, {520, 1360}};
  ASSERT_EQ(vertices.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(vertices[i].Pt.X, expected[i].X, 1e-6);
    EXPECT_NEAR(vertices[i].Pt.Y, expected[i].Y, 1e-6);
  }
  // The old outline reached x -1500 and y 8000, so these limits show that the box follows the new
  // rectangle.
  const TMXTBox3d box = result[0]->GetBox();
  EXPECT_NEAR(box.MinX, 520, 1e-6);
  EXPECT_NEAR(box.MaxY, 3760, 1e-6);
  EXPECT_TRUE(Shown.empty());
}

// A column takes the new definition's section where it stood.
TEST_F(ReassignOperator, AColumnTakesTheTargetSectionInItsPlace) {
  TReassignPlan plan;
  plan.Column("Z1", {5000, 3000}, 400, 400);
  plan.Column("Z2", {20000, 20000}, 600, 300);
  Open(plan);
  // A section that failed to build would make the outline checks below meaningless.
  ASSERT_TRUE(FSide->SectionErrors().empty());
  TMXTElementDrawObj& column = One("Z1");
  const auto result = Reassign({&column}, One("Z2").GetElementRecord()->ID());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(ReassignNameOf(*result[0]), "Z2");
  auto outline = result[0]->GetOutline2d();
  ASSERT_TRUE(outline && outline->GetCount() == 1);
  const auto extent = outline->Box();
  // The 600 x 300 section is centred on the old point (5000, 3000), so x runs from 4700 to 5300
  // and y from 2850 to 3150.
  EXPECT_NEAR(extent.X1, 4700, 1e-6);
  EXPECT_NEAR(extent.X2, 5300, 1e-6);
  EXPECT_NEAR(extent.Y1, 2850, 1e-6);
  EXPECT_NEAR(extent.Y2, 3150, 1e-6);
}

// A footing of one layer becomes one of two: the new footing builds its own layers, each on
// its own section, and stands with them in the middle of where the old one's plan was, which
// is not the old base point when its layer was drawn beside it.
TEST_F(ReassignOperator, AFootingTakesTheNewLayersSectionsWhereTheOldOneStood) {
  TReassignPlan plan;
  // The layer is drawn 600 to the right of the footing's base point, so the middle of the plan is
  // x 5600 and not 5000.
  plan.Footing("DJ-1", {5000, 3000}, {1000}, {5600, 3000});
  plan.Footing("DJ-2", {20000, 20000}, {2000, 1200}, {20000, 20000});
  Open(plan);
  ASSERT_TRUE(FSide->SectionErrors().empty());
  TMXTElementDrawObj& old = One("DJ-1");
  const auto result = Reassign({&old}, One("DJ-2").GetElementRecord()->ID());
  ASSERT_EQ(result.size(), 1u);
  TMXTElementDrawObj& made = *result[0];
  EXPECT_EQ(ReassignNameOf(made), "DJ-2");
  EXPECT_TRUE(old.IsDeleted());
  std::vector<double> widths;
  // Each new layer must be square and centred on the old plan. The widths are gathered in the
  // order of the sub-elements, lowest layer first.
  for (int i = 0; i < made.SubEDOCount(); ++i) {
    TMXTElementDrawObj* unit = made.GetSubEDO(i);
    ASSERT_NE(unit, nullptr);
    SCOPED_TRACE(ReassignNameOf(*unit));
    const TMXTBox3d box = unit->GetBox();
    EXPECT_NEAR((box.MinX + box.MaxX) / 2, 5600, 1e-6);
    EXPECT_NEAR((box.MinY + box.MaxY) / 2, 3000, 1e-6);
    EXPECT_NEAR(box.MaxY - box.MinY, box.MaxX - box.MinX, 1e-6);
    widths.push_back(box.MaxX - box.MinX);
  }
  EXPECT_EQ(widths, (std::vector<double>{2000, 1200}));
  auto* point = dynamic_cast<TMXTPointShape*>(made.GetShape());
  ASSERT_NE(point, nullptr);
  // The footing's own point moves to the middle of the old plan along with its layers.
  EXPECT_EQ(point->GetInsertPoint2d(), geom::THVNVector2d(5600, 3000));
}

// A floor finish keeps whether its waterproofing is counted, even without its own values.
TEST_F(ReassignOperator, AFloorFinishKeepsItsWaterproofingSwitch) {
  TReassignPlan plan;
  plan.FloorFinish("地甲", 0, "1");
  plan.FloorFinish("地乙", 2000, "0");
  Open(plan);
  // The schema lists just this one field as an element's own value, which is what GetPropValues
  // reads below.
  FSchemaModel = FEngine->CreateModel(false);
  auto schema = FSchemaModel->CreateDatabase("Schema");
  schema->CreateTable("FloorFinish")
      ->Schema()
      ->Fields()
      .Add(zeb::TZEBFieldKind::fkNormalData, "NeedCalcWaterProof", zeb::TZEBDataType::dtInteger);
  FSchemaModel->SetState(zeb::TZEBState::Ready);
  FSide->Source().PropSchema = schema;

  TMXTElementDrawObj& finish = One("地甲");
  TMXTElementDrawObj& target = One("地乙");
  // The last argument switches off keeping the old element's own values, so the switch has to be
  // carried over separately.
  const auto result = Reassign({&finish}, target.GetElementRecord()->ID(), false);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(ReassignNameOf(*result[0]), "地乙");
  // The target's definition says 0, so the 1 can only come from the replaced finish. The target
  // keeps its 0, which shows that the value was written to the new object alone.
  EXPECT_EQ(result[0]->GetPropValues()->GetInteger("NeedCalcWaterProof"), 1);
  EXPECT_EQ(target.GetPropValues()->GetInteger("NeedCalcWaterProof"), 0);
}

}  // namespace
}  // namespace mxt::test
