// A room switched to a definition that lists finishes gets them placed around it, in one undo
// step: models written like the samples, with the "<Code>_Attached" tables of the definitions.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/stream.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_change.h"
#include "model/core/scene_context.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/attached_elements.h"
#include "model/elements/ceiling_elements.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/element_split.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/model_wiring.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_finish_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/param/element_section_builder.h"
#include "platform/command_log.h"
#include "platform/zeb_classes.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TPoint;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

// One floor 0..3 m.
struct TAttachedPlan {
  // Cases also change this plan directly: Wall and Finish return an element's key, and
  // Plan.Find(key) gives access to its Geo texts until Open writes the plan.
  samplegen::TSamplePlan Plan;
  // The floor's elevation and height are in metres, plan coordinates and thicknesses in
  // millimetres. On this floor the text 层底标高 therefore comes out as 0 and 层顶标高 as 3000 in the
  // elevations the cases check, and a suffix such as +1 adds 1000.
  TAttachedPlan() {
    Plan.Floors = {{1, "1", "首层", 0.0, 3.0, 1}};
    Plan.Extent = {40000, 20000};
  }
  // The points are the wall's axis. Half of the 240 thickness lies on each side of it, so a wall
  // along y = 0 has its faces at y = -120 and y = 120. The returned key is what a finish needs as
  // its parent.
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
    return Plan.Add(std::move(e)).Key;
  }
  // A wall face finish on the wall, between the elevation texts.
  int Finish(const std::string& name, int wall, TPoint a, TPoint b, const std::string& bottom,
             const std::string& top) {
    TSampleElement e;
    e.TypeID = 36;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    // The finish hangs under this wall; the key must come from an earlier call of Wall on the same
    // plan.
    e.ParentKey = wall;
    // Len stays 1 whatever the points are. The cases measure finishes by their line shape and not
    // by this value.
    e.Geo = {{"Thickness", "20"},
             {"AxisOffset", "0"},
             {"Width", "20"},
             {"Len", "1"},
             {"StartPtTopElev", top},
             {"EndPtTopElev", top},
             {"StartPtBottomElev", bottom},
             {"EndPtBottomElev", bottom}};
    e.Mxt = {{"Material", "混合砂浆"}};
    return Plan.Add(std::move(e)).Key;
  }
  // Walls round the rectangle; the room inside lies 120 in from their axes.
  void Box(const std::string& prefix, double x0, double y0, double x1, double y1) {
    // The walls run counterclockwise, each starting where the one before it ends. Their names are
    // the prefix plus one character for the side, and cases recognise the walls of one room by
    // that prefix.
    Wall(prefix + "下", {x0, y0}, {x1, y0});
    Wall(prefix + "右", {x1, y0}, {x1, y1});
    Wall(prefix + "上", {x1, y1}, {x0, y1});
    Wall(prefix + "左", {x0, y1}, {x0, y0});
  }
  void Face(int type, const std::string& name, double x0, double y0, double x1, double y1,
            std::map<std::string, std::string> geo) {
    TSampleElement e;
    e.TypeID = type;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    // Corners run counterclockwise from the lower left one, given x0 < x1 and y0 < y1.
    e.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    e.Geo = std::move(geo);
    Plan.Add(std::move(e));
  }
  void Room(const std::string& name, double x0, double y0, double x1, double y1) {
    Face(32, name, x0, y0, x1, y1,
         {{"Thickness", "3000"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}});
  }
  // A 400 x 400 column standing on the floor up to the floor's top.
  void Column(const std::string& name, TPoint at) {
    TSampleElement e;
    e.TypeID = 25;
    e.Name = name;
    e.Kind = TShapeKind::Point;
    e.Points = {at};
    // Perimeter and Area are written out by hand and have to agree with the section: 4 x 400 =
    // 1600 and 400 x 400 = 160000. A column of another size needs all four figures changed.
    e.Geo = {{"SectionTypeID", "0"},    {"SectionWidth", "400"}, {"SectionHeight", "400"},
             {"Perimeter", "1600"},     {"Area", "160000"},      {"TopElev", "层顶标高"},
             {"BottomElev", "层底标高"}};
    e.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
    Plan.Add(std::move(e));
  }
  void Slab(const std::string& name, double x0, double y0, double x1, double y1,
            const std::string& thickness = "120") {
    // The slab hangs down from the floor's top, so its thickness sets the height of its underside:
    // 120 gives 3000 - 120 = 2880, and 150 gives 2850.
    Face(19, name, x0, y0, x1, y1, {{"Thickness", thickness}, {"TopElev", "层顶标高"}});
  }
};

// The definitions the room definition "乙" lists, by attached type: element id, table code,
// and the _GEO values.
struct TDefinition {
  int Type;
  // Table and column names are built from this code: for "Ceiling" Open uses Ceiling_GEO,
  // Ceiling_MXT and Ceiling_Attached, and in the last one the column CeilingID.
  const char* Code;
  const char* Name;
  // Open writes these values into the _GEO table without adding columns for them.
  std::vector<std::pair<const char*, base::Variant>> Geo;
};

// The order of this list decides the element ids Open gives the definitions: the first becomes
// 5001, the last 5005.
const std::vector<TDefinition>& Definitions() {
  static const std::vector<TDefinition> defs = {
      {33,
       "FloorFinish",
       "地面1",
       {{"Thickness", 20}, {"NeedCalcWaterProof", 0}, {"TopElev", "层底标高"}}},
      {34, "Ceiling", "天棚1", {{"Thickness", 10}, {"TopElev", "层顶标高"}}},
      {36,
       "WallFaceFinish",
       "墙面1",
       {{"Thickness", 20},
        {"AxisOffset", 0.0},
        {"Width", 20.0},
        {"Len", 1.0},
        {"StartPtTopElev", "层顶标高"},
        {"EndPtTopElev", "层顶标高"},
        {"StartPtBottomElev", "层底标高"},
        {"EndPtBottomElev", "层底标高"}}},
      {38,
       "Skirt",
       "踢脚1",
       {{"Thickness", 20},
        {"AxisOffset", 0.0},
        {"Width", 20.0},
        {"Len", 1.0},
        {"Height", 150},
        {"StartPtTopElev", "层顶标高"},
        {"EndPtTopElev", "层顶标高"},
        {"StartPtBottomElev", "层底标高"},
        {"EndPtBottomElev", "层底标高"}}},
      {39,
       "IsolatedColumnFinish",
       "柱装1",
       {{"Thickness", 0}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}}},
  };
  return defs;
}

