/*
 * Checks the elevations, offsets, property checks and bodies that generic point, line and face
 * elements derive. A shape and maps of named texts, floats and integers go to one factory, which
 * creates the element without a host; the tests then read back derived values or a solid.
 * Elevations go in as text in metres and come out in millimetres. Where a database record is
 * needed, it comes from a row in a small model built on demand.
 */
#include "model/elements/generic_elements.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_validation.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_test_helpers.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// The shape moves into the element, so a test that needs it later must go through GetShape. The
// null first argument of Create means no host.
template <class T>
std::unique_ptr<T> MakeGeneric(std::unique_ptr<TMXTShape> shape,
                               std::map<std::string, std::string, std::less<>> texts,
                               std::map<std::string, double, std::less<>> floats = {},
                               std::map<std::string, std::int32_t, std::less<>> integers = {}) {
  auto values = std::make_shared<TTextValues>();
  values->Texts = std::move(texts);
  values->Floats = std::move(floats);
  values->Integers = std::move(integers);
  auto edo = std::make_unique<T>();
  edo->Create(nullptr, std::move(shape), values);
  return edo;
}

std::unique_ptr<TMXTLineShape> GenericAxis(double length) {
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(length, 0)));
  return shape;
}

// A table with the fields the property checks read.
std::shared_ptr<zeb::IZEBRecord> PropRow() {
  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("Business")->CreateTable("Props")->Schema();
  Key(*table, "ID");
  Data(*table, "SectionWidth", kShort);
  Data(*table, "AxisOffset", kShort);
  model->SetState(zeb::TZEBState::Ready);
  // The caller gets only the row, so the static list holds its model until the program ends. Each
  // call adds one more.
  static std::vector<std::shared_ptr<zeb::IZEBModel>> keep;
  keep.push_back(model);
  return AddRow(*model->FindTable("Business", "Props"), {{"ID", 1}});
}

TEST(GenericElements, PointTopMustLieAboveBottom) {
  struct TCase {
    const char *Top, *Bottom;
    bool Valid;
    double CalcTop;
  };
  // The top must be strictly higher, so equal elevations fail too. A refused top is replaced in
  // the calculation by the bottom plus 1 mm: a bottom of 3 gives 3001 whether the top is 3 or 2,
  // while 3.5 over 3 stays 3500.
  for (auto c : std::vector<TCase>{
           {"3", "3", false, 3001}, {"3.5", "3", true, 3500}, {"2", "3", false, 3001}}) {
    auto point = MakeGeneric<TMXTCustomPointEDO>(std::make_unique<TMXTPointShape>(),
                                                 {{"TopElev", c.Top}, {"BottomElev", c.Bottom}});
    TMXTCheckEDOErrList errors;
    EXPECT_EQ(MXTEDOValidation::CheckParent(*point, &errors), c.Valid) << c.Top;
    EXPECT_EQ(errors.GetMessages(), c.Valid
                                        ? std::vector<std::string>{}
                                        : std::vector<std::string>{"顶标高非法，不能小于底标高"});
    EXPECT_DOUBLE_EQ(point->GetCalcTopElev(), c.CalcTop);
  }
}

