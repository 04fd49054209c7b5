/*
 * Gives line identification tests a ready identifier and a drawing with a typed border layer.
 * SetUp picks a wall row with a positive thickness from the sample; Identifier copies the
 * thickness into a new TWallLineIdentifier, and the test sets WallType on it when walls are
 * wanted. CreateElements turns spans into walls, FitToSupports fits the identified ones to
 * columns, and Walls reads the result back from the project's container.
 */
#pragma once

// The line identifier on side A of the generated sample: a small concrete identifier that
// reads the concrete wall border layer "WALL" (type 5) and makes walls of one of the sample's
// wall types on the drawing's floor, and helpers that draw border lines and make and read
// walls. Drawings sit far from the sample's own elements.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_identify_fixture.h"
#include "cad/cad_line_identifier.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/geometry/line_shape.h"

namespace mxt::test {

inline constexpr char kWallBorderLayer[] = "WALL";
inline constexpr double kFarX = 300000;
inline constexpr double kFarY = 300000;

// Makes a wall of WallType on every span and keeps the walls it made.
class TWallLineIdentifier : public TMXTCADLineIdentifier {
 public:
  using TMXTCADLineIdentifier::TMXTCADLineIdentifier;

  std::shared_ptr<zeb::IZEBRecord> WallType;  // none: the maximum width is 0
  double Thickness = 0;
  double SupportExtend = 10;
  std::vector<TMXTElementDrawObj*> Created;

  TMXTCADLayerTypes GetLayerTypes() const override {
    return CADLayerTypeBit(cadlt::ConcreteWallBorder);
  }
  TMXTCadElementTypeSet GetElementTypeSet() const override {
    TMXTCadElementTypeSet types;
    types.set(0);
    types.set(1);
    return types;
  }
  double GetMaxWidth() override { return WallType ? Thickness : 0; }
  double GetSupportExtend() override { return SupportExtend; }
  void RefineSpans(TSpanInfos&) override {}
  std::unique_ptr<TSpanInfos> CreateSpanInfos(TSpanPairFormed onPairFormed,
                                              double maxWidth) override {
    auto spans = std::make_unique<TWallSpanInfos>(std::move(onPairFormed), maxWidth);
    spans->Thicknesses = {static_cast<std::int32_t>(std::lround(Thickness))};
    return spans;
  }
  // The axis lines are gathered once for all spans. A span whose wall cannot be made is passed
  // over, and the null test is repeated after SplitAndValidate so that a wall cleared there is
  // neither registered nor kept in Created.
  void CreateElements(TSpanInfos& spans, const std::string&) override {
    const std::vector<TCustomAxisEDO*> axes = CollectAxisLines();
    for (int i = 0; i < spans.Count(); ++i) {
      TMXTElementDrawObj* wall = AddWall(*spans.Items(i).Line);
      if (wall == nullptr) continue;
      SnapAxisOffset(*wall, axes);
      SplitAndValidate(wall, Thickness);
      if (wall == nullptr) continue;
      AddIdentified(wall);
      Created.push_back(wall);
    }
  }
  void FitToSupports() override {
    // Works on the registered walls, not on Created, so it has to run after CreateElements. Null
    // entries are skipped.
    for (TMXTElementDrawObj* wall : GetIdentified())
      if (wall != nullptr) FitToColumns(*wall);
  }

  // Returns null when there is no container or no WallType. The shape gets a clone of the line, so
  // the caller keeps its own, and the shape itself is handed over to the container.
  TMXTElementDrawObj* AddWall(const geom::THVNCustomLine2d& line) {
    TMXTEDOContainer* container = GetEdoContainer();
    if (container == nullptr || !WallType) return nullptr;
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(line.Clone());
    return container->AddNewEDO(WallType->ID(), GetDrawing()->GetFloorID(), std::move(shape),
                                nullptr);
  }
};

class TLineIdentifierTest : public TCADIdentifyTest {
 protected:
  void SetUp() override {
    TCADIdentifyTest::SetUp();
    Drawing->FindOrCreateLayer(kWallBorderLayer, cadlt::ConcreteWallBorder);
    auto elements = Model->FindTable("Business", "Element");
    // Takes the first element row of type 0 on the drawing's floor with a thickness above zero.
    // IsNull is asked before the floor is compared, so a row without a floor is passed over.
    for (int i = 0; i < elements->Count() && !WallType; ++i) {
      auto row = elements->Item(i);
      if (row->GetAsInteger("ElementTypeID") != 0 || row->IsNull("FloorID") ||
          row->GetAsInteger("FloorID") != Drawing->GetFloorID())
        continue;
      auto geo = MXTModelDBUtils::GetElementGeoRecord(row);
      if (geo && geo->HasField("Thickness") && geo->GetAsInteger("Thickness") > 0) {
        WallType = row;
        Thickness = geo->GetAsInteger("Thickness");
      }
    }
    // A fatal failure in SetUp keeps the test body from running, so tests can use WallType without
    // checking it.
    ASSERT_NE(WallType, nullptr);
  }

