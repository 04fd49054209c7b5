/*
 * Exercises whole solids: streaming, transforms, plane cuts, hand-built faces, merging of coplanar
 * faces and non-finite input, and at the end shells laid on a plane. The tests build simple
 * bodies, change them through the public calls or the Boolean operator, and compare volumes, boxes
 * and faces with hand-computed values. Volume serves as the main witness, backed by checks that
 * results are closed or face outward, since a solid can have the right volume and still be badly
 * formed. Each test makes its own solids, so none depends on another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/stream.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_shell.h"
#include "geom/solid_test_util.h"

namespace geom {
namespace {

using test::CornerRect;
using test::Box;

// Every face's triangles turn the way its normal points, and the volume is positive.
void ExpectOutward(const THVNPolyhedron3d& s) {
  THVNTrigon3dArray tris;
  s.GetTrigons(tris);
  for (const auto& t : tris) {
    // Corners running anticlockwise as seen from the normal's side give a cross product along the
    // normal. The strict comparison also fails triangles without area and NaN.
    THVNPoint3d n = (t.P2 - t.P1).CrossProduct(t.P3 - t.P1);
    EXPECT_GT(n.InnerProduct(t.Normal), 0);
  }
  // A solid turned wholly inside out passes the loop above, because its triangles and normals
  // still agree; only the sign of the volume gives it away.
  EXPECT_GT(s.GetVolume(), 0);
}

TEST(SolidPolyhedron, StreamReadsBackBitForBit) {
  // The circle and the odd heights give coordinates that are not round numbers, and the Boolean
  // then cuts a quarter out of part of the height, so the stream carries more than a plain prism.
  THVNPolyhedron3d s = MakePrism(THVNPolygon2d::FromCircle({0.1, 1.0 / 3}, 500), -0.7, 1234.5678);
  s.SetFaceTag(2, 77);
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(s, Box(0, 0, 0, 600, 600, 600),
                                                         TBoolOp::Subtract));
  THVNSpiralFlightData data;
  data.UndersideFirst = 0;
  data.UndersideLast = 3;
  s.SetSpiralFlightData(data);
  base::TMemoryStream stream;
  s.SaveToStream(stream);
  stream.SetPosition(0);
  THVNPolyhedron3d back;
  back.LoadFromStream(stream);
  EXPECT_TRUE(back == s);
  EXPECT_EQ(stream.Remaining(), 0);
  // The empty solid too.
  base::TMemoryStream empty;
  THVNPolyhedron3d{}.SaveToStream(empty);
  empty.SetPosition(0);
  // The target still holds the solid read before, so this also shows that loading replaces the old
  // content instead of adding to it.
  back.LoadFromStream(empty);
  EXPECT_TRUE(back.IsEmpty());
}

TEST(SolidPolyhedron, MalformedStreamsAreRefusedAndLeaveTheSolidAlone) {
  THVNPolyhedron3d cube = Box(0, 0, 0, 1, 1, 1);
  base::TMemoryStream good;
  cube.SaveToStream(good);
  const std::string bytes = good.ToString();
  // Returns a copy of the good stream with four bytes overwritten. The offsets are not multiples
  // of four, as the version takes one byte, hence memcpy rather than a store through an int
  // pointer.
  auto patched = [&](std::size_t at, std::int32_t value) {
    std::string b = bytes;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // Offsets: version (1), vertex count (4) at 1, vertices from 5; face count after them.
  const std::size_t faceCountAt = 5 + 8 * 24;
  // First loop vertex number of face 0: plane (1 + 6*8 + 2*8 + 1), index, tag, loop count,
  // vertex count, then the numbers.
  const std::size_t firstVertexAt = faceCountAt + 4 + 66 + 4 + 4 + 4 + 4;
  // For the cube the face count sits at 5 + 192 = 197 and the first vertex number at 283. Its
  // eight vertices are numbered 0 to 7, so 8 is the smallest number out of range. The large counts
  // are positive and get past a mere sign check; 2^30 vertices of 24 bytes would need 24 GiB. A
  // change to the stream layout must be followed in these offsets.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated", bytes.substr(0, bytes.size() - 3)},
      {"unknown version", std::string(1, '\x07') + bytes.substr(1)},
      {"negative vertex count", patched(1, -1)},
      {"vertex count beyond the data", patched(1, 1 << 30)},
      {"face count beyond the data", patched(faceCountAt, 1 << 29)},
      {"vertex number out of range", patched(firstVertexAt, 8)},
  };
  for (const auto& [name, data] : cases) {
    // The target lies away from the streamed cube, so even a partly finished load would make it
    // differ from its earlier copy.
    THVNPolyhedron3d s = Box(5, 5, 5, 6, 6, 6);
    const THVNPolyhedron3d before = s;
    base::TMemoryStream stream(data);
    EXPECT_THROW(s.LoadFromStream(stream), base::EReadError) << name;
    EXPECT_TRUE(s == before) << name;
  }
}

TEST(SolidPolyhedron, TransformsKeepVolumeAndOutwardFaces) {
  // The wall sits off the centre of its line, runs at an angle and is 3000 high at one end but
  // 2500 at the other, so no symmetry can hide a wrong turn or reflection.
  const THVNPolyhedron3d original =
      MakeLineWall(THVNLine2d({100, 200}, {3100, 1200}), 240, 60, 0, 3000, 0, 2500);
  const double v = original.GetVolume();
  struct TCase {
    const char* Name;
    std::function<void(THVNPolyhedron3d&)> Apply;
    THVNPoint3d MovedPoint;  // where the first vertex goes
  };
  const THVNPoint3d p0 = original.Vertex(0);
  const std::vector<TCase> cases = {
      {"move",
       [](THVNPolyhedron3d& s) {
         s.Move({10, -20, 30});
       },
       p0 + THVNPoint3d{10, -20, 30}},
      {"rotate about a vertical axis",
       [](THVNPolyhedron3d& s) {
         // A quarter turn takes an offset (dx, dy) from the centre to (-dy, dx): the point (110,
         // 200) goes to (100, 210).
         s.Rotate(THVNVector2d{100, 200}, 3.14159265358979323846 / 2);
       },
       {100 - (p0.Y - 200), 200 + (p0.X - 100), p0.Z}},
      {"mirror about a vertical plane",
       [](THVNPolyhedron3d& s) {
         // A reflection reverses the sense in which loops run, so they have to be turned round as
         // well for the outward check to pass.
         s.Mirror({0, 0}, {1, 0});
       },
       {p0.X, -p0.Y, p0.Z}},
      {"mirror about z = 100",
       [](THVNPolyhedron3d& s) { s.MirrorZ(100); },
       {p0.X, p0.Y, 200 - p0.Z}},
      {"rotate about a sloped axis",
       [](THVNPolyhedron3d& s) {
         // Cosine 0 and sine 1 about the x axis take y to z and z to -y.
         s.Rotate({0, 0, 0}, {1, 0, 0}, 0, 1);
       },
       {p0.X, -p0.Z, p0.Y}},
  };
  for (const TCase& c : cases) {
    THVNPolyhedron3d s = original;
    c.Apply(s);
    EXPECT_NEAR(s.GetVolume(), v, v * 1e-12) << c.Name;
    EXPECT_TRUE(s.Vertex(0).IsEqualTo(c.MovedPoint, 1e-9)) << c.Name;
    ExpectOutward(s);
    // Every face still lies in its plane.
    for (int f = 0; f < s.FaceCount(); ++f)
      for (int idx : s.Face(f).Loops[0])
        EXPECT_NEAR(s.Face(f).Plane.GetDistance(s.Vertex(idx)), 0, 1e-9) << c.Name;
    // The box follows.
    HVNBox3d b;
    // Built afresh from the moved vertices, so a box left over from before the transform fails the
    // comparison.
    for (const auto& p : s.Vertices()) b.Add(p);
    EXPECT_TRUE(s.Box().IsEqualTo(b, 1e-9)) << c.Name;
  }
  THVNPolyhedron3d s = original;
  // The second axis is twice the first, which would flatten the solid; the transform has to be
  // refused and the solid left as it was.
  THVNMatrix singular = THVNMatrix::FromAxes({1, 0, 0}, {2, 0, 0}, {0, 0, 1});
  EXPECT_FALSE(s.Transform(singular));
  EXPECT_TRUE(s == original);
}

TEST(SolidPolyhedron, CutByPlaneSplitsTheVolume) {
  THVNPolyhedron3d s = Box(0, 0, 0, 1000, 1000, 1000);
  struct TCase {
    const char* Name;
    THVNPlane3d Plane;
    double Negative;
  };
  // Negative is the volume on the side the normal points away from. The horizontal cut leaves 300
  // x 1000 x 1000 = 3e8 there, while a plane below the cube with its normal up leaves 0.
  const std::vector<TCase> cases = {
      {"horizontal", THVNPlane3d({0, 0, 300}, {0, 0, 1}), 3e8},
      {"diagonal", THVNPlane3d({0, 0, 0}, {1, 1, 0}), 0},  // through an edge: all on one side
      {"diagonal through the middle", THVNPlane3d({500, 500, 0}, {1, 1, 0}), 5e8},
      {"sloped", THVNPlane3d({0, 0, 500}, {-0.5, 0, 1}), 7.5e8},  // z = 500 + x / 2: mean 750
      {"within the tolerance of a face", THVNPlane3d({0, 0, 1000.000001}, {0, 0, 1}), 1e9},
      {"outside", THVNPlane3d({0, 0, -5}, {0, 0, 1}), 0},
  };
  for (const TCase& c : cases) {
    THVNPolyhedron3d neg, pos;
    // Cut() also succeeds when the plane misses the solid. One part is then empty, which is why
    // the closed check below skips empty parts.
    ASSERT_TRUE(s.Cut(c.Plane, kPlaneTolerance, neg, pos)) << c.Name;
    EXPECT_NEAR(neg.GetVolume(), c.Negative, 1e-3) << c.Name;
    EXPECT_NEAR(neg.GetVolume() + pos.GetVolume(), 1e9, 1e-3) << c.Name;
    for (const auto* part : {&neg, &pos}) {
      if (!part->IsEmpty()) {
        EXPECT_TRUE(part->IsClosed()) << c.Name;
      }
    }
  }
  // Between two plan lines: the middle of a 10 m beam, cut square at 2 m and 7 m.
  THVNPolyhedron3d beam = Box(0, -100, 0, 10000, 100, 500);
  // The lines run in opposite directions, so the piece between them lies to the right of both;
  // their order and direction belong to the question being asked.
  THVNPolyhedron3d mid = beam.CutByPlanLines(THVNLine2d({2000, -500}, {2000, 500}),
                                             THVNLine2d({7000, 500}, {7000, -500}));
  EXPECT_NEAR(mid.GetVolume(), 5000.0 * 200 * 500, 1e-3);
  EXPECT_NEAR(mid.Box().MinX, 2000, 1e-9);
  EXPECT_NEAR(mid.Box().MaxX, 7000, 1e-9);
}

TEST(SolidPolyhedron, HandBuiltFacesAndFaceIndices) {
  // A unit tetrahedron from four hand-built faces, vertices repeated per face.
  THVNPolyhedron3d t;
  THVNPoint3d a{0, 0, 0}, b{1000, 0, 0}, c{0, 1000, 0}, d{0, 0, 1000};
  // The corners run anticlockwise as seen from outside, so this bottom face gets the normal (0, 0,
  // -1).
  EXPECT_EQ(t.AddPlanarFace({a, c, b}), 0);
  EXPECT_EQ(t.AddPlanarFace({a, b, d}), 1);
  EXPECT_EQ(t.AddPlanarFace({b, c, d}), 2);
  EXPECT_EQ(t.AddPlanarFace({a, d}), -1);  // too few points
  // The refused face used up no number, so this one is 3 and not 4.
  EXPECT_EQ(t.AddPlanarFace({c, a, d}), 3);
  t.BuildBox();
  EXPECT_NEAR(t.GetVolume(), 1e9 / 6, 1e-3);
  EXPECT_EQ(t.Box().MaxZ, 1000);
  EXPECT_NEAR(t.FaceNormal(0).Z, -1, 1e-12);
  // It takes part in Booleans although its faces share no vertex numbers.
  THVNPolyhedron3d cube = Box(0, 0, 0, 1000, 1000, 1000);
  // The tetrahedron fills the cube's corner at the origin with three faces flush with the cube's,
  // and five sixths of the volume must remain.
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(cube, t, TBoolOp::Subtract));
  EXPECT_NEAR(cube.GetVolume(), 1e9 - 1e9 / 6, 1e-3);

  THVNPolyhedron3d s = Box(0, 0, 0, 10, 10, 10);
  s.ResetFaceIndex(THVNPlane3d({0, 0, 10}, {0, 0, 1}), 2);
  s.ResetFaceIndex(THVNPlane3d({0, 0, 0}, {0, 0, 1}), 1);  // normal the wrong way: nothing
  s.ResetFaceIndex(THVNPlane3d({0, 0, 0}, {0, 0, -1}), 1);
  for (const THVNFace3d& f : s.Faces()) {
    if (std::fabs(f.Plane.Normal().Z) < 0.5) continue;  // sides keep their edge numbers
    EXPECT_EQ(f.Index, f.Plane.Normal().Z > 0 ? 2 : 1);
  }
  std::vector<int> order(s.FaceCount());
  for (int i = 0; i < s.FaceCount(); ++i) order[i] = s.FaceCount() - 1 - i;
  // Taken as a copy, because a reference into the face list would show another face once the list
  // is reordered.
  THVNFace3d last = s.Face(s.FaceCount() - 1);
  EXPECT_TRUE(s.ReorderFaces(order));
  EXPECT_EQ(s.Face(0).Loops, last.Loops);
  // Face 0 appears twice and face 5 is missing; such an order would lose a face, so it is refused.
  EXPECT_FALSE(s.ReorderFaces({0, 0, 1, 2, 3, 4}));
}

TEST(SolidPolyhedron, MakeFacesSimpleMergesCoplanarNeighbours) {
  THVNPolyhedron3d s = Box(0, 0, 0, 1000, 1000, 1000);
  // The cubes meet in the plane x = 1000. Their union is one block, but its top is still split in
  // two along the old joint until the faces are merged.
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(s, Box(1000, 0, 0, 2000, 1000, 1000),
                                                         TBoolOp::Union));
  auto facesUp = [](const THVNPolyhedron3d& p) {
    int n = 0;
    for (const THVNFace3d& f : p.Faces()) n += f.Plane.Normal().Z > 0.5;
    return n;
  };
  EXPECT_EQ(facesUp(s), 2);
  const double v = s.GetVolume();
  s.MakeFacesSimple();
  EXPECT_EQ(facesUp(s), 1);
  // After merging, the block is down to the six faces of a plain box, with the volume unchanged.
  EXPECT_EQ(s.FaceCount(), 6);
  EXPECT_NEAR(s.GetVolume(), v, 1e-3);
  EXPECT_TRUE(s.IsClosed());
}

TEST(SolidPolyhedron, NonFiniteInputNeverThrows) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  THVNPolyhedron3d s = Box(0, 0, 0, 1, 1, 1);
  // Every x becomes NaN, so what follows runs on a solid without usable coordinates.
  s.Move({nan, 0, 0});
  EXPECT_NO_THROW(s.GetVolume());
  THVNPolyhedron3d t = Box(0, 0, 0, 1, 1, 1);
  // The Boolean works on this copy, which keeps t intact for the checks further down.
  THVNPolyhedron3d u = t;
  EXPECT_NO_THROW((void)THVNNewPolyBooleanOperator::BooleanOperate(u, s, TBoolOp::Subtract));
  EXPECT_EQ(u.GetVolume(), 1);  // nothing finite to take away
  EXPECT_FALSE(t.IsIntersectant(s, true));
  THVNPolyhedron3d neg, pos;
  // A plane through an infinite point cannot be placed, so the cut reports failure instead of
  // returning parts.
  EXPECT_FALSE(t.Cut(THVNPlane3d({inf, 0, 0}, {1, 0, 0}), kPlaneTolerance, neg, pos));
  EXPECT_TRUE(MakePrism(CornerRect(0, 0, inf, 1), 0, 1).IsEmpty());
}

TEST(SolidShell, OutlineOnASlopedPlane) {
  THVNMultiPolygon2d outline;
  outline.Add(CornerRect(0, 0, 4000, 2000));
  // The plan outline is lifted onto the plane: x = 0 lands at 1000 and x = 4000 at 2000, the two
  // ends of the box in z.
  THVNPolyhedronShell3d shell(outline,
                              THVNPlane3d({0, 0, 1000}, {-0.25, 0, 1}));  // z = 1000 + x / 4
  ASSERT_EQ(shell.Loops().size(), 1u);
  EXPECT_NEAR(shell.Box().MinZ, 1000, 1e-9);
  EXPECT_NEAR(shell.Box().MaxZ, 2000, 1e-9);
  // Over a vertical plane the plan points have no single height, so the shell comes out empty, and
  // its box too.
  THVNPolyhedronShell3d vertical(outline, THVNPlane3d({0, 0, 0}, {1, 0, 0}));
  EXPECT_TRUE(vertical.IsEmpty());
  EXPECT_TRUE(vertical.Box().IsEmpty());
}

}  // namespace
}  // namespace geom
