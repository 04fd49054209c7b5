/*
 * Checks parapets and copings, which carry a rectangular section along a line, first alone and
 * then among neighbours. MakeParapet turns a TSpec into an element that has values but no model,
 * and the tests of bodies, elevations and edit checks start from it. The edit checks also need
 * real table fields, which ParapetEditRow takes from a small model built once. The last test works
 * in a model with a box tree: the ribbons must be in the tree and have their counting scene
 * objects before a parapet's line changes, because the rebuild counts are what it compares.
 */
#include "model/elements/parapet_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <optional>

#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/element_draw_obj.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/generic_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Lengths are in millimetres, but Start and End are texts in metres, as the elevation properties
// expect them. A test names only what differs from a level 4000 long element of 120 x 900.
struct TSpec {
  double Length = 4000;
  double Width = 120, Height = 900;
  bool WithSection = true;
  // Left empty, the property is not set at all, which differs from an offset of 0.
  std::optional<double> AxisOffset = std::nullopt;
  const char* Start = "3";  // bottoms of a parapet, tops of a coping (m)
  const char* End = "3";
};

template <class T>
std::unique_ptr<T> MakeParapet(const TSpec& s) {
  // The shape gets a raw pointer to its section, so the sections must outlive the elements. A
  // deque keeps earlier entries at their address when it grows; a vector would move them and leave
  // older shapes with dangling pointers.
  static std::deque<geom::THVNMultiPolygon2d> sections;
  sections.emplace_back();
  sections.back().Add(
      geom::THVNPolygon2d::FromBox({-s.Width / 2, -s.Height / 2, s.Width / 2, s.Height / 2}));
  auto values = std::make_shared<TTextValues>();
  // A parapet is given its bottoms and a coping its tops. The opposite elevations are not set, so
  // the element has to derive them from its section.
  const bool parapet = std::is_same_v<T, TMXTParapetEDO>;
  values->Texts = {{parapet ? "StartPtBottomElev" : "StartPtTopElev", s.Start},
                   {parapet ? "EndPtBottomElev" : "EndPtTopElev", s.End}};
  values->Integers = {{"SectionWidth", static_cast<int>(s.Width)},
                      {"SectionHeight", static_cast<int>(s.Height)},
                      {"SectionTypeID", 0}};
  values->Floats = {{"SectionHeight", s.Height}};
  if (s.AxisOffset) values->Floats["AxisOffset"] = *s.AxisOffset;
  auto shape = std::make_unique<TMXTLineShape>(s.WithSection ? &sections.back() : nullptr);
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(s.Length, 0)));
  auto edo = std::make_unique<T>();
  edo->Create(nullptr, std::move(shape), values);
  return edo;
}

TEST(ParapetElements, AParapetStandsOnItsBottomsAndRisesByItsSection) {
  auto parapet = MakeParapet<TMXTParapetEDO>({});
  // Only the bottoms were set: 3000 plus the section height of 900.
  EXPECT_DOUBLE_EQ(parapet->GetStartTopElev(), 3900);
  EXPECT_DOUBLE_EQ(parapet->GetEndTopElev(), 3900);
  EXPECT_DOUBLE_EQ(parapet->GetSectionWidth(), 120);
  EXPECT_DOUBLE_EQ(parapet->GetAxisOffset(), 60);  // null: half the section width
  struct TCase {
    const char* Name;
    TSpec Spec;
    double Volume, MinZ, MaxZ, MinY, MaxY;
  };
  // Across the axis the section reaches from offset - width to offset: 60 gives -60 to 60, 0 gives
  // -120 to 0. In the rising case the top is 3300 + 900 = 4200, and the volume is unchanged
  // because the section stays upright at each point.
  for (const auto& c : std::vector<TCase>{
           {"centred section", {}, 4000.0 * 120 * 900, 3000, 3900, -60, 60},
           // An axis offset of 0 puts the section right of the axis (y below it).
           {"offset 0", {.AxisOffset = 0}, 4000.0 * 120 * 900, 3000, 3900, -120, 0},
           // Rising 300 over its length: the same section at every point.
           {"rising", {.End = "3.3"}, 4000.0 * 120 * 900, 3000, 4200, -60, 60},
           // Without a section polygon: the band from the section's integers.
           {"no section polygon", {.WithSection = false}, 4000.0 * 120 * 900, 3000, 3900, -60, 60},
       }) {
    auto edo = MakeParapet<TMXTParapetEDO>(c.Spec);
    auto body = edo->Build3DBody(false, 0);
    ASSERT_NE(body, nullptr) << c.Name;
    EXPECT_NEAR(body->GetVolume(), c.Volume, 1) << c.Name;
    EXPECT_NEAR(body->Box().MinZ, c.MinZ, 1e-6) << c.Name;
    EXPECT_NEAR(body->Box().MaxZ, c.MaxZ, 1e-6) << c.Name;
    EXPECT_NEAR(body->Box().MinY, c.MinY, 1e-6) << c.Name;
    EXPECT_NEAR(body->Box().MaxY, c.MaxY, 1e-6) << c.Name;
  }
}

