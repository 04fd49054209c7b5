// Prism subtraction in the plane against hand-computed volumes and against the exact
// solid kernel on random prisms (straight and arc edges, turned, flush and stacked).

#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/math_utils.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_prism.h"
#include "geom/transform2d.h"
#include "random_prisms.h"
#include "solid_test_util.h"

namespace geom {
namespace {

// Booleans of a pair of prisms that take seconds have gone wrong; the sanitizers' checks make
// every one many times slower, so their build only catches the worst.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kPrismPairSlowMs = 60000;
#else
constexpr double kPrismPairSlowMs = 2000;
#endif

using test::RandomHeights;
using test::RandomOutline;

// The exact kernel's answer, whatever the switch says elsewhere.
bool ExactSubtract(THVNPolyhedron3d& a, const THVNPolyhedron3d& b) {
  const bool was = PrismBooleans();
  SetPrismBooleans(false);
  const bool ok = THVNNewPolyBooleanOperator::BooleanOperate(a, b, TBoolOp::Subtract);
  SetPrismBooleans(was);
  return ok;
}

// Face area by (index, tag): what quantity rules read of a body's faces.
std::map<std::pair<int, int>, double> AreaByIndex(const THVNPolyhedron3d& s) {
  std::map<std::pair<int, int>, double> m;
  for (int i = 0; i < s.FaceCount(); ++i) m[{s.Face(i).Index, s.Face(i).Tag}] += s.FaceArea(i);
  return m;
}

// The fast result agrees with the kernel's: volume and face areas by index.
void ExpectSameAsExact(const THVNPolyhedron3d& a, const THVNPolyhedron3d& fast,
                       const THVNPolyhedron3d& b, const std::string& what) {
  THVNPolyhedron3d exact = a;
  ASSERT_TRUE(ExactSubtract(exact, b)) << what;
  // Both paths snap faces meant to be flush, each its own way: where they do, they differ
  // by a fraction of a layer of the geometric tolerance over the faces (at most 0.033 of it
  // over some 5,000 random cases; BM_FastPathAgainstKernel runs thousands more), elsewhere
  // by rounding alone.
  const double scale = a.GetVolume();
  EXPECT_NEAR(fast.GetVolume(), exact.GetVolume(),
              1e-12 * scale + 0.1 * base::kGeomTolerance * a.GetSurfaceArea())
      << what;
  const auto fa = AreaByIndex(fast), ea = AreaByIndex(exact);
  const double areaTol = 1e-7 * a.GetSurfaceArea();
  for (const auto& [key, area] : ea)
    if (area > areaTol) {
      auto it = fa.find(key);
      EXPECT_NEAR(it == fa.end() ? 0.0 : it->second, area, areaTol)
          << what << " index " << key.first << " tag " << key.second;
    }
  for (const auto& [key, area] : fa)
    if (!ea.count(key)) {
      EXPECT_LE(area, areaTol) << what << " index " << key.first;
    }
}

THVNPolyhedron3d BoxWall() {
  return test::Box(0, 0, 0, 6000, 240, 3000);
}

TEST(PrismSubtract, HandComputedVolumes) {
  const double wall = 6000.0 * 240 * 3000;
  struct TCase {
    const char* Name;
    THVNPolyhedron3d Cut;
    double Volume;
  } cases[] = {
      {"door through the wall", test::Box(1000, -50, 0, 1900, 290, 2100),
       wall - 900.0 * 240 * 2100},
      {"window with a sill", test::Box(3000, -50, 900, 4500, 290, 2400),
       wall - 1500.0 * 240 * 1500},
      {"door flush with both faces", test::Box(1000, 0, 0, 1900, 240, 2100),
       wall - 900.0 * 240 * 2100},
      {"window flush with both faces", test::Box(3000, 0, 900, 4500, 240, 2400),
       wall - 1500.0 * 240 * 1500},
      {"niche in one face", test::Box(1000, -50, 500, 1900, 100, 1500), wall - 900.0 * 100 * 1000},
      {"opening through the top", test::Box(5000, -50, 2500, 5600, 290, 3500),
       wall - 600.0 * 240 * 500},
      {"opening past the end", test::Box(5800, -50, 0, 6500, 290, 3000), wall - 200.0 * 240 * 3000},
      {"bottom within the tolerance of the wall's", test::Box(1000, -50, 0.0004, 1900, 290, 2100),
       wall - 900.0 * 240 * 2100},
      {"block standing on the wall", test::Box(0, 0, 3000, 6000, 240, 3500), wall},
      {"block apart in plan", test::Box(0, 500, 0, 6000, 800, 3000), wall},
      {"cut holding the whole wall", test::Box(-1, -1, -1, 6001, 241, 3001), 0},
  };
  for (const TCase& c : cases) {
    THVNPolyhedron3d fast;
    ASSERT_TRUE(SubtractPrisms(BoxWall(), c.Cut, fast)) << c.Name;
    EXPECT_NEAR(fast.GetVolume(), c.Volume, 1e-9 * wall) << c.Name;
    EXPECT_TRUE(fast.IsEmpty() || fast.IsClosed()) << c.Name;
    ExpectSameAsExact(BoxWall(), fast, c.Cut, c.Name);
  }
}

// A slab with a hole, a column through it and a step: each step works on the last result,
// and the faces keep the indices of the outline edges they stand on.
TEST(PrismSubtract, ChainKeepsFaceIndicesAndHandVolume) {
  THVNMultiPolygon2d outline;
  outline.Add(test::CornerRect(0, 0, 8000, 6000));
  THVNPolyhedron3d slab = MakePrism(outline, 3000, 200);
  THVNPolyhedron3d cuts[] = {
      test::Box(1000, 1000, 2000, 1400, 1400, 4000),  // column through the slab
      test::Box(7600, 5600, 3000, 8400, 6400, 3200),  // column over the corner
      test::Box(3000, 2000, 3100, 5000, 4000, 3300),  // recess from the top
      test::Box(3500, 2500, 2900, 4500, 3500, 3400),  // hole through the recess
  };
  double volume = 8000.0 * 6000 * 200;
  const double removed[] = {400.0 * 400 * 200, 400.0 * 400 * 200, 2000.0 * 2000 * 100,
                            1000.0 * 1000 * 100};
  for (int i = 0; i < 4; ++i) {
    THVNPolyhedron3d cut = cuts[i];
    for (int f = 0; f < cut.FaceCount(); ++f) cut.SetFaceTag(f, i + 1);
    THVNPolyhedron3d fast;
    ASSERT_TRUE(SubtractPrisms(slab, cut, fast)) << i;
    ExpectSameAsExact(slab, fast, cut, "step " + std::to_string(i));
    volume -= removed[i];
    EXPECT_NEAR(fast.GetVolume(), volume, 1e-9 * volume) << i;
    ASSERT_TRUE(fast.IsClosed());
    slab = std::move(fast);
  }
  // The slab's four outline edges are still faces 0..3 by index, shortened where the
  // corner column took its share.
  auto areas = AreaByIndex(slab);
  EXPECT_NEAR((areas[{0, 0}]), 8000.0 * 200, 1e-6);
  EXPECT_NEAR((areas[{1, 0}]), 5600.0 * 200, 1e-6);
  EXPECT_NEAR((areas[{2, 0}]), 7600.0 * 200, 1e-6);
  EXPECT_NEAR((areas[{3, 0}]), 6000.0 * 200, 1e-6);
}

// An answer equal to the first operand (the cut apart, or standing on it) is told instead
// of copied; the result then stays as it was. Any other answer is built.
TEST(PrismSubtract, AnAnswerEqualToTheOperandIsToldNotCopied) {
  const THVNPolyhedron3d box = test::Box(0, 0, 0, 1000, 1000, 500);
  const THVNPolyhedron3d marker = test::Box(5, 5, 5, 6, 6, 6);
  struct TCase {
    const char* Name;
    THVNPolyhedron3d Cut;
    bool Same;
  };
  const TCase cases[] = {
      {"apart", test::Box(2000, 0, 0, 2500, 500, 500), true},
      {"on top", test::Box(100, 100, 500, 400, 400, 900), true},
      {"through", test::Box(100, 100, -100, 400, 400, 900), false},
  };
  for (const TCase& c : cases) {
    THVNPolyhedron3d out = marker;
    bool same = !c.Same;
    ASSERT_TRUE(SubtractPrisms(box, c.Cut, out, false, &same)) << c.Name;
    EXPECT_EQ(same, c.Same) << c.Name;
    if (c.Same) {
      EXPECT_TRUE(out == marker) << c.Name;
      THVNPolyhedron3d copied;
      ASSERT_TRUE(SubtractPrisms(box, c.Cut, copied)) << c.Name;
      EXPECT_TRUE(copied == box) << c.Name;
    } else {
      EXPECT_NEAR(out.GetVolume(), 1000.0 * 1000 * 500 - 300.0 * 300 * 500, 1e-3) << c.Name;
    }
  }
}

TEST(PrismSubtract, OtherSolidsAreLeftToTheKernel) {
  THVNMultiPolygon2d outline;
  outline.Add(test::CornerRect(0, 0, 1000, 1000));
  const THVNPolyhedron3d sloped = MakePrismBetweenPlanes(outline, THVNPlane3d({0, 0, 0}, {0, 0, 1}),
                                                         THVNPlane3d({0, 0, 1000}, {0.1, 0, 1}));
  const THVNPolyhedron3d box = test::Box(200, 200, -100, 400, 400, 2000);
  THVNPolyhedron3d out;
  EXPECT_FALSE(SubtractPrisms(sloped, box, out));
  EXPECT_FALSE(SubtractPrisms(box, sloped, out));
  EXPECT_FALSE(SubtractPrisms(THVNPolyhedron3d{}, box, out));
  // Layers thinner than the tolerance.
  EXPECT_FALSE(SubtractPrisms(box, test::Box(0, 0, 500, 1000, 1000, 500.0005), out));
  // The operator still answers through the kernel.
  THVNPolyhedron3d a = sloped;
  ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(a, box, TBoolOp::Subtract));
  const double volume = sloped.GetVolume();
  EXPECT_LT(a.GetVolume(), volume);
  EXPECT_GT(a.GetVolume(), volume - 200.0 * 200 * 1100);
}

// Walls at any angle losing openings exactly as thick as they are (the plane Boolean leaves
// such holes on the outline's edge) or thicker, one after the other: what a building's
// deductions mostly are, so the fast path must carry every one.
TEST(PrismSubtract, TurnedWallsWithFlushOpeningsStayOnTheFastPath) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  int fast = 0, cases = 0;
  for (int wall = 0; wall < 40; ++wall) {
    const double angle = u(rng) * 2 * kPi;
    const THVNVector2d d{std::cos(angle), std::sin(angle)}, p0{u(rng) * 1e4, u(rng) * 1e4};
    THVNPolyhedron3d a = MakeLineWall(THVNLine2d(p0, p0 + d * 6000), 240, 120, 0, 3000, 0, 3000);
    bool allFast = true;
    for (int k = 0; k < 5; ++k, ++cases) {
      const double s0 = 300 + k * 1150, w = k < 4 ? 800 : 400, z0 = k % 2 ? 900 : 0;
      const double h = k == 4 ? 3000 : 1500, thick = k % 2 ? 240 : 440;
      const THVNPolyhedron3d cut = MakeLineWall(THVNLine2d(p0 + d * s0, p0 + d * (s0 + w)), thick,
                                                thick / 2, z0, z0 + h, z0, z0 + h);
      const std::string what = "wall " + std::to_string(wall) + " cut " + std::to_string(k);
      THVNPolyhedron3d exact = a, out;
      ASSERT_TRUE(ExactSubtract(exact, cut)) << what;
      if (!SubtractPrisms(a, cut, out)) {
        allFast = false;
        a = std::move(exact);
        continue;
      }
      ++fast;
      EXPECT_NEAR(out.GetVolume(), exact.GetVolume(), 1e-9 * a.GetVolume()) << what;
      ASSERT_TRUE(out.IsClosed()) << what;
      a = std::move(out);
    }
    // By hand: four openings 800 x 1500 and a column 400 wide through the whole height.
    const double face = 6000.0 * 3000 - 4 * 800 * 1500 - 400 * 3000;
    EXPECT_NEAR(a.GetVolume(), 240 * face, 1e-3) << wall;
    if (!allFast) continue;
    // The long faces (band edges 1 and 3 of the wall) lose the same on each side.
    auto areas = AreaByIndex(a);
    EXPECT_NEAR((areas[{1, 0}]), face, 1e-3) << wall;
    EXPECT_NEAR((areas[{3, 0}]), face, 1e-3) << wall;
  }
  EXPECT_EQ(fast, cases);
}

