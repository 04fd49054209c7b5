// Rooms on small hand-drawn models written like the samples: which walls bound a room, which
// overlapping walls count, which wall finishes and column finishes are the room's.

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "geom/polygon.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/edo_validation.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/room_element.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "platform/zeb_classes.h"
#include "samplegen/sample_plan.h"
#include "samplegen/sample_side.h"
#include "samplegen/sample_writer.h"
#include "tools/samplegen/sample_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;
using samplegen::TPoint;
using samplegen::TSampleElement;
using samplegen::TShapeKind;

// A plan of one floor (0..3.6 m) whose elements the cases add.
struct TRoomPlan {
  samplegen::TSamplePlan Plan;
  TRoomPlan() {
    Plan.Floors = {{1, "1", "首层", 0.0, 3.6, 1}};
    Plan.Extent = {20000, 20000};
  }
  int Wall(const std::string& name, TPoint a, TPoint b, double thickness,
           const char* top = "层顶标高") {
    TSampleElement e;
    e.TypeID = 0;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    const std::string t = std::to_string(thickness), half = std::to_string(thickness / 2);
    e.Geo = {{"Thickness", std::to_string(static_cast<int>(thickness))},
             {"AxisOffset", half},
             {"Width", t},
             {"Len", std::to_string(std::hypot(b.X - a.X, b.Y - a.Y))},
             {"Type", "0"},
             {"StartPtTopElev", top},
             {"EndPtTopElev", top},
             {"StartPtBottomElev", "层底标高"},
             {"EndPtBottomElev", "层底标高"}};
    e.Mxt = {{"Material", "加气混凝土砌块"}, {"ConcreteGrade", ""}};
    return Plan.Add(std::move(e)).Key;
  }
  // The four walls (240) round the square 0..size; the room inside is 120..size-120.
  std::vector<int> Box(double size) {
    return {Wall("下", {0, 0}, {size, 0}, 240), Wall("右", {size, 0}, {size, size}, 240),
            Wall("上", {size, size}, {0, size}, 240), Wall("左", {0, size}, {0, 0}, 240)};
  }
  int Face(int type, const std::string& name, double x1, double y1, double x2, double y2,
           std::map<std::string, std::string> geo, int parent = 0) {
    TSampleElement e;
    e.TypeID = type;
    e.Name = name;
    e.Kind = TShapeKind::Face;
    e.Points = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    e.Geo = std::move(geo);
    e.ParentKey = parent;
    return Plan.Add(std::move(e)).Key;
  }
  int Room(const std::string& name, double x1, double y1, double x2, double y2) {
    return Face(32, name, x1, y1, x2, y2,
                {{"Thickness", "3600"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}});
  }
  // A wall face finish on the left of a->b, part of the wall.
  int Finish(const std::string& name, int wall, TPoint a, TPoint b) {
    TSampleElement e;
    e.TypeID = 36;
    e.Name = name;
    e.Kind = TShapeKind::Line;
    e.Points = {a, b};
    e.ParentKey = wall;
    e.Geo = {{"Thickness", "20"},
             {"AxisOffset", "20"},
             {"Width", "20"},
             {"Len", "1"},
             {"StartPtTopElev", "层顶标高"},
             {"EndPtTopElev", "层顶标高"},
             {"StartPtBottomElev", "层底标高"},
             {"EndPtBottomElev", "层底标高"}};
    e.Mxt = {{"Material", "混合砂浆"}};
    return Plan.Add(std::move(e)).Key;
  }
};

class RoomFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }

  void Open(const TRoomPlan& plan) {
    ::ZEBCreateEngine(&FEngine);
    FFile = fs::temp_directory_path() /
            ("zeb_rooms_" + std::to_string(getpid()) + "_" + std::to_string(++FCount) + ".ZEB");
    auto model = samplegen::BuildTakeoffModel(
        *FEngine, (BinDir() / "data" / "MXT" / "ProjData.ZEB").string(), plan.Plan);
    samplegen::SaveModel(*FEngine, *model, FFile.string());
    FSide = std::make_unique<samplegen::TSampleSide>(
        *FEngine, FFile.string(), (BinDir() / "data" / "SysInfo.ZEB").string(), false);
  }
  void TearDown() override {
    FSide.reset();
    fs::remove(FFile);
  }
  TMXTElementDrawObj* ByName(const std::string& name) {
    auto it = FSide->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current();
          edo && edo->GetElementRecord()->GetAsString("Description") == name)
        return edo;
    throw std::runtime_error("no element " + name);
  }
  TMXTRoomEDO& Room(const std::string& name) { return dynamic_cast<TMXTRoomEDO&>(*ByName(name)); }
  // The rectangle as the room's outline again, in memory and as the plan draws it (loading
  // gives a room the region its walls close).
  void Reshape(TMXTRoomEDO& room, double x1, double y1, double x2, double y2) {
    geom::THVNPolygon2d polygon;
    for (auto [x, y] : {std::pair{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}})
      polygon.AddLinePoint({x, y});
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(polygon);
    room.SetNotifyEnabled(false);
    dynamic_cast<TMXTFaceShape*>(room.GetShape())->SetOutline(std::move(outline));
    room.SetNotifyEnabled(true);
    room.RebuildFaceShape();
    room.SetBoxDirty(true);
  }
  std::vector<std::string> Names(const std::vector<TMXTElementDrawObj*>& edos) {
    std::vector<std::string> names;
    for (auto* edo : edos) names.push_back(edo->GetElementRecord()->GetAsString("Description"));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::unique_ptr<samplegen::TSampleSide> FSide;
  fs::path FFile;
  static inline int FCount = 0;
};

TEST_F(RoomFixture, TwoWallsOnOneAxisOnlyTheOneAboveTheRoomBounds) {
  struct TCase {
    const char* LowTop;  // the first wall drawn on the bottom axis
    bool LowFirst;
  };
  for (auto c : std::vector<TCase>{{"0.5", true}, {"0.5", false}}) {
    TRoomPlan plan;
    if (c.LowFirst) plan.Wall("低", {0, 0}, {6000, 0}, 240, c.LowTop);
    plan.Box(6000);
    if (!c.LowFirst) plan.Wall("低", {0, 0}, {6000, 0}, 240, c.LowTop);
    plan.Room("房间", 120, 120, 5880, 5880);
    // The room stands 1 m up: the low wall ends below it.
    plan.Plan.Elements.back().Geo["BottomElev"] = "层底标高+1";
    Open(plan);
    auto& room = Room("房间");
    ASSERT_TRUE(room.RebuildRegionFromWalls(false)) << c.LowFirst;
    EXPECT_EQ(room.GetEdgeIds(0), std::vector<std::int32_t>{ByName("下")->GetEDOID()})
        << c.LowFirst;
    EXPECT_EQ(room.GetEdgeIds(1), std::vector<std::int32_t>{ByName("右")->GetEDOID()});
  }
}

TEST_F(RoomFixture, TopLimitFromTheLowestSlabElseTheLowestRoomAbove) {
  struct TAbove {
    int Type;  // 19 slab, 32 room
    const char* Elev;
  };
  struct TCase {
    std::vector<TAbove> Above;
    double Limit;
  };
  for (const auto& c : std::vector<TCase>{
           {{}, 3600},                                            // the walls' top
           {{{19, "层底标高+3"}, {19, "层底标高+2.5"}}, 2500},    // the lower slab top
           {{{32, "层底标高+2"}, {19, "层底标高+3"}}, 3000},      // a slab before a room
           {{{32, "层底标高+2.2"}, {32, "层底标高+1.5"}}, 1500},  // the lower room
           {{{19, "层底标高+0.13"}}, 3600},  // underside 10 above the bottom: no limit
           {{{19, "层底标高+0.131"}}, 131},  // 11 above: limits at its top
       }) {
    TRoomPlan plan;
    plan.Box(6000);
    plan.Room("房间", 120, 120, 5880, 5880);
    int n = 0;
    for (const auto& above : c.Above) {
      const std::string name = "上" + std::to_string(++n);
      if (above.Type == 19)
        plan.Face(19, name, 0, 0, 6000, 6000, {{"Thickness", "120"}, {"TopElev", above.Elev}});
      else
        plan.Face(32, name, 120, 120, 5880, 5880,
                  {{"Thickness", "3600"}, {"TopElev", "层顶标高"}, {"BottomElev", above.Elev}});
    }
    Open(plan);
    EXPECT_NEAR(Room("房间").GetHeightInfo().MaxZ, c.Limit, 1e-6) << c.Above.size();
  }
}