TEST(ParapetElements, ACopingHangsSquareToItsSlopeBelowItsTops) {
  // 4000 long falling 3000 -> 2700, 100 deep: h = 100 sqrt(4000² + 300²) / 4000 = 100.28.
  auto falling =
      MakeParapet<TMXTCopingEDO>({.Width = 300, .Height = 100, .Start = "3", .End = "2.7"});
  // The depth is measured square to the slope, so the vertical distance is longer by slope length
  // over plan length, 4011.23 / 4000. Both ends drop by the same amount: 3000 - 100.28 and 2700 -
  // 100.28.
  const double h = 100 * std::sqrt(4000.0 * 4000 + 300 * 300) / 4000;
  EXPECT_NEAR(h, 100.28, 0.005);
  EXPECT_NEAR(falling->GetStartBottomElev(), 2899.72, 0.005);
  EXPECT_NEAR(falling->GetEndBottomElev(), 2599.72, 0.005);
  // Same value as above, now without the tolerance that the rounded figure needed.
  EXPECT_DOUBLE_EQ(falling->GetStartBottomElev(), 3000 - h);
  // Level: exactly the section height below.
  auto level = MakeParapet<TMXTCopingEDO>({.Width = 300, .Height = 100});
  EXPECT_DOUBLE_EQ(level->GetStartBottomElev(), 2900);
  EXPECT_DOUBLE_EQ(level->GetEndBottomElev(), 2900);
  auto body = level->Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume(), 4000.0 * 300 * 100, 1);
  EXPECT_NEAR(body->Box().MaxZ, 3000, 1e-6);
  EXPECT_NEAR(body->Box().MinZ, 2900, 1e-6);
  // A coping without a section polygon has no body.
  EXPECT_EQ(MakeParapet<TMXTCopingEDO>({.WithSection = false})->Build3DBody(false, 0), nullptr);
}

// A table whose fields the edit checks look at.
std::shared_ptr<zeb::IZEBRecord> ParapetEditRow() {
  // Static, so the model outlives the call and the row handed out stays usable; later calls return
  // the same row.
  static std::shared_ptr<zeb::IZEBModel> model;
  if (!model) {
    model = Engine()->CreateModel(false);
    auto table = model->CreateDatabase("Business")->CreateTable("Props")->Schema();
    Key(*table, "ID");
    Data(*table, "SectionWidth", kShort);
    Data(*table, "AxisOffset", kShort);
    // The fields are defined before the model becomes Ready, and the row is added after that.
    model->SetState(zeb::TZEBState::Ready);
    // Only the ID is filled in. The width and offset to check against come from the element, so
    // one row serves all cases.
    AddRow(*model->FindTable("Business", "Props"), {{"ID", 1}});
  }
  return model->FindTable("Business", "Props")->Item(0);
}

// The width may equal the offset but not be below it: 120 against 120 passes, while a width of 100
// or an offset of 121 fails. Text that is no number gets the same message as a value out of range.
TEST(ParapetElements, SectionWidthAndAxisOffsetAreCheckedAgainstEachOther) {
  auto row = ParapetEditRow();
  struct TCase {
    std::optional<double> AxisOffset;
    const char* Field;
    const char* Text;
    const char* Message;  // nil: accepted
  };
  for (const auto& c : std::vector<TCase>{
           {120, "SectionWidth", "100", kMsgWidthBelowAxisOffset},
           {120, "SectionWidth", "120", nullptr},
           {std::nullopt, "SectionWidth", "100", nullptr},  // no offset set: any width
           {120, "SectionWidth", "abc", kMsgWidthBelowAxisOffset},
           {60, "AxisOffset", "121", kMsgAxisOffsetAboveWidth},
           {60, "AxisOffset", "120", nullptr},
           {60, "AxisOffset", "abc", kMsgAxisOffsetAboveWidth},
       }) {
    // Parapet and coping must give the same answers. Both are held as their common base, which
    // also gives the two arms of the conditional one type.
    for (bool parapet : {true, false}) {
      auto edo = parapet ? std::unique_ptr<TMXTSectionLineEDO>(
                               MakeParapet<TMXTParapetEDO>({.AxisOffset = c.AxisOffset}))
                         : std::unique_ptr<TMXTSectionLineEDO>(
                               MakeParapet<TMXTCopingEDO>({.AxisOffset = c.AxisOffset}));
      std::string message;
      EXPECT_EQ(
          edo->CheckPropValue(*row->Field(c.Field), base::Variant(std::string(c.Text)), message),
          c.Message == nullptr)
          << c.Field << "=" << c.Text;
      // An accepted value has to leave the message empty.
      EXPECT_EQ(message, c.Message ? c.Message : "") << c.Field << "=" << c.Text;
    }
  }
}

// Adds nothing to its base; the test places it in the model under type 8, the number of ribbon
// windows.
class TParapetRibbon : public TMXTCustomModelEdo {};