// Open builds the plan into a model file and loads it back, so the cases work on stored data like
// that of a real project. A case that loops over several plans calls TearDown itself at the end of
// each round; the members are then ready for the next Open, and the test framework's own call of
// TearDown finds nothing left to do.
class AttachedFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }

  // Writes the plan with the finish definitions and the attachment tables that give them to
  // the room definition "乙", and opens it with a command log.
  void Open(const TAttachedPlan& plan) {
    ::ZEBCreateEngine(&FEngine);
    // The process id keeps programs running side by side apart, the counter the files of several
    // Open calls in one program.
    FFile = fs::temp_directory_path() /
            ("zeb_attached_" + std::to_string(getpid()) + "_" + std::to_string(++FCount) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan.Plan);
    auto db = model->DatabaseByName("Business");
    // Tables and fields are created between the Design and Ready states; rows are written once the
    // model is Ready again. Code run through FBeforeSave switches the state in the same way when
    // it needs new columns.
    model->SetState(zeb::TZEBState::Design);
    for (const auto& def : Definitions()) {
      auto schema = db->CreateTable(std::string(def.Code) + "_Attached")->Schema();
      schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
      // Both columns refer to the Element table: ElementID names the room definition that lists
      // the finish, the other one the definition of the finish itself.
      for (std::string name : {std::string("ElementID"), std::string(def.Code) + "ID"}) {
        auto field = schema->Fields().Add(zeb::TZEBFieldKind::fkForeignKey, name);
        // This is a local copy, so the reference table takes effect only when the copy is handed
        // back with SetProps.
        auto props = field->Props();
        props.RefTableName = "Element";
        field->SetProps(props);
      }
      schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "NeedMaterialSame",
                           zeb::TZEBDataType::dtBoolean);
    }
    model->SetState(zeb::TZEBState::Ready);
    auto elements = model->FindTable("Business", "Element");
    // Stays -1 for a plan without a room 乙. The loop below then writes no definitions, and the
    // attachment tables stay empty, as in the cases about walls or slabs alone.
    std::int32_t host = -1;
    for (int i = 0; i < elements->Count(); ++i)
      if (elements->Item(i)->GetAsString("Description") == "乙") host = elements->Item(i)->ID();
    // The ids are set by hand because the _GEO, _MXT and _Attached rows have to name them. They
    // keep clear of 7000 and 7100 to 7102, which rows written through FBeforeSave use.
    std::int32_t id = 5000;
    for (const auto& def : Definitions()) {
      if (host < 0) break;
      ++id;
      // Despite its name this only hands out the table and a fresh record. The caller fills the
      // record and appends it afterwards.
      auto append = [&](const std::string& table) {
        auto t = model->FindTable("Business", table);
        auto r = t->NewRecord();
        return std::pair{t, r};
      };
      auto [et, element] = append("Element");
      element->SetID(id);
      element->SetValue("ElementTypeID", def.Type);
      element->SetValue("FloorID", 1);
      element->SetValue("Description", def.Name);
      element->SetValue("UnitFlag", false);
      element->SetValue("IsParam", false);
      et->Append(element);
      auto [gt, geo] = append(std::string(def.Code) + "_GEO");
      geo->SetValue("ElementID", id);
      for (const auto& [name, value] : def.Geo) geo->SetValue(name, value);
      gt->Append(geo);
      auto [mt, mxt] = append(std::string(def.Code) + "_MXT");
      mxt->SetValue("ElementID", id);
      mxt->SetValue("Material", "混合砂浆");
      mt->Append(mxt);
      // This row is what makes the room definition list the finish: a room that uses the host
      // definition gets this element placed around it.
      auto [at, row] = append(std::string(def.Code) + "_Attached");
      row->SetValue("ElementID", host);
      row->SetValue(std::string(def.Code) + "ID", id);
      // The plan's walls are 加气混凝土砌块 and the finishes 混合砂浆, so they differ. With FAnyMaterial left
      // at true the row asks for no equal material and the finishes go on these walls all the
      // same.
      row->SetValue("NeedMaterialSame", !FAnyMaterial);
      at->Append(row);
    }
    // Runs after the definitions are written and before the file is saved, so what it adds or
    // changes reaches the case through the loader like the rest of the project.
    if (FBeforeSave) FBeforeSave(*model);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    // Opened as a takeoff project opens it, undoable, with its log.
    auto load = [&](const std::string& file, bool undoable) {
      auto m = FEngine->CreateModel(undoable);
      FEngine->GetLoader()->Load(file, *m);
      m->SetState(zeb::TZEBState::Ready);
      return m;
    };
    // The project is loaded undoable since the cases count undo steps and call Undo; the system
    // data below is loaded without undo.
    FModel = load(FFile.string(), true);
    FSource.Model = FModel;
    FSource.SysInfoModel = load((BinDir() / "data" / "SysInfo.ZEB").string(), false);
    // The sections are built from the data source before the container creates the elements that
    // use them, which is why TearDown frees them in the opposite order.
    MXTElementSectionBuilder::BuildAllSections(FSource);
    FContainer =
        std::make_unique<TMXTEDOContainer>(FSource, false, nullptr, FFile.string(), nullptr);
    FLog = std::make_shared<zeb::TZEBStreamCommandLog>(FModel);
    FWiring = std::make_unique<TMXTModelWiring>(FModel, *FContainer, FLog);
    // Whatever command is pending after loading is taken and dropped, so that the first change of
    // a case starts with nothing pending.
    FModel->TakePendingCommand();
  }
  // The wiring goes before the elements, the elements before their sections.
  void TearDown() override {
    // True when Open never ran or when the case has already torn down its last round itself.
    if (!FModel) return;
    FWiring.reset();
    FContainer.reset();
    MXTElementSectionBuilder::FreeSections(FSource);
    // The source shares ownership of the project and system models. Assigning an empty one lets go
    // of both; otherwise resetting FModel below would leave the project model alive.
    FSource = TMXTZEBDataSource();
    FLog.reset();
    FModel.reset();
    fs::remove(FFile);
  }
  // The order is that of the container's iterator, so cases sort what they derive from the result
  // before comparing it. The pointers belong to the container and end with it in TearDown.
  std::vector<TMXTElementDrawObj*> AllOfType(int type) {
    std::vector<TMXTElementDrawObj*> found;
    auto it = FContainer->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current();
          edo && !edo->IsDeleted() && edo->GetElementTypeID() == type)
        found.push_back(edo);
    return found;
  }
  // Returns the first undeleted element whose definition has this description. A room switched to
  // the definition 乙 answers to that name from then on, so cases fetch their room before the
  // switch and keep the reference.
  TMXTElementDrawObj& Named(const std::string& name) {
    auto it = FContainer->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current();
          edo && !edo->IsDeleted() && edo->GetElementRecord()->GetAsString("Description") == name)
        return *edo;
    throw std::runtime_error("no element " + name);
  }
  // Looks in the Element table and not among the drawn objects, so it also finds definitions
  // nobody has drawn yet. The first match wins.
  std::shared_ptr<zeb::IZEBRecord> Definition(const std::string& name) {
    auto elements = FModel->FindTable("Business", "Element");
    for (int i = 0; i < elements->Count(); ++i)
      if (elements->Item(i)->GetAsString("Description") == name) return elements->Item(i);
    throw std::runtime_error("no definition " + name);
  }
  // Every drawn-object row: element, parent, element type, shape and property bytes.
  std::string Digest() {
    // Sorting by row id makes two digests equal when the same rows merely stand in a different
    // order in the table.
    std::map<int, std::string> lines;
    auto table = FModel->FindTable("Business", "ElementDrawObj");
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      // Shape and property bytes go in as hashes to keep the lines short. std::hash promises equal
      // results only within one run of a program, so a digest can be compared with another of the
      // same run but not with a stored text.
      std::ostringstream line;
      line << row->GetAsInteger("ElementID") << " p"
           << (row->IsNull("EDOPID") ? -1 : row->GetAsInteger("EDOPID")) << " g"
           << std::hash<std::string>()(row->GetAsString("GeoData")) << " d"
           << std::hash<std::string>()(row->GetAsString("PropData"));
      // The type is added only for a row that has a drawn object, so the digest also tells whether
      // undo brought the objects back and not just their rows.
      if (TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*row))
        line << " t" << edo->GetElementTypeID();
      lines[row->ID()] = line.str();
    }
    std::ostringstream out;
    for (const auto& [id, line] : lines) out << id << ": " << line << "\n";
    return out.str();
  }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::shared_ptr<zeb::IZEBModel> FModel;
  TMXTZEBDataSource FSource;
  std::unique_ptr<TMXTEDOContainer> FContainer;
  std::unique_ptr<TMXTModelWiring> FWiring;
  std::shared_ptr<zeb::TZEBStreamCommandLog> FLog;
  fs::path FFile;
  // Receives the captions of the undo list; the cases use only the count GetUndoList returns.
  std::vector<std::string> FCaptions;
  // Whether the attachment rows let a finish go on a wall of another material.
  bool FAnyMaterial = true;
  // Rows the case writes into the model before it is saved.
  std::function<void(zeb::IZEBModel&)> FBeforeSave;
  // Static because the test framework makes a new fixture object for each case; a plain member
  // would start at 0 again and repeat file names.
  static inline int FCount = 0;
};

