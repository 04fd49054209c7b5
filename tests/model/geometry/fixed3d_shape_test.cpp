/*
 * Checks the fixed 3D shapes of the bedding and column base kinds: their byte records, cloning,
 * placement in the world and rebuilding. Make() builds either kind from the same section, prism
 * and info, so the tests can compare how the two behave. Rebuilding depends on builder functions
 * installed through MXTFixed3D, which outlive a single shape and are therefore reset after each
 * test.
 */
#include "model/geometry/fixed3d_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/stream.h"
#include "geom/solid_constructors.h"
#include "model/geometry/shape_test_support.h"

namespace mxt {
namespace {

using geom::THVNMultiPolygon2d;
using geom::THVNPolygon2d;

class Fixed3DShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterShapeClasses();
    MXTShape::RegisterFixed3DShapeFactories();
    FValues = std::make_shared<test::TMapPropValues>();
    FValues->Floats = {{"TopElev", -1500}};
    FValues->Integers = {{"ElementTypeID", 55}, {"Thickness", 100}};
  }
  // The rebuild test installs a lambda that captures a local variable by reference. Left in place,
  // it would refer to a variable that no longer exists once that test has ended.
  void TearDown() override { MXTFixed3D::SetBeddingBuilders(nullptr, nullptr); }

  // A 2000 x 1000 section with a 100 thick prism under it and a filled info.
  template <class TShape, class TInfo>
  std::unique_ptr<TShape> Make() {
    THVNMultiPolygon2d section;
    // The rectangle is given by its centre and size, so it covers x from 0 to 2000 and y from 0 to
    // 1000, with one corner on the base point (0, 0).
    section.Add(THVNPolygon2d::FromRect({1000, 500}, 2000, 1000));
    // The arguments after the section are the bottom and the height, so the prism fills z from
    // -100 to 0 and has a volume of 2000 * 1000 * 100 = 2e8.
    auto solid = std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(section, -100, 100));
    auto info = std::make_unique<TInfo>();
    // Values other than the defaults, so that a lost or default info shows up in the comparisons.
    info->Width = 7;
    info->SideAngles = {1.5, 2.5};
    auto shape = std::make_unique<TShape>(&section, std::move(info), std::move(solid),
                                          geom::THVNVector2d{0, 0});
    shape->SetPropValues(FValues);
    shape->SetInsertPoint3d({5000, 3000, 0});
    // A quarter turn in radians.
    shape->SetAngle(std::acos(-1.0) / 2);
    return shape;
  }

  std::shared_ptr<test::TMapPropValues> FValues;
};

TEST_F(Fixed3DShapeTest, BothKindsRoundTripWithSectionSolidInfoAndAttributes) {
  std::vector<std::unique_ptr<TMXTFixed3DShape>> shapes;
  shapes.push_back(Make<TMXTBeddingFixed3DShape, TMXTBeddingFixed3DInfo>());
  shapes.push_back(Make<TMXTColumnBaseBeddingFixed3DShape, TMXTColumnBaseBeddingFixed3DInfo>());
  auto edge = std::make_unique<TBeddingEdgeInfo>();
  edge->SetKind(2);
  // Slot 3 is the last of the rectangle's four. Only the bedding shape carries an edge info, so
  // the column base record covers the case without one.
  shapes[0]->SetEdgeInfo(3, std::move(edge));
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape->ClassName());
    const std::string bytes = test::BytesOf(*shape);
    auto read = MXTShape::ParseShape(bytes, FValues);
    auto* back = dynamic_cast<TMXTFixed3DShape*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ClassName(), shape->ClassName());
    EXPECT_EQ(*back->GetSection(), *shape->GetSection());
    EXPECT_NEAR(back->GetSolid().GetVolume(), 2e8, 1e-3);
    EXPECT_EQ(back->GetInfo().SideAngles, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(test::BytesOf(*back), bytes);

    auto clone = shape->Clone();
    shape->GetInfo().Width = 8;  // the clone keeps its own copy
    EXPECT_EQ(dynamic_cast<TMXTFixed3DShape&>(*clone).GetInfo().Width, 7);
    EXPECT_EQ(test::BytesOf(*clone), bytes);

    // Truncated records end in a read error or read a shorter valid record, never worse.
    for (std::size_t n = 0; n < bytes.size(); n += 7) {
      // Only a read error is caught here; an exception of another type escapes and fails the test.
      try {
        MXTShape::ParseShape(bytes.substr(0, n), FValues);
      } catch (const base::EReadError&) {
      }
    }
  }
}