TEST_F(RoomFixture, RegionClosedByItsRecordedWalls) {
  TRoomPlan plan;
  plan.Box(6000);
  plan.Room("房间", 120, 120, 5880, 5880);
  plan.Room("大", 60, 60, 5940, 5940);
  Open(plan);
  auto& room = Room("房间");
  EXPECT_TRUE(room.IsRegionClosed());  // its walls were recorded when the model loaded
  room.ResetEdgeInfos();
  EXPECT_FALSE(room.IsRegionClosed());  // nothing recorded
  ASSERT_TRUE(room.RebuildRegionFromWalls(false));
  EXPECT_TRUE(room.IsRegionClosed());
  // Moved onto the walls' centre lines: the axes' square.
  const auto onAxes = room.OffsetOutlineToWalls(room.GetOutline2d()->GetItems(0), true);
  EXPECT_NEAR(onAxes.Area(), 6000.0 * 6000, 1e-3);
  EXPECT_NEAR(room.OffsetOutlineToWalls(onAxes, false).Area(), 5760.0 * 5760, 1e-3);
  // Loading gave a room drawn larger than the region its walls close that region.
  auto& large = Room("大");
  EXPECT_NEAR(large.GetOutline2d()->Area(), 5760.0 * 5760, 1e-3);
  EXPECT_TRUE(large.IsRegionClosed());
  const TMXTBox3d indexed = FSide->Container().GetBoxTreeService()->GetBox(large.GetEDOID());
  EXPECT_NEAR(indexed.MinX, 120, 1e-6);
  EXPECT_NEAR(indexed.MaxY, 5880, 1e-6);
  // Drawn larger again: not closed by its walls.
  Reshape(large, 60, 60, 5940, 5940);
  large.RebuildRegionFromWalls(false);
  EXPECT_FALSE(large.IsRegionClosed());
  // An id that no longer loads.
  dynamic_cast<IRoomEdgeInfo*>(dynamic_cast<TMXTFaceShape*>(room.GetShape())->GetEdgeInfo(0))
      ->SetIds({999999});
  EXPECT_FALSE(room.IsRegionClosed());
}

TEST_F(RoomFixture, OverlappingWallCountsFrom300SquareMillimetres) {
  // A 10 mm stub from the top wall into the room: overlap 10 x (length - 120).
  struct TCase {
    double Length;
    bool Counts;
  };
  for (auto c : std::vector<TCase>{{149.9, false}, {150, true}, {400, true}}) {
    TRoomPlan plan;
    plan.Box(6000);
    plan.Wall("短", {3000, 6000}, {3000, 6000 - c.Length}, 10);
    plan.Room("房间", 120, 120, 5880, 5880);
    Open(plan);
    auto& room = Room("房间");
    ASSERT_TRUE(room.RebuildRegionFromWalls(false));
    const auto names = Names(room.GetBoundaryElements(true));
    EXPECT_EQ(std::count(names.begin(), names.end(), "短"), c.Counts ? 1 : 0) << c.Length;
    EXPECT_EQ(names.size(), c.Counts ? 5u : 4u) << c.Length;
    EXPECT_EQ(room.GetBoundaryElements(false).size(), 4u);
  }
}

TEST_F(RoomFixture, WallFinishesOnTheRoomSideOnly) {
  TRoomPlan plan;
  auto walls = plan.Box(6000);
  plan.Wall("隔", {6000, 0}, {12000, 0}, 240);
  plan.Finish("里", walls[0], {120, 120}, {5880, 120});      // the room's face
  plan.Finish("外", walls[0], {5880, -120}, {120, -120});    // the far face
  plan.Finish("上里", walls[2], {5880, 5880}, {120, 5880});  // along the top wall, inside
  plan.Room("房间", 120, 120, 5880, 5880);
  Open(plan);
  std::vector<TMXTElementDrawObj*> finishes;
  Room("房间").CollectFinishes(finishes);
  EXPECT_EQ(Names(finishes), (std::vector<std::string>{"上里", "里"}));
  Room("房间").GetFinishesOfTypes(finishes, {36});
  EXPECT_EQ(Names(finishes), (std::vector<std::string>{"上里", "里"}));
}

