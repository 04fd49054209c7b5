#pragma once

// Wall identification run as the identify states run an identifier, on side A of the
// generated sample (the CAD actions' fixture) with the wall identifier registered: wall
// border layers "WALL_C" (concrete, type 5) and "WALL_M" (masonry, type 6), a door and
// window line layer "DOOR" (type 18) made when a case draws on it, wall types made for the
// case, and helpers that draw walls as their two border lines. Drawings sit far from the
// sample's own elements so that nothing of the sample is in their way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_actions_fixture.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_element_types.h"
#include "cad/cad_identifiers.h"
#include "cad/cad_identify_states.h"
#include "cad/cad_wall_identifier.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_change.h"
#include "model/core/model_db_utils.h"
#include "model/geometry/line_shape.h"

namespace mxt::test {

inline constexpr char kConcreteWallLayer[] = "WALL_C";
inline constexpr char kMasonryWallLayer[] = "WALL_M";
inline constexpr char kDoorLineLayer[] = "DOOR";
inline constexpr char kWallConcrete[] = "现浇混凝土";
inline constexpr char kWallAerated[] = "加气混凝土";
// Wall sub-types (the Type field): 砌块墙 and 混凝土墙.
inline constexpr int kWallBlockSubType = 0;
inline constexpr int kWallConcreteSubType = 1;
inline constexpr double kWallX = 200000;
inline constexpr double kWallY = 200000;

// A wall as the test reads it back: its type's name, its axis ends and its thickness.
struct TWallSeen {
  std::string Type;
  geom::THVNVector2d Start, End;
  double Width = 0;
  double Length() const { return Start.DistanceTo(End); }
};

class TWallIdentifyTest : public TCADActionsTest {
 protected:
  void SetUp() override {
    TCADActionsTest::SetUp();
    MXTCadIdentifierClasses::InstallIdentifierMaker();
    RegisterWallIdentifiers();
    Drawing->FindOrCreateLayer(kConcreteWallLayer, cadlt::ConcreteWallBorder);
    Drawing->FindOrCreateLayer(kMasonryWallLayer, cadlt::MasonryWallBorder);
    Elements = Model->FindTable("Business", "Element");
  }
  void TearDown() override {
    MXTCadIdentifierClasses::UnregisterAll();
    TCADActionsTest::TearDown();
  }

  std::int32_t Floor() const { return Drawing->GetFloorID(); }
  void SetOption(const std::string& name, int value) {
    Drawing->GetOptions()->GetRecord()->SetAsInteger(name, value);
  }

  // A wall type of the floor (0 wall, 1 insulating wall) with its sub-type index (0 block,
  // 1 concrete), thickness, material and exterior flag. Its Element row ID.
  std::int32_t WallType(const std::string& name, int thickness, const std::string& material,
                        int typeIndex = 0, int kind = 0, int innerOuter = 0) {
    MXTIdentifyCADCommon::TWallTypeRequest request;
    request.ElementTypeID = kind;
    request.WallType = typeIndex;
    request.Thickness = thickness;
    request.Material = material;
    request.Name = name;
    request.WriteInnerOuter = true;
    request.InnerOuterFlag = innerOuter;
    request.FloorID = Floor();
    // A step of its own, so that undoing a run leaves the type.
    TMXTModelChange change(Model, "wall type");
    TElementRecords records;
    EXPECT_TRUE(MXTIdentifyCADCommon::FindOrCreateWallType(*Model, request, records)) << name;
    // The heights a type of the sample carries: from the floor's bottom to its top.
    if (records[1]) {
      records[1]->SetAsString("StartPtTopElev", "层顶标高");
      records[1]->SetAsString("EndPtTopElev", "层顶标高");
      records[1]->SetAsString("StartPtBottomElev", "层底标高");
      records[1]->SetAsString("EndPtBottomElev", "层底标高");
    }
    return records[0] ? records[0]->ID() : -1;
  }
  std::shared_ptr<zeb::IZEBRecord> TypeNamed(const std::string& name) const {
    for (int i = 0; i < Elements->Count(); ++i) {
      auto row = Elements->Item(i);
      if (row->GetAsString("Description") == name && !row->IsNull("FloorID") &&
          row->GetAsInteger("FloorID") == Floor())
        return row;
    }
    return nullptr;
  }
  // The exterior flag of the named type, -1 when it has none.
  int InnerOuter(const std::string& name) const {
    auto type = TypeNamed(name);
    if (!type) return -1;
    for (const auto& row : MXTModelDBUtils::GetElementPropRecords(type))
      if (row && row->HasField("InnerOuterFlag"))
        return row->IsNull("InnerOuterFlag") ? -1 : row->GetAsInteger("InnerOuterFlag");
    return -1;
  }

