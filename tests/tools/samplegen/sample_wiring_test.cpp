// The element model on the generated sample, set up as the program sets it up: reference-name
// elevation texts have their values, walls lose their openings with the shipped dictionaries
// (as the quantities booked for them do), and a composite deleted and brought back by undo
// keeps its members.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/model_change.h"
#include "model/core/shape_kinds.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/ceiling_elements.h"
#include "model/elements/column_elements.h"
#include "model/elements/composite_elements.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/model_wiring.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_startup.h"
#include "platform/command_log.h"
#include "platform/zeb_classes.h"
#include "projects/qty_store.h"
#include "samplegen/sample_bays.h"
#include "samplegen/sample_fittings.h"
#include "samplegen/sample_quantities.h"
#include "samplegen/sample_side.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWall = 0, kDoor = 4, kWindow = 5, kColumn = 25, kRoom = 32;

std::string SysInfo() {
  return (BinDir() / "data" / "SysInfo.ZEB").string();
}

// What a wall's body holds beyond the wall booked: an end of no height stands 2 mm above and
// below (a face of no height bounds no solid), tapering to nothing at the other end (mm³).
double FlatEndVolume(const TMXTElementDrawObj& edo) {
  const auto* wall = dynamic_cast<const TMXTWallEDO*>(&edo);
  if (!wall || !wall->GetLine()) return 0;
  const int flat = (wall->GetStartTopElev() == wall->GetStartBottomElev()) +
                   (wall->GetEndTopElev() == wall->GetEndBottomElev());
  return flat * wall->GetLine()->Length() * 2 * wall->GetWidth();
}

// How much of an opening's width lies within the wall's length: the whole of a door or window
// in the wall, part of a dormer's window, which reaches across both halves of its front wall.
double WidthWithin(const TMXTElementDrawObj& wall, const TMXTElementDrawObj& opening) {
  auto axis = MXTShapeKinds::AsLineShape(wall.GetShape());
  auto point = MXTShapeKinds::AsPointShape(opening.GetShape());
  const double width = opening.GetPropValues()->GetFloat("OpeningWidth");
  if (!axis || !axis->GetLine() || !point) return width;
  const auto start = axis->GetLine()->StartPt(), end = axis->GetLine()->EndPt();
  const auto d = end - start;
  const double length = axis->GetLine()->Length();
  const auto at = point->GetInsertPoint2d() - start;
  const double along = (at.X * d.X + at.Y * d.Y) / length;
  return std::max(0.0, std::min(length, along + width / 2) - std::max(0.0, along - width / 2));
}

// The small sample of seed 2, and the default one, each generated once into a folder of
// this process (other runs share /tmp).
fs::path GenerateWired(const std::string& options, const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / (name + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string command =
      (BinDir() / "samplegen").string() + " " + options + " " + dir.string() + " > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return dir;
}

const fs::path& Sample() {
  static const fs::path out = GenerateWired("--seed 2", "zeb_sample_wiring_");
  return out;
}

const fs::path& DefaultSample() {
  static const fs::path out = GenerateWired("", "zeb_sample_wiring_default_");
  return out;
}

std::vector<TMXTElementDrawObj*> AllEdos(TMXTEDOContainer& container) {
  std::vector<TMXTElementDrawObj*> all;
  auto it = container.CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next())
    if (TMXTElementDrawObj* edo = it->Current()) all.push_back(edo);
  return all;
}

class SampleWiring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Composite classes come with their element families, which are not built here: a type
    // without a class of its own stands in for one. The registry is shared by the whole
    // process and the first registration of a type wins, so the type is looked for after
    // the built-in classes are in, whichever test ran first.
    MXTElementModelStartup::Initialize();
    // As the program starts: a stair with parts loads as the parametric stair.
    MXTParamModelStartup::Initialize();
    for (int id = 0; id < 125 && CompositeType < 0; ++id)
      if (!MXTElementDrawObj::EDOClassOfType(id)) CompositeType = id;
    ASSERT_GE(CompositeType, 0);
    MXTElementDrawObj::RegisterEDOClass(
        MXTElementDrawObj::EDOClassOf<TMXTCompositeElementEDO>("TMXTCompositeElementEDO"),
        CompositeType);
  }
  static inline int CompositeType = -1;
  static void TearDownTestSuite() {
    fs::remove_all(Sample());
    fs::remove_all(DefaultSample());
  }

  void Open(const std::string& side, const fs::path& sample = Sample()) {
    ::ZEBCreateEngine(&Engine);
    Side = std::make_unique<samplegen::TSampleSide>(
        *Engine, (sample / side / "ProjData.ZEB").string(), SysInfo(), true);
  }

  std::shared_ptr<zeb::IZEBEngine> Engine;
  std::unique_ptr<samplegen::TSampleSide> Side;
};