TEST_F(RoomFixture, ColumnAcrossTwoRoomsBelongsToTheLowerId) {
  TRoomPlan plan;
  plan.Box(6000);
  plan.Room("甲", 120, 120, 3000, 5880);
  plan.Room("乙", 3000, 120, 5880, 5880);
  TSampleElement column;
  column.TypeID = 25;
  column.Name = "柱";
  column.Kind = TShapeKind::Point;
  column.Points = {{3000, 3000}};
  column.Geo = {{"SectionTypeID", "0"},    {"SectionWidth", "400"}, {"SectionHeight", "400"},
                {"Perimeter", "1600"},     {"Area", "160000"},      {"TopElev", "层顶标高"},
                {"BottomElev", "层底标高"}};
  column.Mxt = {{"Material", "现浇混凝土"}, {"ConcreteGrade", "C30"}};
  const int key = plan.Plan.Add(std::move(column)).Key;
  plan.Face(39, "柱面", 2780, 2780, 3220, 3220,
            {{"Thickness", "20"}, {"TopElev", "层顶标高"}, {"BottomElev", "层底标高"}}, key);
  Open(plan);
  ASSERT_LT(Room("甲").GetEDOID(), Room("乙").GetEDOID());
  // Neither half closes a region of its own: they keep the walls stored on their edges
  // (bottom, right, top, left), as a saved model has them.
  auto record = [&](TMXTRoomEDO& room, std::vector<const char*> walls) {
    auto* face = dynamic_cast<TMXTFaceShape*>(room.GetShape());
    for (int edge = 0; edge < 4; ++edge)
      if (walls[edge])
        dynamic_cast<IRoomEdgeInfo*>(face->GetEdgeInfo(edge))
            ->SetIds({ByName(walls[edge])->GetEDOID()});
  };
  record(Room("甲"), {"下", nullptr, "上", "左"});
  record(Room("乙"), {"下", "右", "上", nullptr});
  std::vector<TMXTElementDrawObj*> finishes;
  Room("甲").CollectFinishes(finishes);
  EXPECT_EQ(Names(finishes), std::vector<std::string>{"柱面"});
  Room("乙").CollectFinishes(finishes);
  EXPECT_TRUE(finishes.empty());
}

TEST_F(RoomFixture, WallsThatCutTheRoomApart) {
  // Extra walls in the room 120..5880 of the 6000 box; a stub starts on a box wall's axis.
  struct TWall {
    const char* Name;
    TPoint A, B;
    const char* Top = "层顶标高";
  };
  struct TCase {
    const char* Name;
    std::vector<TWall> Walls;
    std::vector<std::string> Offenders;  // empty: no fault
  };
  for (const auto& c : std::vector<TCase>{
           {"across", {{"甲", {3000, 0}, {3000, 6000}}}, {"甲"}},
           {"a stub into the room", {{"甲", {3000, 0}, {3000, 3000}}}, {}},
           {"two stubs closing a corner off",
            {{"甲", {0, 3000}, {3000, 3000}}, {"乙", {3000, 3000}, {3000, 0}}},
            {"甲", "乙"}},
           {"free-standing inside", {{"甲", {1000, 1000}, {4000, 1000}}}, {}},
           // Its lower face clips the room's corner; its axis stays outside.
           {"outside across a corner", {{"甲", {-2000, 3900}, {1000, 6900}}}, {}},
           {"across, but below the room's top",
            {{"甲", {3000, 0}, {3000, 6000}, "层底标高+0.005"}},
            {}},
       }) {
    TRoomPlan plan;
    plan.Box(6000);
    for (const auto& w : c.Walls) plan.Wall(w.Name, w.A, w.B, 240, w.Top);
    plan.Room("房间", 120, 120, 5880, 5880);
    Open(plan);
    auto& room = Room("房间");
    TMXTElementDrawObj* other = nullptr;
    const TMXTEDOCheckContext context{FSide->Container().GetBoxTreeService().get(),
                                      room.GetEDORecord()->Table().get()};
    const auto set = MXTEDOValidation::FindOverlapping(room, context, other);
    if (c.Offenders.empty()) {
      EXPECT_TRUE(set.IsEmpty()) << c.Name;
      continue;
    }
    EXPECT_TRUE(set.Contains(7)) << c.Name;
    ASSERT_NE(other, nullptr) << c.Name;
    const std::string name = other->GetElementRecord()->GetAsString("Description");
    EXPECT_NE(std::find(c.Offenders.begin(), c.Offenders.end(), name), c.Offenders.end())
        << c.Name << ": " << name;
  }
}

TEST_F(RoomFixture, ConnectedWallsCountForHeightsAndFinishes) {
  TRoomPlan plan;
  // On the bottom axis below the room (which stands 1 m up): no boundary, but joined to one.
  const int low = plan.Wall("低", {0, 0}, {6000, 0}, 240, "层底标高+0.5");
  plan.Box(6000);
  // Alongside the bottom wall outside the room, overlapping it by 40 mm.
  plan.Wall("高", {1000, -200}, {5000, -200}, 240, "层底标高+4.2");
  plan.Finish("踢", low, {120, 120}, {5880, 120});
  plan.Room("房间", 120, 120, 5880, 5880);
  plan.Plan.Elements.back().Geo["BottomElev"] = "层底标高+1";
  Open(plan);
  auto& room = Room("房间");
  ASSERT_TRUE(room.RebuildRegionFromWalls(false));
  ASSERT_EQ(Names(room.GetBoundaryElements(false)),
            (std::vector<std::string>{"上", "下", "右", "左"}));
  bool found = false;
  EXPECT_NEAR(room.GetWallHeightBox(found, false).MaxZ, 500, 1e-6);  // the low wall's top
  EXPECT_NEAR(room.GetHeightInfo().MaxZ, 4200, 1e-6);                // the high one beside
  std::vector<TMXTElementDrawObj*> finishes;
  room.CollectFinishes(finishes);
  EXPECT_NE(std::find(finishes.begin(), finishes.end(), ByName("踢")), finishes.end());
}