// Room 甲: 6000 x 4000 inside walls 240 thick; room 乙 (the definition with finishes)
// elsewhere.
TAttachedPlan AttachedRooms(bool slab) {
  TAttachedPlan plan;
  // The wall axes enclose 6240 x 4240. Taking off 120 on each side leaves the room 120..6120 by
  // 120..4120, which is 6000 x 4000. Room 乙 comes out at 3000 x 3000, or 9 m², in the same way.
  plan.Box("甲", 0, 0, 6240, 4240);
  plan.Room("甲", 120, 120, 6120, 4120);
  plan.Box("乙", 20000, 0, 23240, 3240);
  plan.Room("乙", 20120, 120, 23120, 3120);
  // The slab covers room 甲 alone; room 乙 has none over it in either variant.
  if (slab) plan.Slab("B1", 0, 0, 6240, 4240);
  // The column stands at the centre of room 甲 and takes up 2920..3320 by 1920..2320, well clear of
  // the walls, so it counts as free-standing.
  plan.Column("Z1", {3120, 2120});
  return plan;
}

TEST_F(AttachedFixture, ARoomSwitchedToADefinitionGetsItsFinishesInOneUndoStep) {
  Open(AttachedRooms(true));
  ASSERT_TRUE(FModel->IsOpenForChange());
  auto& room = dynamic_cast<TMXTRoomEDO&>(Named("甲"));
  const std::string before = Digest();
  // Taken before the switch, since the check compares counts: loading may leave steps of its own
  // in the log.
  const int steps = static_cast<int>(FLog->GetUndoList(1000, FCaptions));
  // No change is opened around this call. The switch has to gather the new definition and the
  // placed finishes into one step by itself.
  room.SetElementRecord(Definition("乙"));
  EXPECT_EQ(static_cast<int>(FLog->GetUndoList(1000, FCaptions)), steps + 1);

  // The floor finish covers the room, 50 thick under the floor.
  const auto floors = AllOfType(33);
  ASSERT_EQ(floors.size(), 1u);
  auto& floor = dynamic_cast<TMXTFloorFinishEDO&>(*floors[0]);
  EXPECT_NEAR(floor.GetTopElev(), 0, 1e-6);
  EXPECT_NEAR(floor.GetBottomElev(), -50, 1e-6);
  // The sign of an area depends on the direction of the outline, hence the absolute value.
  EXPECT_NEAR(std::fabs(floor.GetOutline2d()->GetItems(0).Area()), 6000.0 * 4000, 1e-3);
  // One ceiling under the slab, 10 under its underside.
  const auto ceilings = AllOfType(34);
  ASSERT_EQ(ceilings.size(), 1u);
  auto& ceiling = dynamic_cast<TMXTCeilingEDO&>(*ceilings[0]);
  EXPECT_EQ(ceiling.GetParentEDO(), &Named("B1"));
  // The slab is 120 thick and hangs from 3000, which puts its underside at 2880; the ceiling's top
  // lies there.
  EXPECT_NEAR(ceiling.GetTopElev(), 2880, 1e-6);
  // A wall face finish and a skirting along each of the four walls, each under its wall.
  for (int type : {36, 38}) {
    const auto finishes = AllOfType(type);
    EXPECT_EQ(finishes.size(), 4u) << type;
    for (auto* finish : finishes) {
      auto* wall = finish->GetParentEDO();
      ASSERT_NE(wall, nullptr);
      // The character 甲 takes three bytes in UTF-8, so the first three bytes of a name such as 甲下
      // are the room's prefix.
      EXPECT_EQ(wall->GetElementRecord()->GetAsString("Description").substr(0, 3), "甲");
      double sTop = 0, sBottom = 0, eTop = 0, eBottom = 0;
      dynamic_cast<TMXTWallFinishBaseEDO&>(*finish).GetElevs(sTop, sBottom, eTop, eBottom);
      EXPECT_NEAR(sBottom, 0, 1e-6);
      // The wall face finish follows its elevation texts up to the floor's top. The skirting has
      // the same texts in its definition, but its Height of 150 decides where it ends.
      EXPECT_NEAR(sTop, type == 36 ? 3000 : 150, 1e-6);
    }
  }
  // A ring 50 wide (thickness 0) round the free-standing column, over its height.
  const auto rings = AllOfType(39);
  ASSERT_EQ(rings.size(), 1u);
  auto& ring = dynamic_cast<TMXTIsolatedColumnFinishEDO&>(*rings[0]);
  EXPECT_EQ(ring.GetParentEDO(), &Named("Z1"));
  EXPECT_NEAR(ring.GetBottomElev(), 0, 1e-6);
  EXPECT_NEAR(ring.GetTopElev(), 3000, 1e-6);
  auto body = ring.Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  // The ring widens the 400 column by 50 on each side to 500. That is 0.25 - 0.16 = 0.09 m² over 3
  // m, or 0.27 m³; the body's volume is in mm³.
  EXPECT_NEAR(body->GetVolume() / 1e9, (0.5 * 0.5 - 0.4 * 0.4) * 3, 1e-9);
  // Undo gives back the model as it was, the switch included.
  FLog->Undo();
  EXPECT_EQ(Digest(), before);
  EXPECT_TRUE(AllOfType(33).empty());
  EXPECT_TRUE(AllOfType(36).empty());
}

TEST_F(AttachedFixture, WithoutASlabTheCeilingIsRefusedAndOtherMessagesStay) {
  Open(AttachedRooms(false));
  auto& room = dynamic_cast<TMXTRoomEDO&>(Named("甲"));
  TMXTCheckEDOErrList errors;
  // A message that was there before the placement, to show that placing adds to the caller's list
  // and does not replace it.
  errors.Add("另一个图元的消息");
  {
    // The change stays open until the block ends, so it is finished before the checks look at the
    // model.
    auto change = MXTEDOSplit::OpenChange(room, "切换");
    room.SetElementRecord(Definition("乙"));
  }
  // The switch through the rooms' placer sends its messages to the model's check errors;
  // the list itself, asked directly, adds them after the caller's.
  EXPECT_TRUE(AllOfType(34).empty());
  EXPECT_EQ(AllOfType(33).size(), 1u);
  {
    auto change = MXTEDOSplit::OpenChange(room, "再布置");
    MXTAttachedEDOs::PlaceRoomFinishes(room, &errors);
  }
  const auto messages = errors.GetMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "另一个图元的消息");
  EXPECT_NE(std::find(messages.begin(), messages.end(), MXTAttachedEDOs::kMsgCeilingNeedsSlab),
            messages.end());
}