// "层顶标高" is the top of the element's floor, "层底标高" its bottom; an offset follows in metres.
TEST_F(SampleWiring, EveryReferenceNameElevationHasItsValue) {
  for (const char* side : {"A", "B"}) {
    SCOPED_TRACE(side);
    Open(side);
    auto floors = Side->Model()->FindTable("Business.Floor");
    int checked = 0;
    for (TMXTElementDrawObj* edo : AllEdos(Side->Container())) {
      auto geo = edo->GetGeoRecord();
      auto floor = floors->ByID(edo->GetElementRecord()->GetAsInteger("FloorID"));
      // A room computes its own top (a thin plate at its bottom) whatever its stored text says.
      if (!geo || !floor || edo->GetElementTypeID() == kRoom) continue;
      const double bottom = floor->GetAsFloat("StructuralElevation") * 1000;
      const double top = bottom + floor->GetAsFloat("Height") * 1000;
      for (int f = 0; f < geo->FieldCount(); ++f) {
        auto field = geo->Field(f);
        // A parametric element's parameter text is no elevation.
        if (field->IsNull() || field->GetValue().Type() == base::VarType::Bytes) continue;
        const std::string text = field->GetValue().AsString();
        for (const auto& [name, level] :
             {std::pair{"层顶标高", top}, std::pair{"层底标高", bottom}}) {
          if (text.rfind(name, 0) != 0) continue;
          const std::string offset = text.substr(std::strlen(name));
          const double expected = level + (offset.empty() ? 0 : std::stod(offset) * 1000);
          EXPECT_NEAR(edo->GetPropValues()->GetFloat(field->Name()), expected, 1e-6)
              << NameOf(*edo) << " " << field->Name() << " " << text;
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(Side->Container().GetCheckErrors().Count(), 0);
    Side.reset();
  }
}

// Every wall with doors, windows or holes loses exactly their openings through its thickness,
// and an alcove's recess.
TEST_F(SampleWiring, EveryWallLosesItsOpeningsWithTheShippedDictionaries) {
  Open("A");
  int walls = 0;
  int dormerWalls = 0;
  for (TMXTElementDrawObj* wall : AllEdos(Side->Container())) {
    if (wall->GetElementTypeID() != kWall) continue;
    const double thickness = wall->GetPropValues()->GetFloat("Thickness");
    double openings = 0;  // the volume they take
    int doors = 0;
    std::vector<TMXTElementDrawObj*> subs;
    for (int i = 0; i < wall->SubEDOCount(); ++i) subs.push_back(wall->GetSubEDO(i));
    // A dormer's window hangs in the first half of its front wall and reaches into the second.
    auto kind = [](const TMXTElementDrawObj& part) {
      return part.GetElementRecord()->GetAsInteger("ParamSubID");
    };
    if (TMXTElementDrawObj* dormer = wall->GetCompositeParent()) {
      ++dormerWalls;
      for (TMXTElementDrawObj* part : AllEdos(Side->Container()))
        if (part->GetCompositeParent() == dormer && part->GetElementTypeID() == kWindow &&
            part->GetParentEDO() != wall && kind(*part->GetParentEDO()) == kind(*wall))
          subs.push_back(part);
    }
    for (TMXTElementDrawObj* sub : subs) {
      if (!sub) continue;
      const auto& values = sub->GetPropValues();
      // An alcove takes its recess only.
      if (sub->GetElementTypeID() == samplegen::kAlcove)
        openings += values->GetFloat("SectionWidth") * values->GetFloat("SectionHeight") *
                    values->GetFloat("Depth");
      if (sub->GetElementTypeID() != kDoor && sub->GetElementTypeID() != kWindow &&
          sub->GetElementTypeID() != samplegen::kWallOpening)
        continue;
      doors += sub->GetElementTypeID() == kDoor;
      openings += thickness * WidthWithin(*wall, *sub) * values->GetFloat("OpeningHeight");
    }
    if (openings == 0) continue;
    EXPECT_NEAR(Volume(*wall, true) - Volume(*wall, false), openings, 1) << NameOf(*wall);
    walls += doors > 0;
  }
  EXPECT_GE(walls, 3);
  EXPECT_EQ(dormerWalls, 4);
}

// What the sample books for a wall is what its body less its openings measures: the volume,
// and the area times the thickness, on both sides (B's thicker wall among them).
TEST_F(SampleWiring, BookedWallQuantitiesMeasureTheWallLessItsOpenings) {
  for (const char* side : {"A", "B"}) {
    SCOPED_TRACE(side);
    Open(side);
    auto store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild(samplegen::kSampleSoftwareVersion);
    store->Open((Sample() / side / "ProjData.Qty").string());
    int walls = 0, opened = 0;
    for (TMXTElementDrawObj* wall : AllEdos(Side->Container())) {
      if (wall->GetElementTypeID() != kWall) continue;
      std::map<std::string, double> booked;
      for (const auto& r : store->GetReportQty(true, wall->GetEDOID())) booked[r.Code] = r.Quantity;
      const double volume = (Volume(*wall, false) - FlatEndVolume(*wall)) / 1e9;
      const double thickness = wall->GetPropValues()->GetFloat("Thickness") / 1000;
      EXPECT_NEAR(booked["TJ"], volume, 1e-6) << NameOf(*wall);
      // An alcove takes from the volume, not from the face.
      double recess = 0;
      for (int i = 0; i < wall->SubEDOCount(); ++i)
        if (TMXTElementDrawObj* sub = wall->GetSubEDO(i);
            sub && sub->GetElementTypeID() == samplegen::kAlcove)
          recess += sub->GetPropValues()->GetFloat("SectionWidth") *
                    sub->GetPropValues()->GetFloat("SectionHeight") *
                    sub->GetPropValues()->GetFloat("Depth") / 1e9;
      EXPECT_NEAR(booked["MJ"] * thickness, volume + recess, 1e-6) << NameOf(*wall);
      ++walls;
      opened += Volume(*wall, true) / 1e9 - volume > 0.1;
    }
    store->Close();
    EXPECT_GT(walls, 10);
    // Three doors, two windows and a swing window's opening on floor 1; two windows, a
    // door-window, a hole, a ribbon window and a ribbon hole on floor 2.
    EXPECT_EQ(opened, 12);
    Side.reset();
  }
}

// The thicker wall B plants (370 for 240) books and builds its band less its door through
// the extra 130 mm: in the default sample a bay of 4.2 m on a storey of 3.6 m, so
// (4.2 x 3.6 - 1.0 x 2.1) x 0.13 m3; every wall of both samples books what its body
// measures. Every 500 x 500 column builds and books 0.25 m2 times its height: its storey's, or,
// standing on a pile cap on the ground storey, its storey's and the 1.6 m down to the bottom of
// the cap's bedding (1.5 m below the storey's bottom, 0.1 thick; side B lays the one under
// KZ1-0-1 0.15 thick).
TEST_F(SampleWiring, ThePlantedWallAndTheColumnsBuildWhatTheSampleMeasures) {
  for (const fs::path* sample : {&DefaultSample(), &Sample()}) {
    SCOPED_TRACE(sample->string());
    std::map<std::string, double> thickWall;
    double wallLength = 0, wallHeight = 0, doorArea = 0;
    for (const char* side : {"A", "B"}) {
      SCOPED_TRACE(side);
      Open(side, *sample);
      auto store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild(samplegen::kSampleSoftwareVersion);
      store->Open((*sample / side / "ProjData.Qty").string());
      auto floors = Side->Model()->FindTable("Business.Floor");
      int columns = 0, standing = 0;
      for (TMXTElementDrawObj* edo : AllEdos(Side->Container())) {
        if (edo->GetElementTypeID() == kWall) {
          std::map<std::string, double> booked;
          for (const auto& r : store->GetReportQty(true, edo->GetEDOID()))
            booked[r.Code] = r.Quantity;
          EXPECT_NEAR(booked["TJ"], (Volume(*edo, false) - FlatEndVolume(*edo)) / 1e9, 1e-6)
              << NameOf(*edo);
        }
        if (NameOf(*edo) == "Q-南1" && edo->GetFloorID() == 1) {
          auto* wall = dynamic_cast<TMXTWallEDO*>(edo);
          ASSERT_NE(wall, nullptr);
          double booked = -1;
          for (const auto& r : store->GetReportQty(true, edo->GetEDOID()))
            if (r.Code == "TJ") booked = r.Quantity;
          thickWall[side] = Volume(*edo, false) / 1e9;
          EXPECT_NEAR(booked, thickWall[side], 1e-6);
          wallLength = wall->GetLine()->Length() / 1000;
          wallHeight = (wall->GetStartTopElev() - wall->GetStartBottomElev()) / 1000;
          doorArea = 0;
          for (int i = 0; i < edo->SubEDOCount(); ++i)
            if (edo->GetSubEDO(i)->GetElementTypeID() == kDoor)
              doorArea += edo->GetSubEDO(i)->GetPropValues()->GetFloat("OpeningWidth") *
                          edo->GetSubEDO(i)->GetPropValues()->GetFloat("OpeningHeight") / 1e6;
        }
        if (edo->GetElementTypeID() != kColumn ||
            edo->GetPropValues()->GetFloat("SectionWidth") != 500)
          continue;
        auto floor = floors->ByID(edo->GetFloorID());
        ASSERT_NE(floor, nullptr);
        EXPECT_NE(dynamic_cast<TMXTColumnEDO*>(edo), nullptr);
        double height = floor->GetAsFloat("Height");
        if (edo->GetPropValues()->GetStoredString("BottomElev") == "基础底标高") {
          height += std::string(side) == "B" && NameOf(*edo) == "KZ1-0-1" ? 1.65 : 1.6;
          ++standing;
        }
        EXPECT_NEAR(Volume(*edo, false) / 1e9, 0.25 * height, 1e-9) << NameOf(*edo);
        double booked = -1;
        for (const auto& r : store->GetReportQty(true, edo->GetEDOID()))
          if (r.Code == "TJ") booked = r.Quantity;
        EXPECT_NEAR(booked, 0.25 * height, 1e-6) << NameOf(*edo);
        ++columns;
      }
      store->Close();
      EXPECT_GT(columns, 10);
      EXPECT_GE(standing, 6);
      Side.reset();
    }
    ASSERT_EQ(thickWall.size(), 2u);
    EXPECT_NEAR(thickWall["B"] - thickWall["A"], (wallLength * wallHeight - doorArea) * 0.13, 1e-9);
    if (sample == &DefaultSample()) {
      EXPECT_NEAR(thickWall["B"] - thickWall["A"], (4.2 * 3.6 - 1.0 * 2.1) * 0.13, 1e-9);
    }
  }
}

// The room finishes load as their own classes; the ceiling hangs under its slab, so its top
// is the slab's underside.
TEST_F(SampleWiring, FloorFinishesAndCeilingsLoadAsTheirOwnClasses) {
  for (const fs::path* sample : {&DefaultSample(), &Sample()}) {
    SCOPED_TRACE(sample->string());
    for (const char* side : {"A", "B"}) {
      SCOPED_TRACE(side);
      Open(side, *sample);
      int floorFinishes = 0, ceilings = 0;
      for (TMXTElementDrawObj* edo : AllEdos(Side->Container())) {
        const int type = edo->GetElementTypeID();
        if (type == TMXTFloorFinishEDO::kTypeID) {
          EXPECT_NE(dynamic_cast<TMXTFloorFinishEDO*>(edo), nullptr);
          ++floorFinishes;
        }
        if (type == TMXTHungCeilingEDO::kTypeID) {
          EXPECT_NE(dynamic_cast<TMXTHungCeilingEDO*>(edo), nullptr);
        }
        if (type == TMXTIsolatedColumnFinishEDO::kTypeID) {
          EXPECT_NE(dynamic_cast<TMXTIsolatedColumnFinishEDO*>(edo), nullptr);
        }
        if (type != TMXTCeilingEDO::kTypeID) continue;
        auto* ceiling = dynamic_cast<TMXTCeilingEDO*>(edo);
        ASSERT_NE(ceiling, nullptr);
        ASSERT_NE(ceiling->GetHostSlab(), nullptr);
        // A dormer's ceilings hang under its top slab's panes: measured with the dormer.
        if (edo->GetCompositeParent()) continue;
        EXPECT_DOUBLE_EQ(edo->GetPropValues()->GetFloat("TopElev"), 3480) << NameOf(*edo);
        EXPECT_DOUBLE_EQ(edo->GetPropValues()->GetFloat("BottomElev"), 2480);
        ++ceilings;
      }
      EXPECT_GT(floorFinishes, 0);
      EXPECT_GT(ceilings, 0);
      Side.reset();
    }
  }
}

// Rooms follow the walls that bound them: a room whose wall goes, or whose wall moves so
// that the room is no longer closed, goes too; a wall elsewhere leaves it. The rooms an
// element bounds are gathered here as the room operator will: the rooms naming the element
// on one of their edges.
TEST_F(SampleWiring, RoomsGoWithTheWallsThatCloseThem) {
  struct TCase {
    const char* Name;
    bool Bounding;  // a wall of the room, else a wall of the same floor that is not
    bool Move;      // moved across by 500, else deleted
    bool RoomGoes;
  };
  for (const TCase& c : {TCase{"delete a bounding wall", true, false, true},
                         TCase{"move a bounding wall", true, true, true},
                         TCase{"delete another wall", false, false, false}}) {
    SCOPED_TRACE(c.Name);
    ::ZEBCreateEngine(&Engine);
    auto model = Engine->CreateModel(true);
    Engine->GetLoader()->Load((Sample() / "A" / "ProjData.ZEB").string(), *model);
    model->SetState(zeb::TZEBState::Ready);
    TMXTZEBDataSource source;
    source.Model = model;
    source.SysInfoModel = Engine->CreateModel(false);
    Engine->GetLoader()->Load(SysInfo(), *source.SysInfoModel);
    source.SysInfoModel->SetState(zeb::TZEBState::Ready);
    ASSERT_TRUE(MXTElementSectionBuilder::BuildAllSections(source).empty());
    auto log = std::make_shared<zeb::TZEBStreamCommandLog>(model);
    auto container = std::make_unique<TMXTEDOContainer>(source, true, nullptr, "", nullptr);
    auto wiring = std::make_unique<TMXTModelWiring>(model, *container, log);
    const auto bounds = [](TMXTRoomEDO& room, std::int32_t id) {
      auto* face = dynamic_cast<TMXTFaceShape*>(room.GetShape());
      for (int i = 0; face && i < face->GetEdgeInfoCount(); ++i)
        for (std::int32_t edge : room.GetEdgeIds(i))
          if (edge == id) return true;
      return false;
    };
    std::vector<TMXTRoomEDO*> all;
    for (TMXTElementDrawObj* edo : AllEdos(*container))
      if (auto* room = dynamic_cast<TMXTRoomEDO*>(edo)) all.push_back(room);
    MXTRoomElements::SetRoomCollector(
        [&](TMXTElementDrawObj* edo, std::vector<TMXTRoomEDO*>& rooms, int, int) {
          for (TMXTRoomEDO* room : all)
            if (!room->IsDeleted() && bounds(*room, edo->GetEDOID())) rooms.push_back(room);
        });
    ASSERT_FALSE(all.empty());
    TMXTRoomEDO* room = all.front();
    const std::int32_t roomID = room->GetEDOID();
    ASSERT_TRUE(room->IsRegionClosed());
    TMXTWallEDO* wall = nullptr;
    for (TMXTElementDrawObj* edo : AllEdos(*container))
      if (edo->GetElementTypeID() == kWall && edo->GetFloorID() == room->GetFloorID() &&
          bounds(*room, edo->GetEDOID()) == c.Bounding && !wall)
        wall = dynamic_cast<TMXTWallEDO*>(edo);
    ASSERT_NE(wall, nullptr);
    {
      TMXTModelChange change(model, "编辑");
      if (c.Move) {
        auto* shape = dynamic_cast<TMXTLineShape*>(wall->GetShape());
        ASSERT_NE(shape, nullptr);
        auto line = shape->GetLine()->Clone();
        const geom::THVNVector2d across = line->StartDirection().RotateHalfPi() * 500.0;
        line->SetExactVertex(line->StartPt() + across, line->EndPt() + across);
        shape->SetLine(std::move(line));
      } else {
        wall->Delete(0);
      }
    }
    EXPECT_EQ(container->LoadEDOByID(roomID) == nullptr, c.RoomGoes);
    MXTRoomElements::SetRoomCollector(nullptr);
    wiring.reset();
    container.reset();
    MXTElementSectionBuilder::FreeSections(source);
  }
}

// The sample opened on an undoable model with a command log: a composite made of a sample
// door (hosted in its wall) and a window, deleted, comes back with both by undo and goes again
// by redo.
TEST_F(SampleWiring, UndoingACompositeDeletionRestoresItWithItsMembers) {
  ::ZEBCreateEngine(&Engine);
  auto model = Engine->CreateModel(true);
  Engine->GetLoader()->Load((Sample() / "A" / "ProjData.ZEB").string(), *model);
  model->SetState(zeb::TZEBState::Ready);
  TMXTZEBDataSource source;
  source.Model = model;
  source.SysInfoModel = Engine->CreateModel(false);
  Engine->GetLoader()->Load(SysInfo(), *source.SysInfoModel);
  source.SysInfoModel->SetState(zeb::TZEBState::Ready);
  ASSERT_TRUE(MXTElementSectionBuilder::BuildAllSections(source).empty());
  auto log = std::make_shared<zeb::TZEBStreamCommandLog>(model);
  auto container = std::make_unique<TMXTEDOContainer>(source, true, nullptr, "", nullptr);
  auto wiring = std::make_unique<TMXTModelWiring>(model, *container, log);

  // The composite's type and its element row: the sample draws none.
  auto types = model->FindTable("Business.ElementTypeDict");
  if (!types->ByID(CompositeType)) {
    auto type = types->NewRecord();
    type->SetID(CompositeType);
    type->SetValue("Code", base::Variant("Composite"));
    types->Append(type);
  }
  TMXTElementDrawObj *door = nullptr, *window = nullptr;
  for (TMXTElementDrawObj* edo : AllEdos(*container)) {
    if (!door && edo->GetElementTypeID() == kDoor && edo->GetParentEDO()) door = edo;
    if (!window && edo->GetElementTypeID() == kWindow && edo->GetParentEDO()) window = edo;
  }
  ASSERT_TRUE(door && window);
  TMXTElementDrawObj* wall = door->GetParentEDO();
  auto elements = model->FindTable("Business.Element");
  auto row = elements->NewRecord();
  row->SetValue("ElementTypeID", base::Variant(CompositeType));
  row->SetValue("FloorID", base::Variant(door->GetFloorID()));
  row->SetValue("Description", base::Variant("PC-1"));
  const std::int32_t elementID = elements->Append(row)->ID();
  model->TakePendingCommand();  // the set-up is no undo step

  TMXTElementDrawObj* composite;
  {
    TMXTModelChange change(model, "画飘窗");
    composite = container->AddNewEDO(elementID, door->GetFloorID(),
                                     std::make_unique<TMXTPointShape>(), nullptr);
    door->SetCompositeParent(composite);
    window->SetCompositeParent(composite);
  }
  auto* members = dynamic_cast<TMXTCompositeElementEDO*>(composite);
  ASSERT_NE(members, nullptr) << "another class was registered for the composite's type first";
  ASSERT_EQ(members->GetMemberCount(), 2);
  const std::int32_t compositeID = composite->GetEDOID(), doorID = door->GetEDOID(),
                     windowID = window->GetEDOID();
  {
    TMXTModelChange change(model, "删除");
    composite->Delete(0);
  }
  EXPECT_EQ(container->LoadEDOByID(compositeID), nullptr);
  EXPECT_EQ(container->LoadEDOByID(doorID), nullptr);

  log->Undo();
  auto* back = dynamic_cast<TMXTCompositeElementEDO*>(container->LoadEDOByID(compositeID));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetMemberCount(), 2);
  for (std::int32_t id : {doorID, windowID}) {
    TMXTElementDrawObj* member = container->LoadEDOByID(id);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->GetCompositeParent(), back);
    EXPECT_NE(member->GetParentEDO(), nullptr);
  }
  EXPECT_EQ(container->LoadEDOByID(doorID)->GetParentEDO(), wall);
  log->Redo();
  EXPECT_EQ(container->LoadEDOByID(compositeID), nullptr);
  EXPECT_EQ(container->LoadEDOByID(doorID), nullptr);
  EXPECT_EQ(container->LoadEDOByID(windowID), nullptr);

  wiring.reset();
  container.reset();
  MXTElementSectionBuilder::FreeSections(source);
}

}  // namespace
}  // namespace mxt::test