// A fixed seed in CI, so that a failure replays; GEOM_TEST_SEED runs another.
TEST(PrismSubtract, RandomPrismsAgreeWithTheKernel) {
  const char* given = std::getenv("GEOM_TEST_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20261212u;
  std::mt19937 rng(seed);
  int fast = 0, cases = 0;
  for (int round = 0; round < 100; ++round) {
    auto [z0, z1] = RandomHeights(rng);
    THVNPolyhedron3d a = MakePrism(RandomOutline(rng), z0, z1 - z0);
    // A chain of up to five cuts, each on the last result, as a body's deductions run.
    const int chain = std::uniform_int_distribution<int>(1, 5)(rng);
    for (int k = 0; k < chain && !a.IsEmpty(); ++k, ++cases) {
      auto [b0, b1] = RandomHeights(rng);
      const THVNPolyhedron3d b = MakePrism(RandomOutline(rng), b0, b1 - b0);
      std::ostringstream what;
      what << "seed " << seed << " round " << round << " step " << k;
      THVNPolyhedron3d out;
      if (!SubtractPrisms(a, b, out)) {
        ASSERT_TRUE(ExactSubtract(a, b)) << what.str();
        continue;
      }
      ++fast;
      ASSERT_TRUE(out.IsEmpty() || out.IsClosed()) << what.str();
      ExpectSameAsExact(a, out, b, what.str());
      if (HasFailure()) return;
      a = std::move(out);
    }
  }
  // These outlines meet far more often than a building's do (flush, a hair apart, sharing
  // centres); the fast path still carries most of them.
  EXPECT_GE(fast, cases * 2 / 3) << fast << " of " << cases;
}

// Round prisms of a plan outline with seven large arcs, against a copy a tenth of a
// millimetre off in plan and copies stacked on them overlapping by less than the tolerance
// (one of them also a hair off in plan): the kernel took seconds to minutes over the nearly
// coincident faces of such pairs. Unions and common parts run in the plane, closed, and add
// up to both operands; the union less the copy is what the copy leaves of a, and the union
// cut at mid-height falls into halves that add up to it.
TEST(PrismUniteIntersect, NearlyCoincidentRoundPrisms) {
  THVNPolygon2d outline;
  outline.LoadFromString(
      "(476500,310500,6345.259796054007,CW),(480400,299100,4310.742399768862,CCW),"
      "(485700,292300,0,None),(490600,287500,4508.817581990772,CW),"
      "(497900,283100,703.0154192609626,CCW),(498600,282900,18715.172092757097,CCW),"
      "(492300,302600,2687.0057685088805,CW),(488500,306400,0,None),(488100,306700,0,None),"
      "(477200,311400,804.5175912855273,CCW)");
  THVNPolygon2d moved = outline, tenth = outline;
  THVNMoveFunc2d::Move(moved, {0.0005, 0.0003});
  THVNMoveFunc2d::Move(tenth, {0.1, 0.05});
  const THVNPolyhedron3d a = MakePrism(outline, 0, 3000);
  struct TCase {
    const char* Name;
    THVNPolyhedron3d B;
    double MaxCommonLoss;  // how far below a's volume their common part may fall
  };
  const double shift = std::hypot(0.1, 0.05);
  const TCase cases[] = {
      {"moved a tenth", MakePrism(tenth, 0, 3000), shift * outline.Perimeter() * 3000},
      {"stacked overlapping 0.0009", MakePrism(outline, 2999.9991, 3000), a.GetVolume()},
      {"stacked overlapping 0.0009, moved 0.0005", MakePrism(moved, 2999.9991, 3000),
       a.GetVolume()},
  };
  // Every face's plane faces the way its outer loop turns (outward): a face taken over
  // from the copy with its plane turned round made a union no later cut could read.
  auto facesOutward = [](const THVNPolyhedron3d& s) {
    for (const THVNFace3d& f : s.Faces()) {
      THVNPoint3d newell;
      const auto& loop = f.Loops[0];
      for (std::size_t k = 0; k < loop.size(); ++k) {
        const THVNPoint3d &p = s.Vertex(loop[k]), &q = s.Vertex(loop[(k + 1) % loop.size()]);
        newell += THVNPoint3d{(p.Y - q.Y) * (p.Z + q.Z), (p.Z - q.Z) * (p.X + q.X),
                              (p.X - q.X) * (p.Y + q.Y)};
      }
      if (!(newell.InnerProduct(f.Plane.Normal()) > 0)) return false;
    }
    return true;
  };
  for (const TCase& c : cases) {
    THVNPolyhedron3d u = a, i = a;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(u, c.B, TBoolOp::Union)) << c.Name;
    ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(i, c.B, TBoolOp::Intersect)) << c.Name;
    THVNPolyhedron3d d = u, below, above;
    ASSERT_TRUE(THVNNewPolyBooleanOperator::BooleanOperate(d, c.B, TBoolOp::Subtract)) << c.Name;
    ASSERT_TRUE(u.Cut(THVNPlane3d({0, 0, 1500}, {0, 0, 1}), 1.0123456789e-05, below, above))
        << c.Name;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Far below the kernel's seconds even on a loaded machine; the benchmark times it.
    EXPECT_LT(ms, kPrismPairSlowMs) << c.Name;
    EXPECT_TRUE(u.IsClosed()) << c.Name;
    EXPECT_TRUE(i.IsEmpty() || i.IsClosed()) << c.Name;
    EXPECT_TRUE(facesOutward(u) && facesOutward(i) && facesOutward(d)) << c.Name;
    const double va = a.GetVolume(), vb = c.B.GetVolume();
    // Up to a layer of the tolerance over the faces: parts thinner than that are dropped (the
    // stacked pair's overlap, the crescents where the moved copy crosses) and faces within
    // it snapped flush.
    const double slack = kTolerance * (a.GetSurfaceArea() + c.B.GetSurfaceArea()) / 2;
    EXPECT_NEAR(u.GetVolume() + i.GetVolume(), va + vb, slack) << c.Name;
    EXPECT_LE(i.GetVolume(), std::min(va, vb) * (1 + 1e-12)) << c.Name;
    EXPECT_GE(i.GetVolume(), va - c.MaxCommonLoss) << c.Name;
    // The union less the copy is a less their common part.
    EXPECT_NEAR(d.GetVolume(), va - i.GetVolume(), slack) << c.Name;
    EXPECT_NEAR(below.GetVolume() + above.GetVolume(), u.GetVolume(), 1e-9 * u.GetVolume())
        << c.Name;
    // Below the cut: half of a, or of the union where the copy stands beside a.
    EXPECT_NEAR(below.GetVolume(), (c.B.Box().MinZ < 1500 ? u.GetVolume() : va) / 2,
                1e-9 * u.GetVolume())
        << c.Name;
  }
}

}  // namespace
}  // namespace geom

