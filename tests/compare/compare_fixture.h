/*
 * Builds test elements in two ways and opens a whole sample project for tests that need one. The
 * face and line helpers go through one function that gives the shape and its element the same
 * property object. The model-backed class creates database rows first and makes drawn objects from
 * them, so its elements have ids, floors and names. The sample fixture depends on order: classes
 * start before the sides, the sides before the project, and everything stops in reverse.
 */
#pragma once

// Elements without a model for the comparison tests (a face over a box, a line between two
// points, with the properties a test gives), and the generated sample comparison opened in a
// sandbox.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "base/dialogs.h"
#include "compare/vpq_project.h"
#include "framework/framework_test_util.h"
#include "framework/sys_model_manager.h"
#include "geom/curve.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_model_startup.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"

namespace vpq::test {

using TProps = std::map<std::string, double>;

// Stores every value both as an integer and as a double, so code may read it by either type. The
// integer is cut towards zero, so 2500.5 is kept as 2500 beside the exact double, and a value has
// to fit 32 bits.
inline std::shared_ptr<mxt::test::TMapPropValues> Props(const TProps& props) {
  auto values = std::make_shared<mxt::test::TMapPropValues>();
  for (const auto& [name, value] : props) {
    values->Integers[name] = static_cast<std::int32_t>(value);
    values->Floats[name] = value;
  }
  return values;
}

inline std::unique_ptr<mxt::test::TTestEDO> ElementOf(std::unique_ptr<mxt::TMXTShape> shape,
                                                      int type, const TProps& props) {
  auto values = Props(props);
  // Done before Create, which takes the shape away. A null shape is allowed, and the element still
  // gets the properties.
  if (shape) shape->SetPropValues(values);
  auto edo = std::make_unique<mxt::test::TTestEDO>();
  edo->Create(nullptr, std::move(shape), values);
  edo->SetElementTypeID(type);
  return edo;
}

inline std::unique_ptr<mxt::test::TTestEDO> FaceElement(double x1, double y1, double x2, double y2,
                                                        int type, const TProps& props = {}) {
  auto face = std::make_unique<mxt::TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
  face->SetOutline(std::move(outline));
  return ElementOf(std::move(face), type, props);
}

// Takes over any kind of axis curve; the overload below wraps two points in a straight line and
// comes here.
inline std::unique_ptr<mxt::test::TTestEDO> LineElement(
    std::unique_ptr<geom::THVNCustomLine2d> axis, int type, const TProps& props = {}) {
  auto line = std::make_unique<mxt::TMXTLineShape>();
  line->SetLine(std::move(axis));
  return ElementOf(std::move(line), type, props);
}

inline std::unique_ptr<mxt::test::TTestEDO> LineElement(geom::THVNVector2d a, geom::THVNVector2d b,
                                                        int type, const TProps& props = {}) {
  return LineElement(std::make_unique<geom::THVNLine2d>(a, b), type, props);
}

// A takeoff model of two floors ("首层" code 1, "第2层" code 2) whose elements carry names,
// and elements over its rows (no shape) that the compare items describe.
class TNamedElements {
 public:
  TNamedElements() {
    using namespace mxt::test;
    Model = Engine()->CreateModel(true);
    auto db = Model->CreateDatabase("Business");
    Data(*AddTypeTable(*db), "Description", kShort);
    auto floor = AddFloorTable(*db);
    Data(*floor, "Code", kShort);
    Data(*floor, "Description", kShort);
    Data(*floor, "StartFloorNo", kInt);
    AddElementTable(*db);
    AddEDOTable(*db);
    // All tables and columns are defined before this point. The rows go in under Load, and Ready
    // is set once the fixed rows exist.
    Model->SetState(zeb::TZEBState::Load);
    // Only types 15 (beam) and 0 (wall) have a dictionary row, so an element of another type has
    // no type description here.
    AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", 15}, {"Description", "梁"}});
    AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", 0}, {"Description", "墙"}});
    AddRow(*Model->FindTable("Business", "Floor"),
           {{"ID", 1}, {"Code", "1"}, {"Description", "首层"}, {"StdFloorCount", 1}});
    AddRow(*Model->FindTable("Business", "Floor"),
           {{"ID", 2}, {"Code", "2"}, {"Description", "第2层"}, {"StdFloorCount", 1}});
    Model->SetState(zeb::TZEBState::Ready);
  }
  // An element row unless it exists, and a drawn object of it.
  mxt::test::TTestEDO& Add(int edoID, int elementID, int type, int floor, const std::string& name) {
    using namespace mxt::test;
    auto elements = Model->FindTable("Business", "Element");
    mxt::test::TElementRows rows;
    // One element may be drawn several times: with an id already present, its row is reused and
    // the given name goes unused, while the floor still applies to the new drawn object.
    rows.Element = elements->ByID(elementID);
    if (!rows.Element)
      rows.Element = AddRow(
          *elements,
          {{"ID", elementID}, {"ElementTypeID", type}, {"FloorID", floor}, {"Description", name}});
    rows.EDO = AddRow(*Model->FindTable("Business", "ElementDrawObj"),
                      {{"ID", edoID}, {"ElementID", elementID}, {"FloorID", floor}});
    Elements.push_back(MakeEDO(rows));
    Elements.back()->SetElementTypeID(type);
    // The reference stays valid as more elements are added, because the vector moves its pointers
    // and not the objects.
    return *Elements.back();
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  // Declared after the model, so the elements are destroyed before the rows they were made from.
  std::vector<std::unique_ptr<mxt::test::TTestEDO>> Elements;
};

// The generated sample comparison (sides A and B of one building), opened from a copy.
class SampleComparison : public ::testing::Test {
 protected:
  // The element and parametric classes, as the program starts them.
  static void SetUpTestSuite() { mxt::test::StartSampleClasses(); }
  static void TearDownTestSuite() { mxt::test::StopSampleClasses(); }
  void SetUp() override {
    mxt::test::StartSampleSides(Box, Dialogs);
    const std::filesystem::path kvt =
        mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT";
    // The project opens a copy, so nothing a test changes in this file reaches the generated
    // sample that other tests share.
    std::filesystem::copy_file(kvt, Box / "S.KVT");
    Project = std::make_shared<TVPQProject>();
    Project->Open(Box / "S.KVT", nullptr, true, true);
  }
  void TearDown() override {
    // Google Test runs TearDown even after a failed SetUp, so the project may be null. It is
    // closed and released before the sides it was opened on are stopped.
    if (Project) Project->Close();
    Project.reset();
    mxt::test::StopSampleSides();
  }

  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::shared_ptr<TVPQProject> Project;
};

}  // namespace vpq::test
