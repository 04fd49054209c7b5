#pragma once

// A drawing of its own for the CAD tests: a small model with the Floor table (floor 1 at
// 3.3 m, floor 2 at 0 m) and the CADOptions table, a floor provider whose current floor the
// test chooses, and lines and texts made the way the import makes them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cad/cad_container.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "model/core/project_model_state.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt::test {

class TCADFloorProvider : public IMXTProjectModelState {
 public:
  std::int32_t GetCurElementTypeID() const override { return -1; }
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return Floor; }
  TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
  std::shared_ptr<zeb::IZEBRecord> Floor;
};

inline std::unique_ptr<TMXTLineShape> CADSegment(double x1, double y1, double x2, double y2) {
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{x1, y1}, geom::THVNVector2d{x2, y2}));
  return shape;
}

inline std::unique_ptr<TMXTPointShape> CADTextPlace(double x, double y, double angle = 0) {
  auto shape = std::make_unique<TMXTPointShape>(nullptr, geom::THVNVector2d());
  shape->SetInsertPoint3d({x, y, 0});
  shape->SetAngle(angle);
  return shape;
}

class TCADDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto floor = db->CreateTable("Floor")->Schema();
    Key(*floor, "FloorID");
    Data(*floor, "StructuralElevation", kFloat);
    auto options = db->CreateTable("CADOptions")->Schema();
    Key(*options, "ID");
    Data(*options, "CADDoorCode", kShort);
    Model->SetState(zeb::TZEBState::Ready);
    auto floors = Model->FindTable("Business", "Floor");
    AddRow(*floors, {{"ID", 1}, {"StructuralElevation", 3.3}});
    AddRow(*floors, {{"ID", 2}, {"StructuralElevation", 0.0}});
    AddRow(*Model->FindTable("Business", "CADOptions"), {{"ID", 1}, {"CADDoorCode", "M"}});
    Source.Model = Model;
    Floors = std::make_shared<TCADFloorProvider>();
    Floors->Floor = floors->ByID(1);
    Drawing = NewDrawing(false);
  }
  void TearDown() override { Drawing.reset(); }

  std::unique_ptr<TMXTCADEdoContainer> NewDrawing(bool noIndex) {
    return std::make_unique<TMXTCADEdoContainer>(nullptr, noIndex, Floors, &Source);
  }
  TMXTCADLineEDO* Line(const std::string& layer, double x1, double y1, double x2, double y2,
                       TMXTCADEdoContainer* drawing = nullptr) {
    return (drawing ? drawing : Drawing.get())
        ->AddLine(layer, 0, CADSegment(x1, y1, x2, y2), 0xFF, 0);
  }
  TMXTCADTextEDO* Text(const std::string& layer, const std::string& text, double x, double y,
                       double height = 3, TMXTCADEdoContainer* drawing = nullptr) {
    return (drawing ? drawing : Drawing.get())
        ->AddText(layer, text, CADTextPlace(x, y), 0xFF00, cadva::Bottom, cadha::Left, height);
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  TMXTZEBDataSource Source;
  std::shared_ptr<TCADFloorProvider> Floors;
  std::unique_ptr<TMXTCADEdoContainer> Drawing;
};

}  // namespace mxt::test