namespace geom {
namespace {

// The plane work keeps its working lists per thread: chains of cuts and outline tests run
// on several threads at once give the answers each gives alone, bit for bit.
TEST(PrismSubtract, ThreadsGiveTheAnswersOfOneThread) {
  auto run = [](unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<double> answers;
    for (int round = 0; round < 25; ++round) {
      auto [z0, z1] = RandomHeights(rng);
      const THVNPolygon2d first = RandomOutline(rng);
      THVNPolyhedron3d a = MakePrism(first, z0, z1 - z0);
      for (int k = 0; k < 3 && !a.IsEmpty(); ++k) {
        auto [b0, b1] = RandomHeights(rng);
        const THVNPolygon2d outline = RandomOutline(rng);
        answers.push_back(static_cast<double>(
            THVNPositionFunc2d::PolyPolyPosition(first, outline, base::kGeomTolerance)));
        THVNPolyhedron3d out;
        if (!SubtractPrisms(a, MakePrism(outline, b0, b1 - b0), out)) {
          answers.push_back(-1);
          continue;
        }
        answers.push_back(out.GetVolume());
        a = std::move(out);
      }
    }
    return answers;
  };
  constexpr unsigned kThreads = 4;
  std::vector<std::vector<double>> alone, together(kThreads);
  for (unsigned t = 0; t < kThreads; ++t) alone.push_back(run(500 + t));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { together[t] = run(500 + t); });
  for (std::thread& thread : threads) thread.join();
  for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(together[t], alone[t]) << t;
}

}  // namespace
}  // namespace geom