// Room 甲 (6000 x 4000) under two slabs that meet over it: their ceilings are one ceiling
// where the slabs' undersides lie in one plane, hung under the slab covering more of it.
TEST_F(AttachedFixture, CeilingsOfSlabsMeetingOverTheRoomAreOne) {
  // Ceilings lists the expected result in sorted order, as the found ones are sorted before the
  // comparison.
  struct TCase {
    const char* Name;
    const char* Thickness;                                 // of the second slab
    std::vector<std::pair<std::string, double>> Ceilings;  // slab, m²
  };
  for (const auto& c : std::vector<TCase>{
           {"one underside", "120", {{"B2", 24}}},
           {"the second slab thicker", "150", {{"B1", 8}, {"B2", 16}}},
       }) {
    SCOPED_TRACE(c.Name);
    TAttachedPlan plan = AttachedRooms(false);
    // The slabs meet at x = 2120. Over the room B1 covers 120..2120, 2 m x 4 m = 8 m², and B2
    // covers 2120..6120, 16 m². With equal thickness there is one ceiling of 24 m² under B2, the
    // larger share; at 150 the undersides lie at 2880 and 2850 and the two stay apart.
    plan.Slab("B1", 0, 0, 2120, 4240);
    plan.Slab("B2", 2120, 0, 6240, 4240, c.Thickness);
    Open(plan);
    auto& room = dynamic_cast<TMXTRoomEDO&>(Named("甲"));
    room.SetElementRecord(Definition("乙"));
    std::vector<std::pair<std::string, double>> ceilings;
    for (auto* edo : AllOfType(34)) {
      double area = 0;
      const auto* outline = edo->GetShape()->GetOutline();
      for (int i = 0; i < outline->GetCount(); ++i) area += outline->GetItems(i).Area();
      // Rounding to hundredths of a square metre lets the comparison below use plain equality:
      // 24000000 mm² becomes 2400 and then 24.
      ceilings.emplace_back(edo->GetParentEDO()->GetElementRecord()->GetAsString("Description"),
                            std::round(std::fabs(area) / 1e4) / 100);
    }
    std::sort(ceilings.begin(), ceilings.end());
    EXPECT_EQ(ceilings, c.Ceilings);
    TearDown();
  }
}

// Skirtings along walls that carry none themselves: a wall standing on a lower wall 1 m high
// leaves its skirting to that wall (placed once), and a Type-253 lining along a wall gets none.
TEST_F(AttachedFixture, RaisedWallsAndLiningsLeaveTheirSkirtingsToTheirNeighbours) {
  // Skirtings counts skirtings by the name of their wall. The maps are compared whole, so a
  // skirting under the raised wall or the lining would show up as an extra entry and fail the
  // case.
  struct TCase {
    const char* Name;
    bool Stacked;  // else a Type-253 lining runs along the top wall
    std::map<std::string, int> Skirtings;
  };
  for (const auto& c : std::vector<TCase>{
           {"on a lower wall", true, {{"甲下", 1}, {"甲右", 1}, {"甲上", 1}, {"甲左", 1}}},
           {"a lining", false, {{"甲下", 1}, {"甲右", 1}, {"甲上", 1}, {"甲左", 1}}},
       }) {
    SCOPED_TRACE(c.Name);
    TAttachedPlan plan;
    plan.Wall("甲下", {0, 0}, {6240, 0});
    plan.Wall("甲右", {6240, 0}, {6240, 4240});
    const int top = plan.Wall("甲上", {6240, 4240}, {0, 4240});
    plan.Wall("甲左", {0, 4240}, {0, 0});
    if (c.Stacked) {
      // Both walls have the same axis. The lower one ends at 1000 and this one starts there, so
      // they are stacked without overlapping in height.
      const int upper = plan.Wall("甲上高", {6240, 4240}, {0, 4240});
      for (const char* end : {"StartPtTopElev", "EndPtTopElev"})
        plan.Plan.Find(top)->Geo[end] = "层底标高+1";
      for (const char* end : {"StartPtBottomElev", "EndPtBottomElev"})
        plan.Plan.Find(upper)->Geo[end] = "层底标高+1";
    } else {
      // The lining lies on the axis of the top wall and differs from an ordinary wall only in its
      // Type.
      const int lining = plan.Wall("甲衬", {6240, 4240}, {0, 4240});
      plan.Plan.Find(lining)->Geo["Type"] = "253";
    }
    plan.Room("甲", 120, 120, 6120, 4120);
    plan.Box("乙", 20000, 0, 23240, 3240);
    plan.Room("乙", 20120, 120, 23120, 3120);
    plan.Slab("B1", 0, 0, 6240, 4240);
    Open(plan);
    auto& room = dynamic_cast<TMXTRoomEDO&>(Named("甲"));
    room.SetElementRecord(Definition("乙"));
    std::map<std::string, int> skirtings;
    for (auto* edo : AllOfType(38))
      ++skirtings[edo->GetParentEDO()->GetElementRecord()->GetAsString("Description")];
    EXPECT_EQ(skirtings, c.Skirtings);
    TearDown();
  }
}

TEST_F(AttachedFixture, AWallDrawnAlongAnotherKeepsTheUncoveredStretches) {
  TAttachedPlan plan;
  // The two old walls cover 2000..3000 and 4000..5000 of the new one, which leaves 0..2000,
  // 3000..4000 and 5000..6000. The crossing wall at x = 5000 must not shorten any of them.
  plan.Wall("旧", {2000, 10000}, {3000, 10000});
  plan.Wall("旧", {4000, 10000}, {5000, 10000});
  plan.Wall("新", {0, 10000}, {6000, 10000});
  plan.Wall("横", {5000, 9000}, {5000, 11000});  // across: covers nothing along it
  Open(plan);
  auto& wall = Named("新");
  const int steps = static_cast<int>(FLog->GetUndoList(1000, FCaptions));
  TMXTCheckEDOErrList errors;
  const auto result = TMXTEDOSplitHelper::SplitLineByOverlaps(wall, true, &errors);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(static_cast<int>(FLog->GetUndoList(1000, FCaptions)), steps + 1);
  std::vector<std::pair<double, double>> spans;
  for (auto* edo : result) {
    // A piece may run either way along the wall, so its ends are put in ascending order before
    // comparing.
    const auto* line = dynamic_cast<TMXTLineShape*>(edo->GetShape())->GetLine();
    spans.emplace_back(std::min(line->StartPt().X, line->EndPt().X),
                       std::max(line->StartPt().X, line->EndPt().X));
  }
  EXPECT_EQ(spans, (std::vector<std::pair<double, double>>{{0, 2000}, {3000, 4000}, {5000, 6000}}));
}

// The older finish runs along the whole wall (0..6000, 0..3000 high); the newer one is drawn
// over part of it.
TEST_F(AttachedFixture, ANewerWallFaceFinishCutsTheOlderOnesItOverlaps) {
  // For the band, the elevation texts stand for 1000 and 2000. Between 2000 and 4000 the older
  // finish therefore keeps a strip below (0..1000) and one above (2000..3000), besides its
  // full-height ends. A newer finish that covers the older one completely leaves it whole.
  struct TCase {
    const char* Name;
    double From, To;
    const char *Bottom, *Top;
    // The older finish's pieces afterwards: from, to, bottom, top (both ends alike).
    std::vector<std::array<double, 4>> Older;
  };
  for (const auto& c : std::vector<TCase>{
           {"full height in the middle",
            2000,
            4000,
            "层底标高",
            "层顶标高",
            {{0, 2000, 0, 3000}, {4000, 6000, 0, 3000}}},
           {"a band in the middle",
            2000,
            4000,
            "层底标高+1",
            "层顶标高-1",
            {{0, 2000, 0, 3000},
             {2000, 4000, 0, 1000},
             {2000, 4000, 2000, 3000},
             {4000, 6000, 0, 3000}}},
           {"covering it all", 0, 6000, "层底标高", "层顶标高", {{0, 6000, 0, 3000}}},
       }) {
    SCOPED_TRACE(c.Name);
    TAttachedPlan plan;
    const int wall = plan.Wall("墙", {0, 10000}, {6000, 10000});
    // The finish runs along y = 10120, the wall's face: axis 10000 plus half of the 240 thickness.
    plan.Finish("旧", wall, {0, 10120}, {6000, 10120}, "层底标高", "层顶标高");
    plan.Finish("新", wall, {c.From, 10120}, {c.To, 10120}, c.Bottom, c.Top);
    Open(plan);
    auto& newer = Named("新");
    const int steps = static_cast<int>(FLog->GetUndoList(1000, FCaptions));
    TMXTEDOSplitHelper::CutOverlappedWallFaceFinishes(newer);
    std::vector<std::array<double, 4>> older;
    for (auto* edo : AllOfType(36)) {
      // Told apart by address, as the pieces and the newer finish are all of type 36. The newer
      // one has to survive the cut as the same object.
      if (edo == &newer) continue;
      const auto* line = dynamic_cast<TMXTLineShape*>(edo->GetShape())->GetLine();
      double sTop = 0, sBottom = 0, eTop = 0, eBottom = 0;
      dynamic_cast<TMXTWallFinishBaseEDO&>(*edo).GetElevs(sTop, sBottom, eTop, eBottom);
      // Only the elevations at the start are recorded below, so the two ends are checked against
      // each other first.
      EXPECT_NEAR(sTop, eTop, 1e-6);
      EXPECT_NEAR(sBottom, eBottom, 1e-6);
      older.push_back({std::min(line->StartPt().X, line->EndPt().X),
                       std::max(line->StartPt().X, line->EndPt().X), sBottom, sTop});
    }
    std::sort(older.begin(), older.end());
    EXPECT_EQ(older, c.Older);
    // A cut is one undo step; nothing cut logs nothing.
    EXPECT_EQ(static_cast<int>(FLog->GetUndoList(1000, FCaptions)),
              steps + (c.Older.size() > 1 ? 1 : 0));
    TearDown();
  }
}