  // Coordinates are relative to the test's corner (kWallX, kWallY).
  TMXTCADLineEDO* Line(const char* layer, double x1, double y1, double x2, double y2) {
    if (std::string(layer) == kDoorLineLayer)
      Drawing->FindOrCreateLayer(kDoorLineLayer, cadlt::DoorWindowLine);
    return Drawing->AddLine(
        layer, 0, CADSegment(kWallX + x1, kWallY + y1, kWallX + x2, kWallY + y2), 0xFF, 0);
  }
  // A straight wall drawn as its two border lines, thickness apart about the axis a-b.
  void Wall(const char* layer, double x1, double y1, double x2, double y2, double thickness) {
    const double length = std::hypot(x2 - x1, y2 - y1);
    const double nx = -(y2 - y1) / length * thickness / 2;
    const double ny = (x2 - x1) / length * thickness / 2;
    Line(layer, x1 + nx, y1 + ny, x2 + nx, y2 + ny);
    Line(layer, x1 - nx, y1 - ny, x2 - nx, y2 - ny);
  }
  // A closed outline of walls with their axes on the polygon, drawn as the outer and inner
  // border rings a plan shows (each ring's corners meet).
  void Ring(const char* layer, const std::vector<geom::THVNVector2d>& axis, double thickness) {
    for (const double side : {-thickness / 2, thickness / 2}) {
      const std::size_t n = axis.size();
      std::vector<geom::THVNVector2d> corners;
      for (std::size_t i = 0; i < n; ++i) {
        const auto& prev = axis[(i + n - 1) % n];
        const auto& at = axis[i];
        const auto& next = axis[(i + 1) % n];
        const geom::THVNVector2d d1 = (at - prev).Normal(), d2 = (next - at).Normal();
        const geom::THVNVector2d n1(-d1.Y, d1.X), n2(-d2.Y, d2.X);
        // Where the two offset edges meet.
        const geom::THVNVector2d p1 = prev + n1 * side, p2 = at + n2 * side;
        const double cross = d1.X * d2.Y - d1.Y * d2.X;
        const double t = ((p2.X - p1.X) * d2.Y - (p2.Y - p1.Y) * d2.X) / cross;
        corners.push_back(p1 + d1 * t);
      }
      for (std::size_t i = 0; i < n; ++i)
        Line(layer, corners[i].X, corners[i].Y, corners[(i + 1) % n].X, corners[(i + 1) % n].Y);
    }
  }

  std::string TypeIds(const std::vector<std::int32_t>& ids) const {
    std::string text;
    for (std::int32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
  }
  // The whole floor's run of kind 5 as the identify states make it: one model change,
  // answering the question before the run with answer.
  void RunAuto(const std::vector<std::int32_t>& types, int maxGap = 0, int answer = base::kMrYes) {
    Dialogs->QueueAnswer(answer);
    RunCADIdentification(Project.get(), kWallRunCaption, [&] {
      return TMXTIdentifyCADOpter::AutoIdentify(&ActionView, Project.get(), maxGap, TypeIds(types),
                                                5);
    });
  }

  // The walls of the floor in the test's area, in the container's order.
  std::vector<TMXTElementDrawObj*> WallEdos() const {
    std::vector<TMXTElementDrawObj*> walls;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Floor(), TMXTElementTypeSet{0, 1}, true);
    for (it->First(); !it->Eof(); it->Next()) {
      TMXTElementDrawObj* wall = it->Current();
      auto* shape = wall ? dynamic_cast<TMXTLineShape*>(wall->GetShape()) : nullptr;
      if (!shape || !shape->GetLine() || wall->IsDeleted()) continue;
      if (shape->GetLine()->StartPt().X < kWallX - 50000) continue;
      walls.push_back(wall);
    }
    return walls;
  }
  std::vector<TWallSeen> Walls() const {
    std::vector<TWallSeen> seen;
    for (TMXTElementDrawObj* wall : WallEdos()) {
      auto* shape = dynamic_cast<TMXTLineShape*>(wall->GetShape());
      const auto* line = shape->GetLine();
      TWallSeen w;
      w.Type = wall->GetElementRecord() ? wall->GetElementRecord()->GetAsString("Description") : "";
      w.Start = line->StartPt() - geom::THVNVector2d(kWallX, kWallY);
      w.End = line->EndPt() - geom::THVNVector2d(kWallX, kWallY);
      w.Width = shape->GetWidth();
      seen.push_back(w);
    }
    return seen;
  }
  // The walls of the named type.
  std::vector<TWallSeen> WallsOf(const std::string& type) const {
    std::vector<TWallSeen> found;
    for (const auto& w : Walls())
      if (w.Type == type) found.push_back(w);
    return found;
  }

  static constexpr char kWallRunCaption[] = "自动识别墙";
  std::shared_ptr<zeb::IZEBTable> Elements;
};

}  // namespace mxt::test