class ParapetsInModel : public TElementsInModel<TRowPropValues> {
 protected:
  ParapetsInModel() : TElementsInModel({8, 69}) {}

  std::unique_ptr<TMXTLineShape> Line(THVNVector2d a, THVNVector2d b,
                                      const geom::THVNMultiPolygon2d* section = nullptr) {
    auto shape = std::make_unique<TMXTLineShape>(section);
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    return shape;
  }
  // A parapet 200 x 1100 from 3.0 m along x from 0 to 6000; one being drawn has a
  // drawn-object row that is not stored yet.
  TMXTParapetEDO& Parapet(bool drawn) {
    const int id = NextId++;
    auto values = std::make_shared<TRowPropValues>();
    values->Texts = {{"StartPtBottomElev", "3"}, {"EndPtBottomElev", "3"}};
    values->Integers = {{"SectionWidth", 200}, {"SectionHeight", 1100}, {"SectionTypeID", 0}};
    values->ElementRecord = AddRow(*Model->FindTable("Business", "Element"),
                                   {{"ID", id},
                                    {"ElementTypeID", 69},
                                    {"FloorID", 1},
                                    {"Description", "NQ" + std::to_string(id)},
                                    {"UnitFlag", false}});
    auto edoTable = Model->FindTable("Business", "ElementDrawObj");
    if (drawn) {
      // NewRecord only creates the record, and it is not added to the table here; the other branch
      // stores its row. IsNewEDO tells the two apart in the test.
      values->EDO = edoTable->NewRecord();
      values->EDO->SetID(id * 10);
      values->EDO->SetValue("ElementID", id);
      values->EDO->SetValue("FloorID", 1);
    } else {
      values->EDO = AddRow(*edoTable, {{"ID", id * 10}, {"ElementID", id}, {"FloorID", 1}});
    }
    auto parapet = std::make_unique<TMXTParapetEDO>();
    parapet->Create(nullptr, Line({0, 0}, {6000, 0}, Keep(RectOutline(-100, -550, 100, 550))),
                    values);
    // The reference is taken before the move and stays valid, since moving the unique_ptr does not
    // move the parapet.
    auto& result = *parapet;
    Items.push_back(std::move(parapet));
    return result;
  }
};

// A parapet being drawn has the shown ribbon windows that run along it within its width
// rebuilt; a stored parapet, a crossing ribbon or a hidden one leave them alone.
TEST_F(ParapetsInModel, ADrawnParapetRebuildsTheRibbonWindowsAlongIt) {
  struct TCase {
    double X1, Y1, X2, Y2;
    bool Visible;
    int Rebuilt;
  };
  // The parapet covers y from -100 to 100. The first ribbon runs along it at 80; the second lies
  // within its width but crosses it; the third, at -80, would qualify if it were visible.
  const std::vector<TCase> cases{{1000, 80, 3000, 80, true, 1},
                                 {2000, -100, 2000, 100, true, 0},
                                 {1000, -80, 3000, -80, false, 0}};
  std::vector<TCountingSceneObject*> objects;
  for (const auto& c : cases) {
    std::shared_ptr<TRowPropValues> values;
    auto& ribbon =
        Make<TParapetRibbon>(8,
                             {{},
                              {},
                              {{"StartPtBottomElev", 3200},
                               {"EndPtBottomElev", 3200},
                               {"StartPtTopElev", 3800},
                               {"EndPtTopElev", 3800}}},
                             Line({c.X1, c.Y1}, {c.X2, c.Y2}), nullptr, false, 1, values);
    BoxTree.Insert(ribbon.GetBox(), ribbon.GetEDOID());
    auto object = std::make_unique<TCountingSceneObject>();
    object->Visible = c.Visible;
    // The raw pointer is kept for reading the count later; the ribbon takes over the object itself
    // two lines below.
    objects.push_back(object.get());
    ribbon.SetSceneObject(std::move(object));
  }
  // Setting a new line on the shape is the change that sets off the rebuild. Shortened from 6000
  // to 5000, the parapet still covers the ribbons' range of 1000 to 3000.
  auto redraw = [](TMXTParapetEDO& parapet) {
    auto* line = dynamic_cast<TMXTLineShape*>(parapet.GetShape());
    line->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(5000, 0)));
  };
  auto& stored = Parapet(false);
  ASSERT_FALSE(stored.IsNewEDO());
  redraw(stored);
  for (auto* object : objects) EXPECT_EQ(object->Rebuilt, 0);
  auto& drawn = Parapet(true);
  ASSERT_TRUE(drawn.IsNewEDO());
  EXPECT_DOUBLE_EQ(drawn.GetSectionWidth(), 200);
  // Clears whatever was counted while the parapet was being created, so that only the redraw below
  // is measured.
  for (auto* object : objects) object->Rebuilt = 0;
  redraw(drawn);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(objects[i]->Rebuilt, cases[i].Rebuilt) << i;
}

}  // namespace
}  // namespace mxt::test