// Until the list is frozen its elements follow the host's shape; clearing a list never checked
// lets go of what it made.
TEST_F(AttachedFixture, AttachedElementsFollowTheHostUntilFrozen) {
  Open(AttachedRooms(true));
  auto& room = dynamic_cast<TMXTRoomEDO&>(Named("乙"));
  // Declared before the list, so the change is still open when the list is destroyed at the end of
  // the case.
  auto change = MXTEDOSplit::OpenChange(room, "布置");
  TMXTElementTypeSet floors;
  // Floor finishes are the only type asked for, so the list makes one element even though the
  // definition of room 乙 lists five.
  floors.Include(33);
  TMXTAttachedEDOList list(room, floors, *FContainer);
  ASSERT_EQ(list.GetFreeElements().size(), 1u);
  EXPECT_TRUE(list.GetHostedElements().empty());
  TMXTElementDrawObj& floor = *list.GetFreeElements()[0];
  auto area = [](TMXTElementDrawObj& edo) {
    return std::fabs(edo.GetShape()->GetOutline()->GetItems(0).Area()) / 1e6;
  };
  EXPECT_NEAR(area(floor), 9, 1e-6);
  // Sets only the right edge of the room. It starts at 23120 (3 m x 3 m = 9 m²); 22120 leaves 2 m
  // x 3 m = 6 m². Going back to 23120 after Freeze must leave the finish at 6.
  auto reshape = [&](double x1) {
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox({20120, 120, x1, 3120}));
    dynamic_cast<TMXTFaceShape*>(room.GetShape())->SetOutline(std::move(outline));
  };
  reshape(22120);
  EXPECT_NEAR(area(floor), 6, 1e-6);
  list.Freeze();
  reshape(23120);
  EXPECT_NEAR(area(floor), 6, 1e-6);
  // Clear removes the finish even after Freeze: freezing stops it from following the room but does
  // not take it off the list.
  list.Clear();
  EXPECT_TRUE(list.GetFreeElements().empty());
  EXPECT_TRUE(AllOfType(33).empty());
  // The host's shape no longer calls the list.
  reshape(22120);
}

// A scene that gives each element it is asked about an object of its own.
class TAttachedSceneObject : public IMXTSceneObject {
 public:
  bool IsDetachedCopy() const override { return false; }
  void Rebuild() override {}
  void StructureChanged() override {}
  bool IsPostRender() const override { return false; }
  void Repaint() override {}
  bool HasFrameMode() const override { return false; }
  bool GetFrameMode() const override { return false; }
  void SetFrameMode(bool) override {}
  bool GetVisible() const override { return Visible; }
  void SetVisible(bool value) override { Visible = value; }
  // The only state the object keeps. It starts as shown, so a false read after drawing means that
  // something hid it.
  bool Visible = true;
};

class TAttachedScene : public IMXTSceneContext {
 public:
  IMXTSceneObject* SceneObjectOf(TMXTElementDrawObj& edo) override {
    // The element owns the object. It is made on the first request and returned again on later
    // ones, so the case can read its visibility from the element after drawing.
    if (!edo.GetSceneObjectIfAny()) edo.SetSceneObject(std::make_unique<TAttachedSceneObject>());
    return edo.GetSceneObjectIfAny();
  }
  void AddToRoot(IMXTSceneObject&) override {}
  void SetPlanPosition(IMXTSceneObject&, double, double) override {}
};

// Drawn by the layer setting, each finish shows as the current floor's setting shows its type
// (here: skirtings hidden); drawn without it, every finish shows; a host in the scene passes
// its own visibility on.
TEST_F(AttachedFixture, DrawnByTheLayerSettingAFinishShowsAsItsTypeDoes) {
  Open(AttachedRooms(true));
  auto& room = dynamic_cast<TMXTRoomEDO&>(Named("乙"));
  // Stands in for a layer setting that hides skirtings and nothing else.
  MXTAttachedEDOs::SetLayerTypeVisibleHook([this](TMXTEDOContainer& container, int type) {
    EXPECT_EQ(&container, FContainer.get());
    return type != 38;
  });
  struct TCase {
    const char* Name;
    bool UseLayerSetting;
    int Host;  // the room's object: -1 none, 0 hidden, 1 shown
    std::map<int, bool> Shown;
  };
  // The loop never takes the room's object away again once it has set one, so the rows with Host
  // -1 come before those that give the room an object. In the last row the skirtings show although
  // the layer setting hides them: the host's visibility goes first.
  const TCase cases[] = {
      {"by the layer setting", true, -1, {{33, true}, {36, true}, {38, false}}},
      {"shown", false, -1, {{33, true}, {36, true}, {38, true}}},
      {"under a hidden room", true, 0, {{33, false}, {36, false}, {38, false}}},
      {"under a shown room", true, 1, {{33, true}, {36, true}, {38, true}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Host >= 0) {
      auto object = std::make_unique<TAttachedSceneObject>();
      object->Visible = c.Host == 1;
      room.SetSceneObject(std::move(object));
    }
    // Filled inside the block and checked after it, because helper.Clear() lets go of the elements
    // together with their scene objects.
    std::map<int, std::vector<bool>> shown;
    {
      auto change = MXTEDOSplit::OpenChange(room, "布置");
      TMXTElementTypeSet all;
      all.Include(255);
      TMXTAttachedEDODrawHelper helper(room, all, *FContainer);
      TMXTAttachedEDOList& list = helper.GetList();
      TMXTCheckEDOErrList errors;
      ASSERT_GT(helper.Check(errors), 0);
      TAttachedScene scene;
      helper.Draw(&scene, nullptr, c.UseLayerSetting);
      for (const auto* elements : {&list.GetFreeElements(), &list.GetHostedElements()})
        for (TMXTElementDrawObj* edo : *elements) {
          IMXTSceneObject* object = edo->GetSceneObjectIfAny();
          ASSERT_NE(object, nullptr) << edo->GetElementTypeID();
          shown[edo->GetElementTypeID()].push_back(object->GetVisible());
        }
      helper.Clear();
    }
    for (const auto& [type, visible] : c.Shown) {
      // Without this an element type that was never placed would pass, as the loop below would
      // have nothing to check.
      ASSERT_FALSE(shown[type].empty()) << type;
      for (bool v : shown[type]) EXPECT_EQ(v, visible) << type;
    }
    // Takes back the change closed at the end of the block, so that the next row starts from the
    // same model.
    FLog->Undo();
  }
  MXTAttachedEDOs::SetLayerTypeVisibleHook(nullptr);
}

// A stored slab given a new outline over another slab is cut through its own change.
TEST_F(AttachedFixture, ASlabMovedOverAnotherIsCutByItsOwnChange) {
  struct TCase {
    const char* Name;
    std::array<double, 4> Moved;
    double MovedArea, OtherArea;  // m², holes negative
    int OtherPolygons;
  };
  // Half over: the new outline is 6 m x 4 m = 24 m² and shares 3 m x 4 m with B1, so the moved
  // slab keeps 12 and B1 its 24. Inside: the moved slab keeps its 2 m x 2 m = 4 m², and B1 is cut
  // to 20 with a hole, which counts as a second polygon.
  for (const auto& c : std::vector<TCase>{
           {"half over", {3000, 0, 9000, 4000}, 12, 24, 1},
           {"inside", {2000, 1000, 4000, 3000}, 4, 20, 2},
       }) {
    SCOPED_TRACE(c.Name);
    TAttachedPlan plan;
    plan.Slab("B1", 0, 0, 6000, 4000);
    plan.Slab("B2", 10000, 0, 16000, 4000);
    Open(plan);
    auto area = [](TMXTElementDrawObj& edo) {
      double sum = 0;
      const auto* outline = edo.GetShape()->GetOutline();
      // Signed on purpose: a hole has a negative area and is subtracted by the sum.
      for (int i = 0; i < outline->GetCount(); ++i) sum += outline->GetItems(i).Area();
      return sum / 1e6;
    };
    auto& moved = Named("B2");
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox({c.Moved[0], c.Moved[1], c.Moved[2], c.Moved[3]}));
    // Setting the outline is the only call made. No change is opened and no split is asked for, so
    // the cut has to follow from the slab's own shape change.
    dynamic_cast<TMXTFaceShape*>(moved.GetShape())->SetOutline(std::move(outline));
    EXPECT_NEAR(area(moved), c.MovedArea, 1e-6);
    EXPECT_NEAR(area(Named("B1")), c.OtherArea, 1e-6);
    EXPECT_EQ(Named("B1").GetShape()->GetOutline()->GetCount(), c.OtherPolygons);
    TearDown();
  }
}

