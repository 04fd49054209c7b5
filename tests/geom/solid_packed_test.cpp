#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "base/stream.h"
#include "geom/solid_boolean.h"
#include "geom/solid_packed.h"
#include "geom/solid_polyhedron.h"
#include "geom/solid_test_util.h"

namespace geom {
namespace {

using test::Box;

// The stream writes every double as its bits, so equal streams mean equal solids bit for
// bit (operator== takes -0 for 0).
std::string Bytes(const THVNPolyhedron3d& s) {
  base::TMemoryStream stream;
  s.SaveToStream(stream);
  return stream.ToString();
}

// A solid with many distinct coordinates (value numbers of more than one byte) and vertex
// numbers that jump both ways.
THVNPolyhedron3d ManySidedPrism() {
  THVNPolygon2d outline;
  for (int i = 0; i < 300; ++i) {
    const double a = 2 * std::numbers::pi * i / 300;
    outline.AddLinePoint({1e5 * std::cos(a) + 1.0 / 3, 1e5 * std::sin(a) - 1e-7});
  }
  return MakePrism(outline, -123456.789, 2800.0001);
}

TEST(SolidPacked, UnpacksEverySolidBitForBit) {
  struct TCase {
    const char* Name;
    THVNPolyhedron3d Solid;
  };
  std::vector<TCase> cases;
  cases.push_back({"empty", THVNPolyhedron3d{}});
  cases.push_back({"box", Box(0, 0, 0, 4000, 240, 3000)});
  cases.push_back({"many sides", ManySidedPrism()});
  {
    // A wall less two openings through the exact kernel: holes in faces, cut planes with
    // error coefficients, and the exact form the Boolean leaves.
    THVNPolyhedron3d wall = Box(0, 0, 0, 7983, 370, 2800);
    SetPrismBooleans(false);
    const bool cut = THVNNewPolyBooleanOperator::BooleanOperate(
                         wall, Box(1000, -10, 900, 1900, 380, 2100), TBoolOp::Subtract) &&
                     THVNNewPolyBooleanOperator::BooleanOperate(
                         wall, Box(3000, 100, 0, 3500, 200, 751), TBoolOp::Subtract);
    SetPrismBooleans(true);
    ASSERT_TRUE(cut);
    ASSERT_NE(wall.ExactForm(), nullptr);
    cases.push_back({"wall with openings", std::move(wall)});
  }
  {
    // Negative zeros, a NaN, an invalid plane, negative indices and tags, spiral data, an
    // unused vertex and a box that is not the vertices' own.
    THVNPolyhedron3d odd = Box(-0.0, 0, -0.0, 1, 1, 1);
    odd.AddVertex({std::numeric_limits<double>::quiet_NaN(), -0.0, 1e300});
    odd.SetFaceIndex(0, -7);
    odd.SetFaceTag(1, -2'000'000'000);
    odd.SetFaceTag(2, 2'000'000'000);
    odd.MutableFace(3).Plane = THVNPlane3d({0, 0, 0}, {0, 0, 0}, -0.0, 1e-300);
    ASSERT_FALSE(odd.Face(3).Plane.IsValid());
    odd.MutableFace(4).Plane.Reverse();
    THVNSpiralFlightData spiral;
    spiral.BottomFirst = 0;
    spiral.UndersideLast = 5;
    odd.SetSpiralFlightData(spiral);
    cases.push_back({"odd values", std::move(odd)});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const THVNPackedPolyhedron3d packed(c.Solid);
    const auto back = packed.Unpack();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Bytes(*back), Bytes(c.Solid));
    EXPECT_EQ(back->ExactForm(), c.Solid.ExactForm());  // shared, not copied
    EXPECT_EQ(back->GetVolume(), c.Solid.GetVolume());
    // Unpacking into a solid that held something else leaves nothing of it.
    THVNPolyhedron3d reused = Box(5, 5, 5, 9, 9, 9);
    packed.UnpackInto(reused);
    EXPECT_EQ(Bytes(reused), Bytes(c.Solid));
  }
  // Nothing packed unpacks as the empty solid.
  EXPECT_TRUE(THVNPackedPolyhedron3d{}.Unpack()->IsEmpty());
}

// The bytes of a full solid's lists alone (no heap overhead counted).
std::size_t FullBytes(const THVNPolyhedron3d& s) {
  std::size_t n = s.Vertices().size() * sizeof(THVNPoint3d) + s.Faces().size() * sizeof(THVNFace3d);
  for (const THVNFace3d& f : s.Faces())
    for (const auto& loop : f.Loops) n += sizeof loop + loop.size() * sizeof(int);
  return n;
}

TEST(SolidPacked, TakesAFractionOfTheFullSolid) {
  const THVNPolyhedron3d box = Box(0, 0, 0, 4000, 240, 3000);
  EXPECT_LT(THVNPackedPolyhedron3d(box).ByteSize(), 250u);
  EXPECT_LT(THVNPackedPolyhedron3d(box).ByteSize() * 4, FullBytes(box));
  const THVNPolyhedron3d many = ManySidedPrism();
  EXPECT_LT(THVNPackedPolyhedron3d(many).ByteSize() * 2, FullBytes(many));
}

}  // namespace
}  // namespace geom
