/*
 * Tests solids by numbers that can be worked out by hand or taken from a second builder: faces
 * unfolded into the plane, the plan shadow, a section swept along a vector and shells of
 * revolution. The geometry tests build small solids and run a table of named cases through one
 * call, comparing areas or volumes within a tolerance; the case name is printed on failure. A last
 * test, independent of the geometry, runs a lock under several threads and then checks its state
 * from one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "geom/cmpxchg_lock.h"
#include "geom/intersect.h"
#include "geom/plane_test_util.h"
#include "geom/solid_constructors.h"
#include "geom/solid_test_util.h"

namespace geom {
namespace {

using test::Box;
using test::Rect;

THVNMultiPolygon2d MultiOf(const THVNPolygon2d& p) {
  THVNMultiPolygon2d m;
  m.Add(p);
  return m;
}

TEST(SolidFaces, UnfoldedFacesKeepTheirShapeAndTurn) {
  THVNPolyhedron3d box = Box(0, 0, 0, 2000, 1000, 300);
  // A box with a square hole through it: its top face has a hole.
  THVNMultiPolygon2d ring = MultiOf(Rect(0, 0, 1000, 1000));
  THVNPolygon2d hole = Rect(400, 400, 600, 600);
  // A hole has to run against its outer loop, so that its area counts as negative: 1e6 - 200 x 200
  // = 960000.
  hole.Reverse();
  ring.Add(hole);
  THVNPolyhedron3d holed = MakePrism(ring, 0, 100);
  THVNPolyhedron3d tilted = Box(0, 0, 0, 1000, 1000, 1000);
  tilted.Rotate(THVNPoint3d{0, 0, 0}, THVNPoint3d{1, 0, 0}, std::cos(0.5), std::sin(0.5));
  // Zero in Area or Loops turns that check off. The box has faces of three sizes, and the holed
  // prism has two loops on its caps but one on its sides, so neither has a single value to expect.
  struct TCase {
    std::string Name;
    const THVNPolyhedron3d* Solid;
    double Area;  // of every face whose area matches its unfolding
    int Loops;
  };
  for (const TCase& c : std::vector<TCase>{
           {"box", &box, 0, 1}, {"holed", &holed, 0, 0}, {"tilted cube", &tilted, 1e6, 1}}) {
    for (int i = 0; i < c.Solid->FaceCount(); ++i) {
      THVNMultiPolygon2d flat;
      ASSERT_TRUE(c.Solid->UnfoldFace(i, flat)) << c.Name;
      // Same area as the face, outer counter-clockwise, the base point at the origin.
      EXPECT_NEAR(flat.Area(), c.Solid->FaceArea(i), 1e-6) << c.Name << " face " << i;
      EXPECT_FALSE(flat.GetItems(0).IsClockwise()) << c.Name << " face " << i;
      EXPECT_NEAR(flat.GetItems(0).Point(0).Length(), 0, 1e-9) << c.Name;
      if (c.Area > 0) {
        EXPECT_NEAR(flat.Area(), c.Area, 1e-6) << c.Name;
      }
      if (c.Loops > 0) {
        EXPECT_EQ(flat.GetCount(), c.Loops) << c.Name;
      }
    }
  }
  // Edge lengths survive: the box's end face is 1000 x 300.
  THVNMultiPolygon2d flat;
  // Only the two end faces match, as the others measure 2000 x 1000 and 2000 x 300; flat is left
  // with the last match.
  for (int i = 0; i < box.FaceCount(); ++i)
    if (std::fabs(box.FaceArea(i) - 300000) < 1e-6) {
      ASSERT_TRUE(box.UnfoldFace(i, flat));
    }
  THVNBox2d b = flat.Box();
  // The unfolding may lay the long side along either axis, hence max and min. The box gives the
  // true edge lengths only if the face's edges lie parallel to the axes.
  EXPECT_NEAR(std::max(b.Width(), b.Height()), 1000, 1e-9);
  EXPECT_NEAR(std::min(b.Width(), b.Height()), 300, 1e-9);
  THVNMultiPolygon2d none;
  EXPECT_FALSE(box.UnfoldFace(99, none));
}

TEST(SolidFaces, PlanProjectionIsTheShadow) {
  THVNPolyhedron3d tilted = Box(0, 0, 0, 1000, 1000, 1000);
  // Turned 45 degrees about the x axis, the cube is 1000 (cos + sin) = 1414.2 deep in plan and
  // still 1000 long.
  tilted.Rotate(THVNPoint3d{0, 0, 0}, THVNPoint3d{1, 0, 0}, std::cos(kPi / 4), std::sin(kPi / 4));
  THVNPolyhedron3d stacked = Box(0, 0, 0, 1000, 1000, 100);
  // The boxes are apart in height but share 500 x 1000 in plan, which must count once: 2e6 - 0.5e6
  // = 1.5e6.
  stacked.Append(Box(500, 0, 200, 1500, 1000, 300));
  THVNMultiPolygon2d ring = MultiOf(Rect(0, 0, 1000, 1000));
  THVNPolygon2d hole = Rect(400, 400, 600, 600);
  hole.Reverse();
  ring.Add(hole);
  struct TCase {
    std::string Name;
    THVNPolyhedron3d Solid;
    double Area;
  };
  for (const TCase& c :
       std::vector<TCase>{{"box", Box(0, 0, 0, 2000, 1000, 300), 2e6},
                          {"cube on an edge", tilted, 1000 * 1000 * std::sqrt(2.0)},
                          {"two boxes overlapping in plan", stacked, 1.5e6},
                          {"prism with a hole", MakePrism(ring, 0, 100), 1e6 - 40000},
                          {"empty", THVNPolyhedron3d{}, 0}}) {
    THVNMultiPolygon2d plan;
    ASSERT_TRUE(c.Solid.GetPlanProjection(plan)) << c.Name;
    EXPECT_NEAR(plan.Area(), c.Area, 1e-3) << c.Name;
  }
}

// The expected volume is the section's area times the part of Along that is normal to the X, Y
// frame, without its sign. Slanted: 1e6 x 500, the sideways 300 and -200 adding nothing. On the
// wall face X x Y is (1, 0, 0), giving 1e6 x 120. In the degenerate case Along lies in the
// section's plane, so nothing is enclosed.
TEST(SolidFaces, SweepAlongAVectorIsASlantedPrism) {
  THVNMultiPolygon2d square = MultiOf(Rect(0, 0, 1000, 1000));
  struct TCase {
    std::string Name;
    THVNPoint3d X, Y, Along;
    double Volume;
  };
  for (const TCase& c :
       std::vector<TCase>{{"upright", {1, 0, 0}, {0, 1, 0}, {0, 0, 500}, 5e8},
                          {"slanted", {1, 0, 0}, {0, 1, 0}, {300, -200, 500}, 5e8},
                          {"downward (mirroring frame)", {1, 0, 0}, {0, 1, 0}, {0, 0, -500}, 5e8},
                          {"on a wall face, outward", {0, 1, 0}, {0, 0, 1}, {120, 0, 0}, 1.2e8},
                          {"degenerate", {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 0}}) {
    THVNPolyhedron3d s = MakeSweep3d(square, {10, 20, 30}, c.X, c.Y, c.Along);
    EXPECT_NEAR(s.GetVolume(), c.Volume, 1e-3) << c.Name;
    if (c.Volume > 0) {
      EXPECT_TRUE(s.IsClosed()) << c.Name;
    }
  }
}

TEST(SolidFaces, RevolutionShellSwitches) {
  THVNMultiPolygon2d plan = MultiOf(Rect(-3000, -3000, 3000, 3000));
  THVNVector2d c{0, 0};
  double sphereWithOffset = MakeSphereShell(plan, c, 100, 0, 5000, 200).GetVolume();
  double sphere = MakeSphereShell(plan, c, 100, 0, 5000, 0).GetVolume();
  double cone = MakeConeShell(plan, c, 100, 0, 5000, 2000).GetVolume();
  ASSERT_GT(sphere, 0);
  // Without this difference the rows below could not show whether the offset was used or ignored.
  ASSERT_NE(sphere, sphereWithOffset);
  struct TCase {
    std::string Name;
    bool First, Second;
    // Value3 is the sphere's offset or the cone's height. With both flags set, 0 selects the
    // sphere and 2000 the cone.
    double Value3, Volume;
  };
  for (const TCase& t :
       std::vector<TCase>{{"sphere with support", false, false, 200, sphereWithOffset},
                          {"sphere without support ignores the offset", false, true, 200, sphere},
                          {"sphere without support, flag set", true, true, 0, sphere},
                          {"cone, flag set", true, true, 2000, cone}}) {
    // Sphere: centre elevation 0, radius 5000, offset; cone: base elevation 0, base radius
    // 5000, height.
    THVNPolyhedron3d s = MakeRevolutionShell(plan, c, 100, 0, 5000, t.Value3, t.First, t.Second);
    EXPECT_NEAR(s.GetVolume(), t.Volume, 1e-3) << t.Name;
  }
}

TEST(CmpxchgLock, SerialisesTheSectionsItGuards) {
  THVNCmpxchgLock lock;
  // Deliberately a plain long, not an atomic: if two threads were inside the section together,
  // increments could be lost and the sum fall short of 4 x 20000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<THVNCmpxchgLock> hold(lock);
        counter = counter + 1;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_TRUE(lock.try_lock());
  // The lock is not re-entrant: a second try fails even on the thread that holds it, so one unlock
  // frees it again.
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  // Released on the way out of an exception.
  try {
    std::lock_guard<THVNCmpxchgLock> hold(lock);
    throw 1;
  } catch (int) {
  }
  // Succeeds only if unwinding ran the guard's destructor and released the lock.
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

}  // namespace
}  // namespace geom