TEST(GenericElements, LineBottomsHangSquareToASlopingAxis) {
  struct TCase {
    double Length;
    const char *StartTop, *EndTop;
    double Depth;
  };
  // A fall of 1000 over a length of 1000 is 45 degrees, so a depth of 300 square to the axis
  // measures about 424.26 when taken plumb. The case of length 1 drops the same 1000 but keeps the
  // plain 300.
  const double slanted = 300 * std::sqrt(2.0);
  for (auto c :
       std::vector<TCase>{{1000, "3", "2", slanted}, {1000, "3", "3", 300}, {1, "3", "2", 300}}) {
    auto line = MakeGeneric<TMXTCustomLineEDO>(
        GenericAxis(c.Length), {{"StartPtTopElev", c.StartTop}, {"EndPtTopElev", c.EndTop}},
        {{"SectionHeight", 300}, {"SectionWidth", 200}}, {{"SectionTypeID", 0}});
    EXPECT_NEAR(line->GetStartBottomElev(), line->GetStartTopElev() - c.Depth, 1e-6);
    EXPECT_NEAR(line->GetEndBottomElev(), line->GetEndTopElev() - c.Depth, 1e-6);
    // The body reaches down to those bottoms: a 200 wide section of that plumb depth.
    geom::THVNMultiPolygon2d section;
    section.Add(geom::THVNPolygon2d::FromBox({0, 0, 200, 300}));
    static_cast<TMXTLineShape*>(line->GetShape())->SetSection(&section);
    auto body = line->Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    // The slope shears the body without changing its plumb depth, so the volume is width times
    // plumb depth times plan length. The tolerance scales with that product.
    EXPECT_NEAR(body->GetVolume(), 200 * c.Depth * c.Length, 1e-6 * 200 * c.Depth * c.Length)
        << c.Length << " " << c.EndTop;
    EXPECT_NEAR(body->Box().MinZ, std::min(line->GetStartBottomElev(), line->GetEndBottomElev()),
                1e-6);
    // The shape was handed the address of a local that is destroyed before the line is, so the
    // pointer is cleared first.
    static_cast<TMXTLineShape*>(line->GetShape())->SetSection(nullptr);
  }
}

TEST(GenericElements, LineAxisOffsetAndItsChecks) {
  struct TCase {
    std::map<std::string, double, std::less<>> Floats;
    int SectionType;
    double Offset;
  };
  // Without an AxisOffset value the section type decides: type 1 gives the full width of 200, type
  // 0 half of it. A value that is present, 30 here, wins.
  for (auto c : std::vector<TCase>{{{{"SectionWidth", 200}}, 1, 200},
                                   {{{"SectionWidth", 200}}, 0, 100},
                                   {{{"SectionWidth", 200}, {"AxisOffset", 30}}, 1, 30}}) {
    auto line = MakeGeneric<TMXTCustomLineEDO>(GenericAxis(1000), {}, c.Floats,
                                               {{"SectionTypeID", c.SectionType}});
    EXPECT_DOUBLE_EQ(line->GetAxisOffset(), c.Offset);
  }
  auto row = PropRow();
  auto line = MakeGeneric<TMXTCustomLineEDO>(GenericAxis(1000), {}, {{"AxisOffset", 60}},
                                             {{"SectionWidth", 200}});
  struct TCheck {
    const char* Field;
    const char* Value;
    const char* Message;
  };
  // Each new value is tested against the other one already stored, offset 60 or width 200.
  // Equality passes at both limits, and text that is no number gets the same message as a width
  // that is too small.
  for (auto c : std::vector<TCheck>{{"SectionWidth", "abc", kMsgWidthBelowAxisOffset},
                                    {"SectionWidth", "50", kMsgWidthBelowAxisOffset},
                                    {"SectionWidth", "60", ""},
                                    {"AxisOffset", "201", kMsgAxisOffsetAboveWidth},
                                    {"AxisOffset", "200", ""}}) {
    std::string message;
    const bool ok = line->CheckPropValue(*row->Field(c.Field), base::Variant(c.Value), message);
    EXPECT_EQ(ok, std::string(c.Message).empty()) << c.Field << "=" << c.Value;
    EXPECT_EQ(message, c.Message);
  }
}

TEST(GenericElements, FaceBodyAndRegistration) {
  auto face = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({0, 0, 2000, 1000}));
  face->SetOutline(std::move(outline));
  auto slab =
      MakeGeneric<TMXTCustomFaceEDO>(std::move(face), {{"TopElev", "3"}}, {}, {{"Thickness", 120}});
  auto body = slab->BuildCalcBody(true, false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume(), 2000.0 * 1000 * 120, 1);
  EXPECT_TRUE(slab->IgnoresRecord(*PropRow()));  // a row without a generic element

  // The lookup below dereferences its result at once, so registration has to come first.
  MXTGenericElements::RegisterGenericElementClasses();
  EXPECT_EQ(MXTElementDrawObj::EDOClassOfType(72)->Name, "TMXTCustomLineEDO");
}

}  // namespace
}  // namespace mxt::test