  // WallType is not copied: until a test sets it, GetMaxWidth gives 0 and AddWall makes nothing.
  std::unique_ptr<TWallLineIdentifier> Identifier() {
    auto identifier = TMXTCadIdentifier::Create<TWallLineIdentifier>(&View, Project.get());
    identifier->Thickness = Thickness;
    return identifier;
  }
  TMXTCADLineEDO* BorderLine(double x1, double y1, double x2, double y2) {
    return Drawing->AddLine(kWallBorderLayer, 0, CADSegment(x1, y1, x2, y2), 0xFF, 0);
  }
  std::vector<TMXTCADLineEDO*> BorderLines() const {
    std::vector<TMXTCADLineEDO*> lines;
    TMXTCADLayer* layer = Drawing->GetLayers()->FindLayer(kWallBorderLayer);
    for (int i = 0; layer != nullptr && i < layer->GetCount(); ++i)
      if (auto* line = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i))) lines.push_back(line);
    return lines;
  }
  // "x1,y1-x2,y2" relative to an origin, rounded, from the lower end.
  static std::string Describe(const TMXTCADLineEDO* line, double ox, double oy) {
    // The end with the smaller X comes first, with Y deciding a tie, so the drawing direction does
    // not matter. With origin 300000,300000 a line from 300200,300000 to 300000,300000 reads
    // "0,0-200,0".
    geom::THVNVector2d a = line->GetLine()->StartPt();
    geom::THVNVector2d b = line->GetLine()->EndPt();
    if (b.X < a.X || (b.X == a.X && b.Y < a.Y)) std::swap(a, b);
    const auto n = [](double v) { return std::to_string(std::lround(v)); };
    return n(a.X - ox) + "," + n(a.Y - oy) + "-" + n(b.X - ox) + "," + n(b.Y - oy);
  }
  // Lists the live objects of element types 0 and 1 on the drawing's floor, whoever made them, so
  // a test that counts new walls must allow for those already there.
  std::vector<TMXTElementDrawObj*> Walls() const {
    std::vector<TMXTElementDrawObj*> walls;
    auto it = Project->GetEDOContainer()->CreateIteratorByFloorAndTypes(
        Drawing->GetFloorID(), TMXTElementTypeSet{0, 1}, false);
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() != nullptr && !it->Current()->IsDeleted()) walls.push_back(it->Current());
    return walls;
  }
  TMXTElementDrawObj* AddWall(const geom::THVNCustomLine2d& line) {
    auto identifier = Identifier();
    identifier->WallType = WallType;
    return identifier->AddWall(line);
  }
  static const geom::THVNCustomLine2d* Line(const TMXTElementDrawObj& wall) {
    const auto* shape = dynamic_cast<const TMXTLineShape*>(wall.GetShape());
    return shape != nullptr ? shape->GetLine() : nullptr;
  }
  // The wall must have a line shape: unlike in Line, the cast result is used unchecked here and in
  // AxisOffset.
  static double Width(const TMXTElementDrawObj& wall) {
    return dynamic_cast<const TMXTLineShape*>(wall.GetShape())->GetWidth();
  }
  static double AxisOffset(const TMXTElementDrawObj& wall) {
    return dynamic_cast<const TMXTLineShape*>(wall.GetShape())->GetAxisOffset();
  }

  std::shared_ptr<zeb::IZEBRecord> WallType;
  double Thickness = 0;
};

}  // namespace mxt::test
