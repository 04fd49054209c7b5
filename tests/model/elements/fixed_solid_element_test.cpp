/*
 * Checks that an element's box and volume come from the solid stored in its shape. One property
 * map feeds both shape and element, so elevation and thickness agree. The solid is read first as
 * supplied, then after a rebuild through a replaceable builder, and last on an element whose shape
 * has none.
 */
#include "model/elements/fixed_solid_element.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/elements/custom_model_element.h"
#include "model/geometry/fixed3d_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNMultiPolygon2d;
using geom::THVNPolygon2d;

TEST(FixedSolidElement, BoxAndRebuildComeFromTheFixedSolid) {
  RegisterShapeClasses();
  auto values = std::make_shared<TMapPropValues>();
  values->Floats = {{"TopElev", -1500}};
  values->Integers = {{"ElementTypeID", 55}, {"Thickness", 100}};
  THVNMultiPolygon2d section;
  section.Add(THVNPolygon2d::FromRect({1000, 500}, 2000, 1000));
  // The prism spans z -100 to 0, so its top lies at the local zero that TopElev later lifts.
  auto shape = std::make_unique<TMXTBeddingFixed3DShape>(
      &section, std::make_unique<TMXTBeddingFixed3DInfo>(),
      std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(section, -100, 100)),
      geom::THVNVector2d{0, 0});
  shape->SetPropValues(values);
  shape->SetInsertPoint3d({5000, 3000, 0});
  TMXTCustomModelEdo bedding;
  bedding.Create(nullptr, std::move(shape), values);

  ASSERT_TRUE(MXTFixedSolidElement::CalcBoxFromFixedSolid(bedding));
  const TMXTBox3d box = bedding.GetBox();
  // The section starts at x = 1000, yet its left edge is expected on the insert point: 5000 to
  // 5000 + 2000.
  EXPECT_NEAR(box.MinX, 5000, 1e-6);
  EXPECT_NEAR(box.MaxX, 7000, 1e-6);
  // TopElev -1500 plus the prism's -100 gives -1600.
  EXPECT_NEAR(box.MinZ, -1600, 1e-6);
  EXPECT_NEAR(box.MaxZ, -1500, 1e-6);
  ASSERT_NE(MXTFixedSolidElement::GetFixedSolidInfo(bedding), nullptr);

  // A rebuild goes through the bedding builder; the solid follows it.
  MXTFixed3D::SetBeddingBuilders(
      [](const TMXTBeddingFixed3DInfo&, std::int32_t thickness, THVNMultiPolygon2d& out,
         TFixed3DBuild&) {
        out.Add(THVNPolygon2d::FromRect({0, 0}, 500, 500));
        return geom::MakePrism(out, -thickness, thickness);
      },
      nullptr);
  MXTFixedSolidElement::RefreshFixedShape(bedding);
  // The builders are static state, so they are cleared before another test can meet this lambda.
  MXTFixed3D::SetBeddingBuilders(nullptr, nullptr);
  // 500 x 500 x Thickness 100 = 2.5e7; the original solid would give 2e8.
  EXPECT_NEAR(MXTFixedSolidElement::GetFixedSolidInfo(bedding)->GetVolume(), 2.5e7, 1e-3);

  // An element of another shape has no fixed solid.
  TMXTCustomModelEdo column;
  column.Create(nullptr, std::make_unique<TMXTPointShape>(), values);
  EXPECT_FALSE(MXTFixedSolidElement::CalcBoxFromFixedSolid(column));
  EXPECT_EQ(MXTFixedSolidElement::GetFixedSolidInfo(column), nullptr);
  MXTFixedSolidElement::RefreshFixedShape(column);  // nothing
}

}  // namespace
}  // namespace mxt::test