// Rows of one element of a face type: the type row and _GEO table unless the sample writer
// already made them, the fields it lacks (texts or integers), the definition and one drawn
// object over a face.
void AddFaceElement(zeb::IZEBModel& model, int type, const char* code, std::int32_t id,
                    const std::vector<std::pair<const char*, base::Variant>>& values,
                    const geom::THVNPolygon2d& polygon) {
  auto db = model.DatabaseByName("Business");
  model.SetState(zeb::TZEBState::Design);
  const std::string geoName = std::string(code) + "_GEO";
  std::shared_ptr<zeb::IZEBTableSchema> schema;
  // Remembered before the table is made below, since it also decides whether the row in
  // ElementTypeDict is still to be written.
  const bool known = db->TableByName(geoName) != nullptr;
  if (known) {
    schema = db->TableByName(geoName)->Schema();
  } else {
    schema = db->CreateTable(geoName)->Schema();
    schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    auto ref = schema->Fields().Add(zeb::TZEBFieldKind::fkForeignKey, "ElementID");
    auto props = ref->Props();
    props.RefTableName = "Element";
    ref->SetProps(props);
  }
  // Only absent columns are added, and the kind of value picks their type: text gives a short
  // string, a number an integer. A fractional value would thus get an integer column.
  for (const auto& [name, value] : values)
    if (!schema->Fields().Find(name))
      schema->Fields().Add(
          zeb::TZEBFieldKind::fkNormalData, name,
          !value.IsNumeric() ? zeb::TZEBDataType::dtShortString : zeb::TZEBDataType::dtInteger);
  model.SetState(zeb::TZEBState::Ready);
  auto add = [&](const char* table, std::int32_t rowID,
                 std::vector<std::pair<const char*, base::Variant>> fields) {
    auto t = model.FindTable("Business", table);
    auto r = t->NewRecord();
    // A negative id means that the record keeps the one it was given by the table; _GEO rows use
    // this since nothing refers to them.
    if (rowID >= 0) r->SetID(rowID);
    for (const auto& [name, value] : fields) r->SetValue(name, value);
    t->Append(r);
  };
  if (!known) add("ElementTypeDict", type, {{"Code", code}, {"Description", code}});
  // The same id serves for the definition and, further down, for its drawn object; they live in
  // different tables.
  add("Element", id,
      {{"ElementTypeID", type},
       {"FloorID", 1},
       {"Description", code},
       {"UnitFlag", false},
       {"IsParam", false}});
  std::vector<std::pair<const char*, base::Variant>> geo{{"ElementID", id}};
  for (const auto& [name, value] : values) geo.emplace_back(name, value);
  add((std::string(code) + "_GEO").c_str(), -1, geo);
  TMXTFaceShape shape;
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(polygon);
  shape.SetOutline(std::move(outline));
  // GeoData holds a shape as the bytes its own SaveToStream writes, so the row can be loaded like
  // one the program stored.
  base::TMemoryStream stream;
  shape.SaveToStream(stream);
  add("ElementDrawObj", id,
      {{"ElementID", id},
       {"FloorID", 1},
       {"OtherInfo", 0},
       {"GeoData", base::Variant::FromBytes(stream.ToString())}});
}

// An outer wall face finish loses the stretch along an open balcony; a closed one leaves it.
// A balcony without parts stands the floor's height (0..3000); wall and finish reach 1900
// above it.
TEST_F(AttachedFixture, AnOuterFinishDoesNotRunAlongAnOpenBalcony) {
  for (int closed : {0, 1}) {
    SCOPED_TRACE(closed);
    TAttachedPlan plan;
    const int wall = plan.Wall("墙", {0, 10000}, {6000, 10000});
    for (const char* end : {"StartPtTopElev", "EndPtTopElev"})
      plan.Plan.Find(wall)->Geo[end] = "层顶标高+1.9";
    // On the other face of the wall, y = 10000 - 120 = 9880, and drawn from right to left. The top
    // is 3000 + 1900 = 4900, as high as the wall.
    plan.Finish("面", wall, {6000, 9880}, {0, 9880}, "层底标高", "层顶标高+1.9");
    FBeforeSave = [closed](zeb::IZEBModel& model) {
      auto db = model.DatabaseByName("Business");
      model.SetState(zeb::TZEBState::Design);
      // The flag's column is added here before any finish row can be marked with it.
      db->TableByName("WallFaceFinish_MXT")
          ->Schema()
          ->Fields()
          .Add(zeb::TZEBFieldKind::fkNormalData, "InnerOuterFlag", zeb::TZEBDataType::dtInteger);
      model.SetState(zeb::TZEBState::Ready);
      auto finishes = model.FindTable("Business", "WallFaceFinish_MXT");
      for (int i = 0; i < finishes->Count(); ++i) finishes->Item(i)->SetValue("InnerOuterFlag", 1);
      // The balcony spans x = 2000..4000 and its edge at y = 9880 touches the line of the finish,
      // so that is the stretch it can take away.
      AddFaceElement(model, 66, "Balcony", 7000, {{"BalconyIsClosed", closed}},
                     geom::THVNPolygon2d::FromBox({2000, 8000, 4000, 9880}));
    };
    Open(plan);
    auto& finish = Named("面");
    TMXTCheckEDOErrList errors;
    const auto result = TMXTEDOSplitHelper::SplitByOpenBalconies(finish, &errors);
    // from, to, bottom, top
    std::vector<std::array<double, 4>> spans;
    for (auto* edo : AllOfType(36)) {
      const auto* line = dynamic_cast<TMXTLineShape*>(edo->GetShape())->GetLine();
      double sTop = 0, sBottom = 0, eTop = 0, eBottom = 0;
      dynamic_cast<TMXTWallFinishBaseEDO&>(*edo).GetElevs(sTop, sBottom, eTop, eBottom);
      spans.push_back({std::min(line->StartPt().X, line->EndPt().X),
                       std::max(line->StartPt().X, line->EndPt().X), sBottom, sTop});
    }
    std::sort(spans.begin(), spans.end());
    if (closed) {
      EXPECT_TRUE(result.empty());
      EXPECT_EQ(spans, (std::vector<std::array<double, 4>>{{0, 6000, 0, 4900}}));
    } else {
      // The wall reaches 1900 above the balcony, not below it.
      EXPECT_EQ(result.size(), 3u);
      // Beside the balcony the finish keeps its full height. Along it the part from 0 to 3000 is
      // gone and the part above, 3000..4900, remains.
      EXPECT_EQ(spans, (std::vector<std::array<double, 4>>{
                           {0, 2000, 0, 4900}, {2000, 4000, 3000, 4900}, {4000, 6000, 0, 4900}}));
    }
    FBeforeSave = nullptr;
    TearDown();
  }
}

