/*
 * Checks that a parametric wall writes its extras, a second polygon and a second line, only when
 * its flag is set, and that reading a record restores the same state. The checks work on bytes: a
 * wall is written, read back by class name and then content, and compared or written again.
 */
#include "model/geometry/param_wall_shape.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/stream.h"
#include "model/geometry/shape_test_support.h"

namespace mxt {
namespace {

// Reads a record written by SaveToStream back into a parametric wall.
std::unique_ptr<TMXTParamWallShape> ReadBack(const std::string& bytes) {
  base::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  // The name is consumed first because LoadFromStream starts at the content. ASSERT cannot be used
  // in a function that returns a value.
  EXPECT_EQ(MXTShape::ReadClassName(stream), "TMXTParamWallShape");
  auto wall = std::make_unique<TMXTParamWallShape>();
  wall->LoadFromStream(stream);
  EXPECT_EQ(stream.Remaining(), 0);
  return wall;
}

std::unique_ptr<TMXTParamWallShape> Wall() {
  auto wall = std::make_unique<TMXTParamWallShape>();
  wall->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 0}, geom::THVNVector2d{6000, 0}));
  return wall;
}

TEST(ParamWallShape, ExtrasReachTheRecordOnlyWithTheFlag) {
  auto wall = Wall();
  auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
  polygon->Add(geom::THVNPolygon2d::FromRect({3000, 0}, 6000, 240));
  wall->SetSecondPolygon(std::move(polygon));
  wall->SetSecondLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 120},
                                                         geom::THVNVector2d{6000, 120}));

  // Without the flag: exactly the line shape's record under the wall's name.
  TMXTLineShape line;
  line.SetLine(wall->GetLine()->Clone());
  const std::string plain = test::BytesOf(*wall);
  // Skips one leading byte and the class name, 18 characters for the wall and 13 for the line, so
  // only the contents are compared.
  EXPECT_EQ(plain.substr(1 + 18), test::BytesOf(line).substr(1 + 13));
  auto back = ReadBack(plain);
  EXPECT_FALSE(back->HasExtra());
  EXPECT_EQ(back->GetSecondPolygon().GetCount(), 0);
  EXPECT_EQ(back->GetSecondLine().Length(), 0);

  wall->SetHasExtra(true);
  const std::string full = test::BytesOf(*wall);
  // The flag directly follows the line shape's content.
  EXPECT_EQ(full[plain.size()], '\x01');
  back = ReadBack(full);
  EXPECT_TRUE(back->HasExtra());
  EXPECT_EQ(back->GetSecondPolygon(), wall->GetSecondPolygon());
  EXPECT_EQ(back->GetSecondLine().EndPt(), (geom::THVNVector2d{6000, 120}));
  // Writing the wall again would expose a field that was lost in reading.
  EXPECT_EQ(test::BytesOf(*back), full);

  auto clone = wall->Clone();
  EXPECT_EQ(clone->ClassName(), "TMXTParamWallShape");
  EXPECT_EQ(test::BytesOf(*clone), full);

  // A flag with nothing after it keeps the extras empty.
  back = ReadBack(plain + '\x01');
  EXPECT_TRUE(back->HasExtra());
  EXPECT_EQ(back->GetSecondPolygon().GetCount(), 0);
}

}  // namespace
}  // namespace mxt