TEST_F(Fixed3DShapeTest, RecordEndingAfterTheEntriesReadsEmptySolidAndDefaultInfo) {
  auto shape = Make<TMXTBeddingFixed3DShape, TMXTBeddingFixed3DInfo>();
  base::TMemoryStream tail;
  shape->GetSolid().SaveToStream(tail);
  shape->GetInfo().SaveToStream(tail);
  const std::string bytes = test::BytesOf(*shape);
  // The tail is measured by saving the solid and the info separately, and only its length is used.
  // Cutting that many bytes off leaves a record that ends right after the edge entries.
  const std::string head = bytes.substr(0, bytes.size() - tail.ToString().size());
  auto read = MXTShape::ParseShape(head, FValues);
  auto* back = dynamic_cast<TMXTBeddingFixed3DShape*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->GetSolid().IsEmpty());
  EXPECT_EQ(back->GetInfo().Width, 0);
  EXPECT_EQ(*back->GetSection(), *shape->GetSection());
}

TEST_F(Fixed3DShapeTest, WorldSolidPlacement) {
  // Bedding: turned a quarter about the base point, then moved to the insertion point at
  // the top elevation; column base: moved only.
  auto bedding = Make<TMXTBeddingFixed3DShape, TMXTBeddingFixed3DInfo>();
  // The quarter turn takes (x, y) to (-y, x), so the section covers x from -1000 to 0 and y from 0
  // to 2000. Moving it by (5000, 3000) gives x from 4000 to 5000 and y up to 5000. The underside
  // is at -1500 - 100 = -1600.
  auto world = bedding->GetWorldSolid();
  world->BuildBox();
  EXPECT_NEAR(world->Box().MinX, 4000, 1e-6);
  EXPECT_NEAR(world->Box().MaxX, 5000, 1e-6);
  EXPECT_NEAR(world->Box().MaxY, 5000, 1e-6);
  EXPECT_NEAR(world->Box().MinZ, -1600, 1e-6);

  auto column = Make<TMXTColumnBaseBeddingFixed3DShape, TMXTColumnBaseBeddingFixed3DInfo>();
  // Neither the mirror flag nor the angle set in Make() changes the result: x still runs from 5000
  // to 5000 + 2000, and y ends at 3000 + 1000.
  column->SetMirrored(true);
  world = column->GetWorldSolid();
  world->BuildBox();
  EXPECT_NEAR(world->Box().MinX, 5000, 1e-6);
  EXPECT_NEAR(world->Box().MaxX, 7000, 1e-6);
  EXPECT_NEAR(world->Box().MaxY, 4000, 1e-6);
}

TEST_F(Fixed3DShapeTest, RebuildGoesThroughTheInstalledBuilder) {
  auto shape = Make<TMXTBeddingFixed3DShape, TMXTBeddingFixed3DInfo>();
  shape->Rebuild();  // no builder yet: an empty solid and section
  EXPECT_TRUE(shape->GetSolid().IsEmpty());
  EXPECT_EQ(shape->GetSection()->GetCount(), 0);
  EXPECT_EQ(shape->GetEdgeInfoCount(), 0);

  // Starts at a value that no builder would be given here, so the later check also proves that the
  // builder ran.
  std::int32_t seenThickness = -1;
  MXTFixed3D::SetBeddingBuilders(
      [&](const TMXTBeddingFixed3DInfo&, std::int32_t thickness, THVNMultiPolygon2d& section,
          TFixed3DBuild&) {
        seenThickness = thickness;
        // The builder fills the section it is handed and returns the solid. The four slots
        // expected below show that the section arrives empty and that the slots are counted from
        // the new one.
        section.Add(THVNPolygon2d::FromRect({0, 0}, 500, 500));
        return geom::MakePrism(section, -thickness, thickness);
      },
      nullptr);
  shape->Rebuild();
  EXPECT_EQ(seenThickness, 100);
  // 500 * 500 * 100 = 2.5e7, with the thickness taken from the integer property.
  EXPECT_NEAR(shape->GetSolid().GetVolume(), 2.5e7, 1e-3);
  EXPECT_EQ(shape->GetEdgeInfoCount(), 4);
}

}  // namespace
}  // namespace mxt