// A stub wall 100 into the room: its sides are stretches of exactly 100, which take a skirting
// but no wall face finish.
TEST_F(AttachedFixture, AHundredLongStretchGetsASkirtingButNoWallFaceFinish) {
  TAttachedPlan plan = AttachedRooms(true);
  // The stub starts on the axis of the lower wall and is 220 long. The room's edge lies at y =
  // 120, so 100 of it stands inside the room, with a side at each end of its thickness.
  plan.Wall("甲桩", {3120, 0}, {3120, 220});
  Open(plan);
  auto& room = dynamic_cast<TMXTRoomEDO&>(Named("甲"));
  room.SetElementRecord(Definition("乙"));
  auto onStub = [&](int type) {
    std::vector<double> lengths;
    for (auto* edo : AllOfType(type))
      if (edo->GetParentEDO() == &Named("甲桩"))
        lengths.push_back(
            std::round(dynamic_cast<TMXTLineShape*>(edo->GetShape())->GetLine()->Length()));
    std::sort(lengths.begin(), lengths.end());
    return lengths;
  };
  EXPECT_EQ(onStub(36), (std::vector<double>{}));
  // One skirting for each side of the stub. The limit is therefore not the same for the two types:
  // a length of exactly 100 is enough for a skirting and too short for a wall face finish.
  EXPECT_EQ(onStub(38), (std::vector<double>{100, 100}));
  // The walls round the room get theirs along the room's edges.
  std::vector<double> lengths;
  for (auto* edo : AllOfType(36))
    lengths.push_back(
        std::round(dynamic_cast<TMXTLineShape*>(edo->GetShape())->GetLine()->Length()));
  std::sort(lengths.begin(), lengths.end());
  // The lower wall still gets one finish of 6000: the stub does not divide the room's edge it
  // stands on.
  EXPECT_EQ(lengths, (std::vector<double>{4000, 4000, 6000, 6000}));
}

// A wall face finish of another material than the walls goes on none of them, unless the
// material matching table pairs the two; the room is told that the finish found no wall.
TEST_F(AttachedFixture, AFinishOfAnotherMaterialNeedsAMatchingPair) {
  for (bool paired : {false, true}) {
    SCOPED_TRACE(paired);
    // Has to be set before Open, which writes it into the attachment rows as NeedMaterialSame.
    FAnyMaterial = false;
    if (paired)
      FBeforeSave = [](zeb::IZEBModel& model) {
        auto db = model.DatabaseByName("Business");
        model.SetState(zeb::TZEBState::Design);
        auto schema = db->CreateTable("MatchMaterial")->Schema();
        schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
        for (const char* name : {"SubjectElementTypeID", "ObjectElementTypeID"})
          schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, name,
                               zeb::TZEBDataType::dtInteger);
        for (const char* name : {"SubjectMaterial", "ObjectMaterial"})
          schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, name,
                               zeb::TZEBDataType::dtShortString);
        model.SetState(zeb::TZEBState::Ready);
        auto table = model.FindTable("Business", "MatchMaterial");
        auto row = table->NewRecord();
        // The subject is the wall (type 0) with its material, the object the wall face finish
        // (type 36) with its own. Only this pair is entered, in this direction.
        row->SetValue("SubjectElementTypeID", 0);
        row->SetValue("ObjectElementTypeID", 36);
        row->SetValue("SubjectMaterial", "加气混凝土砌块");
        row->SetValue("ObjectMaterial", "混合砂浆");
        table->Append(row);
      };
    Open(AttachedRooms(true));
    // Room 乙 already has the definition with the finishes, so they are placed directly, without a
    // switch.
    auto& room = dynamic_cast<TMXTRoomEDO&>(Named("乙"));
    TMXTCheckEDOErrList errors;
    {
      auto change = MXTEDOSplit::OpenChange(room, "布置");
      MXTAttachedEDOs::PlaceRoomFinishes(room, &errors);
    }
    // One finish for each of the room's four walls once the pair is known, otherwise none at all.
    EXPECT_EQ(AllOfType(36).size(), paired ? 4u : 0u);
    const auto messages = errors.GetMessages();
    EXPECT_EQ(
        std::find(messages.begin(), messages.end(), "所依附的墙面找不到父图元") != messages.end(),
        !paired);
    FBeforeSave = nullptr;
    FAnyMaterial = true;
    TearDown();
  }
}