TEST_F(RoomFixture, FinishSegmentsAlongABoundingWallAndAWallInTheRoom) {
  using TSeg = std::array<double, 4>;
  struct TCase {
    const char* Name;
    double Inset;  // the room's distance from the walls' axes
    const char* Wall;
    bool AxisOutside;
    std::vector<TSeg> Segments;  // either direction
  };
  for (const auto& c : std::vector<TCase>{
           // The room's face of the bottom wall.
           {"bounding wall", 120, "下", true, {{120, 120, 5880, 120}}},
           // A room short of the wall's face: the face opposite the room's edge.
           {"room off the face", 200, "下", true, {{200, 120, 5800, 120}}},
           {"free-standing",
            120,
            "隔",
            false,
            {{1000, 3120, 4000, 3120}, {1000, 2880, 4000, 2880}}},
           {"stub from the bottom wall",
            120,
            "短",
            false,
            {{2880, 120, 2880, 3000}, {3120, 120, 3120, 3000}}},
       }) {
    TRoomPlan plan;
    plan.Box(6000);
    plan.Wall("隔", {1000, 3000}, {4000, 3000}, 240);
    plan.Wall("短", {3000, 0}, {3000, 3000}, 240);
    plan.Room("房间", c.Inset, c.Inset, 6000 - c.Inset, 6000 - c.Inset);
    Open(plan);
    auto& room = Room("房间");
    Reshape(room, c.Inset, c.Inset, 6000 - c.Inset, 6000 - c.Inset);
    // The bottom edge lists the bottom wall.
    dynamic_cast<IRoomEdgeInfo*>(dynamic_cast<TMXTFaceShape*>(room.GetShape())->GetEdgeInfo(0))
        ->SetIds({ByName("下")->GetEDOID()});
    const auto segments = room.GetFinishSegments(*ByName(c.Wall), c.AxisOutside);
    ASSERT_EQ(segments.size(), c.Segments.size()) << c.Name;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const auto& e = c.Segments[i];
      const auto a = segments[i]->StartPt(), b = segments[i]->EndPt();
      const bool forward =
          std::hypot(a.X - e[0], a.Y - e[1]) < 1e-6 && std::hypot(b.X - e[2], b.Y - e[3]) < 1e-6;
      const bool backward =
          std::hypot(b.X - e[0], b.Y - e[1]) < 1e-6 && std::hypot(a.X - e[2], a.Y - e[3]) < 1e-6;
      EXPECT_TRUE(forward || backward)
          << c.Name << " " << i << ": " << a.X << "," << a.Y << " " << b.X << "," << b.Y;
    }
  }
}

TEST_F(RoomFixture, OnlyADrawnOutlineChangeSplitsTheWallFinishesAgain) {
  std::vector<TMXTRoomEDO*> asked;
  MXTRoomElements::SetWallFinishBreaker([&](TMXTRoomEDO& room) {
    asked.push_back(&room);
    return std::vector<TMXTElementDrawObj*>{};
  });
  TRoomPlan plan;
  plan.Box(6000);
  plan.Room("房间", 60, 60, 5940, 5940);
  Open(plan);  // loading rebuilds the room's region
  auto& room = Room("房间");
  ASSERT_TRUE(room.RebuildRegionFromWalls(true));
  EXPECT_TRUE(asked.empty());
  Reshape(room, 120, 120, 5880, 5880);  // quiet
  EXPECT_TRUE(asked.empty());
  auto outline = room.GetOutline2d();
  dynamic_cast<TMXTFaceShape*>(room.GetShape())->SetOutline(std::move(outline));
  EXPECT_EQ(asked, std::vector<TMXTRoomEDO*>{&room});
  MXTRoomElements::SetWallFinishBreaker(nullptr);
}

}  // namespace
}  // namespace mxt::test