// Definition rows of an insulating wall "保温墙" (element 7100, its own material given) with two
// layers of 120 (7101 the first from the wall's left edge, 7102 the second).
void AddInsulatingWall(zeb::IZEBModel& model, const std::string& own, const std::string& first,
                       const std::string& second) {
  auto db = model.DatabaseByName("Business");
  model.SetState(zeb::TZEBState::Design);
  for (const char* code : {"InsulatingWall", "InsulatingWallUnit"})
    for (const char* suffix : {"_GEO", "_MXT"}) {
      // The sample writer knows the insulating wall and its layers: their tables are there.
      if (db->TableByName(std::string(code) + suffix)) continue;
      auto schema = db->CreateTable(std::string(code) + suffix)->Schema();
      schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
      auto ref = schema->Fields().Add(zeb::TZEBFieldKind::fkForeignKey, "ElementID");
      auto props = ref->Props();
      props.RefTableName = "Element";
      ref->SetProps(props);
      if (std::string(suffix) == "_MXT") {
        schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "Material",
                             zeb::TZEBDataType::dtShortString);
        continue;
      }
      schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "Thickness",
                           zeb::TZEBDataType::dtInteger);
      // A layer needs just its thickness; the offset and elevation columns below are for the wall
      // itself.
      if (std::string(code) == "InsulatingWallUnit") continue;
      schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "AxisOffset",
                           zeb::TZEBDataType::dtDouble);
      for (const char* name :
           {"StartPtTopElev", "EndPtTopElev", "StartPtBottomElev", "EndPtBottomElev"})
        schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, name,
                             zeb::TZEBDataType::dtShortString);
    }
  model.SetState(zeb::TZEBState::Ready);
  auto add = [&](const std::string& table, std::int32_t id,
                 std::vector<std::pair<const char*, base::Variant>> fields) {
    auto t = model.FindTable("Business", table);
    auto r = t->NewRecord();
    if (id >= 0) r->SetID(id);
    for (const auto& [name, value] : fields) r->SetValue(name, value);
    t->Append(r);
  };
  // The type rows may already be there from the sample writer, so each is added only if its id is
  // free.
  if (!model.FindTable("Business", "ElementTypeDict")->ByID(1))
    add("ElementTypeDict", 1, {{"Code", "InsulatingWall"}, {"Description", "保温墙"}});
  if (!model.FindTable("Business", "ElementTypeDict")->ByID(86))
    add("ElementTypeDict", 86, {{"Code", "InsulatingWallUnit"}, {"Description", "保温墙单元"}});
  add("Element", 7100,
      {{"ElementTypeID", 1},
       {"FloorID", 1},
       {"Description", "保温墙"},
       {"UnitFlag", false},
       {"IsParam", false}});
  add("InsulatingWall_GEO", -1,
      {{"ElementID", 7100},
       {"Thickness", 240},
       {"AxisOffset", 120.0},
       {"StartPtTopElev", "层顶标高"},
       {"EndPtTopElev", "层顶标高"},
       {"StartPtBottomElev", "层底标高"},
       {"EndPtBottomElev", "层底标高"}});
  add("InsulatingWall_MXT", -1, {{"ElementID", 7100}, {"Material", own}});
  // Counted up before use, so the layers become 7101 and 7102. Their order matters: the first one
  // lies at the wall's left edge.
  std::int32_t id = 7100;
  for (const std::string& material : {first, second}) {
    // ElementPID ties the layer to the wall's definition, and the two thicknesses of 120 add up to
    // the wall's 240.
    add("Element", ++id,
        {{"ElementTypeID", 86},
         {"FloorID", 1},
         {"Description", "保温层"},
         {"ElementPID", 7100},
         {"UnitFlag", true},
         {"IsParam", false}});
    add("InsulatingWallUnit_GEO", -1, {{"ElementID", id}, {"Thickness", 120}});
    add("InsulatingWallUnit_MXT", -1, {{"ElementID", id}, {"Material", material}});
  }
}

// Room 甲's right side is an insulating wall whose first layer faces the room. The finishes
// must have the walls' material: the layer facing the room decides for the insulating wall,
// neither its other layer nor the wall's own material.
TEST_F(AttachedFixture, AnInsulatingWallIsJudgedByItsLayerFacingTheRoom) {
  struct TCase {
    const char* Name;
    const char *Own, *First, *Second;
    std::size_t Finishes;
  };
  // The finishes are 混合砂浆 and the plan's other walls 加气混凝土砌块, with no matching table, so the
  // insulating wall is the only one that can carry a finish. The second row gives the right
  // material to the wall and the far layer, which must not count.
  for (const auto& c : std::vector<TCase>{
           {"facing layer matches", "聚苯板", "混合砂浆", "聚苯板", 1},
           {"only the far layer and the wall match", "混合砂浆", "聚苯板", "混合砂浆", 0},
       }) {
    SCOPED_TRACE(c.Name);
    FAnyMaterial = false;
    FBeforeSave = [&c](zeb::IZEBModel& model) {
      AddInsulatingWall(model, c.Own, c.First, c.Second);
    };
    // The right side is left open in the plan; the insulating wall is drawn there after loading.
    TAttachedPlan plan;
    plan.Wall("甲下", {0, 0}, {6240, 0});
    plan.Wall("甲上", {6240, 4240}, {0, 4240});
    plan.Wall("甲左", {0, 4240}, {0, 0});
    plan.Room("甲", 120, 120, 6120, 4120);
    plan.Box("乙", 20000, 0, 23240, 3240);
    plan.Room("乙", 20120, 120, 23120, 3120);
    plan.Slab("B1", 0, 0, 6240, 4240);
    Open(plan);
    auto& room = dynamic_cast<TMXTRoomEDO&>(Named("甲"));
    {
      auto change = MXTEDOSplit::OpenChange(room, "布置");
      auto shape = std::make_unique<TMXTLineShape>();
      // Along +y the left side, where the first layer lies, faces the room.
      shape->SetLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{6240, 0},
                                                        geom::THVNVector2d{6240, 4240}));
      TMXTElementDrawObj* wall = FContainer->AddNewEDO(7100, 1, std::move(shape), nullptr);
      ASSERT_NE(wall, nullptr);
      // Drawing the wall must also have created its two layers, or there would be no facing layer
      // to judge.
      ASSERT_EQ(wall->SubEDOCount(), 2);
      // The room was loaded before its right wall existed, so its region is found again from the
      // walls now around it before the finishes are placed.
      ASSERT_TRUE(room.RebuildRegionFromWalls(false));
      room.SetElementRecord(Definition("乙"));
    }
    std::size_t onInsulating = 0;
    for (auto* edo : AllOfType(36)) {
      EXPECT_EQ(edo->GetParentEDO()->GetElementTypeID(), 1);
      ++onInsulating;
    }
    EXPECT_EQ(onInsulating, c.Finishes);
    FBeforeSave = nullptr;
    FAnyMaterial = true;
    TearDown();
  }
}

// A room of fifty outline edges or more builds its finishes while the walls keep their
// connected groups: it gets what the same room drawn with four edges gets, and afterwards no
// wall keeps a cache.
TEST_F(AttachedFixture, ARoomOfManyEdgesGetsWhatItsPlainTwinGets) {
  TAttachedPlan plan;
  plan.Box("甲", 0, 0, 6240, 4240);
  plan.Room("甲", 120, 120, 6120, 4120);
  plan.Box("丙", 10000, 0, 16240, 4240);
  TSampleElement many;
  many.TypeID = 32;
  many.Name = "丙";
  many.Kind = TShapeKind::Face;
  // 48 points 125 apart, from 10120 to 15995, all on the straight lower edge. With the three
  // remaining corners the outline has 51 points but the same shape as room 甲.
  for (int i = 0; i < 48; ++i) many.Points.push_back({10120 + 6000.0 * i / 48, 120});
  for (TPoint corner : {TPoint{16120, 120}, TPoint{16120, 4120}, TPoint{10120, 4120}})
    many.Points.push_back(corner);
  many.Geo = {{"Thickness", "3000"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}};
  plan.Plan.Add(std::move(many));
  plan.Box("乙", 20000, 0, 23240, 3240);
  plan.Room("乙", 20120, 120, 23120, 3120);
  Open(plan);
  // Makes sure that the points on the straight edge were not merged on loading; with fewer than 50
  // the case would not test a room of many edges.
  ASSERT_GE(Named("丙").GetOutline2d()->GetItems(0).Count(), 50);
  for (const char* name : {"甲", "丙"})
    dynamic_cast<TMXTRoomEDO&>(Named(name)).SetElementRecord(Definition("乙"));
  // Skirting and wall face finish lengths along each room's walls.
  auto lengths = [&](int type, const std::string& box) {
    // Lengths are added up instead of counting finishes, as the many short edges could give a
    // different number of pieces for the same stretch of wall.
    double total = 0;
    for (auto* edo : AllOfType(type))
      if (edo->GetParentEDO()->GetElementRecord()->GetAsString("Description").rfind(box, 0) == 0)
        total += dynamic_cast<TMXTLineShape*>(edo->GetShape())->GetLine()->Length();
    return std::round(total);
  };
  for (int type : {36, 38}) {
    SCOPED_TRACE(type);
    // Keeps the comparison below from passing with nothing placed in either room.
    EXPECT_GT(lengths(type, "甲"), 0);
    EXPECT_EQ(lengths(type, "丙"), lengths(type, "甲"));
  }
  for (auto* wall : AllOfType(0)) EXPECT_EQ(wall->GetCacheData(), nullptr);
}

}  // namespace
}  // namespace mxt::test
